// Every render stays what it was: the default record and each of the 25
// presets, rendered at thumbnail, preview and full size (each as the window
// renders it, at its scale) from one generated photo, hash to the values in
// the table below (FNV-1a 64 over the size and the RGB888 rows).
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

// One row of the table. The name is a borrowed pointer: string literals back the expected rows,
// while the rendered rows point into strings owned by the test, which must outlive them.
struct RenderHashes {
    const char* record;
    std::uint64_t thumbnail;
    std::uint64_t preview;
    std::uint64_t full;
};

// A change that means to change renders regenerates this table (see the top of the file).
const RenderHashes expectedHashes[] = {
    {"default", 0xed00ed16c2442e37ull, 0x2a183fc814cff56cull, 0xc6e146025be10555ull},
    {"Begonie", 0xb71549aabb4d5a4full, 0x7053eb96cfcdacfdull, 0x64b284206642e23aull},
    {"Chrunchy", 0xe1be744cea05fbbcull, 0xe8c3cdc0f026bec8ull, 0x48121c5dcf6541acull},
    {"DynamicHollow", 0x00d6f44f32ea5b8dull, 0x7b02e729780381a3ull, 0xd89d1a32b6f04327ull},
    {"TheElder", 0xb09d58800c0845bcull, 0xa8e6634253e4e6bbull, 0x81880df933df1ae4ull},
    {"Vacuous", 0x0dedc7b1a588b492ull, 0x1a1c717364754fb1ull, 0x6bd4edf1bc872464ull},
    {"Piazza", 0x2db5580b6a33ef83ull, 0xe0196e241ff5aa39ull, 0xcc716f39dc343461ull},
    {"Aozora", 0x6ef0c1be5e354c2bull, 0x8b0c0206c0876bb8ull, 0xa34a6ebc67741cefull},
    {"Chesky", 0x84c8e5d62a94bbcaull, 0x7a8008a6cba59e0dull, 0x6bfe4c760d03affcull},
    {"DarkMetropolitan", 0xb9563d2361ca8ae6ull, 0xebcff809524e8f5aull, 0x8afee5c9234bb137ull},
    {"Fronzone", 0xb82a7327d8ae53b4ull, 0x1279347c0fc8aeb1ull, 0x073163a48b9186fcull},
    {"GlamourNude", 0x6d60e265bdf7782aull, 0x5501d532f20ddefeull, 0x18adbac4d7349cccull},
    {"GreenLily", 0x6e1d621663f8871eull, 0xdb3b022f568cf169ull, 0x894d8787a1f83eb1ull},
    {"Harmal", 0xef1f49cd735c217dull, 0x051ff093b727ed03ull, 0xea22a9a7414f427eull},
    {"MateGrey", 0x7a61c91aceddc75cull, 0xa301d2e97d2399afull, 0x1d6ed8fd4a768d51ull},
    {"StrongHoney", 0x9e0977bd9d845a80ull, 0x191dbf1814230da1ull, 0xef68f61b9996f95dull},
    {"TwoTone", 0x035797a78e85b25cull, 0xea263222c0c9311cull, 0x4ab7a9acbcd73992ull},
    {"BlackKokoro", 0x7458167653faf26full, 0x3fed5e62d7d48d4bull, 0xdae9f27f6a9720d7ull},
    {"BrightHikari", 0xd83d6cb1908c2d99ull, 0x263f2c7e888de16eull, 0x4cd62f22d4979eeaull},
    {"DeepAvocado", 0xedf0d46da5f38f7dull, 0x72e925234a4fad79ull, 0x868240ffb11c0b0eull},
    {"Dramatica", 0x55bb690b647910bbull, 0xe8070697baa9c10bull, 0xd1367db4058d0f92ull},
    {"FortisEnhanced", 0x4bad3cf994a13990ull, 0x284ebcd9cbf3b0cfull, 0x0a5f5091c570d48aull},
    {"Freya", 0xa24556bad77395edull, 0xf3e45e69a4ebea03ull, 0x8b5855b2f86ecdb6ull},
    {"Namaewa", 0x17293e56b81cb13bull, 0x8ea363f0ff9e7030ull, 0x103a80c9269977d2ull},
    {"StrongHold", 0xd5fd09e621016527ull, 0x7115178ef57d30e5ull, 0x2928cd29013bd70dull},
    {"VignetFairye", 0x435af960453bdcd0ull, 0xc5242fdeb9c58cddull, 0x9c1d7e0f1db6baa8ull},
};

// Gradients with fine detail, so that neighbourhood tools have work.
QImage detailedPhoto(int width, int height)
{
    // Integer arithmetic alone fills the picture, so the same size gives the same pixels on every
    // machine. Any change to a formula here changes the input of every render and with it the
    // whole table.
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A value from 0 to 31 that jumps between neighbours: along y = 0 it goes 0, 13, 26,
            // 7, since 39 & 31 is 7.
            const int detail = ((x * 13) ^ (y * 7)) & 31;
            // The divisions truncate from left to right, so regrouping the factors would shift
            // some levels. At 1500 x 1000 red peaks at 20 + 199 + 31 = 250, so the cap of 255 only
            // matters for other formulas or sizes.
            row[x] = qRgb(std::min(255, 20 + 200 * x / width + detail), std::min(255, 30 + 190 * y / height + detail),
                          std::min(255, 60 + 150 * (width - x) / width * y / height + detail / 2));
        }
    }
    return photo;
}

// A null picture does not fail here: it hashes as size 0 x 0 with no rows, so the caller has to
// check for null itself.
std::uint64_t pictureHash(const QImage& picture)
{
    std::uint64_t h = 14695981039346656037ull;
    // The exclusive or comes before the multiplication, and the product wraps modulo 2^64;
    // swapping the two steps gives different hashes.
    auto add = [&h](unsigned char byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    // One fixed layout of three bytes per pixel keeps the hash independent of the format the
    // render returns and leaves out any alpha or filler byte.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // The size goes in first, so equal bytes in another shape hash differently. Shifting takes the
    // low byte first whatever the machine's byte order: 1500 gives dc, 05, 00, 00.
    for (int v : {rgb.width(), rgb.height()}) {
        for (int k = 0; k < 4; ++k) {
            add(static_cast<unsigned char>(v >> (8 * k)));
        }
    }
    // Goes row by row and stops at width * 3, because scan lines are padded to a multiple of four
    // bytes and the padding is not picture content.
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width() * 3; ++x) {
            add(row[x]);
        }
    }
    return h;
}

// Writes the rows in the syntax of the initializer above, so the output can replace the table's
// rows directly.
std::string hashTable(const std::vector<RenderHashes>& rows)
{
    std::string text;
    // Apart from the name a row takes 79 characters, so names of up to 120 fit with the
    // terminator; snprintf would cut a longer row short.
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
    // The loader takes a pointer to a picture it may modify, so it gets a copy and the caller's
    // photo stays as it is for the next size. The error code is dropped; the test checks the
    // returned pointer, and it gives the reference back when done.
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
    // The default record takes index 0, which puts preset k at index k + 1; the loop below undoes
    // this with n - 1.
    std::vector<std::string> names{"default"};
    for (int k = 0; k < presetCount; ++k) {
        names.push_back(presetName(k));
    }
    for (std::size_t n = 0; n < names.size(); ++n) {
        const ProcessingSettings record = n == 0 ? ProcessingSettings() : buildPreset(static_cast<int>(n) - 1);
        // The reduced sources need the scale they were made with, so that the render matches the
        // window's; the full-size render passes none.
        const QImage small = mainwindowtest::renderLikeAJob(thumbnail, record, photosources::thumbnailScale(photo));
        const QImage large = mainwindowtest::renderLikeAJob(preview, record, photosources::previewScale(photo));
        const QImage exported = mainwindowtest::renderLikeAJob(full, record);
        // These checks do not stop the test, so one failed render still leaves a complete table to
        // print.
        EXPECT_FALSE(small.isNull()) << names[n];
        EXPECT_FALSE(large.isNull()) << names[n];
        EXPECT_EQ(exported.size(), photo.size()) << names[n];
        // The pointer stays valid because names stopped growing before this loop; adding a name
        // later could move the strings and leave earlier rows dangling.
        actual.push_back({names[n].c_str(), pictureHash(small), pictureHash(large), pictureHash(exported)});
    }
    thumbnail->releaseReference();
    preview->releaseReference();
    full->releaseReference();

    const std::string table = hashTable(actual);
    // Only the variable's presence counts, so setting it to 0 prints as well.
    if (std::getenv("LUMIVEX_PRINT_RENDER_HASHES")) {
        std::printf("%s", table.c_str());
    }
    const std::vector<RenderHashes> expected(std::begin(expectedHashes), std::end(expectedHashes));
    // The sizes are compared first, which keeps expected[n] in range when presets were added or
    // removed.
    bool same = expected.size() == actual.size();
    for (std::size_t n = 0; same && n < actual.size(); ++n) {
        // Names are compared as text, not as pointers, and by position, so reordering the presets
        // fails even if each hash is unchanged.
        same = std::string(expected[n].record) == actual[n].record && expected[n].thumbnail == actual[n].thumbnail &&
               expected[n].preview == actual[n].preview && expected[n].full == actual[n].full;
    }
    EXPECT_TRUE(same) << "renders changed; the table as rendered now:\n" << table;
}

} // namespace
