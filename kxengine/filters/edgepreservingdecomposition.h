// Edge-preserving smoothing of a float plane by a sparse linear solve whose
// neighbour couplings weaken across strong gradients, and the tone mapping
// of a luminance plane built on it (compressed base, kept detail, in the log
// domain). Planes are row-major arrays of width × height floats.
#pragma once

#include <memory>

#include "kxengine/core/vfloat8.h"
#include "kxengine/core/workingplanes.h"
#include "kxengine/filters/cellsystem.h"

namespace kxengine {

class MultiDiagonalSymmetricMatrix;

// How a tone mapping ended.
enum class ToneMapOutcome {
    Mapped,
    // A factor met an exact zero pivot: wide flat areas under a strong edge
    // stopping give weights that round the matrix to a singular one.
    NoPivot,
    // Its planes, its matrix or its factor could not be had.
    OutOfMemory,
    // The values (see acceptsToneMapValues) or the plane size cannot be
    // mapped.
    Refused,
};

// Unless the plane is mapped it is as it was, or, with restored set, it
// holds its input again up to rounding: the failure came after the plane had
// taken the log values (a reweighting pass's factor, or a narrow plane's
// memory).
struct ToneMapResult {
    ToneMapOutcome outcome = ToneMapOutcome::Mapped;
    bool restored = false;
    bool mapped() const { return outcome == ToneMapOutcome::Mapped; }
};

class EdgePreservingDecomposition {
public:
    // Planes without a 2 × 2 cell (one pixel wide or high) need no matrix:
    // their blur is the plane itself. An impossible size prints a message
    // and leaves the object unusable (isValid() false). The memory a blur
    // works in is had per call and released when it returns.
    EdgePreservingDecomposition(int width, int height);
    ~EdgePreservingDecomposition();
    EdgePreservingDecomposition(const EdgePreservingDecomposition&) = delete;
    EdgePreservingDecomposition& operator=(const EdgePreservingDecomposition&) = delete;

    bool isValid() const;
    // Runs the plain forms (4 lanes, every factor row through the general
    // loop, the conjugate gradient's separate passes through its callbacks)
    // instead of the fast ones: the reference those must match bit for bit.
    void usePlainForms(bool plain) { plainForms = plain; }
    // The lane width of the fast forms (the widest the processor runs).
    void useLaneWidth(LaneWidth width) { laneWidth = width; }

    // Solves (I + scale·smoothness)·result = source with `iterates` conjugate-
    // gradient iterations (none when iterates <= 0: the result is the initial
    // guess). Edge weights and the initial guess come from the source, or
    // from result's contents when useResultForEdges. result may be null (a
    // new[] plane is returned, owned by the caller) or the source itself.
    // Returns null when the solve fails; a given result then holds its
    // initial guess.
    float* blur(const float* source, float scale, float edgeStopping, int iterates, float* result = nullptr,
                bool useResultForEdges = false);
    // blur, then `reweightings` more passes each taking its edges from the
    // previous result. A negative count returns a copy of the source.
    float* blurIterated(const float* source, float scale, float edgeStopping, int iterates, int reweightings,
                        float* result = nullptr);
    // Tone-maps the plane in place: base^(1 + c)·detail plus detailBoost
    // times the linear detail. The plane itself holds the log values while
    // the base is solved for. Every plane and the first factor are had
    // before the plane changes; a failed base layer never stands in for a
    // render (see ToneMapResult).
    ToneMapResult toneMapLuminance(float* plane, float scale, float edgeStopping, float baseExponent,
                                   float detailBoost, int iterates, int reweightings);
    // The same from input (width × height samples, which may lie in
    // reservedInput()) into plane: plane is written only once the first
    // factor is had, and a restored plane holds input's values.
    ToneMapResult toneMapLuminance(const float* input, float* plane, float scale, float edgeStopping,
                                   float baseExponent, float detailBoost, int iterates, int reweightings);

    // Has the planes the next toneMapLuminance with these values works in,
    // so that a caller can make sure of them before it changes the plane;
    // false (nothing held) when they cannot be had. toneMapLuminance takes
    // them itself otherwise; either way they are released when it returns.
    bool reserveToneMapPlanes(float scale, int iterates, int reweightings);
    // One of the reserved planes (width × height) that the next mapping
    // takes its input from before it needs the plane itself, so that a
    // caller can prepare its input there at no cost; null when nothing is
    // reserved.
    float* reservedInput();

    // Whether toneMapLuminance can map with these values: a detail boost of
    // 2.693147 or more has no finite exponent.
    static bool acceptsToneMapValues(float baseExponent, float detailBoost);

private:
    // The exponent c of the compressed base; not finite when refused.
    static float baseCompression(float baseExponent, float detailBoost);
    bool hasCells() const { return width >= 2 && height >= 2; }
    bool wideLanes() const;
    // The fast forms keep no matrix: its entries are formed from the cells'
    // weights (all but the narrowest planes). The plain forms, and planes
    // under 4 pixels wide, assemble the stored diagonals.
    bool usesCells() const;
    bool ensureMatrix();
    // Planes a blur pass works in: the cells' sixths, and for the cell
    // system its factor and the solver's planes.
    int blurPlaneCount() const;
    // Whether a blur with these values solves at all (else it copies).
    bool solves(float scale, int iterates) const;
    // The tone mapping's reweighting count for this plane size, and whether
    // its base layer takes a solve.
    int mappedReweightings(int reweightings) const;
    bool solvesMapping(float scale, int iterates, int reweightings) const;
    // A blur pass's two halves on blurPlaneCount() working planes: the
    // weights from guide and the factor (with the failure message when it
    // has no pivot or no memory), then the solve from result's guess (which
    // releases the factor). Mapped when done.
    ToneMapOutcome factorPass(const float* guide, bool logOfGuide, float scale, float edgeStopping,
                              float* const* work);
    ToneMapOutcome solvePass(const float* source, float* result, int iterates, float* const* work);
    CellSystem cellSystem(float* const* work) const;
    // One blur into result (which may hold the guess and the edges) on
    // blurPlaneCount() working planes.
    ToneMapOutcome blurPass(const float* source, float* result, bool useResultForEdges, float scale,
                            float edgeStopping, int iterates, float* const* work);
    // blurIterated's passes into result (not the source), on the working
    // planes a solving blur needs.
    ToneMapOutcome basePasses(const float* source, float* result, float scale, float edgeStopping, int iterates,
                              int reweightings, float* const* work);
    // Each 2 × 2 cell's weight over 6, at its top-left pixel; logOfGuide
    // takes the edges from the log plane (of toneMapLuminance) of guide.
    void computeCellSixths(const float* guide, bool logOfGuide, float* sixths, float scale,
                           float edgeStopping) const;
    void assembleMatrix(const float* sixths);
    // The fast form of assembleMatrix (the plain one spreads each cell).
    void gatherMatrix(const float* sixths);

    std::unique_ptr<MultiDiagonalSymmetricMatrix> matrix;
    int width;
    int height;
    int size = 0;
    bool plainForms = false;
    LaneWidth laneWidth = bestLaneWidth();
    float* mainDiagonal = nullptr;
    float* rightNeighbour = nullptr;
    float* belowNeighbour = nullptr;
    float* belowRightNeighbour = nullptr;
    float* belowLeftNeighbour = nullptr;
    // The tone mapping's planes: its blur passes' and its base layer's.
    WorkingPlanes passes;
    WorkingPlanes basePlane;
    bool reserved = false;
};

} // namespace kxengine
