// Geometry groups: defaults, equality over every field, deep copies, the crop
// window and the crop clamp, and the lens-mode tests and names.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>

#include "kxengine/params/cacorrectionsettings.h"
#include "kxengine/params/coarsetransformsettings.h"
#include "kxengine/params/cropsettings.h"
#include "kxengine/params/distortionsettings.h"
#include "kxengine/params/graduatedfiltersettings.h"
#include "kxengine/params/lensprofilesettings.h"
#include "kxengine/params/perspectivesettings.h"
#include "kxengine/params/resizesettings.h"
#include "kxengine/params/rotationsettings.h"
#include "kxengine/params/transformoptionssettings.h"
#include "tests/kxengine/params/groupchecks.h"

using namespace kxengine;

namespace {

// Used as a changed field value and in the self-comparison test. It equals nothing, so a group
// that holds it in a compared field has to report a difference.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Expected numbers and strings are written out by hand, so a changed default in any of these
// groups needs a matching change here. Flags appear as 0 or 1. The crop defaults of -1 and 15000
// are not a real rectangle: the window and clamp tables further down show how they turn into the
// whole picture.
TEST(GeometryGroups, DefaultsFollowTheGroupTables)
{
    const CropSettings crop;
    const CoarseTransformSettings coarse;
    const TransformOptionsSettings options;
    const LensProfileSettings lens;
    const PerspectiveSettings persp;
    const GraduatedFilterSettings grad;
    const CaCorrectionSettings ca;
    const ResizeSettings resize;
    kxtest::expectDefaults(
        {
            {"crop.Enabled", crop.Enabled, 0},
            {"crop.X", crop.X, -1},
            {"crop.Y", crop.Y, -1},
            {"crop.Width", crop.Width, 15000},
            {"crop.Height", crop.Height, 15000},
            {"crop.FixedRatio", crop.FixedRatio, 1},
            {"coarseTransform.Rotate", coarse.Rotate, 0},
            {"coarseTransform.HorizontalFlip", coarse.HorizontalFlip, 0},
            {"coarseTransform.VerticalFlip", coarse.VerticalFlip, 0},
            {"transformOptions.AutoFill", options.AutoFill, 1},
            {"rotation.Degree", RotationSettings().Degree, 0},
            {"distortion.Amount", DistortionSettings().Amount, 0},
            {"lensProf.LcMode", lens.LcMode, 0},
            {"lensProf.UseDistortion", lens.UseDistortion, 1},
            {"lensProf.UseVignette", lens.UseVignette, 1},
            {"lensProf.useCA", lens.useCA, 0},
            {"perspective.Vertical", persp.Vertical, 0},
            {"perspective.Horizontal", persp.Horizontal, 0},
            {"perspective.CameraCropFactor", persp.CameraCropFactor, 0},
            {"perspective.CameraFocalLength", persp.CameraFocalLength, 0},
            {"perspective.CameraPitch", persp.CameraPitch, 0},
            {"perspective.CameraRoll", persp.CameraRoll, 0},
            {"perspective.CameraShiftHorizontal", persp.CameraShiftHorizontal, 0},
            {"perspective.CameraShiftVertical", persp.CameraShiftVertical, 0},
            {"perspective.CameraYaw", persp.CameraYaw, 0},
            {"perspective.ProjectionPitch", persp.ProjectionPitch, 0},
            {"perspective.ProjectionRotate", persp.ProjectionRotate, 0},
            {"perspective.ProjectionShiftHorizontal", persp.ProjectionShiftHorizontal, 0},
            {"perspective.ProjectionShiftVertical", persp.ProjectionShiftVertical, 0},
            {"perspective.ProjectionYaw", persp.ProjectionYaw, 0},
            {"graduatedFilter.Enabled", grad.Enabled, 0},
            {"graduatedFilter.Degree", grad.Degree, 0},
            {"graduatedFilter.Feather", grad.Feather, 25},
            {"graduatedFilter.Strength", grad.Strength, 0.6},
            {"graduatedFilter.CenterX", grad.CenterX, 0},
            {"graduatedFilter.CenterY", grad.CenterY, 0},
            {"caCorrection.Red", ca.Red, 0},
            {"caCorrection.Blue", ca.Blue, 0},
            {"resize.enabled", resize.enabled, 0},
            {"resize.Scale", resize.Scale, 1.0},
            {"resize.DataSpec", resize.DataSpec, 3},
            {"resize.Width", resize.Width, 900},
            {"resize.Height", resize.Height, 900},
            {"resize.AllowUpscaling", resize.AllowUpscaling, 0},
        },
        {
            {"crop.Ratio", crop.Ratio, "As Image"},
            {"crop.Orientation", crop.Orientation, "As Image"},
            {"crop.Guide", crop.Guide, "Frame"},
            {"transformOptions.InterpolationSpace", options.InterpolationSpace, "log"},
            {"lensProf.LcpFile", lens.LcpFile, ""},
            {"lensProf.CameraMake", lens.CameraMake, ""},
            {"lensProf.CameraModel", lens.CameraModel, ""},
            {"lensProf.Lens", lens.Lens, ""},
            {"perspective.Method", persp.Method, "simple"},
            {"resize.AppliesTo", resize.AppliesTo, "Cropped area"},
            {"resize.Method", resize.Method, "Lanczos"},
        });
}

// Each row alters one field of a default group, which must then compare unequal to an untouched
// one. The number of fields comes from the same macro list the group uses, so the rows have to
// keep pace with that list. Each row needs a value other than the default.
TEST(GeometryGroups, EveryFieldTakesPartInEquality)
{
    // The size rows differ from the default by a single unit. "as image" differs from the default
    // in case and "Frame " by a trailing space, so the strings must be compared exactly.
    kxtest::expectEveryFieldCompared<CropSettings>(
        "CropSettings", 0 KX_CROP_FIELDS(KX_COUNT_FIELD),
        {
            {"Enabled", [](auto& g) { g.Enabled = true; }},
            {"X", [](auto& g) { g.X = 0; }},
            {"Y", [](auto& g) { g.Y = 0; }},
            {"Width", [](auto& g) { g.Width = 14999; }},
            {"Height", [](auto& g) { g.Height = 14999; }},
            {"FixedRatio", [](auto& g) { g.FixedRatio = false; }},
            {"Ratio", [](auto& g) { g.Ratio = "3:2"; }},
            {"Orientation", [](auto& g) { g.Orientation = "as image"; }},
            {"Guide", [](auto& g) { g.Guide = "Frame "; }},
        });
    kxtest::expectEveryFieldCompared<CoarseTransformSettings>(
        "CoarseTransformSettings", 0 KX_COARSE_TRANSFORM_FIELDS(KX_COUNT_FIELD),
        {
            {"Rotate", [](auto& g) { g.Rotate = 90; }},
            {"HorizontalFlip", [](auto& g) { g.HorizontalFlip = true; }},
            {"VerticalFlip", [](auto& g) { g.VerticalFlip = true; }},
        });
    kxtest::expectEveryFieldCompared<TransformOptionsSettings>(
        "TransformOptionsSettings", 0 KX_TRANSFORM_OPTIONS_FIELDS(KX_COUNT_FIELD),
        {
            {"InterpolationSpace", [](auto& g) { g.InterpolationSpace = "linear"; }},
            {"AutoFill", [](auto& g) { g.AutoFill = false; }},
        });
    // The default angle is 0 and the changed one is 1e-16, so even a very small tolerance in the
    // comparison would fail this row.
    kxtest::expectEveryFieldCompared<RotationSettings>(
        "RotationSettings", 0 KX_ROTATION_FIELDS(KX_COUNT_FIELD),
        {
            {"Degree", [](auto& g) { g.Degree = 1e-16; }},
        });
    // NaN is used as the change here, so a check that looks for a difference above some limit
    // would miss it.
    kxtest::expectEveryFieldCompared<DistortionSettings>(
        "DistortionSettings", 0 KX_DISTORTION_FIELDS(KX_COUNT_FIELD),
        {
            {"Amount", [](auto& g) { g.Amount = kNaN; }},
        });
    kxtest::expectEveryFieldCompared<CaCorrectionSettings>(
        "CaCorrectionSettings", 0 KX_CA_CORRECTION_FIELDS(KX_COUNT_FIELD),
        {
            {"Red", [](auto& g) { g.Red = 0.001; }},
            {"Blue", [](auto& g) { g.Blue = kNaN; }},
        });
    // The mode and the file name are compared as plain stored values. LcpFile counts even while
    // LcMode is 0, where hasProfileFile() would report false.
    kxtest::expectEveryFieldCompared<LensProfileSettings>(
        "LensProfileSettings", 0 KX_LENS_PROFILE_FIELDS(KX_COUNT_FIELD),
        {
            {"LcMode", [](auto& g) { g.LcMode = 3; }},
            {"LcpFile", [](auto& g) { g.LcpFile = "lens.lcp"; }},
            {"UseDistortion", [](auto& g) { g.UseDistortion = false; }},
            {"UseVignette", [](auto& g) { g.UseVignette = false; }},
            {"useCA", [](auto& g) { g.useCA = true; }},
            {"CameraMake", [](auto& g) { g.CameraMake = "Maker"; }},
            {"CameraModel", [](auto& g) { g.CameraModel = "Model"; }},
            {"Lens", [](auto& g) { g.Lens = "50mm"; }},
        });
    // Many of these fields share the default 0 and have similar names. Giving each row its own
    // value makes it easier to see which field a failing row set.
    kxtest::expectEveryFieldCompared<PerspectiveSettings>(
        "PerspectiveSettings", 0 KX_PERSPECTIVE_FIELDS(KX_COUNT_FIELD),
        {
            {"Method", [](auto& g) { g.Method = "camera_based"; }},
            {"Vertical", [](auto& g) { g.Vertical = 1; }},
            {"Horizontal", [](auto& g) { g.Horizontal = -1; }},
            {"CameraCropFactor", [](auto& g) { g.CameraCropFactor = 1.5; }},
            {"CameraFocalLength", [](auto& g) { g.CameraFocalLength = 35; }},
            {"CameraPitch", [](auto& g) { g.CameraPitch = 2; }},
            {"CameraRoll", [](auto& g) { g.CameraRoll = 3; }},
            {"CameraShiftHorizontal", [](auto& g) { g.CameraShiftHorizontal = 4; }},
            {"CameraShiftVertical", [](auto& g) { g.CameraShiftVertical = 5; }},
            {"CameraYaw", [](auto& g) { g.CameraYaw = kNaN; }},
            {"ProjectionPitch", [](auto& g) { g.ProjectionPitch = 6; }},
            {"ProjectionRotate", [](auto& g) { g.ProjectionRotate = 7; }},
            {"ProjectionShiftHorizontal", [](auto& g) { g.ProjectionShiftHorizontal = 8; }},
            {"ProjectionShiftVertical", [](auto& g) { g.ProjectionShiftVertical = 9; }},
            {"ProjectionYaw", [](auto& g) { g.ProjectionYaw = -0.5; }},
        });
    // Degree goes from 0 to 360, the same direction after a full turn, and must still count as a
    // change. Angles are compared as stored, without being reduced first.
    kxtest::expectEveryFieldCompared<GraduatedFilterSettings>(
        "GraduatedFilterSettings", 0 KX_GRADUATED_FILTER_FIELDS(KX_COUNT_FIELD),
        {
            {"Enabled", [](auto& g) { g.Enabled = true; }},
            {"Degree", [](auto& g) { g.Degree = 360; }},
            {"Feather", [](auto& g) { g.Feather = 26; }},
            {"Strength", [](auto& g) { g.Strength = 0.6000001; }},
            {"CenterX", [](auto& g) { g.CenterX = -100; }},
            {"CenterY", [](auto& g) { g.CenterY = 100; }},
        });
    // Width and Height are changed one at a time, and both count although resizing is disabled in
    // the default group. Equality does not skip fields that are currently without effect.
    kxtest::expectEveryFieldCompared<ResizeSettings>(
        "ResizeSettings", 0 KX_RESIZE_FIELDS(KX_COUNT_FIELD),
        {
            {"enabled", [](auto& g) { g.enabled = true; }},
            {"Scale", [](auto& g) { g.Scale = 0.5; }},
            {"AppliesTo", [](auto& g) { g.AppliesTo = "Full image"; }},
            {"Method", [](auto& g) { g.Method = "Nearest"; }},
            {"DataSpec", [](auto& g) { g.DataSpec = 0; }},
            {"Width", [](auto& g) { g.Width = 1920; }},
            {"Height", [](auto& g) { g.Height = 1080; }},
            {"AllowUpscaling", [](auto& g) { g.AllowUpscaling = true; }},
        });
}

// One object is compared with itself, so an operator that first checks for the same address and
// returns true would fail. The groups chosen hold NaN in a lone field, in the last of many fields,
// and in a field whose default is not 0.
TEST(GeometryGroups, NaNIsNeverEqualNotEvenToItself)
{
    RotationSettings rotation;
    rotation.Degree = kNaN;
    EXPECT_FALSE(rotation == rotation);
    EXPECT_TRUE(rotation != rotation);
    PerspectiveSettings perspective;
    perspective.ProjectionYaw = kNaN;
    EXPECT_FALSE(perspective == perspective);
    ResizeSettings resize;
    resize.Scale = kNaN;
    EXPECT_FALSE(resize == resize);
}

// The first block copies by construction and edits the copy, the second copies by assignment and
// edits the source.
TEST(GeometryGroups, CopiesShareNoStorage)
{
    LensProfileSettings lens;
    // Short strings are often kept inside the string object itself, where even a shallow copy
    // would look separate. A long text makes the character buffer the thing under test.
    lens.Lens = "a lens name long enough to live on the heap";
    LensProfileSettings lensCopy = lens;
    // Writes one character in place, without giving the string a new buffer, so a shared buffer
    // would change the original as well.
    lensCopy.Lens[0] = 'A';
    lensCopy.LcpFile = "other.lcp";
    EXPECT_EQ(lens.Lens[0], 'a');
    EXPECT_TRUE(lens.LcpFile.empty());

    CropSettings crop;
    CropSettings cropCopy;
    cropCopy = crop;
    crop.Guide = "Rule of thirds";
    EXPECT_EQ(cropCopy.Guide, "Frame");
}

// One row holds the crop fields, then the arguments W, H and skip, then the expected edges. The
// edges are listed as x1, x2, y1, y2, the same order as the output arguments of computeCropWindow,
// and not as two corner points.
struct WindowCase {
    const char* name;
    bool enabled;
    int x, y, width, height;
    int W, H, skip;
    int x1, x2, y1, y2;
};

// At skip 2 the rectangle 100, 50, 200, 100 has edges 100 to 300 and 50 to 150, which become 50 to
// 150 and 25 to 75. With X = 101 the edges 101 and 301 lose their halves and also give 50 and 150.
// A disabled crop returns W and H undivided. A start past the end is pulled back to 999, leaving
// one pixel, while a rectangle wholly below zero collapses to 0, 0. In the last row X + Width does
// not fit in an int, yet the right edge must be 1000.
const WindowCase windowCases[] = {
    {"disabled gives the whole picture", false, 100, 50, 200, 100, 1000, 800, 2, 0, 1000, 0, 800},
    {"rectangle at skip 2", true, 100, 50, 200, 100, 1000, 800, 2, 50, 150, 25, 75},
    {"rectangle at skip 1", true, 100, 50, 200, 100, 1000, 800, 1, 100, 300, 50, 150},
    {"divisions truncate", true, 101, 51, 200, 100, 1000, 800, 2, 50, 150, 25, 75},
    {"defaults are the whole picture", true, -1, -1, 15000, 15000, 1000, 800, 1, 0, 1000, 0, 800},
    {"start past the picture stops at its last pixel", true, 5000, 900, 10, 10, 1000, 800, 1, 999, 1000, 799, 800},
    {"negative rectangle is empty at the edge", true, -300, -300, 100, 100, 1000, 800, 1, 0, 0, 0, 0},
    {"skip 0 counts as 1", true, 100, 50, 200, 100, 1000, 800, 0, 100, 300, 50, 150},
    {"negative skip counts as 1", true, 100, 50, 200, 100, 1000, 800, -4, 100, 300, 50, 150},
    {"sum past int range stays at the edge", true, INT_MAX - 5, 10, INT_MAX, 20, 1000, 800, 1, 999, 1000, 10, 30},
};

// The table calls one method with plain inputs, so a new edge case needs a row and no new code.
TEST(CropSettings, CropWindowTable)
{
    for (const WindowCase& c : windowCases) {
        CropSettings crop;
        crop.Enabled = c.enabled;
        crop.X = c.x;
        crop.Y = c.y;
        crop.Width = c.width;
        crop.Height = c.height;
        // No row expects -7, so an output that the method leaves unwritten makes the check fail.
        int x1 = -7, x2 = -7, y1 = -7, y2 = -7;
        crop.computeCropWindow(c.W, c.H, c.skip, x1, x2, y1, y2);
        EXPECT_EQ(x1, c.x1) << c.name;
        EXPECT_EQ(x2, c.x2) << c.name;
        EXPECT_EQ(y1, c.y1) << c.name;
        EXPECT_EQ(y2, c.y2) << c.name;
    }
}

// The first group of values is the crop before the call, fw and fh are the picture size, and the
// "After" fields are the crop expected afterwards. Enabled appears on both sides because clamping
// may switch the crop off.
struct ClampCase {
    const char* name;
    bool enabled;
    int x, y, width, height;
    int fw, fh;
    bool enabledAfter;
    int xAfter, yAfter, widthAfter, heightAfter;
};

// A start at or past the picture's width or height cannot be repaired by trimming, so the crop
// becomes the whole picture and is switched off. Otherwise the size is cut to what remains: with X
// = 3900 in a width of 4000, 300 becomes 100. A negative start moves to 0 and the size stays 300,
// not 250. Sizes below 1 become 1. For the INT_MAX row the result is 4000 - 100 = 3900, which has
// to be reached without overflowing X + Width.
const ClampCase clampCases[] = {
    {"defaults become the whole picture", false, -1, -1, 15000, 15000, 4000, 3000, false, 0, 0, 4000, 3000},
    {"defaults keep an enabled crop on", true, -1, -1, 15000, 15000, 4000, 3000, true, 0, 0, 4000, 3000},
    {"X beyond the width resets and switches off", true, 5000, 10, 100, 100, 4000, 3000, false, 0, 0, 4000, 3000},
    {"Y beyond the height resets and switches off", true, 10, 3001, 100, 100, 4000, 3000, false, 0, 0, 4000, 3000},
    {"X at the width resets", true, 4000, 10, 100, 100, 4000, 3000, false, 0, 0, 4000, 3000},
    {"Y at the height resets", true, 10, 3000, 100, 100, 4000, 3000, false, 0, 0, 4000, 3000},
    {"inside stays as it is", true, 100, 200, 300, 400, 4000, 3000, true, 100, 200, 300, 400},
    {"size cut to the picture", true, 3900, 2950, 300, 400, 4000, 3000, true, 3900, 2950, 100, 50},
    {"last column and row keep one pixel", true, 3999, 2999, 300, 400, 4000, 3000, true, 3999, 2999, 1, 1},
    {"negative edges become 0, size kept", true, -50, -20, 300, 400, 4000, 3000, true, 0, 0, 300, 400},
    {"zero size becomes 1", true, 10, 10, 0, 0, 4000, 3000, true, 10, 10, 1, 1},
    {"negative size becomes 1", true, 10, 10, -30, -5, 4000, 3000, true, 10, 10, 1, 1},
    {"huge size does not overflow", true, 100, 100, INT_MAX, INT_MAX, 4000, 3000, true, 100, 100, 3900, 2900},
};

// The crop is changed in place, so all five fields are read back from the same object, including
// those a row expects to stay as they were.
TEST(CropSettings, ClampTable)
{
    for (const ClampCase& c : clampCases) {
        CropSettings crop;
        crop.Enabled = c.enabled;
        crop.X = c.x;
        crop.Y = c.y;
        crop.Width = c.width;
        crop.Height = c.height;
        crop.clampToPicture(c.fw, c.fh);
        EXPECT_EQ(crop.Enabled, c.enabledAfter) << c.name;
        EXPECT_EQ(crop.X, c.xAfter) << c.name;
        EXPECT_EQ(crop.Y, c.yAfter) << c.name;
        EXPECT_EQ(crop.Width, c.widthAfter) << c.name;
        EXPECT_EQ(crop.Height, c.heightAfter) << c.name;
        // Whatever came in, the result is a non-empty rectangle inside the
        // picture.
        EXPECT_GE(crop.Width, 1) << c.name;
        EXPECT_GE(crop.Height, 1) << c.name;
        // These sums cannot overflow for a correct result, since both parts lie within the
        // picture. For a crop that was reset the edge is met exactly, as in 0 + 4000 = 4000.
        EXPECT_LE(crop.X + crop.Width, c.fw) << c.name;
        EXPECT_LE(crop.Y + crop.Height, c.fh) << c.name;
    }
}

// Four yes-or-no questions are answered from LcMode and LcpFile, and each row lists all four
// answers so that an unexpected second "yes" is caught too.
TEST(LensProfileSettings, ModeTests)
{
    struct Case {
        int mode;
        const char* file;
        bool database, autoMatch, manualMatch, profileFile;
    };
    // Modes 1 and 2 both use the database, and differ in whether the match is automatic or manual.
    // Mode 3 alone is not enough for a profile file: the name must also be non-empty. A name left
    // over in mode 0 does not count. The values 4 and -1 lie outside the known modes and answer no
    // to everything.
    const Case cases[] = {
        {0, "", false, false, false, false},     {1, "", true, true, false, false},
        {2, "", true, false, true, false},       {3, "", false, false, false, false},
        {3, "lens.lcp", false, false, false, true}, {0, "lens.lcp", false, false, false, false},
        {4, "lens.lcp", false, false, false, false}, {-1, "", false, false, false, false},
    };
    for (const Case& c : cases) {
        LensProfileSettings lens;
        lens.LcMode = c.mode;
        lens.LcpFile = c.file;
        // The quotes keep an empty file name visible in a failure message.
        const std::string row = std::to_string(c.mode) + " '" + c.file + "'";
        EXPECT_EQ(lens.usesLensDatabase(), c.database) << row;
        EXPECT_EQ(lens.isAutoMatch(), c.autoMatch) << row;
        EXPECT_EQ(lens.isManualMatch(), c.manualMatch) << row;
        EXPECT_EQ(lens.hasProfileFile(), c.profileFile) << row;
    }
}

// The position of a name in the list is its mode number, so reordering the list would change what
// each stored name means.
TEST(LensProfileSettings, ModeNames)
{
    const std::vector<std::string>& names = LensProfileSettings::modeNames();
    EXPECT_EQ(names, (std::vector<std::string>{"none", "lfauto", "lfmanual", "lcp"}));
    // Compares addresses, not contents: two calls must return a reference to the same vector. That
    // lets callers keep the reference instead of copying the names.
    EXPECT_EQ(&names, &LensProfileSettings::modeNames()) << "built once";

    struct NameCase {
        const char* name;
        int index;
    };
    // Matching is exact, so "LCP" and "lcp " are unknown names. Unknown names and the empty string
    // fall back to 0, which is also the index of "none", so the caller cannot tell the two apart
    // from the result.
    const NameCase fromName[] = {
        {"none", 0}, {"lfauto", 1}, {"lfmanual", 2}, {"lcp", 3}, {"LCP", 0}, {"", 0}, {"lcp ", 0}, {"unknown", 0},
    };
    for (const NameCase& c : fromName) {
        EXPECT_EQ(LensProfileSettings::modeFromName(c.name), c.index) << c.name;
    }
    // Converting an index to its name and back must give the same index for all four modes.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(LensProfileSettings::modeName(i), names[i]);
        EXPECT_EQ(LensProfileSettings::modeFromName(LensProfileSettings::modeName(i)), i);
    }
    // An index just outside either end gives an empty string instead of reading past the list. The
    // way back is not symmetric, since the empty string maps to 0.
    EXPECT_EQ(LensProfileSettings::modeName(-1), "");
    EXPECT_EQ(LensProfileSettings::modeName(4), "");
}

} // namespace
