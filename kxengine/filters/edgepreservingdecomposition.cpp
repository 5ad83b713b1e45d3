// The 8-lane helpers pass 32-byte vectors, always inlined into AVX2 code, so
// no call passes them.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "kxengine/filters/edgepreservingdecomposition.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <type_traits>
#include <vector>

#include "kxengine/core/fastmath.h"
#include "kxengine/core/hugepageadvice.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/core/vfloat8.h"
#include "kxengine/core/workingplanes.h"
#include "kxengine/filters/cellcouplings.h"
#include "kxengine/filters/cellsystem.h"
#include "kxengine/filters/fusedconjugategradient.h"
#include "kxengine/filters/multidiagonalmatrix.h"
#include "kxengine/filters/sparseconjugategradient.h"

namespace kxengine {

namespace {

// The scalar and lane forms of the few operations the kernels use; each
// lane runs the scalar operation (the square root is correctly rounded in
// every form), so every width gives the scalar path's bits.
template <typename T>
KX_LANES_INLINE T splat(float v)
{
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else {
        return lanes::splat<T>(v);
    }
}
template <typename T>
KX_LANES_INLINE T squareRoot(T v)
{
    if constexpr (std::is_same_v<T, float>) {
        return std::sqrt(v);
    } else {
        return lanes::root(v);
    }
}
template <typename T>
KX_LANES_INLINE T exponential(T v)
{
    if constexpr (std::is_same_v<T, float>) {
        return fastExpf(v);
    } else {
        return fastExpfLanes(v);
    }
}
template <typename T>
KX_LANES_INLINE T logarithm(T v)
{
    if constexpr (std::is_same_v<T, float>) {
        return fastLogf(v);
    } else {
        return fastLogfLanes(v);
    }
}

// Edge-stopping weight of one 2 × 2 cell: scale · m^(-edgeStopping) with m
// half the gradient magnitude, kept at least 0.01.
template <typename T>
KX_LANES_INLINE T cellWeight(T g00, T g01, T g10, T g11, T scale, T edgeStopping)
{
    const T gx = (g01 - g00) + (g11 - g10);
    const T gy = (g11 - g01) + (g10 - g00);
    const T m = splat<T>(0.5f) * squareRoot(gx * gx + gy * gy + splat<T>(0.0004f));
    return scale * exponential(-edgeStopping * logarithm(m));
}

// NaN to 0 and +inf to the largest float, so the log stays finite and one bad
// sample cannot turn the whole solve into NaN.
inline float logOfLuminance(float v)
{
    float c = v > 0.f ? v : 0.f;
    c = c < FLT_MAX ? c : FLT_MAX;
    return fastLogf(c + 0.0001f);
}
template <typename V>
KX_LANES_INLINE V logOfLuminance(V v)
{
    const V c = lanes::smaller(lanes::larger(v, splat<V>(0.f)), splat<V>(FLT_MAX));
    return fastLogfLanes(c + splat<V>(0.0001f));
}

template <typename T>
KX_LANES_INLINE T toneMapped(T s, T u, T c, T detailBoost)
{
    const T offset = splat<T>(0.0001f);
    return (exponential(c * u + s) - offset) +
           detailBoost * ((exponential(s) - offset) - (exponential(u) - offset));
}

// The per-pixel passes, V lanes at a time with a scalar tail.
template <typename V>
KX_LANES_INLINE void logPlane(const float* plane, float* s, int size)
{
    constexpr int n = lanes::laneCount<V>;
    int i = 0;
    for (; i + n <= size; i += n) {
        lanes::storeUnaligned(s + i, logOfLuminance(lanes::loadUnaligned<V>(plane + i)));
    }
    for (; i < size; ++i) {
        s[i] = logOfLuminance(plane[i]);
    }
}

// A sixth of each cell's weight (the unit of its couplings). With rowLogs
// (room for two rows) the guide is the log plane of guide, taken row by row
// with the same operations as logPlane: the same bits, without the plane.
template <typename V>
KX_LANES_INLINE void cellSixthRows(const float* guide, float* sixths, int w, int h, float scale, float edgeStopping,
                                   float* rowLogs)
{
    constexpr int n = lanes::laneCount<V>;
    const V scaleV = splat<V>(scale);
    const V edgeStoppingV = splat<V>(edgeStopping);
    const V sixV = splat<V>(6.f);
    const auto row = [&](int y) { return guide + static_cast<std::size_t>(y) * w; };
    if (rowLogs) {
        logPlane<V>(row(0), rowLogs, w);
    }
    for (int y = 0; y < h - 1; ++y) {
        const float* top = row(y);
        const float* bottom = row(y + 1);
        if (rowLogs) {
            top = rowLogs + static_cast<std::size_t>(y % 2) * w;
            float* const next = rowLogs + static_cast<std::size_t>((y + 1) % 2) * w;
            logPlane<V>(bottom, next, w);
            bottom = next;
        }
        float* out = sixths + static_cast<std::size_t>(y) * w;
        int x = 0;
        for (; x + n <= w - 1; x += n) {
            lanes::storeUnaligned(out + x, cellWeight(lanes::loadUnaligned<V>(top + x),
                                                      lanes::loadUnaligned<V>(top + x + 1),
                                                      lanes::loadUnaligned<V>(bottom + x),
                                                      lanes::loadUnaligned<V>(bottom + x + 1), scaleV, edgeStoppingV) /
                                               sixV);
        }
        for (; x < w - 1; ++x) {
            out[x] = cellWeight(top[x], top[x + 1], bottom[x], bottom[x + 1], scale, edgeStopping) / 6.f;
        }
    }
}

template <typename V>
KX_LANES_INLINE void mapPlane(float* plane, const float* s, const float* u, int size, float c, float detailBoost)
{
    constexpr int n = lanes::laneCount<V>;
    const V cV = splat<V>(c);
    const V boostV = splat<V>(detailBoost);
    int i = 0;
    for (; i + n <= size; i += n) {
        lanes::storeUnaligned(
            plane + i, toneMapped(lanes::loadUnaligned<V>(s + i), lanes::loadUnaligned<V>(u + i), cV, boostV));
    }
    for (; i < size; ++i) {
        plane[i] = toneMapped(s[i], u[i], c, detailBoost);
    }
}

#if KX_LANES_AVX2
KX_AVX2 void cellSixthRowsAvx2(const float* guide, float* sixths, int w, int h, float scale, float edgeStopping,
                               float* rowLogs)
{
    cellSixthRows<vfloat8>(guide, sixths, w, h, scale, edgeStopping, rowLogs);
}
KX_AVX2 void logPlaneAvx2(const float* plane, float* s, int size) { logPlane<vfloat8>(plane, s, size); }
KX_AVX2 void mapPlaneAvx2(float* plane, const float* s, const float* u, int size, float c, float detailBoost)
{
    mapPlane<vfloat8>(plane, s, u, size, c, detailBoost);
}
#endif

void copyPlane(const float* from, float* to, int size)
{
    if (from != to) {
        std::copy(from, from + size, to);
    }
}

float* newPlane(int size)
{
    float* p = new (std::nothrow) float[static_cast<std::size_t>(size)];
    if (!p) {
        std::printf("Error in EdgePreservingDecomposition: out of memory.\n");
    }
    adviseHugePages(p, sizeof(float) * static_cast<std::size_t>(size));
    return p;
}

// The plane a log plane came from, up to rounding (negative values as 0).
void unlogPlane(float* plane, int size)
{
    for (int i = 0; i < size; ++i) {
        plane[i] = std::max(fastExpf(plane[i]) - 0.0001f, 0.f);
    }
}

bool workingPlanesFor(WorkingPlanes& work, int count, int size)
{
    if (!work.obtain(count, static_cast<std::size_t>(size))) {
        std::printf("Error in EdgePreservingDecomposition: out of memory.\n");
        return false;
    }
    return true;
}

// Hands a plane allocated here back to the caller once the work succeeded.
struct OwnedPlane {
    float* plane = nullptr;
    ~OwnedPlane() { delete[] plane; }
    float* release()
    {
        float* p = plane;
        plane = nullptr;
        return p;
    }
};

} // namespace

EdgePreservingDecomposition::EdgePreservingDecomposition(int width, int height) : width(width), height(height)
{
    const long long n = static_cast<long long>(width) * height;
    if (width < 1 || height < 1 || n > INT_MAX) {
        std::printf("Error in EdgePreservingDecomposition construction: invalid plane size.\n");
        return;
    }
    size = static_cast<int>(n);
}

EdgePreservingDecomposition::~EdgePreservingDecomposition() = default;

bool EdgePreservingDecomposition::ensureMatrix()
{
    if (matrix) {
        return true;
    }
    // A two-pixel-wide plane has its right and below-left neighbours on the
    // same diagonal (start row 1), at disjoint elements: one diagonal serves
    // both.
    const bool narrow = width == 2;
    auto m = std::make_unique<MultiDiagonalSymmetricMatrix>(size, narrow ? 4 : 5);
    const bool created = narrow ? m->CreateDiagonal(0, 0) && m->CreateDiagonal(1, 1) && m->CreateDiagonal(2, 2) &&
                                      m->CreateDiagonal(3, 3)
                                : m->CreateDiagonal(0, 0) && m->CreateDiagonal(1, 1) &&
                                      m->CreateDiagonal(2, width - 1) && m->CreateDiagonal(3, width) &&
                                      m->CreateDiagonal(4, width + 1);
    if (!created) {
        std::printf("Error in EdgePreservingDecomposition construction: out of memory.\n");
        return false;
    }
    matrix = std::move(m);
    mainDiagonal = matrix->Diagonals[0];
    rightNeighbour = matrix->Diagonals[1];
    belowLeftNeighbour = narrow ? matrix->Diagonals[1] : matrix->Diagonals[2];
    belowNeighbour = matrix->Diagonals[narrow ? 2 : 3];
    belowRightNeighbour = matrix->Diagonals[narrow ? 3 : 4];
    return true;
}

bool EdgePreservingDecomposition::usesCells() const { return !plainForms && CellSystem::fits(width, height); }

int EdgePreservingDecomposition::blurPlaneCount() const
{
    return usesCells() ? 1 + CellSystem::factorPlanes + conjugateGradientPlanes : 1;
}

bool EdgePreservingDecomposition::solves(float scale, int iterates) const
{
    return scale != 0.f && hasCells() && iterates > 0;
}

bool EdgePreservingDecomposition::wideLanes() const
{
    return !plainForms && laneWidth == LaneWidth::Avx2 && avx2Available();
}

bool EdgePreservingDecomposition::isValid() const { return size > 0; }

void EdgePreservingDecomposition::computeCellSixths(const float* guide, bool logOfGuide, float* sixths, float scale,
                                                    float edgeStopping) const
{
    std::vector<float> rowLogs(logOfGuide ? 2 * static_cast<std::size_t>(width) : 0);
    float* const logs = logOfGuide ? rowLogs.data() : nullptr;
#if KX_LANES_AVX2
    if (wideLanes()) {
        cellSixthRowsAvx2(guide, sixths, width, height, scale, edgeStopping, logs);
        return;
    }
#endif
    cellSixthRows<vfloat>(guide, sixths, width, height, scale, edgeStopping, logs);
}

void EdgePreservingDecomposition::assembleMatrix(const float* a)
{
    for (int k = 1; k < matrix->m; ++k) {
        std::fill(matrix->Diagonals[k], matrix->Diagonals[k] + (size - matrix->StartRows[k]), 0.f);
    }
    if (!plainForms) {
        gatherMatrix(a);
        return;
    }
    // Each cell couples its four pixels: -1/6 along its sides, -1/3 across
    // its diagonals and +2/3 on each pixel, so every row of I + Σ a·K sums to 1.
    const int w = width;
    const int h = height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            float v = 0.25f;
            if (x > 0 && y > 0) {
                const float u = a[i - w - 1];
                belowRightNeighbour[i - w - 1] -= 2.f * u;
                belowNeighbour[i - w] -= u;
                rightNeighbour[i - 1] -= u;
                v += u;
            }
            if (x < w - 1 && y > 0) {
                const float u = a[i - w];
                belowNeighbour[i - w] -= u;
                belowLeftNeighbour[i - w + 1] -= 2.f * u;
                v += u;
            }
            if (x > 0 && y < h - 1) {
                const float u = a[i - 1];
                rightNeighbour[i - 1] -= u;
                v += u;
            }
            if (x < w - 1 && y < h - 1) {
                v += a[i];
            }
            mainDiagonal[i] = 4.f * v;
        }
    }
}

void EdgePreservingDecomposition::gatherMatrix(const float* a)
{
    // The same entries pixel by pixel: each entry takes the shares of its
    // cells in the order the loop above subtracts them (0 minus the cell
    // above or left, minus the cell itself), so the values are the same.
    const int w = width;
    const int h = height;
    const auto pixel = [&](int x, int y) {
        const int i = y * w + x;
        const CellEntries e = cellEntries(a, w, h, x, y);
        mainDiagonal[i] = e.centre;
        if (x < w - 1) {
            rightNeighbour[i] = e.right;
        }
        if (y < h - 1) {
            belowNeighbour[i] = e.below;
            if (x < w - 1) {
                belowRightNeighbour[i] = e.belowRight;
            }
            if (x > 0) {
                belowLeftNeighbour[i] = e.belowLeft;
            }
        }
    };
    const vfloat zero = F2V(0.f);
    const vfloat two = F2V(2.f);
    for (int y = 0; y < h; ++y) {
        if (y == 0 || y == h - 1) {
            for (int x = 0; x < w; ++x) {
                pixel(x, y);
            }
            continue;
        }
        // Inner pixels: all four cells around.
        pixel(0, y);
        const std::size_t row = static_cast<std::size_t>(y) * w;
        int x = 1;
        for (; x + 4 <= w - 1; x += 4) {
            const std::size_t i = row + x;
            const vfloat u00 = LVFU(a + i - w - 1);
            const vfloat u01 = LVFU(a + i - w);
            const vfloat u10 = LVFU(a + i - 1);
            const vfloat u11 = LVFU(a + i);
            STVFU(mainDiagonal + i, F2V(4.f) * ((((F2V(0.25f) + u00) + u01) + u10) + u11));
            STVFU(rightNeighbour + i, (zero - u01) - u11);
            STVFU(belowNeighbour + i, (zero - u10) - u11);
            STVFU(belowRightNeighbour + i, zero - two * u11);
            STVFU(belowLeftNeighbour + i, zero - two * u10);
        }
        for (; x < w; ++x) {
            pixel(x, y);
        }
    }
}

CellSystem EdgePreservingDecomposition::cellSystem(float* const* work) const
{
    CellSystem cells;
    cells.sixths = work[0];
    cells.width = width;
    cells.height = height;
    std::copy(work + 1, work + 1 + CellSystem::factorPlanes, cells.factor);
    return cells;
}

ToneMapOutcome EdgePreservingDecomposition::factorPass(const float* guide, bool logOfGuide, float scale,
                                                       float edgeStopping, float* const* work)
{
    // The cells' weights (in sixths) also serve the fast solver's product,
    // which forms the couplings from them.
    computeCellSixths(guide, logOfGuide, work[0], scale, edgeStopping);
    ToneMapOutcome outcome = ToneMapOutcome::OutOfMemory;
    if (usesCells()) {
        CellSystem cells = cellSystem(work);
        // The cell system has all its memory: only a pivot can fail it.
        outcome = factorCellSystem(cells) ? ToneMapOutcome::Mapped : ToneMapOutcome::NoPivot;
    } else if (ensureMatrix()) {
        assembleMatrix(work[0]);
        if (matrix->CreateIncompleteCholeskyFactorization(1, plainForms)) {
            outcome = ToneMapOutcome::Mapped;
        } else if (matrix->factorMetZeroPivot()) {
            outcome = ToneMapOutcome::NoPivot;
        }
    }
    if (outcome != ToneMapOutcome::Mapped) {
        std::fprintf(stderr, "Error: Tonemapping has failed.\n");
    }
    return outcome;
}

ToneMapOutcome EdgePreservingDecomposition::solvePass(const float* source, float* result, int iterates,
                                                      float* const* work)
{
    bool solved = false;
    if (usesCells()) {
        solved = solveCellSystem(cellSystem(work), source, result, iterates, work + 1 + CellSystem::factorPlanes,
                                 laneWidth);
    } else {
        // The source is only read: it is not offered as scratch.
        solved = plainForms ? SparseConjugateGradient(multiDiagonalProductCallback, const_cast<float*>(source), size,
                                                      false, result, 0.f, matrix.get(), iterates,
                                                      incompleteCholeskySolveCallback) != nullptr
                            : solveFactoredConjugateGradient(*matrix, source, result, iterates, work[0], laneWidth);
        matrix->releaseIncompleteCholeskyFactorization();
    }
    if (!solved) {
        // Only the solver's own planes can fail it.
        std::fprintf(stderr, "Error: Tonemapping has failed.\n");
        return ToneMapOutcome::OutOfMemory;
    }
    return ToneMapOutcome::Mapped;
}

ToneMapOutcome EdgePreservingDecomposition::blurPass(const float* source, float* result, bool useResultForEdges,
                                                     float scale, float edgeStopping, int iterates,
                                                     float* const* work)
{
    const ToneMapOutcome factored =
        factorPass(useResultForEdges ? result : source, false, scale, edgeStopping, work);
    if (!useResultForEdges) {
        copyPlane(source, result, size);
    }
    return factored == ToneMapOutcome::Mapped ? solvePass(source, result, iterates, work) : factored;
}

ToneMapOutcome EdgePreservingDecomposition::basePasses(const float* source, float* result, float scale,
                                                       float edgeStopping, int iterates, int reweightings,
                                                       float* const* work)
{
    if (reweightings < 0 || !solves(scale, iterates)) {
        copyPlane(source, result, size);
        return ToneMapOutcome::Mapped;
    }
    if (reweightings == 0) {
        return blurPass(source, result, false, scale, edgeStopping, iterates, work);
    }
    // The first pass takes its edges from this copy, so it is a plain blur.
    copyPlane(source, result, size);
    for (long long pass = 0; pass <= reweightings; ++pass) {
        const ToneMapOutcome outcome = blurPass(source, result, true, scale, edgeStopping, iterates, work);
        if (outcome != ToneMapOutcome::Mapped) {
            return outcome;
        }
    }
    return ToneMapOutcome::Mapped;
}

float* EdgePreservingDecomposition::blur(const float* source, float scale, float edgeStopping, int iterates,
                                         float* result, bool useResultForEdges)
{
    if (!isValid()) {
        return nullptr;
    }
    OwnedPlane owned;
    if (!result) {
        owned.plane = newPlane(size);
        if (!owned.plane) {
            return nullptr;
        }
        result = owned.plane;
        useResultForEdges = false;
    }
    const auto done = [&] { return owned.plane ? owned.release() : result; };
    // No coupling: the system is the identity and the source its solution.
    // No iteration leaves the initial guess. (The solver would read 0 as n:
    // millions of iterations on a photo.)
    if (!solves(scale, iterates)) {
        if (!useResultForEdges || scale == 0.f || !hasCells()) {
            copyPlane(source, result, size);
        }
        return done();
    }
    WorkingPlanes work;
    if (!workingPlanesFor(work, blurPlaneCount(), size) ||
        blurPass(source, result, useResultForEdges, scale, edgeStopping, iterates, work.from(0)) !=
            ToneMapOutcome::Mapped) {
        return nullptr;
    }
    return done();
}

float* EdgePreservingDecomposition::blurIterated(const float* source, float scale, float edgeStopping, int iterates,
                                                 int reweightings, float* result)
{
    if (reweightings == 0) {
        return blur(source, scale, edgeStopping, iterates, result, false);
    }
    if (!isValid()) {
        return nullptr;
    }
    OwnedPlane owned;
    if (!result) {
        owned.plane = newPlane(size);
        if (!owned.plane) {
            return nullptr;
        }
        result = owned.plane;
    }
    // Every pass solves against the original source, so an in-place call
    // keeps a copy of it.
    OwnedPlane sourceCopy;
    if (result == source && reweightings > 0) {
        sourceCopy.plane = newPlane(size);
        if (!sourceCopy.plane) {
            return nullptr;
        }
        copyPlane(source, sourceCopy.plane, size);
        source = sourceCopy.plane;
    }
    WorkingPlanes work;
    if (reweightings > 0 && solves(scale, iterates) && !workingPlanesFor(work, blurPlaneCount(), size)) {
        return nullptr;
    }
    if (basePasses(source, result, scale, edgeStopping, iterates, reweightings, work.from(0)) !=
        ToneMapOutcome::Mapped) {
        return nullptr;
    }
    return owned.plane ? owned.release() : result;
}

float EdgePreservingDecomposition::baseCompression(float baseExponent, float detailBoost)
{
    if (detailBoost > 0.f) {
        // A boost of 2.693147 or more would take the log of a value <= 0.
        const float e = static_cast<float>(std::exp(-((2.0 - detailBoost) + 0.693147)));
        return 1.2f * fastLogf(1.f - e);
    }
    return baseExponent - 1.f;
}

bool EdgePreservingDecomposition::acceptsToneMapValues(float baseExponent, float detailBoost)
{
    return std::isfinite(baseCompression(baseExponent, detailBoost));
}

int EdgePreservingDecomposition::mappedReweightings(int reweightings) const
{
    // Small previews and thumbnails skip the reweighting passes.
    return width <= 299 && height <= 299 ? 0 : reweightings;
}

bool EdgePreservingDecomposition::solvesMapping(float scale, int iterates, int reweightings) const
{
    return solves(scale, iterates) && mappedReweightings(reweightings) >= 0;
}

bool EdgePreservingDecomposition::reserveToneMapPlanes(float scale, int iterates, int reweightings)
{
    reserved = false;
    passes.release();
    basePlane.release();
    if (!isValid()) {
        return false;
    }
    // The passes' planes first, so that they take the pool's idle blocks
    // whole; they go when the passes end, before the mapping.
    if ((solvesMapping(scale, iterates, reweightings) && !workingPlanesFor(passes, blurPlaneCount(), size)) ||
        !workingPlanesFor(basePlane, 1, size)) {
        passes.release();
        return false;
    }
    reserved = true;
    return true;
}

float* EdgePreservingDecomposition::reservedInput() { return reserved ? basePlane[0] : nullptr; }

ToneMapResult EdgePreservingDecomposition::toneMapLuminance(float* plane, float scale, float edgeStopping,
                                                            float baseExponent, float detailBoost, int iterates,
                                                            int reweightings)
{
    return toneMapLuminance(plane, plane, scale, edgeStopping, baseExponent, detailBoost, iterates, reweightings);
}

ToneMapResult EdgePreservingDecomposition::toneMapLuminance(const float* input, float* plane, float scale,
                                                            float edgeStopping, float baseExponent,
                                                            float detailBoost, int iterates, int reweightings)
{
    // Released however the mapping ends.
    struct Release {
        EdgePreservingDecomposition& d;
        ~Release()
        {
            d.passes.release();
            d.basePlane.release();
            d.reserved = false;
        }
    } release{*this};
    if (!isValid()) {
        return {ToneMapOutcome::Refused};
    }
    const float c = baseCompression(baseExponent, detailBoost);
    if (!std::isfinite(c)) {
        std::printf("Error in EdgePreservingDecomposition::toneMapLuminance: detail boost or base exponent out of range.\n");
        return {ToneMapOutcome::Refused};
    }
    reweightings = mappedReweightings(reweightings);
    // Every plane is had before the plane changes, so that a refusal leaves
    // it as it was: the base layer, and what the blur passes work in.
    const bool solving = solvesMapping(scale, iterates, reweightings);
    const bool reservedFits =
        reserved && passes.count() == (solving ? blurPlaneCount() : 0) && basePlane.count() == 1;
    if (!reservedFits) {
        // An input in planes reserved for other values would go with them.
        if (reserved && input == basePlane[0]) {
            return {ToneMapOutcome::Refused};
        }
        if (!reserveToneMapPlanes(scale, iterates, reweightings)) {
            return {ToneMapOutcome::OutOfMemory};
        }
    }
    float* const base = basePlane[0];
    float* const* const blurWork = passes.from(0);
    // The first factor comes from the log values taken row by row, so that
    // a factor without a pivot still finds the plane as it was.
    if (solving) {
        const ToneMapOutcome factored = factorPass(input, true, scale, edgeStopping, blurWork);
        if (factored != ToneMapOutcome::Mapped) {
            return {factored};
        }
    }
    // The log plane takes the plane's place (the input is not read again).
    float* const s = plane;
#if KX_LANES_AVX2
    if (wideLanes()) {
        logPlaneAvx2(input, s, size);
    } else
#endif
    {
        kxengine::logPlane<vfloat>(input, s, size);
    }

    // blurIterated's passes; the first one's factor is had. Its edges come
    // from the source (a reweighted first pass takes them from its copy of
    // the source: the same values).
    copyPlane(s, base, size);
    ToneMapOutcome based = solving ? solvePass(s, base, iterates, blurWork) : ToneMapOutcome::Mapped;
    for (long long pass = 1; based == ToneMapOutcome::Mapped && solving && pass <= reweightings; ++pass) {
        based = blurPass(s, base, true, scale, edgeStopping, iterates, blurWork);
    }
    passes.release();
    if (based != ToneMapOutcome::Mapped) {
        // A later pass's factor without a pivot (which these matrices cannot
        // have in exact arithmetic), or a narrow plane's solver memory: the
        // input goes back, up to rounding.
        unlogPlane(plane, size);
        return {based, true};
    }
#if KX_LANES_AVX2
    if (wideLanes()) {
        mapPlaneAvx2(plane, s, base, size, c, detailBoost);
        return {};
    }
#endif
    mapPlane<vfloat>(plane, s, base, size, c, detailBoost);
    return {};
}

} // namespace kxengine
