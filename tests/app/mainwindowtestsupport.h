// Shared by the main-window tests: the application and the engine, small
// generated photos written to a temporary folder, waiting on the event loop
// with a time limit, message boxes recorded instead of shown, and a render
// of a record done the way a job does it, to compare with what the window
// shows.
#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/mainwindow.h"
#include "app/zoomablelabel.h"
#include "kxengine/core/imageio.h"
#include "kxengine/engine/enginestartup.h"
#include "kxengine/params/processingsettings.h"
#include "kxengine/pipeline/processimaging.h"
#include "kxengine/pipeline/processingjob.h"
#include "kxengine/sources/stdimagesource.h"

// A failed picture comparison names the size and the four corners, which
// tell a turned or mirrored picture from a wrong one at a glance.
inline void PrintTo(const QImage& picture, std::ostream* os)
{
    *os << picture.width() << " x " << picture.height();
    if (picture.isNull()) {
        return;
    }
    const int r = picture.width() - 1;
    const int b = picture.height() - 1;
    *os << " corners (rgb hex, clockwise from top left):";
    for (const QPoint& p : {QPoint(0, 0), QPoint(r, 0), QPoint(r, b), QPoint(0, b)}) {
        *os << ' ' << std::hex << (picture.pixel(p) & 0xFFFFFFu) << std::dec;
    }
}

namespace mainwindowtest {

inline void ensureApplication()
{
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "mainwindow_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    kxengine::initialiseEngine();
}

// A smooth colour field with a bright square, so that renders differ from
// the photo and from each other; tint shifts the whole field.
inline QImage makePhoto(int width, int height, int tint = 0)
{
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb((40 + 180 * x / width + tint) % 256, (30 + 200 * y / height) % 256,
                          (90 + tint / 2) % 256);
        }
    }
    QPainter painter(&photo);
    painter.fillRect(width / 3, height / 3, width / 4, height / 4, QColor(240, 230, 200));
    return photo;
}

// Writes picture as name (format from the suffix) and returns the path.
inline QString writePhoto(const QTemporaryDir& dir, const QString& name, const QImage& picture)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    return path;
}

// Serves queued results and deferred deletes until done() holds or the time
// runs out; returns done().
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return done();
}

// Lets every result that is already on its way arrive.
inline void serveEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct ShownBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    bool hasParent;
};

// Records every box the window would show and answers it with answer.
class BoxRecorder {
public:
    explicit BoxRecorder(MainWindow& window, int answer = QMessageBox::Yes) : answer(answer)
    {
        window.runMessageBox = [this](QMessageBox& box) {
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
            if (QAbstractButton* button = box.defaultButton()) {
                defaultButton = box.standardButton(button);
            }
            boxes.push_back({box.icon(), box.windowTitle(), box.text(), box.standardButtons(), defaultButton,
                             box.parentWidget() != nullptr});
            return this->answer;
        };
    }

    int count(const QString& title) const
    {
        int n = 0;
        for (const ShownBox& box : boxes) {
            n += box.title == title ? 1 : 0;
        }
        return n;
    }

    int answer;
    std::vector<ShownBox> boxes;
};

// What a job renders from source with settings: the same worker, run to
// its end here.
inline QImage renderLikeAJob(kxengine::StdImageSource* source, const kxengine::ProcessingSettings& settings,
                             double scale = 1.0)
{
    auto* job = new kxengine::ProcessingJobImpl(source, settings, true, scale);
    kxengine::ProcessImaging thread(job, nullptr);
    thread.start();
    thread.wait();
    return thread.resultImage;
}

inline QSize sourceSize(const kxengine::StdImageSource* source)
{
    int w = 0;
    int h = 0;
    if (source) {
        source->fullDimensions(w, h, 0);
    }
    return QSize(w, h);
}

// The picture a source holds, as the toolkit's RGB image.
inline QImage sourcePicture(const kxengine::StdImageSource* source)
{
    const QSize size = sourceSize(source);
    QImage picture(size, QImage::Format_RGB888);
    std::vector<unsigned char> row(3 * size.width());
    for (int y = 0; y < size.height(); ++y) {
        source->getImage()->getScanline(y, row.data(), 8);
        std::copy(row.begin(), row.end(), picture.scanLine(y));
    }
    return picture;
}

// What a picture view shows, as 32-bit RGB.
inline QImage shown(PixLabel* label)
{
    return label->currentPicture().toImage().convertToFormat(QImage::Format_RGB32);
}

// One mouse event of the left button at the middle of button.
inline void pressAndRelease(QWidget* button, QEvent::Type type)
{
    const QPoint centre = button->rect().center();
    QMouseEvent event(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &event);
}

// A click of the left button on row of list, as the mouse gives it.
inline void clickListRow(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    ASSERT_NE(item, nullptr);
    list->scrollToItem(item);
    const QPoint centre = list->visualItemRect(item).center();
    const QPoint global = list->viewport()->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &release);
}

// Types text into a value field and presses Return.
inline void typeIntoField(QLineEdit* field, const QString& text)
{
    field->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
}

template <class T>
T* widget(MainWindow& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<MainWindow>();
        boxes = std::make_unique<BoxRecorder>(*window);
        window->show();
        serveEvents();
    }

    void TearDown() override
    {
        window.reset();
        kxengine::currentSettings = kxengine::ProcessingSettings();
    }

    // Loads a generated photo through loadImage.
    QString loadPhoto(int width = 400, int height = 300, int tint = 0, const QString& name = "photo.png")
    {
        const QString path = writePhoto(folder, name, makePhoto(width, height, tint));
        window->loadImage(QImage(), path);
        return path;
    }

    bool waitForThumbnails()
    {
        return waitUntil([this] { return window->thumbnailCount() == presetCountForTests; });
    }

    // Waits until no change waits for its preview, every job and every
    // export write has ended, and their results have been served.
    bool settle()
    {
        // A thread that has ended has already posted its result; serving it
        // may start the next job of a chain, or an export's write.
        const auto idle = [this] {
            return !window->previewRenderScheduled() && window->runningJobCount() == 0 &&
                   window->runningWriteCount() == 0;
        };
        return waitUntil([&idle] {
            if (!idle()) {
                return false;
            }
            serveEvents();
            return idle();
        });
    }

    bool busy() { return !widget<QProgressBar>(*window, "progressBar")->isHidden(); }

    QSlider* slider(const char* name) { return widget<QSlider>(*window, name); }
    QLineEdit* field(const char* name) { return widget<QLineEdit>(*window, name); }

    // Moves a slider the way a drag ends: new position, then the release.
    void dragSlider(const char* name, int position)
    {
        QSlider* s = slider(name);
        s->setValue(position);
        emit s->sliderReleased();
    }

    static constexpr int presetCountForTests = 25;

    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<BoxRecorder> boxes;
};

} // namespace mainwindowtest
