// Lumivex's program entry: the steps run in this order, so the crash dump
// covers everything after the application object and the engine's tables are
// filled before the window can start its first job.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/applicationfonts.h"
#include "app/crashdump.h"
#include "app/mainwindow.h"
#include "kxengine/engine/enginestartup.h"

int main(int argc, char* argv[])
{
    QApplication a(argc, argv);
    installCrashDumpHandler();

    QApplication::setFont(applicationFont(12));

    kxengine::initialiseEngine();

    // Destroyed before the engine's globals: the window waits for its jobs.
    MainWindow w;
    w.show();
    const int code = a.exec();
    if (w.exportsAbandoned()) {
        // Renders cannot be stopped, and the engine's globals must not go
        // while they run: the process ends here, with nothing left to write.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
