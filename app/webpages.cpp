// Web pages: the setting read tolerantly (as a user would type it), then
// checked, so that no other scheme (file:, a custom handler) is launched
// from a settings value.
#include "app/webpages.h"

#include <QDebug>
#include <QDesktopServices>

#include "app/configer.h"

namespace {

const char* settingKeyOf(WebPage page)
{
    switch (page) {
    case WebPage::product:
        return settingKeys::productPage;
    case WebPage::tutorial:
        return settingKeys::tutorialPage;
    case WebPage::blog:
        return settingKeys::blogPage;
    }
    return settingKeys::productPage;
}

} // namespace

QUrl webPageAddress(WebPage page)
{
    Configer configer;
    const QString text = configer.readValue(QString::fromLatin1(settingKeyOf(page))).toString().trimmed();
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return url;
}

bool openWebPage(WebPage page)
{
    const QUrl url = webPageAddress(page);
    if (url.isEmpty()) {
        qDebug() << "web page not set or not an http(s) address:" << settingKeyOf(page);
        return false;
    }
    return QDesktopServices::openUrl(url);
}
