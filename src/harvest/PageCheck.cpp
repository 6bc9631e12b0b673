#include "harvest/PageCheck.h"

#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <initializer_list>
#include <string>

namespace quorrel::harvest {
namespace {

bool HasAny(const std::string &upperText, std::initializer_list<const char *> utf8Markers) {
    for (const char *marker : utf8Markers)
        if (upperText.find(UpperCp1251(Cp1251(marker))) != std::string::npos)
            return true;
    return false;
}

} // namespace

PageTrouble ClassifyPage(int errorStatus, std::string_view pageText) {
    if (errorStatus == 429)
        return PageTrouble::RateLimit;
    const std::string text = UpperCp1251(pageText);
    // A check of the visitor comes before the rest: it often offers a sign-in link as well.
    if (HasAny(text, {"captcha", "Введите код с картинки", "challenge", "Подтвердите, что вы не робот"}))
        return PageTrouble::Captcha;
    if (HasAny(text, {"Слишком много запросов", "Too many requests", "Too many actions"}))
        return PageTrouble::RateLimit;
    if (errorStatus == 401 ||
        HasAny(text, {"Войдите", "Вы не авторизованы", "Войти на сайт", "login_form", "quick_login", "authcheck"}))
        return PageTrouble::SignInWall;
    return PageTrouble::Error;
}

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
    case PageTrouble::None:
        break;
    }
    return Cp1251("пустая страница");
}

} // namespace quorrel::harvest
