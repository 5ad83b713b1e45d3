// The about box as drawn (sizes, title, styles, texts, positions) and its
// one button.
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <gtest/gtest.h>

#include "app/aboutdialog.h"
#include "boxcontrast.h"
#include "mainwindowtestsupport.h"
#include "settingssandbox.h"
#include "urlrecorder.h"

namespace {

// Builds the about dialog, compares what its widgets report with the expected drawing, then clicks
// the button with the message box replaced by a callback. The product page setting decides whether
// a click opens a URL or shows a box. This pointer hands a test's local list to the message
// handler, so it is set only while that list lives.
QStringList* capturedWarnings = nullptr;

// Qt takes a plain function pointer as handler, which cannot capture, so the list comes through
// the pointer above. Messages of other types are dropped while this is installed.
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (capturedWarnings && type == QtWarningMsg) {
        capturedWarnings->append(message);
    }
}

class AboutDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mainwindowtest::ensureApplication(); }

    SettingsSandbox settings;
};

TEST_F(AboutDialogTest, DrawnAsTheFormSays)
{
    QStringList warnings;
    // The slot warning comes while the constructor runs, so list and handler must be ready before
    // the dialog is built.
    capturedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    about dialog;
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;
    // The form has no label_2, so its slot finds no signal.
    EXPECT_TRUE(warnings.contains(
        QStringLiteral("QMetaObject::connectSlotsByName: No matching signal for on_label_2_linkActivated(QString)")))
        << warnings.join('\n').toStdString();

    EXPECT_EQ(dialog.objectName(), QStringLiteral("about"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Lumivex"));
    EXPECT_EQ(dialog.styleSheet(), QStringLiteral("background-color: #11110b"));
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.size(), QSize(450, 260));
    EXPECT_EQ(dialog.minimumSize(), QSize(450, 260));
    EXPECT_EQ(dialog.maximumSize(), QSize(450, 260));
    // Equal minimum and maximum sizes pin the dialog: a resize to 600 by 400 is clamped back to
    // 450 by 260.
    dialog.resize(600, 400);
    EXPECT_EQ(dialog.size(), QSize(450, 260));
    EXPECT_FALSE(dialog.isModal());

    // Children in creation order.
    QStringList names;
    for (QObject* child : dialog.children()) {
        // An object's children need not be widgets, so others are left out of the order check.
        if (child->isWidgetType()) {
            names << child->objectName();
        }
    }
    EXPECT_EQ(names, (QStringList{"pushButton", "label", "label_3", "label_4"}));

    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("pushButton"));
    auto* banner = dialog.findChild<QLabel*>(QStringLiteral("label"));
    auto* address = dialog.findChild<QLabel*>(QStringLiteral("label_3"));
    auto* version = dialog.findChild<QLabel*>(QStringLiteral("label_4"));
    ASSERT_TRUE(button && banner && address && version);
    EXPECT_EQ(button->geometry(), QRect(330, 220, 101, 23));
    EXPECT_EQ(button->text(), QStringLiteral("Visit website"));
    EXPECT_EQ(button->styleSheet(), QStringLiteral("backgournd-color: white; border: 0px; color:white"));
    EXPECT_EQ(banner->geometry(), QRect(0, 0, 450, 200));
    EXPECT_EQ(banner->minimumSize(), QSize(450, 200));
    EXPECT_EQ(banner->maximumSize(), QSize(450, 200));
    EXPECT_FALSE(banner->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(banner->text().isEmpty());
    EXPECT_EQ(address->geometry(), QRect(20, 230, 161, 16));
    EXPECT_TRUE(address->text().contains(QLatin1Char('@')));
    EXPECT_EQ(address->styleSheet(), QStringLiteral("color: white"));
    EXPECT_EQ(version->geometry(), QRect(20, 210, 101, 16));
    EXPECT_EQ(version->text(), QStringLiteral("Version: 2.0.0"));
    EXPECT_EQ(version->styleSheet(), QStringLiteral("color: white"));
    // The version line sits above the address; the button at the bottom right.
    EXPECT_LT(version->geometry().bottom(), address->geometry().top());
    // The button's left edge, 330, lies past the middle, 225. A QRect's bottom is y + height - 1,
    // so the banner ends at 199 and the button's top, 220, is below it.
    EXPECT_GT(button->geometry().left(), dialog.width() / 2);
    EXPECT_GT(button->geometry().top(), banner->geometry().bottom());
}

TEST_F(AboutDialogTest, VisitWebsiteOpensTheProductPage)
{
    UrlRecorder browser;
    about dialog;
    QStringList shown;
    // Stands in for running the box, so the click returns without waiting for a user.
    dialog.runMessageBox = [&shown, &dialog](QMessageBox& box) {
        EXPECT_EQ(box.parentWidget(), &dialog);
        shown << box.text();
        return int(QMessageBox::Ok);
    };
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("pushButton"));
    ASSERT_NE(button, nullptr);
    // Not set: nothing to open, and the box says so and where to set it.
    button->click();
    EXPECT_TRUE(browser.opened.isEmpty());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("No address is set for the product page. The Settings section of the README "
                                       "tells how to set it (the key productPage)."));
    // Set after the dialog was built: the second click must still find it, so the address has to
    // be read on the click, not kept from construction.
    settings.set(settingKeys::productPage, QStringLiteral("https://www.example.com/lumivex"));
    button->click();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl(QStringLiteral("https://www.example.com/lumivex")));
    EXPECT_EQ(shown.size(), 1);
}

// The box that says the page was not opened stands on the dark dialog and
// must not take its colours.
TEST_F(AboutDialogTest, TheBoxOfVisitWebsiteIsReadable)
{
    UrlRecorder browser;
    about dialog;
    dialog.show();
    std::vector<boxcontrast::BoxContrast> seen;
    dialog.runMessageBox = [&seen](QMessageBox& box) {
        // Measured inside the callback, while the box still exists under the dialog, whose style
        // sheet Qt passes down to child widgets.
        seen.push_back(boxcontrast::measure(box));
        return int(QMessageBox::Ok);
    };
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
    ASSERT_EQ(seen.size(), 1u);
    // Both figures must reach 4.5. A box whose text label is not found scores 0, as does one
    // without buttons, so neither passes unmeasured.
    EXPECT_GE(seen[0].text, boxcontrast::readable);
    EXPECT_GE(seen[0].buttons, boxcontrast::readable);
}

} // namespace
