/*
 * Tells what the site showed instead of the requested page: it maps a page fault to the trouble a
 * harvest reports, tests page text for blankness, and names each trouble for messages.
 */
#include "harvest/PageCheck.h"

#include "text/Cp1251.h"

#include <string>

namespace quorrel::harvest {

PageTrouble TroubleOf(PageFault fault) {
    switch (fault) {
    case PageFault::None:
    // An answer that never came is not a trouble of the site's page itself.
    case PageFault::NoAnswer:
        return PageTrouble::None;
    case PageFault::Captcha:
        return PageTrouble::Captcha;
    case PageFault::TooManyRequests:
        return PageTrouble::RateLimit;
    case PageFault::SignInWall:
        return PageTrouble::SignInWall;
    case PageFault::HttpStatus:
    case PageFault::ErrorPage:
    case PageFault::Markup:
        // HttpStatus, ErrorPage and Markup leave the switch and become Error, as would any value
        // the switch does not list.
        break;
    }
    return PageTrouble::Error;
}

// Text inside tags is skipped; any byte above space outside a tag counts as visible. For example,
// "<body> </body>" is blank and "<p>a</p>" is not. The unsigned cast makes bytes of 0x80 and above
// visible.
bool IsBlankPage(std::string_view pageText) {
    bool inTag = false;
    for (const char c : pageText) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag && static_cast<unsigned char>(c) > ' ')
            return false;
    }
    return true;
}

std::string TroubleName(PageTrouble trouble) {
    switch (trouble) {
    case PageTrouble::Captcha:
        return Cp1251("проверка «не робот» (капча)");
    case PageTrouble::RateLimit:
        return Cp1251("слишком много запросов");
    case PageTrouble::SignInWall:
        return Cp1251("требуется вход на сайт");
    case PageTrouble::Error:
        return Cp1251("страница ошибки");
    // None, like any unlisted value, gets the blank-page name.
    case PageTrouble::None:
        break;
    }
    return Cp1251("пустая страница");
}

} // namespace quorrel::harvest
