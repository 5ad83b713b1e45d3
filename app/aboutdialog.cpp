// The about box's behaviour: the one button's web page.
#include "app/aboutdialog.h"

#include "app/forms/aboutform.h"
#include "app/webpages.h"

about::about(QWidget* parent) : QDialog(parent), ui(new Ui_about)
{
    runMessageBox = [](QMessageBox& box) { return box.exec(); };
    ui->setupUi(this);
}

about::~about()
{
    delete ui;
}

void about::on_pushButton_clicked()
{
    visitWebPage(WebPage::product, this, runMessageBox);
}

void about::on_label_2_linkActivated(QString link)
{
    (void)link;
}
