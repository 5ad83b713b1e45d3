// The recorder of addresses handed to the desktop services.
#include "urlrecorder.h"

#include <QDesktopServices>
#include <QString>

namespace {

// Registers one object as handler for five schemes and unregisters the same list in the
// destructor, so that QDesktopServices is not left with a pointer to a recorder that has gone.
const char* const schemes[] = {"http", "https", "file", "mailto", "ftp"};

} // namespace

UrlRecorder::UrlRecorder()
{
    for (const char* scheme : schemes) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
}

UrlRecorder::~UrlRecorder()
{
    for (const char* scheme : schemes) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

void UrlRecorder::open(const QUrl& url)
{
    opened.append(url);
}
