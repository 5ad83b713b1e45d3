// The picture loader.

#include "kxengine/sources/pictureloader.h"

#include "kxengine/sources/stdimagesource.h"

namespace kxengine {

StdImageSource* openImageSource(QImage* picture, const std::string& path, bool isRaw, int* error)
{
    int code = -1;
    StdImageSource* source = nullptr;
    if (!isRaw) {
        source = new StdImageSource;
        code = source->loadFromQImage(picture, path);
        if (code != 0) {
            // Never shared yet: destroyed directly, not through the count.
            delete source;
            source = nullptr;
        }
    }
    if (error) {
        *error = code;
    }
    return source;
}

} // namespace kxengine
