// The maker's web pages, opened in the user's default browser. Their
// addresses are settings (settingKeys); only an http or https address with
// a host is handed to the desktop, anything else is not opened.
#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>
#include <QUrl>

class QWidget;

enum class WebPage { product, tutorial, blog };

// The page's address as the desktop would get it; an empty QUrl when the
// setting is missing or not an http(s) address.
QUrl webPageAddress(WebPage page);

// Hands the page to the desktop. When there is nothing to open (the setting
// is unset or not an http(s) address) or the desktop refuses it, a box with
// parent says why and where the README tells how to set the address; the
// box goes through runBox. False when the page was not opened.
bool visitWebPage(WebPage page, QWidget* parent, const std::function<int(QMessageBox& box)>& runBox);
