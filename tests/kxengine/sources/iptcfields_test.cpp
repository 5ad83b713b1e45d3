// IPTC fields: the field map of blocks built with libiptcdata itself, and
// the blocks of files exiftool wrote (a JPEG's Photoshop segment, a TIFF's
// IPTC-NAA tag).

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libiptcdata/iptc-data.h>

#include "kxengine/sources/iptcfields.h"

using namespace kxengine;

namespace {

// Record-2 data sets as (number, bytes), in stored order.
IptcBlock blockOf(const std::vector<std::pair<int, std::string>>& datasets)
{
    IptcBlock block(iptc_data_new());
    for (const auto& [number, bytes] : datasets) {
        // The library answers the number of bytes stored, −1 on failure.
        EXPECT_GE(iptc_data_add_dataset_with_contents(block.get(), IPTC_RECORD_APP_2, static_cast<IptcTag>(number),
                                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                                      static_cast<unsigned>(bytes.size()), IPTC_DONT_VALIDATE),
                  0);
    }
    return block;
}

// The block as IPTC-NAA bytes, read back the way a TIFF tag's bytes are.
IptcBlock roundTrip(const IptcBlock& block)
{
    // The library allocates this buffer while saving, so it has to go back through the library's
    // own free call below.
    unsigned char* bytes = nullptr;
    unsigned size = 0;
    EXPECT_EQ(iptc_data_save(block.get(), &bytes, &size), 0);
    // The bytes are parsed before the buffer is freed. The caller uses the result afterwards, so
    // it must not point into the buffer.
    IptcBlock read = iptcFromBytes(bytes, static_cast<int>(size));
    iptc_data_free_buf(block.get(), bytes);
    return read;
}

IptcFieldMap fieldsOfFile(const char* name)
{
    // The path is relative, so the tests must be run from the directory that contains `tests`.
    std::FILE* file = std::fopen((std::string("tests/metadata/fixtures/") + name).c_str(), "rb");
    EXPECT_NE(file, nullptr) << name;
    // EXPECT_NE only records the failure, and the ASSERT forms cannot be used in a function that
    // returns a value, hence the explicit way out.
    if (!file) {
        return {};
    }
    const IptcBlock block = readJpegIptc(file);
    // Reading leaves the file open for the caller to close. The block is still used after this, so
    // it cannot depend on the file.
    std::fclose(file);
    return collectIptcFields(block.get());
}

using Texts = std::vector<std::string>;

} // namespace

TEST(IptcFields, NullBlockGivesTheEmptyMap)
{
    EXPECT_TRUE(collectIptcFields(nullptr).empty());
    // A null pointer is refused even though the length claims 10 bytes; the next case is the
    // reverse, a valid pointer with length 0.
    EXPECT_EQ(iptcFromBytes(nullptr, 10), nullptr);
    const unsigned char none[1] = {0};
    EXPECT_EQ(iptcFromBytes(none, 0), nullptr);
    EXPECT_EQ(readJpegIptc(nullptr), nullptr);
}

TEST(IptcFields, CaptionAndKeywordsGiveThreeEntries)
{
    // The caption (120) stands between the two keywords (25), so the test shows that keywords are
    // gathered across other data sets and keep their stored order.
    const IptcBlock block = roundTrip(blockOf({{25, "sky"}, {120, "Harbour"}, {25, "sea"}}));
    ASSERT_NE(block, nullptr);
    const IptcFieldMap fields = collectIptcFields(block.get());
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields.at("Caption"), Texts{"Harbour"});
    EXPECT_EQ(fields.at("Keywords"), (Texts{"sky", "sea"}));
    // The entry exists with an empty list although no data set 20 was stored; it is the third of
    // the three entries.
    EXPECT_EQ(fields.at("SupplementalCategories"), Texts{});
}

TEST(IptcFields, EveryTableFieldIsReadByItsDataSet)
{
    std::vector<std::pair<int, std::string>> datasets;
    for (const IptcFieldInfo& field : iptcFieldTable) {
        // Each text contains its field's name, so a field read from the wrong data set shows up as
        // a mismatch.
        datasets.push_back({field.dataset, std::string("text of ") + field.name});
    }
    // SupplementalCategories is not in the table, so its data set, 20, is added by hand, twice,
    // because it collects a list.
    datasets.push_back({20, "first"});
    datasets.push_back({20, "second"});
    // The temporary block is gone at the end of this statement, so the map has to hold its own
    // copies of the texts.
    const IptcFieldMap fields = collectIptcFields(blockOf(datasets).get());
    ASSERT_EQ(fields.size(), 18u);
    for (const IptcFieldInfo& field : iptcFieldTable) {
        EXPECT_EQ(fields.at(field.name), Texts{std::string("text of ") + field.name});
    }
    EXPECT_EQ(fields.at("SupplementalCategories"), (Texts{"first", "second"}));
}

TEST(IptcFields, TextsStopAtZeroBytesAndAfter2099Bytes)
{
    // 2,098 + 3 + 899 = 3,000 bytes, with X as the 2,099th. A cut one byte early would end in c,
    // one byte late in Y.
    const std::string longCaption = std::string(2098, 'c') + "XYZ" + std::string(899, 'd');
    // The explicit lengths of 7 keep the zero bytes inside the strings; built from the literals
    // alone they would end at the first zero.
    const IptcBlock block = blockOf({{120, longCaption},
                                     {120, "second caption"},
                                     {90, std::string("Ber\0gen", 7)},
                                     {25, std::string("\0hidden", 7)}});
    const IptcFieldMap fields = collectIptcFields(block.get());
    // Only the first caption counts, cut after its 2,099th byte.
    EXPECT_EQ(fields.at("Caption"), Texts{std::string(2098, 'c') + "X"});
    EXPECT_EQ(fields.at("City"), Texts{"Ber"});
    // A keyword that begins with a zero byte still counts as an entry, with an empty text.
    EXPECT_EQ(fields.at("Keywords"), Texts{""});
}

TEST(IptcFields, ReadsWhatExiftoolWrote)
{
    const IptcFieldMap fields = fieldsOfFile("iptc_caption.jpg");
    // Caption, City, Keywords and the SupplementalCategories entry, which is there even when
    // empty.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields.at("Caption"), Texts{"Harbour at dusk"});
    EXPECT_EQ(fields.at("City"), Texts{"Bergen"});
    EXPECT_EQ(fields.at("Keywords"), (Texts{"sky", "sea"}));
    EXPECT_EQ(fields.at("SupplementalCategories"), Texts{});

    const IptcFieldMap longFields = fieldsOfFile("iptc_long_caption.jpg");
    // Stops the test before `at`, which would throw if the caption were absent.
    ASSERT_EQ(longFields.count("Caption"), 1u);
    EXPECT_EQ(longFields.at("Caption"), Texts{std::string(2099, 'c')});

    // A JPEG without a Photoshop segment has no block at all.
    EXPECT_TRUE(fieldsOfFile("camera_mm.jpg").empty());
}
