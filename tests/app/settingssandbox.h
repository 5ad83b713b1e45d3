// A settings store of the test's own: every QSettings the program makes
// while it lives reads and writes a file in a temporary folder, never the
// user's configuration.
#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include "app/configer.h"

class SettingsSandbox {
public:
    SettingsSandbox()
    {
        EXPECT_TRUE(folder.isValid());
        Configer identity;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
        QSettings().clear();
    }

    void set(const char* key, const QVariant& value) { QSettings().setValue(QString::fromLatin1(key), value); }
    QVariant stored(const char* key) const { return QSettings().value(QString::fromLatin1(key)); }
    // Points the update service at a local port.
    void serveUpdatesFrom(quint16 port)
    {
        set(settingKeys::updateHost, QStringLiteral("127.0.0.1"));
        set(settingKeys::updatePort, port);
    }

    QTemporaryDir folder;
};
