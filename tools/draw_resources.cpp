// Draws the program's icons and pictures into resources/icons/ (run by hand;
// its output is committed). Everything is plain vector drawing so the PNGs
// stay a few KB. Build and run from the repository root:
//
//   g++ -std=c++17 -fPIC tools/draw_resources.cpp -o /tmp/draw_resources
//       $(pkg-config --cflags --libs Qt5Gui)     (one line)
//   QT_QPA_PLATFORM=offscreen /tmp/draw_resources resources
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Tool-button icons are drawn at twice their largest display size (28 px)
// so they stay sharp on high-density screens; the toolkit scales them down.
constexpr int iconCanvas = 56;

// White strokes on a transparent canvas, so these icons need a darker surface behind them to be
// seen.
const QColor iconInk(255, 255, 255);
const QColor accent(0x00, 0x8a, 0xff);

// Round caps and joins let separately drawn lines meet without notches. Widths are in canvas
// pixels, so 4.5 here shows as 2.25 at 28 px.
QPen inkPen(double width)
{
    QPen pen(iconInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// Failure is reported on stderr and returned rather than ending the run, so the caller can go on
// with the other pictures.
bool save(const QImage& image, const QString& path)
{
    // For PNG the quality argument only trades size against effort: 0 asks for the strongest
    // compression, and no pixel changes.
    if (!image.save(path, "PNG", 0)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill garbage would show wherever
    // nothing is drawn.
    image.fill(Qt::transparent);
    return image;
}

// Each icon gets a fresh image and painter, so pen and brush settings cannot leak from one
// callback into the next.
bool drawIcon(const QString& path, const std::function<void(QPainter&)>& draw)
{
    QImage image = canvas(iconCanvas, iconCanvas);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the middle: callbacks draw in coordinates from -28 to 28, with y growing
    // downwards, and a stroke's width must also fit inside that range.
    p.translate(iconCanvas / 2.0, iconCanvas / 2.0);
    draw(p);
    // Painting has to be finished before the image is read for saving.
    p.end();
    return save(image, path);
}

void magnifier(QPainter& p, bool plus)
{
    p.setPen(inkPen(4.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(-4, -4), 15, 15);
    // The handle starts about 15.6 from the lens centre (11 along each axis), just beyond the
    // radius of 15, so its round cap merges with the ring.
    p.drawLine(QPointF(7, 7), QPointF(20, 20));
    p.setPen(inkPen(4));
    // Both bars are 14 long and centred on the lens centre (-4, -4), not on the canvas centre.
    p.drawLine(QPointF(-11, -4), QPointF(3, -4));
    if (plus)
        p.drawLine(QPointF(-4, -11), QPointF(-4, 3));
}

// Fills a triangle from its tip, its direction and its length. With y pointing down, 0 degrees is
// right, -90 up and 180 left. The base is 1.2 times the length: tip (0, -13), angle -90 and size
// 12 give base corners at (7.2, -1) and (-7.2, -1). The painter is left without a pen and with a
// solid brush, so a caller drawing outlines afterwards must set both again.
void arrowHead(QPainter& p, QPointF tip, double angleDegrees, double size)
{
    const double a = qDegreesToRadians(angleDegrees);
    const QPointF back(-std::cos(a) * size, -std::sin(a) * size);
    const QPointF side(-std::sin(a) * size * 0.6, std::cos(a) * size * 0.6);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip + back + side);
    head.lineTo(tip + back - side);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(iconInk);
    p.drawPath(head);
}

// The mark: three overlapping translucent discs (light mixing into a
// picture), used by the logo and the about banner.
void drawMark(QPainter& p, QPointF centre, double radius)
{
    // An alpha of 200 out of 255 lets the earlier discs show through the later ones, so the order
    // of the colours affects the overlaps.
    const QColor discs[] = {QColor(0x17, 0x7d, 0xf7, 200), QColor(0xec, 0x9c, 0x00, 200),
                            QColor(0x2e, 0xc4, 0x8a, 200)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // The centres sit at -90, 30 and 150 degrees: top, lower right, lower left.
        const double a = qDegreesToRadians(-90.0 + 120.0 * i);
        // The offset 0.42 and the disc radius 0.58 add up to 1, so the mark stays within the given
        // radius. As 0.42 is less than 0.58, all three discs also cover the centre. Change the two
        // factors together.
        const QPointF c = centre + QPointF(std::cos(a), std::sin(a)) * radius * 0.42;
        p.setBrush(discs[i]);
        p.drawEllipse(c, radius * 0.58, radius * 0.58);
    }
}

bool drawLogo(const QString& path)
{
    const int size = 80;
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, size, size);
    back.setColorAt(0, QColor(0x1d, 0x25, 0x30));
    back.setColorAt(1, QColor(0x0b, 0x25, 0x45));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), 16, 16);
    // The mark reaches a full radius up but only about 0.79 of it down. Moving it down by 2 evens
    // this out: it spans roughly y 12 to 65.7 on the 80 px tile.
    drawMark(p, QPointF(size / 2.0, size / 2.0 + 2), 30);
    p.end();
    return save(image, path);
}

bool drawDot(const QString& path, bool enabled)
{
    QImage image = canvas(12, 12);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (enabled) {
        p.setPen(QPen(QColor(255, 255, 255), 1.2));
        p.setBrush(QColor(0x2e, 0xe0, 0x6a));
    } else {
        p.setPen(QPen(QColor(0xc8, 0xcc, 0xd4), 1.2));
        p.setBrush(QColor(0x4c, 0x65, 0x8a));
    }
    // With its 1.2 px outline the circle covers 0.9 to 11.1, so the 12 px canvas does not clip it.
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.end();
    return save(image, path);
}

bool drawAboutBanner(const QString& path, const QString& fontFile)
{
    const int w = 450;
    const int h = 200;
    // This format has no transparency and starts uninitialised; the first fill below must
    // therefore cover the whole rectangle.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Flat areas only: gradients would cost tens of KB in the PNG.
    p.fillRect(image.rect(), QColor(0x0b, 0x25, 0x45));
    p.fillRect(QRect(0, 150, w, 50), QColor(0x11, 0x11, 0x0b));
    // The lower discs end near y = 149 (100 + 0.79 * 62), just above the strip that starts at 150.
    drawMark(p, QPointF(110, 100), 62);

    // Loading from a file keeps the lettering independent of the fonts installed on the machine. A
    // negative id means the font could not be loaded; the banner is then still saved, and the
    // result depends on that save alone.
    const int id = QFontDatabase::addApplicationFont(fontFile);
    if (id >= 0) {
        QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
        font.setPixelSize(44);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255));
        p.drawText(QRect(200, 60, 240, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lumivex"));
        font.setPixelSize(15);
        font.setBold(false);
        // The painter keeps its own copy of the font, so the changed size and weight must be set
        // again.
        p.setFont(font);
        p.setPen(QColor(0xc8, 0xcc, 0xd4));
        p.drawText(QRect(203, 115, 240, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("photo effects"));
    } else {
        std::fprintf(stderr, "font %s not found, banner drawn without its name\n", qPrintable(fontFile));
    }
    p.end();
    return save(image, path);
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before fonts are loaded or text is drawn.
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
    const QString dir = root + QStringLiteral("/icons/");
    // Creates missing parent folders too, and accepts a folder that already exists. Saving an
    // image does not create folders.
    QDir().mkpath(dir);
    bool ok = true;

    // Unlike &&, &= always evaluates its right side, so one failed picture does not stop the later
    // ones from being drawn.
    ok &= drawLogo(dir + "logo.png");
    ok &= drawIcon(dir + "add.png", [](QPainter& p) {
        p.setPen(inkPen(5));
        p.drawLine(QPointF(0, -17), QPointF(0, 17));
        p.drawLine(QPointF(-17, 0), QPointF(17, 0));
    });
    ok &= drawIcon(dir + "clear.png", [](QPainter& p) {
        // A waste bin.
        p.setPen(inkPen(4));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(-18, -13), QPointF(18, -13));
        p.drawLine(QPointF(-6, -19), QPointF(6, -19));
        QPainterPath bin;
        bin.moveTo(-13, -8);
        bin.lineTo(-10, 20);
        bin.lineTo(10, 20);
        bin.lineTo(13, -8);
        // The path is left unclosed, so no line is drawn across the top of the bin below its lid.
        p.drawPath(bin);
        p.drawLine(QPointF(-4, -3), QPointF(-3, 14));
        p.drawLine(QPointF(4, -3), QPointF(3, 14));
    });
    ok &= drawIcon(dir + "recover.png", [](QPainter& p) {
        // Turn back: an open circle with its arrow.
        p.setPen(inkPen(4.5));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc runs
        // from 100 to 390 degrees and leaves a gap between 30 and 100.
        p.drawArc(QRectF(-17, -17, 34, 34), 100 * 16, 290 * 16);
        // The sign flips because y points down for cos and sin: -100 degrees gives about (-2.95,
        // -16.74), the arc's starting point.
        const double a = qDegreesToRadians(-100.0);
        arrowHead(p, QPointF(17 * std::cos(a), 17 * std::sin(a)) + QPointF(-3, 0), 180, 11);
    });
    ok &= drawIcon(dir + "zoomin.png", [](QPainter& p) { magnifier(p, true); });
    ok &= drawIcon(dir + "zoomout.png", [](QPainter& p) { magnifier(p, false); });
    ok &= drawIcon(dir + "fitscreen.png", [](QPainter& p) {
        // Four corners of a frame.
        p.setPen(inkPen(4.5));
        const double o = 20, l = 10;
        for (int sx : {-1, 1}) {
            for (int sy : {-1, 1}) {
                // The signs mirror one corner into four: sx = -1, sy = 1 puts it at (-20, 20),
                // with arms to (-10, 20) and (-20, 10).
                p.drawLine(QPointF(sx * o, sy * o), QPointF(sx * (o - l), sy * o));
                p.drawLine(QPointF(sx * o, sy * o), QPointF(sx * o, sy * (o - l)));
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRect(QRectF(-8, -8, 16, 16));
    });
    ok &= drawIcon(dir + "original.png", [](QPainter& p) {
        // Half of the circle filled: the picture before and after.
        p.setPen(inkPen(4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), 18, 18);
        QPainterPath half;
        half.moveTo(0, -18);
        // Starts at the top, where moveTo placed the path, and sweeps counter-clockwise through
        // the left side to the bottom; closing it adds the diameter, so the left half is filled.
        half.arcTo(QRectF(-18, -18, 36, 36), 90, 180);
        half.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(iconInk);
        p.drawPath(half);
    });
    ok &= drawIcon(dir + "single.png", [](QPainter& p) {
        p.setPen(inkPen(4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(-20, -15, 40, 30), 4, 4);
        QPainterPath hill;
        hill.moveTo(-14, 10);
        hill.lineTo(-4, -1);
        hill.lineTo(3, 6);
        hill.lineTo(8, 1);
        hill.lineTo(14, 10);
        p.drawPath(hill);
    });
    ok &= drawIcon(dir + "compare3.png", [](QPainter& p) {
        p.setPen(inkPen(4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(-22, -14, 19, 28), 3, 3);
        p.drawRoundedRect(QRectF(3, -14, 19, 28), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        // Inset by 2, half the pen width, so the colour meets the inner edge of the right frame's
        // stroke without covering it.
        p.drawRoundedRect(QRectF(5, -12, 15, 24), 2, 2);
    });
    ok &= drawIcon(dir + "upgrade.png", [](QPainter& p) {
        p.setPen(inkPen(4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), 19, 19);
        // The shaft stops at y = -4, inside the head that spans -13 to -1, so its round cap stays
        // hidden.
        p.drawLine(QPointF(0, 11), QPointF(0, -4));
        arrowHead(p, QPointF(0, -13), -90, 12);
    });
    ok &= drawIcon(dir + "website.png", [](QPainter& p) {
        // A globe.
        p.setPen(inkPen(3.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), 19, 19);
        p.drawEllipse(QPointF(0, 0), 8, 19);
        p.drawLine(QPointF(-19, 0), QPointF(19, 0));
        p.drawLine(QPointF(0, -19), QPointF(0, 19));
        // At y = 9 the globe is about 16.7 wide on either side, so lines ending at 16 run into its
        // outline without poking through.
        p.drawLine(QPointF(-16, -9), QPointF(16, -9));
        p.drawLine(QPointF(-16, 9), QPointF(16, 9));
    });
    ok &= drawDot(dir + "enabled-dot.png", true);
    ok &= drawDot(dir + "disabled-dot.png", false);
    // The font is read from the same root folder that receives the icons.
    ok &= drawAboutBanner(dir + "bg-about.png", root + "/fonts/DejaVuSans.ttf");
    // A non-zero exit code tells the shell that at least one picture could not be written.
    return ok ? 0 : 1;
}
