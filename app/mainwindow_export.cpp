// Main window: export. The current panel (or the preset record, right after
// a preset click) is rendered on the full-size photo and written as PNG at
// quality 100 (no compression) under the path the job was started with,
// always a .png name. The file is encoded and written on a writer thread, so
// the window stays responsive; the busy indicator stays up until the file is
// complete, and the success or failure box comes after it, unless the
// program is ending (then only a failure is told, while the window is still
// there). With no photo there is nothing to export, and no dialog opens.
// Before anything renders, the export is refused with one box when its name
// leads to something that is not a regular file (a named pipe, a device, a
// folder) or when its record's full-size render would take more memory than
// the machine has available then.
#include "app/mainwindow.h"

#include <memory>

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include "app/exportfilename.h"
#include "app/forms/mainwindowform.h"
#include "kxengine/core/blockpool.h"
#include "kxengine/pipeline/exportmemory.h"
#include "kxengine/sources/stdimagesource.h"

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
    // Without a photo the dialog would lead nowhere.
    if (imagePath.isEmpty() || !fullSizeSource) {
        showMessageBox(QMessageBox::Information, tr("No Photo"), tr("There is no photo to export. Add a photo first."),
                       QMessageBox::Ok, this, QMessageBox::Ok);
        return;
    }
    const QString defaultPath = QDir::homePath() + QStringLiteral("/untitled.png");
    QFileDialog dialog(this, tr("Save Image File"), defaultPath, tr("PNG image (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog appends it (and asks before replacing that file) when the
    // typed name has no extension.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    QString chosen;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        chosen = dialog.selectedFiles().first();
    }
    const QString target = pngExportPath(chosen);
    // A replaced extension names a file the dialog did not ask about.
    if (target != chosen && QFileInfo::exists(target)) {
        const int answer = showMessageBox(
            QMessageBox::Question, tr("Replace File"),
            tr("\"%1\" already exists. Do you want to replace it?").arg(QDir::toNativeSeparators(target)),
            QMessageBox::Yes | QMessageBox::No, this, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            chosen.clear();
        }
    }
    exportTo(chosen);
}

void MainWindow::exportTo(const QString& path)
{
    exportPath = pngExportPath(path);
    if (exportPath.isEmpty()) {
        return;
    }
    // A pipe, a device or a folder under that name stays as it is; the
    // writer looks again when the picture is there.
    const bool photoOpen = !imagePath.isEmpty() && fullSizeSource;
    if (const WriteTargetCheck target = checkExportTarget(exportPath); photoOpen && target.path.isEmpty()) {
        refuseExport(tr("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(exportPath), target.refusal));
        return;
    }
    if (fromPreset) {
        runPresetJob(true);
    } else {
        runSliderJob(true);
    }
}

QString MainWindow::exportMemoryRefusal(const QString& path, const kxengine::ProcessingSettings& record, int width,
                                        int height)
{
    const std::size_t need =
        kxengine::exportMemoryNeed(record, width, height, kxengine::blockpool::statistics().keptBytes);
    const std::optional<std::size_t> available = measureAvailableMemory();
    if (!available || need <= *available) {
        return QString();
    }
    const QLocale locale;
    return tr("\"%1\" was not written: rendering the photo at full size with these settings would take "
              "about %2 of memory, and this computer has %3 available. Close other programs, or choose "
              "lighter settings, and export again.")
        .arg(QDir::toNativeSeparators(path), locale.formattedDataSize(qint64(need)),
             locale.formattedDataSize(qint64(*available)));
}

void MainWindow::refuseExport(const QString& reason)
{
    showMessageBox(QMessageBox::Critical, tr("Export Failed"), reason, QMessageBox::Ok, this, QMessageBox::Ok);
}

void MainWindow::onExportResult(QString path, QImage image)
{
    // Given up at the user's word: nothing more is written.
    if (exportsStopped) {
        return;
    }
    if (image.isNull()) {
        exportFinished(false, tr("The photo could not be rendered, so \"%1\" was not written.")
                                  .arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The writer gets its own references to the path and picture; what it
    // found goes back to this thread with the finished signal.
    auto failure = std::make_shared<QString>();
    auto written = std::make_shared<bool>(false);
    const auto write = writeExportFile;
    QThread* writer = QThread::create([write, path, image, failure, written] {
        *written = write(image, path, failure.get());
    });
    connect(writer, &QThread::finished, this, [this, path, failure, written] {
        exportFinished(*written, tr("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), *failure));
    });
    connect(writer, &QThread::finished, writer, &QObject::deleteLater);
    if (!threadStarted(*writer)) {
        delete writer;
        exportFinished(false, tr("\"%1\" could not be written: the system could not start the writing.")
                                  .arg(QDir::toNativeSeparators(path)));
        return;
    }
    keepTrackOf(writerThreads, writer);
}

void MainWindow::exportFinished(bool written, const QString& failure)
{
    // The program is ending at the user's word: a stopped file is no failure.
    if (exportsStopped) {
        return;
    }
    if (pendingExports > 0) {
        --pendingExports;
    }
    // The indicator goes with the work; the box follows.
    updateBusyIndicator();
    if (!acceptingJobs && !endingAfterExports) {
        // The event loop has ended: a box now would stand without its window.
        if (!written) {
            qWarning().noquote() << failure;
        }
        return;
    }
    if (!written) {
        showMessageBox(QMessageBox::Critical, tr("Export Failed"), failure, QMessageBox::Ok, this,
                       QMessageBox::Ok);
    } else if (!endingAfterExports) {
        showMessageBox(QMessageBox::Information, tr("Export Successfully"),
                       tr("You have exported the photo successfully"), QMessageBox::Yes, nullptr,
                       QMessageBox::Yes);
    }
    // The user asked to end: that was the file the window waited for.
    if (endingAfterExports && pendingExports == 0) {
        exportsDoneWhileEnding();
    } else if (endingAfterExports) {
        showFinishingNotice();
    }
}

void MainWindow::waitForRunningWrites()
{
    for (const QPointer<QThread>& writer : writerThreads) {
        if (writer) {
            writer->wait();
        }
    }
}

int MainWindow::runningWriteCount() const
{
    int count = 0;
    for (const QPointer<QThread>& writer : writerThreads) {
        if (writer && !writer->isFinished()) {
            ++count;
        }
    }
    return count;
}
