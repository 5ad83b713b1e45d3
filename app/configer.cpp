// The settings facade: the application identity and one QSettings per read
// or write, so every window sees what another has just stored.
#include "app/configer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

Configer::Configer(QObject* parent) : QObject(parent)
{
    QCoreApplication::setOrganizationName(QStringLiteral("corvella"));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(makerDomain));
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
}

void Configer::writeValue(const QString& key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(key, value);
}

QVariant Configer::readValue(const QString& key)
{
    QSettings settings;
    const QVariant value = settings.value(key);
    qDebug() << "qvarvalue:" << value.toString();
    return value;
}
