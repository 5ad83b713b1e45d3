// The picture widget of the main window: a label that draws one picture
// fitted to its size (never enlarged beyond the picture's own size), then
// zoomed by a factor and shifted by a pan offset the user drags or wheels.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class PixLabel : public QLabel {
    Q_OBJECT
public:
    // Commands of applyZoomCommand; every other value fits.
    enum ZoomCommand { zoomFit = 1, zoomIn = 2, zoomOut = 3 };

    static constexpr double zoomStep = 0.05;
    static constexpr double lowestZoom = 0.05;

    explicit PixLabel(QWidget* parent = nullptr);

    // Shows pixmap (a null one empties the view) with zoom and pan reset.
    // standsFor is the size of the photo the pixmap shows (a preview of at
    // most 1000 pixels stands for a larger photo): the fit is the photo's,
    // so the picture keeps its place and size whichever of the two is shown.
    // Empty: the pixmap's own size.
    void setPicture(const QPixmap& pixmap, const QSize& standsFor = QSize());
    void applyZoomCommand(int command);

    double zoomFactor() const { return zoom; }
    QPoint panOffset() const { return QPoint(panX, panY); }
    bool isDragging() const { return dragging; }
    const QPixmap& currentPicture() const { return picture; }
    QString selectedFilePath() const { return filePath; }

    // The picture's size once fitted into widgetSize, before zoom: the
    // height follows min(picture width, widget width), capped by the
    // widget height, and the width follows the aspect ratio, in whole
    // pixels rounded down; a picture that fits keeps its own size exactly.
    static QSize fittedSize(const QSize& pictureSize, const QSize& widgetSize);
    // Where the picture lands in widget coordinates with the current zoom
    // and pan; empty when there is no picture.
    QRect pictureRect() const;

public slots:
    void OnSelectImage();
    void OnZoomInImage();
    void OnZoomOutImage();
    void OnPresetImage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void stepZoomIn();
    // Returns whether the zoom changed (a step below the floor does not).
    bool stepZoomOut();
    void fit();

    QImage image;
    double zoom = 1.0;
    int panX = 0;
    int panY = 0;
    int lastX = 0;
    int lastY = 0;
    bool dragging = false;
    QString filePath;
    QPixmap picture;
    // What the fit is made for: the photo's size, or the picture's own.
    QSize fittedFor;
};
