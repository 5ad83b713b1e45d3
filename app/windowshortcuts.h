// Keeps the menu shortcuts of a window working while a text field of it has
// the focus. A line edit or spin box claims several Ctrl keys for its own
// editing (Ctrl+E, Ctrl+D, Ctrl+X, Ctrl+F on this platform) before the
// window's shortcuts are looked at; for the keys of the window's actions
// this filter takes that claim back, so the action runs.
#pragma once

#include <QObject>

class QWidget;

class WindowShortcuts : public QObject {
    Q_OBJECT

public:
    // Watches every text field under window; the filter is a child of it.
    static void keepFor(QWidget& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowShortcuts(QWidget& window);

    QWidget& window;
};
