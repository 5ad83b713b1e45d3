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
    {"Begonie", 0xd3b8ac86c05c115eull, 0x9fa1826c443eab8dull},
    {"Chrunchy", 0xde0d772da19d8f0bull, 0xbc7b61611ed6afcbull},
    {"DynamicHollow", 0xffbf8c16c82eda9aull, 0xa8bafc9c5ed7b353ull},
    {"TheElder", 0x73e4ec8c0fa5a758ull, 0x7f8746bed6b43d20ull},
    {"Vacuous", 0xcca2cdde0c977555ull, 0xd93af4f4d1f134dbull},
    {"Piazza", 0x990fc114aa61e232ull, 0xb4ac07e2c3425b15ull},
    {"Aozora", 0x0b61c5457c8f9195ull, 0x311a35de8b991748ull},
    {"Chesky", 0x0d9fbc96ba27ff27ull, 0xd54c5256df150677ull},
    {"DarkMetropolitan", 0xb815e0be595f4d1bull, 0xd1ee53eb453fa97eull},
    {"Fronzone", 0x062f3dbef170eff5ull, 0x78ef760e2a245948ull},
    {"GlamourNude", 0xca668a7514848f47ull, 0x866235eddb7e39edull},
    {"GreenLily", 0x467a120d639e7f69ull, 0xb5a0a93cb497f93eull},
    {"Harmal", 0x4faa3387e9320fb2ull, 0xb9a0070c8b6b59edull},
    {"MateGrey", 0x7a61c91aceddc75cull, 0xa301d2e97d2399afull},
    {"StrongHoney", 0x1ff830b850994974ull, 0x8a98e605b2e3c94bull},
    {"TwoTone", 0xacbd0f8ef3252c61ull, 0xd670d23bb1264d11ull},
    {"BlackKokoro", 0xf2ea4e8feca9040cull, 0x23cf85bf550dfc30ull},
    {"BrightHikari", 0x1196716ff977ff53ull, 0xafe9bc0e7af030e9ull},
    {"DeepAvocado", 0xa7c2cd39d23eab69ull, 0x3a07fffb950f75deull},
    {"Dramatica", 0x51aa68bfcf0f8928ull, 0xea020a083b1247c8ull},
    {"FortisEnhanced", 0x88e69160749de0c9ull, 0x26d735e680926f0dull},
    {"Freya", 0xb10d26cf262b9bf4ull, 0x5481120365a5be5full},
    {"Namaewa", 0x84a999f939e3a116ull, 0x020bda283d8efacdull},
    {"StrongHold", 0x835cbe3012c5e879ull, 0x8361b9d4a17f1ddeull},
    {"VignetFairye", 0xc33a827a5d7e0dc0ull, 0x25da938bc1fb671cull},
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
