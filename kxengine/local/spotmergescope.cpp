// The colour distance, scope weight and blurred references of the merges.
#include "kxengine/local/spotmergescope.h"

#include <algorithm>

#include "kxengine/filters/gaussianblur.h"

namespace kxengine {

namespace {

// Dividing the balances by this square brings distances from engine units to L* units: with a
// lightness balance of 1, an L difference of 3276.8 alone gives a distance of 10.
constexpr float kLabSquared = 107374.18f; // 327.68^2

// Source and destination are the same plane, so the samples are overwritten; callers hand in their
// own copy.
void blurPlanes(LabPlanes& lab, double sigma)
{
    gaussianFilterPlane(lab.L, lab.L, lab.width, lab.height, sigma);
    gaussianFilterPlane(lab.a, lab.a, lab.width, lab.height, sigma);
    gaussianFilterPlane(lab.b, lab.b, lab.width, lab.height, sigma);
}

} // namespace

// Hue and chroma are turned into an a, b point in engine units. A lightness balance of 1 weighs L
// and colour equally, and 2 gives them 2 and 0.5. The initialisers read the parameter sensitivity,
// not the member of that name, so bounds can be built before that member is set.
MergeScope::MergeScope(const SpotWorkingParameters& lp, float hueRef, float chromaRef, float lightnessRef,
                       int sensitivity, float lowerOffset)
    : refL(lightnessRef * 327.68f),
      refA(std::cos(hueRef) * chromaRef * 327.68f),
      refB(std::sin(hueRef) * chromaRef * 327.68f),
      refChroma(chromaRef * 327.68f),
      kL(lp.scopeBalanceLightness / kLabSquared),
      kab((1.5f - 0.5f * lp.scopeBalanceLightness) / kLabSquared),
      hueBalance(lp.scopeBalanceHue),
      chromaBalance(1.5f - 0.5f * lp.scopeBalanceHue),
      bounds(spotScopeBounds(static_cast<float>(sensitivity), lp.scopeDecay)),
      exponent(lp.scopeRampExponent),
      sensitivity(sensitivity)
{
    // The default offset of 2 leaves the lower bound as it is; 4 would raise it by 2. The limit
    // mindElim is not shifted.
    bounds.mindE += lowerOffset - 2.f;
}

float previewColourFactor(SpotWorkingParameters& lp)
{
    if (lp.deltaEPreviewColor == 0) {
        lp.deltaEPreviewColor = -1;
        return 2.f;
    }
    const float v = std::fabs(static_cast<float>(lp.deltaEPreviewColor));
    // This equals 1.5 + 0.5 v, so -1 gives 2, the same as the early return for 0, and -5 gives 4.
    return ((v + 1.f) - 2.f) * 0.5f + 2.f;
}

// The area must lie inside the image, since rows are read without a check. Samples beyond its edge
// do not enter the blur, so values near the border can differ from those of a blur of the whole
// image.
std::unique_ptr<LabPlanes> blurredCopy(const LabPlanes& image, const SpotArea& area, double sigma)
{
    auto copy = std::make_unique<LabPlanes>(std::max(area.width(), 0), std::max(area.height(), 0));
    for (int y = 0; y < copy->height; ++y) {
        const int row = area.ystart + y;
        std::copy(image.L[row] + area.xstart, image.L[row] + area.xend, copy->L[y]);
        std::copy(image.a[row] + area.xstart, image.a[row] + area.xend, copy->a[y]);
        std::copy(image.b[row] + area.xstart, image.b[row] + area.xend, copy->b[y]);
    }
    blurPlanes(*copy, sigma);
    return copy;
}

std::unique_ptr<LabPlanes> blurredCopy(const LabPlanes& image, double sigma)
{
    auto copy = std::make_unique<LabPlanes>(image);
    blurPlanes(*copy, sigma);
    return copy;
}

void showChangePreview(LabPlanes& output, int row, int col, float previewColor, float f2, float w, float difL,
                       float daI, float dbI)
{
    if (previewColor < 0.f) {
        output.a[row][col] = 0.f;
        output.b[row][col] = w * 8.f * f2 * difL;
    } else {
        // A small or negative lightness change borrows half the larger colour change, so that a
        // pure colour change shows in L: difL 200 with daI -600 and dbI 400 becomes 500.
        if (difL < 1000.f) {
            difL += 0.5f * std::max(std::fabs(daI), std::fabs(dbI));
        }
        output.a[row][col] = clampAB(daI * f2);
        output.b[row][col] = clampAB(dbI * f2);
    }
    output.L[row][col] = clampL(0.5f * f2 * difL + 12000.f);
}

void showScopePreview(LabPlanes& output, int row, int col, float w, float previewColor)
{
    const float v = w * 10000.f * previewColor;
    // Dark pixels are mirrored so that black rises to 5000 and can carry the tint; 1000 becomes
    // 4000. A second call on the same pixel would undo this.
    if (output.L[row][col] < 5000.f) {
        output.L[row][col] = 5000.f - output.L[row][col];
    }
    // A positive preview colour tints towards green and a negative one towards blue: w = 0.5 gives
    // a = -5000 for 1 and b = -5000 for -1.
    output.a[row][col] = previewColor > 0.f ? -v : 0.f;
    output.b[row][col] = previewColor > 0.f ? 0.f : v;
}

MergeReference::MergeReference(const PlacedLab& maskReference, bool maskWanted, const LabPlanes& input,
                               const SpotArea& region, double sigma)
{
    if (maskWanted && maskReference.lab) {
        mask_ = blurredCopy(*maskReference.lab, sigma);
        // The place points at the owned copy and not at the caller's mask, which need not outlive
        // the constructor.
        maskPlace_ = {mask_.get(), maskReference.left, maskReference.top};
    }
    input_ = blurredCopy(input, region, sigma);
    inputPlace_ = {input_.get(), region.xstart, region.ystart};
}

bool MergeReference::at(int row, int col, float& L, float& a, float& b) const
{
    // Without a mask copy its place has a null lab and holds nothing, so the input copy is used.
    const PlacedLab& place = maskPlace_.holds(row, col) ? maskPlace_ : inputPlace_;
    if (!place.holds(row, col)) {
        // The three outputs are not written here, so callers must test the result before they use
        // them.
        return false;
    }
    const int y = row - place.top;
    const int x = col - place.left;
    L = place.lab->L[y][x];
    a = place.lab->a[y][x];
    b = place.lab->b[y][x];
    return true;
}

} // namespace kxengine
