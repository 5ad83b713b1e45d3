// The shortcut-override claim of a focused text field, refused for the
// keys an action of the window has.
#include "app/windowshortcuts.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QWidget>

WindowShortcuts::WindowShortcuts(QWidget& window) : QObject(&window), window(window) {}

void WindowShortcuts::keepFor(QWidget& window)
{
    auto* filter = new WindowShortcuts(window);
    for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
        field->installEventFilter(filter);
    }
    for (QAbstractSpinBox* field : window.findChildren<QAbstractSpinBox*>()) {
        field->installEventFilter(filter);
    }
}

bool WindowShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(int(key->modifiers() & ~Qt::KeypadModifier) | key->key());
    for (const QAction* action : window.findChildren<QAction*>()) {
        if (action->isEnabled() && action->shortcuts().contains(pressed)) {
            // Left unclaimed: the shortcut map hands the key to the action.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
