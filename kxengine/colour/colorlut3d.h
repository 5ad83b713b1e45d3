// A 3D colour lookup table: a cube of N × N × N cells of four 16-bit values
// (R, G, B and a fourth value, engine units 0..65535) over the RGB of the
// working space it names, read by trilinear interpolation and blended with
// the input by a strength. Red runs fastest, then green, then blue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kxengine/core/alignedblock.h"

namespace kxengine {

class ColorLut3D {
public:
    // Empty, defined in "sRGB".
    ColorLut3D();
    ~ColorLut3D();
    ColorLut3D(const ColorLut3D&) = delete;
    ColorLut3D& operator=(const ColorLut3D&) = delete;

    // No table file format is known: reads nothing, changes nothing.
    bool load(const std::string& fileName);

    // The sample block holds something.
    bool isValid() const;
    std::string fileName() const;
    // The working space the cells' RGB is in (an ICCStore name).
    std::string profileName() const;

    // For i < count: the table's colour at (r[i], g[i], b[i]) (engine units),
    // out[4i .. 4i + 3] = input + (table − input) × strength, the input's
    // fourth lane 0. Inputs above 65535 extrapolate from the last cells and
    // inputs below 0 from the first ones; NaN starts at the first cell. No
    // input reads outside the cube. Only for a usable table (see below).
    void applyRows(float strength, int count, const float* r, const float* g, const float* b, float* out) const;

    // A usable table: edgeSize N >= 2, 4 N³ values in samples, scale =
    // (N − 1) / 65535 and maxIndex = N − 2. Whoever fills one sets all of
    // these and the two names.
    AlignedBlock samples{16};
    std::uint32_t edgeSize = 0;
    float scale = 0.f;
    float maxIndex = 0.f;
    std::string tableFileName;
    std::string workingProfileName;
};

// Shared by the store's cache and the stages that read the table.
using ColorLut3DHandle = std::shared_ptr<ColorLut3D>;

} // namespace kxengine
