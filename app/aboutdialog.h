// The about box: banner, version, support address and a button that opens
// the product page. Modeless; the main window makes a new one per click.
#pragma once

#include <functional>

#include <QDialog>
#include <QMessageBox>
#include <QString>

class Ui_about;

class about : public QDialog {
    Q_OBJECT

public:
    explicit about(QWidget* parent = nullptr);
    ~about() override;

    // The box that says why the page was not opened goes through this; the
    // default runs it in its own loop. Tests replace it to answer at once.
    std::function<int(QMessageBox& box)> runMessageBox;

private slots:
    // Opens the product page, or says why it cannot.
    void on_pushButton_clicked();
    // The form has no label_2: connecting by name finds no signal for this.
    void on_label_2_linkActivated(QString link);

private:
    Ui_about* ui;
};
