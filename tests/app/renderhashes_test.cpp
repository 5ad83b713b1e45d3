// Every render stays what it was: the default record and each of the 25
// presets, rendered at thumbnail and preview size from one generated photo,
// hash to the values in the table below (FNV-1a 64 over the size and the
// RGB888 rows). LUMIVEX_PRINT_RENDER_HASHES=1 prints the table as it stands;
// a failure prints it too.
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
};

// A change that means to change renders regenerates this table (see the top of the file).
const RenderHashes expectedHashes[] = {
    {"default", 0xed00ed16c2442e37ull, 0x2a183fc814cff56cull},
    {"Begonie", 0x7ce866eac9e0e46cull, 0x65bd4a92754626beull},
    {"Chrunchy", 0x5e4c4d184f505c6eull, 0x672f6a03694267dfull},
    {"DynamicHollow", 0x36343ba0c4da8639ull, 0xb059ac01801abb19ull},
    {"TheElder", 0x2095aad73f22ac85ull, 0xcfccf79bcf8e40feull},
    {"Vacuous", 0xf8982727e85f684aull, 0xd6376f4b03b424aaull},
    {"Piazza", 0x8660bb3da39d88bdull, 0x32c63e01039c9dc6ull},
    {"Aozora", 0x7a824c414389cba8ull, 0x6f0c408af8e38ba0ull},
    {"Chesky", 0x0d9fbc96ba27ff27ull, 0xd54c5256df150677ull},
    {"DarkMetropolitan", 0xb815e0be595f4d1bull, 0xd1ee53eb453fa97eull},
    {"Fronzone", 0x062f3dbef170eff5ull, 0x78ef760e2a245948ull},
    {"GlamourNude", 0x1337b7d25321ca63ull, 0x9e0af0073ef8ad80ull},
    {"GreenLily", 0x6e1d621663f8871eull, 0xdb3b022f568cf169ull},
    {"Harmal", 0x4faa3387e9320fb2ull, 0xb9a0070c8b6b59edull},
    {"MateGrey", 0x7a61c91aceddc75cull, 0xa301d2e97d2399afull},
    {"StrongHoney", 0xbf5d581b6469cc09ull, 0x2abd69c90c340ecdull},
    {"TwoTone", 0xa340a4ed70abf98aull, 0x734b5d8c72d67a59ull},
    {"BlackKokoro", 0x8b1c50cca68cbe4aull, 0xf260bb77972eb15cull},
    {"BrightHikari", 0x9842cef8c621c32dull, 0x6641a260b325c0b4ull},
    {"DeepAvocado", 0x002922e605dc0cc0ull, 0x1defd79867a57b88ull},
    {"Dramatica", 0x51aa68bfcf0f8928ull, 0xea020a083b1247c8ull},
    {"FortisEnhanced", 0x2ac871071d98ed1bull, 0x0cede8afe0f709b5ull},
    {"Freya", 0xb10d26cf262b9bf4ull, 0x5481120365a5be5full},
    {"Namaewa", 0xb0d469bac09b0fb6ull, 0xf6e7f23ac5e042a4ull},
    {"StrongHold", 0xd644b0ef69445bfaull, 0x6b6268fbd5aa062eull},
    {"VignetFairye", 0xc0464c9ffef34e85ull, 0xd01bdaace06380abull},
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
    char line[160];
    for (const RenderHashes& row : rows) {
        std::snprintf(line, sizeof line, "    {\"%s\", 0x%016llxull, 0x%016llxull},\n", row.record,
                      static_cast<unsigned long long>(row.thumbnail), static_cast<unsigned long long>(row.preview));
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
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_NE(preview, nullptr);

    std::vector<RenderHashes> actual;
    std::vector<std::string> names{"default"};
    for (int k = 0; k < presetCount; ++k) {
        names.push_back(presetName(k));
    }
    for (std::size_t n = 0; n < names.size(); ++n) {
        const ProcessingSettings record = n == 0 ? ProcessingSettings() : buildPreset(static_cast<int>(n) - 1);
        const QImage small = mainwindowtest::renderLikeAJob(thumbnail, record);
        const QImage large = mainwindowtest::renderLikeAJob(preview, record);
        EXPECT_FALSE(small.isNull()) << names[n];
        EXPECT_FALSE(large.isNull()) << names[n];
        actual.push_back({names[n].c_str(), pictureHash(small), pictureHash(large)});
    }
    thumbnail->releaseReference();
    preview->releaseReference();

    const std::string table = hashTable(actual);
    if (std::getenv("LUMIVEX_PRINT_RENDER_HASHES")) {
        std::printf("%s", table.c_str());
    }
    const std::vector<RenderHashes> expected(std::begin(expectedHashes), std::end(expectedHashes));
    bool same = expected.size() == actual.size();
    for (std::size_t n = 0; same && n < actual.size(); ++n) {
        same = std::string(expected[n].record) == actual[n].record && expected[n].thumbnail == actual[n].thumbnail &&
               expected[n].preview == actual[n].preview;
    }
    EXPECT_TRUE(same) << "renders changed; the table as rendered now:\n" << table;
}

} // namespace
