// The main window end to end: a photo comes in through loadImage, the 25
// preset thumbnails arrive, a click on the list applies a preset, a slider
// release re-renders, and the export writes a PNG of the photo's size.
// Export's own cases follow: bound paths, the chosen format, failures.
#include "mainwindowtestsupport.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

#include "app/presetcatalogue.h"
#include "kxengine/sources/stdimagesource.h"

using kxengine::currentSettings;
using namespace mainwindowtest;

namespace {

// The picture a file holds and the format its content says.
struct WrittenFile {
    QByteArray format;
    QImage picture;
};

// A file that cannot be opened or decoded gives an empty format and a null picture, so the
// comparisons of the caller fail without a separate check for existence.
WrittenFile readBack(const QString& path)
{
    QImageReader reader(path);
    // Without this the reader could go by the file's extension, and a JPEG stored as .png would
    // not be noticed.
    reader.setDecideFormatFromContent(true);
    WrittenFile file;
    file.format = reader.format();
    file.picture = reader.read().convertToFormat(QImage::Format_RGB888);
    return file;
}

// Answers the next modal file dialog: notes its title and filters, then
// cancels it (or picks answer).
struct DialogAnswer {
    QString title;
    QStringList filters;
    // The first path selected when the dialog opens, that is, the suggested file. Empty if nothing
    // is selected.
    QString startPath;
    // Tells a dialog that never opened from one whose title and filters are empty.
    bool seen = false;
};

// Call this before the click that opens the dialog. A modal dialog blocks that click in its own
// event loop, and it is there that the timer fires and closes it. The answer is held by reference
// and must live until the dialog has been seen.
void answerNextFileDialog(DialogAnswer& answer)
{
    // On the heap, because the timer has to go on after this function returns. It disposes of
    // itself once a dialog is answered.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Nothing is modal yet, or it is another kind of window such as a message box, so the next
        // tick tries again.
        if (!dialog) {
            return;
        }
        answer.seen = true;
        answer.title = dialog->windowTitle();
        answer.filters = dialog->nameFilters();
        const QStringList selected = dialog->selectedFiles();
        answer.startPath = selected.isEmpty() ? QString() : selected.first();
        dialog->reject();
        poll->stop();
        // The timer is still emitting the signal that runs this lambda. Deleting it on the spot
        // would destroy both while they are in use.
        poll->deleteLater();
    });
    poll->start(5);
}

} // namespace

TEST_F(MainWindowTest, OpensAPhotoAppliesAPresetAdjustsAndExports)
{
    const QString path = loadPhoto(400, 300);
    EXPECT_EQ(window->loadedImagePath(), QFileInfo(path).filePath());
    EXPECT_EQ(window->loadedImage().size(), QSize(400, 300));
    ASSERT_TRUE(waitForThumbnails());
    EXPECT_FALSE(busy()) << "thumbnail jobs leave the busy indicator alone";

    auto* list = widget<QListWidget>(*window, "listWidget");
    // Must hold before the rows are read: item() returns null for a row that does not exist, and
    // 24 is the last of 25.
    ASSERT_EQ(list->count(), presetCount);
    EXPECT_EQ(list->item(0)->text(), "Begonie");
    EXPECT_EQ(list->item(24)->text(), "VignetFairye");
    for (const QImage& thumbnail : window->receivedThumbnails()) {
        // The photo is 4:3 and 184 by 100 is not, so thumbnails have a size of their own and do
        // not keep the photo's shape.
        EXPECT_EQ(thumbnail.size(), QSize(184, 100));
    }

    clickListRow(list, 6);
    EXPECT_TRUE(window->isFromPreset());
    EXPECT_EQ(currentSettings, buildPreset(6));
    // Read before any event is served: the indicator comes on with the click and not with the
    // first result.
    EXPECT_TRUE(busy());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(busy());
    const QImage presetPreview = window->lastPreviewResult();
    // The photo's longer side, 400, is below the preview limit, so the preview keeps the full size
    // and renders at scale 1.
    ASSERT_EQ(presetPreview.size(), QSize(400, 300));
    EXPECT_EQ(presetPreview, renderLikeAJob(previewSource, buildPreset(6)));
    EXPECT_EQ(widget<PixLabel>(*window, "image_label")->currentPicture().size(), QSize(400, 300));

    dragSlider("exposure_compensationSlider", 600);
    EXPECT_FALSE(window->isFromPreset());
    // The slider has its zero at 500 and 100 steps to the unit: (600 - 500) / 100 = 1.0.
    EXPECT_DOUBLE_EQ(currentSettings.exposure.exposure_Compensation, 1.0);
    EXPECT_FALSE(currentSettings.channelMixer.Enabled) << "the reset unchecked the mixer Aozora switched on";
    ASSERT_TRUE(settle());
    const QImage adjusted = window->lastPreviewResult();
    EXPECT_NE(adjusted, presetPreview);
    EXPECT_EQ(adjusted, renderLikeAJob(previewSource, currentSettings));

    const QString exported = folder.filePath("export.png");
    window->exportTo(exported);
    EXPECT_TRUE(busy());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(busy());
    // The preset and the slider must have shown no box, so the one from the export is the first
    // and sole entry.
    ASSERT_EQ(boxes->boxes.size(), 1u);
    const ShownBox& box = boxes->boxes.front();
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, "Export Successfully");
    EXPECT_EQ(box.text, "You have exported the photo successfully");
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
    EXPECT_FALSE(box.hasParent);

    const WrittenFile file = readBack(exported);
    EXPECT_EQ(file.format, "png");
    ASSERT_EQ(file.picture.size(), QSize(400, 300));
    // Rendered again from the full-size source and not from the preview, which ties the file to
    // the record in force after the slider moved.
    EXPECT_EQ(file.picture, renderLikeAJob(fullSizeSource, currentSettings));
}

// A photo larger than the preview: its previews and thumbnails render at
// the photo's scale over theirs (the longer sides' ratio for the preview,
// that of the side the thumbnail was scaled to for the thumbnails), the
// export at full size.
TEST_F(MainWindowTest, PreviewsAndThumbnailsRenderAtThePhotosScaleAndTheExportAtFullSize)
{
    loadPhoto(1400, 800);
    ASSERT_TRUE(waitForThumbnails());
    // The longer side over the preview limit: 1400 / 1000.
    const double previewScale = 1.4;
    // The thumbnail is scaled by its width: 1400 / 184 is about 7.61, which leaves about 105 rows,
    // enough for a height of 100. Scaling by height would give 800 / 100 = 8 and just 175 columns.
    // The two ratios differ, so the test can tell them apart.
    const double thumbnailScale = 1400.0 / 184.0;
    EXPECT_DOUBLE_EQ(window->previewRenderScale(), previewScale);
    EXPECT_DOUBLE_EQ(window->thumbnailRenderScale(), thumbnailScale);
    // StrongHoney: local contrast, shadows/highlights and the tone map.
    const int preset = 14;
    const QImage thumbnail = window->receivedThumbnails().at(preset);
    EXPECT_EQ(thumbnail, renderLikeAJob(thumbnailSource, buildPreset(preset), thumbnailScale));
    // Proves that the scale matters for this preset. With one that ignores it, the check above
    // would pass even if the window never handed the scale on.
    EXPECT_NE(thumbnail, renderLikeAJob(thumbnailSource, buildPreset(preset)));

    clickListRow(widget<QListWidget>(*window, "listWidget"), preset);
    ASSERT_TRUE(settle());
    const QImage preview = window->lastPreviewResult();
    EXPECT_EQ(preview, renderLikeAJob(previewSource, buildPreset(preset), previewScale));
    EXPECT_NE(preview, renderLikeAJob(previewSource, buildPreset(preset)));

    const QString exported = folder.filePath("large.png");
    window->exportTo(exported);
    ASSERT_TRUE(settle());
    // No scale is passed here, because the export works on the photo's own pixels.
    EXPECT_EQ(readBack(exported).picture, renderLikeAJob(fullSizeSource, buildPreset(preset)));
}

TEST_F(MainWindowTest, ExportRightAfterAPresetRendersThePresetRecord)
{
    loadPhoto(240, 160);
    ASSERT_TRUE(waitForThumbnails());
    clickListRow(widget<QListWidget>(*window, "listWidget"), 5);
    ASSERT_TRUE(settle());

    const QString exported = folder.filePath("preset.png");
    window->exportTo(exported);
    ASSERT_TRUE(settle());
    // The export must not write the panel into the record first. The panel knows nothing of the
    // preset, so that would replace the picture on show with another.
    EXPECT_EQ(currentSettings, buildPreset(5)) << "no panel field was written";
    EXPECT_EQ(readBack(exported).picture, renderLikeAJob(fullSizeSource, buildPreset(5)));
}

TEST_F(MainWindowTest, TwoExportsInFlightEachWriteTheirOwnFile)
{
    loadPhoto(320, 200);
    const QString first = folder.filePath("first.png");
    const QString second = folder.filePath("second.png");
    window->exportTo(first);
    // Starts while the first export is still under way, and no events are served in between. The
    // shared exportPath now names the second file, so the first job has to carry its own path.
    window->exportTo(folder.filePath("second.jpg"));
    EXPECT_EQ(exportPath, second) << "a picture extension gives way to .png";
    ASSERT_TRUE(settle());
    EXPECT_FALSE(busy());
    // One box for each file, so neither result was dropped or reported twice.
    EXPECT_EQ(boxes->count("Export Successfully"), 2);
    for (const QString& path : {first, second}) {
        const WrittenFile file = readBack(path);
        EXPECT_EQ(file.format, "png") << path.toStdString();
        EXPECT_EQ(file.picture.size(), QSize(320, 200)) << path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("second.jpg")));
}

TEST_F(MainWindowTest, ExportFailuresShowAnErrorBoxAndWriteNothing)
{
    loadPhoto(200, 150);
    // Lets the work of the load finish, so the boxes and the busy state below belong to the
    // exports alone.
    ASSERT_TRUE(settle());

    // The parent folder does not exist, so opening the file for writing fails although the render
    // succeeds.
    const QString unwritable = folder.filePath("missing-folder/out.png");
    window->exportTo(unwritable);
    ASSERT_TRUE(settle());
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->boxes[0].title, "Export Failed");
    EXPECT_EQ(boxes->boxes[0].icon, QMessageBox::Critical);
    // The box shows the path in the platform's notation, with backslashes on Windows, so the
    // expected text is converted too.
    EXPECT_TRUE(boxes->boxes[0].text.contains(QDir::toNativeSeparators(unwritable)));
    EXPECT_FALSE(QFileInfo::exists(unwritable));
    EXPECT_FALSE(busy());

    // A render that failed arrives as a null picture.
    const QString target = folder.filePath("failed.png");
    // Handed in directly, since a failing render is hard to provoke. The folder can be written to,
    // so the null picture is the one possible cause of the error.
    window->onExportResult(target, QImage());
    ASSERT_EQ(boxes->boxes.size(), 2u);
    EXPECT_EQ(boxes->boxes[1].title, "Export Failed");
    EXPECT_EQ(boxes->count("Export Successfully"), 0);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(MainWindowTest, ExportWithoutAPhotoStartsNothing)
{
    const QString target = folder.filePath("nothing.png");
    window->exportTo(target);
    // The path is noted even though no job starts.
    EXPECT_EQ(exportPath, target);
    EXPECT_FALSE(busy());
    EXPECT_EQ(window->runningJobCount(), 0);
    // Gives queued events a chance to run, so that a box or file arriving late would still be
    // caught.
    serveEvents();
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(MainWindowTest, ExportPhotoWithoutAPhotoSaysSoAndOpensNoDialog)
{
    // A save dialog that opens anyway is noted and cancelled.
    int dialogs = 0;
    // Unlike answerNextFileDialog(), this one expects no dialog and counts any that come. It fires
    // just when a dialog runs its own event loop, and then it keeps the test from hanging.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&dialogs] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->reject();
        }
    });
    poll.start(5);
    widget<QToolButton>(*window, "Export_Photo")->click();
    widget<QAction>(*window, "actionSave_As")->trigger();
    poll.stop();

    EXPECT_EQ(dialogs, 0);
    // One box from the tool button and one from the menu action, so both entries go through the
    // same check.
    ASSERT_EQ(boxes->count("No Photo"), 2);
    for (const ShownBox& box : boxes->boxes) {
        EXPECT_EQ(box.text, "There is no photo to export. Add a photo first.");
        EXPECT_EQ(box.icon, QMessageBox::Information);
        EXPECT_TRUE(box.hasParent);
    }
    EXPECT_FALSE(busy());
    EXPECT_EQ(window->runningJobCount(), 0);

    // Once the photo is gone again, the same.
    loadPhoto(120, 80);
    ASSERT_TRUE(settle());
    widget<QAbstractButton>(*window, "btn_Clear")->click();
    widget<QToolButton>(*window, "Export_Photo")->click();
    // The recorder keeps the two earlier boxes, so the third comes from this click.
    EXPECT_EQ(boxes->count("No Photo"), 3);
}

TEST_F(MainWindowTest, SaveDialogOffersTheHomeFolderAndACancelRendersNothing)
{
    loadPhoto(200, 150);
    ASSERT_TRUE(settle());
    // A value left from an earlier export. It has to be gone after the cancel, or the old path
    // would seem to have been chosen again.
    exportPath = "stale";
    DialogAnswer answer;
    // Must be armed first, because the click does not return until the dialog is closed.
    answerNextFileDialog(answer);
    widget<QToolButton>(*window, "Export_Photo")->click();
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.title, "Save Image File");
    EXPECT_EQ(answer.filters, QStringList{"PNG image (*.png)"});
    EXPECT_EQ(QFileInfo(answer.startPath).fileName(), "untitled.png");
    // Both sides are made absolute, so a different spelling of the same folder does not fail the
    // test.
    EXPECT_EQ(QFileInfo(answer.startPath).absolutePath(), QFileInfo(QDir::homePath()).absoluteFilePath());
    EXPECT_TRUE(exportPath.isEmpty());
    EXPECT_FALSE(busy());
    EXPECT_EQ(window->runningJobCount(), 0);
}

TEST_F(MainWindowTest, OpenDialogFilterNamesEveryFormatWithAWildcard)
{
    DialogAnswer answer;
    answerNextFileDialog(answer);
    widget<QToolButton>(*window, "btn_Add")->click();
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(answer.title, "Choose Pictures");
    // One filter entry holding all the patterns, so every supported picture is listed without
    // switching the filter.
    ASSERT_EQ(answer.filters.size(), 1);
    EXPECT_EQ(answer.filters.first(),
              "Image files(*.png *.jpg *.bmp *.jpeg *.webp *.pbm *.pgm *.ppm *.xbm *.xpm)");
    EXPECT_TRUE(window->loadedImagePath().isEmpty()) << "a cancelled dialog loads nothing";
}
