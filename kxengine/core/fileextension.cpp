/*
 * Cuts the extension out of a path in lower case; the three format tests compare that result
 * whole, so a name without an extension fails them all.
 */
#include "kxengine/core/fileextension.h"

#include <QString>

namespace kxengine {

std::string getFileExtension(const std::string& fileName)
{
    // Both separators: the program's paths are Windows paths.
    const std::size_t nameStart = fileName.find_last_of("/\\");
    const std::size_t dot = fileName.rfind('.');
    // In "C:\a.b\photo" the last dot, at 4, lies before the last separator, at 6, so it belongs to
    // a folder and the result is empty.
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) {
        return std::string();
    }
    return QString::fromStdString(fileName.substr(dot + 1)).toLower().toStdString();
}

bool hasJpegExtension(const std::string& fileName)
{
    const std::string e = getFileExtension(fileName);
    return e == "jpg" || e == "jpeg";
}

bool hasTiffExtension(const std::string& fileName)
{
    const std::string e = getFileExtension(fileName);
    return e == "tif" || e == "tiff";
}

bool hasPngExtension(const std::string& fileName) { return getFileExtension(fileName) == "png"; }

} // namespace kxengine
