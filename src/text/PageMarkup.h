#pragma once

// Telling from its markup whether a page is the page asked for, before anything is cut out of it.
//
// A page of the site is recognised by what such a page always carries: the site's page frame
// (its header and body) and the element the page exists for (the album list's container, a
// topic's rows, ...). Anything else is a failure with its reason, told from the HTTP status and
// from the page's own elements (a captcha form with its picture, a sign-in notice or form, an
// error message), never from a word somewhere in its text or scripts: a comment or a page script
// may mention any of them.

#include <string>
#include <string_view>

namespace quorrel {

// The pages the list builders and harvesters read.
enum class SitePage { Community, AlbumList, Board, Album, AlbumComments, Topic, SignInAnswer, Profile };

// What came in place of the page asked for.
enum class PageFault {
    None,            // the page asked for
    NoAnswer,        // nothing loaded: no connection, or not complete in time
    HttpStatus,      // an error status (other than those below)
    Captcha,         // the site's check of the visitor: its form with the picture
    TooManyRequests, // 429
    SignInWall,      // 401, a closed community's notice, or a sign-in form instead of the page
    ErrorPage,       // the site's page with an error message
    Markup,          // a page whose markup is not the one expected (another page, a redesigned site)
};

struct PageCheck {
    PageFault fault = PageFault::None;
    int status = 0; // the HTTP error status the page came with, 0 when none
    bool recognised() const { return fault == PageFault::None; }
};

// The check of a page that loaded or not (loadFailed), with the HTTP error status it came with
// (0: none) and its markup (UTF-8 or Windows-1251 alike, either the engine's serialisation or a
// browser's upper-case form with unquoted values).
PageCheck CheckPage(SitePage expected, bool loadFailed, int errorStatus, std::string_view markup);

// The page's name and the fault's reason, for messages and the report (Windows-1251):
// "страница сообщества", "разметка сайта не та, что ожидалась".
std::string PageName(SitePage page);
std::string FaultReason(const PageCheck &check);

} // namespace quorrel
