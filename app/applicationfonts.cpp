// Registering the embedded fonts and naming them in a font's family list,
// where the toolkit looks for a glyph the first family lacks.
#include "app/applicationfonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

namespace {

// A family name is empty when its resource did not register, and callers test for that.
struct EmbeddedFamilies {
    QString text;
    QString fullWidthForms;
};

QString registeredFamily(const QString& resource)
{
    // A failed registration gives id -1, for which the family list is empty, so failure ends as an
    // empty string.
    const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(resource));
    return families.isEmpty() ? QString() : families.first();
}

const EmbeddedFamilies& embeddedFamilies()
{
    // The static is initialised on the first call only, so neither resource is registered twice.
    static const EmbeddedFamilies families{registeredFamily(QStringLiteral(":/new/icon/apple-fonts")),
                                           registeredFamily(QStringLiteral(":/new/icon/fullwidth-forms"))};
    return families;
}

} // namespace

QFont withFullWidthForms(const QFont& font)
{
    const QString fallback = embeddedFamilies().fullWidthForms;
    QFont result = font;
    if (!fallback.isEmpty()) {
        // This replaces the whole family list: only the font's first family is kept, ahead of the
        // fallback.
        result.setFamilies({font.family(), fallback});
    }
    return result;
}

QFont applicationFont(int pixelSize)
{
    const QString text = embeddedFamilies().text;
    if (text.isEmpty()) {
        // pixelSize is not applied on this path; the default font keeps its own size.
        return withFullWidthForms(QGuiApplication::font());
    }
    QFont font(text);
    font.setPixelSize(pixelSize);
    return withFullWidthForms(font);
}
