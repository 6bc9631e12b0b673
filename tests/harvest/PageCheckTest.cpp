// What the site put in place of a list page, told from its error status and its text.

#include "harvest/PageCheck.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

TEST(PageCheck, APageInPlaceOfTheListIsToldByItsStatusAndText) {
    struct Case {
        int status;
        const char *text; // UTF-8
        PageTrouble expected;
    };
    const Case cases[] = {
        {429, "", PageTrouble::RateLimit},
        {429, "<div class=\"captcha\"></div>", PageTrouble::RateLimit},
        {0, "<div id=\"captcha\"><img src=\"/captcha.php?sid=1\"></div>", PageTrouble::Captcha},
        {0, "<form><input name=\"captcha_key\"></form>", PageTrouble::Captcha},
        {0, "<p>ВВЕДИТЕ КОД С КАРТИНКИ</p><a href=\"/login\">Войдите</a>", PageTrouble::Captcha},
        {0, "<div id=\"challenge-form\">Checking your browser</div>", PageTrouble::Captcha},
        {503, "<h1>Слишком много запросов</h1>", PageTrouble::RateLimit},
        {0, "<h1>Too Many Requests</h1>", PageTrouble::RateLimit},
        {0, "<div class=\"group_closed\">Это закрытое сообщество. Войдите, чтобы увидеть эту страницу.</div>",
         PageTrouble::SignInWall},
        {0, "<form id=\"quick_login_form\"></form>", PageTrouble::SignInWall},
        {401, "<p>Нет доступа</p>", PageTrouble::SignInWall},
        {500, "<div class=\"error\">Внутренняя ошибка сервера.</div>", PageTrouble::Error},
        {0, "<div class=\"error\">Страница удалена либо ещё не создана.</div>", PageTrouble::Error},
        {404, "", PageTrouble::Error},
    };
    for (const Case &c : cases)
        EXPECT_EQ(harvest::ClassifyPage(c.status, Cp1251(c.text)), c.expected) << c.status << " " << c.text;
}

TEST(PageCheck, APageWithoutAVisibleCharacterIsBlank) {
    struct Case {
        const char *text;
        bool blank;
    };
    const Case cases[] = {
        {"", true},
        {"\r\n", true},
        {"<head></head><body></body>\r\n", true},
        {"<head><title></title></head>\n<body> \t<div id=\"x\"></div></body>", true},
        {"<body><p>.</p></body>", false},
        {"<head><title>Ошибка</title></head><body></body>", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(harvest::IsBlankPage(Cp1251(c.text)), c.blank) << c.text;
}

} // namespace
} // namespace quorrel::test
