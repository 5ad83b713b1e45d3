// The about box: banner, version, support address and a button that opens
// the product page. Modeless; the main window makes a new one per click.
#pragma once

#include <QDialog>
#include <QString>

class Ui_about;

class about : public QDialog {
    Q_OBJECT

public:
    explicit about(QWidget* parent = nullptr);
    ~about() override;

private slots:
    // Opens the product page; a missing or refused page is ignored.
    void on_pushButton_clicked();
    // The form has no label_2: connecting by name finds no signal for this.
    void on_label_2_linkActivated(QString link);

private:
    Ui_about* ui;
};
