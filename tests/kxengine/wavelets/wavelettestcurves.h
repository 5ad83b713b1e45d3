// The nine curves of a wavelet group, built as the final stage builds them.
#pragma once

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/waveletsettings.h"

struct WaveletGroupCurves {
    kxengine::WavCurve level, denoise, denoise2;
    kxengine::Wavblcurve blur;
    kxengine::WavOpacityCurveRG rg;
    kxengine::WavOpacityCurveSH sh;
    kxengine::WavOpacityCurveBY by;
    kxengine::WavOpacityCurveW w;
    kxengine::WavOpacityCurveWL wl;

    void build(const kxengine::WaveletSettings& group)
    {
        group.buildCurves(level, denoise, denoise2, blur, rg, sh, by, w, wl);
    }
};
