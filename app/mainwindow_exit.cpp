// Main window: ending the program. Exit's "Yes" and closing the window end it
// at once unless an export is still rendering or being written; then the
// window stays, with the busy indicator and a line saying the file is being
// finished, takes no more commands, and ends the program as soon as the last
// file is complete. A file is never cut short, and no box is left behind.
#include "app/mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "app/forms/mainwindowform.h"

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (pendingExports == 0) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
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
    for (QWidget* part : {static_cast<QWidget*>(ui->menuWidget), ui->listView_widget, ui->rightWidget, ui->widget1,
                          static_cast<QWidget*>(menuBar())}) {
        part->setEnabled(false);
    }
    for (QAction* action : findChildren<QAction*>()) {
        action->setEnabled(false);
    }
    ui->image_label->setAcceptDrops(false);

    // A permanent widget: a render's status line does not cover it.
    auto* notice = new QLabel(tr("The exported file is being finished. Lumivex closes as soon as it is complete."));
    notice->setObjectName(QStringLiteral("exportFinishingNotice"));
    statusBar()->addPermanentWidget(notice, 1);
    updateBusyIndicator();
}

void MainWindow::exportsDoneWhileEnding()
{
    hide();
    exitEventLoop(0);
}
