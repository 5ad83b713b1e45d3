// Width and height of an image object. Shared (as a virtual base) by the
// storage and the image interface, so both sides see one pair; −1 means
// "no buffers".
#pragma once

namespace kxengine {

class ImageDimensions {
public:
    int width = -1;
    int height = -1;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
};

} // namespace kxengine
