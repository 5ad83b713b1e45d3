// Every render stays what it was: the default record and each of the 25
// presets, rendered at thumbnail, preview and full size (as an export
// renders it) from one generated photo, hash to the values in the table
// below (FNV-1a 64 over the size and the RGB888 rows).
// LUMIVEX_PRINT_RENDER_HASHES=1 prints the table as it stands; a failure
// prints it too. The full-size column is the exports' own: a change meant
// for the smaller renders must leave it as it is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/presetcatalogue.h"
#include "kxengine/sources/pictureloader.h"
#include "mainwindowtestsupport.h"
#include "support/photosources.h"

namespace {

using namespace kxengine;

struct RenderHashes {
    const char* record;
    std::uint64_t thumbnail;
    std::uint64_t preview;
    std::uint64_t full;
};

// A change that means to change renders regenerates this table (see the top of the file).
const RenderHashes expectedHashes[] = {
    {"default", 0xed00ed16c2442e37ull, 0x2a183fc814cff56cull, 0xc6e146025be10555ull},
    {"Begonie", 0xe7f2abe49b31b735ull, 0x4551b1c9ccaee942ull, 0x64b284206642e23aull},
    {"Chrunchy", 0xba23bba768169007ull, 0x1174e4f5521e1f4eull, 0x48121c5dcf6541acull},
    {"DynamicHollow", 0x425b2d6824a40123ull, 0xf17a3b50558f7c1cull, 0xd89d1a32b6f04327ull},
    {"TheElder", 0x34f651a3cea67d14ull, 0x901743c3733bf38aull, 0x81880df933df1ae4ull},
    {"Vacuous", 0x3b45da8ea163679cull, 0xb0d55b011b5979dfull, 0x6bd4edf1bc872464ull},
    {"Piazza", 0x202b1597fd600373ull, 0x0cd5cc4cb89c1591ull, 0xcc716f39dc343461ull},
    {"Aozora", 0x6ef0c1be5e354c2bull, 0x8b0c0206c0876bb8ull, 0xa34a6ebc67741cefull},
    {"Chesky", 0x84c8e5d62a94bbcaull, 0x7a8008a6cba59e0dull, 0x6bfe4c760d03affcull},
    {"DarkMetropolitan", 0xb9563d2361ca8ae6ull, 0xebcff809524e8f5aull, 0x8afee5c9234bb137ull},
    {"Fronzone", 0xb82a7327d8ae53b4ull, 0x1279347c0fc8aeb1ull, 0x073163a48b9186fcull},
    {"GlamourNude", 0x6d60e265bdf7782aull, 0x5501d532f20ddefeull, 0x18adbac4d7349cccull},
    {"GreenLily", 0x6e1d621663f8871eull, 0xdb3b022f568cf169ull, 0x894d8787a1f83eb1ull},
    {"Harmal", 0xef1f49cd735c217dull, 0x051ff093b727ed03ull, 0xea22a9a7414f427eull},
    {"MateGrey", 0x7a61c91aceddc75cull, 0xa301d2e97d2399afull, 0x1d6ed8fd4a768d51ull},
    {"StrongHoney", 0xd274974a425b5657ull, 0x176a0380a54a0c0bull, 0xef68f61b9996f95dull},
    {"TwoTone", 0x035797a78e85b25cull, 0xea263222c0c9311cull, 0x4ab7a9acbcd73992ull},
    {"BlackKokoro", 0x7a725f0438796043ull, 0x69d8d7a4e3cbcc79ull, 0xdae9f27f6a9720d7ull},
    {"BrightHikari", 0xd83d6cb1908c2d99ull, 0x263f2c7e888de16eull, 0x4cd62f22d4979eeaull},
    {"DeepAvocado", 0xa5b3c6bba74ffc29ull, 0xb9c5e7a0bd5d6e3cull, 0x868240ffb11c0b0eull},
    {"Dramatica", 0x9149c4d621093565ull, 0x9d003e50fea185e0ull, 0xd1367db4058d0f92ull},
    {"FortisEnhanced", 0x4bad3cf994a13990ull, 0x284ebcd9cbf3b0cfull, 0x0a5f5091c570d48aull},
    {"Freya", 0x02eb1af85ece5424ull, 0x93a87ee62b32670cull, 0x8b5855b2f86ecdb6ull},
    {"Namaewa", 0x8b0c5423b1fe24f8ull, 0xcd94adaf48c68a89ull, 0x103a80c9269977d2ull},
    {"StrongHold", 0xaf9946c79d3888f6ull, 0xf7e88012d41d9a90ull, 0x2928cd29013bd70dull},
    {"VignetFairye", 0xcacdff393e498023ull, 0x41212a65d1ae471dull, 0x9c1d7e0f1db6baa8ull},
};

// Gradients with fine detail, so that neighbourhood tools have work.
QImage detailedPhoto(int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int detail = ((x * 13) ^ (y * 7)) & 31;
            row[x] = qRgb(std::min(255, 20 + 200 * x / width + detail), std::min(255, 30 + 190 * y / height + detail),
                          std::min(255, 60 + 150 * (width - x) / width * y / height + detail / 2));
        }
    }
    return photo;
}

std::uint64_t pictureHash(const QImage& picture)
{
    std::uint64_t h = 14695981039346656037ull;
    auto add = [&h](unsigned char byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    for (int v : {rgb.width(), rgb.height()}) {
        for (int k = 0; k < 4; ++k) {
            add(static_cast<unsigned char>(v >> (8 * k)));
        }
    }
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width() * 3; ++x) {
            add(row[x]);
        }
    }
    return h;
}

std::string hashTable(const std::vector<RenderHashes>& rows)
{
    std::string text;
    char line[200];
    for (const RenderHashes& row : rows) {
        std::snprintf(line, sizeof line, "    {\"%s\", 0x%016llxull, 0x%016llxull, 0x%016llxull},\n", row.record,
                      static_cast<unsigned long long>(row.thumbnail), static_cast<unsigned long long>(row.preview),
                      static_cast<unsigned long long>(row.full));
        text += line;
    }
    return text;
}

StdImageSource* sourceOf(const QImage& picture)
{
    QImage copy = picture;
    int error = 0;
    return openImageSource(&copy, "photo.png", false, &error);
}

TEST(RenderHashes, DefaultRecordAndEveryPresetRenderAsRecorded)
{
    mainwindowtest::ensureApplication();
    const QImage photo = detailedPhoto(1500, 1000);
    StdImageSource* thumbnail = sourceOf(photosources::thumbnailPicture(photo));
    StdImageSource* preview = sourceOf(photosources::previewPicture(photo));
    StdImageSource* full = sourceOf(photo);
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(full, nullptr);

    std::vector<RenderHashes> actual;
    std::vector<std::string> names{"default"};
    for (int k = 0; k < presetCount; ++k) {
        names.push_back(presetName(k));
    }
    for (std::size_t n = 0; n < names.size(); ++n) {
        const ProcessingSettings record = n == 0 ? ProcessingSettings() : buildPreset(static_cast<int>(n) - 1);
        const QImage small = mainwindowtest::renderLikeAJob(thumbnail, record);
        const QImage large = mainwindowtest::renderLikeAJob(preview, record);
        const QImage exported = mainwindowtest::renderLikeAJob(full, record);
        EXPECT_FALSE(small.isNull()) << names[n];
        EXPECT_FALSE(large.isNull()) << names[n];
        EXPECT_EQ(exported.size(), photo.size()) << names[n];
        actual.push_back({names[n].c_str(), pictureHash(small), pictureHash(large), pictureHash(exported)});
    }
    thumbnail->releaseReference();
    preview->releaseReference();
    full->releaseReference();

    const std::string table = hashTable(actual);
    if (std::getenv("LUMIVEX_PRINT_RENDER_HASHES")) {
        std::printf("%s", table.c_str());
    }
    const std::vector<RenderHashes> expected(std::begin(expectedHashes), std::end(expectedHashes));
    bool same = expected.size() == actual.size();
    for (std::size_t n = 0; same && n < actual.size(); ++n) {
        same = std::string(expected[n].record) == actual[n].record && expected[n].thumbnail == actual[n].thumbnail &&
               expected[n].preview == actual[n].preview && expected[n].full == actual[n].full;
    }
    EXPECT_TRUE(same) << "renders changed; the table as rendered now:\n" << table;
}

} // namespace
