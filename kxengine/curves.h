// Tone curve: a user curve sampled into 65536 floats over linear engine values
// 0..65535, and the ways of applying it to an RGB triple.
// Shared rules of every apply form: r, g, b are linear 0..65535; a triple
// whose three inputs all lie outside 0..65535 is left exactly as it was, and
// as soon as one lies inside, all three are written. Every form needs a filled
// curve. The batch forms process [start, end) of three rows with the same
// address remainder modulo 16 and give the single-triple results, except for
// inputs strictly between 65534 and 65535, where their 4-lane lookup
// interpolates the last segment.
#pragma once

#include <cstddef>
#include <string>

#include "kxengine/LUT.h"

namespace kxengine {

class Curve;
// Defined with the perceptual mode in kxengine/curves/perceptualtonecurve.h.
struct PerceptualApplyState;

// The values are the parameter record's curve-mode codes.
enum class CurveApplyMode : int {
    Standard = 0,
    Weighted = 1,
    KeepHue = 2,
    SaturationValueBlend = 3,
    Luminance = 4,
    Perceptual = 5,
};

class ToneCurve {
public:
    ToneCurve() = default;
    virtual ~ToneCurve();

    ToneCurve(const ToneCurve&) = default;
    ToneCurve& operator=(const ToneCurve&) = default;

    // Frees an owned table and returns to the empty state (no curve).
    void clear();

    // Fills the table from the curve. gamma picks the curve's domain:
    // <= 0 or 1 linear, 2.4 sRGB-encoded through the colour table set, any
    // other value a gamma curve with a linear toe (offset 0.055).
    void sampleCurve(const Curve& curve, float gamma);

    // Single-triple forms, in place.
    void applyWeighted(float& r, float& g, float& b) const;
    void applyKeepingHue(float& r, float& g, float& b) const;
    void applySaturationValueBlend(float& r, float& g, float& b) const;
    void applyLuminance(float& r, float& g, float& b) const;

    // Batch forms over one row each of r, g and b.
    void applyStandardRows(std::size_t start, std::size_t end, float* r, float* g, float* b) const;
    void applyWeightedRows(std::size_t start, std::size_t end, float* r, float* g, float* b) const;
    void applyKeepingHueRows(std::size_t start, std::size_t end, float* r, float* g, float* b) const;
    // Four pixels at a time, each as applySaturationValueBlend gives it.
    void applySaturationValueBlendRows(std::size_t start, std::size_t end, float* r, float* g, float* b) const;

    // Perceptual mode (kxengine/curves/perceptualtonecurve.cpp): prepare once
    // per render for the job's working space after filling, then apply rows.
    void preparePerceptualState(PerceptualApplyState& state, const std::string& workingSpace) const;
    void applyPerceptualRows(std::size_t start, std::size_t end, float* r, float* g, float* b,
                             const PerceptualApplyState& state) const;

    // Tile form (kxengine/curves/tonecurvetile.cpp): rows [rowStart, rowEnd)
    // of colEnd - colStart samples, tileRowStride apart, from r, g, b (which
    // already address the first sample); mode is a CurveApplyMode code, and
    // any other value changes nothing. state serves the perceptual mode only.
    static constexpr int tileRowStride = 112;
    void applyToTile(int mode, float* r, float* g, float* b, int rowStart, int rowEnd, int colStart, int colEnd,
                     const PerceptualApplyState* state) const;

    // Entry i is the output for linear input i; empty (size 0) means no curve.
    LUTf lutToneCurve;
};

// The camera profile's tone curve; behaves exactly like ToneCurve.
class AdobeToneCurve : public ToneCurve {
public:
    AdobeToneCurve() = default;
    ~AdobeToneCurve() override;

    AdobeToneCurve(const AdobeToneCurve&) = default;
    AdobeToneCurve& operator=(const AdobeToneCurve&) = default;
};

} // namespace kxengine
