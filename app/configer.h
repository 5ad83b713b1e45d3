// The program's settings facade: the toolkit's settings store of the user
// (on Linux a file under the user's configuration folder), under the
// organisation "corvella" and the application "Lumivex". Every key the
// program reads is listed here once.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace settingKeys {

// The version the program last learnt of; "2.0.0" when missing.
inline constexpr char version[] = "version";
// The update service: no built-in host (unset, no request is sent); the
// port defaults to 81.
inline constexpr char updateHost[] = "updateHost";
inline constexpr char updatePort[] = "updatePort";
// The maker's web pages; unset, nothing is opened.
inline constexpr char productPage[] = "productPage";
inline constexpr char tutorialPage[] = "tutorialPage";
inline constexpr char blogPage[] = "blogPage";

} // namespace settingKeys

inline constexpr char defaultVersion[] = "2.0.0";
inline constexpr int defaultUpdatePort = 81;
// Only macOS puts the domain into the store's path.
inline constexpr char makerDomain[] = "corvella.com";
inline constexpr char supportAddress[] = "support@corvella.com";

class Configer : public QObject {
    Q_OBJECT

public:
    // Sets the identity every default-constructed QSettings uses.
    explicit Configer(QObject* parent = nullptr);

    void writeValue(const QString& key, const QVariant& value);
    // The stored value, or an invalid QVariant when the key is missing.
    QVariant readValue(const QString& key);
};
