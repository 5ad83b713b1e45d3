// The picture loader: a decoded toolkit picture becomes a standard image
// source owned by the caller (reference count 1).
#pragma once

#include <string>
#include <string_view>

class QImage;

namespace kxengine {

class StdImageSource;

// Error codes: 0 success, −1 for a raw picture (not accepted), otherwise the
// source's load code. On failure the result is null. A null error pointer is
// allowed.
StdImageSource* openImageSource(QImage* picture, const std::string& path, bool isRaw, int* error);
// A standard source whose metadata comes from fileBytes, the whole file at
// path as it was read for the picture, instead of from a second read of
// the file.
StdImageSource* openImageSource(QImage* picture, const std::string& path, std::string_view fileBytes, int* error);

} // namespace kxengine
