// The maker's web pages, opened in the user's default browser. Their
// addresses are settings (settingKeys); only an http or https address with
// a host is handed to the desktop, anything else is not opened.
#pragma once

#include <QUrl>

enum class WebPage { product, tutorial, blog };

// The page's address as the desktop would get it; an empty QUrl when the
// setting is missing or not an http(s) address.
QUrl webPageAddress(WebPage page);

// Hands the page to the desktop; false when there was nothing to open or
// the desktop refused it.
bool openWebPage(WebPage page);
