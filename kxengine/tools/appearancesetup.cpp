// Text and picture measures of the colour-appearance stage's set-up.
#include "kxengine/tools/appearancesetup.h"

#include <algorithm>
#include <cmath>

#include "kxengine/core/vfloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/tools/histogramcount.h"

namespace kxengine {

namespace {

struct SurroundRow {
    const char* text;
    SurroundFactors scene;
    SurroundFactors viewing;
};

const SurroundRow surrounds[] = {
    {"Average", {0.69f, 1.f}, {0.69f, 1.f}},
    {"Dim", {0.59f, 0.9f}, {0.59f, 0.9f}},
    {"Dark", {0.525f, 0.8f}, {0.525f, 0.8f}},
    {"ExtremelyDark", {0.41f, 0.8f}, {0.41f, 0.8f}},
};

const SurroundRow* surroundRow(const std::string& text)
{
    for (const SurroundRow& row : surrounds) {
        if (text == row.text) {
            return &row;
        }
    }
    return nullptr;
}

// Upper ends (inclusive) of the lightness bands and their weights.
const struct {
    float upTo;
    float weight;
} lightnessWeights[] = {{10.f, 1.f},   {20.f, 0.9f},  {40.f, 0.7f},  {50.f, 0.75f},
                        {60.f, 0.8f},  {70.f, 0.85f}, {80.f, 0.87f}, {85.f, 0.93f}};

// Means below each bound take its Yb; the rest 90.
const struct {
    float below;
    float yb;
} ybByMean[] = {{15.f, 3.f},  {30.f, 5.f},  {40.f, 10.f}, {45.f, 15.f}, {50.f, 18.f}, {55.f, 23.f},
                {60.f, 30.f}, {70.f, 40.f}, {80.f, 60.f}, {90.f, 80.f}};

} // namespace

SurroundFactors sceneSurround(const std::string& text)
{
    const SurroundRow* row = surroundRow(text);
    return row ? row->scene : surrounds[0].scene;
}

SurroundFactors viewingSurround(const std::string& text)
{
    const SurroundRow* row = surroundRow(text);
    return row ? row->viewing : SurroundFactors{1.f, 1.f};
}

float appearanceLightnessWeight(float lStar)
{
    for (const auto& band : lightnessWeights) {
        if (lStar <= band.upTo) {
            return band.weight;
        }
    }
    return 0.97f;
}

float automaticSceneYb(float meanLightness)
{
    for (const auto& row : ybByMean) {
        if (meanLightness < row.below) {
            return row.yb;
        }
    }
    return 90.f;
}

float measureAppearanceLightness(const LabPlanes& lab, LUTu& lightness, LUTu& brightness)
{
    lightness.clear();
    brightness.clear();
    double sum = 0.0;
    for (int y = 0; y < lab.height; ++y) {
        const float* L = lab.L[y];
        for (int x = 0; x < lab.width; ++x) {
            const float weighted = L[x] * appearanceLightnessWeight(L[x] / 327.68f);
            countInto(lightness, weighted);
            countInto(brightness, weighted > 0.f ? sqrtf1(weighted / 32768.f) * 32768.f : 0.f);
            sum += weighted;
        }
    }
    const double n = static_cast<double>(lab.width) * static_cast<double>(lab.height);
    return n > 0.0 ? static_cast<float>(sum / n / 327.68) : 0.f;
}

} // namespace kxengine
