// The update window: its form, the request to the update service, the
// reply's checks and the hand-over to the companion updater.
#include "app/updatewindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>

#include "app/applicationfonts.h"
#include "app/configer.h"
#include "app/messageboxlook.h"
#include "app/versionnumber.h"

namespace {

const char* const buttonSheet =
    "QPushButton\n{\n\tcolor: rgb(255, 255, 255);\n\tborder: 0px;\n}\n"
    "#update_btn{\n\tfont-size:14px;\n\tfont-weight:300;\n\tbackground-color:#EC9C00;\n"
    "\tborder-top-left-radius:4px; \n\tborder-top-right-radius:4px; \n"
    "\tborder-bottom-left-radius:4px; \n\tborder-bottom-right-radius:4px; \n}\n\n"
    "#update_btn:hover{\n\tbackground-color:#e19213;\n}\n"
    // Disabled after a failed request: grey, so it does not invite a click.
    "#update_btn:disabled{\n\tbackground-color:#4a4a4e;\n\tcolor: rgb(140, 140, 144);\n}\n";

// The start of the service's information text, at most shownInfoCharacters
// of it (a long one ends in an ellipsis): a window of a few lines lays it out
// at once, where a whole 64 KiB line without a break would take seconds.
QString shownInformation(const QString& info)
{
    if (info.size() <= UpdateWindow::shownInfoCharacters) {
        return info;
    }
    int cut = UpdateWindow::shownInfoCharacters;
    // A pair of UTF-16 units is one character: not cut in two.
    if (info.at(cut - 1).isHighSurrogate()) {
        --cut;
    }
    return info.left(cut) + QChar(0x2026);
}

// The stored version, or the default when it is missing or not a version.
QString storedVersionSetting()
{
    Configer configer;
    const QString stored = configer.readValue(QString::fromLatin1(settingKeys::version)).toString();
    return isValidVersion(stored) ? stored : QString::fromLatin1(defaultVersion);
}

} // namespace

UpdateWindow::UpdateWindow(QWidget* parent, int timeoutMs) : QWidget(parent)
{
    runMessageBox = [](QMessageBox& box) { return box.exec(); };
    quitApplication = [] { QCoreApplication::quit(); };
    buildForm();
    setUpdateDir(QCoreApplication::applicationDirPath());
    currentVersion = storedVersionSetting();
    // The application's, not the window's: see the destructor.
    manager = new QNetworkAccessManager(QCoreApplication::instance());
    sendRequest(timeoutMs);
}

void UpdateWindow::buildForm()
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("UpdateWindow"));
    }
    resize(400, 200);
    setMinimumSize(QSize(400, 200));
    setMaximumSize(QSize(400, 200));
    setWindowIcon(QIcon(QStringLiteral(":/new/icon/logo-about")));
    setStyleSheet(QStringLiteral("background-color: rgb(34, 34, 36);"));

    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setGeometry(QRect(20, 20, 360, 131));
    textBrowser->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);\nborder-width: 0;\nborder-style:outset"));
    // Shown text comes from the service: no link is ever followed.
    textBrowser->setOpenLinks(false);
    textBrowser->setOpenExternalLinks(false);
    // The found text's colons are full-width ones, which the text font lacks.
    textBrowser->setFont(withFullWidthForms(textBrowser->font()));

    update_btn = new QPushButton(this);
    update_btn->setObjectName(QStringLiteral("update_btn"));
    update_btn->setGeometry(QRect(290, 170, 91, 23));
    update_btn->setStyleSheet(QString::fromLatin1(buttonSheet));

    setWindowTitle(QCoreApplication::translate("UpdateWindow", "Check new version and update"));
    update_btn->setText(QCoreApplication::translate("UpdateWindow", "Update"));
    QMetaObject::connectSlotsByName(this);
}

void UpdateWindow::setUpdateDir(QString path)
{
    updateDir = path.isEmpty() ? QStringLiteral(".") : path;
}

QUrl UpdateWindow::serviceAddress()
{
    Configer configer;
    const QString host = configer.readValue(QString::fromLatin1(settingKeys::updateHost)).toString().trimmed();
    const QVariant portSetting = configer.readValue(QString::fromLatin1(settingKeys::updatePort));
    int port = defaultUpdatePort;
    if (portSetting.isValid()) {
        bool isNumber = false;
        port = portSetting.toString().trimmed().toInt(&isNumber);
        if (!isNumber) {
            port = 0;
        }
    }
    if (host.isEmpty() || port < 1 || port > 65535) {
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // Strict: a host setting with a path, a port or a user part is refused
    // rather than reinterpreted.
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    url.setPath(QStringLiteral("/GetUpdateInfo"));
    url.setQuery(QStringLiteral("productName=Lumivex"));
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    return url;
}

void UpdateWindow::sendRequest(int timeoutMs)
{
    const QUrl url = serviceAddress();
    if (url.isEmpty()) {
        // As if the service could not be reached, once the opener has the window.
        QMetaObject::invokeMethod(this, "reportConnectionFailure", Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    // A redirect may stay on the service's own host and port, never leave it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Asked for explicitly, the encoding keeps the toolkit from asking for
    // gzip and inflating the body itself, beyond any cap of ours.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = manager->get(request);
    // The window's own: it goes with the window (which aborts it without
    // waiting), and only its own reply reaches replyFinished.
    reply->setParent(this);
    pendingReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
    // The network thread holds no more than the cap for us to read.
    reply->setReadBufferSize(maxReplyBytes + 1);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (!acceptableHead(*reply)) {
            rejectReply();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > maxReplyBytes) {
            rejectReply();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &UpdateWindow::collectBody);

    deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, &UpdateWindow::rejectReply);
    deadline->start(timeoutMs);
}

bool UpdateWindow::acceptableHead(const QNetworkReply& reply)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > maxReplyBytes) {
        return false;
    }
    // Only the uncompressed body that was asked for is read.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return encoding.isEmpty() || encoding == "identity";
}

void UpdateWindow::rejectReply()
{
    if (!pendingReply) {
        return;
    }
    // Also once the reply has ended: what was read of it does not count.
    replyRejected = true;
    if (pendingReply->isRunning()) {
        cutOff = true;
        pendingReply->abort();
    }
}

void UpdateWindow::collectBody()
{
    if (!pendingReply || replyRejected) {
        return;
    }
    body += pendingReply->read(maxReplyBytes + 1 - body.size());
    if (body.size() > maxReplyBytes) {
        rejectReply();
    }
}

void UpdateWindow::closeEvent(QCloseEvent* event)
{
    // The user has left: the request ends here and reports nothing.
    abandoned = true;
    rejectReply();
    QWidget::closeEvent(event);
}

UpdateWindow::~UpdateWindow()
{
    if (pendingReply) {
        pendingReply->disconnect(this);
        cutOff = cutOff || pendingReply->isRunning();
        pendingReply->abort();
    }
    // A manager waits for its network thread when it goes, up to 5 s, and
    // that thread may still be busy with what the service sent after the
    // request was cut off (a head without end, a quarter of a million header
    // lines, "100 Continue" after "100 Continue"): such a manager stays with
    // the application, and only one whose requests all ended goes now.
    if (!cutOff) {
        manager->deleteLater();
    }
}

void UpdateWindow::replyFinished(QNetworkReply* reply)
{
    if (reply == pendingReply) {
        collectBody();
        if (deadline) {
            deadline->stop();
        }
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool succeeded = reply == pendingReply && !replyRejected && reply->error() == QNetworkReply::NoError
                           && status == 200;
    pendingReply = nullptr;
    if (abandoned) {
        return;
    }
    if (!succeeded) {
        // Queued: the box runs its own loop, which must not nest inside the
        // network stack's signal.
        QMetaObject::invokeMethod(this, "reportConnectionFailure", Qt::QueuedConnection);
        return;
    }
    const int nul = body.indexOf('\0');
    applyUpdateReply(QString::fromUtf8(nul < 0 ? body : body.left(nul)));
}

void UpdateWindow::reportConnectionFailure()
{
    QPointer<UpdateWindow> alive(this);
    QMessageBox box(QMessageBox::NoIcon, QString(),
                    tr("Can not connect to the server. Please try again later or check your network."),
                    QMessageBox::Ok);
    giveMessageBoxLook(box);
    runMessageBox(box);
    if (alive) {
        update_btn->setEnabled(false);
    }
}

int UpdateWindow::applyUpdateReply(const QString& replyBody)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(replyBody.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return -1;
    }
    if (!document.isObject()) {
        return 0;
    }
    const QJsonObject data = document.object().value(QStringLiteral("data")).toObject();
    const QString reported = data.value(QStringLiteral("updateVersion")).toString();
    // A malformed version counts as none.
    newVersion = isValidVersion(reported) ? reported : QString();
    const QString info = shownInformation(data.value(QStringLiteral("updateInfo")).toString());

    if (isNewerVersion(newVersion, currentVersion)) {
        show();
        appendPlainText(tr("Found new version and please click \"update\"!\nVersion\uFF1AV") + newVersion
                        + QStringLiteral("\n") + tr("Update Information\uFF1A") + info);
    } else {
        appendPlainText(tr("No new version right now."));
        update_btn->setText(tr("Close"));
    }
    return 0;
}

void UpdateWindow::appendPlainText(const QString& text)
{
    // Inserted as text, never parsed as markup: the reply's words are shown
    // as they are.
    QTextCursor cursor(textBrowser->document());
    cursor.movePosition(QTextCursor::End);
    if (!textBrowser->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(text);
}

void UpdateWindow::on_update_btn_clicked()
{
    if (!isNewerVersion(newVersion, currentVersion)) {
        close();
        return;
    }
    qDebug() << "update path:" << updateDir + QStringLiteral("/") + QString::fromLatin1(updaterName);
    // Absolute, so the working folder given to the updater cannot change
    // which file is started.
    const QString program = QDir(updateDir).absoluteFilePath(QString::fromLatin1(updaterName));
    if (!QProcess::startDetached(program, QStringList(), QDir(updateDir).absolutePath())) {
        reportUpdaterFailure(program);
        return;
    }
    Configer configer;
    configer.writeValue(QString::fromLatin1(settingKeys::version), newVersion);
    quitApplication();
}

void UpdateWindow::reportUpdaterFailure(const QString& path)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("Can not start the updater %1. Please try again later or install the new version by hand.")
                        .arg(QDir::toNativeSeparators(path)),
                    QMessageBox::Ok, this);
    giveMessageBoxLook(box);
    runMessageBox(box);
}
