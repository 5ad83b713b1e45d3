// The update window: asks the maker's update service for the newest
// version, shows the answer and can hand over to the companion updater in
// the application folder. The constructor sends the request; the window is
// shown by its opener (and by a reply that reports a newer version).
//
// The reply is outside input: only an uncompressed body is asked for and
// read, up to maxReplyBytes within the time limit, its version must be digits and dots, its information is shown
// as plain text, and neither reaches a path, an argument or a shell.
#pragma once

#include <functional>

#include <QByteArray>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QCloseEvent;
class QNetworkReply;
class QPushButton;
class QTextBrowser;
class QTimer;

class UpdateWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultTimeoutMs = 15000;
    static constexpr qint64 maxReplyBytes = 64 * 1024;
    // The most of the reply's information text the window shows.
    static constexpr int shownInfoCharacters = 2000;
    // Started without arguments from updateDir, never through a shell.
    static constexpr char updaterName[] = "AutoUpdate.exe";

    // timeoutMs bounds the whole request, from sending to the last byte.
    explicit UpdateWindow(QWidget* parent = nullptr, int timeoutMs = defaultTimeoutMs);
    // Ends an open request without waiting for it: the network manager of a
    // request that was cut off, which would wait for its thread, stays until
    // the program ends.
    ~UpdateWindow() override;

    // 0 when body parsed as JSON (then the answer is shown), -1 otherwise
    // (nothing changes).
    int applyUpdateReply(const QString& body);

    // The address the request goes to; empty when the host setting is
    // missing or not a plain host name, or the port setting is not 1..65535.
    static QUrl serviceAddress();

    const QString& reportedVersion() const { return newVersion; }
    const QString& storedVersion() const { return currentVersion; }
    const QString& updaterFolder() const { return updateDir; }

    // Every message box of the window goes through this and returns the
    // button chosen; the default runs the box in its own loop. Tests replace
    // it, and quitApplication, to answer without blocking or quitting.
    std::function<int(QMessageBox& box)> runMessageBox;
    std::function<void()> quitApplication;

signals:
    void replyFinished_over();

public slots:
    // Connected to the window's own reply's finished.
    void replyFinished(QNetworkReply* reply);
    // "." when path is empty.
    void setUpdateDir(QString path);

private slots:
    void on_update_btn_clicked();
    // The connection-error box, then the button is disabled.
    void reportConnectionFailure();

protected:
    // Closing ends an open request; no box follows.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    void sendRequest(int timeoutMs);
    // False for a declared length over the cap or a compressed body.
    static bool acceptableHead(const QNetworkReply& reply);
    // Cuts the open request off; it then counts as failed.
    void rejectReply();
    void collectBody();
    void appendPlainText(const QString& text);
    void reportUpdaterFailure(const QString& path);

    QTextBrowser* textBrowser = nullptr;
    QPushButton* update_btn = nullptr;
    QNetworkAccessManager* manager = nullptr;
    QString newVersion;
    QString currentVersion;
    QString updateDir;

    QPointer<QNetworkReply> pendingReply;
    QTimer* deadline = nullptr;
    QByteArray body;
    // Too large or too late: the reply was cut off and counts as failed.
    bool replyRejected = false;
    // Closed by the user: the reply's outcome is not reported.
    bool abandoned = false;
    // A request was aborted while it ran: its network thread may be busy.
    bool cutOff = false;
};
