// The multi-scale retinex of a spot's lightness (engine units, 0 .. 32768):
// a standard multi-scale retinex, the log ratio of the lightness to its
// Gaussian surrounds averaged over the scales, brought back to lightness:
//
//   scales    count n (1 .. 10), sigma_i = radius (i + 1) / n / scale, so the
//             largest surround has the given radius (pixels at full size);
//   R         (1 / n) sum_i [ln(1 + L) − ln(1 + G_sigma_i(L))];
//   transmission curve (in use): R times 2 T(t), t = R normalised to 0 .. 1
//             over its range (a flat curve at 0.5 changes nothing);
//   back      L_r = mean(L) + (R − mean(R)) dev(L) / dev(R) 2 G(t), G the gain
//             curve (1 where it is not in use); a flat R gives L_r = L;
//   strength  L' = L + s (L_r − L), s = strength / 100 held to 0 .. 1,
//             weighted by the scope map (0 .. 1) when one is given;
//             clamped to 0 .. 32768.
//
// With a mask given, the spot mask builder also builds the retinex's mask
// over the rectangle, before the retinex from the old lightness or, "mask
// after", from the new one. Statistics: mean, deviation, minimum and
// maximum of R, then of the new lightness.
#pragma once

#include "kxengine/local/spotmaskbuilder.h"

namespace kxengine {

class ImageOps;
class LabPlanes;
class LocretigainCurve;
class LocretitransCurve;
struct SpotWorkingParameters;

// The retinex mask: the builder's request (the mask curves, switches,
// lightness table, references and scope of the spot's retinex) and the
// images it works on. The rectangle's images have the lightness rows' size.
struct SpotRetinexMask {
    ImageOps* ops = nullptr;
    const SpotWorkingParameters* lp = nullptr;
    SpotMaskRequest request;
    bool after = false;                // from the new lightness
    const LabPlanes* base = nullptr;   // the rectangle before the retinex
    LabPlanes* maskArea = nullptr;     // receives the mask
    LabPlanes* original = nullptr;     // a copy of base the builder may change, or null
    LabPlanes* originalMask = nullptr; // receives the masked rectangle, or null
    LabPlanes* picture = nullptr;      // the builder's full-size base image
    const LabPlanes* reserved = nullptr;
};

struct SpotRetinexSettings {
    int scaleCount = 2;
    float radius = 50.f;
    float strength = 0.f;
    int scale = 1;
    const LocretitransCurve* transmission = nullptr;
    const LocretigainCurve* gain = nullptr;
    const SpotRetinexMask* mask = nullptr; // or none
};

// lightness (width x height rows) is replaced by the retinex result over the
// rectangle; scopeMap (or null) has the same size. statistics receives eight
// values (or is null). Buffers that cannot be had throw std::bad_alloc.
void MSRLocal(const SpotRetinexSettings& settings, float** lightness, const float* const* scopeMap, int width,
              int height, float* statistics);

} // namespace kxengine
