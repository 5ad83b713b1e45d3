// The about box's widgets: geometry, style sheets, pictures and texts.
#include "app/forms/aboutform.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMetaObject>
#include <QPixmap>

#include "app/configer.h"

// Expects a new dialog: each call creates another set of children, which the dialog owns and
// deletes.
void Ui_about::setupUi(QDialog* about)
{
    // A name the caller has already given the dialog is kept.
    if (about->objectName().isEmpty())
        about->setObjectName(QString::fromUtf8("about"));
    about->resize(450, 260);
    // Minimum and maximum equal the initial size, which is what stops the dialog from being
    // resized.
    about->setMinimumSize(QSize(450, 260));
    about->setMaximumSize(QSize(450, 260));
    about->setWindowIcon(QIcon(QString::fromUtf8(":/new/icon/logo")));
    about->setStyleSheet(QString::fromUtf8("background-color: #11110b"));

    pushButton = new QPushButton(about);
    pushButton->setObjectName(QString::fromUtf8("pushButton"));
    pushButton->setGeometry(QRect(330, 220, 101, 23));
    // "backgournd-color" is no property: only the border and the text colour
    // take effect, leaving the dialog's background behind white text.
    pushButton->setStyleSheet(QString::fromUtf8("backgournd-color: white; border: 0px; color:white"));

    label = new QLabel(about);
    label->setObjectName(QString::fromUtf8("label"));
    // The banner fills rows 0 to 199 of 260, leaving the lowest 60 for the two text lines and the
    // button, which starts at y 220.
    label->setGeometry(QRect(0, 0, 450, 200));
    label->setMinimumSize(QSize(450, 200));
    label->setMaximumSize(QSize(450, 200));
    label->setPixmap(QPixmap(QString::fromUtf8(":/new/icon/bg-about")));

    label_3 = new QLabel(about);
    label_3->setObjectName(QString::fromUtf8("label_3"));
    label_3->setGeometry(QRect(20, 230, 161, 16));
    label_3->setStyleSheet(QString::fromUtf8("color: white"));

    label_4 = new QLabel(about);
    label_4->setObjectName(QString::fromUtf8("label_4"));
    label_4->setGeometry(QRect(20, 210, 101, 16));
    label_4->setStyleSheet(QString::fromUtf8("color: white"));

    // Texts go in only after the widgets exist, because retranslateUi uses the pointers set above.
    retranslateUi(about);
    // Matching is by object name, so this comes after the names are set: on_pushButton_clicked is
    // tied to the child called "pushButton". Renaming that child without its slot would lose the
    // connection.
    QMetaObject::connectSlotsByName(about);
}

void Ui_about::retranslateUi(QDialog* about)
{
    about->setWindowTitle(QCoreApplication::translate("about", "About Lumivex"));
    pushButton->setText(QCoreApplication::translate("about", "Visit website"));
    label->setText(QString());
    label_3->setText(QCoreApplication::translate("about", supportAddress));
    // The version is literal text here, independent of defaultVersion and the stored setting.
    label_4->setText(QCoreApplication::translate("about", "Version: 2.0.0"));
}
