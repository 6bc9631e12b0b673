#include "post/CommenterCities.h"

#include "text/Cp1251.h"
#include "text/FileEncoding.h"
#include "text/StringUtil.h"
#include "text/TextFile.h"

#include <QFileInfo>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorrel {
namespace {

// Author ids are matched the way the site's markers are: Latin letters in any case.
std::string cacheKey(std::string_view id) {
    std::string key(id);
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

struct Known {
    bool read = false;
    std::string city;
};

// The encoding of a file's lines: UTF-8 when its first line opens with the byte-order mark.
OutputEncoding encodingOf(const std::vector<std::string> &lines) {
    return lines.empty() ? OutputEncoding::Cp1251 : EncodingOfText(lines.front());
}

// The profile name of a line's author (UTF-8, as the site's text), read in the file's encoding.
std::string profileNameOf(CommentKind kind, const std::string &line, OutputEncoding encoding) {
    return Recode(ProfileNameOf(GetField(";", line, FieldNumber(kind, Column::AuthorId))), encoding,
                  OutputEncoding::Utf8);
}

} // namespace

std::vector<std::string> CommenterProfileNames(CommentKind kind, const QString &source) {
    std::vector<std::string> names;
    if (!QFileInfo::exists(source))
        return names;
    const std::vector<std::string> lines = ReadTextLines(source);
    const OutputEncoding encoding = encodingOf(lines);
    std::unordered_map<std::string, bool> seen;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string name = profileNameOf(kind, lines[i], encoding);
        if (seen.emplace(cacheKey(name), true).second)
            names.push_back(std::move(name));
    }
    return names;
}

CityPass AddCommenterCities(CommentKind kind, const QString &source, const QString &destination, CityLookup &lookup,
                            const StopFlag &stop, MessagePump &pump, ProgressSink &gauge) {
    if (!QFileInfo::exists(source))
        return CityPass();
    lookup.beginPass();
    int unreadInARow = 0;
    const auto answerOf = [&](const std::string &name) -> std::optional<CityAnswer> {
        if (unreadInARow >= kGiveUpAfter)
            return std::nullopt;
        CityAnswer answer = lookup.lookupCity(name, &stop);
        unreadInARow = answer.read ? 0 : unreadInARow + 1;
        return answer;
    };
    return RewriteWithCities(kind, source, destination, answerOf, stop, pump, gauge);
}

CityPass RewriteWithCities(CommentKind kind, const QString &source, const QString &destination,
                           const CityAnswerOf &answerOf, const StopFlag &stop, MessagePump &pump, ProgressSink &gauge) {
    CityPass pass;
    if (!QFileInfo::exists(source))
        return pass;
    std::vector<std::string> lines = ReadTextLines(source);
    // The file is read and written in its own encoding (a UTF-8 file opens with its mark); the
    // names asked and the cities answered are the site's text, UTF-8.
    const OutputEncoding encoding = encodingOf(lines);
    const int total = static_cast<int>(lines.size());
    gauge.setRange(total);

    std::unordered_map<std::string, Known> authors;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string &line = lines[i];
        const std::string name = profileNameOf(kind, line, encoding);
        const std::string key = cacheKey(name);
        auto known = authors.find(key);
        if (known == authors.end()) {
            ++pass.commenters;
            Known author;
            if (stop.stopRequested()) {
                ++pass.notObtained;
                pass.problem = Cp1251("сбор остановлен");
            } else if (std::optional<CityAnswer> asked = answerOf(name); !asked) {
                ++pass.notObtained; // the last reason stands for the rest
            } else {
                CityAnswer answer = std::move(*asked);
                author.read = answer.read;
                author.city = std::move(answer.city);
                if (!answer.read) {
                    ++pass.notObtained;
                    pass.problem = Cp1251(name) + ": " + answer.problem;
                } else {
                    ++(author.city.empty() ? pass.withoutCity : pass.withCity);
                }
            }
            known = authors.emplace(key, std::move(author)).first;
        }
        // The city column is the last one. Encoded like every field, or a ";" or quote in the
        // city would shift the columns.
        if (stop.stopRequested())
            continue; // passed over, but its author still counted
        if (known->second.read && !known->second.city.empty())
            line += CsvField(Recode(known->second.city, OutputEncoding::Utf8, encoding));
        gauge.advance();
        pump.processPendingMessages();
    }
    gauge.setPosition(total);
    SaveTextLines(destination, lines);
    return pass;
}

} // namespace quorrel
