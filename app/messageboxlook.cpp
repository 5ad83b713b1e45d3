// The message box's sheet, made from the application's palette so that a box
// reads as the toolkit's own boxes do on the desktop it runs on.
#include "app/messageboxlook.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QString>

namespace {

QString sheetFor(const QPalette& palette)
{
    const auto colour = [&palette](QPalette::ColorRole role) { return palette.color(QPalette::Active, role).name(); };
    const auto disabled = [&palette](QPalette::ColorRole role) {
        return palette.color(QPalette::Disabled, role).name();
    };
    return QStringLiteral("QMessageBox{background-color:%1}\n"
                          "QMessageBox QLabel{color:%2;background-color:transparent}\n"
                          "QMessageBox QPushButton{color:%3;background-color:%4;border:1px solid %5;"
                          "border-radius:3px;padding:4px 14px;min-width:64px}\n"
                          "QMessageBox QPushButton:hover{background-color:%6}\n"
                          "QMessageBox QPushButton:pressed{background-color:%7}\n"
                          "QMessageBox QPushButton:default,QMessageBox QPushButton:focus{border-color:%8}\n"
                          "QMessageBox QPushButton:disabled{color:%9}")
        .arg(colour(QPalette::Window), colour(QPalette::WindowText), colour(QPalette::ButtonText),
             colour(QPalette::Button), colour(QPalette::Mid), colour(QPalette::Light), colour(QPalette::Midlight),
             colour(QPalette::Highlight), disabled(QPalette::ButtonText));
}

} // namespace

void giveMessageBoxLook(QMessageBox& box)
{
    // Polished first with what it takes from its window: a sheet set on an
    // unpolished box under a styled window never reaches the box's buttons.
    box.ensurePolished();
    box.setStyleSheet(sheetFor(QApplication::palette()));
}
