#pragma once

// Signing in through the site's login address.

#include "site/Browser.h"

#include <string>

namespace quorrel {

// The sign-in form: "email=" + login + "&pass=" + password, each percent-encoded (as UTF-8) so
// that "&", "#" or a blank in them reach the site as typed (application/x-www-form-urlencoded).
// Texts are Windows-1251.
std::string LoginForm(const std::string &login, const std::string &password);

enum class SignInResult {
    Accepted, // the site opened a session
    Refused,  // the site answered without a session: a wrong name or password, or an error
    NotTried, // no sign-in name: the community is read as a visitor sees it
};

// Forgets the cookies of earlier sessions, blanks the browser, then sends LoginForm to the login
// address of SiteBase() (base + "login.php") in the body of a POST: a password in an address
// would land in the access logs of the site and of every proxy on the way. The site opens a
// session by setting its session cookie; a sign-in that does not get one is refused, since
// every page after it would show only what a visitor sees. The site's answer must be its sign-in
// answer page: anything else (no answer, an error status, a captcha, another markup) refuses the
// sign-in, and `why`, when given, gets the reason (Windows-1251; left empty when the site
// answered but opened no session).
SignInResult SignIn(Browser &browser, const std::string &login, const std::string &password,
                    std::string *why = nullptr);

// The cookie the site keeps its session in.
const char *SessionCookieName();

} // namespace quorrel
