// Full-size renders through the block pool: the same pixels whether the
// blocks are fresh or kept from an earlier render (even when the kept blocks
// hold garbage), and the window keeps at most two pictures' worth for its
// photo and lets them go when the photo is cleared or replaced, before the
// memory a new photo may take is measured.
#include "mainwindowtestsupport.h"

#include <cmath>
#include <limits>

#include "app/picturesizelimit.h"
#include "app/presetcatalogue.h"
#include "kxengine/core/blockpool.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/core/labplanes.h"
#include "kxengine/sources/pictureloader.h"

using namespace mainwindowtest;
using namespace kxengine;

namespace {

// Leaves a picture block and a Lab block in the pool, every sample NaN, so
// a render that read a sample before writing it would show it.
void poisonPool(int width, int height)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Imagefloat picture(width, height);
    LabPlanes lab(width, height);
    for (int y = 0; y < height; ++y) {
        std::fill_n(picture.r(y), width, nan);
        std::fill_n(picture.g(y), width, nan);
        std::fill_n(picture.b(y), width, nan);
    }
    std::fill_n(lab.data, std::size_t(3) * width * height, nan);
}

} // namespace

TEST(RenderBlockPoolTest, KeptBlocksGiveTheSamePixelsAsFreshOnes)
{
    ensureApplication();
    const int width = 2400;
    const int height = 1602;  // rows of 2400 floats need no padding; 1602 is even, not round
    QImage photo = makePhoto(width, height, 40);
    int error = 0;
    StdImageSource* source = openImageSource(&photo, "pool.png", false, &error);
    ASSERT_NE(source, nullptr);

    const int presets[] = {-1, 0, 6, 12, 21};
    for (const int preset : presets) {
        SCOPED_TRACE(preset);
        const ProcessingSettings record = preset < 0 ? ProcessingSettings() : buildPreset(preset);
        blockpool::setLimit(0);
        const QImage fresh = renderLikeAJob(source, record);
        ASSERT_EQ(fresh.size(), QSize(width, height));

        blockpool::setLimit(blockpool::limitForPictures(width, height, 2));
        poisonPool(width, height);
        ASSERT_EQ(blockpool::statistics().keptBlocks, 2u);
        const std::size_t reusedBefore = blockpool::statistics().reused;
        const std::size_t freshBefore = blockpool::statistics().fresh;
        EXPECT_EQ(renderLikeAJob(source, record), fresh) << "from garbage blocks";
        // The working picture and the Lab picture at least (a float result,
        // where the output needs one, takes the working picture's block).
        EXPECT_GE(blockpool::statistics().reused - reusedBefore, 2u) << "the render did take kept blocks";
        EXPECT_EQ(blockpool::statistics().fresh, freshBefore) << "every large block came from the pool";
        EXPECT_EQ(renderLikeAJob(source, record), fresh) << "from the last render's blocks";
        EXPECT_LE(blockpool::statistics().keptBytes, blockpool::limit());
    }
    blockpool::setLimit(0);
    source->releaseReference();
}

TEST_F(MainWindowTest, ThePoolKeepsTwoPicturesOfThePhotoAndLetsThemGoWithIt)
{
    EXPECT_EQ(blockpool::limit(), 0u) << "off without a photo";
    loadPhoto(2400, 1600);
    const std::size_t limit = blockpool::limit();
    EXPECT_EQ(limit, blockpool::limitForPictures(2400, 1600, 2));
    window->exportTo(folder.filePath("full.png"));
    ASSERT_TRUE(settle());
    ASSERT_EQ(boxes->count("Export Successfully"), 1);
    const blockpool::Statistics kept = blockpool::statistics();
    EXPECT_GE(kept.keptBlocks, 1u) << "the export's pictures stay for the next one";
    EXPECT_LE(kept.keptBytes, limit);

    // A second export reuses them and keeps no more.
    const std::size_t reused = kept.reused;
    window->exportTo(folder.filePath("again.png"));
    ASSERT_TRUE(settle());
    EXPECT_GT(blockpool::statistics().reused, reused);
    EXPECT_LE(blockpool::statistics().keptBytes, limit);

    // Replacing the photo lets them go; so does clearing it.
    loadPhoto(1800, 1200, 10, "second.png");
    EXPECT_EQ(blockpool::statistics().keptBytes, 0u);
    EXPECT_EQ(blockpool::limit(), blockpool::limitForPictures(1800, 1200, 2));
    window->exportTo(folder.filePath("second-full.png"));
    ASSERT_TRUE(settle());
    EXPECT_GT(blockpool::statistics().keptBytes, 0u);
    widget<QAbstractButton>(*window, "btn_Clear")->click();
    EXPECT_EQ(blockpool::statistics().keptBytes, 0u);
    EXPECT_EQ(blockpool::limit(), 0u);
}

TEST_F(MainWindowTest, TheBlocksKeptForTheOpenPhotoAreFreeForTheNextOne)
{
    loadPhoto(2400, 1600);
    window->exportTo(folder.filePath("full.png"));
    ASSERT_TRUE(settle());
    ASSERT_GT(blockpool::statistics().keptBytes, std::size_t(16) << 20) << "the export left its blocks";

    // A machine with room for the next photo and a little more, once the
    // blocks the process keeps idle are given back.
    const std::size_t room = memoryForPicture(QSize(2400, 1600)) + (std::size_t(8) << 20);
    std::size_t keptWhenMeasured = 0;
    window->measureAvailableMemory = [room, &keptWhenMeasured]() -> std::optional<std::size_t> {
        keptWhenMeasured = blockpool::statistics().keptBytes;
        return room > keptWhenMeasured ? room - keptWhenMeasured : 0;
    };
    const QString second = loadPhoto(2400, 1600, 10, "second.png");
    EXPECT_EQ(keptWhenMeasured, 0u);
    EXPECT_EQ(boxes->count("Open Photo Failed"), 0);
    EXPECT_EQ(window->loadedImagePath().toStdString(), QFileInfo(second).filePath().toStdString());
}
