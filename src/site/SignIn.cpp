/*
 * Signs in by sending the login form to the site's login address from a blank, cookie-less
 * browser, then judges the outcome twice: the answer must be the sign-in answer page, and the
 * session cookie must then arrive. The form's two texts are percent-encoded so that any character
 * in them survives.
 */
#include "site/SignIn.h"

#include "site/PageRecognition.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include <QUrl>

namespace quorrel {
namespace {

// The engine can report the session cookie a little after the answer page, so SignIn waits up to 3
// s for it.
constexpr int kSessionCookieWaitMs = 3000;

// The Windows-1251 bytes become Unicode first, so Qt encodes them as UTF-8: a blank becomes %20
// and "&" becomes %26.
std::string percentEncoded(const std::string &text) {
    const QByteArray encoded = QUrl::toPercentEncoding(FromCp1251(text));
    return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

} // namespace

std::string LoginForm(const std::string &login, const std::string &password) {
    return "email=" + percentEncoded(login) + "&pass=" + percentEncoded(password);
}

const char *SessionCookieName() { return "remixsid"; }

SignInResult SignIn(Browser &browser, const std::string &login, const std::string &password, std::string *why) {
    browser.clearCookies();
    browser.navigateTo("about:blank");
    browser.waitForPage();
    browser.submitForm(SiteBase() + "login.php", LoginForm(login, password));
    // Without a login name, neither the answer page nor the session is checked.
    if (login.empty())
        return SignInResult::NotTried;
    if (const PageCheck check = CheckOpenedPage(browser, SitePage::SignInAnswer); !check.recognised()) {
        if (why)
            *why = PageName(SitePage::SignInAnswer) + ": " + FaultReason(check);
        return SignInResult::Refused;
    }
    // The engine reports a cookie shortly after the page that set it, not always before.
    return browser.waitForCookie(SessionCookieName(), kSessionCookieWaitMs) ? SignInResult::Accepted
                                                                            : SignInResult::Refused;
}

} // namespace quorrel
