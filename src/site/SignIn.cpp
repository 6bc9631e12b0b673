#include "site/SignIn.h"

#include "site/PageRecognition.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include <QUrl>

namespace quorrel {
namespace {

constexpr int kSessionCookieWaitMs = 3000;

std::string percentEncoded(const std::string &text) {
    const QByteArray encoded = QUrl::toPercentEncoding(fromCp1251(text));
    return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

} // namespace

std::string LoginAddress(const std::string &base, const std::string &login, const std::string &password) {
    return base + "login.php?email=" + percentEncoded(login) + "&pass=" + percentEncoded(password);
}

std::string MaskPassword(const std::string &address) {
    const std::size_t query = address.find('?');
    if (query == std::string::npos)
        return address;
    std::string masked = address;
    std::size_t at = query;
    while (at < masked.size()) {
        const std::size_t start = at + 1;
        if (masked.compare(start, 5, "pass=") == 0) {
            const std::size_t valueStart = start + 5;
            std::size_t valueEnd = masked.find_first_of("&#", valueStart);
            if (valueEnd == std::string::npos)
                valueEnd = masked.size();
            if (valueEnd > valueStart)
                masked.replace(valueStart, valueEnd - valueStart, "***");
        }
        at = masked.find_first_of("&#", start);
        if (at == std::string::npos || masked[at] == '#')
            break;
    }
    return masked;
}

const char *SessionCookieName() { return "remixsid"; }

SignInResult SignIn(Browser &browser, const std::string &login, const std::string &password, std::string *why) {
    browser.ClearCookies();
    browser.NavigateTo("about:blank");
    browser.WaitForPage();
    browser.OpenPage(LoginAddress(SiteBase(), login, password));
    if (login.empty())
        return SignInResult::NotTried;
    if (const PageCheck check = CheckOpenedPage(browser, SitePage::SignInAnswer); !check.recognised()) {
        if (why)
            *why = PageName(SitePage::SignInAnswer) + ": " + FaultReason(check);
        return SignInResult::Refused;
    }
    // The engine reports a cookie shortly after the page that set it, not always before.
    return browser.WaitForCookie(SessionCookieName(), kSessionCookieWaitMs) ? SignInResult::Accepted
                                                                            : SignInResult::Refused;
}

} // namespace quorrel
