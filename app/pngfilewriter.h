// Writes a rendered picture as a PNG file the way Export wants it: 8-bit RGB,
// no compression (zlib level 0) and no row filtering, the rows taken straight
// from the picture. The file appears under its name only when it is complete:
// the bytes go to a temporary file in the same folder, renamed on success and
// removed on failure. Only a regular file (or no file yet) is replaced: the
// name's links are followed, and a named pipe, a device, a socket or a folder
// at their end is refused and left as it is. The temporary file is made
// anew under a fresh name (never through a link), and the name it is
// renamed to is the one judged: a link put there meanwhile is refused, or
// replaced itself, never what it points to.
#pragma once

#include <QImage>
#include <QString>

// True when path now holds picture; otherwise error says why and nothing is
// left at path (an existing file there is untouched). Safe on any thread; on
// a thread asked to stop (QThread::requestInterruption) it gives up as a
// failure.
bool writePngFile(const QImage& picture, const QString& path, QString* error = nullptr);

struct WriteTargetCheck {
    // What path leads to, to be written; empty when it may not be.
    QString path;
    // Why not, in words that end a sentence.
    QString refusal;
};

// Whether path may be written, and where that lands.
WriteTargetCheck checkExportTarget(const QString& path);

// Where a write stands, for a test that changes the folder in between.
enum class PngWriteStep {
    TargetChecked,       // the name is judged; no file made yet
    TemporaryOpened,     // the temporary file exists, nothing written to it
    CommitNameChecked,   // written and synced; the name judged again, not yet renamed
};
// Called on the writing thread at each step with the temporary file's name
// (empty before it exists). None by default; tests only.
using PngWriteHook = void (*)(PngWriteStep step, const QString& temporaryPath);
void setPngWriteHook(PngWriteHook hook);
