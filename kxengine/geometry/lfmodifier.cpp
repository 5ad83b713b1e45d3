// The lens library's correction of one picture behind the lens-correction
// interface: one library call per point for the geometry, one per row for
// the vignetting (engine rows are padded and planar, not one block).
#include "kxengine/geometry/lensdatabase.h"

#include <lensfun.h>

#include <utility>

#include "kxengine/core/assertion.h"

namespace kxengine {

LFModifier::LFModifier(lfModifier* modifier, bool swapXY, int flags)
    : modifier(modifier), swapXY(swapXY), flags(flags)
{
}

LFModifier::~LFModifier() { delete modifier; }

std::string LFModifier::correctionSummary() const
{
    if (!modifier) {
        return "NONE";
    }
    static const std::pair<int, const char*> words[] = {{LF_MODIFY_DISTORTION, "distortion"},
                                                        {LF_MODIFY_VIGNETTING, "vignetting"},
                                                        {LF_MODIFY_TCA, "CA"},
                                                        {LF_MODIFY_SCALE, "autoscaling"}};
    std::string summary;
    for (const auto& word : words) {
        if (flags & word.first) {
            summary += summary.empty() ? "" : ", ";
            summary += word.second;
        }
    }
    return summary;
}

namespace {

// One library call for the point (x + cx, y + cy), in sensor axes: the
// call writes its answer into a 16-byte aligned block and returns false
// when it has none; pick chooses the answer's position. The point stays
// unchanged without an answer.
template <typename Call>
void mapThroughLibrary(bool swapXY, double& x, double& y, int cx, int cy, int pick, Call call)
{
    float px = static_cast<float>(x + cx);
    float py = static_cast<float>(y + cy);
    if (swapXY) {
        std::swap(px, py);
    }
    // Red, green and blue positions, x and y each (one position for the
    // geometry call).
    alignas(16) float positions[6];
    if (!call(px, py, positions)) {
        return;
    }
    float sx = positions[2 * pick];
    float sy = positions[2 * pick + 1];
    if (swapXY) {
        std::swap(sx, sy);
    }
    x = sx - cx;
    y = sy - cy;
}

} // namespace

void LFModifier::undistortPoint(double& x, double& y, int cx, int cy) const
{
    if (!modifier) {
        return;
    }
    mapThroughLibrary(swapXY, x, y, cx, cy, 0, [this](float px, float py, float* positions) {
        return modifier->ApplyGeometryDistortion(px, py, 1, 1, positions);
    });
}

bool LFModifier::isCACorrectionAvailable() const { return (flags & LF_MODIFY_TCA) != 0; }

void LFModifier::shiftPointForChannel(double& x, double& y, int cx, int cy, int channel) const
{
    if (!(channel >= 0 && channel <= 2)) {
        assertionFailed("channel >= 0 && channel <= 2", "kxengine/kxlensfun", __LINE__, __func__);
    }
    if (!modifier) {
        return;
    }
    mapThroughLibrary(swapXY, x, y, cx, cy, channel, [this](float px, float py, float* positions) {
        return modifier->ApplySubpixelDistortion(px, py, 1, 1, positions);
    });
}

void LFModifier::undistortPoints(double* x, double* y, int count, int cx, int cy) const
{
    for (int i = 0; i < count; ++i) {
        undistortPoint(x[i], y[i], cx, cy);
    }
}

void LFModifier::shiftPointsForChannel(double* x, double* y, int count, int cx, int cy, int channel) const
{
    for (int i = 0; i < count; ++i) {
        shiftPointForChannel(x[i], y[i], cx, cy, channel);
    }
}

void LFModifier::applyVignetteMono(int width, int height, float** rows) const
{
    if (!modifier || width <= 0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        modifier->ApplyColorModification(rows[y], 0.f, static_cast<float>(y), width, 1, LF_CR_1(INTENSITY),
                                         width * static_cast<int>(sizeof(float)));
    }
}

void LFModifier::applyVignetteRgb(int width, int height, float** rows) const
{
    if (!modifier || width <= 0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        modifier->ApplyColorModification(rows[y], 0.f, static_cast<float>(y), width, 1,
                                         LF_CR_3(RED, GREEN, BLUE), width * 3 * static_cast<int>(sizeof(float)));
    }
}

} // namespace kxengine
