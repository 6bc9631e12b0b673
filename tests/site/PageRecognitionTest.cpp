// Every page of the site is recognised by its frame and its own element before anything is cut
// from it; anything else is named by its status and its own elements, never by a word in its
// text or scripts. The pages are the demo site's own markup, in the engine's serialisation and
// in a browser's older form (upper-case tags, bare values unquoted).

#include "site/PageRecognition.h"

#include "Community.h"
#include "Pages.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace quorrel::test {
namespace {

// Engine is the markup as EngineForm gives it; Usual is the same markup rewritten by UsualForm.
// Every case is checked in both forms.
enum class Form { Engine, Usual };

// What the engine gives for a served page: the document element's inner HTML, UTF-8.
std::string EngineForm(const std::string &served) {
    // Takes what lies between the first exact "<html>" and the last "</html>"; 6 is the length of
    // "<html>". For "<!DOCTYPE html><html><body>x</body></html>" this gives "<body>x</body>". With
    // no "<html>" it starts at 0, and with no "</html>" it runs to the end.
    const std::size_t open = served.find("<html>");
    const std::size_t close = served.rfind("</html>");
    const std::size_t from = open == std::string::npos ? 0 : open + 6;
    return served.substr(from, close == std::string::npos ? std::string::npos : close - from);
}

bool Bare(const std::string &value) {
    // An empty value counts as not bare, so x="" stays quoted instead of becoming x=.
    if (value.empty())
        return false;
    // Only ASCII letters, digits, '_' and '-' pass, so a value such as "label fl_l" keeps its
    // quotes.
    for (const char c : value)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return false;
    return true;
}

// The same markup with upper-case tag names and bare attribute values unquoted.
std::string UsualForm(const std::string &engine) {
    std::string out;
    std::size_t at = 0;
    while (at < engine.size()) {
        const char c = engine[at];
        // A '<' counts as a tag only when a letter or '/' follows, so "<!DOCTYPE", comments and a
        // lone "a < b" are copied unchanged.
        const bool tag = c == '<' && at + 1 < engine.size() &&
                         (std::isalpha(static_cast<unsigned char>(engine[at + 1])) || engine[at + 1] == '/');
        if (!tag) {
            out += c;
            ++at;
            continue;
        }
        // If no '>' follows, end is npos: substr takes the rest of the text as one tag, and
        // setting at to npos ends the loop.
        const std::size_t end = engine.find('>', at);
        std::string inside = engine.substr(at, end - at);
        // The name starts after "<" or "</" and is upper-cased up to its first non-alphanumeric
        // character. Attribute names keep their case, so <a href="x"> becomes <A href=x>.
        std::size_t name = 1 + (inside[1] == '/' ? 1 : 0);
        for (; name < inside.size() && std::isalnum(static_cast<unsigned char>(inside[name])); ++name)
            inside[name] = static_cast<char>(std::toupper(static_cast<unsigned char>(inside[name])));
        std::string tagText;
        for (std::size_t i = 0; i < inside.size(); ++i) {
            // Only double-quoted values are rewritten. Setting i to the closing quote lets the
            // loop's ++i step past it, and single-quoted values are copied as they stand.
            if (inside.compare(i, 2, "=\"") == 0) {
                const std::size_t quote = inside.find('"', i + 2);
                const std::string value = inside.substr(i + 2, quote - i - 2);
                tagText += "=" + (Bare(value) ? value : "\"" + value + "\"");
                i = quote;
                continue;
            }
            tagText += inside[i];
        }
        out += tagText;
        // at stops on the '>' itself, which the next iteration copies as ordinary text.
        at = end;
    }
    return out;
}

// The options are parsed first; variant and closed are then set on the result, so those two never
// come from the argument list.
demo::SiteOptions Options(demo::GroupVariant variant = demo::GroupVariant::Group, bool closed = false) {
    demo::SiteOptions o = demo::parseSiteOptions({"--albums", "2", "--topics", "2", "--comments", "3", "--posts", "3"});
    o.variant = variant;
    o.closed = closed;
    return o;
}

// A status of 0 means no HTTP status is given. A non-zero status is passed together with true as
// CheckPage's second argument.
struct Case {
    const char *what;
    std::function<std::string(const demo::Pages &)> served; // the page as the demo site serves it
    SitePage expected;
    int status;
    PageFault fault;
    demo::SiteOptions options = Options();
};

// The two viewers differ only in the flag. kVisitor is used where a closed community must show its
// sign-in wall.
const demo::Viewer kSignedIn{"127.0.0.1:8123", true};
const demo::Viewer kVisitor{"127.0.0.1:8123", false};

// A script that writes a whole captcha form into a string: still no element of the page.
std::string WithCaptchaFormInScript(const std::string &html) {
    const std::string script = "<script>var form = '<form class=\"captcha_form\"><img id=\"captcha_img\" "
                               "src=\"/captcha.php?sid=1\"><input name=\"captcha_sid\"></form>';</script>";
    // The script goes just before the last "</body>", and a fresh "</body></html>" closes the
    // page. With no "</body>", rfind gives npos and the script is appended after the whole page.
    return html.substr(0, html.rfind("</body>")) + script + "</body></html>";
}

// The cases fall into three groups: pages recognised with no fault, markup that belongs elsewhere,
// and the site's answers in place of a page. A status can decide the fault even when the markup is
// the page asked for: a board with 503 is HttpStatus, and 401 is SignInWall whatever the body
// holds.
const Case kCases[] = {
    // The page asked for.
    {"community page", [](const demo::Pages &p) { return p.community(kSignedIn); }, SitePage::Community, 0,
     PageFault::None},
    {"public page", [](const demo::Pages &p) { return p.community(kSignedIn); }, SitePage::Community, 0,
     PageFault::None, Options(demo::GroupVariant::Public)},
    {"album list", [](const demo::Pages &p) { return p.albumList(kSignedIn, true); }, SitePage::AlbumList, 0,
     PageFault::None},
    {"board", [](const demo::Pages &p) { return p.board(kSignedIn, true); }, SitePage::Board, 0, PageFault::None},
    {"album page", [](const demo::Pages &p) { return p.album(0); }, SitePage::Album, 0, PageFault::None},
    {"album comments", [](const demo::Pages &p) { return p.comments(0, kSignedIn, true); }, SitePage::AlbumComments, 0,
     PageFault::None},
    {"topic", [](const demo::Pages &p) { return p.topic(0, kSignedIn, true); }, SitePage::Topic, 0, PageFault::None},
    {"sign-in accepted", [](const demo::Pages &p) { return p.signIn(true, "demo@example.com"); },
     SitePage::SignInAnswer, 0, PageFault::None},
    {"sign-in refused", [](const demo::Pages &p) { return p.signIn(false, "demo@example.com"); },
     SitePage::SignInAnswer, 0, PageFault::None},
    // A script that only mentions a check changes nothing, nor does a form written into a string.
    {"page whose script mentions a captcha",
     [](const demo::Pages &p) { return demo::Pages::withCaptchaScript(p.topic(0, kSignedIn, true)); }, SitePage::Topic,
     0, PageFault::None},
    {"page whose script holds a captcha form",
     [](const demo::Pages &p) { return WithCaptchaFormInScript(p.board(kSignedIn, true)); }, SitePage::Board, 0,
     PageFault::None},
    {"community without blocks, script mentions a captcha",
     [](const demo::Pages &p) { return demo::Pages::withCaptchaScript(p.community(kSignedIn)); }, SitePage::Community,
     0, PageFault::None, demo::parseSiteOptions({"--albums", "0", "--topics", "0"})},

    // Another page of the site, or another site's markup.
    {"redesigned community", [](const demo::Pages &p) { return p.redesignedCommunity(); }, SitePage::Community, 0,
     PageFault::Markup},
    {"redesigned community whose script mentions a captcha",
     [](const demo::Pages &p) { return demo::Pages::withCaptchaScript(p.redesignedCommunity()); }, SitePage::Community,
     0, PageFault::Markup},
    {"board in place of the album list", [](const demo::Pages &p) { return p.board(kSignedIn, true); },
     SitePage::AlbumList, 0, PageFault::Markup},
    {"album page in place of a topic", [](const demo::Pages &p) { return p.album(0); }, SitePage::Topic, 0,
     PageFault::Markup},
    {"profile in place of the community", [](const demo::Pages &p) { return p.profile(demo::User{}); },
     SitePage::Community, 0, PageFault::Markup},
    {"community page in place of the sign-in answer", [](const demo::Pages &p) { return p.community(kSignedIn); },
     SitePage::SignInAnswer, 0, PageFault::Markup},
    {"error page without a status", [](const demo::Pages &p) { return p.notFound(); }, SitePage::Topic, 0,
     PageFault::ErrorPage},

    // The site's answers in place of a page.
    {"captcha", [](const demo::Pages &p) { return p.captcha("topic-1_200001"); }, SitePage::Topic, 0,
     PageFault::Captcha},
    {"captcha for the community", [](const demo::Pages &p) { return p.captcha("club1"); }, SitePage::Community, 0,
     PageFault::Captcha},
    {"too many requests", [](const demo::Pages &p) { return p.tooManyRequests(); }, SitePage::AlbumComments, 429,
     PageFault::TooManyRequests},
    {"server error", [](const demo::Pages &p) { return p.serverError(); }, SitePage::Community, 500,
     PageFault::HttpStatus},
    {"not found", [](const demo::Pages &p) { return p.notFound(); }, SitePage::Community, 404, PageFault::HttpStatus},
    {"the list page itself with an error status", [](const demo::Pages &p) { return p.board(kSignedIn, true); },
     SitePage::Board, 503, PageFault::HttpStatus},
    {"unauthorised", [](const demo::Pages &p) { return p.notFound(); }, SitePage::Board, 401, PageFault::SignInWall},
    {"closed community to a visitor", [](const demo::Pages &p) { return p.community(kVisitor); }, SitePage::Community,
     0, PageFault::SignInWall, Options(demo::GroupVariant::Group, true)},
    {"closed album list to a visitor", [](const demo::Pages &p) { return p.closedCommunity(); }, SitePage::AlbumList, 0,
     PageFault::SignInWall, Options(demo::GroupVariant::Group, true)},
};

TEST(PageRecognition, EachPageIsRecognisedOrNamedByItsStatusAndItsOwnElements) {
    for (const Case &c : kCases) {
        // The community and its pages are rebuilt for each case, because the options, such as the
        // group variant, closed, or no albums or topics, change what is served.
        const demo::Community community(c.options);
        const demo::Pages pages(community);
        const std::string engine = EngineForm(c.served(pages));
        for (const Form form : {Form::Engine, Form::Usual}) {
            const std::string markup = form == Form::Engine ? engine : UsualForm(engine);
            const PageCheck check = CheckPage(c.expected, c.status != 0, c.status, markup);
            EXPECT_EQ(check.fault, c.fault) << c.what << (form == Form::Engine ? " (engine)" : " (usual)");
            // A recognised page reports status 0 even when one was passed in. Otherwise the case's
            // status comes back unchanged.
            EXPECT_EQ(check.status, c.fault == PageFault::None ? 0 : c.status) << c.what;
        }
    }
}

TEST(PageRecognition, NothingLoadedIsNoAnswerWhateverTheDocumentHolds) {
    const demo::Community community(Options());
    const demo::Pages pages(community);
    // With true as the second argument and status 0, an empty document and a full board page both
    // give NoAnswer, so the markup is not consulted.
    for (const std::string &markup : {std::string(), EngineForm(pages.board(kSignedIn, true))})
        EXPECT_EQ(CheckPage(SitePage::Board, true, 0, markup).fault, PageFault::NoAnswer);
    // The same board markup with false as the second argument is recognised, which shows the
    // NoAnswer above comes from that flag.
    EXPECT_TRUE(CheckPage(SitePage::Board, false, 0, EngineForm(pages.board(kSignedIn, true))).recognised());
}

TEST(PageRecognition, TheReasonNamesThePageAndWhatCameInstead) {
    // In the expected message the "#x" fragment is gone while "%201" stays as written. The text is
    // compared in its Cp1251 form.
    const PageNotRecognised error(SitePage::Community, "http://elsewhere/club%201#x", {PageFault::HttpStatus, 404});
    EXPECT_EQ(std::string(error.what()),
              Cp1251("страница сообщества http://elsewhere/club%201: сайт ответил ошибкой HTTP 404"));
    EXPECT_EQ(FaultReason({PageFault::Markup, 0}), Cp1251("разметка сайта не та, что ожидалась"));
}

} // namespace
} // namespace quorrel::test
