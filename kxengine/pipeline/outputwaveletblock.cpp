// The wavelet block of the output step: the wavelet-levels pass on the Lab
// picture, with the optional guided-filter blend of its luminance against
// the picture before the pass and the finishing blend with a residual pass.
#include <algorithm>
#include <array>
#include <string>

#include "kxengine/array2D.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/curves/labcurvebuilders.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/filters/guidedfilter.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/pipelinerun.h"
#include "kxengine/pipeline/processingjob.h"

namespace kxengine {

namespace {

// The switches the second pass runs without: only the residual and the
// blur by levels act on it.
std::array<bool*, 6> passSwitches(WaveletSettings& wavelet)
{
    return {&wavelet.ContrastEnabled, &wavelet.ChromaEnabled,  &wavelet.EdgeEnabled,
            &wavelet.FinishingEnabled, &wavelet.ToningEnabled, &wavelet.DenoiseEnabled};
}

// Filters the luminance of lab (Y / 32768) guided by that of reference and
// recomputes each L from its X and Z and the filtered Y.
void guidedLuminanceBlend(LabPlanes& lab, const LabPlanes& reference, double strength)
{
    const int w = lab.width;
    const int h = lab.height;
    array2D<float> luminance(w, h);
    array2D<float> guide(w, h);
    array2D<float> filtered(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float X, Y, Z;
            ColorMath::xyzFromLab(lab.L[y][x], lab.a[y][x], lab.b[y][x], X, Y, Z);
            luminance[y][x] = Y / 32768.f;
            ColorMath::xyzFromLab(reference.L[y][x], reference.a[y][x], reference.b[y][x], X, Y, Z);
            guide[y][x] = Y / 32768.f;
        }
    }
    const float radius = static_cast<float>((0.8 * strength + 0.5) * 10.0);
    const float epsilon = static_cast<float>(strength * 0.0000009 + 0.00001);
    // Subsampling 0: the filter picks its own grid for the radius.
    guidedFilterPlane(guide, luminance, filtered, static_cast<int>(radius), epsilon, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float X, Y, Z;
            ColorMath::xyzFromLab(lab.L[y][x], lab.a[y][x], lab.b[y][x], X, Y, Z);
            float L, a, b;
            ColorMath::labFromXyz(X, filtered[y][x] * 32768.f, Z, L, a, b);
            lab.L[y][x] = L;
        }
    }
}

void finishingBlend(LabPlanes& lab, const LabPlanes& residual, const WaveletSettings& wavelet)
{
    const float p = static_cast<float>(wavelet.ClarityMergeLuminance / 100.0);
    const float q = static_cast<float>(wavelet.ClarityMergeChroma / 100.0);
    const std::string& mode = wavelet.LevelScope;
    const std::string& reference = wavelet.BackgroundChoice;
    const int kind = ((mode == "one" || mode == "inf") && reference == "black") ? 1
                     : (mode == "sup" && reference == "resid")                    ? 2
                                                                                  : 0;
    for (int y = 0; y < lab.height; ++y) {
        float* L = lab.L[y];
        float* a = lab.a[y];
        float* b = lab.b[y];
        const float* rL = residual.L[y];
        const float* ra = residual.a[y];
        const float* rb = residual.b[y];
        for (int x = 0; x < lab.width; ++x) {
            float l;
            if (kind == 1) {
                l = rL[x] + 1.5f * p * L[x];
                a[x] = ra[x] + q * a[x];
                b[x] = rb[x] + q * b[x];
            } else if (kind == 2) {
                l = rL[x] * (1.f + p) - L[x] * p;
                a[x] = ra[x] * (1.f + q) - a[x] * q;
                b[x] = rb[x] * (1.f + q) - b[x] * q;
            } else {
                l = rL[x];
                a[x] = ra[x];
                b[x] = rb[x];
            }
            L[x] = std::clamp(l, 0.f, 32768.f);
        }
    }
}

} // namespace

void PipelineRun::runWaveletBlock()
{
    const WaveletSettings& wavelet = job->settings.wavelet;
    WaveletSettings pass(wavelet);
    WavCurve levelCurve, denoiseCurve, denoiseCurve2;
    Wavblcurve blurCurve;
    WavOpacityCurveRG opacityRG;
    WavOpacityCurveSH opacitySH;
    WavOpacityCurveBY opacityBY;
    WavOpacityCurveW opacityW;
    WavOpacityCurveWL opacityWL;

    const double guidedStrength = wavelet.ClarityGuidedFilter;
    std::unique_ptr<LabPlanes> reference;
    if (guidedStrength > 0.0) {
        reference = std::make_unique<LabPlanes>(*lab);
    }
    pass.buildCurves(levelCurve, denoiseCurve, denoiseCurve2, blurCurve, opacityRG, opacitySH, opacityBY, opacityW,
                     opacityWL);
    buildCurveLut(wavelet.DiagonalCurvePoints, waveletTable, 1);

    const auto runPass = [&] {
        ops->processWaveletLevels(lab.get(), lab.get(), 2, pass, levelCurve, denoiseCurve, denoiseCurve2, blurCurve,
                                  opacityRG, opacitySH, opacityBY, opacityW, opacityWL, waveletTable, 1);
    };

    // With every level selected there is nothing for a residual pass to add.
    const bool finishing = (wavelet.ClarityChoice == "sharp" || wavelet.ClarityChoice == "clari") &&
                           wavelet.ClarityEnabled && wavelet.LevelScope != "all";
    std::unique_ptr<LabPlanes> residual;
    if (finishing) {
        const std::string levelScope = pass.LevelScope;
        pass.LevelScope = "all";
        runPass();
        residual = std::make_unique<LabPlanes>(*lab);
        pass.LevelScope = levelScope;
        for (bool* on : passSwitches(pass)) {
            *on = false;
        }
    }
    runPass();
    if (reference) {
        guidedLuminanceBlend(*lab, *reference, guidedStrength);
    }
    if (finishing) {
        finishingBlend(*lab, *residual, wavelet);
    }
}

} // namespace kxengine
