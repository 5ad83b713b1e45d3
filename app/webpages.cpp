// Web pages: the setting read tolerantly (as a user would type it), then
// checked, so that no other scheme (file:, a custom handler) is launched
// from a settings value.
#include "app/webpages.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include "app/configer.h"
#include "app/messageboxlook.h"

namespace {

struct WebPageNames {
    const char* settingKey;
    // As the user knows the page, in a sentence.
    const char* title;
};

WebPageNames namesOf(WebPage page)
{
    switch (page) {
    case WebPage::product:
        return {settingKeys::productPage, QT_TRANSLATE_NOOP("WebPages", "the product page")};
    case WebPage::tutorial:
        return {settingKeys::tutorialPage, QT_TRANSLATE_NOOP("WebPages", "the tutorial page")};
    case WebPage::blog:
        return {settingKeys::blogPage, QT_TRANSLATE_NOOP("WebPages", "the blog")};
    }
    return {settingKeys::productPage, QT_TRANSLATE_NOOP("WebPages", "the product page")};
}

QString translated(const char* text)
{
    return QCoreApplication::translate("WebPages", text);
}

QString storedAddress(WebPage page)
{
    Configer configer;
    return configer.readValue(QString::fromLatin1(namesOf(page).settingKey)).toString().trimmed();
}

// Why the page was not opened, and where the user finds how to change that.
QString notOpenedText(WebPage page, const QUrl& url)
{
    const WebPageNames names = namesOf(page);
    const QString key = QString::fromLatin1(names.settingKey);
    QString reason;
    if (storedAddress(page).isEmpty()) {
        reason = translated("No address is set for %1.").arg(translated(names.title));
    } else if (url.isEmpty()) {
        reason = translated("The address set for %1 is not an http or https address.").arg(translated(names.title));
    } else {
        return translated("The browser could not be started for %1 (%2).")
            .arg(translated(names.title), url.toDisplayString());
    }
    return reason + QLatin1Char(' ')
           + translated("The Settings section of the README tells how to set it (the key %1).").arg(key);
}

} // namespace

QUrl webPageAddress(WebPage page)
{
    const QUrl url(storedAddress(page), QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return url;
}

bool visitWebPage(WebPage page, QWidget* parent, const std::function<int(QMessageBox& box)>& runBox)
{
    const QUrl url = webPageAddress(page);
    if (!url.isEmpty() && QDesktopServices::openUrl(url)) {
        return true;
    }
    QMessageBox box(QMessageBox::Information, translated("Web page not opened"), notOpenedText(page, url),
                    QMessageBox::Ok, parent);
    giveMessageBoxLook(box);
    runBox(box);
    return false;
}
