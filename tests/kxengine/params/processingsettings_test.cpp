/*
 * Checks that a ProcessingSettings record behaves as an independent value through construction,
 * reset, comparison, copying and heap lifetime. The tests start from default records or from
 * filledRecord(), write to fields directly and then mostly compare whole records. That comparison
 * leaves out sourceSharpening and reservedGroup, so these two are checked separately where they
 * matter. filledRecord() builds a new record on each call and so also serves as the untouched
 * reference in the copy tests. One test expects the global currentSettings to hold the defaults,
 * so nothing may write to it before that test runs.
 */
#include "kxengine/params/processingsettings.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kxengine::LocalAdjustmentSpot;
using kxengine::ProcessingSettings;
using kxengine::SharpeningSettings;

// Being a constant at namespace scope, it can be used in lambdas that capture nothing, and only
// those convert to the function pointers in the tables.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A record with something in every kind of owned storage.
ProcessingSettings filledRecord()
{
    ProcessingSettings r;
    r.exposure.ToneCurvePoints1 = {1.0, 0.0, 0.0, 1.0, 1.0};
    r.whiteBalance.Setting = "AUTO";
    r.localAdjustments.Enabled = true;
    // Two spots let a test change the number of spots and the content of one spot separately.
    r.localAdjustments.Spots.resize(2);
    r.localAdjustments.Spots[0].Name = "first";
    r.localAdjustments.Spots[1].Name = "second";
    r.metadata.Mode = 1;
    r.metadata.ExifEdits["Exif.Image.Artist"] = "someone";
    r.metadata.IptcEdits["Iptc.Application2.Keywords"] = {"sky", "sea"};
    return r;
}

TEST(ProcessingSettings, FreshRecordsAreEqual)
{
    const ProcessingSettings a;
    const ProcessingSettings b;
    const ProcessingSettings copy(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, copy);
    EXPECT_FALSE(a != b);
    EXPECT_EQ(kxengine::currentSettings, a) << "the current record starts at the defaults";
}

// The record gives this group other starting values than SharpeningSettings has by itself, for
// example a Contrast of 15 instead of 20.
TEST(ProcessingSettings, PostResizeSharpeningHasItsOwnValues)
{
    const ProcessingSettings r;
    EXPECT_EQ(r.sharpening, SharpeningSettings()) << "plain defaults";

    const SharpeningSettings& post = r.postResizeSharpening;
    EXPECT_EQ(post.Contrast, 15.0);
    EXPECT_EQ(post.Method, "rld");
    EXPECT_EQ(post.DeconvAmount, 100);
    EXPECT_EQ(post.DeconvRadius, 0.45);
    EXPECT_EQ(post.DeconvIterations, 100);
    EXPECT_EQ(post.DeconvDamping, 0);

    // Put the six back and everything else must be the group defaults.
    SharpeningSettings rest = post;
    const SharpeningSettings defaults;
    // Four assignments are enough, because DeconvAmount (100) and DeconvDamping (0) are the same
    // in both sets of values.
    rest.Contrast = defaults.Contrast;
    rest.Method = defaults.Method;
    rest.DeconvRadius = defaults.DeconvRadius;
    rest.DeconvIterations = defaults.DeconvIterations;
    EXPECT_EQ(rest, defaults);
}

// Record equality ignores this group, so its starting values have to be read field by field.
TEST(ProcessingSettings, ReservedGroupAfterConstruction)
{
    const ProcessingSettings r;
    EXPECT_EQ(r.reservedGroup.Number1, -1);
    EXPECT_EQ(r.reservedGroup.Number2, 0);
    EXPECT_FALSE(r.reservedGroup.Flag);
    EXPECT_TRUE(r.reservedGroup.Text.empty());
}

// Reset leaves retinex, rawChannelRatios and the reserved text as they are and returns the rest to
// the state of a new record. Each exception is given a value other than its default first,
// otherwise keeping and resetting would look the same.
TEST(ProcessingSettings, ResetKeepsOnlyItsExceptions)
{
    ProcessingSettings r = filledRecord();
    r.exposure.Clip = 0.5;
    r.sharpening.Method = "rld";
    // The plain group defaults are already a change here. Reset must bring back the record's own
    // values, such as Contrast 15, and not stop at the group's 20.
    r.postResizeSharpening = SharpeningSettings();
    r.sourceSharpening.Enabled = true;
    r.retinex.Enabled = true;
    r.retinex.Curve1 = {1.0, 0.0, 0.5};
    r.rawChannelRatios.Enabled = true;
    r.rawChannelRatios.Ratio1 = 2.0;
    r.reservedGroup.Number1 = 7;
    r.reservedGroup.Number2 = 8;
    r.reservedGroup.Flag = true;
    r.reservedGroup.Text = "kept";
    // These are copies, taken before the reset so that there is something to compare with
    // afterwards.
    const auto retinex = r.retinex;
    const auto ratios = r.rawChannelRatios;

    r.resetToDefaults();

    EXPECT_EQ(r.retinex, retinex);
    EXPECT_EQ(r.rawChannelRatios, ratios);
    EXPECT_EQ(r.reservedGroup.Number1, -1);
    EXPECT_EQ(r.reservedGroup.Number2, 0);
    EXPECT_FALSE(r.reservedGroup.Flag);
    // Text survives although the other three fields of the same group go back to their starting
    // values.
    EXPECT_EQ(r.reservedGroup.Text, "kept");
    EXPECT_TRUE(r.localAdjustments.Spots.empty());
    EXPECT_TRUE(r.metadata.ExifEdits.empty());
    EXPECT_TRUE(r.metadata.IptcEdits.empty());
    EXPECT_EQ(r.postResizeSharpening, ProcessingSettings().postResizeSharpening);
    // The whole-record comparison below would not notice a leftover change in this group.
    EXPECT_EQ(r.sourceSharpening, ProcessingSettings().sourceSharpening);

    const ProcessingSettings fresh;
    // Once the two kept groups are overwritten with defaults, a single comparison covers all the
    // groups that take part in equality.
    r.retinex = fresh.retinex;
    r.rawChannelRatios = fresh.rawChannelRatios;
    EXPECT_EQ(r, fresh) << "every other group holds its defaults again";
}

TEST(ProcessingSettings, EqualityRules)
{
    struct Case {
        const char* name;
        void (*change)(ProcessingSettings&);
        bool equal;
    };
    // Each row makes one small change to a filled record. Setting the post-resize Contrast to 20.0
    // counts as a change although it is the plain group default, because the record starts at 15.
    const Case cases[] = {
        {"source sharpening is left out", [](ProcessingSettings& r) { r.sourceSharpening.ParamA = 3.0; }, true},
        {"reserved group is left out",
         [](ProcessingSettings& r) {
             r.reservedGroup.Number1 = 5;
             r.reservedGroup.Text = "x";
         },
         true},
        {"exposure", [](ProcessingSettings& r) { r.exposure.Brightness = 10; }, false},
        {"post-resize sharpening", [](ProcessingSettings& r) { r.postResizeSharpening.Contrast = 20.0; }, false},
        {"retinex is compared", [](ProcessingSettings& r) { r.retinex.Enabled = true; }, false},
        {"channel ratios are compared", [](ProcessingSettings& r) { r.rawChannelRatios.Ratio1 = 1.0; }, false},
        {"coarse transform", [](ProcessingSettings& r) { r.coarseTransform.Rotate = 90; }, false},
        {"soft light", [](ProcessingSettings& r) { r.softLight.Strength = 31; }, false},
        {"local-adjustment int", [](ProcessingSettings& r) { r.localAdjustments.IntValue = 1; }, false},
        {"spot count", [](ProcessingSettings& r) { r.localAdjustments.Spots.emplace_back(); }, false},
        {"spot content", [](ProcessingSettings& r) { r.localAdjustments.Spots[0].Name = "other"; }, false},
        {"metadata mode", [](ProcessingSettings& r) { r.metadata.Mode = 2; }, false},
        {"EXIF value", [](ProcessingSettings& r) { r.metadata.ExifEdits["Exif.Image.Artist"] = "other"; }, false},
        {"EXIF extra key", [](ProcessingSettings& r) { r.metadata.ExifEdits["Exif.Image.Copyright"] = "c"; }, false},
        {"IPTC list length",
         [](ProcessingSettings& r) { r.metadata.IptcEdits["Iptc.Application2.Keywords"].push_back("x"); }, false},
        {"IPTC text", [](ProcessingSettings& r) { r.metadata.IptcEdits["Iptc.Application2.Keywords"][1] = "SEA"; },
         false},
        {"white-balance text case", [](ProcessingSettings& r) { r.whiteBalance.Setting = "auto"; }, false},
    };
    for (const Case& c : cases) {
        const ProcessingSettings a = filledRecord();
        ProcessingSettings b = filledRecord();
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.name;
        EXPECT_EQ(b == a, c.equal) << c.name << " (swapped)";
        // The two operators must be exact opposites, including for the groups that are left out.
        EXPECT_EQ(a != b, !c.equal) << c.name;
    }
}

// The same two entries go in in opposite order, and only the content may decide.
TEST(ProcessingSettings, MetadataInsertionOrderDoesNotMatter)
{
    ProcessingSettings a;
    ProcessingSettings b;
    a.metadata.ExifEdits["A"] = "1";
    a.metadata.ExifEdits["B"] = "2";
    b.metadata.ExifEdits["B"] = "2";
    b.metadata.ExifEdits["A"] = "1";
    EXPECT_EQ(a, b);
}

// NaN is unequal to itself, and that has to carry through from a field to the whole record.
TEST(ProcessingSettings, NanMakesARecordUnequalToItself)
{
    void (*const changes[])(ProcessingSettings&) = {
        [](ProcessingSettings& r) { r.exposure.Clip = nan; },
        [](ProcessingSettings& r) { r.postResizeSharpening.DeconvRadius = nan; },
        [](ProcessingSettings& r) { r.pcVignette.Strength = nan; },
        [](ProcessingSettings& r) { r.rawChannelRatios.Ratio1 = nan; },
    };
    for (auto change : changes) {
        ProcessingSettings r;
        change(r);
        // Both names refer to one object, so an equality that returned early for matching
        // addresses would fail here.
        const ProcessingSettings& same = r;
        EXPECT_FALSE(r == same);
        EXPECT_TRUE(r != same);
    }
}

TEST(ProcessingSettings, CopiesShareNothing)
{
    const ProcessingSettings source = filledRecord();
    ProcessingSettings copy(source);
    ASSERT_EQ(copy, source);

    // Each line touches another kind of owned storage: spots, a curve, a text and the two metadata
    // containers. A shallow copy of any one of them would alter the source.
    copy.localAdjustments.Spots[0].Name = "renamed";
    copy.localAdjustments.Spots.pop_back();
    copy.exposure.ToneCurvePoints1[3] = 0.25;
    copy.whiteBalance.Setting += "!";
    copy.metadata.ExifEdits["Exif.Image.Artist"] = "other";
    copy.metadata.IptcEdits["Iptc.Application2.Keywords"].clear();
    EXPECT_EQ(source, filledRecord()) << "changing the copy left the source alone";

    // The same question from the other side: here the source changes after the copy was made.
    ProcessingSettings original = filledRecord();
    const ProcessingSettings assigned = original;
    original.localAdjustments.Spots.clear();
    original.metadata.IptcEdits.clear();
    EXPECT_EQ(assigned, filledRecord()) << "changing the source left the copy alone";
}

TEST(ProcessingSettings, Assignment)
{
    ProcessingSettings r = filledRecord();
    ProcessingSettings& alias = r;
    // An assignment that cleared its own storage before copying would lose the spots, the curve
    // and the metadata here.
    r = alias;
    EXPECT_EQ(r, filledRecord()) << "self-assignment changes nothing";

    ProcessingSettings noSpots;
    // The spot list shrinks from two to none, and the next assignment grows it from none to three,
    // so leftovers from the old content would show.
    r = noSpots;
    EXPECT_TRUE(r.localAdjustments.Spots.empty());

    ProcessingSettings threeSpots;
    threeSpots.localAdjustments.Spots.resize(3);
    threeSpots.localAdjustments.Spots[2].Name = "third";
    r = threeSpots;
    // ASSERT is needed because the next line reads the third spot.
    ASSERT_EQ(r.localAdjustments.Spots.size(), 3u);
    EXPECT_EQ(r.localAdjustments.Spots[2].Name, "third");
    EXPECT_EQ(r, threeSpots);
}

// The caller owns what create() returns and hands it back through destroy(). Given the address of
// the pointer, destroy() also sets the pointer to null, which makes a second call harmless.
TEST(ProcessingSettings, HeapCreateAndDestroy)
{
    ProcessingSettings* r = ProcessingSettings::create();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*r, ProcessingSettings());
    ProcessingSettings::destroy(&r);
    EXPECT_EQ(r, nullptr);
    ProcessingSettings::destroy(&r); // null record: nothing happens

    ProcessingSettings* none = nullptr;
    ProcessingSettings::destroy(none);
    // A bare nullptr would convert equally well to a pointer and to a pointer to a pointer, so
    // this line also shows that the call compiles without ambiguity. The typed nulls around it
    // pick one form each.
    ProcessingSettings::destroy(nullptr);
    ProcessingSettings::destroy(static_cast<ProcessingSettings**>(nullptr));

    // The form that takes the record itself cannot clear the caller's pointer, which does not
    // matter for a temporary like this one.
    ProcessingSettings::destroy(ProcessingSettings::create());
}

TEST(ProcessingSettings, NoColorManagementOutputName)
{
    EXPECT_EQ(kxengine::noColorManagementOutputName, "No ICM: sRGB output");
}

} // namespace
