/*
 * Decides whether fetched HTML is the expected page of the site, or else what went wrong with it.
 * readMarks scans the start tags once into PageMarks: ids and name attributes, class words, and a
 * captcha-picture flag. It skips comments and the bodies of script, style and textarea. CheckPage
 * tests those marks for the shared frame and the kind's own element, and otherwise lets faultOf
 * classify the page by HTTP status and marks. PageName and FaultReason give Windows-1251 texts for
 * messages.
 */
#include "text/PageMarkup.h"

#include "text/Cp1251.h"

#include <set>
#include <vector>

namespace quorrel {
namespace {

char lowerLatin(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerLatin(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        c = lowerLatin(c);
    return lower;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Whether text at `at` begins with the lower-case Latin word, in any case.
bool startsNoCase(std::string_view text, std::size_t at, std::string_view lowerWord) {
    // Requires at <= text.size(), since the subtraction would wrap otherwise; only ASCII capitals
    // are folded, so the word must be lower-case ASCII.
    if (text.size() - at < lowerWord.size())
        return false;
    for (std::size_t j = 0; j < lowerWord.size(); ++j)
        if (lowerLatin(text[at + j]) != lowerWord[j])
            return false;
    return true;
}

std::size_t findNoCase(std::string_view text, std::size_t from, std::string_view lowerWord) {
    for (std::size_t at = from; at < text.size(); ++at)
        if (startsNoCase(text, at, lowerWord))
            return at;
    return std::string_view::npos;
}

// The elements of a page as its start tags give them: the ids and names (what the browser's
// element look-up finds), the class words, and whether a picture of the site's captcha is among
// them. Text, comments, and the content of scripts and style sheets are passed over, so that a
// word there never counts as an element.
struct PageMarks {
    std::set<std::string> names; // ids and name attributes
    std::set<std::string> classes;
    bool captchaPicture = false;

    // Look-ups are exact, because ids, names and class words keep their case.
    bool hasName(const char *name) const { return names.count(name) > 0; }
    bool hasClass(const char *name) const { return classes.count(name) > 0; }
};

struct Attribute {
    std::string name; // lower case
    std::string value;
};

// Reads the attributes of the start tag whose name ends before `at`; returns the place after its '>'.
std::size_t readAttributes(std::string_view text, std::size_t at, std::vector<Attribute> &attributes) {
    while (at < text.size()) {
        // Slashes are skipped like blanks, so the '/' of a self-closing tag starts no attribute
        // and the '>' after it closes the tag.
        while (at < text.size() && (isBlank(text[at]) || text[at] == '/'))
            ++at;
        if (at >= text.size() || text[at] == '>')
            return at + 1;
        const std::size_t nameStart = at;
        while (at < text.size() && !isBlank(text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/')
            ++at;
        // The name is lower-cased but the value is kept as written; a name with no '=' after it,
        // such as disabled, gets an empty value.
        Attribute attribute{lowerLatin(text.substr(nameStart, at - nameStart)), {}};
        while (at < text.size() && isBlank(text[at]))
            ++at;
        if (at < text.size() && text[at] == '=') {
            ++at;
            while (at < text.size() && isBlank(text[at]))
                ++at;
            if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                const char quote = text[at++];
                // An unclosed quote takes the value to the end of the text.
                const std::size_t end = text.find(quote, at);
                const std::size_t stop = end == std::string_view::npos ? text.size() : end;
                attribute.value = std::string(text.substr(at, stop - at));
                at = stop + 1;
            } else {
                const std::size_t valueStart = at;
                // An unquoted value runs to the next blank or '>', so a '/' inside it, as in a
                // path, is kept.
                while (at < text.size() && !isBlank(text[at]) && text[at] != '>')
                    ++at;
                attribute.value = std::string(text.substr(valueStart, at - valueStart));
            }
        }
        attributes.push_back(std::move(attribute));
    }
    return at;
}

void note(PageMarks &marks, const std::string &tag, const std::vector<Attribute> &attributes) {
    // Reset for each tag, while marks.captchaPicture only ever turns true: one captcha img
    // anywhere sets it.
    bool captchaImage = false;
    for (const Attribute &a : attributes) {
        if (a.name == "id" || a.name == "name") {
            marks.names.insert(a.value);
            captchaImage = captchaImage || a.value == "captcha_img";
        } else if (a.name == "class") {
            // Splits on blanks: class=" a  b " adds a and b, and empty words are never added.
            std::size_t start = 0;
            while (start < a.value.size()) {
                while (start < a.value.size() && isBlank(a.value[start]))
                    ++start;
                std::size_t end = start;
                while (end < a.value.size() && !isBlank(a.value[end]))
                    ++end;
                if (end > start) {
                    marks.classes.insert(a.value.substr(start, end - start));
                    captchaImage = captchaImage || a.value.compare(start, end - start, "captcha_img") == 0;
                }
                start = end;
            }
        } else if (a.name == "src") {
            captchaImage = captchaImage || lowerLatin(a.value).find("captcha.php") != std::string::npos;
        }
    }
    // Only an img counts; the same marks on another tag still add names and classes but no captcha
    // picture.
    marks.captchaPicture = marks.captchaPicture || (tag == "img" && captchaImage);
}

PageMarks readMarks(std::string_view text) {
    PageMarks marks;
    std::size_t at = 0;
    std::vector<Attribute> attributes;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        // Comments are skipped whole, to the end of the text when --> is missing, so tags written
        // inside them are not read.
        if (text.compare(at, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", at + 4);
            at = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        std::size_t nameEnd = at + 1;
        while (nameEnd < text.size() &&
               ((text[nameEnd] >= 'a' && text[nameEnd] <= 'z') || (text[nameEnd] >= 'A' && text[nameEnd] <= 'Z') ||
                (text[nameEnd] >= '0' && text[nameEnd] <= '9')))
            ++nameEnd;
        if (nameEnd == at + 1) { // an end tag, a declaration, or a lone '<'
            ++at;
            continue;
        }
        // Tag names are letters and digits only, lower-cased so IMG and img compare alike.
        const std::string tag = lowerLatin(text.substr(at + 1, nameEnd - at - 1));
        attributes.clear();
        at = readAttributes(text, nameEnd, attributes);
        // Noted before the skip below, so the attributes of a script or style tag itself still
        // count.
        note(marks, tag, attributes);
        if (tag == "script" || tag == "style" || tag == "textarea") {
            // Jumps to the end tag, found in any case, so a '<' inside script code or a textarea
            // is not taken as a tag; that end tag is then passed over as nameless.
            const std::size_t end = findNoCase(text, at, "</" + tag);
            at = end == std::string_view::npos ? text.size() : end;
        }
    }
    return marks;
}

bool hasFrame(const PageMarks &marks) { return marks.hasName("page_header") && marks.hasName("page_body"); }

// The element a page of the kind exists for: one of its names, or one of its classes.
bool hasOwnElement(SitePage page, const PageMarks &marks) {
    switch (page) {
    case SitePage::Community:
        return marks.hasName("group_wide") || marks.hasName("public_wide");
    case SitePage::AlbumList:
        return marks.hasName("photos_albums_container");
    case SitePage::Board:
        return marks.hasName("blst_cont");
    case SitePage::Album:
    case SitePage::AlbumComments:
        return marks.hasName("photos_container");
    case SitePage::Topic:
        return marks.hasName("bt_rows");
    case SitePage::SignInAnswer:
        return marks.hasClass("login_ok") || marks.hasClass("login_error");
    case SitePage::Profile:
        return marks.hasClass("profile_info") || marks.hasName("profile_info");
    }
    return false;
}

bool hasCaptcha(const PageMarks &marks) {
    // A picture alone is not enough; the page must also carry a captcha_key or captcha_sid field.
    return marks.captchaPicture && (marks.hasName("captcha_key") || marks.hasName("captcha_sid"));
}

bool hasSignInWall(const PageMarks &marks) {
    return marks.hasClass("group_closed") || marks.hasName("quick_login_form") || marks.hasName("login_form");
}

// What a page that is not the one expected is.
PageFault faultOf(int status, const PageMarks &marks) {
    // Order matters: 429 wins over all, a captcha over a sign-in wall, and either over a plain
    // HTTP error. Example: status 403 with login_form gives SignInWall, and status 0 with class
    // error and no captcha gives ErrorPage.
    if (status == 429)
        return PageFault::TooManyRequests;
    if (hasCaptcha(marks))
        return PageFault::Captcha;
    if (status == 401 || hasSignInWall(marks))
        return PageFault::SignInWall;
    if (status != 0)
        return PageFault::HttpStatus;
    if (marks.hasClass("error"))
        return PageFault::ErrorPage;
    return PageFault::Markup;
}

} // namespace

PageCheck CheckPage(SitePage expected, bool loadFailed, int errorStatus, std::string_view markup) {
    // A failed load with no HTTP status is no answer at all; a failed load that carries a status
    // still has its markup examined.
    if (loadFailed && errorStatus == 0)
        return {PageFault::NoAnswer, 0};
    const PageMarks marks = readMarks(markup);
    // Needs status 0, the page_header and page_body frame, and the kind's own element; the
    // returned status is 0 either way.
    if (errorStatus == 0 && hasFrame(marks) && hasOwnElement(expected, marks))
        // The site's own page, but one that keeps its content from a visitor.
        return {marks.hasClass("group_closed") ? PageFault::SignInWall : PageFault::None, 0};
    // Any other page is classified by faultOf and keeps its status for the reason text.
    return {faultOf(errorStatus, marks), errorStatus};
}

std::string PageName(SitePage page) {
    switch (page) {
    case SitePage::Community:
        return Cp1251("страница сообщества");
    case SitePage::AlbumList:
        return Cp1251("список альбомов");
    case SitePage::Board:
        return Cp1251("список обсуждений");
    case SitePage::Album:
        return Cp1251("страница альбома");
    case SitePage::AlbumComments:
        return Cp1251("комментарии к фотографиям альбома");
    case SitePage::Topic:
        return Cp1251("страница обсуждения");
    case SitePage::SignInAnswer:
        return Cp1251("ответ сайта на вход");
    case SitePage::Profile:
        return Cp1251("страница профиля");
    }
    return {};
}

std::string FaultReason(const PageCheck &check) {
    switch (check.fault) {
    // None has no reason and falls through to the empty string.
    case PageFault::None:
        break;
    case PageFault::NoAnswer:
        return Cp1251("сайт не ответил");
    case PageFault::HttpStatus:
        // The status digits are ASCII, the same bytes in Windows-1251.
        return Cp1251("сайт ответил ошибкой HTTP ") + std::to_string(check.status);
    case PageFault::Captcha:
        return Cp1251("проверка «не робот» (капча)");
    case PageFault::TooManyRequests:
        return Cp1251("слишком много запросов");
    case PageFault::SignInWall:
        return Cp1251("требуется вход на сайт");
    case PageFault::ErrorPage:
        return Cp1251("страница ошибки");
    case PageFault::Markup:
        return Cp1251("разметка сайта не та, что ожидалась");
    }
    return {};
}

} // namespace quorrel
