// The RGB stage's exposure and tone-table tools, in chain order: highlight
// compression with exposure, the shadow table, the out-of-gamut clamp and the
// tone table with its histogram. Engine RGB values (0..65535, any float may
// occur). Each has a per-pixel form, the rule, and a tile form over rows of
// width samples, stride apart, that takes four pixels a step where the rule
// allows and gives the same values.
#pragma once

#include "kxengine/LUT.h"

namespace kxengine {

// Exposure constants of one call of the stage, from the compensation ec
// (EV), the highlight compression hc and its threshold ht.
struct HighlightCompression {
    float e; // 2^ec
    float k; // compression strength
    float s; // the compression shoulder
};

HighlightCompression highlightCompressionFor(double ec, int hc, int ht);

// Every channel's factor (the highlight table below 65535, the compression
// curve at and above it) is averaged, and the mean scales all three.
void compressHighlights(const LUTf& highlightTable, const HighlightCompression& hc, float& r, float& g, float& b);
void compressHighlightsTile(const LUTf& highlightTable, const HighlightCompression& hc, float* r, float* g, float* b,
                            int width, int height, int stride);

// True when the step multiplies every pixel by exactly 1: a table of ones
// with no exposure and no compression (the application's usual case), so
// the stage may skip it without changing a bit.
bool highlightCompressionIsIdentity(const LUTf& highlightTable, const HighlightCompression& hc);

// The three channels scaled by the shadow table at the pixel's fixed-weight
// luminance (index limited to 0..65535).
void applyShadowTable(const LUTf& shadowTable, float& r, float& g, float& b);
void applyShadowTableTile(const LUTf& shadowTable, float* r, float* g, float* b, int width, int height, int stride);

// Negative channels become 0; a pixel then above 65535 is clipped hue-stably.
void clampOutOfGamut(float& r, float& g, float& b);
void clampOutOfGamutTile(float* r, float* g, float* b, int width, int height, int stride);

// Histogram of the tone table's input: bins of 65536 >> shift values of the
// encoded, luminance-weighted pixel. Empty (size 0) means none.
struct ToneTableHistogram {
    LUT<unsigned>* counts = nullptr;
    int shift = 0;
    float weights[3] = {0.f, 0.f, 0.f};
};

// floor(log2(65536 / size)), never below 0.
int histogramShiftFor(unsigned size);

// Counts one pixel of the tone table's input (histogram.counts not null).
void countToneTableInput(const ToneTableHistogram& histogram, float r, float g, float b);

// Counts the pixel (when a histogram is given), then each channel becomes
// the table at its value limited to 0..65535; a pixel with all three
// channels outside 0..65535 keeps its values.
void applyToneTable(const LUTf& toneTable, const ToneTableHistogram& histogram, float& r, float& g, float& b);
void applyToneTableTile(const LUTf& toneTable, const ToneTableHistogram& histogram, float* r, float* g, float* b,
                        int width, int height, int stride);

} // namespace kxengine
