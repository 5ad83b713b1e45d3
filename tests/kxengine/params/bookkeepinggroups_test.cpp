// Colour-management, raw and bookkeeping groups: defaults, equality over
// every field, ordered metadata maps, deep copies, the demosaic and
// flat-field name lists, the Bayer secondary reset and the retinex curves.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kxengine/curves/lookupcurves.h"
#include "kxengine/params/colormanagementsettings.h"
#include "kxengine/params/metadatasettings.h"
#include "kxengine/params/rawchannelratiosettings.h"
#include "kxengine/params/rawsettings.h"
#include "kxengine/params/reservedsettings.h"
#include "kxengine/params/retinexsettings.h"
#include "tests/kxengine/params/groupchecks.h"
#include "tests/kxengine/params/perturbfield.h"

using namespace kxengine;

namespace kxtest {
// The raw group's two parts change through a field each equality reads.
inline void perturb(BayerSettings& b) { perturb(b.SecondaryMethod); }
// RawSettings holds its X-Trans part as one field, so changing that field means changing something
// inside it. Value3 will do because XTransSettings compares it, which
// EveryFieldTakesPartInEquality checks on its own.
inline void perturb(XTransSettings& x) { perturb(x.Value3); }
} // namespace kxtest

namespace {

// A NaN is unequal to itself, which makes it a probe for whether an equality really reads a given
// number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares default-constructed groups with literal values written out here, so a change of default
// has to be made in both places. The helper takes two lists of rows, numbers first and texts
// second; on/off fields are listed with the numbers as 0 or 1. Vectors and maps fit neither list
// and are checked after the call.
TEST(BookkeepingGroups, DefaultsFollowTheGroupTables)
{
    const ColorManagementSettings cm;
    const RetinexSettings rx;
    const RawSettings raw;
    // Bayer and X-Trans are read through raw, so these rows check the parts as RawSettings
    // constructs them, not free-standing ones.
    const BayerSettings& bayer = raw.Bayer;
    const XTransSettings& xt = raw.XTrans;
    const RawChannelRatioSettings ratios;
    const ReservedSettings reserved;
    const MetadataSettings meta;
    kxtest::expectDefaults(
        {
            {"colorManagement.CameraProfileOption1", cm.CameraProfileOption1, 0},
            {"colorManagement.CameraProfileOption2", cm.CameraProfileOption2, 0},
            {"colorManagement.CameraProfileOption3", cm.CameraProfileOption3, 1},
            {"colorManagement.CameraProfileOption4", cm.CameraProfileOption4, 1},
            {"colorManagement.CameraProfileIlluminant", cm.CameraProfileIlluminant, 0},
            {"colorManagement.WorkingTrcGamma", cm.WorkingTrcGamma, 2.4},
            {"colorManagement.WorkingTrcSlope", cm.WorkingTrcSlope, 12.9231},
            {"colorManagement.OutputIntent", cm.OutputIntent, 1},
            {"colorManagement.OutputBpc", cm.OutputBpc, 1},
            {"retinex.Enabled", rx.Enabled, 0},
            {"retinex.Option1", rx.Option1, 20},
            {"retinex.Option2", rx.Option2, 3},
            {"retinex.Option3", rx.Option3, 1},
            {"retinex.Option4", rx.Option4, 1},
            {"retinex.Option5", rx.Option5, 1},
            {"retinex.Value1", rx.Value1, 1.3},
            {"retinex.Value2", rx.Value2, 3.0},
            {"retinex.Option6", rx.Option6, 80},
            {"retinex.Option7", rx.Option7, 0},
            {"retinex.Option8", rx.Option8, 0},
            {"retinex.Option9", rx.Option9, 80},
            {"retinex.Option10", rx.Option10, 0},
            {"retinex.Option11", rx.Option11, 80},
            {"retinex.Option12", rx.Option12, 40},
            {"retinex.Option13", rx.Option13, 200},
            {"retinex.Option14", rx.Option14, 8},
            {"retinex.Option15", rx.Option15, 4},
            {"retinex.Option16", rx.Option16, 3},
            {"retinex.Flag1", rx.Flag1, 0},
            {"Bayer.Border", bayer.Border, 4},
            {"Bayer.FrameIndex", bayer.FrameIndex, 0},
            {"Bayer.Option1", bayer.Option1, 0},
            {"Bayer.Value1", bayer.Value1, 0},
            {"Bayer.Value2", bayer.Value2, 0},
            {"Bayer.Value3", bayer.Value3, 0},
            {"Bayer.Value4", bayer.Value4, 0},
            {"Bayer.Flag1", bayer.Flag1, 1},
            {"Bayer.Option2", bayer.Option2, 0},
            {"Bayer.Option3", bayer.Option3, 3},
            {"Bayer.Option4", bayer.Option4, 0},
            {"Bayer.Option5", bayer.Option5, 2},
            {"Bayer.Option6", bayer.Option6, 2},
            {"Bayer.ReconstructFlag", bayer.ReconstructFlag, 1},
            {"Bayer.ReconstructThreshold", bayer.ReconstructThreshold, 20.0},
            {"Bayer.SecondaryOption1", bayer.SecondaryOption1, 1},
            {"Bayer.SecondaryValue1", bayer.SecondaryValue1, 0},
            {"Bayer.SecondaryValue2", bayer.SecondaryValue2, 1.0},
            {"Bayer.Flag2", bayer.Flag2, 0},
            {"Bayer.Flag3", bayer.Flag3, 0},
            {"Bayer.SecondaryFlag1", bayer.SecondaryFlag1, 1},
            {"Bayer.SecondaryFlag2", bayer.SecondaryFlag2, 0},
            {"Bayer.SecondaryFlag3", bayer.SecondaryFlag3, 1},
            {"Bayer.SecondaryFlag4", bayer.SecondaryFlag4, 1},
            {"Bayer.SecondaryValue3", bayer.SecondaryValue3, 0.7},
            {"Bayer.SecondaryFlag5", bayer.SecondaryFlag5, 0},
            {"Bayer.SecondaryFlag6", bayer.SecondaryFlag6, 0},
            {"Bayer.SecondaryFlag7", bayer.SecondaryFlag7, 1},
            {"Bayer.Flag4", bayer.Flag4, 1},
            {"Bayer.Flag5", bayer.Flag5, 0},
            {"XTrans.ReconstructFlag", xt.ReconstructFlag, 1},
            {"XTrans.ReconstructThreshold", xt.ReconstructThreshold, 20.0},
            {"XTrans.Border", xt.Border, 7},
            {"XTrans.Value1", xt.Value1, 0},
            {"XTrans.Value2", xt.Value2, 0},
            {"XTrans.Value3", xt.Value3, 0},
            {"raw.Flag1", raw.Flag1, 0},
            {"raw.Flag2", raw.Flag2, 0},
            {"raw.Option1", raw.Option1, 32},
            {"raw.Flag3", raw.Flag3, 0},
            {"raw.Option2", raw.Option2, 0},
            {"raw.Flag4", raw.Flag4, 0},
            {"raw.Flag5", raw.Flag5, 1},
            {"raw.Option3", raw.Option3, 2},
            {"raw.Value1", raw.Value1, 0},
            {"raw.Value2", raw.Value2, 0},
            {"raw.ExposureFactor", raw.ExposureFactor, 1.0},
            {"raw.Option4", raw.Option4, 1},
            {"raw.Flag6", raw.Flag6, 0},
            {"raw.Flag7", raw.Flag7, 0},
            {"raw.Option5", raw.Option5, 100},
            {"rawChannelRatios.Enabled", ratios.Enabled, 0},
            {"rawChannelRatios.Ratio1", ratios.Ratio1, 1.36},
            {"rawChannelRatios.Ratio2", ratios.Ratio2, 1.5},
            {"rawChannelRatios.Ratio3", ratios.Ratio3, 0.86},
            {"rawChannelRatios.Extra1", ratios.Extra1, 0},
            {"rawChannelRatios.Extra2", ratios.Extra2, 0},
            {"rawChannelRatios.Extra3", ratios.Extra3, 0},
            {"reservedGroup.Number1", reserved.Number1, -1},
            {"reservedGroup.Number2", reserved.Number2, 0},
            {"reservedGroup.Flag", reserved.Flag, 0},
            {"metadata.Mode", meta.Mode, 0},
            {"ReservedOptionA.Value", ReservedOptionA().Value, 1},
            {"ReservedOptionB.Value", ReservedOptionB().Value, 0},
        },
        {
            {"colorManagement.InputProfile", cm.InputProfile, "(cameraICC)"},
            {"colorManagement.WorkingProfile", cm.WorkingProfile, "sRGB"},
            {"colorManagement.WorkingTrc", cm.WorkingTrc, "none"},
            {"colorManagement.OutputProfile", cm.OutputProfile, "output"},
            {"retinex.Text1", rx.Text1, "normal"},
            {"retinex.Text2", rx.Text2, "high"},
            {"retinex.Text3", rx.Text3, "Lab"},
            {"retinex.Text4", rx.Text4, "none"},
            {"retinex.Text5", rx.Text5, "none"},
            {"retinex.Text6", rx.Text6, "none"},
            {"Bayer.Method", bayer.Method, "amaze"},
            {"Bayer.SecondaryMethod", bayer.SecondaryMethod, "amaze"},
            {"XTrans.Method", xt.Method, "3-pass (best)"},
            {"raw.Text1", raw.Text1, ""},
            {"raw.Text2", raw.Text2, ""},
            {"raw.FlatFieldBlurType", raw.FlatFieldBlurType, "Area Flatfield"},
            {"reservedGroup.Text", reserved.Text, ""},
        });
    // The neutral curve is a list holding the single number 0, not an empty vector; a default of
    // {} would fail here.
    const std::vector<double> noCurve{0.0};
    EXPECT_EQ(rx.Curve1, noCurve);
    EXPECT_EQ(rx.Curve2, noCurve);
    EXPECT_EQ(rx.Curve3, noCurve);
    EXPECT_EQ(rx.Curve4, noCurve);
    // The leading 1 is the curve kind, then come groups of four numbers that begin with x and y: 1
    // + 3 * 4 = 13 numbers for the points (0, 0.5), (0.6, 0.75) and (1, 0.5). The extra
    // parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(rx.TransmissionCurve, (std::vector<double>{1, 0, 0.5, 0.35, 0.35, 0.6, 0.75, 0.35, 0.35, 1, 0.5, 0.35,
                                                          0.35}));
    // Four points this time, so 1 + 4 * 4 = 17 numbers. DefaultListsBuildBothCurves builds real
    // curves from these two lists, so a changed default has to be followed there too.
    EXPECT_EQ(rx.GainCurve, (std::vector<double>{1, 0, 0.1, 0.35, 0, 0.25, 0.25, 0.35, 0.35, 0.7, 0.25, 0.35, 0.35,
                                                  1, 0.1, 0, 0}));
    EXPECT_TRUE(meta.ExifEdits.empty());
    EXPECT_TRUE(meta.IptcEdits.empty());
}

// The test above fixes the spelling of the default names; this one ties them to the lists, so
// renaming an entry without its default, or reordering a list, shows up.
TEST(BookkeepingGroups, DefaultNamesComeFromTheirLists)
{
    const RawSettings raw;
    EXPECT_EQ(raw.Bayer.Method, bayerDemosaicMethodName(0));
    EXPECT_EQ(raw.Bayer.SecondaryMethod, secondaryBayerMethodName(0));
    // X-Trans starts from the second entry of its list: index 0 is "4-pass", index 1 "3-pass
    // (best)".
    EXPECT_EQ(raw.XTrans.Method, xtransDemosaicMethodName(1));
    EXPECT_EQ(raw.FlatFieldBlurType, flatFieldBlurTypeName(0));
}

// Each group's field-list macro applies the macro it is given to the fields in turn. It is
// expanded twice here: once to count the fields and once to make the rows, each of which changes
// one field and expects the equality to notice.
TEST(BookkeepingGroups, EveryFieldTakesPartInEquality)
{
    // The leading 0 begins a sum that KX_COUNT_FIELD continues once per field, so the expression
    // comes to the length of the list.
    kxtest::expectEveryFieldCompared<ColorManagementSettings>(
        "ColorManagementSettings", 0 KX_COLOR_MANAGEMENT_FIELDS(KX_COUNT_FIELD),
        {KX_COLOR_MANAGEMENT_FIELDS(KX_PERTURB_ROW)});
    kxtest::expectEveryFieldCompared<RetinexSettings>("RetinexSettings", 0 KX_RETINEX_FIELDS(KX_COUNT_FIELD),
                                                      {KX_RETINEX_FIELDS(KX_PERTURB_ROW)});
    kxtest::expectEveryFieldCompared<BayerSettings>("BayerSettings", 0 KX_BAYER_FIELDS(KX_COUNT_FIELD),
                                                    {KX_BAYER_FIELDS(KX_PERTURB_ROW)});
    kxtest::expectEveryFieldCompared<XTransSettings>("XTransSettings", 0 KX_XTRANS_FIELDS(KX_COUNT_FIELD),
                                                     {KX_XTRANS_FIELDS(KX_PERTURB_ROW)});
    // The rows for the Bayer and X-Trans parts rely on the two perturb overloads at the top of the
    // file.
    kxtest::expectEveryFieldCompared<RawSettings>("RawSettings", 0 KX_RAW_FIELDS(KX_COUNT_FIELD),
                                                  {KX_RAW_FIELDS(KX_PERTURB_ROW)});
    kxtest::expectEveryFieldCompared<RawChannelRatioSettings>(
        "RawChannelRatioSettings", 0 KX_RAW_CHANNEL_RATIO_FIELDS(KX_COUNT_FIELD),
        {KX_RAW_CHANNEL_RATIO_FIELDS(KX_PERTURB_ROW)});
    kxtest::expectEveryFieldCompared<MetadataSettings>("MetadataSettings", 0 KX_METADATA_FIELDS(KX_COUNT_FIELD),
                                                       {KX_METADATA_FIELDS(KX_PERTURB_ROW)});
    // The two reserved options have a single field each, so the count is written as 1.
    kxtest::expectEveryFieldCompared<ReservedOptionA>("ReservedOptionA", 1, {KX_RESERVED_OPTION_A_FIELDS(KX_PERTURB_ROW)});
    kxtest::expectEveryFieldCompared<ReservedOptionB>("ReservedOptionB", 1, {KX_RESERVED_OPTION_B_FIELDS(KX_PERTURB_ROW)});
    // Group sizes as the tables list them, so a field lost from a list shows.
    EXPECT_EQ(0 KX_COLOR_MANAGEMENT_FIELDS(KX_COUNT_FIELD), 13);
    // Count and rows above come from the same list, so a field missing there would escape both;
    // the literal is the independent check. For retinex: Enabled, 16 options, 2 values, 1 flag, 6
    // texts, 4 curves, and the transmission and gain lists make 32. Adding a field means raising
    // the number here.
    EXPECT_EQ(0 KX_RETINEX_FIELDS(KX_COUNT_FIELD), 32);
    EXPECT_EQ(0 KX_BAYER_FIELDS(KX_COUNT_FIELD), 32);
    EXPECT_EQ(0 KX_XTRANS_FIELDS(KX_COUNT_FIELD), 7);
    // The nested parts count as one field each: 7 flags, 5 options, 2 values, the exposure factor,
    // 3 texts and 2 parts make 20.
    EXPECT_EQ(0 KX_RAW_FIELDS(KX_COUNT_FIELD), 20);
}

// Equality has to go by the values of the fields. A shortcut that returns true when both sides are
// the same object, or a comparison of raw bytes, would make these self-comparisons come out equal.
TEST(BookkeepingGroups, NaNMakesAGroupUnequalToItself)
{
    ColorManagementSettings cm;
    cm.WorkingTrcSlope = kNaN;
    // One NaN among the thirteen fields is enough to make the result false.
    EXPECT_FALSE(cm == cm);
    RawSettings raw;
    // The NaN sits one level down, so the raw group must call the X-Trans equality instead of
    // comparing its own direct fields alone.
    raw.XTrans.ReconstructThreshold = kNaN;
    EXPECT_FALSE(raw == raw) << "through the X-Trans part";
    RetinexSettings rx;
    // Vectors compare element by element, so a NaN in one place of the 17 numbers makes the whole
    // list unequal.
    rx.GainCurve[4] = kNaN;
    // Uses != here, which has to agree with == and give true for a NaN as well.
    EXPECT_TRUE(rx != rx);
    RawChannelRatioSettings ratios;
    ratios.Extra2 = kNaN;
    EXPECT_FALSE(ratios == ratios);
}

// Each case takes a copy of base, applies one change and states whether the copy still equals
// base. What counts is keys, values and the order of texts inside an IPTC list; the order in which
// map entries were inserted does not.
TEST(BookkeepingGroups, MetadataMapsCompareByKeyOrder)
{
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*fill)(MetadataSettings&);
        bool equal;
    };
    // Note the row with the empty IPTC list: its lambda merely names a new key, and operator[] of
    // the map inserts that key with an empty list. An entry without texts must still make the
    // groups differ.
    const Case cases[] = {
        {"same entries inserted in another order",
         [](MetadataSettings& m) {
             // Emptied first, then refilled with UserComment before Artist, the reverse of base.
             // Assigning to existing keys would not change any insertion order and so would prove
             // nothing.
             m.ExifEdits.clear();
             m.ExifEdits["Exif.Photo.UserComment"] = "c";
             m.ExifEdits["Exif.Image.Artist"] = "a";
             m.IptcEdits.clear();
             // The keys come in reverse order as well, but the texts stay "sky", "sea", since
             // order within a list matters.
             m.IptcEdits["Iptc.Application2.Keywords"] = {"sky", "sea"};
             m.IptcEdits["Iptc.Application2.City"] = {"Oslo"};
         },
         true},
        {"one EXIF value differs", [](MetadataSettings& m) { m.ExifEdits["Exif.Image.Artist"] = "A"; }, false},
        {"EXIF key differs",
         [](MetadataSettings& m) {
             // Erasing and adding again keeps the number of entries and the value "a", so the
             // groups differ by one letter's case in the key alone.
             m.ExifEdits.erase("Exif.Image.Artist");
             m.ExifEdits["Exif.Image.artist"] = "a";
         },
         false},
        {"one EXIF entry more", [](MetadataSettings& m) { m.ExifEdits["Exif.Image.Copyright"] = ""; }, false},
        {"IPTC list one text longer",
         [](MetadataSettings& m) { m.IptcEdits["Iptc.Application2.Keywords"].push_back("x"); }, false},
        {"IPTC list order", [](MetadataSettings& m) { m.IptcEdits["Iptc.Application2.Keywords"] = {"sea", "sky"}; },
         false},
        {"IPTC empty list is still an entry", [](MetadataSettings& m) { m.IptcEdits["Iptc.Envelope.X"]; }, false},
        {"mode", [](MetadataSettings& m) { m.Mode = 1; }, false},
    };
    MetadataSettings base;
    base.ExifEdits["Exif.Image.Artist"] = "a";
    base.ExifEdits["Exif.Photo.UserComment"] = "c";
    base.IptcEdits["Iptc.Application2.City"] = {"Oslo"};
    base.IptcEdits["Iptc.Application2.Keywords"] = {"sky", "sea"};
    for (const Case& c : cases) {
        // A fresh copy per case keeps one change from leaking into the next.
        MetadataSettings other = base;
        c.fill(other);
        EXPECT_EQ(base == other, c.equal) << c.name;
        // Asked in both directions, since a comparison that walks the entries of its left side
        // alone would miss an extra entry on the right.
        EXPECT_EQ(other == base, c.equal) << c.name;
        EXPECT_EQ(base != other, !c.equal) << c.name;
    }
    // Keys run in byte order: upper case before lower case, "Z" before "a".
    MetadataSettings order;
    // Given out of order on purpose. Byte order yields "BZa"; an order that ignores case would
    // yield "aBZ", and insertion order "aZB".
    order.ExifEdits = {{"a", ""}, {"Z", ""}, {"B", ""}};
    std::string keys;
    for (const auto& entry : order.ExifEdits) {
        keys += entry.first;
    }
    EXPECT_EQ(keys, "BZa");
}

// Copies a group, changes one side and checks that the other kept its values. Copy construction
// and copy assignment are both used, and the change is made sometimes to the copy and sometimes to
// the original.
TEST(BookkeepingGroups, CopiesShareNoStorage)
{
    MetadataSettings meta;
    meta.ExifEdits["Exif.Image.Artist"] = "a";
    meta.IptcEdits["Iptc.Application2.Keywords"] = {"sky"};
    MetadataSettings metaCopy(meta);
    // Appends to the copy's text in place, which would show through in the original if the two
    // shared a buffer.
    metaCopy.ExifEdits["Exif.Image.Artist"] += "b";
    metaCopy.IptcEdits["Iptc.Application2.Keywords"].push_back("sea");
    // Adds a key to the copy; the original must still count one IPTC entry, and one text under
    // Keywords.
    metaCopy.IptcEdits["Iptc.Application2.City"] = {"Oslo"};
    EXPECT_EQ(meta.ExifEdits.at("Exif.Image.Artist"), "a");
    EXPECT_EQ(meta.IptcEdits.size(), 1u);
    EXPECT_EQ(meta.IptcEdits.at("Iptc.Application2.Keywords").size(), 1u);

    RetinexSettings rx;
    RetinexSettings rxCopy;
    // Assignment to an already constructed group, unlike the copy constructors used in the other
    // blocks.
    rxCopy = rx;
    // This time the original changes after the copy was taken, and the copy must keep its 13
    // numbers.
    rx.TransmissionCurve.clear();
    rx.Text3 = "RGB";
    EXPECT_EQ(rxCopy.TransmissionCurve.size(), 13u);
    EXPECT_EQ(rxCopy.Text3, "Lab");

    RawSettings raw;
    RawSettings rawCopy(raw);
    // Also reaches into the nested parts, so a copy of the raw group has to be deep there too.
    rawCopy.Bayer.Method = "rcd";
    rawCopy.XTrans.Method = "1-pass (medium)";
    rawCopy.Text1 = "dark.raw";
    EXPECT_EQ(raw.Bayer.Method, "amaze");
    EXPECT_EQ(raw.XTrans.Method, "3-pass (best)");
    EXPECT_TRUE(raw.Text1.empty());

    ReservedSettings reserved;
    reserved.Text = "kept";
    ReservedSettings reservedCopy = reserved;
    reservedCopy.Text += " apart";
    reservedCopy.Number1 = 3;
    EXPECT_EQ(reserved.Text, "kept");
    EXPECT_EQ(reserved.Number1, -1);
}

// A name lookup turns an index into text and answers an index outside its list with an empty text,
// so callers get no error for a wrong number. The rows test the edges: the last valid index, the
// first one past it, and negative ones down to the smallest int.
TEST(BookkeepingGroups, NameLists)
{
    using NameOf = std::string (*)(int);
    // Bundling the function with its index lets one loop serve four lists; the list field merely
    // labels a failure.
    struct Case {
        const char* list;
        NameOf nameOf;
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {"Bayer", bayerDemosaicMethodName, 0, "amaze"},
        {"Bayer", bayerDemosaicMethodName, 3, "rcd"},
        {"Bayer", bayerDemosaicMethodName, 17, "pixelshift"},
        {"Bayer", bayerDemosaicMethodName, 18, "none"},
        {"Bayer", bayerDemosaicMethodName, 19, ""},
        {"Bayer", bayerDemosaicMethodName, -1, ""},
        {"secondary", secondaryBayerMethodName, 1, "amazevng4"},
        {"secondary", secondaryBayerMethodName, 3, "lmmse"},
        {"secondary", secondaryBayerMethodName, 4, ""},
        {"X-Trans", xtransDemosaicMethodName, 0, "4-pass"},
        {"X-Trans", xtransDemosaicMethodName, 1, "3-pass (best)"},
        {"X-Trans", xtransDemosaicMethodName, 3, "1-pass (medium)"},
        {"X-Trans", xtransDemosaicMethodName, 6, "none"},
        {"X-Trans", xtransDemosaicMethodName, 7, ""},
        {"flat field", flatFieldBlurTypeName, 0, "Area Flatfield"},
        {"flat field", flatFieldBlurTypeName, 3, "V+H Flatfield"},
        {"flat field", flatFieldBlurTypeName, 4, ""},
        {"flat field", flatFieldBlurTypeName, std::numeric_limits<int>::min(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.nameOf(c.index), c.expected) << c.list << " " << c.index;
    }
    // The sizes agree with the rows above: 19 Bayer names make 18 the last valid index ("none")
    // and 19 the first empty one. A name added to a list moves both the size and those edge rows.
    EXPECT_EQ(bayerDemosaicMethods().size(), 19u);
    EXPECT_EQ(secondaryBayerMethods().size(), 4u);
    EXPECT_EQ(xtransDemosaicMethods().size(), 7u);
    EXPECT_EQ(flatFieldBlurTypes().size(), 4u);
    // Two calls must return the same object, so the list is handed out by reference and not
    // rebuilt per call.
    EXPECT_EQ(&bayerDemosaicMethods(), &bayerDemosaicMethods()) << "built once";
    // A name is a new text: changing it leaves the list alone.
    std::string name = bayerDemosaicMethodName(3);
    // Were the name a reference into the list, this append would alter the entry and the next
    // lookup would return "rcdx".
    name += "x";
    EXPECT_EQ(bayerDemosaicMethodName(3), "rcd");
}

// The reset must restore the secondary fields and nothing more. The test therefore moves the
// fields away from their defaults first: a field still at its default would look right whether or
// not the reset had touched it.
TEST(BookkeepingGroups, ResetSecondaryOptionsKeepsTheFirstMethod)
{
    // Every field away from its default.
    BayerSettings changed;
    changed.Method = "rcd";
    changed.Border = 2;
    changed.FrameIndex = 3;
    changed.Option1 = 5;
    changed.Value1 = changed.Value2 = changed.Value3 = changed.Value4 = 0.5;
    changed.Flag1 = false;
    // 9 differs from the defaults of these five options, which are 0, 3, 0, 2 and 2.
    changed.Option2 = changed.Option3 = changed.Option4 = changed.Option5 = changed.Option6 = 9;
    changed.ReconstructFlag = false;
    changed.ReconstructThreshold = 1.0;
    changed.SecondaryOption1 = 7;
    changed.SecondaryValue1 = 0.25;
    changed.SecondaryValue2 = 4.0;
    changed.Flag2 = changed.Flag3 = true;
    // Inverting the flag makes it differ from its default whichever way that default is set, so
    // this needs no edit if a default changes.
    changed.SecondaryFlag1 = !changed.SecondaryFlag1;
    changed.SecondaryFlag2 = !changed.SecondaryFlag2;
    changed.SecondaryFlag3 = !changed.SecondaryFlag3;
    changed.SecondaryFlag4 = !changed.SecondaryFlag4;
    changed.SecondaryValue3 = 0.1;
    changed.SecondaryFlag5 = !changed.SecondaryFlag5;
    changed.SecondaryFlag6 = !changed.SecondaryFlag6;
    changed.SecondaryFlag7 = !changed.SecondaryFlag7;
    changed.SecondaryMethod = "lmmse";
    changed.Flag4 = false;
    changed.Flag5 = true;

    // Resets a copy, because changed is needed again below to build the expected result.
    BayerSettings reset = changed;
    reset.resetSecondaryOptions();

    // Expected: the secondary run back at its defaults, all else as changed.
    const BayerSettings defaults;
    // Starting from changed rather than from the defaults is what catches a reset that goes too
    // far. Twelve fields are then put back: one option, three values, seven flags and the method.
    // A new secondary field must be added here as well as in the changes above.
    BayerSettings expected = changed;
    expected.SecondaryOption1 = defaults.SecondaryOption1;
    expected.SecondaryValue1 = defaults.SecondaryValue1;
    expected.SecondaryValue2 = defaults.SecondaryValue2;
    expected.SecondaryFlag1 = defaults.SecondaryFlag1;
    expected.SecondaryFlag2 = defaults.SecondaryFlag2;
    expected.SecondaryFlag3 = defaults.SecondaryFlag3;
    expected.SecondaryFlag4 = defaults.SecondaryFlag4;
    expected.SecondaryValue3 = defaults.SecondaryValue3;
    expected.SecondaryFlag5 = defaults.SecondaryFlag5;
    expected.SecondaryFlag6 = defaults.SecondaryFlag6;
    expected.SecondaryFlag7 = defaults.SecondaryFlag7;
    expected.SecondaryMethod = defaults.SecondaryMethod;
    // One comparison covers the whole group, because EveryFieldTakesPartInEquality shows that the
    // Bayer equality reads the fields in its list.
    EXPECT_EQ(reset, expected);
    // Already implied by the comparison above, but a failure here names the two fields that are
    // easily reset by mistake.
    EXPECT_TRUE(reset.Flag2 && reset.Flag3) << "inside the run but kept";
    EXPECT_EQ(reset.Method, "rcd");
    EXPECT_EQ(reset.SecondaryMethod, "amaze");
}

// Feeds the default lists through buildCurves and reads the resulting tables back, so it checks
// the list layout, the building and the scale of the index together.
TEST(RetinexSettings, DefaultListsBuildBothCurves)
{
    const RetinexSettings rx;
    RetinextransmissionCurve transmission;
    RetinexgaintransmissionCurve gain;
    rx.buildCurves(transmission, gain);
    // ASSERT rather than EXPECT: without a table the readings below would mean nothing, so the
    // test stops here.
    ASSERT_TRUE(transmission.isInUse());
    ASSERT_TRUE(gain.isInUse());
    // Through (0, 0.5), (0.6, 0.75), (1, 0.5) and (0, 0.1), (0.25, 0.25),
    // (0.7, 0.25), (1, 0.1); read at x * 500.
    EXPECT_NEAR(transmission[0.f], 0.5f, 1e-5f);
    // 300 / 500 = 0.6 is the middle control point. The readings all sit on control points, where
    // the height is known without knowing how the curve runs between them.
    EXPECT_NEAR(transmission[300.f], 0.75f, 1e-5f);
    EXPECT_NEAR(transmission[500.f], 0.5f, 1e-5f);
    EXPECT_NEAR(gain[0.f], 0.1f, 1e-5f);
    EXPECT_NEAR(gain[125.f], 0.25f, 1e-5f);
    // 350 / 500 = 0.7, the second of the two points at height 0.25.
    EXPECT_NEAR(gain[350.f], 0.25f, 1e-5f);
    EXPECT_NEAR(gain[500.f], 0.1f, 1e-5f);
}

// When a transmission list yields no curve, buildCurves must leave that curve empty and still
// build the gain curve. The gain list keeps its default in each case.
TEST(RetinexSettings, RefusedListsLeaveTheirCurveEmpty)
{
    struct Case {
        const char* name;
        std::vector<double> list;
    };
    // The last row has well-formed points, so its leading kind number 2 is what gets it refused;
    // the transmission list expects kind 1, as in the default.
    const Case cases[] = {
        {"neutral default", {0.0}},
        {"empty list", {}},
        {"diagonal kind 2", {2.0, 0.0, 0.5, 0.35, 0.35, 1.0, 0.5, 0.35, 0.35}},
    };
    for (const Case& c : cases) {
        RetinextransmissionCurve transmission;
        RetinexgaintransmissionCurve gain;
        // Fills both curves from the defaults first. With fresh, empty curves the check for an
        // empty transmission curve would pass even if buildCurves did nothing on refusal.
        RetinexSettings().buildCurves(transmission, gain);
        RetinexSettings rx;
        rx.TransmissionCurve = c.list;
        // Runs into the same two objects, so the table left from the first build has to be
        // removed, not just left unwritten.
        rx.buildCurves(transmission, gain);
        EXPECT_FALSE(transmission.isInUse()) << c.name << ": an earlier table is dropped";
        EXPECT_TRUE(gain.isInUse()) << c.name;
    }
}

} // namespace
