#include "post/CommenterCities.h"

#include "text/StringUtil.h"
#include "text/TextFile.h"

#include <QFileInfo>

#include <string>
#include <unordered_map>
#include <vector>

namespace quorrel {
namespace {

// Author ids are matched the way the site's markers are: Latin letters in any case.
std::string CacheKey(std::string_view id) {
    std::string key(id);
    for (char &c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

const char kNoCity[] = "x";

} // namespace

void AddCommenterCities(CommentKind kind, const QString &source, const QString &destination, CityLookup &lookup,
                        const StopFlag &stop, MessagePump &pump, ProgressSink &gauge) {
    if (!QFileInfo::exists(source))
        return;
    std::vector<std::string> lines = ReadTextLines(source);
    const int total = static_cast<int>(lines.size());
    gauge.setRange(total);

    const int idField = FieldNumber(kind, Column::AuthorId);
    std::unordered_map<std::string, std::string> cities; // "x": looked up, none found
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (stop.stopRequested())
            continue;
        std::string &line = lines[i];
        const std::string id = GetField(";", line, idField);
        const std::string key = CacheKey(id);
        auto known = cities.find(key);
        if (known == cities.end()) {
            std::string city = lookup.LookupCity("id" + id);
            known = cities.emplace(key, city.empty() ? kNoCity : std::move(city)).first;
        }
        // The city column is the last one. Encoded like every field, or a ";" or quote in the
        // city would shift the columns.
        if (known->second != kNoCity)
            line += CsvField(known->second);
        gauge.advance();
        pump.processPendingMessages();
    }
    gauge.setPosition(total);
    SaveTextLines(destination, lines);
}

} // namespace quorrel
