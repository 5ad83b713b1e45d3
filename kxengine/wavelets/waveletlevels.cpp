// The wavelet-levels pass of a Lab picture (engine units): set-up of the
// working settings, the level limit of the picture, the tiles and their
// feathered blend into the destination, then the finishing filter.
#include <algorithm>
#include <memory>
#include <vector>

#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/wavelets/waveletfinishingfilter.h"
#include "kxengine/wavelets/waveletlevellimits.h"
#include "kxengine/wavelets/waveletlevelsettings.h"
#include "kxengine/wavelets/waveletlevelshared.h"
#include "kxengine/wavelets/wavelettile.h"

namespace kxengine {

namespace {

// A grid of tiles in which tile (tx, ty) starts at tx * stepAcross, ty * stepDown. The defaults
// describe a single tile at the origin without overlap.
struct TilePlan {
    int across = 1, down = 1;
    int width = 0, height = 0;
    int stepAcross = 0, stepDown = 0;
    int overlap = 0;
};

TilePlan planTiles(const WaveletLevelSettings& s, int tilingMode, int width, int height)
{
    TilePlan plan;
    plan.width = width;
    plan.height = height;
    // Only "big" has a tile size; any other text is one tile like "full".
    if (s.wholePicture || !s.bigTiles) {
        return plan;
    }
    // Must equal the overlap passed to planDenoiseTiles, since featherWeights ramps over this many
    // samples where neighbouring tiles cover the same pixels.
    plan.overlap = 352;
    ImageOps::planDenoiseTiles(2816, 352, tilingMode, width, height, plan.across, plan.down, plan.width, plan.height,
                               plan.stepAcross, plan.stepDown);
    // An unusable plan falls back to one tile of the whole picture; the reset also clears the
    // overlap and the steps.
    if (plan.across < 1 || plan.down < 1 || plan.width < 1 || plan.height < 1) {
        plan = TilePlan{};
        plan.width = width;
        plan.height = height;
    }
    return plan;
}

// Sums of the feathered tiles and of their weights; a pixel's value is the
// weighted mean of the tiles that cover it.
struct TileBlend {
    // The sums are built up with +=, so they have to start at 0 like the weights.
    LabPlanes sums;
    std::vector<float> weights;
    TileBlend(int width, int height)
        : sums(width, height, true), weights(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.f)
    {
    }

    void add(const LabPlanes& tile, int x0, int y0, const std::vector<float>& rowWeights,
             const std::vector<float>& columnWeights)
    {
        for (int y = 0; y < tile.height; ++y) {
            // Widened to size_t before the product, so the offset cannot overflow int on a large
            // picture. The tile has to lie inside the sums; runTiles trims it for that.
            float* weightRow = weights.data() + static_cast<std::size_t>(y0 + y) * sums.width + x0;
            for (int x = 0; x < tile.width; ++x) {
                // Row and column ramps multiply, so a pixel half way into both gets 0.5 * 0.5 =
                // 0.25.
                const float w = rowWeights[static_cast<std::size_t>(y)] * columnWeights[static_cast<std::size_t>(x)];
                sums.L[y0 + y][x0 + x] += w * tile.L[y][x];
                sums.a[y0 + y][x0 + x] += w * tile.a[y][x];
                sums.b[y0 + y][x0 + x] += w * tile.b[y][x];
                weightRow[x] += w;
            }
        }
    }

    void writeTo(LabPlanes& destination) const
    {
        for (int y = 0; y < sums.height; ++y) {
            const float* weightRow = weights.data() + static_cast<std::size_t>(y) * sums.width;
            for (int x = 0; x < sums.width; ++x) {
                // Dividing by the summed weight means the ramps need not add up to 1: 1000 at
                // weight 0.2 and 2000 at 0.6 give 1400 / 0.8 = 1750. A weight of 0 is replaced by
                // 1 to avoid a division by zero.
                const float w = weightRow[x] > 0.f ? weightRow[x] : 1.f;
                destination.L[y][x] = sums.L[y][x] / w;
                destination.a[y][x] = sums.a[y][x] / w;
                destination.b[y][x] = sums.b[y][x] / w;
            }
        }
    }
};

void runTiles(WaveletPassContext& context, const TilePlan& plan, LabPlanes& source, LabPlanes& destination)
{
    const int W = source.width;
    const int H = source.height;
    // A single tile is written straight into the destination, with no blend buffers and no
    // feathering.
    if (plan.across == 1 && plan.down == 1) {
        processWaveletTile(context, source, destination, 0, 0);
        return;
    }
    TileBlend blend(W, H);
    std::vector<float> rowWeights, columnWeights;
    for (int ty = 0; ty < plan.down; ++ty) {
        const int y0 = ty * plan.stepDown;
        // Tiles at the lower and right borders are cut to what is left: with a step of 2464 and a
        // width of 5000, the second tile has 2536 columns instead of 2816. A tile starting past
        // the border is skipped.
        const int th = std::min(plan.height, H - y0);
        for (int tx = 0; tx < plan.across && th > 0; ++tx) {
            const int x0 = tx * plan.stepAcross;
            const int tw = std::min(plan.width, W - x0);
            if (tw <= 0) {
                continue;
            }
            LabPlanes tile(tw, th);
            processWaveletTile(context, source, tile, x0, y0);
            // Cut tiles differ in size, so both arrays are resized for each tile; featherWeights
            // then fills every entry, so nothing carries over from the tile before.
            rowWeights.resize(static_cast<std::size_t>(th));
            columnWeights.resize(static_cast<std::size_t>(tw));
            featherWeights(y0, th, H, plan.overlap, rowWeights.data());
            featherWeights(x0, tw, W, plan.overlap, columnWeights.data());
            blend.add(tile, x0, y0, rowWeights, columnWeights);
        }
    }
    // The blend reaches the destination only after the last tile, since a pixel's mean is not
    // complete until each tile covering it has been added.
    blend.writeTo(destination);
}

} // namespace

void ImageOps::processWaveletLevels(LabPlanes* source, LabPlanes* destination, int tilingMode,
                                    const WaveletSettings& group, const WavCurve& levelCurve,
                                    const WavCurve& denoiseCurve, const WavCurve& denoiseCurve2,
                                    const Wavblcurve& blurCurve, const WavOpacityCurveRG& opacityRG,
                                    const WavOpacityCurveSH& opacitySH, const WavOpacityCurveBY& opacityBY,
                                    const WavOpacityCurveW& opacityW, const WavOpacityCurveWL& opacityWL,
                                    const LUTf& finishingCurve, int skip)
{
    // With a missing or empty picture, or two of different sizes, the method returns without
    // touching the destination. The same holds for a level limit of 0 or less further down, so the
    // caller cannot count on a copy of the source.
    if (!source || !destination || source->width < 1 || source->height < 1 ||
        destination->width != source->width || destination->height != source->height) {
        return;
    }
    skip = std::max(skip, 1);
    // Without processing settings the matrix of sRGB is used.
    const std::string profile = settings ? settings->colorManagement.WorkingProfile : std::string("sRGB");
    const Matrix3x3& xyzToRgb = ICCStore::instance()->xyzToRgbMatrix(profile);
    const SampledCurve finishHue(group.PeriodicCurvePoints1);
    const SampledCurve denoiseHue(group.PeriodicCurvePoints2);
    WaveletLevelSettings s =
        buildWaveletLevelSettings(group, levelCurve, denoiseCurve, denoiseCurve2, opacityRG, opacityBY, opacityWL, skip);
    // Set here because the builder receives only the wavelet group, not the exposure settings.
    s.highlightReconstruction = settings && settings->exposure.HighlightReconstruction;

    // Needs the finished record: the limit depends on the denoise switch, the level count and the
    // tenth contrast.
    const int imageLimit = waveletImageLevelLimit(source->width, source->height, skip, s);
    if (imageLimit <= 0) {
        return;
    }
    // The values are matched by position, so their order has to follow WaveletPassContext. Several
    // neighbours share a type, such as levelCurve and denoiseCurve, and swapping those would still
    // compile.
    WaveletPassContext context{*this,
                               s,
                               levelCurve,
                               denoiseCurve,
                               blurCurve,
                               opacitySH,
                               opacityW,
                               opacityWL,
                               denoiseHue,
                               group.PeriodicCurvePoints3,
                               group.PeriodicCurvePoints4,
                               finishingCurve,
                               xyzToRgb,
                               skip,
                               imageLimit};
    runTiles(context, planTiles(s, tilingMode, source->width, source->height), *source, *destination);

    // Runs on the joined picture rather than on each tile, so its smoothing window can cross tile
    // borders.
    if (group.GuidedFilterRadius > 0.0 && s.finishingEnabled) {
        FinishingFilterSettings filter;
        filter.radius = static_cast<float>(group.GuidedFilterRadius);
        // A percentage becomes a fraction, 50 giving 0.5; the filter itself limits values outside
        // 0..1.
        filter.strength = static_cast<float>(group.GuidedFilterBlend / 100.0);
        filter.epsilonExponent = group.GuidedFilterEpsilonExponent;
        filter.levelBlend = s.finishLevelBlend;
        // context.lumaLevels is not among the values given to the context above, so it is read
        // only after the tiles have run.
        applyWaveletFinishingFilter(*destination, filter, s, finishHue, context.lumaLevels, skip);
    }
}

} // namespace kxengine
