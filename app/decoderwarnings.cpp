#include "app/decoderwarnings.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <QThread>
#include <QtGlobal>

namespace {

// One catcher at a time; the handler is process-wide, so it forwards
// everything and keeps only what the catching thread said.
std::mutex catcherLock;
// Kept after a catch ends: a message already on its way still finds it.
std::atomic<QtMessageHandler> previousHandler{nullptr};
std::atomic<QThread*> catchingThread{nullptr};
QStringList* catchingInto = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && catchingThread.load() == QThread::currentThread() && catchingInto) {
        catchingInto->append(message);
    }
    if (const QtMessageHandler previous = previousHandler.load()) {
        previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
    }
}

} // namespace

DecoderWarnings::DecoderWarnings()
{
    catcherLock.lock();
    catchingInto = &caught;
    catchingThread.store(QThread::currentThread());
    previousHandler.store(qInstallMessageHandler(handleMessage));
}

DecoderWarnings::~DecoderWarnings()
{
    catchingThread.store(nullptr);
    catchingInto = nullptr;
    qInstallMessageHandler(previousHandler.load());
    catcherLock.unlock();
}

bool DecoderWarnings::sawDamage() const
{
    // libjpeg's warnings for data that ends early or does not decode:
    // "Premature end of JPEG file", "Corrupt JPEG data: ...".
    for (const QString& message : caught) {
        if (message.contains(QLatin1String("Premature end"), Qt::CaseInsensitive) ||
            message.contains(QLatin1String("Corrupt"), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}
