// Edge-preserving tone mapping: local compression of the lightness of a Lab
// picture (or the brightness Q of the appearance planes, or one local spot)
// with a matching change of the colour channels (a, b or M). Engine units;
// the plane is scaled to about 0 … gamma for the mapping and back.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "kxengine/core/appearanceplanes.h"
#include "kxengine/core/engineoptions.h"
#include "kxengine/core/hugepageadvice.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/tools/edgepreservingtonemapping.h"

namespace kxengine {

namespace {

EdgePreservingToneMapValues valuesOf(const ProcessingSettings& settings, int iterates, double skip)
{
    const EpdSettings& epd = settings.edgePreservingToneMap;
    return edgePreservingToneMapValues(epd.Strength, epd.Gamma, epd.EdgeStopping, epd.Scale, epd.ReweightingIterates,
                                       settings.localContrast.Enabled, iterates, skip);
}

// Smallest and largest finite sample of the rows, from the first finite one;
// false when there is none.
bool finiteRange(float* const* rows, int width, int height, float& smallest, float& largest)
{
    bool found = false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float v = rows[y][x];
            if (!std::isfinite(v)) {
                continue;
            }
            if (!found) {
                smallest = largest = v;
                found = true;
            }
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
    }
    return found;
}

// The rows as one block of width × height samples, or null when they lie
// apart.
float* oneBlock(float* const* rows, int width, int height)
{
    for (int y = 1; y < height; ++y) {
        if (rows[y] != rows[0] + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)) {
            return nullptr;
        }
    }
    return rows[0];
}

// Scales the rows by `to` and maps them; returns the mapped samples, row
// after row, or null when the mapping has no pivot: the rows are then as
// they were. The scaled samples go to the mapper's input plane, so the rows
// change only once the mapping is sure to succeed; rows that are one block
// take the mapping where they lie (a failure of a later pass brings them
// back through `back`, up to rounding), others through a copy that `copy`
// keeps, left uninitialised until written so that a full-size plane can be
// had on huge pages.
template <typename To, typename Back>
const float* mapScaledRows(float* const* rows, int width, int height, const EdgePreservingToneMapValues& values,
                           To to, Back back, std::unique_ptr<float[]>& copy)
{
    PlaneToneMapper mapper(width, height, values);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    float* in = mapper.input();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, ++in) {
            *in = to(rows[y][x]);
        }
    }
    float* samples = oneBlock(rows, width, height);
    const bool inPlace = samples != nullptr;
    if (!inPlace) {
        copy.reset(new float[count]);
        adviseHugePages(copy.get(), count * sizeof(float));
        samples = copy.get();
    }
    const auto bringBack = [&] {
        if (inPlace && mapper.restored()) {
            for (std::size_t i = 0; i < count; ++i) {
                samples[i] = back(samples[i]);
            }
        }
    };
    bool mapped = false;
    try {
        mapped = mapper.map(samples);
    } catch (...) {
        bringBack();
        throw;
    }
    if (!mapped) {
        bringBack();
        return nullptr;
    }
    return samples;
}

} // namespace

EdgePreservingReach ImageOps::edgePreservingReach() const
{
    return edgePreservingReachAt(scale, valuesOf(*settings, 0, 1.0).iterates);
}

void ImageOps::toneMapEdgePreserving(LabPlanes* lab, int iterates, double skip)
{
    if (!settings->edgePreservingToneMap.Enabled || !lab || !lab->L) {
        return;
    }
    const EdgePreservingToneMapValues values = valuesOf(*settings, iterates, skip);
    const int w = lab->width;
    const int h = lab->height;
    float minL = 0.f, maxL = 0.f;
    if (!values.usable || w <= 0 || h <= 0 || !finiteRange(lab->L, w, h, minL, maxL) || maxL == 0.f) {
        return;
    }
    minL = std::min(minL, 0.f);
    const float back = maxL / values.gamma;
    std::unique_ptr<float[]> copy;
    const float* mapped = mapScaledRows(
        lab->L, w, h, values, [&](float L) { return (L - minL) * values.gamma / maxL; },
        [&](float v) { return v * back + minL; }, copy);
    if (!mapped) {
        return;
    }
    for (int y = 0; y < h; ++y) {
        float* L = lab->L[y];
        float* a = lab->a[y];
        float* b = lab->b[y];
        for (int x = 0; x < w; ++x) {
            a[x] *= values.desaturation;
            b[x] *= values.desaturation;
            L[x] = *mapped++ * back + minL;
        }
    }
}

void ImageOps::toneMapAppearanceEdgePreserving(AppearancePlanes* appearance, float aw, float c, int width,
                                               int height, float minQ, float maxQ, int iterates, int skip)
{
    if (!settings->edgePreservingToneMap.Enabled || !appearance || !(c > 0.f)) {
        return;
    }
    const EdgePreservingToneMapValues values = valuesOf(*settings, iterates, skip);
    width = std::min(width, appearance->width);
    height = std::min(height, appearance->height);
    float qWhite = (4.f / c) * (aw + 4.f);
    if (engineOptionsOrDefaults().verbose) {
        std::printf("minQ=%f maxQ=%f  Qpro=%f\n", minQ, maxQ, qWhite);
    }
    if (maxQ > qWhite) {
        qWhite = maxQ;
    }
    if (!values.usable || width <= 0 || height <= 0 || !(qWhite > 0.f) || !std::isfinite(qWhite)) {
        return;
    }
    const float back = qWhite / values.gamma;
    std::unique_ptr<float[]> copy;
    const float* mapped = mapScaledRows(
        appearance->Q, width, height, values, [&](float Q) { return Q * values.gamma / qWhite; },
        [&](float v) { return v * back; }, copy);
    if (!mapped) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        float* Q = appearance->Q[y];
        float* M = appearance->M[y];
        for (int x = 0; x < width; ++x) {
            Q[x] = *mapped++ * back;
            M[x] *= values.desaturation;
        }
    }
}

void ImageOps::toneMapSpotEdgePreserving(int spotIndex, LabPlanes* lab, LabPlanes* out, int iterates, int skip)
{
    // The standard out-of-range error names a missing spot.
    const LocalAdjustmentSpot& spot = settings->localAdjustments.Spots.at(static_cast<std::size_t>(spotIndex));
    if (!lab || !out || !lab->L || !out->L) {
        return;
    }
    const EdgePreservingToneMapValues values = edgePreservingToneMapValues(
        spot.ToneMappingStrength, spot.ToneMappingGamma, spot.ToneMappingEdgeStopping, spot.ToneMappingScale,
        spot.ToneMappingReweighting, settings->localContrast.Enabled, iterates, skip);
    const int w = lab->width;
    const int h = lab->height;
    float minL = 0.f, maxL = 1.f;
    if (!values.usable || w <= 0 || h <= 0 || !finiteRange(lab->L, w, h, minL, maxL)) {
        return;
    }
    minL = std::min(minL, 0.f);
    if (maxL == 0.f) {
        maxL = 1.f;
    }
    std::unique_ptr<float[]> copy;
    const float* mapped = mapScaledRows(
        lab->L, w, h, values, [&](float L) { return (L - minL) / maxL * values.gamma; },
        [&](float v) { return v / values.gamma * maxL + minL; }, copy);
    if (!mapped) {
        return;
    }

    float saturation = values.desaturation +
                       0.3f * values.desaturation * static_cast<float>(spot.ToneMappingSaturation) / 100.f;
    if (saturation == 1.f) {
        saturation = 1.001f;
    }
    // The spot's own lightness keeps the mapped scale; out gets it back in
    // engine units, within out's size.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float L = *mapped++;
            lab->L[y][x] = L;
            if (y < out->height && x < out->width) {
                out->L[y][x] = L * maxL / values.gamma + minL;
                out->a[y][x] = lab->a[y][x] * saturation;
                out->b[y][x] = lab->b[y][x] * saturation;
            }
        }
    }
}

} // namespace kxengine
