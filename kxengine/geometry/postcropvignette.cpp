// Post-crop vignette: set-up of the ellipse (or super-ellipses) through the
// corners of the framed rectangle, and its multiplier at a full-picture
// position in single precision; the shape functions of the super-ellipses.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kxengine/core/fastmath.h"
#include "kxengine/geometry/shadingcorrections.h"
#include "kxengine/params/cropsettings.h"

namespace kxengine {

// Gives a position a multiplier that is 1 in the middle of the frame and runs through a feathered
// band to the full effect at an outer curve. preparePostCropVignette must fill the data first;
// postCropVignetteFactor then only reads it. Along the ray from the frame's centre, the position's
// distance is compared with an inner and an outer radius. The curve is one ellipse, or a blend of
// two super-ellipses whose degrees differ by 2.
float pNormTerm(float x, int p)
{
    switch (p) {
    case 0:
        return 1.f;
    case 2:
        return x * x;
    case 4: {
        const float x2 = x * x;
        return x2 * x2;
    }
    case 6: {
        const float x2 = x * x;
        return x2 * x2 * x2;
    }
    case 8: {
        const float x2 = x * x;
        const float x4 = x2 * x2;
        return x4 * x4;
    }
    default:
        // Zero is answered directly because it has no finite logarithm; x must not be negative
        // here.
        return x == 0.f ? 0.f : fastExpf(static_cast<float>(p) * fastLogf(x));
    }
}

// Computes (a^p + b^p)^(1/p), with nested roots for the common even degrees: 3 and 4 with p = 2
// give 5.
float pNormRadius(float a, float b, int p)
{
    switch (p) {
    case 2:
        return std::sqrt(a * a + b * b);
    case 4:
        return std::sqrt(std::sqrt(pNormTerm(a, 4) + pNormTerm(b, 4)));
    case 6:
        return std::sqrt(fastCbrtf(pNormTerm(a, 6) + pNormTerm(b, 6)));
    case 8:
        return std::sqrt(std::sqrt(std::sqrt(pNormTerm(a, 8) + pNormTerm(b, 8))));
    default:
        return fastExpf(fastLogf(pNormTerm(a, p) + pNormTerm(b, p)) / static_cast<float>(p));
    }
}

void preparePostCropVignette(int FW, int FH, int W, int H, double strength, int feather, int roundness,
                             const CropSettings& crop, PostCropVignetteData& data)
{
    data = PostCropVignetteData();
    // The slider's range: a record's roundness beyond it would overflow the
    // super-ellipse degree.
    const float r = static_cast<float>(std::clamp(roundness, 0, 100)) / 100.f;
    data.feather = static_cast<float>(feather) / 100.f;
    // Scales the crop from the FW x FH frame to the W x H picture: a width of 1000 with FW 4000
    // and W 2000 becomes 500.
    if (crop.Enabled && FW > 0 && FH > 0) {
        // 64-bit products: a crop of a large frame must not overflow.
        data.width = static_cast<int>(std::int64_t{crop.Width} * W / FW);
        data.height = static_cast<int>(std::int64_t{crop.Height} * H / FH);
        data.x1 = static_cast<int>(std::int64_t{crop.X} * W / FW);
        data.y1 = static_cast<int>(std::int64_t{crop.Y} * H / FH);
        data.x2 = data.x1 + data.width;
        data.y2 = data.y1 + data.height;
    } else {
        data.x2 = data.width = W;
        data.y2 = data.height = H;
    }
    // The width twice, the height not at all: the fade-out scale of the
    // stored records.
    data.fadeOutMultiplier = static_cast<float>(20.0 / std::sqrt(2.0 * W * static_cast<double>(W)));

    const float longSide = static_cast<float>(data.width > data.height ? data.width : data.height);
    const float shortSide = static_cast<float>(data.width > data.height ? data.height : data.width);
    data.superEllipseDegree = 2;
    data.portrait = data.width < data.height;
    data.superEllipseMode = false;
    data.superEllipseMix = 0.f;
    // Half the long side times the square root of 2 puts the frame's corners on the ellipse, since
    // each axis then contributes one half.
    data.outerA = longSide * 1.4142135f * 0.5f;
    // With feather 0 the inner ellipse touches the frame's sides; more feather shrinks it towards
    // the centre.
    data.innerMultiplier = (1.f - data.feather) / 1.4142135f;
    data.outerB = data.outerA * shortSide / longSide;

    if (r < 0.5f) {
        data.superEllipseMode = true;
        const double c = std::pow(1.0 - 2.0 * r, 1.3);
        const double e = c * 4.0 + 2.0;
        // Rounds down to an even degree and keeps the rest as the mix. Roundness 25 gives e of
        // about 3.62, so degree 2 blended with degree 4 at a mix of about 0.81.
        const int p = static_cast<int>(e) & ~1;
        data.superEllipseDegree = p;
        data.superEllipseMix = static_cast<float>((e - p) * 0.5);
        // The root of 2 depends on the degree so that both curves still pass through the frame's
        // corners.
        const double root1 = std::pow(2.0, 1.0 / p);
        const double root2 = std::pow(2.0, 1.0 / (p + 2));
        data.outer1A = static_cast<float>(root1 * longSide * 0.5);
        data.outer1B = data.outer1A * shortSide / longSide;
        data.inner1Multiplier = static_cast<float>((1.0 - data.feather) / root1);
        data.outer2A = static_cast<float>(root2 * longSide * 0.5);
        data.outer2B = data.outer2A * shortSide / longSide;
        data.inner2Multiplier = static_cast<float>((1.0 - data.feather) / root2);
    } else if (r > 0.5f) {
        const float halfDiagonal =
            std::sqrt(static_cast<float>(data.width) * data.width + static_cast<float>(data.height) * data.height) *
            0.5f;
        // Moves both axes towards half the diagonal; at roundness 100 they are equal and the curve
        // is a circle through the corners.
        data.outerA += (halfDiagonal - data.outerA) * 2.f * (r - 0.5f);
        data.outerB += (halfDiagonal - data.outerB) * 2.f * (r - 0.5f);
    }
    // Each unit of strength halves the multiplier: 1 gives 0.5, −1 gives 2, and from 6 on it is 0.
    data.scale = strength >= 6.0 ? 0.f : static_cast<float>(std::pow(2.0, -strength));
}

float postCropVignetteFactor(const PostCropVignetteData& data, int x, int y)
{
    // Fade-out weight: 1 inside the framed rectangle, growing from 0 at its
    // edge outside; from 1 on nothing is darkened.
    float fade = 1.f;
    if (x < data.x1 || x > data.x2 || y < data.y1 || y > data.y2) {
        long long dx = x < data.x1 ? data.x1 - x : x - data.x2;
        long long dy = y < data.y1 ? data.y1 - y : y - data.y2;
        // A negative distance means the position is within the frame's span on that axis, which
        // then adds nothing.
        dx = dx < 0 ? 0 : dx;
        dy = dy < 0 ? 0 : dy;
        // With W 2000 the fade reaches 1 about 141 pixels outside the frame.
        fade = std::sqrt(static_cast<float>(dx * dx + dy * dy)) * data.fadeOutMultiplier;
        if (fade >= 1.f) {
            return 1.f;
        }
    }

    // Only distances from the frame's centre count from here on; applyShadingCorrections relies on
    // this symmetry when it reuses mirrored rows and columns.
    const float a = std::fabs(static_cast<float>(x - data.x1) - static_cast<float>(data.width) * 0.5f);
    const float b = std::fabs(static_cast<float>(y - data.y1) - static_cast<float>(data.height) * 0.5f);
    const float u = data.portrait ? b : a;
    const float q = data.portrait ? a : b;
    const float d = pNormRadius(u, q, 2);
    float cosine = 1.f;
    float sine = 0.f;
    // The centre has no direction; the defaults avoid dividing zero by zero.
    if (d != 0.f) {
        cosine = u / d;
        sine = q / d;
    }

    float outer;
    float inner;
    if (data.superEllipseMode) {
        const int p = data.superEllipseDegree;
        const float k = data.superEllipseMix;
        // The curve's radius in this direction; a circle would give the same value for every
        // cosine and sine.
        const float o1 = data.outer1A * data.outer1B / pNormRadius(data.outer1B * cosine, data.outer1A * sine, p);
        const float o2 =
            data.outer2A * data.outer2B / pNormRadius(data.outer2B * cosine, data.outer2A * sine, p + 2);
        outer = (1.f - k) * o1 + k * o2;
        inner = data.inner1Multiplier * o1 * (1.f - k) + data.inner2Multiplier * o2 * k;
    } else {
        const float sa = sine * data.outerA;
        const float cb = cosine * data.outerB;
        outer = data.outerA * data.outerB / std::sqrt(sa * sa + cb * cb);
        inner = data.innerMultiplier * outer;
    }
    if (inner >= d) {
        return 1.f;
    }

    float value;
    if (d >= outer) {
        value = data.scale;
    } else {
        // Both earlier tests have failed, so inner < d < outer and the divisor is positive; t runs
        // from 0 to a quarter turn.
        const float t = (d - inner) * fastmath_detail::kHalfPiF / (outer - inner);
        if (data.scale < 1.f) {
            const float c = fastCosf(t);
            const float c2 = c * c;
            // Half-way through the band the fourth power of the cosine is 0.25, so a scale of 0.5
            // gives 0.625.
            value = data.scale + c2 * c2 * (1.f - data.scale);
        } else {
            const float s = fastSinf(t);
            const float s2 = s * s;
            value = data.scale + (1.f - s2 * s2) * (1.f - data.scale);
        }
    }
    // Outside the frame the value is drawn back to 1: 0.5 at a fade of 0.5 becomes 0.75.
    return fade < 1.f ? value * (1.f - fade) + fade : value;
}

} // namespace kxengine
