#include "kxengine/pipeline/exportmemory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "kxengine/core/renderblockwarmup.h"

namespace kxengine {

namespace {

// A stage of the table: its name, the record's group it reads and when it runs.
#define KX_STAGE_COST(name, group, runsWhen, cost)                                                           \
    {                                                                                                        \
        name, [](const ProcessingSettings& r) { return bool(r.group runsWhen); },                            \
            [](ProcessingSettings& to, const ProcessingSettings& from) { to.group = from.group; }, cost      \
    }

} // namespace

// Measured with bench_presets_render --memory-stages on the generated
// 6000 x 4000 photo (each stage alone over the default record, one process
// each, the block pool warmed as the window warms it), then checked with
// --memory on every preset at that size and at 8660 x 5774: the stages run
// one after another and free their working memory in between, so a render's
// peak is every render's own part plus its largest stage's, never the sum.
// Each figure is the measured one rounded up by about 0.1 B/px.
//
//   stage alone, B/px added:   local contrast 4.1, sharpening 8.1, impulse
//   noise reduction 5.1, edge-preserving tone mapping 32.1 (32.4 beside
//   other stages), gradient-domain tone mapping 16.8, shadows and highlights
//   9.3; vibrance, post-crop vignette, vignetting, channel mixer and soft
//   light work in place (under 0.02).
const StageMemoryCost stageMemoryCosts[] = {
    KX_STAGE_COST("local contrast", localContrast, .Enabled, 4.2),
    KX_STAGE_COST("sharpening", sharpening, .Enabled, 8.2),
    KX_STAGE_COST("vibrance", vibrance, .Enabled, 0.0),
    KX_STAGE_COST("impulse noise reduction", impulseDenoise, .Enabled, 5.2),
    KX_STAGE_COST("edge-preserving tone mapping", edgePreservingToneMap, .Enabled, 32.5),
    KX_STAGE_COST("gradient-domain tone mapping", fattalToneMapping, .Enabled, 16.9),
    KX_STAGE_COST("shadows and highlights", shadowsHighlights, .Enabled, 9.4),
    KX_STAGE_COST("post-crop vignette", pcVignette, .Enabled, 0.0),
    KX_STAGE_COST("vignetting", vignetting, .Amount != 0, 0.0),
    KX_STAGE_COST("channel mixer", channelMixer, .Enabled, 0.0),
    KX_STAGE_COST("soft light", softLight, .Enabled, 0.0),
};
#undef KX_STAGE_COST
const std::size_t stageMemoryCostCount = std::size(stageMemoryCosts);

// Beyond its two pictures (renderBlockBytes, which the pool serves when it
// holds them), every render takes about 2 MB whatever the photo's size: the
// thread, its tables, the rows in flight (the default record's figure).
const std::size_t renderOwnBytes = std::size_t(2800) << 10;

std::size_t exportMemoryNeed(const ProcessingSettings& record, int width, int height, std::size_t pooledBytes)
{
    double largestStage = 0.0;
    for (const StageMemoryCost& cost : stageMemoryCosts) {
        if (cost.runs(record)) {
            largestStage = std::max(largestStage, cost.bytesPerPixel);
        }
    }
    const double pixels = double(std::max(width, 0)) * double(std::max(height, 0));
    const std::size_t pictures = renderBlockBytes(width, height);
    const std::size_t unpooled = pictures > pooledBytes ? pictures - pooledBytes : 0;
    return unpooled + renderOwnBytes + std::size_t(std::ceil(largestStage * pixels));
}

} // namespace kxengine
