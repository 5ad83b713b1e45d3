// The global colour tables and their one-time fill. Entries are computed in
// double precision and stored as floats.
#include "kxengine/colour/colortableset.h"

#include <cmath>

#include "kxengine/colour/colorconstants.h"
#include "kxengine/core/assertion.h"
#include "kxengine/core/engineoptions.h"

namespace kxengine {

// Defined from entry 218 down to entry 0, so static initialisation builds them
// in that order and the exit-time destructors run the other way.
namespace ColorMath {
// Owns the storage of the global transfer tables, gives them entry numbers and computes their
// contents. The tables start empty; initTables allocates the working ones, then evaluates each
// curve at i / 65535 for 65536 indices, and has the Munsell lines filled after that. The helpers
// split the work: gammaEncode and gammaDecode evaluate a curve description, and the two fill
// templates decide how the result is scaled and rounded. ColorTableSet::entry only returns
// references, so before initTables has run it yields empty tables.
LUTf cubeRootTable;           // 218
LUTf lightnessTable;          // 217
LUTf srgbEncodeClipTable;     // 216
} // namespace ColorMath
namespace {
LUTf unusedEntry215, unusedEntry214;
}
namespace ColorMath {
LUTf srgbDecodeTable;         // 213
LUTf srgbDecodeUnitTable;     // 212
LUTf srgbEncodeTable;         // 211
LUTf srgbEncodeUnitTable;     // 210
} // namespace ColorMath
namespace {
LUTf unusedEntry209;
}
namespace ColorMath {
LUTf gamma22EncodeTable;      // 208
} // namespace ColorMath
namespace {
LUTf unusedEntry207;
}
namespace ColorMath {
LUTf denoiseGammaEncodeTable; // 206
LUTf denoiseGammaDecodeTable; // 205
} // namespace ColorMath
namespace {
LUTf unusedEntry204, unusedEntry203;
}
namespace ColorMath {
LUTf gamma13EncodeTable;      // 202
} // namespace ColorMath
namespace {
LUTf unusedEntry201, unusedEntry200, unusedEntry199, unusedEntry198, unusedEntry197;
}
namespace ColorMath {
LUTf munsellHueTables[munsellLineCount]; // 0 … 196
// Null until initTables has run; the check there relies on this to tell a first start-up from a
// repeated one.
cmsToneCurve* linearToneCurve = nullptr;
} // namespace ColorMath

const LUTf& ColorTableSet::entry(int index)
{
    // Listed in ascending entry number, the reverse of the definitions above. Position 0 is entry
    // 197, so entry 202 is position 5, gamma13EncodeTable. An insertion or a swap here shifts what
    // the numbers mean.
    static const LUTf* const workingEntries[entryCount - firstWorkingEntry] = {
        &unusedEntry197, &unusedEntry198, &unusedEntry199, &unusedEntry200, &unusedEntry201,
        &ColorMath::gamma13EncodeTable, &unusedEntry203, &unusedEntry204,
        &ColorMath::denoiseGammaDecodeTable, &ColorMath::denoiseGammaEncodeTable, &unusedEntry207,
        &ColorMath::gamma22EncodeTable, &unusedEntry209, &ColorMath::srgbEncodeUnitTable,
        &ColorMath::srgbEncodeTable, &ColorMath::srgbDecodeUnitTable, &ColorMath::srgbDecodeTable,
        &unusedEntry214, &unusedEntry215, &ColorMath::srgbEncodeClipTable,
        &ColorMath::lightnessTable, &ColorMath::cubeRootTable,
    };
    KX_ASSERT(index >= 0 && index < entryCount);
    if (index < firstWorkingEntry) {
        return ColorMath::munsellHueTables[index];
    }
    return *workingEntries[index - firstWorkingEntry];
}

namespace ColorMath {

namespace {

constexpr int workingSize = 65536;
constexpr double fullScale = 65535.0;
constexpr double labScaleD = 327.68;
// CIE ε = 216/24389: the Lab functions are linear up to here (index 580).
constexpr double labEpsilon = 216.0 / 24389.0;

// encodeThreshold is compared with the linear value, decodeThreshold with the encoded one. For an
// invertible pair the second is slope times the first: for srgbCurve 12.9231 × 0.00304 ≈ 0.039286.
struct GammaCurve {
    double gamma;
    double slope;
    double offset;
    double encodeThreshold;
    double decodeThreshold;
};

constexpr GammaCurve srgbCurve{2.4, 12.9231, 0.055, 0.00304, 0.039286};
// Only encoded: their decode thresholds are never used.
constexpr GammaCurve gamma22Curve{2.2, 4.5, 0.0954, 0.0176, 0.0};
constexpr GammaCurve gamma13Curve{1.3, 2.0, 0.009968, 0.016613, 0.0};

// The curves have static storage, so the returned reference stays valid for the lambdas in
// initTables that capture it.
const GammaCurve& denoiseCurve(int choice)
{
    static constexpr GammaCurve curves[3] = {
        {2.6, 11.0, 0.086603, 0.004921, 0.054127},
        {4.1, 5.0, 0.478793, 0.03089, 0.154449},
        {5.5, 10.0, 0.593503, 0.013189, 0.131889},
    };
    return curves[(choice == 0 || choice == 1) ? choice : 2];
}

// exp(log(x) / gamma) is x^(1/gamma). The linear branch also takes x = 0, which keeps log away
// from zero. With srgbCurve the threshold lies at 0.00304 × 65535 ≈ 199.2, so indices 0 to 199 are
// linear and 200 is the first on the power curve.
double gammaEncode(const GammaCurve& c, double x)
{
    return x <= c.encodeThreshold ? c.slope * x : (1.0 + c.offset) * std::exp(std::log(x) / c.gamma) - c.offset;
}

// Inverts gammaEncode branch by branch. An input of 1 gives (1 + offset) / (1 + offset) = 1, so
// full scale maps to full scale.
double gammaDecode(const GammaCurve& c, double x)
{
    return x <= c.decodeThreshold ? x / c.slope : std::exp(std::log((x + c.offset) / (1.0 + c.offset)) * c.gamma);
}

double unitX(int i)
{
    return static_cast<double>(i) / fullScale;
}

template<typename Curve>
void fillFullScale(LUTf& table, Curve curve)
{
    // Scales in double and rounds to float once, unlike the unit and full-scale pair below, which
    // rounds before scaling.
    for (int i = 0; i < workingSize; ++i) {
        table.data[i] = static_cast<float>(curve(unitX(i)) * fullScale);
    }
}

// The unit values go into both tables and the full-scale one is then scaled
// in single precision, so it is exactly the unit table times 65535.f.
template<typename Curve>
void fillUnitAndSinglePrecisionFull(LUTf& unit, LUTf& full, Curve curve)
{
    for (int i = 0; i < workingSize; ++i) {
        const float v = static_cast<float>(curve(unitX(i)));
        unit.data[i] = v;
        full.data[i] = v;
    }
    for (int i = 0; i < workingSize; ++i) {
        full.data[i] *= 65535.f;
    }
}

} // namespace

void initTables()
{
    LUTf* const plainTables[] = {
        &gamma13EncodeTable, &denoiseGammaDecodeTable, &denoiseGammaEncodeTable, &gamma22EncodeTable,
        &srgbEncodeUnitTable, &srgbEncodeTable, &srgbDecodeUnitTable, &srgbDecodeTable,
    };
    // Storage has to exist before the loops and fill helpers below write through data.
    for (LUTf* table : plainTables) {
        table->allocate(workingSize, 0);
    }
    lightnessTable.allocate(workingSize, LUT_CLIP_BELOW);
    cubeRootTable.allocate(workingSize, LUT_CLIP_BELOW);

    // CIE f is not zero at black: index 0 stores 16/116 × 327.68 ≈ 45.2, and index 65535 stores
    // 327.68.
    for (int i = 0; i < workingSize; ++i) {
        const double x = unitX(i);
        cubeRootTable.data[i] =
            static_cast<float>((x > labEpsilon ? std::cbrt(x) : (x * kappa + 16.0) / 116.0) * labScaleD);
    }
    // Both branches give L* = 8 at the switch, since 216/24389 × 24389/27 = 8, so the curve has no
    // step there. Index 65535 stores 100 × 327.68 = 32768.
    for (int i = 0; i < workingSize; ++i) {
        const double x = unitX(i);
        lightnessTable.data[i] =
            static_cast<float>((x > labEpsilon ? 116.0 * std::cbrt(x) - 16.0 : x * kappa) * labScaleD);
    }

    fillUnitAndSinglePrecisionFull(srgbEncodeUnitTable, srgbEncodeTable,
                                   [](double x) { return gammaEncode(srgbCurve, x); });
    // Has to follow the allocation of srgbEncodeTable, because the view takes over that table's
    // data rather than computing its own.
    srgbEncodeClipTable.shareDataFrom(srgbEncodeTable, LUT_CLIP_BELOW | LUT_CLIP_ABOVE);
    fillUnitAndSinglePrecisionFull(srgbDecodeUnitTable, srgbDecodeTable,
                                   [](double x) { return gammaDecode(srgbCurve, x); });

    // The choice is read only here; changing the option later has no effect on the tables until
    // initTables runs again.
    const int choice = engineOptions ? engineOptions->denoiseGammaChoice : EngineOptions().denoiseGammaChoice;
    const GammaCurve& denoise = denoiseCurve(choice);
    fillFullScale(denoiseGammaEncodeTable, [&denoise](double x) { return gammaEncode(denoise, x); });
    fillFullScale(denoiseGammaDecodeTable, [&denoise](double x) { return gammaDecode(denoise, x); });

    fillFullScale(gamma22EncodeTable, [](double x) { return gammaEncode(gamma22Curve, x); });
    fillFullScale(gamma13EncodeTable, [](double x) { return gammaEncode(gamma13Curve, x); });

    fillMunsellTables();

    // A second start-up would otherwise leak the first curve.
    if (linearToneCurve) {
        cmsFreeToneCurve(linearToneCurve);
    }
    // The null context selects Little CMS's global context.
    linearToneCurve = cmsBuildGamma(nullptr, 1.0);
}

} // namespace ColorMath
} // namespace kxengine
