// Renders the 25 presets on one photo and writes them as one contact sheet
// PNG, each picture with its preset's name under it, the default record's
// render first for comparison. The photo is rendered at preview size (its
// longer side at most 1000 pixels, as the window's preview) through the
// render road, then scaled to the tile. Prints one line per preset: the share
// of 8-bit samples that differ from the default render by more than a level,
// and their mean difference.
//
//   contact_sheet PHOTO OUTPUT.png [--tile WIDTH]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include "app/presetcatalogue.h"
#include "kxengine/core/imagefloat.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/processimaging.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/pipeline/rgb888conversion.h"
#include "kxengine/sources/pictureloader.h"
#include "kxengine/sources/stdimagesource.h"
#include "support/photosources.h"

using namespace kxengine;

namespace {

constexpr int kColumns = 6;
constexpr int kMargin = 10;
constexpr int kLabelHeight = 26;

struct Tile {
    std::string label;
    QImage picture;
};

// One render of the record, as the worker thread makes it; null on failure.
QImage render(StdImageSource* source, const ProcessingSettings& record)
{
    std::vector<RunTraceEntry> trace;
    try {
        const std::unique_ptr<Imagefloat> result =
            renderFloatPicture(new ProcessingJobImpl(source, record, true), trace);
        return result ? toRgb888Image(*result) : QImage();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "render failed: %s\n", failure.what());
        return QImage();
    }
}

// Share of samples that differ by more than one level, and the mean difference.
void compare(const QImage& a, const QImage& b, double& share, double& mean)
{
    share = mean = 0.0;
    if (a.size() != b.size() || a.isNull()) {
        return;
    }
    const QImage p = a.convertToFormat(QImage::Format_RGB888);
    const QImage q = b.convertToFormat(QImage::Format_RGB888);
    long changed = 0;
    double total = 0.0;
    for (int y = 0; y < p.height(); ++y) {
        const uchar* u = p.constScanLine(y);
        const uchar* v = q.constScanLine(y);
        for (int i = 0; i < 3 * p.width(); ++i) {
            const int d = std::abs(int(u[i]) - int(v[i]));
            changed += d > 1;
            total += d;
        }
    }
    const double samples = 3.0 * p.width() * p.height();
    share = changed / samples;
    mean = total / samples;
}

QImage sheetOf(const std::vector<Tile>& tiles, int tileWidth)
{
    int tileHeight = 0;
    for (const Tile& t : tiles) {
        tileHeight = std::max(tileHeight, t.picture.height());
    }
    const int rows = (static_cast<int>(tiles.size()) + kColumns - 1) / kColumns;
    const int cellWidth = tileWidth + kMargin;
    const int cellHeight = tileHeight + kLabelHeight + kMargin;
    QImage sheet(kMargin + kColumns * cellWidth, kMargin + rows * cellHeight, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter painter(&sheet);
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(QColor(230, 230, 230));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const int x = kMargin + static_cast<int>(i % kColumns) * cellWidth;
        const int y = kMargin + static_cast<int>(i / kColumns) * cellHeight;
        const QImage& picture = tiles[i].picture;
        if (picture.isNull()) {
            painter.fillRect(x, y, tileWidth, tileHeight, QColor(120, 0, 0));
        } else {
            painter.drawImage(x + (tileWidth - picture.width()) / 2, y, picture);
        }
        painter.drawText(QRect(x, y + tileHeight, tileWidth, kLabelHeight), Qt::AlignCenter,
                         QString::fromStdString(tiles[i].label));
    }
    painter.end();
    return sheet;
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s PHOTO OUTPUT.png [--tile WIDTH]\n", program);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    if (argc != 3 && argc != 5) {
        return usage(argv[0]);
    }
    int tileWidth = 360;
    if (argc == 5) {
        if (std::string(argv[3]) != "--tile" || (tileWidth = std::atoi(argv[4])) < 32 || tileWidth > 4000) {
            return usage(argv[0]);
        }
    }
    const std::string photoPath = argv[1];
    const QString outputPath = QString::fromLocal8Bit(argv[2]);

    // Opened before the renders, so that an output that cannot be written is
    // known at once; an older sheet is replaced only by a complete one.
    QSaveFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], qPrintable(output.errorString()));
        return 1;
    }

    initialiseEngine();
    const QImage photo(QString::fromLocal8Bit(argv[1]));
    if (photo.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QImage preview = photosources::previewPicture(photo);
    int error = 0;
    StdImageSource* source = openImageSource(&preview, photoPath, false, &error);
    if (!source) {
        std::fprintf(stderr, "cannot make an image source of %s (code %d)\n", argv[1], error);
        return 1;
    }

    const QImage plain = render(source, ProcessingSettings());
    std::vector<Tile> tiles{{"default record", plain}};
    std::fprintf(stderr, "rendered the default record\n");
    std::printf("%3s  %-17s %9s %9s\n", "#", "preset", "changed", "mean diff");
    bool failed = plain.isNull();
    for (int k = 0; k < presetCount; ++k) {
        const QImage picture = render(source, buildPreset(k));
        failed = failed || picture.isNull();
        double share, mean;
        compare(picture, plain, share, mean);
        std::printf("%3d  %-17s %8.1f%% %9.2f\n", k, presetName(k), 100.0 * share, mean);
        tiles.push_back({std::to_string(k) + " " + presetName(k), picture});
    }
    source->releaseReference();

    for (Tile& t : tiles) {
        if (!t.picture.isNull() && t.picture.width() != tileWidth) {
            t.picture = t.picture.scaledToWidth(tileWidth, Qt::SmoothTransformation);
        }
    }
    if (!sheetOf(tiles, tileWidth).save(&output, "PNG") || !output.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], qPrintable(output.errorString()));
        return 1;
    }
    std::fprintf(stderr, "wrote %s\n", argv[2]);
    return failed ? 2 : 0;
}
