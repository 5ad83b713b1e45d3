#include "kxengine/pipeline/exportmemory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "kxengine/core/renderblockwarmup.h"

namespace kxengine {

namespace {

constexpr std::size_t mebibyte = std::size_t(1) << 20;

// A stage of the table: its name, the record's group it reads and when it
// runs, its cost per pixel and its fixed cost in MiB.
#define KX_STAGE_COST(name, group, runsWhen, perPixel, fixedMiB)                                             \
    {                                                                                                        \
        name, [](const ProcessingSettings& r) { return bool(r.group runsWhen); },                            \
            [](ProcessingSettings& to, const ProcessingSettings& from) { to.group = from.group; }, perPixel, \
            std::size_t(fixedMiB * mebibyte)                                                                 \
    }

} // namespace

// Measured with bench_presets_render --memory-stages on the generated
// 6000 x 4000 photo (each stage alone over the default record, one process
// each, the block pool warmed as the window warms it), then with --memory on
// every preset at 3000 x 2000, 4000 x 3000, 6000 x 4000 (pool warmed) and
// 8660 x 5774 (pool not warmed). The stages run one after another and free
// their working memory in between, so a render's peak is every render's own
// part plus its largest stage's, never the sum. A figure per pixel and a
// fixed one are fitted through the 6 MP and 24 MP rows and rounded up.
//
//   added, MiB, at 6 / 12 / 24 MP (pool warmed): Piazza (edge-preserving
//   tone mapping) 195.5 / 372.8 / 740.6; FortisEnhanced (gradient-domain
//   tone mapping) 100.7 / 196.2 / 385.5; Namaewa (shadows and highlights)
//   55.8 / 108.5 / 213.4; DeepAvocado (impulse noise reduction) 31.4 / 60.2
//   / 117.4; VignetFairye (local contrast) 25.0 / 48.1 / 94.1; sharpening
//   alone 185.7 at 24 MP. At 50 MP, with the pictures' 1144.6: Piazza
//   2679.9, FortisEnhanced 1351.5 (it works on less there), Namaewa 1582.4,
//   DeepAvocado 1386.3, VignetFairye 1338.6. Vibrance, post-crop vignette,
//   vignetting, channel mixer and soft light work in place (under 0.02 B/px).
const StageMemoryCost stageMemoryCosts[] = {
    KX_STAGE_COST("local contrast", localContrast, .Enabled, 4.2, 0),
    KX_STAGE_COST("sharpening", sharpening, .Enabled, 8.2, 0),
    KX_STAGE_COST("vibrance", vibrance, .Enabled, 0.0, 0),
    KX_STAGE_COST("impulse noise reduction", impulseDenoise, .Enabled, 5.2, 0),
    KX_STAGE_COST("edge-preserving tone mapping", edgePreservingToneMap, .Enabled, 32.0, 11),
    KX_STAGE_COST("gradient-domain tone mapping", fattalToneMapping, .Enabled, 16.7, 3.2),
    KX_STAGE_COST("shadows and highlights", shadowsHighlights, .Enabled, 9.4, 0),
    KX_STAGE_COST("post-crop vignette", pcVignette, .Enabled, 0.0, 0),
    KX_STAGE_COST("vignetting", vignetting, .Amount != 0, 0.0, 0),
    KX_STAGE_COST("channel mixer", channelMixer, .Enabled, 0.0, 0),
    KX_STAGE_COST("soft light", softLight, .Enabled, 0.0, 0),
};
#undef KX_STAGE_COST
const std::size_t stageMemoryCostCount = std::size(stageMemoryCosts);

// Beyond its two pictures (renderBlockBytes, which the pool serves when it
// holds them), every render takes a little whatever the photo's size: the
// thread, its tables, the rows in flight. The default record measures 1.5 to
// 2.7 MiB from run to run (the same record); the highest is taken.
const std::size_t renderOwnBytes = std::size_t(2900) << 10;

std::size_t exportMemoryNeed(const ProcessingSettings& record, int width, int height, std::size_t pooledBytes)
{
    const double pixels = double(std::max(width, 0)) * double(std::max(height, 0));
    std::size_t largestStage = 0;
    for (const StageMemoryCost& cost : stageMemoryCosts) {
        if (cost.runs(record)) {
            largestStage =
                std::max(largestStage, std::size_t(std::ceil(cost.bytesPerPixel * pixels)) + cost.fixedBytes);
        }
    }
    const std::size_t pictures = renderBlockBytes(width, height);
    const std::size_t unpooled = pictures > pooledBytes ? pictures - pooledBytes : 0;
    return unpooled + renderOwnBytes + largestStage;
}

} // namespace kxengine
