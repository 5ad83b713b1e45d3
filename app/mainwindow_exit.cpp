// Main window: ending the program. Exit's "Yes" and closing the window end it
// at once unless an export is still rendering or being written; then the
// window stays, with the busy indicator and a line saying the file is being
// finished, takes no more commands but Exit and closing, and ends the
// program as soon as the last file is complete. A file is never cut short,
// and no box is left behind. Ending once more while it waits asks whether
// to stop: "Yes" ends at once, the file being written is dropped with its
// temporary file (whatever was at its place stays), the renders are left to
// the process's end.
#include "app/mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "app/forms/mainwindowform.h"

namespace {

// A part the waiting window no longer takes, drawn under a veil of the
// window's dark grey: its style sheets draw it alike enabled or not, and
// the window behind it is no darker, so fading it out would lighten it.
class DimmedLook : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override
    {
        // In device pixels, as the toolkit's own effects draw.
        QPoint offset;
        QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &offset);
        if (picture.isNull()) {
            return;
        }
        {
            QPainter veil(&picture);
            veil.fillRect(picture.rect(), QColor(34, 34, 36, 170));
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, picture);
        painter->restore();
    }
};

} // namespace

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (pendingExports == 0 || exportsStopped) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (endingAfterExports) {
        askToStopExports();
        return;
    }
    endAfterExports();
}

void MainWindow::endProgram()
{
    if (pendingExports == 0) {
        exitEventLoop(0);
        return;
    }
    endAfterExports();
}

void MainWindow::endAfterExports()
{
    if (endingAfterExports) {
        return;
    }
    endingAfterExports = true;
    // Nothing new starts: no preview, no thumbnail, no photo, no export.
    acceptingJobs = false;
    previewRenderTimer->stop();
    for (QWidget* part : {static_cast<QWidget*>(ui->menuWidget), ui->listView_widget, ui->rightWidget, ui->widget1}) {
        part->setEnabled(false);
        part->setGraphicsEffect(new DimmedLook(part));
    }
    // The menus stay open for Exit, the one command still taken.
    for (QAction* action : findChildren<QAction*>()) {
        action->setEnabled(action == ui->actionExit);
    }
    ui->image_label->setAcceptDrops(false);
    showFinishingNotice();
    updateBusyIndicator();
}

void MainWindow::showFinishingNotice()
{
    auto* notice = findChild<QLabel*>(QStringLiteral("exportFinishingNotice"));
    if (!notice) {
        // A permanent widget: a render's status line does not cover it.
        notice = new QLabel;
        notice->setObjectName(QStringLiteral("exportFinishingNotice"));
        statusBar()->addPermanentWidget(notice, 1);
    }
    notice->setText(pendingExports > 1
                        ? tr("The exported files are being finished. Lumivex closes as soon as they are complete.")
                        : tr("The exported file is being finished. Lumivex closes as soon as it is complete."));
}

void MainWindow::askToStopExports()
{
    const QString text =
        pendingExports > 1
            ? tr("The exported files are not finished yet. Stop the exports and quit? They are not written, and "
                 "files already at their places stay as they are.")
            : tr("The exported file is not finished yet. Stop the export and quit? It is not written, and a file "
                 "already at its place stays as it is.");
    const int answer = showMessageBox(QMessageBox::Question, tr("Export Not Finished"), text,
                                      QMessageBox::Yes | QMessageBox::No, this, QMessageBox::No);
    // The file may have come while the question was open; then the window
    // has already gone.
    if (answer == QMessageBox::Yes && pendingExports > 0 && !exportsStopped) {
        stopExportsAndEnd();
    }
}

void MainWindow::stopExportsAndEnd()
{
    exportsStopped = true;
    // A writer asked to stop gives up within a chunk and removes its
    // temporary file; only then may the process end.
    for (const QPointer<QThread>& writer : writerThreads) {
        if (writer) {
            writer->requestInterruption();
        }
    }
    waitForRunningWrites();
    hide();
    exitEventLoop(0);
}

void MainWindow::exportsDoneWhileEnding()
{
    hide();
    exitEventLoop(0);
}
