// Guided filter on a reduced grid: resample guide and source down, six box
// means there, interpolate the coefficient planes back over the destination.
// Works on any float range; the log forms expect samples of 0 and above.
#include "kxengine/filters/guidedfilter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "kxengine/colour/colorfastexp.h"
#include "kxengine/core/fastmath.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/filters/boxblur.h"

namespace kxengine {

namespace {

// Integer positions and weights of a bilinear lookup along one axis: output
// index i reads input samples lo[i] and hi[i] with weight w[i] on hi.
struct AxisTaps {
    std::vector<int> lo;
    std::vector<int> hi;
    std::vector<float> w;

    AxisTaps(int outCount, int inCount, float scale)
        : lo(static_cast<std::size_t>(outCount)), hi(lo.size()), w(lo.size())
    {
        for (int i = 0; i < outCount; ++i) {
            const float x = static_cast<float>(i) * scale;
            // The product stays below inCount; the cut only guards rounding.
            const int x0 = std::min(static_cast<int>(x), inCount - 1);
            const float f = x - static_cast<float>(x0);
            lo[static_cast<std::size_t>(i)] = x0;
            // A neighbour of weight 0 is not read at all.
            hi[static_cast<std::size_t>(i)] = f == 0.f ? x0 : std::min(x0 + 1, inCount - 1);
            w[static_cast<std::size_t>(i)] = f;
        }
    }
};

inline float lerp(float a, float b, float t) { return a + t * (b - a); }
inline vfloat lerp(vfloat a, vfloat b, vfloat t) { return a + t * (b - a); }

// Bilinear point samples (no footprint averaging) of a full plane on the
// reduced grid.
void resampleDown(const float* const* in, int inWidth, int inHeight, float* const* out, int width, int height)
{
    const AxisTaps xs(width, inWidth, static_cast<float>(inWidth) / static_cast<float>(width));
    const AxisTaps ys(height, inHeight, static_cast<float>(inHeight) / static_cast<float>(height));
    for (int y = 0; y < height; ++y) {
        const float* r0 = in[ys.lo[static_cast<std::size_t>(y)]];
        const float* r1 = in[ys.hi[static_cast<std::size_t>(y)]];
        const float fy = ys.w[static_cast<std::size_t>(y)];
        float* o = out[y];
        const int* x0s = xs.lo.data();
        const int* x1s = xs.hi.data();
        const float* fxs = xs.w.data();
        if (fy == 0.f) {
            // Whole factors land on rows: the second row is not needed.
            for (int x = 0; x < width; ++x) {
                o[x] = lerp(r0[x0s[x]], r0[x1s[x]], fxs[x]);
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int x0 = x0s[x];
            const int x1 = x1s[x];
            const float fx = fxs[x];
            o[x] = lerp(lerp(r0[x0], r0[x1], fx), lerp(r1[x0], r1[x1], fx), fy);
        }
    }
}

// Four reduced planes in one uninitialised block: every sample is written
// before it is read, so zero-filling would only cost a pass.
class WorkPlanes {
public:
    WorkPlanes(int width, int height)
        : count_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
          height_(static_cast<std::size_t>(height)),
          samples_(new float[4 * count_]),
          rows_(4 * height_)
    {
        for (std::size_t k = 0; k < 4; ++k) {
            for (int y = 0; y < height; ++y) {
                rows_[k * static_cast<std::size_t>(height) + static_cast<std::size_t>(y)] =
                    samples_.get() + k * count_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            }
        }
    }

    float** rows(int k) { return rows_.data() + static_cast<std::size_t>(k) * height_; }
    float* samples(int k) { return samples_.get() + static_cast<std::size_t>(k) * count_; }
    std::size_t count() const { return count_; }

private:
    std::size_t count_;
    std::size_t height_;
    std::unique_ptr<float[]> samples_;
    std::vector<float*> rows_;
};

// Rows of the coefficient planes a and b stretched to the destination width.
// Two are kept, so that walking down the destination stretches each reduced
// row about once.
class StretchedRows {
public:
    StretchedRows(const float* const* a, const float* const* b, const AxisTaps& xs, int width)
        : a_(a), b_(b), xs_(xs), width_(static_cast<std::size_t>(width)), storage_(4 * width_)
    {
    }

    // The stretched rows of reduced row index; valid until the second call
    // after this one.
    void get(int index, const float*& a, const float*& b)
    {
        int slot = 0;
        if (row_[0] == index) {
            slot = 0;
        } else if (row_[1] == index) {
            slot = 1;
        } else {
            slot = 1 - last_;
            stretch(index, slot);
        }
        last_ = slot;
        a = slotA(slot);
        b = slotB(slot);
    }

private:
    float* slotA(int slot) { return storage_.data() + static_cast<std::size_t>(2 * slot) * width_; }
    float* slotB(int slot) { return slotA(slot) + width_; }

    void stretch(int index, int slot)
    {
        const float* a = a_[index];
        const float* b = b_[index];
        float* outA = slotA(slot);
        float* outB = slotB(slot);
        for (std::size_t x = 0; x < width_; ++x) {
            const int x0 = xs_.lo[x];
            const int x1 = xs_.hi[x];
            const float fx = xs_.w[x];
            outA[x] = lerp(a[x0], a[x1], fx);
            outB[x] = lerp(b[x0], b[x1], fx);
        }
        row_[slot] = index;
    }

    const float* const* a_;
    const float* const* b_;
    const AxisTaps& xs_;
    std::size_t width_;
    std::vector<float> storage_;
    int row_[2] = {-1, -1};
    int last_ = 1;
};

bool usableSize(const array2D<float>& plane)
{
    return plane.getWidth() > 0 && plane.getHeight() > 0 && plane.getWidth() <= INT_MAX &&
           plane.getHeight() <= INT_MAX;
}

inline float positive(float v) { return v > 0.f ? v : 0.f; }
inline vfloat positive(vfloat v) { return vmaxf(v, F2V(0.f)); }

template<typename Op>
void forEachSample(array2D<float>& plane, const Op& op)
{
    const int width = static_cast<int>(plane.getWidth());
    for (float* row : plane.rows) {
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            STVFU(row + x, op(LVFU(row + x)));
        }
        for (; x < width; ++x) {
            row[x] = op(row[x]);
        }
    }
}

// ln(1 + (b - 1) max(v, 0)) / ln b; the clamp keeps the argument at 1 or more.
struct LogEncode {
    float lnBase;
    float baseMinusOne;

    float operator()(float v) const { return fastLogf(1.f + baseMinusOne * positive(v)) / lnBase; }
    vfloat operator()(vfloat v) const
    {
        return fastLogf(F2V(1.f) + F2V(baseMinusOne) * positive(v)) / F2V(lnBase);
    }
};

// (b^max(v, 0) - 1) / (b - 1). The exponent is never negative, so the
// polynomial's cut to 0 below -104 is never reached.
struct LogDecode {
    float lnBase;
    float baseMinusOne;

    float operator()(float v) const { return (ColorMath::fastExpf(lnBase * positive(v)) - 1.f) / baseMinusOne; }
    vfloat operator()(vfloat v) const
    {
        return (ColorMath::fastExpf(F2V(lnBase) * positive(v)) - F2V(1.f)) / F2V(baseMinusOne);
    }
};

} // namespace

GuidedFilterGrid guidedFilterGrid(int radius, int width, int height, int subsampling)
{
    GuidedFilterGrid grid;
    int s = 1;
    if (subsampling >= 1) {
        s = subsampling;
    } else if (radius > 1 && std::max(width, height) > 600) {
        // Keep radius / s whole so the reduced window matches the full one.
        for (int f = 5; f >= 2; --f) {
            if (radius % f == 0) {
                s = f;
                break;
            }
        }
    }
    if (width < 1 || height < 1) {
        grid.factor = s;
        return grid;
    }
    s = std::min(s, std::min(width, height));
    grid.factor = s;
    grid.width = width / s;
    grid.height = height / s;
    // Radius over factor in single precision, kept inside int range.
    const float q = std::min(std::max(static_cast<float>(radius) / static_cast<float>(s), -1e9f), 1e9f);
    const int reduced = static_cast<int>(q);
    grid.boxRadius = std::max(0, std::min(reduced, (std::min(grid.width, grid.height) - 1) / 2 - 1));
    return grid;
}

void guidedFilterPlane(const array2D<float>& guide, const array2D<float>& source, array2D<float>& destination,
                       int radius, float epsilon, int subsampling)
{
    if (!usableSize(guide) || !usableSize(source) || !usableSize(destination)) {
        return;
    }
    const int guideWidth = static_cast<int>(guide.getWidth());
    const int guideHeight = static_cast<int>(guide.getHeight());
    const int sourceWidth = static_cast<int>(source.getWidth());
    const int sourceHeight = static_cast<int>(source.getHeight());
    const int destWidth = static_cast<int>(destination.getWidth());
    const int destHeight = static_cast<int>(destination.getHeight());
    const float eps = epsilon >= 0.f ? epsilon : 0.f;

    const GuidedFilterGrid grid = guidedFilterGrid(radius, sourceWidth, sourceHeight, subsampling);
    const int W = grid.width;
    const int H = grid.height;
    const int r = grid.boxRadius;

    // Planes 0 and 1 hold I and p (when resampled), later I*I and I*p, then
    // a and b; planes 2 and 3 the means of I and p.
    WorkPlanes work(W, H);
    // A plane guiding itself needs half the work: p = I, so mean_p = mean_I
    // and corr_Ip = corr_II, each computed once and copied.
    const bool selfGuided = guideWidth == sourceWidth && guideHeight == sourceHeight &&
                            std::equal(guide.rows.begin(), guide.rows.end(), source.rows.begin());
    const float* const* I = guide.rows.data();
    const float* const* p = source.rows.data();
    if (guideWidth != W || guideHeight != H) {
        resampleDown(guide.rows.data(), guideWidth, guideHeight, work.rows(0), W, H);
        I = work.rows(0);
    }
    if (selfGuided) {
        p = I;
    } else if (sourceWidth != W || sourceHeight != H) {
        resampleDown(source.rows.data(), sourceWidth, sourceHeight, work.rows(1), W, H);
        p = work.rows(1);
    }
    const std::size_t planeBytes = work.count() * sizeof(float);

    boxAveragePlane(I, work.rows(2), r, W, H);
    if (selfGuided) {
        std::memcpy(work.samples(3), work.samples(2), planeBytes);
    } else {
        boxAveragePlane(p, work.rows(3), r, W, H);
    }
    for (int y = 0; y < H; ++y) {
        // I may be plane 0 itself: read both samples before writing.
        const float* iy = I[y];
        const float* py = p[y];
        float* ii = work.rows(0)[y];
        float* ip = work.rows(1)[y];
        if (selfGuided) {
            for (int x = 0; x < W; ++x) {
                ii[x] = iy[x] * iy[x];
            }
            continue;
        }
        for (int x = 0; x < W; ++x) {
            const float g = iy[x];
            const float v = py[x];
            ip[x] = g * v;
            ii[x] = g * g;
        }
    }
    boxAveragePlane(work.rows(0), work.rows(0), r, W, H);
    if (selfGuided) {
        std::memcpy(work.samples(1), work.samples(0), planeBytes);
    } else {
        boxAveragePlane(work.rows(1), work.rows(1), r, W, H);
    }
    {
        float* corrII = work.samples(0);
        float* corrIp = work.samples(1);
        const float* meanI = work.samples(2);
        const float* meanP = work.samples(3);
        const std::size_t n = work.count();
        for (std::size_t i = 0; i < n; ++i) {
            const float mI = meanI[i];
            const float mp = meanP[i];
            const float var = corrII[i] - mI * mI;
            const float cov = corrIp[i] - mI * mp;
            const float den = var + eps;
            // A flat window with no regularisation has no slope: 0 rather
            // than 0 / 0.
            const float q = cov / (den != 0.f ? den : 1.f);
            const float a = den != 0.f ? q : 0.f;
            corrII[i] = a;
            corrIp[i] = mp - a * mI;
        }
    }
    boxAveragePlane(work.rows(0), work.rows(0), r, W, H);
    boxAveragePlane(work.rows(1), work.rows(1), r, W, H);

    // destination = A x guide + B, A and B the coefficient means interpolated
    // from the reduced grid.
    const AxisTaps xs(destWidth, W, static_cast<float>(W) / static_cast<float>(destWidth));
    const AxisTaps ys(destHeight, H, static_cast<float>(H) / static_cast<float>(destHeight));
    StretchedRows stretched(work.rows(0), work.rows(1), xs, destWidth);
    const int guidedEnd = std::min(destWidth, guideWidth);
    for (int y = 0; y < destHeight; ++y) {
        const float fy = ys.w[static_cast<std::size_t>(y)];
        const float* a0;
        const float* b0;
        const float* a1;
        const float* b1;
        stretched.get(ys.lo[static_cast<std::size_t>(y)], a0, b0);
        stretched.get(ys.hi[static_cast<std::size_t>(y)], a1, b1);
        const float* g = guide.rows[static_cast<std::size_t>(std::min(y, guideHeight - 1))];
        float* d = destination.rows[static_cast<std::size_t>(y)];
        // The guide may be the destination: each step reads its samples
        // before writing the same ones.
        const vfloat fy4 = F2V(fy);
        int x = 0;
        for (; x + 4 <= guidedEnd; x += 4) {
            const vfloat A = lerp(LVFU(a0 + x), LVFU(a1 + x), fy4);
            const vfloat B = lerp(LVFU(b0 + x), LVFU(b1 + x), fy4);
            STVFU(d + x, A * LVFU(g + x) + B);
        }
        for (; x < guidedEnd; ++x) {
            d[x] = lerp(a0[x], a1[x], fy) * g[x] + lerp(b0[x], b1[x], fy);
        }
        const float edge = g[guideWidth - 1];
        for (; x < destWidth; ++x) {
            d[x] = lerp(a0[x], a1[x], fy) * edge + lerp(b0[x], b1[x], fy);
        }
    }
}

void guidedFilterPlaneLog(const array2D<float>& guide, float base, array2D<float>& plane, int radius,
                          float epsilon, int subsampling)
{
    if (!(base > 1.f) || !std::isfinite(base)) {
        return;
    }
    const float lnBase = fastLogf(base);
    const float baseMinusOne = base - 1.f;

    const LogEncode encode{lnBase, baseMinusOne};
    forEachSample(plane, encode);
    guidedFilterPlane(guide, plane, plane, radius, epsilon, subsampling);
    const LogDecode decode{lnBase, baseMinusOne};
    forEachSample(plane, decode);
}

void guidedFilterPlaneLogForward(float base, array2D<float>& plane, int radius, float epsilon, int subsampling)
{
    guidedFilterPlaneLog(plane, base, plane, radius, epsilon, subsampling);
}

} // namespace kxengine
