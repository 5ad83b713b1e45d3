// Zoom, pan, fit and painting of the picture label.
#include "app/zoomablelabel.h"

#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

PixLabel::PixLabel(QWidget* parent)
    : QLabel(parent)
{
}

void PixLabel::setPicture(const QPixmap& pixmap, const QSize& standsFor)
{
    zoom = 1.0;
    panX = 0;
    panY = 0;
    picture = pixmap;
    fittedFor = standsFor.isEmpty() ? pixmap.size() : standsFor;
    update();
}

void PixLabel::applyZoomCommand(int command)
{
    switch (command) {
    case zoomIn:
        stepZoomIn();
        break;
    case zoomOut:
        stepZoomOut();
        break;
    default:
        fit();
        break;
    }
}

void PixLabel::stepZoomIn()
{
    zoom += zoomStep;
    update();
}

bool PixLabel::stepZoomOut()
{
    const double next = zoom - zoomStep;
    // Repeated steps of 0.05 drift in binary: the step that should land on 0
    // can leave 1e-17, which would shrink the picture to nothing. Anything
    // under half a step is the floor.
    if (next < zoomStep / 2) {
        zoom = lowestZoom;
        return false;
    }
    zoom = next;
    update();
    return true;
}

void PixLabel::fit()
{
    zoom = 1.0;
    panX = 0;
    panY = 0;
    update();
}

void PixLabel::OnSelectImage()
{
    filePath = QFileDialog::getOpenFileName(this, tr("Open Image"), "./",
                                            tr("Images (*.png *.xpm *.jpg)"));
    // The chosen file is only remembered; showing pictures is setPicture's job.
    if (!filePath.isEmpty() && QFile::exists(filePath))
        fit();
}

void PixLabel::OnZoomInImage()
{
    applyZoomCommand(zoomIn);
}

void PixLabel::OnZoomOutImage()
{
    applyZoomCommand(zoomOut);
}

void PixLabel::OnPresetImage()
{
    applyZoomCommand(zoomFit);
}

void PixLabel::mousePressEvent(QMouseEvent* event)
{
    dragging = true;
    const QPoint p = event->localPos().toPoint();
    lastX = p.x();
    lastY = p.y();
}

void PixLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    setCursor(Qt::SizeAllCursor);
    const QPoint p = event->localPos().toPoint();
    panX += p.x() - lastX;
    panY += p.y() - lastY;
    lastX = p.x();
    lastY = p.y();
    update();
}

void PixLabel::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
    setCursor(Qt::ArrowCursor);
}

void PixLabel::wheelEvent(QWheelEvent* event)
{
    // The dominant axis of the turn, as a single-axis wheel reports it.
    const QPoint angle = event->angleDelta();
    const int delta = std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y();
    if (delta > 0)
        stepZoomIn();
    else
        stepZoomOut();
    update();
}

QSize PixLabel::fittedSize(const QSize& pictureSize, const QSize& widgetSize)
{
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return QSize();
    // In integers: the ratio as a double loses a pixel where it should not
    // (640 x 427 would come out 638 x 426).
    const qint64 pw = pictureSize.width();
    const qint64 ph = pictureSize.height();
    const qint64 fittedHeight = std::max<qint64>(0, std::min<qint64>(pw, widgetSize.width())) * ph / pw;
    const qint64 h = std::min<qint64>(std::max(0, widgetSize.height()), fittedHeight);
    return QSize(int(pw * h / ph), int(h));
}

QRect PixLabel::pictureRect() const
{
    if (picture.isNull())
        return QRect();
    const QSize s = fittedSize(fittedFor, size());
    const double cx = width() / 2 + panX;
    const double cy = height() / 2 + panY;
    const double left = cx + zoom * double(-(s.width() / 2));
    const double top = cy + zoom * double(-(s.height() / 2));
    return QRectF(left, top, zoom * s.width(), zoom * s.height()).toRect();
}

void PixLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (picture.isNull())
        return;
    // On the raster backends this conversion shares the pixmap's pixels.
    image = picture.toImage();
    const QSize s = fittedSize(fittedFor, size());
    QPainter painter(this);
    painter.translate(width() / 2 + panX, height() / 2 + panY);
    painter.scale(zoom, zoom);
    painter.drawImage(QRect(-(s.width() / 2), -(s.height() / 2), s.width(), s.height()), image);
}
