// The general normal merge of the spot tools.
#include "kxengine/local/spotmerge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/local/poissonreconstruction.h"

namespace kxengine {

namespace {

// How mergeSpotResult treats one tool kind.
struct KindRule {
    // The key that ruleOf compares with the caller's kind; -1 marks the fallback row.
    int kind;
    // Pointers to members let one constant table serve whichever parameter set the merge is given.
    int SpotWorkingParameters::*sensitivity;
    // Indexes lp.previews. A row with -1 must never reach that lookup, so the merge uses selector
    // 0 for it.
    int preview;            // SpotPreview index, -1: none
    // An unused slot holds 0, which would equal an idle selector; the merge therefore tests for a
    // nonzero selector before comparing.
    int showChange[2];      // selector values that show the modifications (0: none)
    int showScope;          // selector value that shows the scope (0: none)
    // These selector values request the mask reference even while the tool's mask is switched off.
    int maskReference[2];   // selector values that blur the mask reference (0: none)
    // Null when the tool has no mask switch; then only the selector values above can request the
    // mask reference.
    bool SpotWorkingParameters::*maskEnabled;
    float SpotWorkingParameters::*scopeBlur; // null: sigma 3 / scale
    float SpotWorkingParameters::*structure; // null: no structure term
};

constexpr int kNoPreview = -1;

// Searched in order by kind. A new tool needs a row here, otherwise it silently gets the exposure
// sensitivity and no previews from kOtherKind.
constexpr KindRule kKindRules[] = {
    {ColorLightMerge, &SpotWorkingParameters::colorSensitivity, static_cast<int>(SpotPreview::Color), {1, 2}, 5,
     {2, 5}, &SpotWorkingParameters::colorMaskEnabled, &SpotWorkingParameters::colorScopeBlur,
     &SpotWorkingParameters::colorStructureStrength},
    {ExposureMerge, &SpotWorkingParameters::exposureSensitivity, static_cast<int>(SpotPreview::Exposure), {1, 2}, 5,
     {2, 5}, &SpotWorkingParameters::exposureMaskEnabled, &SpotWorkingParameters::exposureScopeBlur,
     &SpotWorkingParameters::exposureStructureStrength},
    {VibranceMerge, &SpotWorkingParameters::vibranceSensitivity, static_cast<int>(SpotPreview::Vibrance), {1, 2}, 4,
     {2, 4}, &SpotWorkingParameters::vibranceMaskEnabled, nullptr, nullptr},
    {SoftLightMerge, &SpotWorkingParameters::softLightSensitivity, static_cast<int>(SpotPreview::SoftLight), {5, 0},
     6, {0, 0}, nullptr, nullptr, nullptr},
    {ToneMappingMerge, &SpotWorkingParameters::toneMapSensitivity, static_cast<int>(SpotPreview::ToneMapping),
     {1, 2}, 4, {2, 4}, &SpotWorkingParameters::toneMappingMaskEnabled, nullptr, nullptr},
    {ShadowsHighlightsMerge, &SpotWorkingParameters::shadowsHighlightsSensitivity,
     static_cast<int>(SpotPreview::ShadowsHighlights), {1, 2}, 4, {2, 4},
     &SpotWorkingParameters::shadowsHighlightsMaskEnabled, &SpotWorkingParameters::shadowsHighlightsScopeBlur,
     nullptr},
    {LocalContrastMerge, &SpotWorkingParameters::localContrastSensitivity,
     static_cast<int>(SpotPreview::LocalContrast), {1, 2}, 4, {2, 4}, &SpotWorkingParameters::localContrastMaskEnabled,
     nullptr, nullptr},
    {LogEncodingMerge, &SpotWorkingParameters::logSensitivity, kNoPreview, {0, 0}, 0, {0, 0}, nullptr, nullptr,
     nullptr},
    {CommonMaskMerge, &SpotWorkingParameters::commonMaskSensitivity, static_cast<int>(SpotPreview::CommonMask), {1, 0},
     3, {1, 3}, &SpotWorkingParameters::commonMaskEnabled, nullptr, nullptr},
    {DehazeMerge, &SpotWorkingParameters::retinexSensitivity, kNoPreview, {0, 0}, 0, {0, 0}, nullptr, nullptr,
     nullptr},
};

constexpr KindRule kOtherKind = {-1, &SpotWorkingParameters::exposureSensitivity, kNoPreview, {0, 0}, 0, {0, 0},
                                 nullptr, nullptr, nullptr};

const KindRule& ruleOf(int kind)
{
    for (const KindRule& rule : kKindRules) {
        if (rule.kind == kind) {
            return rule;
        }
    }
    return kOtherKind;
}

bool sameSize(const LabPlanes& lab, const SpotArea& area)
{
    return lab.width == area.width() && lab.height == area.height();
}

// The structure term of a pixel: how much its structure differs from the
// spot's, scaled by the tool's structure strength.
struct StructureTerm {
    bool on = false;
    // Chooses which logarithm is the numerator: the spot's reference when true, the pixel's when
    // false.
    bool forward = true;
    float logReference = 0.f;
    float strength = 0.f;

    float at(float mapValue) const
    {
        const float v = mapValue / 100.f;
        // The constant is log(60 + 1.001), so the curve stays level beyond 60 without a jump. The
        // extra 0.001 keeps the logarithm just above zero for a map value of 0, which can then
        // still be divided by.
        const float logValue = v > 60.f ? 4.1108904f : std::log(v + 1.001f);
        // Written as a negation so that the NaN from a strongly negative map value also ends in a
        // zero term.
        if (!(logValue > 0.f)) {
            return 0.f;
        }
        const float ratio = forward ? logReference / logValue : logValue / logReference;
        // A zero reference in the backward case makes the ratio infinite and yields 0. With equal
        // structure the ratio is about 1, so strength 10 adds about 11 to the colour distance.
        return ratio > 0.f && std::isfinite(ratio) ? strength * 1.1f * ratio : 0.f;
    }
};

// Tone mapping with its equalize flag: the result's lightness takes the
// mean and deviation of the input's over the area.
void equalizeToInput(LabPlanes& areaResult, const LabPlanes& input, const SpotArea& area)
{
    const int w = area.width();
    const int h = area.height();
    std::vector<float> reference(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // The input is the full picture, so the area is gathered row by row into one flat array
        // that lines up with the result's plane.
        std::copy(input.L[area.ystart + y] + area.xstart, input.L[area.ystart + y] + area.xend,
                  reference.begin() + static_cast<std::ptrdiff_t>(y) * w);
    }
    // Passes the first row pointer with w * h values, which relies on the rows of areaResult lying
    // back to back.
    matchMeanAndDeviation(areaResult.L[0], reference.data(), w * h, 1.f, 1.f);
}

} // namespace

// Looks up the tool's rule, settles the reference, the structure term and the previews once, then
// adds the weighted change to the input pixel by pixel. areaResult is not read-only: equalizing
// rewrites its lightness in the caller's buffer.
bool mergeSpotResult(int call, int kind, const LabPlanes& areaBase, LabPlanes& areaResult,
                     const LabPlanes* areaMaskReference, float hueRef, float chromaRef, float lightnessRef,
                     float structureRef, float secondStructureRef, const float* const* structureMap,
                     SpotWorkingParameters& lp, const LabPlanes& input, LabPlanes& output, int cx, int cy, int scale)
{
    (void)call; // the area is fitted before the tools, never here
    scale = std::max(scale, 1);
    const SpotArea area = spotWorkingArea(lp, input.width, input.height, cx, cy);
    // An empty working area counts as success and leaves the output as it was.
    if (area.width() <= 0 || area.height() <= 0) {
        return true;
    }
    // Checked before anything is modified, because the loop indexes the area buffers from 0 and
    // both pictures by full coordinates.
    if (!sameSize(areaBase, area) || !sameSize(areaResult, area) ||
        (areaMaskReference && !sameSize(*areaMaskReference, area)) || output.width != input.width ||
        output.height != input.height) {
        return false;
    }

    const KindRule& rule = ruleOf(kind);
    const int s = lp.*(rule.sensitivity);
    const float S = static_cast<float>(scale);
    // A scope blur of 5 gives 0.2 x 5 + 2 = 3, the same as the fixed value. Dividing by the scale
    // keeps the blur's extent in proportion on a reduced preview.
    const double sigma = rule.scopeBlur ? (0.2f * (lp.*(rule.scopeBlur)) + 2.f) / S : 3.f / S;
    const int selector = rule.preview == kNoPreview ? 0 : lp.previews[static_cast<std::size_t>(rule.preview)];
    // Soft light honours its preview selector only with method code 1; other tools are not
    // restricted.
    const bool softLightPreviews = kind != SoftLightMerge || lp.softLightMethodCode == 1;
    const bool showChange = softLightPreviews && selector != 0 &&
                            (selector == rule.showChange[0] || selector == rule.showChange[1]);
    // The general flag lp.deltaEPreview shows the scope for any kind, even one without a preview
    // selector.
    const bool showScope = (softLightPreviews && selector != 0 && selector == rule.showScope) || lp.deltaEPreview;

    StructureTerm structure;
    if (structureMap && rule.structure && lp.*(rule.structure) > 0.f) {
        // Capped at 60 like the pixel's value, so both logarithms cover the same range.
        const float h = std::min(structureRef / 100.f, 60.f);
        structure.on = true;
        structure.forward = secondStructureRef / 100.f <= h || lp.structureThreshold <= h;
        structure.logReference = std::log(1.f + h);
        structure.strength = lp.*(rule.structure);
    }
    const float f2 = previewColourFactor(lp);

    std::unique_ptr<LabPlanes> maskReference;
    const bool maskWanted = (rule.maskEnabled && lp.*(rule.maskEnabled)) ||
                            (selector != 0 && (selector == rule.maskReference[0] || selector == rule.maskReference[1]));
    if (areaMaskReference && maskWanted) {
        maskReference = blurredCopy(*areaMaskReference, sigma);
    }
    if (kind == ToneMappingMerge && lp.toneMappingEqualize) {
        equalizeToInput(areaResult, input, area);
    }
    // Only one blurred reference is made: the mask's if there is one, else the input's cut to the
    // area. Both are indexed from the area's corner, as the loop expects.
    const std::unique_ptr<LabPlanes> blurredInput = maskReference ? nullptr : blurredCopy(input, area, sigma);
    const LabPlanes& reference = maskReference ? *maskReference : *blurredInput;
    const MergeScope scope(lp, hueRef, chromaRef, lightnessRef, s);
    const float previewColor = static_cast<float>(lp.deltaEPreviewColor);

    for (int y = 0; y < area.height(); ++y) {
        const int row = area.ystart + y;
        for (int x = 0; x < area.width(); ++x) {
            const int col = area.xstart + x;
            int zone;
            float t;
            mergeTransition(lp, row, col, cx, cy, zone, t);
            if (zone == kSpotOutside) {
                continue;
            }
            const float term = structure.on ? structure.at(structureMap[y][x]) : 0.f;
            const float dE = scope.distance(reference.L[y][x], reference.a[y][x], reference.b[y][x]) + term;
            const float w = scope.weight(dE);
            // Decides what counts as the tool's change. With input 10000, base 12000, result 13000
            // and a weight of 0.5, merging on the original gives 11500, otherwise 10500.
            const float baseL = lp.mergeOnOriginal ? input.L[row][col] : areaBase.L[y][x];
            const float baseA = lp.mergeOnOriginal ? input.a[row][col] : areaBase.a[y][x];
            const float baseB = lp.mergeOnOriginal ? input.b[row][col] : areaBase.b[y][x];
            const float dL = areaResult.L[y][x] - baseL;
            // A zero difference lets the input's colour through, where the tool's colour would
            // otherwise be mixed in.
            const float da = lp.lightnessOnly ? 0.f : areaResult.a[y][x] - baseA;
            const float db = lp.lightnessOnly ? 0.f : areaResult.b[y][x] - baseB;
            const float wt = w * t;
            output.L[row][col] = clampLab(input.L[row][col] + dL * wt, 0.f, 32767.f);
            output.a[row][col] = clampAB(input.a[row][col] + da * wt);
            output.b[row][col] = clampAB(input.b[row][col] + db * wt);
            // The previews draw into the output, so they run after the merged values are stored.
            // Showing the change takes precedence over showing the scope.
            if (showChange) {
                showChangePreview(output, row, col, previewColor, f2, w, dL * wt, da * wt, db * wt);
            } else if (showScope) {
                showScopePreview(output, row, col, w, previewColor);
            }
        }
    }
    return true;
}

} // namespace kxengine
