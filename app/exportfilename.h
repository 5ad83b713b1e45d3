// The name an export is written under: always a .png name, so the file's
// extension says what it holds. A name without it gets ".png" appended; a
// name ending in another picture format's extension has it replaced.
#pragma once

#include <QString>

QString pngExportPath(const QString& chosen);
