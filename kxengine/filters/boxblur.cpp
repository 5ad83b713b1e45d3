// Box blur: a running mean along the rows (eight rows at a time, four per
// vector) and then down the columns. Normally the two are one sweep: each
// group of rows is averaged along the rows into a ring of rows that the
// column mean walks behind, so the plane is read and written once. When
// that ring would exceed half the plane (a radius near the plane's height)
// the rows are averaged into the destination first and the columns are
// then walked in place, a cache line of columns at a time.
#include "kxengine/filters/boxblur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "kxengine/core/vfloat.h"
#include "kxengine/filters/filterscratch.h"
#include "kxengine/filters/lanetranspose.h"

namespace kxengine {

namespace {

inline vfloat times(vfloat a, float s) { return a * F2V(s); }
inline vfloat over(vfloat a, float s) { return a / F2V(s); }
inline float times(float a, float s) { return a * s; }
inline float over(float a, float s) { return a / s; }

struct Block16 {
    vfloat v[4];
};
inline Block16 operator+(const Block16& a, const Block16& b)
{
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline Block16 operator-(const Block16& a, const Block16& b)
{
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline Block16 times(const Block16& a, float s)
{
    return {{times(a.v[0], s), times(a.v[1], s), times(a.v[2], s), times(a.v[3], s)}};
}
inline Block16 over(const Block16& a, float s)
{
    return {{over(a.v[0], s), over(a.v[1], s), over(a.v[2], s), over(a.v[3], s)}};
}

// The updates of the running mean m over c samples. The same expressions
// serve every lane layout, so every layout rounds alike. The full window,
// by far the most common step, multiplies by the reciprocal of its size.
template<typename T>
inline T meanAdd(const T& m, float c, const T& s)
{
    return over(times(m, c) + s, c + 1.f);
}
template<typename T>
inline T meanSlide(const T& m, const T& s, const T& o, float reciprocal)
{
    return m + times(s - o, reciprocal);
}
template<typename T>
inline T meanDrop(const T& m, float c, const T& o)
{
    return over(times(m, c) - o, c - 1.f);
}

// Phases of a line of n samples with radius r (1 <= r <= n - 1): x in
// [1, growEnd) only gains a sample, [growEnd, dropBegin) gains and loses one
// (or, for a window longer than the line, neither), [dropBegin, n) only loses.
struct Phases {
    int growEnd;
    int dropBegin;
    bool slides;
};

inline Phases phasesOf(int n, int r)
{
    if (2 * r + 1 <= n) {
        return {r + 1, n - r, true};
    }
    return {n - r, r + 1, false};
}

// ---- rows ----

struct Rows8 {
    vfloat a, b;
};
inline Rows8 operator+(const Rows8& x, const Rows8& y) { return {x.a + y.a, x.b + y.b}; }
inline Rows8 operator-(const Rows8& x, const Rows8& y) { return {x.a - y.a, x.b - y.b}; }
inline Rows8 times(const Rows8& x, float s) { return {times(x.a, s), times(x.b, s)}; }
inline Rows8 over(const Rows8& x, float s) { return {over(x.a, s), over(x.b, s)}; }

// Running mean along a line of lane forms in[0 .. n - 1] into out.
void meanLine(const Rows8* in, Rows8* out, int n, int r)
{
    Rows8 sum = in[0];
    for (int i = 1; i <= r; ++i) {
        sum = sum + in[i];
    }
    float c = static_cast<float>(r + 1);
    Rows8 m = over(sum, c);
    out[0] = m;
    const Phases p = phasesOf(n, r);
    for (int x = 1; x < p.growEnd; ++x) {
        m = meanAdd(m, c, in[x + r]);
        c += 1.f;
        out[x] = m;
    }
    if (p.slides) {
        const float reciprocal = 1.f / static_cast<float>(2 * r + 1);
        for (int x = p.growEnd; x < p.dropBegin; ++x) {
            m = meanSlide(m, in[x + r], in[x - r - 1], reciprocal);
            out[x] = m;
        }
    } else {
        for (int x = p.growEnd; x < p.dropBegin; ++x) {
            out[x] = m;
        }
    }
    for (int x = p.dropBegin; x < n; ++x) {
        m = meanDrop(m, c, in[x - r - 1]);
        c -= 1.f;
        out[x] = m;
    }
}

template<bool Abs>
inline vfloat prepared(vfloat v)
{
    return Abs ? vabsf(v) : v;
}

// Eight rows (a short last group repeats its last row, whose lanes then
// compute and store the same values). in and out hold width lane forms.
template<bool Abs>
void meanRows8(const float* const src[8], float* const dst[8], int width, int r, Rows8* in, Rows8* out)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        vfloat a[4], b[4];
        lanes::loadColumns4(src, x, a);
        lanes::loadColumns4(src + 4, x, b);
        for (int k = 0; k < 4; ++k) {
            in[x + k] = {prepared<Abs>(a[k]), prepared<Abs>(b[k])};
        }
    }
    for (; x < width; ++x) {
        in[x] = {prepared<Abs>(lanes::loadColumn(src, x)), prepared<Abs>(lanes::loadColumn(src + 4, x))};
    }
    meanLine(in, out, width, r);
    x = 0;
    for (; x + 4 <= width; x += 4) {
        lanes::storeColumns4(dst, x, out[x].a, out[x + 1].a, out[x + 2].a, out[x + 3].a);
        lanes::storeColumns4(dst + 4, x, out[x].b, out[x + 1].b, out[x + 2].b, out[x + 3].b);
    }
    for (; x < width; ++x) {
        lanes::storeColumn(dst, x, out[x].a);
        lanes::storeColumn(dst + 4, x, out[x].b);
    }
}

// ---- columns, one sweep behind the rows ----

// One output row of the column mean: m is the running mean row.
template<typename Update>
inline void overRow(int width, Update update)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        update(x, vfloat{});
    }
    for (; x < width; ++x) {
        update(x, 0.f);
    }
}

inline float loadAs(const float* p, float) { return *p; }
inline vfloat loadAs(const float* p, vfloat) { return LVFU(p); }
inline void storeAs(float* p, float v) { *p = v; }
inline void storeAs(float* p, vfloat v) { STVFU(p, v); }

template<bool Abs>
void boxFused(const float* const* src, float** dst, int width, int height, int r, int ringRows)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t lineBytes = FilterScratch::bytesFor(w, sizeof(Rows8));
    FilterScratch lines(2 * lineBytes);
    Rows8* in = lines.as<Rows8>();
    Rows8* out = in + w;
    FilterScratch rowScratch(FilterScratch::bytesFor(static_cast<std::size_t>(ringRows + 1) * w, sizeof(float)));
    float* mean = rowScratch.as<float>();
    std::vector<float*> ring(static_cast<std::size_t>(ringRows));
    for (int i = 0; i < ringRows; ++i) {
        ring[static_cast<std::size_t>(i)] = mean + static_cast<std::size_t>(i + 1) * w;
    }
    const auto row = [&](int y) -> const float* { return ring[static_cast<std::size_t>(y % ringRows)]; };

    // Rows [0, produced) have their row means in the ring; a ring of at
    // least 2r + 9 rows keeps every row still in the window while a group
    // of eight is added.
    int produced = 0;
    const auto ensure = [&](int upTo) {
        while (produced < std::min(upTo, height)) {
            const float* s[8];
            float* d[8];
            for (int k = 0; k < 8; ++k) {
                const int y = std::min(produced + k, height - 1);
                s[k] = src[y];
                d[k] = ring[static_cast<std::size_t>(y % ringRows)];
            }
            meanRows8<Abs>(s, d, width, r, in, out);
            produced = std::min(produced + 8, height);
        }
    };

    ensure(r + 1);
    std::memcpy(mean, row(0), sizeof(float) * w);
    for (int i = 1; i <= r; ++i) {
        const float* add = row(i);
        overRow(width, [&](int x, auto lane) {
            using T = decltype(lane);
            storeAs(mean + x, loadAs(mean + x, T{}) + loadAs(add + x, T{}));
        });
    }
    float c = static_cast<float>(r + 1);
    overRow(width, [&](int x, auto lane) {
        using T = decltype(lane);
        const T m = over(loadAs(mean + x, T{}), c);
        storeAs(mean + x, m);
        storeAs(dst[0] + x, m);
    });

    const Phases p = phasesOf(height, r);
    const float reciprocal = 1.f / static_cast<float>(2 * r + 1);
    for (int y = 1; y < height; ++y) {
        ensure(y + r + 1);
        float* d = dst[y];
        if (y < p.growEnd) {
            const float* add = row(y + r);
            overRow(width, [&](int x, auto lane) {
                using T = decltype(lane);
                const T m = meanAdd(loadAs(mean + x, T{}), c, loadAs(add + x, T{}));
                storeAs(mean + x, m);
                storeAs(d + x, m);
            });
            c += 1.f;
        } else if (y < p.dropBegin) {
            if (p.slides) {
                const float* add = row(y + r);
                const float* drop = row(y - r - 1);
                overRow(width, [&](int x, auto lane) {
                    using T = decltype(lane);
                    const T m = meanSlide(loadAs(mean + x, T{}), loadAs(add + x, T{}), loadAs(drop + x, T{}),
                                          reciprocal);
                    storeAs(mean + x, m);
                    storeAs(d + x, m);
                });
            } else {
                std::memcpy(d, mean, sizeof(float) * w);
            }
        } else {
            const float* drop = row(y - r - 1);
            overRow(width, [&](int x, auto lane) {
                using T = decltype(lane);
                const T m = meanDrop(loadAs(mean + x, T{}), c, loadAs(drop + x, T{}));
                storeAs(mean + x, m);
                storeAs(d + x, m);
            });
            c -= 1.f;
        }
    }
}

// ---- columns in place, a block of sixteen at a time ----

// The ring keeps the original rows that have already been overwritten until
// they leave the window: row y sits in slot y mod (r + 1).
template<bool Full>
void meanColumns(float** plane, int x0, int cols, int height, int r, vfloat* ring)
{
    const auto load = [&](int y) {
        Block16 b;
        if (Full) {
            for (int k = 0; k < 4; ++k) {
                b.v[k] = LVFU(plane[y] + x0 + 4 * k);
            }
        } else {
            float t[16] = {};
            std::memcpy(t, plane[y] + x0, sizeof(float) * static_cast<std::size_t>(cols));
            for (int k = 0; k < 4; ++k) {
                b.v[k] = LVFU(t + 4 * k);
            }
        }
        return b;
    };
    const auto store = [&](int y, const Block16& b) {
        if (Full) {
            for (int k = 0; k < 4; ++k) {
                STVFU(plane[y] + x0 + 4 * k, b.v[k]);
            }
        } else {
            float t[16];
            for (int k = 0; k < 4; ++k) {
                STVFU(t + 4 * k, b.v[k]);
            }
            std::memcpy(plane[y] + x0, t, sizeof(float) * static_cast<std::size_t>(cols));
        }
    };
    const auto saved = [ring](int slot) {
        return Block16{{ring[4 * slot], ring[4 * slot + 1], ring[4 * slot + 2], ring[4 * slot + 3]}};
    };
    const auto save = [ring](int slot, const Block16& b) {
        for (int k = 0; k < 4; ++k) {
            ring[4 * slot + k] = b.v[k];
        }
    };
    const int slots = r + 1;

    Block16 sum = load(0);
    save(0, sum);
    for (int i = 1; i <= r; ++i) {
        sum = sum + load(i);
    }
    float c = static_cast<float>(r + 1);
    Block16 m = over(sum, c);
    store(0, m);

    const Phases p = phasesOf(height, r);
    const float reciprocal = 1.f / static_cast<float>(2 * r + 1);
    int slot = 1 % slots; // y mod (r + 1), walked along with y
    for (int y = 1; y < p.growEnd; ++y) {
        save(slot, load(y));
        m = meanAdd(m, c, load(y + r));
        c += 1.f;
        store(y, m);
        slot = slot + 1 == slots ? 0 : slot + 1;
    }
    for (int y = p.growEnd; y < p.dropBegin; ++y) {
        // Slot y mod (r + 1) holds row y - r - 1, the row leaving the window.
        const Block16 current = load(y);
        if (p.slides) {
            m = meanSlide(m, load(y + r), saved(slot), reciprocal);
        }
        save(slot, current);
        store(y, m);
        slot = slot + 1 == slots ? 0 : slot + 1;
    }
    for (int y = p.dropBegin; y < height; ++y) {
        const Block16 current = load(y);
        m = meanDrop(m, c, saved(slot));
        c -= 1.f;
        save(slot, current);
        store(y, m);
        slot = slot + 1 == slots ? 0 : slot + 1;
    }
}

template<bool Abs>
void boxTwoPass(const float* const* src, float** dst, int width, int height, int r)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t lineBytes = FilterScratch::bytesFor(w, sizeof(Rows8));
    const std::size_t ringBytes = FilterScratch::bytesFor(static_cast<std::size_t>(r + 1) * 4, sizeof(vfloat));
    FilterScratch scratch(2 * lineBytes + ringBytes);
    Rows8* in = scratch.as<Rows8>();
    Rows8* out = in + w;
    vfloat* ring = reinterpret_cast<vfloat*>(out + w);

    for (int y = 0; y < height; y += 8) {
        const float* s[8];
        float* d[8];
        for (int k = 0; k < 8; ++k) {
            const int row = std::min(y + k, height - 1);
            s[k] = src[row];
            d[k] = dst[row];
        }
        meanRows8<Abs>(s, d, width, r, in, out);
    }
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        meanColumns<true>(dst, x, 16, height, r, ring);
    }
    if (x < width) {
        meanColumns<false>(dst, x, width - x, height, r, ring);
    }
}

template<bool Abs>
void boxAverage(const float* const* src, float** dst, int radius, int width, int height)
{
    if (!src || !dst || width < 1 || height < 1) {
        return;
    }
    const int r = std::max(0, std::min({radius, width - 1, height - 1}));
    if (r == 0) {
        for (int y = 0; y < height; ++y) {
            if (Abs) {
                for (int x = 0; x < width; ++x) {
                    dst[y][x] = std::fabs(src[y][x]);
                }
            } else if (src[y] != dst[y]) {
                std::memcpy(dst[y], src[y], sizeof(float) * static_cast<std::size_t>(width));
            }
        }
        return;
    }
    const long long ringRows = 2LL * r + 9;
    if (2 * ringRows <= height) {
        boxFused<Abs>(src, dst, width, height, r, static_cast<int>(ringRows));
    } else {
        boxTwoPass<Abs>(src, dst, width, height, r);
    }
}

template<bool Abs>
void boxAverageStrided(const float* src, float* dst, int radius, int width, int height)
{
    if (!src || !dst || width < 1 || height < 1) {
        return;
    }
    constexpr int kInlineRows = 256;
    const float* srcInline[kInlineRows];
    float* dstInline[kInlineRows];
    std::vector<const float*> srcHeap;
    std::vector<float*> dstHeap;
    const float** srcRows = srcInline;
    float** dstRows = dstInline;
    if (height > kInlineRows) {
        srcHeap.resize(static_cast<std::size_t>(height));
        dstHeap.resize(static_cast<std::size_t>(height));
        srcRows = srcHeap.data();
        dstRows = dstHeap.data();
    }
    for (int y = 0; y < height; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        srcRows[y] = src + offset;
        dstRows[y] = dst + offset;
    }
    boxAverage<Abs>(srcRows, dstRows, radius, width, height);
}

} // namespace

void boxAveragePlane(const float* const* src, float** dst, int radius, int width, int height)
{
    boxAverage<false>(src, dst, radius, width, height);
}

void boxAverageAbsPlane(const float* const* src, float** dst, int radius, int width, int height)
{
    boxAverage<true>(src, dst, radius, width, height);
}

void boxAveragePlaneStrided(const float* src, float* dst, int radius, int width, int height)
{
    boxAverageStrided<false>(src, dst, radius, width, height);
}

void boxAverageAbsPlaneStrided(const float* src, float* dst, int radius, int width, int height)
{
    boxAverageStrided<true>(src, dst, radius, width, height);
}

} // namespace kxengine
