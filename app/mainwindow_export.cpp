// Main window: export. The current panel (or the preset record, right after
// a preset click) is rendered on the full-size photo and saved as PNG at
// quality 100 under the path the job was started with, whatever its
// extension; a render or write that fails is reported in a box.
#include "app/mainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QImageWriter>

#include "app/forms/mainwindowform.h"

QString exportPath;

void MainWindow::on_Export_Photo_clicked()
{
    exportPhoto();
}

void MainWindow::on_actionSave_As_triggered()
{
    exportPhoto();
}

void MainWindow::exportPhoto()
{
    const QString defaultPath = QDir::homePath() + QStringLiteral("/untitled.png");
    exportTo(QFileDialog::getSaveFileName(this, tr("Save Image File"), defaultPath));
}

void MainWindow::exportTo(const QString& path)
{
    exportPath = path;
    if (exportPath.isEmpty()) {
        return;
    }
    if (fromPreset) {
        runPresetJob(true);
    } else {
        runSliderJob(true);
    }
}

void MainWindow::onExportResult(QString path, QImage image)
{
    if (pendingExports > 0) {
        --pendingExports;
    }
    const QString shownPath = QDir::toNativeSeparators(path);
    if (image.isNull()) {
        showMessageBox(QMessageBox::Critical, tr("Export Failed"),
                       tr("The photo could not be rendered, so \"%1\" was not written.").arg(shownPath),
                       QMessageBox::Ok, this, QMessageBox::Ok);
    } else {
        QImageWriter writer(path, "PNG");
        writer.setQuality(100);
        if (writer.write(image)) {
            showMessageBox(QMessageBox::Information, tr("Export Successfully"),
                           tr("You have exported the photo successfully"), QMessageBox::Yes, nullptr,
                           QMessageBox::Yes);
        } else {
            showMessageBox(QMessageBox::Critical, tr("Export Failed"),
                           tr("\"%1\" could not be written: %2").arg(shownPath, writer.errorString()),
                           QMessageBox::Ok, this, QMessageBox::Ok);
        }
    }
    updateBusyIndicator();
}
