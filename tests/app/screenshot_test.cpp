// The real program under a virtual X server: the main window is drawn. The
// server keeps its screen in a file (Xvfb -fbdir, X window dump format), so
// the screenshot needs no tool beyond the server itself. Skipped where
// xvfb-run is missing.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdint>

#include <gtest/gtest.h>

namespace {

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;
// The main window's size; without a window manager it sits at the origin.
constexpr int windowWidth = 1150;
constexpr int windowHeight = 700;

std::uint32_t bigEndian32(const QByteArray& data, int offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + offset;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

int lowestSetBit(std::uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The screen from an X window dump of a 24/32-bit true-colour screen; null
// when the dump is not (yet) complete or of another kind.
QImage readWindowDump(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    if (data.size() < 100) {
        return {};
    }
    const std::uint32_t headerSize = bigEndian32(data, 0);
    const std::uint32_t version = bigEndian32(data, 4);
    const std::uint32_t width = bigEndian32(data, 16);
    const std::uint32_t height = bigEndian32(data, 20);
    const std::uint32_t byteOrder = bigEndian32(data, 28);
    const std::uint32_t bitsPerPixel = bigEndian32(data, 44);
    const std::uint32_t bytesPerLine = bigEndian32(data, 48);
    const std::uint32_t masks[3] = {bigEndian32(data, 56), bigEndian32(data, 60), bigEndian32(data, 64)};
    const std::uint32_t colours = bigEndian32(data, 76);
    const quint64 pixelStart = quint64(headerSize) + quint64(colours) * 12;
    if (version != 7 || bitsPerPixel != 32 || width == 0 || height == 0 || width > 16384 || height > 16384
        || bytesPerLine < width * 4 || pixelStart + quint64(bytesPerLine) * height > quint64(data.size())) {
        return {};
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const auto* pixels = reinterpret_cast<const unsigned char*>(data.constData()) + pixelStart;
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = pixels + quint64(y) * bytesPerLine + x * 4;
            const std::uint32_t v = byteOrder == 0
                ? (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]
                : (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
            int channel[3];
            for (int c = 0; c < 3; ++c) {
                channel[c] = int(((v & masks[c]) >> lowestSetBit(masks[c])) & 0xff);
            }
            out[x] = qRgb(channel[0], channel[1], channel[2]);
        }
    }
    return image;
}

struct WindowArea {
    int distinctColours = 0;
    double backgroundShare = 1.0; // share of pixels of the most common colour
};

WindowArea measureWindowArea(const QImage& screen)
{
    WindowArea area;
    QHash<QRgb, int> counts;
    const int w = qMin(windowWidth, screen.width());
    const int h = qMin(windowHeight, screen.height());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            ++counts[row[x] & 0xffffff];
        }
    }
    int most = 0;
    for (int n : counts) {
        most = qMax(most, n);
    }
    area.distinctColours = counts.size();
    area.backgroundShare = w * h > 0 ? double(most) / (w * h) : 1.0;
    return area;
}

TEST(ProgramScreenshot, MainWindowIsDrawnUnderXvfb)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString screenFile = temp.path() + QStringLiteral("/Xvfb_screen0");
    const QString doneFile = temp.path() + QStringLiteral("/done");

    // The program runs until the test has seen the window (or 9 s); exit
    // code 3 means it had already ended by itself.
    const QString script = QStringLiteral(
        "\"$0\" & p=$!; i=0; "
        "while [ ! -e \"$1\" ] && [ $i -lt 90 ] && kill -0 $p 2>/dev/null; do sleep 0.1; i=$((i+1)); done; "
        "kill -TERM $p 2>/dev/null || exit 3; wait $p; exit 0");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(xvfbRun,
                  {QStringLiteral("-a"), QStringLiteral("-s"),
                   QStringLiteral("-screen 0 %1x%2x24 -nolisten tcp -fbdir %3")
                       .arg(screenWidth)
                       .arg(screenHeight)
                       .arg(temp.path()),
                   QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral(LUMIVEX_PROGRAM_PATH), doneFile});
    ASSERT_TRUE(program.waitForStarted(5000));

    // Wait until the window area shows a drawn window: many colours, and no
    // single colour (the empty screen's) covering nearly all of it.
    WindowArea area;
    QImage screen;
    QElapsedTimer clock;
    clock.start();
    bool drawn = false;
    while (!drawn && clock.elapsed() < 8500 && program.state() != QProcess::NotRunning) {
        QThread::msleep(100);
        screen = readWindowDump(screenFile);
        if (!screen.isNull()) {
            area = measureWindowArea(screen);
            drawn = area.distinctColours >= 16 && area.backgroundShare < 0.95;
        }
    }
    QFile done(doneFile);
    done.open(QIODevice::WriteOnly);
    done.close();
    ASSERT_TRUE(program.waitForFinished(15000));
    const QString output = QString::fromLocal8Bit(program.readAll());

    if (!screen.isNull() && !drawn) {
        screen.save(temp.path() + QStringLiteral("/screen.png"));
        temp.setAutoRemove(false);
    }
    EXPECT_EQ(program.exitCode(), 0) << "the program ended before the check\n" << output.toStdString();
    ASSERT_FALSE(screen.isNull()) << "no screen dump from the server\n" << output.toStdString();
    EXPECT_EQ(screen.width(), screenWidth);
    EXPECT_EQ(screen.height(), screenHeight);
    EXPECT_TRUE(drawn) << area.distinctColours << " colours, most common covers " << area.backgroundShare
                       << "; screen kept in " << temp.path().toStdString() << "\n"
                       << output.toStdString();
}

} // namespace
