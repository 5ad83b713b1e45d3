// The shading-only pass of the transform: every pixel times the product of
// the active shading multipliers (vignetting, graduated filter, post-crop
// vignette), without resampling. Any RGB space; samples are not clipped.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kxengine/core/imagefloat.h"
#include "kxengine/geometry/shadingcorrections.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// The destination area the source does not cover (a caller's size mismatch)
// is written black rather than read out of bounds.
void clearUncovered(Imagefloat* destination, int coveredWidth, int coveredHeight)
{
    const int width = destination->getWidth();
    const int height = destination->getHeight();
    for (int y = 0; y < height; ++y) {
        const int from = y < coveredHeight ? coveredWidth : 0;
        if (from >= width) {
            continue;
        }
        std::fill(destination->r(y) + from, destination->r(y) + width, 0.f);
        std::fill(destination->g(y) + from, destination->g(y) + width, 0.f);
        std::fill(destination->b(y) + from, destination->b(y) + width, 0.f);
    }
}

// Fills values[x] = evaluate(cx + x) for x in [0, width), evaluating only
// one of each pair of positions mirrored about the axis X = axis / 2 (an
// integer axis, so the mirrored offsets are exact and the values the same
// bits); a negative axis mirrors nothing.
template <typename T, typename Evaluate>
void fillMirrored(T* values, int width, int cx, long long axis, Evaluate evaluate)
{
    for (int x = 0; x < width; ++x) {
        const long long X = static_cast<long long>(cx) + x;
        const long long mirror = axis - X - cx;
        values[x] = (axis >= 0 && 2 * X > axis && mirror >= 0) ? values[mirror] : evaluate(static_cast<int>(X));
    }
}

// The mirror axis (twice the centre) of a centre that lies on a pixel or
// half-way between two, or -1.
long long mirrorAxis(double centre)
{
    const double twice = 2.0 * centre;
    return twice == std::floor(twice) && twice >= 0.0 && twice < 1e9 ? static_cast<long long>(twice) : -1;
}

// The last few rows of one tool's multipliers, by a key that only rows with
// the same multipliers share (rows mirrored about the tool's centre).
template <typename T>
class RowCache {
public:
    explicit RowCache(int width) : rows(slots, std::vector<T>(static_cast<std::size_t>(width))) {}

    // The row of key, filled by fill(row) unless it is held already.
    template <typename Fill>
    const std::vector<T>& row(double key, Fill fill)
    {
        for (int i = 0; i < slots; ++i) {
            if (used[i] && keys[i] == key) {
                ages[i] = ++clock;
                return rows[i];
            }
        }
        int oldest = 0;
        for (int i = 1; i < slots; ++i) {
            oldest = ages[i] < ages[oldest] ? i : oldest;
        }
        fill(rows[oldest]);
        keys[oldest] = key;
        used[oldest] = true;
        ages[oldest] = ++clock;
        return rows[oldest];
    }

private:
    static constexpr int slots = 4;
    std::vector<std::vector<T>> rows;
    double keys[slots] = {};
    bool used[slots] = {};
    unsigned long ages[slots] = {};
    unsigned long clock = 0;
};

// Rows in pairs mirrored about the axis Y = axis / 2, so that a row and its
// mirror follow each other; every row once.
std::vector<int> mirroredRowOrder(int height, int cy, long long axis)
{
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const long long Y = static_cast<long long>(cy) + y;
        const long long partner = axis - Y - cy;
        const bool hasPartner = axis >= 0 && partner >= 0 && partner < height && partner != y;
        if (hasPartner && partner < y) {
            continue;
        }
        order.push_back(y);
        if (hasPartner) {
            order.push_back(static_cast<int>(partner));
        }
    }
    return order;
}

} // namespace

void ImageOps::applyShadingCorrections(const Imagefloat* source, Imagefloat* destination, int cx, int cy, int W,
                                       int H, int FW, int FH) const
{
    const bool vignetting = hasVignettingCorrection();
    const bool graduated = hasGraduatedFilter();
    const bool postCrop = hasPostCropVignette();

    VignettingShape vignette;
    if (vignetting) {
        vignette = prepareVignettingShape(W, H, settings->vignetting);
    }
    GraduatedFilterData filter;
    if (graduated) {
        prepareGraduatedFilter(W, H, settings->graduatedFilter, filter);
    }
    PostCropVignetteData frame;
    if (postCrop) {
        const PcVignetteSettings& pc = settings->pcVignette;
        preparePostCropVignette(FW, FH, W, H, pc.Strength, pc.Feather, pc.Roundness, settings->crop, frame);
    }

    const int width = std::min(destination->getWidth(), source->getWidth());
    const int height = std::min(destination->getHeight(), source->getHeight());
    if (width <= 0 || height <= 0) {
        clearUncovered(destination, 0, 0);
        return;
    }

    // The round shapes are symmetric about their centre's row and column:
    // each is evaluated for one of every mirrored pair of rows and columns.
    const long long vignetteAxis = mirrorAxis(vignette.centreX);
    const long long frameAxis = 2ll * frame.x1 + frame.width;
    const long long rowAxis = vignetting ? mirrorAxis(vignette.centreY) : 2ll * frame.y1 + frame.height;
    RowCache<double> vignetteRows(width);
    RowCache<float> frameRows(width);
    std::vector<double> factor(static_cast<std::size_t>(width));

    for (const int y : mirroredRowOrder(height, cy, postCrop || vignetting ? rowAxis : -1)) {
        // One multiplier per pixel, built tool by tool over the row.
        if (vignetting) {
            const double dy = (cy + y) - vignette.centreY;
            const std::vector<double>& row = vignetteRows.row(dy * dy, [&](std::vector<double>& values) {
                fillMirrored(values.data(), width, cx, vignetteAxis, [&](int X) {
                    const double dx = X - vignette.centreX;
                    return vignettingMultiplier(vignette, std::sqrt(dx * dx + dy * dy));
                });
            });
            std::copy(row.begin(), row.end(), factor.begin());
        } else {
            std::fill(factor.begin(), factor.end(), 1.0);
        }
        if (graduated) {
            for (int x = 0; x < width; ++x) {
                factor[x] *= graduatedFilterFactor(filter, cx + x, cy + y);
            }
        }
        if (postCrop) {
            // Rows the same distance from the frame's middle row share their
            // multipliers.
            const double key = std::fabs(static_cast<double>(cy + y - frame.y1) - frame.height * 0.5);
            const std::vector<float>& row = frameRows.row(key, [&](std::vector<float>& values) {
                fillMirrored(values.data(), width, cx, frameAxis,
                             [&](int X) { return postCropVignetteFactor(frame, X, cy + y); });
            });
            for (int x = 0; x < width; ++x) {
                factor[x] *= row[x];
            }
        }
        const float* in[3] = {source->r(y), source->g(y), source->b(y)};
        float* out[3] = {destination->r(y), destination->g(y), destination->b(y)};
        for (int c = 0; c < 3; ++c) {
            for (int x = 0; x < width; ++x) {
                out[c][x] = static_cast<float>(in[c][x] * factor[x]);
            }
        }
    }
    clearUncovered(destination, width, height);
}

} // namespace kxengine
