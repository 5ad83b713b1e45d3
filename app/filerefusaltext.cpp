/*
 * Turns the reason a path was refused into the translated end of a sentence. The fixed reasons
 * return straight from the switch, while a system error leaves it and is worded from the errno
 * passed in.
 */
#include "app/filerefusaltext.h"

#include <cstring>

#include <QCoreApplication>

namespace {

// The context given here must match the one the strings have in the translation catalogue, or the
// English text is shown.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

QString refusalReason(kxengine::FileRefusal refusal, int systemError)
{
    using kxengine::FileRefusal;
    switch (refusal) {
    case FileRefusal::None:
        return QString();
    case FileRefusal::Missing:
        return tr("the file does not exist.");
    case FileRefusal::Folder:
        return tr("it is a folder, not a picture file.");
    case FileRefusal::NamedPipe:
        return tr("it is a named pipe (FIFO), not a regular file.");
    case FileRefusal::Device:
        return tr("it is a device, not a regular file.");
    case FileRefusal::Socket:
        return tr("it is a socket, not a regular file.");
    case FileRefusal::LinkLoop:
        return tr("its path leads into a loop of symbolic links.");
    case FileRefusal::OpenFileLink:
        return tr("it is a link to a file a program has open, not a regular file.");
    case FileRefusal::NoPermission:
        return tr("you do not have permission to read it.");
    case FileRefusal::SystemError:
        break;
    }
    // strerror's text has no full stop, so one is added to match the fixed reasons.
    return QString::fromLocal8Bit(std::strerror(systemError)) + QLatin1Char('.');
}
