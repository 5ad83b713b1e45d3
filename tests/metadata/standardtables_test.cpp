// The standard descriptor tables: their rows, order, stored names, write
// policies, filtering marks, sub-tables and interpreters.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "metadata/interpreter.h"
#include "metadata/makernotes/makernotetables.h"
#include "metadata/standardinterpreters.h"
#include "metadata/standardtables.h"

using namespace kxexif;

// Pins down the descriptor tables, because look-ups depend on their order, their stored spelling
// and their end rows. Each table is first walked by index up to its expected length, and the row
// behind that is checked as the end mark. Look-ups then show which row wins when a name occurs
// twice, and the last test compares policies, marks, links to other tables and interpreter
// addresses. Adding or removing a row therefore means changing the counts here as well. The tests
// share no changing state and can run in any order.
TEST(StandardTables, RowCountsOrderAndEndRows)
{
    struct Table {
        const char* name;
        const TagDescriptor* rows;
        int count;
    };
    for (const Table& t : {Table{"ifd0", ifd0Descriptors, 60}, Table{"exif", exifDescriptors, 165},
                           Table{"gps", gpsDescriptors, 31}, Table{"interop", interopDescriptors, 2}}) {
        SCOPED_TRACE(t.name);
        // Stops the test on a wrong count, before the loop below could index past the end of a
        // shorter table.
        ASSERT_EQ(descriptorCount(t.rows), t.count);
        for (int i = 0; i < t.count; ++i) {
            const TagDescriptor& row = t.rows[i];
            EXPECT_NE(row.interpreter, nullptr) << row.name;
            EXPECT_EQ(row.typeOverride, TYPE_FROM_FILE) << row.name;
            EXPECT_TRUE(row.ignore == 0 || row.ignore == 1) << row.name;
            EXPECT_TRUE(row.writePolicy >= 0 && row.writePolicy <= 2) << row.name;
            if (i > 0) {
                // Strictly rising ids also prove that no id occurs twice within a table.
                EXPECT_LT(t.rows[i - 1].id, row.id) << row.name;
            }
        }
        // One past the counted rows is still a stored element: the end row, where loops over the
        // table stop.
        const TagDescriptor& end = t.rows[t.count];
        EXPECT_EQ(end.ignore, -1);
        EXPECT_EQ(end.id, 0);
        EXPECT_EQ(end.typeOverride, TYPE_FROM_FILE);
        EXPECT_STREQ(end.name, "");
        EXPECT_EQ(end.interpreter, nullptr);
    }
    // GPS ids run from 0 to 30 without a gap, so a row's index equals its id.
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(gpsDescriptors[i].id, i);
    }
}

TEST(StandardTables, NamesAsStoredAndFirstMatches)
{
    // Names are matched exactly as stored, so this spelling is the key that callers must use, and
    // the dictionary spelling finds nothing.
    EXPECT_EQ(lookupDescriptor(ifd0Descriptors, "PriomaryChromaticities")->id, 319);
    EXPECT_EQ(lookupDescriptor(ifd0Descriptors, "PrimaryChromaticities"), nullptr);
    EXPECT_EQ(lookupDescriptor(gpsDescriptors, "GPSSatelites")->id, 8);
    EXPECT_EQ(lookupDescriptor(gpsDescriptors, "GPSSatellites"), nullptr);
    EXPECT_EQ(lookupDescriptor(exifDescriptors, "WhiteBalance")->id, 41987);
    struct Twice {
        const char* name;
        int first;
    };
    // These names have two rows in the Exif table. The look-up returns the first, which has the
    // lower id because the ids rise; the second can be reached by id.
    for (const Twice t : {Twice{"CFAPattern", 33422}, Twice{"ExposureIndex", 37397}, Twice{"SensingMethod", 37399},
                          Twice{"SerialNumber", 42033}, Twice{"Contrast", 41992}, Twice{"Saturation", 41993},
                          Twice{"Sharpness", 41994}}) {
        EXPECT_EQ(lookupDescriptor(exifDescriptors, t.name)->id, t.first) << t.name;
    }
    // The same name leads to different tags in different tables, so the table has to be chosen
    // first.
    EXPECT_EQ(lookupDescriptor(ifd0Descriptors, "MakerNote")->id, 50740);
    EXPECT_EQ(lookupDescriptor(exifDescriptors, "MakerNote")->id, 37500);
    // The std::string makes this compare characters instead of addresses.
    EXPECT_EQ(lookupDescriptorById(interopDescriptors, 2)->name, std::string("InteroperabilityVersion"));
    EXPECT_EQ(lookupDescriptor(nullptr, "Make"), nullptr);
}

TEST(StandardTables, PoliciesMarksSubTablesAndInterpreters)
{
    // Returns a copy of the row and dereferences the look-up unchecked, so the name must exist in
    // the table.
    const auto row = [](const TagDescriptor* table, const char* name) { return *lookupDescriptor(table, name); };
    EXPECT_EQ(row(ifd0Descriptors, "Make").writePolicy, 1);
    EXPECT_EQ(row(ifd0Descriptors, "ImageWidth").writePolicy, 2);
    EXPECT_EQ(row(ifd0Descriptors, "StripOffsets").writePolicy, 0);
    EXPECT_EQ(row(exifDescriptors, "ColorSpace").writePolicy, 0);
    EXPECT_EQ(row(exifDescriptors, "Interoperability").writePolicy, 2);
    std::set<std::string> ignored;
    for (const TagDescriptor* table : {ifd0Descriptors, exifDescriptors, gpsDescriptors, interopDescriptors}) {
        for (const TagDescriptor* r = table; !isEndRow(*r); ++r) {
            if (r->ignore == 1) {
                ignored.insert(r->name);
            }
        }
    }
    // Comparing the whole set also catches a row that is newly marked by mistake. A name marked in
    // two tables would count once.
    EXPECT_EQ(ignored, (std::set<std::string>{"StripOffsets", "RowsPerStrip", "StripByteCounts", "RelatedSoundFile"}));
    EXPECT_EQ(row(ifd0Descriptors, "Artist").editable, 1);
    EXPECT_EQ(row(exifDescriptors, "UserComment").editable, 1);
    EXPECT_EQ(row(ifd0Descriptors, "Make").editable, 0);

    // The table refers to itself here, so a SubIFD can hold further SubIFDs to any depth.
    EXPECT_EQ(row(ifd0Descriptors, "SubIFD").subTable, ifd0Descriptors);
    EXPECT_EQ(row(ifd0Descriptors, "Exif").subTable, exifDescriptors);
    EXPECT_EQ(row(ifd0Descriptors, "GPSInfo").subTable, gpsDescriptors);
    EXPECT_EQ(row(ifd0Descriptors, "Interoperability").subTable, interopDescriptors);
    EXPECT_EQ(row(exifDescriptors, "Interoperability").subTable, interopDescriptors);
    EXPECT_EQ(row(ifd0Descriptors, "KodakIFD").subTable, kodakDescriptors);
    EXPECT_EQ(row(ifd0Descriptors, "Make").subTable, nullptr);

    // Interpreters are shared objects, so comparing addresses shows exactly which one a row uses.
    EXPECT_EQ(row(ifd0Descriptors, "Orientation").interpreter, &orientationInterpreter);
    EXPECT_EQ(row(ifd0Descriptors, "ApplicationNotes").interpreter, &utf8BinInterpreter);
    EXPECT_EQ(row(exifDescriptors, "MaxApertureValue").interpreter, &apertureInterpreter);
    EXPECT_EQ(row(exifDescriptors, "CalibrationIlluminant1").interpreter, &lightSourceInterpreter);
    EXPECT_EQ(row(exifDescriptors, "ExposureIndex").interpreter, &defaultInterpreter);
    int distinct = 0;
    std::set<const Interpreter*> seen;
    for (const TagDescriptor* table : {ifd0Descriptors, exifDescriptors}) {
        for (const TagDescriptor* r = table; !isEndRow(*r); ++r) {
            // insert reports true only for an address not seen before, so an interpreter used by
            // many rows counts once. The default one is left out.
            if (r->interpreter != &defaultInterpreter && seen.insert(r->interpreter).second) {
                ++distinct;
            }
        }
    }
    // Every one of the 31 standard interpreter objects is used by some row.
    EXPECT_EQ(distinct, 31);
}
