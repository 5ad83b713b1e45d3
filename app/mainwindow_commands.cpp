// Main window: the commands no other part of the window covers: the exit
// question, the about box, the update window and the maker's web pages.
// The about and update windows are parentless and modeless, one new window
// per click; each deletes itself when closed and goes with the main window.
#include "app/mainwindow.h"

#include <QPushButton>

#include "app/aboutdialog.h"
#include "app/messageboxlook.h"
#include "app/updatewindow.h"
#include "app/webpages.h"

namespace {

// A window of its own that neither keeps the program running nor outlives
// the main window.
void makeAuxiliary(QWidget* window, QObject* mainWindow)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    QObject::connect(mainWindow, &QObject::destroyed, window, [window] { delete window; });
}

} // namespace

about* MainWindow::lastAboutDialog() const
{
    return aboutDialog.data();
}

UpdateWindow* MainWindow::lastUpdateWindow() const
{
    return updateWindow.data();
}

void MainWindow::on_actionExit_triggered()
{
    // Asked once already: what is left to ask is whether to stop the export.
    if (endingAfterExports) {
        askToStopExports();
        return;
    }
    QMessageBox box(QMessageBox::Information, tr("Exit Tip"), tr("Do you really want exit Lumivex?"),
                    QMessageBox::NoButton, this);
    QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::ActionRole);
    box.addButton(tr("No"), QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    giveMessageBoxLook(box);
    // No escape button: only an answer ends the question.
    runMessageBox(box);
    if (box.clickedButton() == yes) {
        endProgram();
    }
}

void MainWindow::on_actionAbout_Lumivex_triggered()
{
    auto* dialog = new about;
    makeAuxiliary(dialog, this);
    aboutDialog = dialog;
    dialog->show();
}

void MainWindow::on_actionUpdate_triggered()
{
    openUpdateWindow();
}

void MainWindow::on_btn_Upgrade_clicked()
{
    openUpdateWindow();
}

void MainWindow::openUpdateWindow()
{
    auto* window = new UpdateWindow;
    makeAuxiliary(window, this);
    updateWindow = window;
    window->show();
}

void MainWindow::on_btn_Home_clicked()
{
    visitWebPage(WebPage::product, this, runMessageBox);
}

void MainWindow::on_actionLumivex_Tutorial_triggered()
{
    visitWebPage(WebPage::tutorial, this, runMessageBox);
}

void MainWindow::on_actionCorvella_Blog_triggered()
{
    visitWebPage(WebPage::blog, this, runMessageBox);
}
