// Reference helpers shared by the tone-curve and exposure-builder tests:
// double-precision forms of the sRGB-style pair, a curve defined by a plain
// function, and 16-byte-aligned row storage.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kxengine/LUT.h"
#include "kxengine/colour/colortableset.h"
#include "kxengine/curves/curve.h"

namespace tonecurvetesting {

inline void ensureColourTables()
{
    static const bool done = [] {
        kxengine::ColorMath::initTables();
        return true;
    }();
    (void)done;
}

// The engine's sRGB-style curves (slope 12.9231, offset 0.055, gamma 2.4).
inline double srgbEncode(double x)
{
    return x <= 0.00304 ? 12.9231 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

inline double srgbDecode(double x)
{
    return x <= 0.039286 ? x / 12.9231 : std::pow((x + 0.055) / 1.055, 2.4);
}

// A curve given by a function; for sampling tests.
class FunctionCurve : public kxengine::Curve {
public:
    explicit FunctionCurve(std::function<double(double)> f) : fn(std::move(f)) {}
    double valueAt(double x) const override { return fn(x); }
    void valuesAt(const std::vector<double>& xs, std::vector<double>& ys) const override
    {
        ys.resize(xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            ys[i] = fn(xs[i]);
        }
    }
    bool isPassThrough() const override { return false; }

private:
    std::function<double(double)> fn;
};

// Interpolating lookup of a table with both clip flags, in double.
inline double clippedLookup(const kxengine::LUTf& t, double x)
{
    if (!(x >= 0.0)) {
        return t.data[0];
    }
    if (x > t.getSize() - 2.0) {
        return t.data[t.getSize() - 1];
    }
    const int i = static_cast<int>(x);
    return t.data[i] + (x - i) * (static_cast<double>(t.data[i + 1]) - t.data[i]);
}

// Float rows whose element 0 sits on a 16-byte boundary, plus slack so that a
// test can start at any offset.
class AlignedRow {
public:
    explicit AlignedRow(std::size_t n) : storage(n + 8)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
        shift = ((16 - address % 16) % 16) / sizeof(float);
    }
    float* data() { return storage.data() + shift; }
    float& operator[](std::size_t i) { return data()[i]; }

private:
    std::vector<float> storage;
    std::size_t shift = 0;
};

// A regular expression that matches text literally.
inline std::string literalPattern(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace tonecurvetesting
