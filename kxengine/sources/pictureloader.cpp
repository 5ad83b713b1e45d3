// The picture loader.

#include "kxengine/sources/pictureloader.h"

#include "kxengine/sources/stdimagesource.h"

namespace kxengine {

namespace {

// source when its load gave code 0, else null (source destroyed); the code
// goes to error.
StdImageSource* keptWhenLoaded(StdImageSource* source, int code, int* error)
{
    if (code != 0) {
        // Never shared yet: destroyed directly, not through the count.
        delete source;
        source = nullptr;
    }
    if (error) {
        *error = code;
    }
    return source;
}

} // namespace

StdImageSource* openImageSource(QImage* picture, const std::string& path, bool isRaw, int* error)
{
    if (isRaw) {
        return keptWhenLoaded(nullptr, -1, error);
    }
    auto* source = new StdImageSource;
    return keptWhenLoaded(source, source->loadFromQImage(picture, path), error);
}

StdImageSource* openImageSource(QImage* picture, const std::string& path, std::string_view fileBytes, int* error)
{
    auto* source = new StdImageSource;
    return keptWhenLoaded(source, source->loadFromQImage(picture, path, fileBytes), error);
}

} // namespace kxengine
