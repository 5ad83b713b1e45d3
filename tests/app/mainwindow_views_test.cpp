// The picture views: zoom and fit on all three labels, single and
// before/after pages, hold-to-compare and the equal split of the
// before/after page.
#include "mainwindowtestsupport.h"

#include <QAction>
#include <QStackedWidget>
#include <QToolButton>

using namespace mainwindowtest;

TEST_F(MainWindowTest, ZoomStepsAndFitActOnAllThreeViews)
{
    auto* single = widget<PixLabel>(*window, "image_label");
    auto* before = widget<PixLabel>(*window, "original_image");
    auto* after = widget<PixLabel>(*window, "filter_image");
    // Reads the three labels anew on each call, so one comparison after each step covers them all.
    const auto zooms = [&] { return std::vector<double>{single->zoomFactor(), before->zoomFactor(), after->zoomFactor()}; };

    for (int i = 0; i < 3; ++i) {
        widget<QToolButton>(*window, "btn_ZoomIn")->click();
    }
    for (double zoom : zooms()) {
        // The steps add up: 1.0 + 3 * 0.05 = 1.15. Steps that multiplied would give about 1.158
        // and fail. The tolerance is for the rounding of 0.05 in binary.
        EXPECT_NEAR(zoom, 1.15, 1e-12);
    }
    window->findChild<QAction*>("actionZoom_Out")->trigger();
    for (double zoom : zooms()) {
        EXPECT_NEAR(zoom, 1.10, 1e-12);
    }
    widget<QToolButton>(*window, "btn_fitscreen")->click();
    for (double zoom : zooms()) {
        // Compared exactly, because fitting sets the factor to 1.0 and does not count the steps
        // back.
        EXPECT_EQ(zoom, 1.0);
    }
    // Zooms in first, so the fit action has something to undo. At 1.0 already, it would pass
    // without doing anything.
    window->findChild<QAction*>("actionZoom_In")->trigger();
    window->findChild<QAction*>("actionFit_Screen")->trigger();
    for (double zoom : zooms()) {
        EXPECT_EQ(zoom, 1.0);
    }
}

TEST_F(MainWindowTest, ViewSwitchesSelectThePageAndFit)
{
    auto* pages = widget<QStackedWidget>(*window, "stackedWidget");
    auto* before = widget<PixLabel>(*window, "original_image");
    // The pages alternate 1, 0, 1, 0, so from the second case on each trigger has to change the
    // page that the one before it selected. Tool buttons and menu actions are looked up
    // differently, hence the flag.
    const struct {
        const char* trigger;
        bool isAction;
        int page;
    } cases[] = {
        {"btn_compared", false, 1},
        {"btn_OriginalWid", false, 0},
        {"actionBefore_After_View", true, 1},
        {"actionSingle_View", true, 0},
    };
    for (const auto& c : cases) {
        // Moves the factor off 1.0 before every switch, otherwise the check for the fit would hold
        // from the start.
        widget<QToolButton>(*window, "btn_ZoomIn")->click();
        if (c.isAction) {
            window->findChild<QAction*>(c.trigger)->trigger();
        } else {
            widget<QToolButton>(*window, c.trigger)->click();
        }
        EXPECT_EQ(pages->currentIndex(), c.page) << c.trigger;
        EXPECT_EQ(before->zoomFactor(), 1.0) << c.trigger;
    }
}

TEST_F(MainWindowTest, HoldingOriginalShowsThePhotoUntilRelease)
{
    loadPhoto(240, 160);
    auto* single = widget<PixLabel>(*window, "image_label");
    auto* hold = widget<QToolButton>(*window, "btn_Original");

    // No result yet: the button does nothing special.
    const QImage beforeAnyResult = shown(single);
    pressAndRelease(hold, QEvent::MouseButtonPress);
    pressAndRelease(hold, QEvent::MouseButtonRelease);
    // Checked after the release as well as the press, since the release is the step that would put
    // a result on show.
    EXPECT_EQ(shown(single), beforeAnyResult);

    dragSlider("exposure_compensationSlider", 700);
    ASSERT_TRUE(settle());
    const QImage result = window->lastPreviewResult().convertToFormat(QImage::Format_RGB32);
    // The photo and the result must differ, or the checks below could not tell which of the two is
    // shown.
    ASSERT_NE(result, window->loadedImage().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(shown(single), result);

    pressAndRelease(hold, QEvent::MouseButtonPress);
    EXPECT_EQ(shown(single), window->loadedImage().convertToFormat(QImage::Format_RGB32));
    // Holding the button swaps the picture of the single view alone.
    EXPECT_EQ(shown(widget<PixLabel>(*window, "filter_image")), result) << "the after view keeps the result";
    pressAndRelease(hold, QEvent::MouseButtonRelease);
    EXPECT_EQ(shown(single), result);

    // A quick second click comes as a double-click: it holds like a press.
    pressAndRelease(hold, QEvent::MouseButtonDblClick);
    EXPECT_EQ(shown(single), window->loadedImage().convertToFormat(QImage::Format_RGB32));
    pressAndRelease(hold, QEvent::MouseButtonRelease);
    EXPECT_EQ(shown(single), result);
    // The double-click path must not leave the button pressed once the mouse is up.
    EXPECT_FALSE(hold->isDown());
}

TEST_F(MainWindowTest, HoldingOriginalNeverBringsBackAPhotoThatWent)
{
    loadPhoto(240, 160, 0, "first.png");
    dragSlider("exposure_compensationSlider", 700);
    ASSERT_TRUE(settle());
    // There has to be an old result, otherwise nothing could come back and the test would prove
    // nothing.
    ASSERT_FALSE(window->lastPreviewResult().isNull());
    auto* single = widget<PixLabel>(*window, "image_label");
    auto* after = widget<PixLabel>(*window, "filter_image");
    auto* hold = widget<QToolButton>(*window, "btn_Original");

    // Cleared: the drop zone stays empty under the button.
    widget<QToolButton>(*window, "btn_Clear")->click();
    pressAndRelease(hold, QEvent::MouseButtonPress);
    EXPECT_TRUE(single->currentPicture().isNull());
    pressAndRelease(hold, QEvent::MouseButtonRelease);
    // The release matters most: it normally restores the last result, which belongs to the photo
    // that was cleared.
    EXPECT_TRUE(single->currentPicture().isNull());
    EXPECT_TRUE(after->currentPicture().isNull());

    // Replaced: until the new photo's first result the button does nothing
    // special, so the first photo's result never shows over the second.
    loadPhoto(240, 160, 120, "second.png");
    // Remembered before the button is touched. The null check that follows keeps two empty views
    // from counting as equal.
    const QImage second = shown(single);
    ASSERT_FALSE(second.isNull());
    pressAndRelease(hold, QEvent::MouseButtonPress);
    pressAndRelease(hold, QEvent::MouseButtonRelease);
    EXPECT_EQ(shown(single), second);
    // The after view stays empty until the second photo has a result of its own.
    EXPECT_TRUE(after->currentPicture().isNull());
}

TEST_F(MainWindowTest, AResultResetsTheResultViewsButNotTheBeforeView)
{
    loadPhoto(240, 160);
    ASSERT_TRUE(settle());
    // Two steps bring all three views to 1.10, so the reset of two of them and the unchanged third
    // both show.
    for (int i = 0; i < 2; ++i) {
        widget<QToolButton>(*window, "btn_ZoomIn")->click();
    }
    dragSlider("exposure_contrastSlider", 20);
    ASSERT_TRUE(settle());
    EXPECT_EQ(widget<PixLabel>(*window, "image_label")->zoomFactor(), 1.0);
    EXPECT_EQ(widget<PixLabel>(*window, "filter_image")->zoomFactor(), 1.0);
    // The result does not touch the picture of the before view, so the zoom chosen there stays.
    EXPECT_NEAR(widget<PixLabel>(*window, "original_image")->zoomFactor(), 1.10, 1e-12);
}

TEST_F(MainWindowTest, BeforeAndAfterShareTheViewAreaEqually)
{
    auto* pages = widget<QStackedWidget>(*window, "stackedWidget");
    auto* before = widget<PixLabel>(*window, "original_image");
    auto* after = widget<PixLabel>(*window, "filter_image");
    for (int width : {1150, 1400, 1801}) {
        window->resize(width, 700);
        // The halves are worked out when the resize is handled, so the events have to be served
        // before the sizes are read.
        serveEvents();
        // 24 pixels of the page are not shared out. The integer division drops an odd pixel, so
        // the halves stay equal and never exceed the page.
        const int half = (pages->width() - 24) / 2;
        EXPECT_GT(half, 0);
        // Equal minimum and maximum fix the width, so the layout cannot give one view more room
        // than the other, whatever pictures they hold.
        EXPECT_EQ(before->minimumWidth(), half) << width;
        EXPECT_EQ(before->maximumWidth(), half) << width;
        EXPECT_EQ(after->minimumWidth(), half) << width;
        EXPECT_EQ(after->maximumWidth(), half) << width;
    }
    // A view area 1000 pixels wide gives two halves of 488.
    window->resize(window->width() + 1000 - pages->width(), 700);
    serveEvents();
    ASSERT_EQ(pages->width(), 1000);
    EXPECT_EQ(before->maximumWidth(), 488);
}

// In a view wider than the preview, a large photo keeps its fitted size when
// its first render (a preview of at most 1000 pixels) replaces it, and a
// photo that fits is shown at its own size.
TEST_F(MainWindowTest, TheFittedPictureKeepsItsSizeWhenTheFirstRenderArrives)
{
    window->resize(1900, 1000);
    serveEvents();
    auto* single = widget<PixLabel>(*window, "image_label");
    // The case needs a view wider than the preview. In a narrower one both pictures would be
    // shrunk to the same size, and the test would pass without checking anything.
    ASSERT_GT(single->width(), MainWindow::previewLimit + 50) << "the view must be wider than a preview";

    loadPhoto(3000, 2000);
    ASSERT_TRUE(settle());
    const QRect beforeRender = single->pictureRect();
    // The photo is drawn wider than 1000 pixels, so a preview drawn at its own size would visibly
    // shrink the picture.
    ASSERT_GT(beforeRender.width(), MainWindow::previewLimit);
    dragSlider("exposure_contrastSlider", 30);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(window->lastPreviewResult().isNull());
    // Shows that the picture really was replaced by the smaller one. If it were still the photo,
    // an unchanged rectangle would mean nothing.
    ASSERT_EQ(single->currentPicture().width(), MainWindow::previewLimit) << "the preview is shown";
    // The whole rectangle is compared, so the picture may not shift either.
    EXPECT_EQ(single->pictureRect(), beforeRender);

    loadPhoto(640, 427, 0, QStringLiteral("small.png"));
    ASSERT_TRUE(settle());
    // A photo smaller than the view is not enlarged to fill it. The same size is expected again
    // after its render below.
    EXPECT_EQ(single->pictureRect().size(), QSize(640, 427));
    dragSlider("exposure_contrastSlider", 20);
    ASSERT_TRUE(settle());
    EXPECT_EQ(single->pictureRect().size(), QSize(640, 427));
}
