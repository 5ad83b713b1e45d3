// The picture loader: a decoded toolkit picture becomes a standard image
// source owned by the caller (reference count 1).
#pragma once

#include <string>

class QImage;

namespace kxengine {

class StdImageSource;

// Error codes: 0 success, −1 for a raw picture (not accepted), otherwise the
// source's load code. On failure the result is null. A null error pointer is
// allowed.
StdImageSource* openImageSource(QImage* picture, const std::string& path, bool isRaw, int* error);

} // namespace kxengine
