/*
 * Builds the failure reasons as Windows-1251 bytes. Fixed Russian phrases go through Cp1251, and
 * text from the API, the network or the user goes through ToCp1251.
 */
#include "api/ApiReasons.h"

#include "api/SiteApi.h"
#include "text/Cp1251.h"

namespace quorrel::api {
namespace {

// The Russian words for the API's codes that a user meets; other codes keep the API's text.
const char *gloss(int code) {
    // The three access-denied codes share one gloss. Any code not listed gets nullptr, and
    // ApiErrorReason then adds no gloss.
    switch (code) {
    case kTokenRefused:
        return "ключ доступа (токен) отклонен";
    case kTooManyRequests:
        return "слишком много запросов";
    case kFloodControl:
        return "контроль флуда";
    case kCaptchaNeeded:
        return "проверка «не робот» (капча)";
    case kAccessDenied:
    case kAlbumAccessDenied:
    case kGroupAccessDenied:
        return "доступ запрещен";
    case kUserDeleted:
        return "удален";
    case kProfilePrivate:
        return "закрытый профиль";
    default:
        return nullptr;
    }
}

} // namespace

// Example: a code with the message "  Too many  " gives "API: <code> Too many", followed by "
// (<gloss>)" when gloss knows the code. A blank message adds nothing.
std::string ApiErrorReason(int code, const QString &message) {
    std::string reason = "API: " + std::to_string(code);
    if (!message.trimmed().isEmpty())
        reason += " " + ToCp1251(message.trimmed());
    if (const char *words = gloss(code))
        reason += " (" + Cp1251(words) + ")";
    return reason;
}

std::string NoAnswerReason(const QString &detail) { return Cp1251("нет ответа сайта: ") + ToCp1251(detail); }

std::string TimedOutReason() { return Cp1251("нет ответа сайта: время ожидания истекло"); }

std::string LostReplyReason() { return Cp1251("нет ответа сайта: ответ потерян"); }

std::string HttpStatusReason(int status) { return Cp1251("сайт ответил ошибкой HTTP ") + std::to_string(status); }

std::string NotApiAnswerReason() { return Cp1251("ответ сайта не похож на ответ API"); }

std::string StoppedReason() { return Cp1251("сбор остановлен"); }

std::string NoCommunityReason(const QString &name) {
    return Cp1251("сообщество «") + ToCp1251(name) + Cp1251("» не найдено");
}

// The name comes first, then a phrase saying it is a user's page or an application and not a
// community.
std::string NotCommunityReason(const QString &name, NamedInstead what) {
    return ToCp1251(name) + Cp1251(what == NamedInstead::Person ? " — это страница пользователя, а не сообщество"
                                                                : " — это приложение, а не сообщество");
}

} // namespace quorrel::api
