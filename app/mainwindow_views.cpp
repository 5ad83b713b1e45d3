// Main window: the picture views. image_label is the single view, and
// original_image / filter_image the before/after pair; zoom and fit act on all
// three, and btn_Original shows the photo while it is held.
#include "app/mainwindow.h"

#include <QResizeEvent>

#include "app/forms/mainwindowform.h"

// Every picture of the photo, the photo itself or a preview of it, is
// fitted as the photo is: a result arriving does not resize the picture.
void MainWindow::showFilteredImage(QImage image)
{
    ui->image_label->setPicture(QPixmap::fromImage(image), originalImage.size());
    setFilterImage();
}

void MainWindow::setFilterImage()
{
    ui->filter_image->setPicture(QPixmap::fromImage(lastResult), originalImage.size());
}

void MainWindow::setOriginalImage()
{
    ui->original_image->setPicture(QPixmap::fromImage(originalImage));
}

void MainWindow::recvShowPicSignal(QPixmap pixmap)
{
    ui->image_label->setPixmap(pixmap);
}

QPixmap MainWindow::returnPixmapWithSize(QImage image)
{
    return QPixmap::fromImage(image);
}

void MainWindow::applyZoomToViews(int command)
{
    ui->image_label->applyZoomCommand(command);
    ui->original_image->applyZoomCommand(command);
    ui->filter_image->applyZoomCommand(command);
}

void MainWindow::showSingleView()
{
    ui->stackedWidget->setCurrentIndex(0);
    applyZoomToViews(PixLabel::zoomFit);
}

void MainWindow::showBeforeAfterView()
{
    ui->stackedWidget->setCurrentIndex(1);
    applyZoomToViews(PixLabel::zoomFit);
}

void MainWindow::on_btn_ZoomIn_clicked()
{
    applyZoomToViews(PixLabel::zoomIn);
}

void MainWindow::on_actionZoom_In_triggered()
{
    applyZoomToViews(PixLabel::zoomIn);
}

void MainWindow::on_btn_ZoomOut_clicked()
{
    applyZoomToViews(PixLabel::zoomOut);
}

void MainWindow::on_actionZoom_Out_triggered()
{
    applyZoomToViews(PixLabel::zoomOut);
}

void MainWindow::on_btn_fitscreen_clicked()
{
    applyZoomToViews(PixLabel::zoomFit);
}

void MainWindow::on_actionFit_Screen_triggered()
{
    applyZoomToViews(PixLabel::zoomFit);
}

void MainWindow::on_btn_OriginalWid_clicked()
{
    showSingleView();
}

void MainWindow::on_actionSingle_View_triggered()
{
    showSingleView();
}

void MainWindow::on_btn_compared_clicked()
{
    showBeforeAfterView();
}

void MainWindow::on_actionBefore_After_View_triggered()
{
    showBeforeAfterView();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The before/after page splits the view area into two equal halves.
    const int half = (ui->stackedWidget->width() - 24) / 2;
    ui->original_image->setMinimumWidth(half);
    ui->original_image->setMaximumWidth(half);
    ui->filter_image->setMinimumWidth(half);
    ui->filter_image->setMaximumWidth(half);
}
