// The shared part of the three edge-preserving tone mappings (Lab picture,
// appearance planes, local spot): the values a tool's sliders give and the
// mapping of one plane through the edge-preserving decomposition. The plane
// is mapped in the log domain, so its samples should lie on a scale of about
// 0 … gamma.
#pragma once

#include <memory>

namespace kxengine {

class EdgePreservingDecomposition;

struct EdgePreservingToneMapValues {
    // e^-strength: the exponent of the compressed base.
    float compression = 1.f;
    // max(0, strength): the weight of the linear detail added back.
    float detailBoost = 0.f;
    // The slider's edge stopping, at most 3 with local contrast on, else 4.
    float edgeStopping = 1.4f;
    // The caller's count, or int(15 × edgeStopping) for 0.
    int iterates = 21;
    int reweightings = 0;
    // Scale / skip (a skip below 1, or not a number, counts as 1).
    float solverScale = 1.f;
    float gamma = 1.f;
    // 39.7889 c / (1 + 38.7889 c), c = compression^1.5856: the colour factor
    // that matches the lightness compression (above 1 for a negative
    // strength).
    float desaturation = 1.f;
    // False when the decomposition cannot map with these values (a strength
    // of 2.693147 or more) or the gamma is not above 0 (it divides): the
    // picture is then left as it is.
    bool usable = true;
};

EdgePreservingToneMapValues edgePreservingToneMapValues(double strength, double gamma, double edgeStopping,
                                                        double scale, int reweightings, bool localContrastOn,
                                                        int iterates, double skip);

// The iterates and skip that give the mapping, on a picture renderScale
// times smaller than the full-size photo, about the reach it has on the
// full-size one, where fullSizeIterates run at skip 1. Each iteration
// carries the solve about one pixel further, so the iterates are divided by
// renderScale (at least one is left). A plain smoothing's coupling goes as
// the square of the pixel size, but the edge stopping weakens the smaller
// picture's couplings by itself (its gradients are steeper per pixel), so
// skip is renderScale^1.5: measured against exports shrunk to the preview,
// it comes closer than renderScale^2 or renderScale^1 on most presets. A
// renderScale of 1 or below (or not a number) gives 0 and 1, the full-size
// call.
struct EdgePreservingReach {
    int iterates = 0;
    double skip = 1.0;
};
EdgePreservingReach edgePreservingReachAt(double renderScale, int fullSizeIterates);

// Maps a plane of width × height samples through the edge-preserving
// decomposition. Construction has the planes of the passes and the base
// layer, or throws AllocationFailure (a std::bad_alloc). The caller writes
// the samples to map into input(), one of those planes, and map writes the
// mapping to output: false when a factor has no pivot, the render going on
// without the mapping. output is then as it was, or, with restored(), holds
// the input's samples again up to rounding (a reweighting pass's factor).
// map throws AllocationFailure when memory fails it (only planes under 4
// pixels wide have memory to find inside map), with output as it was or
// restored as above.
class PlaneToneMapper {
public:
    PlaneToneMapper(int width, int height, const EdgePreservingToneMapValues& values);
    ~PlaneToneMapper();
    PlaneToneMapper(const PlaneToneMapper&) = delete;
    PlaneToneMapper& operator=(const PlaneToneMapper&) = delete;
    // width × height floats; null for an empty plane.
    float* input();
    // Once; output is width × height floats, contiguous.
    bool map(float* output);
    bool restored() const { return inputRestored; }

private:
    int width;
    int height;
    EdgePreservingToneMapValues values;
    std::unique_ptr<EdgePreservingDecomposition> decomposition;
    bool inputRestored = false;
};

} // namespace kxengine
