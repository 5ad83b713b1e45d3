// Lumivex's program entry: the steps run in this order, so the crash dump
// covers everything after the application object and the engine's tables are
// filled before the window can start its first job.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include "app/crashdump.h"
#include "app/mainwindow.h"
#include "kxengine/engine/enginestartup.h"

int main(int argc, char* argv[])
{
    QApplication a(argc, argv);
    installCrashDumpHandler();

    // The embedded font always registers; without a family the toolkit's
    // default font stays.
    const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/new/icon/apple-fonts"));
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (!families.isEmpty()) {
        QFont font(families.at(0));
        font.setPixelSize(12);
        QApplication::setFont(font);
    }

    kxengine::initialiseEngine();

    // Destroyed before the engine's globals: the window waits for its jobs.
    MainWindow w;
    w.show();
    return a.exec();
}
