// Text and picture measures of the colour-appearance stage's set-up.
#include "kxengine/tools/appearancesetup.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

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

namespace {

// appearanceLightnessWeight of four lightnesses: the first band that holds
// each, so the bands are walked from the last.
vfloat lightnessWeights4(vfloat lStar)
{
    vfloat w = F2V(0.97f);
    for (int i = static_cast<int>(std::size(lightnessWeights)) - 1; i >= 0; --i) {
        w = vself(lStar <= F2V(lightnessWeights[i].upTo), F2V(lightnessWeights[i].weight), w);
    }
    return w;
}

// The weighted lightness and its brightness position of count pixels, four at
// a time where they can.
void weightedRow(const float* L, int count, float* weighted, float* bright)
{
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const vfloat l = LVFU(L + x);
        const vfloat v = l * lightnessWeights4(l / F2V(327.68f));
        STVFU(weighted + x, v);
        STVFU(bright + x, vself(v > F2V(0.f), vsqrtf(v / F2V(32768.f)) * F2V(32768.f), F2V(0.f)));
    }
    for (; x < count; ++x) {
        const float v = L[x] * appearanceLightnessWeight(L[x] / 327.68f);
        weighted[x] = v;
        bright[x] = v > 0.f ? sqrtf1(v / 32768.f) * 32768.f : 0.f;
    }
}

// countInto over rows, into two tallies (even and odd pixels) so that
// neighbours in one bin do not wait on each other's count; their sums are
// the counts countInto makes. A table without storage counts nothing.
class RowTally {
public:
    explicit RowTally(const LUTu& table)
        : last(table.getSize() ? static_cast<float>(table.getUpperBound()) : 0.f),
          even(table.getSize()), odd(table.getSize())
    {
    }

    void count(const float* position, int n)
    {
        if (even.empty()) {
            return;
        }
        int x = 0;
        for (; x + 2 <= n; x += 2) {
            ++even[bin(position[x])];
            ++odd[bin(position[x + 1])];
        }
        if (x < n) {
            ++even[bin(position[x])];
        }
    }

    void addInto(LUTu& table) const
    {
        for (std::size_t i = 0; i < even.size(); ++i) {
            table.data[i] += even[i] + odd[i];
        }
    }

private:
    unsigned bin(float position) const { return histogramBin(position, last); }

    float last;
    std::vector<unsigned> even;
    std::vector<unsigned> odd;
};

} // namespace

float measureAppearanceLightness(const LabPlanes& lab, LUTu& lightness, LUTu& brightness)
{
    lightness.clear();
    brightness.clear();
    std::vector<float> rows(2 * static_cast<std::size_t>(std::max(lab.width, 0)));
    float* const weighted = rows.data();
    float* const bright = weighted + lab.width;
    RowTally lightnessTally(lightness);
    RowTally brightnessTally(brightness);
    double sum = 0.0;
    for (int y = 0; y < lab.height; ++y) {
        weightedRow(lab.L[y], lab.width, weighted, bright);
        lightnessTally.count(weighted, lab.width);
        brightnessTally.count(bright, lab.width);
        for (int x = 0; x < lab.width; ++x) {
            sum += weighted[x];
        }
    }
    lightnessTally.addInto(lightness);
    brightnessTally.addInto(brightness);
    const double n = static_cast<double>(lab.width) * static_cast<double>(lab.height);
    return n > 0.0 ? static_cast<float>(sum / n / 327.68) : 0.f;
}

} // namespace kxengine
