// Perceptual apply mode of a tone curve (CurveApplyMode::Perceptual): the
// curve is applied in ProPhoto RGB in the keep-hue manner, the pixel takes
// the curve's luminance, and its CIECAM02 chroma is scaled by how much
// contrast the curve adds, so the look is the same in every working space.
// Values are linear engine RGB, 0..65535, in the job's working space.
#pragma once

#include <cstddef>

#include "kxengine/curves.h"

namespace kxengine {

// Built once, then only read by any number of render threads.
struct PerceptualCurveConstants {
    // Viewing conditions: D50 white, average surround, D given as 1.
    float whiteX = 96.42f;
    float whiteY = 100.f;
    float whiteZ = 82.49f;
    float yb = 20.f;
    float la = 20.f;
    float f = 1.f;
    float c = 0.69f;
    float nc = 1.f;
    float dRequest = 1.f;

    // Derived view-condition values (AppearanceModel::initViewConditions).
    float n = 0.f;
    float d = 0.f;
    float nbb = 0.f;
    float ncb = 0.f;
    float z = 0.f;
    float aw = 0.f;
    float wh = 0.f;
    float flPow025 = 0.f;
    float fl = 0.f;
    float chromaExponentTerm = 0.f;

    // Chroma scale for curve contrasts evenly spaced over contrastChromaRange.
    static constexpr int contrastChromaEntries = 1000;
    float contrastChromaTable[contrastChromaEntries] = {};
    float contrastChromaRange[2] = {0.6f, 2.0f};
};

// Builds the constants. Called by the engine start-up before any render; the
// constants are also built on first use, under the guard of a function-local
// static, so an early reader never sees them half made.
void initPerceptualToneCurve();
const PerceptualCurveConstants& perceptualCurveConstants();

// Per curve and render, from ToneCurve::preparePerceptualState. With
// isProPhoto set the matrices are neither filled nor used.
struct PerceptualApplyState {
    float workingToProPhoto[3][3];
    float proPhotoToWorking[3][3];
    float contrastChromaScale;
    bool isProPhoto;
};

// Contrast figure of a filled curve: about 1 for a straight curve, below for
// flatter and above for steeper mid-tones. An empty curve counts as straight.
float measureCurveContrast(const ToneCurve& curve);

// Minimum of cost over [a, b] by repeated halving around the best of three
// samples; stops when half the interval is below the tolerance or after
// maxIterations passes.
float minimiseByIntervalHalving(float (*cost)(float, void*), void* userData, float a, float b, float tolerance,
                                int maxIterations);

// Squared misfit between the curve on sRGB-encoded values 0.1..0.6 and the
// line through the origin with slope k. userData points at a
// const ToneCurve* .
float perceptualContrastError(float k, void* userData);

// Natural cubic spline through n points (x strictly ascending), evaluated at m
// abscissas; an abscissa outside [x[0], x[n - 1]] gives 0, as does every one
// when n < 2.
void sampleNaturalCubicSpline(int n, const float* x, const float* y, int m, const float* xs, float* ys);

// Linear lookup of v in a table of n entries spread over range[0]..range[1];
// the end entries beyond the range, the first for NaN.
float lookupChromaScale(float v, const float range[2], const float* table, int n);

} // namespace kxengine
