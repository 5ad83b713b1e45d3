#include "app/exportfilename.h"

#include <QFileInfo>

namespace {

// Extensions of picture formats a user may type by habit; other suffixes
// ("scan.v2") are part of the name and are kept.
const char* const pictureExtensions[] = {"jpg", "jpeg", "jpe", "jfif", "bmp", "gif", "webp", "tif", "tiff",
                                         "pbm", "pgm", "ppm", "pnm", "xbm", "xpm", "heic", "avif", "jp2"};

} // namespace

QString pngExportPath(const QString& chosen)
{
    if (chosen.isEmpty()) {
        return chosen;
    }
    const QString suffix = QFileInfo(chosen).suffix();
    if (suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        return chosen;
    }
    for (const char* extension : pictureExtensions) {
        if (suffix.compare(QLatin1String(extension), Qt::CaseInsensitive) == 0) {
            return chosen.left(chosen.size() - suffix.size()) + QStringLiteral("png");
        }
    }
    // A trailing dot stays part of the name only once.
    return chosen.endsWith(QLatin1Char('.')) ? chosen + QStringLiteral("png") : chosen + QStringLiteral(".png");
}
