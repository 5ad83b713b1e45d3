// The RGB stage as a default-record render calls it: the tables that every
// application render builds, made once, and one stage run from a working
// picture into a Lab picture of its size. Shared by the benchmarks that
// time the stage alone or next to whole renders.
#pragma once

#include "kxengine/curves/dngcameraprofile.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/curves.h"
#include "kxengine/curves/colorgradientcurve.h"
#include "kxengine/curves/exposuretonecurves.h"
#include "kxengine/curves/lookupcurves.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace benchsupport {

class DefaultRgbStage {
public:
    DefaultRgbStage() : ops(&record)
    {
        using namespace kxengine;
        const ExposureSettings& e = record.exposure;
        LUTu histogram(65536, 0, true), preCurve;
        buildExposureToneCurves(e.exposure_Compensation, e.Black / 65535.0, e.HighlightCompr,
                                e.HighlightComprThreshold, e.ShadowCompr, e.Brightness, e.Contrast,
                                e.ToneCurvePoints1, e.ToneCurvePoints2, histogram, highlight, shadow, tone, preCurve,
                                user1, user2, 1);
        buildChannelCurveLut(record.rgbCurves.RedCurve, red, 1);
        buildChannelCurveLut(record.rgbCurves.GreenCurve, green, 1);
        buildChannelCurveLut(record.rgbCurves.BlueCurve, blue, 1);
        DngCameraProfile::createApplyState(profileState);
    }
    ~DefaultRgbStage() { kxengine::DngCameraProfile::destroyApplyState(profileState); }
    DefaultRgbStage(const DefaultRgbStage&) = delete;
    DefaultRgbStage& operator=(const DefaultRgbStage&) = delete;

    // lab must have the picture's size.
    void run(const kxengine::Imagefloat* working, kxengine::LabPlanes* lab)
    {
        const kxengine::ExposureSettings& e = record.exposure;
        double m1 = 0, m2 = 0, m3 = 0;
        float wr = -9000.f, wg = 0.f, wb = 0.f;
        kxengine::ToneCurveHistogram noHistogram;
        ops.rgbStage(working, lab, nullptr, highlight, shadow, tone, e.Saturation, red, green, blue, 0.3f, 0.2f,
                     colorCurve, opacityCurve, false, toning, toning2, user1, user2, bwBefore, bwAfter, m1, m2, m3, wr,
                     wg, wb, e.exposure_Compensation, e.HighlightCompr, e.HighlightComprThreshold, nullptr,
                     profileState, noHistogram, 2, false);
    }

private:
    kxengine::ProcessingSettings record;
    kxengine::ImageOps ops;
    kxengine::LUTf highlight{65536, kxengine::LUT_CLIP_BELOW | kxengine::LUT_CLIP_ABOVE};
    kxengine::LUTf shadow{65536, kxengine::LUT_CLIP_BELOW | kxengine::LUT_CLIP_ABOVE};
    kxengine::LUTf tone{65536, 0};
    kxengine::LUTf red, green, blue, toning, toning2;
    kxengine::ToneCurve user1, user2, bwBefore, bwAfter;
    kxengine::ColorGradientCurve colorCurve;
    kxengine::OpacityCurve opacityCurve;
    kxengine::DngProfileApplyState profileState{};
};

} // namespace benchsupport
