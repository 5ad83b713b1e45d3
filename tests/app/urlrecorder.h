// Stands in for the user's browser: while it lives, every address handed
// to the desktop services with one of the usual schemes (web pages, local
// files, mail) is recorded here instead of opened.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class UrlRecorder : public QObject {
    Q_OBJECT

public:
    UrlRecorder();
    ~UrlRecorder() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);
};
