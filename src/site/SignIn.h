#pragma once

// Signing in through the site's login address.

#include "site/Browser.h"

#include <string>

namespace quorrel {

// base + "login.php?email=" + login + "&pass=" + password, login and password percent-encoded
// (as UTF-8) so that "&", "#" or a blank in them reach the site as typed. Texts are Windows-1251.
std::string LoginAddress(const std::string &base, const std::string &login, const std::string &password);

// The address as it may be shown or written anywhere: the value of a "pass" parameter replaced
// by "***".
std::string MaskPassword(const std::string &address);

// Blanks the browser, then opens the login address of SiteBase(). Whether the sign-in worked
// is not checked: later pages show whatever state the site gives.
void SignIn(Browser &browser, const std::string &login, const std::string &password);

} // namespace quorrel
