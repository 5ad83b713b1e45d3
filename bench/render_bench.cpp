// Times the render road end to end: a photo (a file, or a generated 24 MP
// picture) becomes the thumbnail, preview and full-size sources the
// application builds, and one job per source runs through ProcessImaging as
// the application runs it. Prints milliseconds per render, a plain copy of
// the full-size float planes for scale, the peak resident memory, and the
// same renders with local-adjustment spots. The block pool is set up and
// warmed as the window does it for a loaded photo (two pictures' worth)
// unless --no-pool is given; the first full-size render is timed apart from
// the later ones. --no-spots leaves out the spot renders and spot tools.
//
//   bench_render_bench [photo|-] [record file] [--repeat N] [--stages] [--no-pool] [--spot-tools] [--no-spots]
//
// The record file is the text form of kxengine/params/recordtext.h (lines
// "group.Field=value"; missing fields keep their defaults). --stages then
// renders the full size once more per stage record below, each switching one
// stage on over the record, and prints what the stage adds to the render,
// also against the RGB stage alone on the same planes, timed in the same run.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "bench/renderbenchsupport.h"
#include "bench/rgbstagesupport.h"
#include "kxengine/core/blockpool.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/core/renderblockwarmup.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/local/spotcurveset.h"
#include "kxengine/local/spotreferences.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/params/recordtext.h"
#include "kxengine/sources/stdimagesource.h"
#include "support/colourspottools.h"
#include "support/photosources.h"

using namespace kxengine;
using namespace renderbench;

namespace {

const char* stepName(RunStep step)
{
    switch (step) {
    case RunStep::Prepare:
        return "prepare";
    case RunStep::TransformBlock:
        return "transform block";
    case RunStep::EarlyResize:
        return "early resize";
    case RunStep::NoiseReduction:
        return "noise reduction";
    case RunStep::Output:
        return "output stages";
    }
    return "?";
}

// Each step's share; the rest is the 8-bit conversion and the thread.
void printSteps(const std::vector<RunTraceEntry>& trace, double total)
{
    double steps = 0.0;
    std::printf("          ");
    for (const RunTraceEntry& e : trace) {
        std::printf(" %s %.1f ms,", stepName(e.step), e.milliseconds);
        steps += e.milliseconds;
    }
    std::printf(" 8-bit conversion and thread %.1f ms\n", total - steps);
}

void printTiming(const char* label, const Timing& t)
{
    std::printf("%-9s %4d x %-4d  best %8.2f ms  mean %8.2f ms%s\n", label, t.size.width(), t.size.height(), t.best,
                t.mean, t.failed ? "  (a render failed)" : "");
    printSteps(t.steps, t.best);
    if (!t.firstSteps.empty()) {
        std::printf("  first:  %.2f ms\n", t.first);
        printSteps(t.firstSteps, t.first);
    }
}

// One record per stage of the RGB stage's colour tools, as lines over the
// benchmark's record.
struct StageRecord {
    const char* name;
    const char* lines;
};

constexpr StageRecord stageRecords[] = {
    {"HSV saturation slider", "exposure.Saturation=40"},
    {"HSV curves", "hsvCurves.Enabled=1\nhsvCurves.HueCurve=1,0,0.6,0,0,0.5,0.45,0,0\n"
                   "hsvCurves.ValueCurve=1,0.2,0.7,0,0,0.7,0.35,0,0"},
    {"toning, RGB method", "colorToning.Enabled=1\ncolorToning.Method=RGBSliders"},
    {"toning, sliders", "colorToning.Enabled=1\ncolorToning.Method=Splitco\ncolorToning.RedLow=30"},
    {"toning, two colours", "colorToning.Enabled=1\ncolorToning.Method=Splitlr"},
    {"toning, colour curves", "colorToning.Enabled=1\ncolorToning.Method=Lab"},
    {"black-and-white, desaturation", "blackWhite.Enabled=1"},
    {"black-and-white, luminance equalizer",
     "blackWhite.Enabled=1\nblackWhite.Method=LumEqualizer\nblackWhite.LuminanceCurve=1,0,0.8,0,0,0.5,0.3,0,0"},
    {"black-and-white, channel mixer", "blackWhite.Enabled=1\nblackWhite.Method=ChannelMixer\nblackWhite.AutoMixer=1"},
    {"film simulation (no table)", "filmSimulation.Enabled=1\nfilmSimulation.ClutFilename=film.png"},
    {"automatic exposure", "exposure.Auto=1"},
    {"Lab curves", "labAdjustments.Enabled=1\nlabAdjustments.Chromaticity=20"},
    {"edge-preserving tone mapping", "edgePreservingToneMap.Enabled=1"},
    {"colour appearance", "colorAppearance.Enabled=1"},
    {"colour appearance, tone mapping in it",
     "colorAppearance.Enabled=1\ncolorAppearance.ToneMapping=1\nedgePreservingToneMap.Enabled=1"},
};

// The RGB stage alone on the photo's full-size planes (8-bit values × 257)
// with the default record's tables, best of repeat runs.
double rgbStageMilliseconds(const QImage& photo, int repeat)
{
    const int w = photo.width();
    const int h = photo.height();
    Imagefloat working(w, h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(photo.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            working.r(y)[x] = 257.f * qRed(row[x]);
            working.g(y)[x] = 257.f * qGreen(row[x]);
            working.b(y)[x] = 257.f * qBlue(row[x]);
        }
    }
    LabPlanes lab(w, h);
    benchsupport::DefaultRgbStage stage;
    double best = 1e300;
    for (int i = 0; i < repeat; ++i) {
        const Clock::time_point start = Clock::now();
        stage.run(&working, &lab);
        best = std::min(best, millisecondsSince(start));
    }
    return best;
}

// The full-size render with each stage on: its time, what it adds to the
// base record's render, that as a share of the render and as a ratio to the
// RGB stage and to the plane copy.
bool printStageShares(StdImageSource* full, const ProcessingSettings& base, const Timing& baseTime, double rgbStage,
                      double copy, int repeat)
{
    std::printf("stages at full size (added = render with the stage - render of the record, %.1f ms; "
                "RGB stage alone %.1f ms):\n",
                baseTime.best, rgbStage);
    for (const StageRecord& stage : stageRecords) {
        ProcessingSettings record = base;
        std::string error;
        if (!recordtext::readRecordText(recordtext::recordText(base) + "\n" + stage.lines, record, &error)) {
            std::fprintf(stderr, "stage record %s: %s\n", stage.name, error.c_str());
            return false;
        }
        const Timing t = render(full, record, repeat);
        const double added = t.best - baseTime.best;
        std::printf("  %-38s %9.1f ms  added %8.1f ms  share %5.1f %%  added / RGB stage %6.2f  added / copy %6.1f%s\n",
                    stage.name, t.best, added, 100.0 * added / t.best, added / rgbStage, added / copy,
                    t.failed ? "  (a render failed)" : "");
    }
    return true;
}

// Records that add local-adjustment spots to the base record.
ProcessingSettings withSpots(const ProcessingSettings& base, const std::vector<LocalAdjustmentSpot>& spots)
{
    ProcessingSettings record = base;
    record.localAdjustments.Enabled = true;
    record.localAdjustments.Spots = spots;
    return record;
}

// A spot with exposure on: the exposure tool over the spot, on top of what
// the framework costs (the decode, the references, the curves and tables,
// the driver and the copies the spot loop keeps).
LocalAdjustmentSpot exposureSpot(int centerX, int centerY, int extent)
{
    LocalAdjustmentSpot spot;
    spot.CenterX = centerX;
    spot.CenterY = centerY;
    spot.Extents = {extent, extent, extent, extent};
    spot.ExposureEnabled = true;
    spot.ExposureCompensation = 0.7;
    return spot;
}

// The blocks built with the framework, across the whole picture: the common
// mask (mask, guided softening, merge) and the colour-shift avoidance.
LocalAdjustmentSpot commonMaskSpot()
{
    LocalAdjustmentSpot spot = exposureSpot(0, 0, 1000);
    spot.CommonMaskEnabled = true;
    spot.CommonMaskFlag3 = true;
    spot.CommonMaskBlend = 0.2;
    spot.CommonMaskLLCurve = {1.0, 0.0, 0.4, 0.35, 0.35, 1.0, 0.6, 0.35, 0.35};
    spot.SpotFlag4 = true;
    return spot;
}

// The spot cases at preview and full size, each as the ratio to the render
// of the same source without spots and to the plane copy of its size.
void timeSpotCases(StdImageSource* preview, StdImageSource* full, const ProcessingSettings& record, int repeat,
                   const Timing& previewTime, const Timing& fullTime)
{
    struct Case {
        const char* name;
        ProcessingSettings record;
    };
    const Case cases[] = {
        {"one full-picture spot, exposure on", withSpots(record, {exposureSpot(0, 0, 1000)})},
        {"three small spots, exposure on",
         withSpots(record, {exposureSpot(-500, -400, 120), exposureSpot(300, 200, 120), exposureSpot(600, -600, 120)})},
        {"one full-picture spot, common mask and colour shift", withSpots(record, {commonMaskSpot()})},
    };
    struct Size {
        const char* label;
        StdImageSource* source;
        const Timing* plain;
    };
    const Size sizes[] = {{"preview", preview, &previewTime}, {"full", full, &fullTime}};
    for (const Case& c : cases) {
        std::printf("spots: %s\n", c.name);
        for (const Size& size : sizes) {
            const Timing t = render(size.source, c.record, repeat);
            const double copy = planeCopyMilliseconds(t.size.width(), t.size.height());
            std::printf("  %-8s best %8.2f ms  / render without spots %.2f  / plane copy %.1f%s\n", size.label, t.best,
                        t.best / size.plain->best, t.best / copy, t.failed ? "  (a render failed)" : "");
        }
    }
}

// The picture the spot tools are timed on: full-size pixels around one
// 1000 x 1000 spot, with texture and colour, in engine Lab.
constexpr int kSpotToolWidth = 2000;
constexpr int kSpotToolHeight = 1600;

LabPlanes spotToolPicture()
{
    LabPlanes lab(kSpotToolWidth, kSpotToolHeight);
    for (int y = 0; y < kSpotToolHeight; ++y) {
        for (int x = 0; x < kSpotToolWidth; ++x) {
            const float detail = static_cast<float>(((x * 13) ^ (y * 7)) & 15);
            lab.L[y][x] = 9000.f + 6.f * x + 5.f * y + 400.f * detail;
            lab.a[y][x] = -3000.f + 3.f * x + 100.f * detail;
            lab.b[y][x] = 4000.f - 4.f * y;
        }
    }
    return lab;
}

// One spot processed on a copy of picture, the best of repeat runs.
double spotMilliseconds(const LocalAdjustmentSpot& spot, const LabPlanes& picture, int repeat)
{
    ProcessingSettings settings;
    settings.localAdjustments.Enabled = true;
    settings.localAdjustments.Spots = {spot};
    ImageOps ops(&settings);
    SpotCurveSet curves;
    curves.buildCurves(spot);
    const int w = picture.width;
    const int h = picture.height;
    SpotReferences references;
    ops.computeSpotReferences(0, &picture, &picture, 0, 0, w, h, 1, references.hueBlurred, references.chromaBlurred,
                              references.lightnessBlurred, references.hue, references.chroma, references.lightness,
                              references.structure, references.meanLuminance, curves.denoiseLevelCurve(),
                              curves.denoiseLevelCurveInUse());
    // The exposure tables, as the render builds them after the references.
    const LUTu histogram(65536, 0, true);
    curves.buildToneTables(spot, histogram, references.meanLuminance);
    const int previews[15] = {};
    float retinex[8] = {};
    double best = 1e30;
    for (int i = 0; i < repeat; ++i) {
        LabPlanes work(picture);
        LabPlanes reserved(picture);
        LabPlanes lastOriginal(picture);
        SpotReferences r = references;
        const Clock::time_point start = Clock::now();
        ops.processSpot(2, 0, nullptr, &work, &work, &reserved, &lastOriginal, 0, 0, w, h, 1, curves, r, false,
                        previews, retinex);
        best = std::min(best, millisecondsSince(start));
    }
    return best;
}

// Each spot tool's cost at full size in a 1000 x 1000 spot: the spot's
// processing with the tool on less that of the same spot with no tool, as a
// ratio to a plain copy of the spot's three planes.
void timeSpotTools(int repeat)
{
    struct Tool {
        const char* name;
        void (*set)(LocalAdjustmentSpot&);
    };
    const Tool tools[] = {
        {"contrast by detail levels",
         [](LocalAdjustmentSpot& s) {
             s.DetailLevelsEnabled = true;
             s.LevelMultipliers = {1.8, 1.6, 1.4, 1.2, 1.0, 1.0};
         }},
        {"contrast by detail levels with chroma",
         [](LocalAdjustmentSpot& s) {
             s.DetailLevelsEnabled = true;
             s.LevelMultipliers = {1.8, 1.6, 1.4, 1.2, 1.0, 1.0};
             s.DetailLevelsValue2 = 1.0; // chroma pass
         }},
        {"local contrast",
         [](LocalAdjustmentSpot& s) {
             s.LocalContrastEnabled = true;
             s.LocalContrastAmount = 0.6;
         }},
        {"local contrast, transform-friendly area",
         [](LocalAdjustmentSpot& s) {
             s.LocalContrastEnabled = true;
             s.LocalContrastAmount = 0.6;
             s.LocalContrastFlag4 = true;
         }},
        {"wavelet levels (clarity, residual contrast)",
         [](LocalAdjustmentSpot& s) {
             s.LocalContrastEnabled = true;
             s.LocalContrastMethod = "wav";
             s.LocalContrastValue5 = 30.0;  // residual contrast
             s.LocalContrastValue24 = 20.0; // clarity
         }},
        {"wavelet levels (level blur and compression)",
         [](LocalAdjustmentSpot& s) {
             s.LocalContrastEnabled = true;
             s.LocalContrastMethod = "wav";
             s.WaveletBlurEnabled = true;
             s.WaveletLevelBlur = 20.0;
             s.WaveletCurve2 = {1.0, 0.0, 0.5, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35};
             s.LocalContrastFlag10 = true; // compression of the levels
         }},
        {"exposure",
         [](LocalAdjustmentSpot& s) {
             s.ExposureEnabled = true;
             s.ExposureCompensation = 0.7;
         }},
        {"exposure with the Laplacian rebuild",
         [](LocalAdjustmentSpot& s) {
             s.ExposureEnabled = true;
             s.ExposureCompensation = 0.7;
             s.ExposureLaplacianThreshold = 20.0;
         }},
        {"shadows/highlights",
         [](LocalAdjustmentSpot& s) {
             s.ShadowsHighlightsEnabled = true;
             s.ShadowsHighlightsMethod = "std";
             s.Shadows = 50;
             s.Highlights = 30;
         }},
        {"tone equalizer",
         [](LocalAdjustmentSpot& s) {
             s.ShadowsHighlightsEnabled = true;
             s.ShadowsHighlightsMethod = "tone";
             s.EqualizerBands = {40, 30, 0, -20, -30};
         }},
        // The inverse tools work on the whole picture outside the spot.
        {"inverse exposure (whole picture)",
         [](LocalAdjustmentSpot& s) {
             s.ExposureEnabled = true;
             s.ExposureCompensation = 0.7;
             s.ExposureFlag3 = true;
         }},
        {"inverse shadows/highlights (whole picture)",
         [](LocalAdjustmentSpot& s) {
             s.ShadowsHighlightsEnabled = true;
             s.ShadowsHighlightsMethod = "std";
             s.Shadows = 50;
             s.ShadowsHighlightsFlag4 = true;
         }},
        {"blur (radius 6)",
         [](LocalAdjustmentSpot& s) {
             s.BlurNoiseEnabled = true;
             s.BlurRadius = 6.0;
         }},
        {"blur by the cosine transform (radius 40)",
         [](LocalAdjustmentSpot& s) {
             s.BlurNoiseEnabled = true;
             s.BlurRadius = 40.0;
         }},
        {"luminance noise",
         [](LocalAdjustmentSpot& s) {
             s.BlurNoiseEnabled = true;
             s.BlurRadius = 1.0;
             s.BlurNoiseInt2 = 30;
         }},
        {"film grain",
         [](LocalAdjustmentSpot& s) {
             s.BlurNoiseEnabled = true;
             s.BlurRadius = 1.0;
             s.BlurNoiseInt8 = 30;
         }},
        {"median 5 x 5",
         [](LocalAdjustmentSpot& s) {
             s.BlurNoiseEnabled = true;
             s.BlurMethod = "med";
             s.MedianSize = "55";
         }},
        {"guided filter",
         [](LocalAdjustmentSpot& s) {
             s.BlurNoiseEnabled = true;
             s.BlurMethod = "guid";
             s.BlurNoiseInt5 = 10;
         }},
        {"impulse noise",
         [](LocalAdjustmentSpot& s) {
             s.BlurNoiseEnabled = true;
             s.BlurRadius = 1.0;
             s.ImpulseNoiseThreshold = 40;
         }},
        {"denoise (luminance, chroma, cosine detail)",
         [](LocalAdjustmentSpot& s) {
             s.BlurNoiseEnabled = true;
             s.BlurRadius = 1.0;
             s.DenoiseChromaFine = 60.0;
             s.DenoiseLuminanceDetail = 40.0;
             s.BlurNoiseWaveletCurve1 = {1.0, 0.0, 0.2, 0.35, 0.35, 1.0, 0.2, 0.35, 0.35};
         }},
        {"sharpening",
         [](LocalAdjustmentSpot& s) {
             s.SharpenEnabled = true;
             s.SharpenRadius = 1.0;
         }},
        {"dehaze",
         [](LocalAdjustmentSpot& s) {
             s.RetinexEnabled = true;
             s.DehazeStrength = 50;
         }},
        {"retinex with chroma",
         [](LocalAdjustmentSpot& s) {
             s.RetinexEnabled = true;
             s.RetinexValue1 = 60.0;
             s.RetinexValue2 = 30.0;
         }},
    };
    const LabPlanes picture = spotToolPicture();
    LocalAdjustmentSpot empty;
    empty.SpotFlag4 = false; // no colour-shift step
    const int ex = static_cast<int>(std::lround(500.0 * 2000.0 / kSpotToolWidth));
    const int ey = static_cast<int>(std::lround(500.0 * 2000.0 / kSpotToolHeight));
    empty.Extents = {ex, ex, ey, ey};
    const double plain = spotMilliseconds(empty, picture, repeat);
    const double copy = planeCopyMilliseconds(1000, 1000);
    std::printf("spot tools, one 1000 x 1000 spot at full size (the spot with no tool %.2f ms, a plain copy of its "
                "three planes %.2f ms):\n",
                plain, copy);
    // Then the colour tools as the render tests set them, and the inverse
    // colour and light (the whole picture but the spot's core).
    std::vector<Tool> all(std::begin(tools), std::end(tools));
    for (const ColourSpotTool& colour : colourSpotTools) {
        all.push_back({colour.name, colour.setUp});
    }
    all.push_back({"colour and light, inverse (2000 x 1600)", [](LocalAdjustmentSpot& s) {
                       s.ColorLightEnabled = true;
                       s.ColorLightFlag4 = true;
                       s.Chroma = -60;
                   }});
    for (const Tool& tool : all) {
        LocalAdjustmentSpot spot = empty;
        tool.set(spot);
        const double added = spotMilliseconds(spot, picture, repeat) - plain;
        std::printf("  %-46s %8.2f ms  / plane copy %6.1f\n", tool.name, added, added / copy);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::string photoPath;
    std::string recordPath;
    int repeat = 3;
    bool stages = false;
    bool pooled = true;
    bool spotToolsOnly = false;
    bool spots = true;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--stages") {
            stages = true;
        } else if (arg == "--spot-tools") {
            spotToolsOnly = true;
        } else if (arg == "--no-spots") {
            spots = false;
        } else if (arg == "--no-pool") {
            pooled = false;
        } else {
            positional.push_back(arg);
        }
    }
    if (!positional.empty() && positional[0] != "-") {
        photoPath = positional[0];
    }
    if (positional.size() > 1) {
        recordPath = positional[1];
    }

    initialiseEngine();
    if (spotToolsOnly) {
        timeSpotTools(repeat);
        return 0;
    }

    ProcessingSettings record;
    if (!recordPath.empty()) {
        std::string error;
        if (!recordtext::readRecordFile(recordPath, record, &error)) {
            std::fprintf(stderr, "record %s: %s\n", recordPath.c_str(), error.c_str());
            return 1;
        }
    }

    QImage photo;
    if (!loadPhoto(photoPath, photo)) {
        return 1;
    }
    const int width = photo.width();
    const int height = photo.height();
    std::printf("photo %d x %d (%s), record: %s, %d run(s) per size, block pool %s\n", width, height,
                photoPath.c_str(), recordPath.empty() ? "defaults" : recordPath.c_str(), repeat,
                pooled ? "on" : "off");
    if (pooled) {
        blockpool::setLimit(blockpool::limitForPictures(width, height, 2));
    }

    StdImageSource* thumbnail = openSource(photosources::thumbnailPicture(photo), photoPath);
    StdImageSource* preview = openSource(photosources::previewPicture(photo), photoPath);
    StdImageSource* full = openSource(photo, photoPath);
    if (!thumbnail || !preview || !full) {
        return 1;
    }

    if (pooled) {
        // What the window starts on its own thread right after a load.
        const Clock::time_point warmStart = Clock::now();
        int fullWidth = 0;
        int fullHeight = 0;
        full->fullDimensions(fullWidth, fullHeight, 0);
        warmRenderBlocks(fullWidth, fullHeight);
        std::printf("warm-up of the export's blocks (off the render's path in the window): %.1f ms\n",
                    millisecondsSince(warmStart));
    }

    // At the scales the window renders them at.
    const Timing thumbnailTime = render(thumbnail, record, repeat, photosources::thumbnailScale(photo));
    printTiming("thumbnail", thumbnailTime);
    const Timing previewTime = render(preview, record, repeat, photosources::previewScale(photo));
    printTiming("preview", previewTime);

    // The peak of the full-size render alone, above what is already loaded
    // (the decoded photo and the three sources).
    const long residentBefore = statusKilobytes("VmRSS");
    const bool peakReset = resetPeakResident();
    const Timing fullTime = render(full, record, repeat);
    const long peak = statusKilobytes("VmHWM");
    printTiming("full", fullTime);
    if (spots) {
        timeSpotCases(preview, full, record, repeat, previewTime, fullTime);
        timeSpotTools(repeat);
    }

    const double copy = planeCopyMilliseconds(width, height);
    const bool stagesPrinted =
        !stages || printStageShares(full, record, fullTime, rgbStageMilliseconds(photo, repeat), copy, repeat);

    thumbnail->releaseReference();
    preview->releaseReference();
    full->releaseReference();

    std::printf("plane copy (3 float planes %d x %d, read and write once): %.2f ms; full render / copy = %.1f "
                "(best), %.1f (first)\n",
                width, height, copy, fullTime.best / copy, fullTime.first / copy);
    if (repeat > 1) {
        std::printf("first full render %.2f ms, the later ones %.2f ms on average: first / later = %.2f\n",
                    fullTime.first, fullTime.laterMean, fullTime.first / fullTime.laterMean);
    }
    const blockpool::Statistics pool = blockpool::statistics();
    std::printf("block pool: %zu block(s) reused, %zu fresh, %.1f MB kept\n", pool.reused, pool.fresh,
                pool.keptBytes / (1024.0 * 1024.0));

    const double megabyte = 1024.0;
    const double budget = 3.0 * 12.0 * width * height / (1024.0 * 1024.0);
    if (peakReset && peak > 0 && residentBefore > 0) {
        std::printf("peak resident during the full render: %.1f MB, %.1f MB beyond the loaded photo and sources "
                    "(three float images: %.1f MB)\n",
                    peak / megabyte, (peak - residentBefore) / megabyte, budget);
    } else {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("peak resident of the process: %.1f MB (the peak of the full render alone is not available; "
                    "three float images: %.1f MB)\n",
                    usage.ru_maxrss / megabyte, budget);
    }
    return stagesPrinted ? 0 : 1;
}
