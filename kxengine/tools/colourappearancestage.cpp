// The colour-appearance (CIECAM02) stage of the output step: the Lab picture
// (engine units, D50) through the forward model under the scene's
// conditions, the appearance adjustments, the tools that work on the
// appearance planes, and the inverse model under the viewing conditions,
// back into Lab fitted to the working gamut.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kxengine/colour/appearancemodel.h"
#include "kxengine/colour/matrixconversions.h"
#include "kxengine/colour/whitebalance.h"
#include "kxengine/core/vfloat.h"
#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/iccstore.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/appearanceadjustments.h"
#include "kxengine/tools/appearancerows.h"
#include "kxengine/tools/appearancesetup.h"
#include "kxengine/tools/histogramcount.h"

namespace kxengine {

namespace {

// The picture measures and both curves share this size. Engine lightness runs at 327.68 per L*
// unit, so entry 16384 stands for L* 50.
constexpr int kCurveEntries = 32768;
// Below these the model divides by zero (La gives FL = 0, Yb gives n = 0).
constexpr float kSmallestAdaptation = 0.01f;
constexpr float kSmallestYb = 0.1f;

// NaN fails the first test and infinity the second, so both give the fallback, as zero and
// negative values do.
float positiveOr(double value, float fallback)
{
    return value > 0.0 && std::isfinite(value) ? static_cast<float>(value) : fallback;
}

// The setting is a percentage: 65 becomes 0.65 when the automatic choice is off.
float degreeRequest(bool automatic, int degree)
{
    // 2 asks the model to compute the degree of adaptation itself.
    return automatic ? 2.f : static_cast<float>(degree) / 100.f;
}

// Negative values and NaN fail the comparison and give 0, so no NaN leaves here for them.
float root(float x) { return x > 0.f ? sqrtf1(x) : 0.f; }

// One run of the stage: its set-up values and its passes, in order.
class AppearanceStage {
public:
    // The object keeps references, so the settings and the Lab picture must outlive it. planes may
    // be null or of another size; ensurePlanes settles that before the first store. Width and
    // height are read once from the Lab picture.
    AppearanceStage(ImageOps& ops, const ProcessingSettings& settings, AppearancePlanes* planes, LabPlanes& lab,
                    int pW, int pwb, float adaptation, int iterates, int scale, bool allowSharpening,
                    int detailPass, bool showSharpMask)
        : ops(ops), s(settings), group(settings.colorAppearance), engine(engineOptionsOrDefaults()), lab(lab),
          planes(planes), width(lab.width), height(lab.height), pW(pW), pwb(pwb), adaptation(adaptation),
          iterates(iterates), scale(scale), allowSharpening(allowSharpening), detailPass(detailPass),
          showSharpMask(showSharpMask)
    {
    }

    // mean goes both ways: NaN on entry asks for a measurement, any other value is kept. curveJ
    // and curveQ are built only when empty and then stay with the caller, while d, dj and yb are
    // always written.
    void run(const ColorAppearance& curve1, const ColorAppearance& curve2, const ColorAppearance& curve3,
             LUTu& histL, LUTu& histC, LUTf& curveJ, LUTf& curveQ, float& mean, float& d, float& dj, float& yb);

private:
    void chooseWork();
    void prepareDisplayHistograms();
    void settleWhitesAndSurrounds();
    void measurePicture(LUTf& curveJ, LUTf& curveQ, float& mean);
    void settleConditions(float yb);
    void buildCurves(LUTf& curveJ, LUTf& curveQ);
    void prepareAdjustments(const ColorAppearance& curve1, const ColorAppearance& curve2,
                            const ColorAppearance& curve3, const LUTf& curveJ, const LUTf& curveQ);
    void ensurePlanes();
    void firstPass();
    void storeRow(int y, const float* J, const float* C, const float* h, const float* Q, const float* M, bool trackQ);
    void runPlaneTools();
    void toneMapInStage();
    void secondPass();
    void countDisplay(float J, float Q, float C, float M, float sat);

    ImageOps& ops;
    const ProcessingSettings& s;
    const ColorAppearanceSettings& group;
    const EngineOptions& engine;
    LabPlanes& lab;
    // Either the caller's planes or, after ensurePlanes, those held by ownPlanes.
    AppearancePlanes* planes;
    std::unique_ptr<AppearancePlanes> ownPlanes;
    const int width;
    const int height;
    const int pW;
    const int pwb;
    const float adaptation;
    const int iterates;
    const int scale;
    const bool allowSharpening;
    const int detailPass;
    const bool showSharpMask;

    int algorithm = 3;
    bool needJ = true;
    bool needQ = true;
    bool toneMapInStageOn = false; // tone mapping in appearance space, with the tool on
    bool planeWork = false;        // tools or tone mapping work on the planes
    bool storePlanes = false; // planeWork: someone reads the planes later
    bool displayHistograms = false;

    SurroundFactors sceneFactors{0.69f, 1.f};
    SurroundFactors viewingFactors{0.69f, 1.f};
    // sceneWhite settles the scene's view conditions, while forwardWhite is what the forward model
    // then carries as its white. They differ unless the white model makes them equal.
    float sceneWhite[3] = {};
    float forwardWhite[3] = {};
    float viewingWhite[3] = {};
    // Both measures stay without storage unless their curve must be built, and the measuring pass
    // then counts nothing into them.
    LUTu lightnessMeasure;
    LUTu brightnessMeasure;
    LUTu displayLightness;
    LUTu displayChroma;

    AppearanceScene scene;
    AppearanceViewing viewing;
    AppearanceGamut gamut;
    AppearanceAdjustments adjustments;
    // The two bounds start crossed over, so that the first pixels pull them to real values. They
    // are tracked whenever the tone mapping tool is on, which toneMapInStageOn implies.
    float smallestQ = 10000.f;
    float largestQ = -1000.f;
    float degree = 0.f;
    float degreeOut = 0.f;
};

// The order matters. The mean must be known before Yb is chosen, Yb before the conditions are set,
// and the conditions before the adjustments copy values from the scene. The curves must be built
// after the measures that feed them.
void AppearanceStage::run(const ColorAppearance& curve1, const ColorAppearance& curve2, const ColorAppearance& curve3,
                          LUTu& histL, LUTu& histC, LUTf& curveJ, LUTf& curveQ, float& mean, float& d, float& dj,
                          float& yb)
{
    chooseWork();
    prepareDisplayHistograms();
    settleWhitesAndSurrounds();
    measurePicture(curveJ, curveQ, mean);
    // The mean is still NaN when the caller gave none and no measurement was asked for; the fixed
    // setting then applies. With a mean of 42 the automatic choice gives a Yb of 15.
    const bool automaticYb = group.AutoSceneYb && pwb == 2 && std::isfinite(mean);
    yb = automaticYb ? automaticSceneYb(mean) : static_cast<float>(group.SceneYb);
    settleConditions(yb);
    d = degree;
    dj = degreeOut;
    buildCurves(curveJ, curveQ);
    prepareAdjustments(curve1, curve2, curve3, curveJ, curveQ);
    if (storePlanes) {
        ensurePlanes();
    }
    firstPass();
    // Without plane work the first pass has already written the final Lab rows. With it, Lab is
    // written only by the second pass.
    if (planeWork) {
        if (engine.toolsInAppearanceSpace) {
            runPlaneTools();
        }
        // This stands outside the test above because tone mapping in this stage does not depend on
        // the switch for the other tools.
        toneMapInStage();
        secondPass();
    }
    // When nothing was counted, the caller's histograms are left as they came.
    if (displayHistograms) {
        displayLightness.rebinInto(histL, 0);
        displayChroma.rebinInto(histC, 0);
    }
}

// Settles the switches that the later steps read, so it has to run first. Algorithm 2 works with Q
// alone, 3 with both J and Q, and other values with J alone.
void AppearanceStage::chooseWork()
{
    algorithm = appearanceAlgorithm(group.Algorithm.c_str());
    needJ = algorithm != 2;
    needQ = algorithm == 2 || algorithm == 3;
    toneMapInStageOn = group.ToneMapping && s.edgePreservingToneMap.Enabled;
    // This test is wider than the ones in runPlaneTools: defringe, for example, counts here even
    // when allowSharpening is false. The planes are then still filled and the second pass still
    // writes Lab.
    const bool tools = (s.sharpening.Enabled && allowSharpening) || s.detailLevels.Enabled || s.defringe.Enabled ||
                       s.microContrast.Enabled || s.impulseDenoise.Enabled || group.BadPixelLevel > 0;
    // With the engine switch off, only tone mapping can bring the planes into play.
    planeWork = toneMapInStageOn || (engine.toolsInAppearanceSpace && tools);
    // The planes are read only by the tools, the tone mapping and the second
    // pass: without them, six full-size stores would go unread.
    storePlanes = planeWork;
}

void AppearanceStage::prepareDisplayHistograms()
{
    displayHistograms = pW != 1 && group.CollectHistograms;
    if (displayHistograms) {
        displayLightness.allocate(32768, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true);
        // At 400 bins per unit of C or M, 48000 bins reach a chroma of 120.
        displayChroma.allocate(48000, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true);
    }
}

void AppearanceStage::settleWhitesAndSurrounds()
{
    double xw = 0.0, zw = 0.0, xOut = 0.0, zOut = 0.0, xScene = 0.0, zScene = 0.0;
    // The white points come relative to a Y of 1, hence the factor 100 that puts them beside a Y
    // of 100.
    illuminantWhitePoint(s.whiteBalance.Temperature, s.whiteBalance.Setting, xw, zw);
    illuminantWhitePoint(group.TemperatureOut, "Custom", xOut, zOut);
    illuminantWhitePoint(group.SceneTemperature, "Custom", xScene, zScene);
    sceneWhite[0] = static_cast<float>(100.0 * xw);
    sceneWhite[1] = 100.f;
    sceneWhite[2] = static_cast<float>(100.0 * zw);
    // A green of 0 would divide by zero: it counts as 1.
    viewingWhite[0] = static_cast<float>(100.0 * xOut);
    // Green divides Y: a green of 1.25 gives a Y of 80, with X and Z unchanged.
    viewingWhite[1] = 100.f / positiveOr(group.GreenOut, 1.f);
    viewingWhite[2] = static_cast<float>(100.0 * zOut);

    sceneFactors = sceneSurround(group.SceneSurround);
    viewingFactors = viewingSurround(group.Surround);

    // An unknown white model would give black whites, which the model divides
    // by: it takes the default one.
    if (group.WbModel == "KexmCAT02") {
        // The forward model takes the same white that sets the scene's conditions.
        std::copy(sceneWhite, sceneWhite + 3, forwardWhite);
    } else if (group.WbModel == "free") {
        // A white chosen by its own temperature and green, independent of the picture's white
        // balance.
        forwardWhite[0] = static_cast<float>(100.0 * xScene);
        forwardWhite[1] = 100.f / positiveOr(group.SceneGreen, 1.f);
        forwardWhite[2] = static_cast<float>(100.0 * zScene);
    } else {
        forwardWhite[0] = 96.46f;
        forwardWhite[1] = 100.f;
        forwardWhite[2] = 82.445f;
    }
}

void AppearanceStage::measurePicture(LUTf& curveJ, LUTf& curveQ, float& mean)
{
    // An empty table is one the caller wants (re)built.
    const bool rebuildJ = needJ && curveJ.getSize() == 0;
    const bool rebuildQ = needQ && curveQ.getSize() == 0;
    // NaN marks a mean that nobody has supplied yet.
    const bool meanWanted = std::isnan(mean) && engine.meanLuminanceFromImage != 0;
    // Measuring walks the whole picture, so it is skipped when neither a curve nor the mean needs
    // it.
    if (!rebuildJ && !rebuildQ && !meanWanted) {
        return;
    }
    if (rebuildJ) {
        lightnessMeasure.allocate(kCurveEntries, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true);
    }
    if (rebuildQ) {
        brightnessMeasure.allocate(kCurveEntries, LUT_CLIP_BELOW | LUT_CLIP_ABOVE, true);
    }
    const float measured = measureAppearanceLightness(lab, lightnessMeasure, brightnessMeasure);
    // A mean supplied by the caller survives even when the picture was measured for a curve.
    // Conversely, a NaN is filled in by any measurement, whichever need started it.
    if (std::isnan(mean)) {
        mean = measured;
    }
}

void AppearanceStage::settleConditions(float yb)
{
    // The adaptation passed by the caller counts only when pwb is 2 and the automatic choice is
    // on; otherwise the setting is used. The lower limit applies to both.
    const float La = std::max(pwb == 2 && group.AutoSceneAdaptation ? adaptation
                                                                    : static_cast<float>(group.SceneAdaptation),
                              kSmallestAdaptation);
    // The limit on Yb is for the model only; run hands its caller the value before the limit.
    degree = setSceneConditions(scene, std::max(yb, kSmallestYb), degreeRequest(group.AutoDegree, group.Degree),
                                sceneFactors.c, sceneFactors.F, La, sceneWhite);
    // This must follow setSceneConditions, which puts the adopted white into these three fields.
    scene.Xw = forwardWhite[0];
    scene.Yw = forwardWhite[1];
    scene.Zw = forwardWhite[2];
    degreeOut = setViewingConditions(viewing, std::max(static_cast<float>(group.ViewingYb), kSmallestYb),
                                     degreeRequest(group.AutoDegreeOut, group.DegreeOut), viewingFactors.c,
                                     viewingFactors.F,
                                     std::max(static_cast<float>(group.ViewingAdaptation), kSmallestAdaptation),
                                     viewingWhite);

    gamut.fit = group.Gamut;
    gamut.highlight = s.exposure.HighlightReconstruction;
    ColorMath::toSinglePrecision(ICCStore::instance()->xyzToRgbMatrix(s.colorManagement.WorkingProfile),
                                     gamut.xyzToWorking);
}

void AppearanceStage::buildCurves(LUTf& curveJ, LUTf& curveQ)
{
    // measurePicture tests the same condition to decide whether lightnessMeasure gets storage and
    // counts, so the two tests have to stay alike.
    if (needJ && curveJ.getSize() == 0) {
        curveJ.allocate(kCurveEntries, LUT_CLIP_ABOVE);
        AppearanceModel::buildLightnessCurve(static_cast<float>(group.Lightness), static_cast<float>(group.Contrast),
                                             lightnessMeasure, curveJ);
        // Brings the curve from engine units to the 0 to 100 scale of J: 16384 becomes 50. It
        // stays inside this block because a curve brought by the caller is used as it is, and
        // dividing it again on a later call would shrink it.
        for (int i = 0; i < kCurveEntries; ++i) {
            curveJ[i] /= 327.68f;
        }
    }
    if (needQ && curveQ.getSize() == 0) {
        curveQ.allocate(kCurveEntries, LUT_CLIP_ABOVE);
        // The Q curve keeps the units it is built in; only the J curve is rescaled.
        AppearanceModel::buildLightnessCurve(static_cast<float>(group.Brightness),
                                             static_cast<float>(group.ContrastQ), brightnessMeasure, curveQ);
    }
}

void AppearanceStage::prepareAdjustments(const ColorAppearance& curve1, const ColorAppearance& curve2,
                                         const ColorAppearance& curve3, const LUTf& curveJ, const LUTf& curveQ)
{
    setAppearanceSliders(adjustments, group, algorithm);
    // Only the addresses are kept, so the curves must stay alive and in place until the first pass
    // has ended.
    adjustments.curveJ = &curveJ;
    adjustments.curveQ = &curveQ;
    setAppearanceScene(adjustments, scene.Wh, scene.Aw, scene.c, scene.FLpow025);
    // A curve without entries is passed on as a null pointer. The others are addresses inside the
    // caller's objects, not copies.
    const auto curveOf = [](const ColorAppearance& curve) {
        return curve.lutCurve.getSize() ? &curve.lutCurve : nullptr;
    };
    adjustments.curve1 = curveOf(curve1);
    adjustments.curve2 = curveOf(curve2);
    adjustments.curve3 = curveOf(curve3);
    adjustments.mode1 = group.CurveMode;
    adjustments.mode2 = group.CurveMode2;
    adjustments.mode3 = group.CurveMode3;
}

void AppearanceStage::ensurePlanes()
{
    // Other tools walk these planes at their own size over the Lab rows, so only an exact fit is kept.
    if (!planes || planes->width != width || planes->height != height) {
        // The caller's planes, if there are any, stay untouched in this case, and the replacement
        // ends with the stage.
        ownPlanes = std::make_unique<AppearancePlanes>(width, height);
        planes = ownPlanes.get();
    }
}

// Scales the correlates to bins according to the curve modes. A J of 50 lands in bin 16350, and a
// C of 30 in bin 12000; a saturation of 30 would land in bin 13500.
void AppearanceStage::countDisplay(float J, float Q, float C, float M, float sat)
{
    countInto(displayLightness, group.CurveMode == 1 ? Q * 70.f : J * 327.f);
    const float chroma = group.CurveMode3 == 0 ? 400.f * C : group.CurveMode3 == 1 ? 450.f * sat : 400.f * M;
    countInto(displayChroma, chroma);
}

void AppearanceStage::firstPass()
{
    const std::size_t w = static_cast<std::size_t>(width);
    // Six rows for the forward model's results and six for the adjusted ones, in one block.
    std::vector<float> rows(12 * w);
    float* const in[6] = {rows.data(), rows.data() + w, rows.data() + 2 * w, rows.data() + 3 * w,
                          rows.data() + 4 * w, rows.data() + 5 * w};
    float* const out[6] = {in[5] + w, in[5] + 2 * w, in[5] + 3 * w, in[5] + 4 * w, in[5] + 5 * w, in[5] + 6 * w};
    // The inverse's scratch: the forward rows, spent by then.
    float* scratch = in[0];
    const float* const J = out[0];
    const float* const C = out[1];
    const float* const h = out[2];
    const float* const Q = out[3];
    const float* const M = out[4];
    const float* const sat = out[5];
    const bool labPassOne = !planeWork;
    const bool trackQ = s.edgePreservingToneMap.Enabled;
    const bool skipRest = toneMapInStageOn && engine.toolsInAppearanceSpace;
    const bool countHere = displayHistograms && !planeWork;

    for (int y = 0; y < height; ++y) {
        // Each Lab row is read in full before labFromCorrelatesRow may overwrite it, which lets
        // the picture be converted in place.
        correlatesFromLabRow(scene, lab.L[y], lab.a[y], lab.b[y], width, in[0], in[1], in[2], in[3], in[4], in[5]);
        adjustAppearanceRow(adjustments, in, out, width);
        if (storePlanes) {
            storeRow(y, J, C, h, Q, M, trackQ);
        }
        if (skipRest) {
            continue;
        }
        // With plane work the count waits for the second pass, so that the histograms show the
        // values after the tools.
        if (countHere) {
            for (int x = 0; x < width; ++x) {
                countDisplay(J[x], Q[x], C[x], M[x], sat[x]);
            }
        }
        if (labPassOne) {
            labFromCorrelatesRow(viewing, gamut, J, C, h, width, lab.L[y], lab.a[y], lab.b[y], scratch);
        }
    }
}

void AppearanceStage::storeRow(int y, const float* J, const float* C, const float* h, const float* Q, const float* M,
                               bool trackQ)
{
    float* const pJ = planes->J[y];
    float* const pQ = planes->Q[y];
    float* const pM = planes->M[y];
    float* const pC = planes->C[y];
    float* const ph = planes->h[y];
    float* const psh = planes->sh[y];
    for (int x = 0; x < width; ++x) {
        // The offset turns a zero into 0.0001, so that black or neutral pixels do not enter these
        // four planes as exact zeros. Hue and sh go without it.
        pJ[x] = J[x] + 0.0001f;
        pQ[x] = Q[x] + 0.0001f;
        pM[x] = M[x] + 0.0001f;
        pC[x] = C[x] + 0.0001f;
        ph[x] = h[x];
        // sh holds the square root of J, scaled so that J 100 gives 32768; a J of 25 gives 16384.
        // runPlaneTools squares it to get J back.
        psh[x] = 3276.8f * root(J[x]);
    }
    if (trackQ) {
        for (int x = 0; x < width; ++x) {
            // With the running bound as first argument, a NaN in Q compares false and leaves the
            // range as it was.
            smallestQ = std::min(smallestQ, pQ[x]);
            largestQ = std::max(largestQ, pQ[x]);
        }
    }
}

// The tools run one after another on the same planes, so each sees the results of those before it.
// The loop at the end derives J and Q from sh, and M from C, which means that only changes to sh,
// C and h carry on from here.
void AppearanceStage::runPlaneTools()
{
    const DetailLevelsSettings& levels = s.detailLevels;
    if (s.defringe.Enabled && allowSharpening) {
        ops.defringeAppearanceStage(planes);
    }
    if (levels.Enabled && levels.BadPixelPass && detailPass != 0) {
        // The first number shrinks with the preview scale: 4 at scale 1, 1 at scale 4. Taking at
        // least 1 keeps a scale of 0 out of the division.
        ops.badPixelsAppearanceStage(planes, 4.0 / std::max(scale, 1), 5, 2, 50.f, levels.SkinProtection != 0.0);
    }
    if (group.BadPixelLevel > 0 && allowSharpening) {
        ops.badPixelsAppearanceStage(planes, 3.0, 10, group.BadPixelLevel, 0.f, true);
    }
    if (s.impulseDenoise.Enabled && allowSharpening) {
        // The Lab planes serve as work planes: the second pass rewrites them.
        ops.impulseDenoiseAppearanceStage(planes, lab.L, lab.a, lab.b);
    }
    if (s.microContrast.Enabled && allowSharpening) {
        ops.boostMicroContrastAppearance(planes);
    }
    if (s.sharpening.Enabled && allowSharpening) {
        ops.sharpenAppearance(planes, lab.L, showSharpMask);
    }
    // Only pass 1 runs the detail levels, whereas the bad pixel step above accepts any pass but 0.
    // sh is both source and destination.
    if (levels.Enabled && detailPass == 1) {
        ops.contrastByDetailLevelsAppearance(planes, planes->sh, planes->sh, width, height, planes->h, planes->C,
                                             levels.Multipliers.data(), levels.Threshold, levels.SkinProtection,
                                             levels.HueSkin.BottomLeft / 100.f, levels.HueSkin.TopLeft / 100.f,
                                             levels.HueSkin.TopRight / 100.f, scale);
    }
    // The Q that belongs to J 100 here. secondPass uses the same expression to turn Q back into J,
    // so the two must change together.
    const float whiteQ = (4.f / scene.c) * (scene.Aw + 4.f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // An sh of 16384 gives t = 0.5, hence J 25 and half of whiteQ. A negative sh gives the
            // same J and Q as its positive counterpart, through the square and the absolute value.
            const float t = planes->sh[y][x] / 32768.f;
            planes->J[y][x] = 100.f * t * t;
            planes->Q[y][x] = std::fabs(t) * whiteQ;
            planes->M[y][x] = planes->C[y][x] * scene.FLpow025;
        }
    }
}

void AppearanceStage::toneMapInStage()
{
    // Algorithms that do not use Q leave the planes and the Lab memory as they are.
    if (!(needQ && toneMapInStageOn)) {
        return;
    }
    // The Lab picture is rewritten by the second pass: its memory serves the
    // decomposition meanwhile.
    lab.freeBuffers();
    ops.toneMapAppearanceEdgePreserving(planes, scene.Aw, scene.c, width, height, smallestQ, largestQ, iterates,
                                        scale);
    // The rows must exist again before the second pass writes to them. It fills every pixel, so
    // what they hold now does not matter.
    lab.reallocate();
}

void AppearanceStage::secondPass()
{
    const std::size_t w = static_cast<std::size_t>(width);
    // Three rows of input for the inverse, then the three rows of scratch it asks for.
    std::vector<float> rows(6 * w);
    float* J = rows.data();
    float* C = J + w;
    float* h = C + w;
    float* scratch = h + w;
    const float whiteQ = (4.f / scene.c) * (scene.Aw + 4.f);
    const float coe = scene.FLpow025;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float Q = planes->Q[y][x];
            const float M = planes->M[y][x];
            // With tone mapping on, Q decides the lightness and the stored J is ignored. With c
            // 0.69 and Aw 30, whiteQ is about 197.1, so a Q of 98.55 gives J 25.
            J[x] = toneMapInStageOn ? 100.f * Q * Q / (whiteQ * whiteQ) : planes->J[y][x];
            // Undoes the factor between C and M. The small term keeps the divisor above zero
            // should FLpow025 be 0.
            C[x] = M / (coe + 0.0001f);
            h[x] = planes->h[y][x];
            if (displayHistograms) {
                // The planes hold no saturation, so it is worked out from C and Q as they now
                // stand. If both are 0 the quotient is NaN, which root turns into 0.
                const float sat = 100.f * root(C[x] / Q);
                countDisplay(J[x], Q, C[x], M, sat);
            }
        }
        labFromCorrelatesRow(viewing, gamut, J, C, h, width, lab.L[y], lab.a[y], lab.b[y], scratch);
    }
}

} // namespace

// Runs the stage in place on the Lab picture. The object lives for this call only, so planes it
// had to create are freed on return.
void ImageOps::applyColorAppearance(AppearancePlanes* planes, float adaptation, int pW, int pwb, LabPlanes* lab,
                                    const ProcessingSettings* record, const ColorAppearance& curve1,
                                    const ColorAppearance& curve2, const ColorAppearance& curve3,
                                    LUTu& lightnessHistogram, LUTu& chromaHistogram, LUTf& lightnessCurve,
                                    LUTf& brightnessCurve, float& mean, int iterates, int scale,
                                    bool allowSharpening, float& degree, float& degreeOut, float& sceneYb,
                                    int detailPass, bool showSharpMask)
{
    // The pointers are tested before anything is read through them. On this early return the
    // histograms, curves, mean, degrees and sceneYb keep the caller's values, so they need
    // sensible contents beforehand.
    if (!record || !record->colorAppearance.Enabled || !lab || !lab->L || lab->width <= 0 || lab->height <= 0) {
        return;
    }
    AppearanceStage stage(*this, *record, planes, *lab, pW, pwb, adaptation, iterates, scale, allowSharpening,
                          detailPass, showSharpMask);
    stage.run(curve1, curve2, curve3, lightnessHistogram, chromaHistogram, lightnessCurve, brightnessCurve, mean,
              degree, degreeOut, sceneYb);
}

} // namespace kxengine
