// The transform stage's predicates and whether the stage runs at all.

#include <cctype>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "kxengine/ops/imageops.h"
#include "kxengine/params/processingsettings.h"

using namespace kxengine;

namespace {

// Which predicates hold, in the order of the record's corrections.
struct Expected {
    bool chromaticAberration;
    bool distortion;
    bool rotation;
    bool perspective;
    bool graduatedFilter;
    bool postCropVignette;
    bool vignetting;
    bool profileFile;
    bool lensDatabase;
    // Not simply the OR of the fields above: the lens database row expects lensDatabase true and
    // this false.
    bool anyChange;
};

// One row of the table. The name also becomes the suffix of the test's name, where every character
// that is not a letter or digit turns into an underscore, so two names must still differ after
// that.
struct PredicateCase {
    const char* name;
    // Applied to a default-constructed record, so a row sets only the values that depart from the
    // defaults.
    std::function<void(ProcessingSettings&)> change;
    Expected expected;
};

const Expected none{false, false, false, false, false, false, false, false, false, false};

// Takes the expectation by value, so none itself stays all false. It sets anyChange along with the
// field, which suits only those corrections that make the stage run by themselves.
Expected with(Expected e, bool Expected::*field)
{
    e.*field = true;
    e.anyChange = true;
    return e;
}

const PredicateCase predicateCases[] = {
    {"defaults", [](ProcessingSettings&) {}, none},
    {"red aberration", [](ProcessingSettings& s) { s.caCorrection.Red = 0.002; },
     with(none, &Expected::chromaticAberration)},
    {"blue aberration below the threshold", [](ProcessingSettings& s) { s.caCorrection.Blue = 1e-16; }, none},
    {"distortion", [](ProcessingSettings& s) { s.distortion.Amount = -0.1; }, with(none, &Expected::distortion)},
    {"rotation", [](ProcessingSettings& s) { s.rotation.Degree = 2.0; }, with(none, &Expected::rotation)},
    {"simple perspective", [](ProcessingSettings& s) { s.perspective.Vertical = 5.0; },
     with(none, &Expected::perspective)},
    {"simple perspective NaN", [](ProcessingSettings& s) { s.perspective.Horizontal = std::nan(""); },
     with(none, &Expected::perspective)},
    {"simple method ignores camera values", [](ProcessingSettings& s) { s.perspective.CameraYaw = 3.0; }, none},
    {"camera perspective with only the focal length",
     [](ProcessingSettings& s) {
         // Focal length and crop factor merely describe the camera; under this method they do not
         // count as a correction until an angle or a shift is set.
         s.perspective.Method = "camera_based";
         s.perspective.CameraFocalLength = 35.0;
         s.perspective.CameraCropFactor = 1.5;
     },
     none},
    {"camera perspective with a projection shift",
     [](ProcessingSettings& s) {
         s.perspective.Method = "camera_based";
         s.perspective.ProjectionShiftVertical = 1.0;
     },
     with(none, &Expected::perspective)},
    {"unknown perspective method", [](ProcessingSettings& s) {
         // The same Vertical of 5.0 counts under the default method, so it is the unrecognised
         // method name that switches the correction off.
         s.perspective.Method = "auto";
         s.perspective.Vertical = 5.0;
     },
     none},
    {"graduated filter", [](ProcessingSettings& s) { s.graduatedFilter.Enabled = true; },
     with(none, &Expected::graduatedFilter)},
    {"graduated filter of strength 0",
     [](ProcessingSettings& s) {
         // The row before shows that Enabled is enough with the default strength, so here the zero
         // strength alone makes the predicate false.
         s.graduatedFilter.Enabled = true;
         s.graduatedFilter.Strength = 0.0;
     },
     none},
    {"post-crop vignette", [](ProcessingSettings& s) { s.pcVignette.Enabled = true; },
     with(none, &Expected::postCropVignette)},
    {"post-crop vignette of strength 0",
     [](ProcessingSettings& s) {
         s.pcVignette.Enabled = true;
         s.pcVignette.Strength = 0.0;
     },
     none},
    {"vignetting", [](ProcessingSettings& s) { s.vignetting.Amount = -20; }, with(none, &Expected::vignetting)},
    {"profile mode without a file", [](ProcessingSettings& s) { s.lensProf.LcMode = 3; }, none},
    {"profile mode with a file",
     [](ProcessingSettings& s) {
         // The mode needs a file name to count: the row before sets the same mode without one and
         // expects nothing.
         s.lensProf.LcMode = 3;
         s.lensProf.LcpFile = "lens.lcp";
     },
     with(none, &Expected::profileFile)},
    // The database holds no lens, so the mode alone does not make the stage run.
    {"lens database mode", [](ProcessingSettings& s) { s.lensProf.LcMode = 1; },
     [] {
         // Built by hand because with() would also set anyChange, which has to stay false here.
         Expected e = none;
         e.lensDatabase = true;
         return e;
     }()},
};

class GeometryPredicates : public testing::TestWithParam<PredicateCase> {};

} // namespace

TEST_P(GeometryPredicates, FromTheRecord)
{
    const PredicateCase& c = GetParam();
    ProcessingSettings record;
    c.change(record);
    // The ops object is given the record's address, so the change is applied first and the record
    // outlives it.
    const ImageOps ops(&record);
    const Expected& e = c.expected;
    // EXPECT rather than ASSERT, so a failing row reports every predicate that differs and not
    // just the first.
    EXPECT_EQ(ops.hasChromaticAberrationCorrection(), e.chromaticAberration);
    EXPECT_EQ(ops.hasDistortionCorrection(), e.distortion);
    EXPECT_EQ(ops.hasRotation(), e.rotation);
    EXPECT_EQ(ops.hasPerspectiveCorrection(), e.perspective);
    EXPECT_EQ(ops.hasGraduatedFilter(), e.graduatedFilter);
    EXPECT_EQ(ops.hasPostCropVignette(), e.postCropVignette);
    EXPECT_EQ(ops.hasVignettingCorrection(), e.vignetting);
    EXPECT_EQ(ops.usesLensProfileFile(), e.profileFile);
    EXPECT_EQ(ops.usesLensDatabase(), e.lensDatabase);
    EXPECT_EQ(ops.hasAnyGeometryChange(600, 400, 0, nullptr), e.anyChange);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryPredicates, testing::ValuesIn(predicateCases),
                         [](const testing::TestParamInfo<PredicateCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // GoogleTest accepts only letters, digits and underscores here,
                                 // so "post-crop vignette" becomes "post_crop_vignette". The cast
                                 // matters because isalnum is undefined for negative char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });
