// The settings facade: the application identity, the store it writes, and
// the debug line of a read.
#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include "app/configer.h"
#include "mainwindowtestsupport.h"
#include "settingssandbox.h"

namespace {

// Writes and reads settings through the facade, then checks the file path a default QSettings
// reports and the debug messages that reads produce. The message handler reaches a test's local
// list through this pointer, which is cleared before the list goes.
QStringList* capturedMessages = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedMessages) {
        capturedMessages->append(message);
    }
}

TEST(Configer, SetsTheIdentityAndStoresUnderIt)
{
    mainwindowtest::ensureApplication();
    SettingsSandbox sandbox;
    Configer configer;
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("corvella"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Lumivex"));
    EXPECT_FALSE(QCoreApplication::organizationDomain().isEmpty());

    // Must come before the write: a key not yet stored reads as an invalid QVariant.
    EXPECT_FALSE(configer.readValue(QStringLiteral("version")).isValid());
    configer.writeValue(QStringLiteral("version"), QStringLiteral("2.0.4"));
    EXPECT_EQ(configer.readValue(QStringLiteral("version")).toString(), QStringLiteral("2.0.4"));
    // On Linux the store is a file under organisation/application.
    const QString file = QSettings().fileName();
    EXPECT_TRUE(file.startsWith(sandbox.folder.path())) << file.toStdString();
    EXPECT_TRUE(file.endsWith(QStringLiteral("corvella/Lumivex.conf"))) << file.toStdString();
}

TEST(Configer, ReadWritesTheValueToTheDebugStream)
{
    mainwindowtest::ensureApplication();
    SettingsSandbox sandbox;
    // Stored before the handler is installed, so that only the two reads are captured.
    sandbox.set(settingKeys::version, QStringLiteral("2.0.7"));
    QStringList messages;
    capturedMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    Configer().readValue(QStringLiteral("version"));
    Configer().readValue(QStringLiteral("missing"));
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    // The whole list is compared, so each read must log exactly one line. A missing key logs an
    // empty string, and the quotes are part of the message.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("qvarvalue: \"2.0.7\""), QStringLiteral("qvarvalue: \"\"")}));
}

} // namespace
