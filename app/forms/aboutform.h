// The about box's form: the banner, the version and support lines and the
// "Visit website" button, at fixed positions on a 450 × 260 dialog that
// cannot be resized. setupUi builds the widgets on the dialog and connects
// its on_<object>_<signal> slots by name.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class Ui_about {
public:
    void setupUi(QDialog* about);
    void retranslateUi(QDialog* about);

    // Children of the dialog, in creation order.
    QPushButton* pushButton;
    QLabel* label;
    QLabel* label_3;
    QLabel* label_4;
};
