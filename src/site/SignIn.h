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

enum class SignInResult {
    Accepted, // the site opened a session
    Refused,  // the site answered without a session: a wrong name or password, or an error
    NotTried, // no sign-in name: the community is read as a visitor sees it
};

// Forgets the cookies of earlier sessions, blanks the browser, then opens the login address of
// SiteBase(). The site opens a session by setting its session cookie; a sign-in that does not
// get one is refused, since every page after it would show only what a visitor sees. The site's
// answer must be its sign-in answer page: anything else (no answer, an error status, a captcha,
// another markup) refuses the sign-in, and `why`, when given, gets the reason (Windows-1251;
// left empty when the site answered but opened no session).
SignInResult SignIn(Browser &browser, const std::string &login, const std::string &password,
                    std::string *why = nullptr);

// The cookie the site keeps its session in.
const char *SessionCookieName();

} // namespace quorrel
