// Trilinear lookup in a 3D colour table, the four values of a cell
// interpolated together as one 4-lane vector. Engine RGB.
#include "kxengine/colour/colorlut3d.h"

#include <cstddef>

#include "kxengine/core/vfloat.h"

namespace kxengine {

namespace {

// Start index of an interpolation: the coordinate limited to 0 .. maxIndex,
// truncated. Written as compares so that NaN starts at 0.
inline std::size_t startIndex(float coordinate, float maxIndex)
{
    const float c = coordinate > 0.f ? (coordinate < maxIndex ? coordinate : maxIndex) : 0.f;
    return static_cast<std::size_t>(c);
}

inline vfloat cellAt(const std::uint16_t* cells, std::size_t cell)
{
    const std::uint16_t* p = cells + 4 * cell;
    return vfloat{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                  static_cast<float>(p[3])};
}

// A cell and the next one along red, eight values in one read.
inline void cellPair(const std::uint16_t* cells, std::size_t cell, vfloat& first, vfloat& second)
{
    first = cellAt(cells, cell);
    second = cellAt(cells, cell + 1);
}

} // namespace

ColorLut3D::ColorLut3D() : workingProfileName("sRGB") {}

ColorLut3D::~ColorLut3D() = default;

bool ColorLut3D::load(const std::string& fileName)
{
    (void)fileName;
    return false;
}

bool ColorLut3D::isValid() const
{
    return samples.allocatedSize != 0;
}

std::string ColorLut3D::fileName() const
{
    return tableFileName;
}

std::string ColorLut3D::profileName() const
{
    return workingProfileName;
}

void ColorLut3D::applyRows(float strength, int count, const float* r, const float* g, const float* b,
                           float* out) const
{
    const std::uint16_t* cells = samples.as<std::uint16_t>();
    const std::size_t n = edgeSize;
    const std::size_t n2 = n * n;
    const vfloat amount = F2V(strength);
    for (int i = 0; i < count; ++i) {
        const vfloat in{r[i], g[i], b[i], 0.f};
        const float cr = r[i] * scale;
        const float cg = g[i] * scale;
        const float cb = b[i] * scale;
        const std::size_t ri = startIndex(cr, maxIndex);
        const std::size_t gi = startIndex(cg, maxIndex);
        const std::size_t bi = startIndex(cb, maxIndex);
        const vfloat fr = F2V(cr - static_cast<float>(ri));
        const vfloat fg = F2V(cg - static_cast<float>(gi));
        const vfloat fb = F2V(cb - static_cast<float>(bi));
        const std::size_t base = ri + n * gi + n2 * bi;

        vfloat c000, c100, c010, c110, c001, c101, c011, c111;
        cellPair(cells, base, c000, c100);
        cellPair(cells, base + n, c010, c110);
        cellPair(cells, base + n2, c001, c101);
        cellPair(cells, base + n2 + n, c011, c111);

        const vfloat x00 = c000 + (c100 - c000) * fr;
        const vfloat x10 = c010 + (c110 - c010) * fr;
        const vfloat y0 = x00 + (x10 - x00) * fg;
        const vfloat x01 = c001 + (c101 - c001) * fr;
        const vfloat x11 = c011 + (c111 - c011) * fr;
        const vfloat y1 = x01 + (x11 - x01) * fg;
        const vfloat v = y0 + (y1 - y0) * fb;
        STVFU(out + 4 * static_cast<std::size_t>(i), in + (v - in) * amount);
    }
}

} // namespace kxengine
