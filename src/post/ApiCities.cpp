/*
 * Reads the comment file's authors, asks the API for them in batches, and stores each answer under
 * the author's case-folded name. The whole map is then handed to RewriteWithCities as a lookup, so
 * each author is asked once however often they appear.
 */
#include "post/ApiCities.h"

#include "api/SiteApi.h"
#include "text/Cp1251.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorrel {
namespace {

// Profile names are matched like the author ids of the file: Latin letters in any case.
std::string keyOf(std::string_view name) {
    // Only ASCII lower-case letters are folded and other bytes stay as they are, so "id12" and
    // "ID12" give the same key.
    std::string key(name);
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// How the API is asked for a profile name (UTF-8): "id123" by its number, a short name as it is.
QString askedAs(const std::string &name) {
    // The size check needs at least one digit: "id123" is asked as "123", while "id" or "idx5" is
    // passed unchanged.
    if (name.size() > 2 && name.compare(0, 2, "id") == 0 &&
        name.find_first_not_of("0123456789", 2) == std::string::npos)
        return QString::fromLatin1(name.substr(2));
    return QString::fromStdString(name);
}

} // namespace

CityPass AddApiCommenterCities(api::SiteApi &api, CommentKind kind, const QString &source, const QString &destination,
                               const StopFlag &stop, MessagePump &pump, ProgressSink &gauge) {
    const std::vector<std::string> names = CommenterProfileNames(kind, source);
    std::unordered_map<std::string, CityAnswer> answers; // by keyOf(profile name)
    // A stop takes effect before the next batch. With 2500 names the calls cover 0–999, 1000–1999
    // and 2000–2499.
    for (std::size_t from = 0; from < names.size() && !stop.stopRequested(); from += kPeoplePerCall) {
        const std::size_t to = std::min(names.size(), from + kPeoplePerCall);
        std::vector<QString> asked;
        for (std::size_t i = from; i < to; ++i)
            asked.push_back(askedAs(names[i]));
        // Points into people, so it is valid only for this batch.
        std::unordered_map<std::string, const api::Person *> found;
        std::vector<api::Person> people;
        std::string failure;
        try {
            people = api.people(asked);
        } catch (const api::ApiFailure &refused) {
            // Any other failure is recorded as the reason for the whole batch, and the loop goes
            // on.
            if (refused.code() == api::kTokenRefused || refused.code() == api::kCaptchaNeeded)
                throw;
            failure = refused.what();
        }
        for (const api::Person &person : people) {
            // Each person is found both by "ID" plus its number and by its folded screen name, so
            // either form in the file matches.
            found.emplace("ID" + std::to_string(person.id), &person);
            if (!person.screenName.isEmpty())
                found.emplace(keyOf(person.screenName.toStdString()), &person);
        }
        for (std::size_t i = from; i < to; ++i) {
            CityAnswer answer;
            const auto person = found.find(keyOf(names[i]));
            if (person != found.end()) {
                answer.read = true;
                answer.city = person->second->city.toStdString();
            } else {
                answer.problem = failure.empty() ? Cp1251("профиль не найден") : failure;
            }
            // For a name repeated in the file, emplace keeps the first answer.
            answers.emplace(keyOf(names[i]), std::move(answer));
        }
        pump.processPendingMessages();
    }
    // Names never asked, such as those after a stop, give nullopt.
    const auto answerOf = [&answers](const std::string &name) -> std::optional<CityAnswer> {
        const auto answer = answers.find(keyOf(name));
        if (answer == answers.end())
            return std::nullopt;
        return answer->second;
    };
    return RewriteWithCities(kind, source, destination, answerOf, stop, pump, gauge);
}

} // namespace quorrel
