// The picture label: zoom steps and their floor, fit, pan by dragging, the
// wheel, and where the fitted picture is painted.
#include "app/zoomablelabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

// Outside any namespace: Q_INIT_RESOURCE declares the resource function.
static void ensureLabelTestApplication()
{
    // Qt allows one application object per process, so an existing instance is reused instead of a
    // second being built.
    if (!QApplication::instance()) {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // are static; locals would be gone once this function returned.
        static int argc = 1;
        static char name[] = "zoomablelabel_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

namespace {

// Counts paint events before passing them on to PixLabel, which lets a test tell a command that
// repaints from one that does not.
class CountingLabel : public PixLabel {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        PixLabel::paintEvent(event);
    }
};

QPixmap solidPicture(int w, int h, QColor colour = Qt::red)
{
    QPixmap pixmap(w, h);
    pixmap.fill(colour);
    return pixmap;
}

// Bounding box of the pixels of the given colour in a grab of the label.
QRect paintedBox(PixLabel& label, QColor colour = Qt::red)
{
    // grab() renders the widget even when it is not shown. The conversion to 32-bit pixels is what
    // makes reading a scan line as QRgb valid.
    const QImage grab = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Starts as a null rectangle, which leaves the other operand unchanged in a union. If no pixel
    // matches it stays null and isValid() is false, as the text test expects.
    QRect box;
    for (int y = 0; y < grab.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
        for (int x = 0; x < grab.width(); ++x) {
            if (QColor(row[x]) == colour)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// button is the one that changed and buttons the set held afterwards. A move therefore passes
// NoButton with the held button in buttons, and a release passes NoButton in buttons. sendEvent
// delivers at once, so state can be checked on the next line.
void sendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), w.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void sendWheel(QWidget& w, QPoint angle)
{
    QWheelEvent event(QPointF(5, 5), QPointF(w.mapToGlobal(QPoint(5, 5))), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
}

// Widgets and pixmaps need the application, so it is created once before the suite's first test.
class PixLabelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureLabelTestApplication(); }
};

TEST_F(PixLabelTest, StartsEmptyAtZoomOne)
{
    PixLabel label;
    EXPECT_EQ(label.zoomFactor(), 1.0);
    EXPECT_EQ(label.panOffset(), QPoint(0, 0));
    EXPECT_FALSE(label.isDragging());
    EXPECT_TRUE(label.currentPicture().isNull());
    EXPECT_TRUE(label.selectedFilePath().isEmpty());
    EXPECT_TRUE(label.pictureRect().isEmpty());
}

TEST_F(PixLabelTest, ZoomCommandsStepFitAndSlotsAgree)
{
    PixLabel label;
    // Three steps of 0.05 give 1.15. Steps are compared with a tolerance because 0.05 has no exact
    // binary form, while a fit sets 1.0 exactly.
    for (int i = 0; i < 3; ++i)
        label.applyZoomCommand(2);
    EXPECT_NEAR(label.zoomFactor(), 1.15, 1e-12);
    label.applyZoomCommand(3);
    EXPECT_NEAR(label.zoomFactor(), 1.10, 1e-12);
    label.applyZoomCommand(7);  // anything but 2 and 3 fits
    EXPECT_EQ(label.zoomFactor(), 1.0);

    label.OnZoomInImage();
    EXPECT_NEAR(label.zoomFactor(), 1.05, 1e-12);
    label.OnZoomOutImage();
    label.OnZoomOutImage();
    EXPECT_NEAR(label.zoomFactor(), 0.95, 1e-12);
    label.OnPresetImage();
    EXPECT_EQ(label.zoomFactor(), 1.0);
}

TEST_F(PixLabelTest, ZoomOutStopsAtTheFloorWithoutRepaint)
{
    CountingLabel label;
    label.resize(100, 80);
    label.setPicture(solidPicture(40, 30));
    // A hidden widget gets no paint events. Showing it and draining the queue also keeps the first
    // paint out of the count below.
    label.show();
    QApplication::processEvents();
    // 1.0 - 19 * 0.05 = 0.05, so the next step out would reach zero if there were no floor.
    for (int i = 0; i < 19; ++i)
        label.applyZoomCommand(3);
    EXPECT_NEAR(label.zoomFactor(), 0.05, 1e-12);
    QApplication::processEvents();

    label.paints = 0;
    label.applyZoomCommand(3);
    QApplication::processEvents();
    EXPECT_EQ(label.zoomFactor(), PixLabel::lowestZoom);
    EXPECT_EQ(label.paints, 0);

    // A step in from the floor does repaint, which shows that the zero count above comes from the
    // floor and not from a label that has stopped painting.
    label.applyZoomCommand(2);
    QApplication::processEvents();
    EXPECT_GE(label.paints, 1);
}

// Steps of 0.05 drift in binary; this sequence once left a zoom of 1.4e-17,
// which drew the picture as nothing.
TEST_F(PixLabelTest, ZoomNeverFallsBelowTheFloorAfterDrift)
{
    PixLabel label;
    const char* steps = "ooooooooooooooooiooooiooooioooiiooo";
    for (const char* s = steps; *s; ++s) {
        label.applyZoomCommand(*s == 'i' ? 2 : 3);
        // The 1e-9 allows for rounding but not for a missed step of 0.05. ASSERT stops at the
        // first bad step, and the message gives its position counted from one.
        ASSERT_GE(label.zoomFactor(), PixLabel::lowestZoom - 1e-9) << "after step " << (s - steps + 1);
    }
}

TEST_F(PixLabelTest, SetPictureResetsZoomAndPan)
{
    PixLabel label;
    label.resize(200, 100);
    sendMouse(label, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    sendMouse(label, QEvent::MouseMove, QPoint(20, 30), Qt::NoButton, Qt::LeftButton);
    sendMouse(label, QEvent::MouseButtonRelease, QPoint(20, 30), Qt::LeftButton, Qt::NoButton);
    label.applyZoomCommand(2);
    // Asserted before the reset, which would prove nothing if the pan had not moved: (20, 30) -
    // (10, 10) = (10, 20).
    ASSERT_EQ(label.panOffset(), QPoint(10, 20));

    label.setPicture(solidPicture(10, 10));
    EXPECT_EQ(label.zoomFactor(), 1.0);
    EXPECT_EQ(label.panOffset(), QPoint(0, 0));
    EXPECT_EQ(label.currentPicture().size(), QSize(10, 10));
    label.setPicture(QPixmap());
    EXPECT_TRUE(label.currentPicture().isNull());
}

TEST_F(PixLabelTest, DragPansOnlyTheDraggedLabel)
{
    PixLabel dragged;
    PixLabel other;
    // Moves without a press do not pan.
    sendMouse(dragged, QEvent::MouseMove, QPoint(50, 50), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dragged.panOffset(), QPoint(0, 0));

    sendMouse(dragged, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(dragged.isDragging());
    sendMouse(dragged, QEvent::MouseMove, QPoint(30, 25), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(dragged.panOffset(), QPoint(20, 15));
    EXPECT_EQ(dragged.cursor().shape(), Qt::SizeAllCursor);
    // The pan is the total distance from the press, (25, 45) - (10, 10) = (15, 35). Adding that
    // whole distance to the earlier pan would give (35, 50).
    sendMouse(dragged, QEvent::MouseMove, QPoint(25, 45), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(dragged.panOffset(), QPoint(15, 35));
    sendMouse(dragged, QEvent::MouseButtonRelease, QPoint(25, 45), Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(dragged.isDragging());
    EXPECT_EQ(dragged.cursor().shape(), Qt::ArrowCursor);
    sendMouse(dragged, QEvent::MouseMove, QPoint(90, 90), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dragged.panOffset(), QPoint(15, 35));

    // Drag state and pan belong to the single label, so a second one is untouched.
    EXPECT_EQ(other.panOffset(), QPoint(0, 0));
    // A fit resets the pan.
    dragged.applyZoomCommand(1);
    EXPECT_EQ(dragged.panOffset(), QPoint(0, 0));
}

TEST_F(PixLabelTest, WheelZoomsByItsDominantAxis)
{
    struct Case {
        const char* what;
        QPoint angle;
        double zoomAfter;
    };
    // With (120, -15) the horizontal turn is the larger and positive, so the wheel zooms in
    // although the vertical part is negative. A zero angle gives the same result as a turn down.
    const Case cases[] = {
        {"up", QPoint(0, 120), 1.05},
        {"down", QPoint(0, -120), 0.95},
        {"right, dominant", QPoint(120, -15), 1.05},
        {"left, dominant", QPoint(-120, 15), 0.95},
        {"no turn counts as out", QPoint(0, 0), 0.95},
    };
    for (const Case& c : cases) {
        PixLabel label;
        sendWheel(label, c.angle);
        EXPECT_NEAR(label.zoomFactor(), c.zoomAfter, 1e-12) << c.what;
    }
    PixLabel label;
    for (int i = 0; i < 30; ++i)
        sendWheel(label, QPoint(0, -120));
    EXPECT_EQ(label.zoomFactor(), PixLabel::lowestZoom);
}

TEST_F(PixLabelTest, FittedSizeNeverEnlargesAndKeepsTheAspect)
{
    struct Case {
        QSize picture, widget, fitted;
    };
    // The scale is the smaller of the two side ratios, capped at 1. For 3000x4000 in 800x600 that
    // is min(0.267, 0.15) = 0.15, hence 450x600; the 5-pixel sliver at 0.2 keeps a width of 1.
    const Case cases[] = {
        {{400, 300}, {800, 600}, {400, 300}},     // smaller: its own size
        {{4000, 3000}, {800, 600}, {800, 600}},   // same aspect: fills
        {{3000, 4000}, {800, 600}, {450, 600}},   // portrait: height-bound
        {{4000, 1000}, {800, 600}, {800, 200}},   // panorama: width-bound
        {{400, 300}, {200, 600}, {200, 150}},     // narrow widget
        {{1, 1}, {0, 0}, {0, 0}},                 // widget not laid out yet
        {{5, 3000}, {800, 600}, {1, 600}},        // sliver
        {{640, 427}, {1000, 800}, {640, 427}},    // fits: its own size, not a pixel less
        {{427, 640}, {1000, 800}, {427, 640}},
        {{640, 427}, {640, 427}, {640, 427}},     // fits exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixLabel::fittedSize(c.picture, c.widget), c.fitted)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.widget.width() << "x"
            << c.widget.height();
}

TEST_F(PixLabelTest, PaintsThePictureCentredZoomedAndPanned)
{
    PixLabel label;
    label.setStyleSheet("background-color: black");
    label.resize(800, 600);
    label.setPicture(solidPicture(400, 300));
    // Centred: (800 - 400) / 2 = 200 and (600 - 300) / 2 = 150.
    EXPECT_EQ(paintedBox(label), QRect(200, 150, 400, 300));
    EXPECT_EQ(label.pictureRect(), QRect(200, 150, 400, 300));

    label.setPicture(solidPicture(3000, 4000));
    EXPECT_EQ(paintedBox(label), QRect(175, 0, 450, 600));

    label.setPicture(solidPicture(400, 300));
    for (int i = 0; i < 20; ++i)
        label.applyZoomCommand(2);  // zoom 2
    EXPECT_EQ(paintedBox(label), QRect(0, 0, 800, 600));
    // Back to 1.0 first, so that ten steps out give 0.5 and a 200x150 picture at (300, 225).
    label.applyZoomCommand(1);
    for (int i = 0; i < 10; ++i)
        label.applyZoomCommand(3);  // zoom 0.5
    EXPECT_EQ(paintedBox(label), QRect(300, 225, 200, 150));

    sendMouse(label, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    sendMouse(label, QEvent::MouseMove, QPoint(150, 80), Qt::NoButton, Qt::LeftButton);
    sendMouse(label, QEvent::MouseButtonRelease, QPoint(150, 80), Qt::LeftButton, Qt::NoButton);
    // The drag of (50, -20) moves the picture by that many widget pixels; it is not scaled by the
    // zoom of 0.5.
    EXPECT_EQ(paintedBox(label), QRect(350, 205, 200, 150));
    EXPECT_EQ(label.pictureRect(), QRect(350, 205, 200, 150));
}

TEST_F(PixLabelTest, LabelTextIsPaintedUnderThePicture)
{
    PixLabel label;
    label.setStyleSheet("background-color: black; color: white");
    label.resize(200, 100);
    label.setText("drop here");
    EXPECT_TRUE(paintedBox(label, Qt::white).isValid());
    // The picture has the size of the label, so it covers the text completely.
    label.setPicture(solidPicture(200, 100));
    EXPECT_FALSE(paintedBox(label, Qt::white).isValid());
    EXPECT_EQ(paintedBox(label), QRect(0, 0, 200, 100));
}

// A picture that fits is drawn pixel for pixel, not resampled a pixel
// smaller.
TEST_F(PixLabelTest, APictureThatFitsIsDrawnPixelForPixel)
{
    QImage picture(640, 427, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Red and green change from one pixel to the next, so a shift or a resampling would
            // alter the copy compared below.
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
        }
    }
    PixLabel label;
    label.setStyleSheet("background-color: black");
    label.resize(1000, 800);
    label.setPicture(QPixmap::fromImage(picture));
    const QRect at = label.pictureRect();
    ASSERT_EQ(at.size(), picture.size());
    const QImage drawn = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn.copy(at), picture);
}

} // namespace
