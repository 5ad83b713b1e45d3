#include "app/picturesizelimit.h"

#include <gtest/gtest.h>

TEST(PictureSizeLimitTest, PixelsAndMemoryDecide)
{
    const std::size_t plenty = std::size_t(1) << 45;
    const std::size_t gigabyte = std::size_t(1) << 30;
    const struct {
        const char* name;
        QSize size;
        std::optional<std::size_t> available;
        PictureFit fit;
    } cases[] = {
        {"a 24 MP photo", {6000, 4000}, plenty, PictureFit::Fits},
        {"250 megapixels exactly", {25000, 10000}, plenty, PictureFit::Fits},
        {"one row more", {25000, 10001}, plenty, PictureFit::TooManyPixels},
        {"65000 x 65000 (no overflow)", {65000, 65000}, plenty, PictureFit::TooManyPixels},
        {"too many pixels whatever the memory says", {30000, 30000}, std::nullopt, PictureFit::TooManyPixels},
        {"64 MP with plenty of memory", {8000, 8000}, plenty, PictureFit::Fits},
        {"64 MP with 512 MiB", {8000, 8000}, gigabyte / 2, PictureFit::TooLittleMemory},
        // Opening and previewing it take well under 3 GiB; what an export
        // adds is asked by the export, for its own settings.
        {"70 MP with 3 GiB", {10000, 7000}, 3 * gigabyte, PictureFit::Fits},
        {"24 MP with 300 MB", {6000, 4000}, std::size_t(300000000), PictureFit::TooLittleMemory},
        {"64 MP, memory unknown", {8000, 8000}, std::nullopt, PictureFit::Fits},
        {"a small picture with 1 GiB", {2400, 1600}, gigabyte, PictureFit::Fits},
        {"no size from the header: the decode decides", QSize(), std::size_t(0), PictureFit::Fits},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pictureFit(c.size, c.available), c.fit) << c.name;
    }
    // Exactly at the memory it needs, it fits; a byte less, it does not.
    const QSize photo(6000, 4000);
    EXPECT_EQ(pictureFit(photo, memoryForPicture(photo)), PictureFit::Fits);
    EXPECT_EQ(pictureFit(photo, memoryForPicture(photo) - 1), PictureFit::TooLittleMemory);
    // The file's bytes, held while it is read, count too.
    const std::size_t file = std::size_t(70) << 20;
    EXPECT_EQ(memoryForPicture(photo, file), memoryForPicture(photo) + file);
    EXPECT_EQ(pictureFit(photo, memoryForPicture(photo), file), PictureFit::TooLittleMemory);
}
