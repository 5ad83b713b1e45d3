// Film simulation of the RGB stage's tiles; see filmsimulationstep.h. The
// conversions into and out of the table's space run four pixels at a time in
// single precision, the rest of a row pixel by pixel with the same
// single-precision matrices, so every pixel gets the same arithmetic.
#include "kxengine/pipeline/filmsimulationstep.h"

#include <cstddef>

#include "kxengine/colour/colorlut3dstore.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/params/filmsimulationsettings.h"
#include "kxengine/pipeline/rgbstagelookup.h"
#include "kxengine/pipeline/rgbstagetile.h"

namespace kxengine {

namespace {

// (x, y, z) = first × (r, g, b), then (r, g, b) = second × (x, y, z), over n
// values of three rows.
void convertRows(const vfloat lanes[2][3][3], const float single[2][3][3], float* r, float* g, float* b, int n)
{
    // Both loops share i: with n = 10 the first handles 0 to 7 and the second 8 and 9. lanes and
    // single must hold the same matrices, or the last pixels of a row would differ from the rest.
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        vfloat x, y, z, vr, vg, vb;
        ColorMath::xyzFromRgbVec(LVFU(r + i), LVFU(g + i), LVFU(b + i), x, y, z, lanes[0]);
        ColorMath::rgbFromXyzVec(x, y, z, vr, vg, vb, lanes[1]);
        STVFU(r + i, vr);
        STVFU(g + i, vg);
        STVFU(b + i, vb);
    }
    for (; i < n; ++i) {
        float x, y, z;
        // All of x, y and z are computed before any channel is overwritten, which is what allows
        // the conversion to work in place.
        ColorMath::xyzFromRgbF(r[i], g[i], b[i], x, y, z, single[0]);
        ColorMath::rgbFromXyzF(x, y, z, r[i], g[i], b[i], single[1]);
    }
}

} // namespace

// Prepares everything applyFilmSimulationTile needs, so that no profile is looked up per tile. The
// handle is moved into the result, which thereby holds on to the table.
FilmSimulation filmSimulationWith(ColorLut3DHandle table, int strengthPercent, const std::string& workingProfile)
{
    FilmSimulation film;
    film.table = std::move(table);
    film.strength = static_cast<float>(strengthPercent) / 100.f;
    // Returning here keeps the code below, which dereferences the table, from running for an
    // inactive simulation.
    if (!film.active()) {
        return film;
    }
    const std::string tableProfile = film.table->profileName();
    film.sameSpace = tableProfile == workingProfile;
    // With equal profile names the matrices are not filled in, so the tile code must test
    // sameSpace before using them.
    if (!film.sameSpace) {
        const ICCStore* store = ICCStore::instance();
        // Index 0 leads from the source space to XYZ and index 1 from XYZ to the destination, the
        // order in which convertRows applies them.
        ColorMath::toSinglePrecision(store->rgbToXyzMatrix(workingProfile), film.toTableF[0]);
        ColorMath::toSinglePrecision(store->xyzToRgbMatrix(tableProfile), film.toTableF[1]);
        ColorMath::toSinglePrecision(store->rgbToXyzMatrix(tableProfile), film.fromTableF[0]);
        ColorMath::toSinglePrecision(store->xyzToRgbMatrix(workingProfile), film.fromTableF[1]);
        for (int k = 0; k < 2; ++k) {
            ColorMath::splatMatrix(film.toTableF[k], film.toTable[k]);
            ColorMath::splatMatrix(film.fromTableF[k], film.fromTable[k]);
        }
    }
    return film;
}

FilmSimulation filmSimulationFor(const FilmSimulationSettings& settings, const std::string& workingProfile,
                                 ColorLut3DStore& store)
{
    // The handle stays empty when the simulation is off or names no file, and the store is then
    // not asked.
    ColorLut3DHandle table;
    if (settings.Enabled && !settings.ClutFilename.empty()) {
        table = store.tableFor(settings.ClutFilename);
    }
    return filmSimulationWith(std::move(table), settings.Strength, workingProfile);
}

void applyFilmSimulationTile(const FilmSimulation& film, float* r, float* g, float* b, int width, int height,
                             int stride)
{
    if (!film.active()) {
        return;
    }
    constexpr int kRow = rgbStageTileSize;
    // The work is done on copies, because the range test at the end needs the pixel's original
    // values.
    alignas(16) float rowR[kRow];
    alignas(16) float rowG[kRow];
    alignas(16) float rowB[kRow];
    // Four floats per pixel, of which the first three are read back.
    alignas(16) float result[4 * kRow];
    const LUTf& encode = ColorMath::srgbEncodeClipTable;
    const LUTf& decode = ColorMath::srgbDecodeTable;
    const ColorLut3D& table = *film.table;

    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * stride;
        float* rr = r + row;
        float* gg = g + row;
        float* bb = b + row;
        // A tile row is at most kRow wide; wider rows go in pieces.
        for (int x0 = 0; x0 < width; x0 += kRow) {
            // The last piece takes what is left: a width of 2 × kRow + 5 gives pieces of kRow,
            // kRow and 5, so the buffers are never overrun.
            const int n = width - x0 < kRow ? width - x0 : kRow;
            for (int i = 0; i < n; ++i) {
                rowR[i] = rr[x0 + i];
                rowG[i] = gg[x0 + i];
                rowB[i] = bb[x0 + i];
            }
            if (!film.sameSpace) {
                convertRows(film.toTable, film.toTableF, rowR, rowG, rowB, n);
            }
            for (int i = 0; i < n; ++i) {
                // Encoding has to follow the matrix conversion, which works on linear values, and
                // precede the table, which is given encoded ones.
                rowR[i] = encode[rowR[i]];
                rowG[i] = encode[rowG[i]];
                rowB[i] = encode[rowB[i]];
            }
            // The strength goes in here; nothing is mixed with the original pixel afterwards.
            table.applyRows(film.strength, n, rowR, rowG, rowB, result);
            for (int i = 0; i < n; ++i) {
                // Pixel i starts at 4 × i, so pixel 3 is read from entries 12, 13 and 14, and 15
                // is skipped.
                rowR[i] = decode[result[4 * i]];
                rowG[i] = decode[result[4 * i + 1]];
                rowB[i] = decode[result[4 * i + 2]];
            }
            // The way back runs in reverse order: decoded first, then converted to the working
            // space.
            if (!film.sameSpace) {
                convertRows(film.fromTable, film.fromTableF, rowR, rowG, rowB, n);
            }
            for (int i = 0; i < n; ++i) {
                const int x = x0 + i;
                // The planes still hold the input here. One channel in range is enough to replace
                // all three; a pixel with none in range keeps its original values.
                if (rgbstage::inRange(rr[x]) || rgbstage::inRange(gg[x]) || rgbstage::inRange(bb[x])) {
                    rr[x] = rowR[i];
                    gg[x] = rowG[i];
                    bb[x] = rowB[i];
                }
            }
        }
    }
}

} // namespace kxengine
