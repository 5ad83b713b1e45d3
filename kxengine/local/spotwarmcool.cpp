// The warm/cool shift through CIECAM02: forward under the picture's white
// with the 5000 K reference white, back under the white of the step.
#include "kxengine/local/spotwarmcool.h"

#include <algorithm>

#include "kxengine/colour/appearancemodel.h"
#include "kxengine/colour/labconversions.h"
#include "kxengine/colour/whitebalance.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

namespace kxengine {

namespace {

// A white as 100 (X/Y, 1, Z/Y).
struct White {
    float x;
    float y;
    float z;
};

// illuminantWhitePoint fills X and Z relative to a Y of 1. Scaling by 100 puts the white on the
// same range the pixels have after toModel.
White whiteOf(double temperature, const std::string& setting)
{
    double xWhite = 1.0;
    double zWhite = 1.0;
    illuminantWhitePoint(temperature, setting, xWhite, zWhite);
    return White{static_cast<float>(100.0 * xWhite), 100.f, static_cast<float>(100.0 * zWhite)};
}

// The viewing conditions of one side: Yb 18, the degree of adaptation from
// F 1 and La 400, surround c 0.69 and Nc 1.
constexpr float kYb = 18.f;
constexpr float kDegreeFromSurround = 2.f;
constexpr float kF = 1.f;
constexpr float kLa = 400.f;
constexpr float kC = 0.69f;
constexpr float kNc = 1.f;

// Terms of the forward direction, filled by initViewConditions, except p, which is derived from n
// afterwards.
struct SourceSide {
    float n, d, nbb, ncb, z, aw, wh, flPow025, fl, p;
};

// Terms of the way back. wh and flPow025 have no place here because the inverse starts from J, C
// and h alone.
struct TargetSide {
    float n, d, nbb, ncb, z, aw, fl, p;
};

} // namespace

// Both branches meet at 5000 K for step 0, and the cool side is steeper: step 100 gives 2000 K,
// step -100 gives 9900 K.
int warmCoolTemperature(int step) { return step > 0 ? 5000 - 30 * step : 5000 - 49 * step; }

void warmCoolShift(LabPlanes& lab, int step, double pictureTemperature, const std::string& pictureSetting)
{
    // Step 0 has to leave here. Its target would be 5000 K, which still differs from most picture
    // whites, so running the model would shift the colours.
    if (step == 0 || lab.width <= 0 || lab.height <= 0) {
        return;
    }
    using namespace AppearanceModel;
    const White picture = whiteOf(pictureTemperature, pictureSetting);
    const White target = whiteOf(warmCoolTemperature(step), "Custom");
    const White reference = whiteOf(5000.0, "Custom");

    SourceSide s{};
    initViewConditions(kYb, kDegreeFromSurround, kF, kLa, picture.x, picture.y, picture.z, s.n, s.d, s.nbb, s.ncb,
                       s.z, s.aw, s.wh, s.flPow025, s.fl, kC);
    // Needs s.n, so it has to follow the initialisation; the same holds for t.p and t.n below.
    s.p = chromaExponentTermFor(s.n);
    TargetSide t{};
    initViewConditionsBasic(kYb, kDegreeFromSurround, kF, kLa, target.x, target.y, target.z, t.n, t.d, t.nbb, t.ncb,
                            t.z, t.aw, t.fl);
    t.p = chromaExponentTermFor(t.n);
    const vfloat inverseCz = F2V(1.f / (kC * t.z));

    // Four pixels at a time; a row's last group repeats its last pixel, so
    // every pixel takes the one four-lane road.
    const vfloat toModel = F2V(1.f / 655.35f);
    // Engine XYZ runs to 65535 and the model works on 0 .. 100: 65535 / 655.35 = 100. The result
    // is scaled back by the same number.
    const vfloat fromModel = F2V(655.35f);
    for (int y = 0; y < lab.height; ++y) {
        for (int x0 = 0; x0 < lab.width; x0 += 4) {
            float L[4];
            float A[4];
            float B[4];
            const int count = std::min(4, lab.width - x0);
            for (int k = 0; k < 4; ++k) {
                // With a width of 6 the second group has count 2 and reads x = 4, 5, 5, 5, so
                // nothing beyond the row is touched.
                const int x = x0 + std::min(k, count - 1);
                L[k] = lab.L[y][x];
                A[k] = lab.a[y][x];
                B[k] = lab.b[y][x];
            }
            vfloat X, Y, Z;
            ColorMath::xyzFromLabVec(LVFU(L), LVFU(A), LVFU(B), X, Y, Z);
            vfloat J, C, h, Q, M, sat;
            // The pixels are read under the picture white, with the 5000 K white as reference. Of
            // the six results only J, C and h go on to the inverse.
            jchFromXyzFullVec(J, C, h, Q, M, sat, F2V(s.aw), F2V(s.fl), F2V(s.wh), X * toModel, Y * toModel,
                              Z * toModel, F2V(reference.x), F2V(reference.y), F2V(reference.z), F2V(kC), F2V(kNc),
                              F2V(s.p), F2V(s.nbb), F2V(s.ncb), F2V(s.flPow025), F2V(s.z), F2V(s.d));
            vfloat Xt, Yt, Zt;
            // The same J, C and h are now expressed under the target white, with the target side's
            // own terms; mixing in a term of s would break the pairing.
            xyzFromJchVec(Xt, Yt, Zt, J, C, h, F2V(target.x), F2V(target.y), F2V(target.z), F2V(kNc), F2V(t.p),
                          F2V(t.nbb), F2V(t.ncb), F2V(t.fl), F2V(t.d), F2V(t.aw), inverseCz);
            float outX[4];
            float outY[4];
            float outZ[4];
            STVFU(outX, Xt * fromModel);
            STVFU(outY, Yt * fromModel);
            STVFU(outZ, Zt * fromModel);
            // Only the real pixels are written back; the repeated lanes are dropped.
            for (int k = 0; k < count; ++k) {
                ColorMath::labFromXyz(outX[k], outY[k], outZ[k], lab.L[y][x0 + k], lab.a[y][x0 + k],
                                      lab.b[y][x0 + k]);
            }
        }
    }
}

bool warmCoolSpot(const ImageOps& ops, int spotIndex, LabPlanes& lab)
{
    const std::vector<LocalAdjustmentSpot>& spots = ops.settings->localAdjustments.Spots;
    // The sign is tested first, since a negative index cast to size_t would become a huge number.
    if (spotIndex < 0 || static_cast<std::size_t>(spotIndex) >= spots.size()) {
        return false;
    }
    const WhiteBalanceSettings& balance = ops.settings->whiteBalance;
    warmCoolShift(lab, spots[static_cast<std::size_t>(spotIndex)].WarmCool, balance.Temperature, balance.Setting);
    // true says that the spot exists, not that lab changed: a spot with step 0 also ends here.
    return true;
}

} // namespace kxengine
