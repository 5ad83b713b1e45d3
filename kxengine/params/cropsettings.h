// Crop rectangle in full-image pixels, with the ratio and guide of the crop
// tool (texts the engine never reads). Never switched on by this program,
// but clamped to the picture on every render.
#pragma once

#include <string>

#include "kxengine/params/settingsfields.h"

// The defaults (-1, -1, 15000, 15000) clamp to the whole picture.
#define KX_CROP_FIELDS(F)                                   \
    F(bool, Enabled, false, kxparams::Compared)             \
    F(int, X, -1, kxparams::Compared)                       \
    F(int, Y, -1, kxparams::Compared)                       \
    F(int, Width, 15000, kxparams::Compared)                \
    F(int, Height, 15000, kxparams::Compared)               \
    F(bool, FixedRatio, true, kxparams::Compared)           \
    F(std::string, Ratio, "As Image", kxparams::Compared)   \
    F(std::string, Orientation, "As Image", kxparams::Compared) \
    F(std::string, Guide, "Frame", kxparams::Compared)

namespace kxengine {

struct CropSettings {
    KX_SETTINGS_FIELDS(CropSettings, KX_CROP_FIELDS)

    // The window [x1, x2) x [y1, y2) of a W x H picture sampled every skip
    // full-image pixels: the whole picture when disabled, else the rectangle
    // divided by skip (truncating) and kept inside the picture. A skip below
    // 1 counts as 1.
    void computeCropWindow(int W, int H, int skip, int& x1, int& x2, int& y1, int& y2) const;

    // Fits the rectangle to a full picture of fullWidth x fullHeight (after
    // the coarse transform). A rectangle whose X or Y lies at or beyond the
    // picture becomes the whole picture and the crop is switched off;
    // otherwise negative edges become 0 and the size is cut to the picture.
    // Width and Height stay at least 1.
    void clampToPicture(int fullWidth, int fullHeight);
};

} // namespace kxengine
