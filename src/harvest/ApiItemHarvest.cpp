#include "harvest/ApiItemHarvest.h"

#include "api/SiteApi.h"
#include "core/Host.h"
#include "core/Reporter.h"
#include "harvest/ExclusionList.h"
#include "harvest/HarvestSteps.h"
#include "store/RunProtocol.h"
#include "text/CharacterReferences.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/MoscowTime.h"
#include "text/OutputEncoding.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quorrel {
namespace {

// The parts of an item's name: "album-1_100001" is the album 100001 of the owner -1.
struct ItemName {
    long long owner = 0;
    long long id = 0;
};

std::optional<ItemName> parseItem(const std::string &item, const std::string &prefix) {
    if (item.rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::string rest = item.substr(prefix.size());
    const std::size_t split = rest.find('_');
    const auto number = [](const std::string &text, bool sign, long long &out) {
        const std::size_t from = sign && !text.empty() && text[0] == '-' ? 1 : 0;
        if (text.size() <= from || text.size() > from + 15 || text.find_first_not_of("0123456789", from) != text.npos)
            return false;
        out = std::stoll(text);
        return true;
    };
    ItemName name;
    if (split == std::string::npos || !number(rest.substr(0, split), true, name.owner) ||
        !number(rest.substr(split + 1), false, name.id) || name.owner == 0 || (prefix == "topic" && name.owner > 0))
        return std::nullopt;
    return name;
}

// An author as the page shows one: the number (a community: the path of its link, which its
// picture does not carry), the path of the author's link, the name.
struct Author {
    std::string id;   // ASCII
    std::string link; // ASCII
    QString name;
};

QString fullName(const api::Person &person) {
    return person.lastName.isEmpty() ? person.firstName : person.firstName + QLatin1Char(' ') + person.lastName;
}

Author authorOf(const api::Person &person) {
    Author author;
    author.id = std::to_string(person.id);
    author.link = person.screenName.isEmpty() ? "id" + author.id : ToCp1251(person.screenName);
    author.name = fullName(person);
    return author;
}

// The authors of the entries, by number: people as the API names them, communities asked once each.
class Authors {
public:
    explicit Authors(api::SiteApi &api) : api_(api) {}

    void add(const api::Person &person) { known_[person.id] = authorOf(person); }

    // The people among the numbers not yet known, asked in one go.
    void askPeople(const std::vector<api::Comment> &entries) {
        std::vector<QString> ids;
        std::unordered_map<long long, bool> asked;
        for (const api::Comment &entry : entries)
            if (entry.fromId > 0 && known_.count(entry.fromId) == 0 && asked.emplace(entry.fromId, true).second)
                ids.push_back(QString::number(entry.fromId));
        if (ids.empty())
            return;
        for (const api::Person &person : api_.people(ids))
            add(person);
    }

    const Author &of(long long fromId) {
        auto found = known_.find(fromId);
        if (found != known_.end())
            return found->second;
        Author author;
        if (fromId < 0) {
            // The page links a community by its short name, else by "club" and its number.
            author.id = "club" + std::to_string(-fromId);
            try {
                const api::Community community = api_.community(QString::fromLatin1(author.id));
                if (!community.screenName.isEmpty())
                    author.id = ToCp1251(community.screenName);
                author.name = community.name;
            } catch (const api::ApiFailure &failure) {
                // A community gone or hidden since keeps its number; anything else is the run's.
                if (failure.code() != api::kInvalidParameter && !failure.refusesItem())
                    throw;
            }
            author.link = author.id;
        } else {
            // Not among the people the API knows (a deleted profile): the link the page gives it.
            author.id = std::to_string(fromId);
            author.link = "id" + author.id;
        }
        return known_.emplace(fromId, std::move(author)).first->second;
    }

private:
    api::SiteApi &api_;
    std::map<long long, Author> known_;
};

// One row's values in the output encoding, and whether one of them lost a character.
class EncodedRow {
public:
    explicit EncodedRow(OutputEncoding encoding) : encoding_(encoding) {}

    void set(Column column, const QString &text) {
        texts_[static_cast<std::size_t>(column)] = EncodeOutput(text, encoding_, &lossy_);
    }
    void fill(RowValues &values) const {
        for (std::size_t c = 0; c < kColumnCount; ++c)
            if (c != static_cast<std::size_t>(Column::Number))
                values[static_cast<Column>(c)] = texts_[c];
    }
    bool lossy() const { return lossy_; }
    // A new row: lossy again only when a value set before it (its item's place, title) is.
    void startRow(bool lossy) { lossy_ = lossy; }

private:
    OutputEncoding encoding_;
    std::array<std::string, kColumnCount> texts_{};
    bool lossy_ = false;
};

// The item's title: the one the list builder stored, else the API's (then stored, as the page
// harvest stores the page's).
QString itemTitle(ApiHarvestServices &services, const std::string &item, const std::function<QString()> &fromApi) {
    const std::string stored = ResolveCharacterReferences(harvest::StoredTitle(services.protocol, item));
    if (!stored.empty())
        return FromCp1251(stored);
    const QString title = fromApi();
    if (!title.isEmpty()) {
        try {
            services.protocol.setTitle(item, ToCp1251(title));
        } catch (const std::exception &) {
            // Only the report's title column misses it.
        }
    }
    return title;
}

// An entry handed to the file: its comment or post and its number.
struct Numbered {
    const api::Comment *entry = nullptr;
    long long number = 0;
};

std::function<QString()> titleAmong(api::SiteApi &api, CommentKind kind, const ItemName &name) {
    return [&api, kind, name] {
        if (name.owner >= 0) // the lists are asked of communities only
            return QString();
        if (kind == CommentKind::Album) {
            for (const api::Album &album : api.albums(-name.owner))
                if (album.id == name.id)
                    return album.title;
        } else {
            for (const api::Topic &topic : api.topics(-name.owner))
                if (topic.id == name.id)
                    return topic.title;
        }
        return QString();
    };
}

// The entries in the order the pages list them, oldest first, which is their numbers' order: the
// API's own order is not promised (photos.getAllComments promises none). An entry a shifting
// listing gave twice is kept once, as the page shows it once.
void inPageOrder(std::vector<api::Comment> &entries) {
    const auto byId = [](const api::Comment &a, const api::Comment &b) { return a.id < b.id; };
    std::stable_sort(entries.begin(), entries.end(), byId);
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const api::Comment &a, const api::Comment &b) { return a.id == b.id; }),
                  entries.end());
}

HarvestResult writeRows(api::SiteApi &api, ApiHarvestServices &services, const HarvestSettings &settings,
                        CommentKind kind, const std::string &item, const ItemName &name, ItemMark mark) {
    HarvestResult result;
    Authors authors(api);
    api::AlbumComments album;
    api::TopicPosts topic;
    std::vector<Numbered> rows;
    if (kind == CommentKind::Album) {
        album = api.albumComments(name.owner, name.id);
        inPageOrder(album.comments);
        authors.askPeople(album.comments);
        // The comments page numbers them from its first listed.
        for (std::size_t k = 0; k < album.comments.size(); ++k)
            rows.push_back({&album.comments[k], static_cast<long long>(k + 1)});
    } else {
        topic = api.topicPosts(-name.owner, name.id);
        inPageOrder(topic.posts);
        for (const api::Person &person : topic.authors)
            authors.add(person);
        authors.askPeople(topic.posts);
        // The topic's page numbers its posts from the last one listed, the newest; the rows are
        // handed in the page's order and the file puts each right after its header, so it comes
        // out newest first.
        const std::size_t count = topic.posts.size();
        for (std::size_t k = 0; k < count; ++k)
            rows.push_back({&topic.posts[k], static_cast<long long>(count - k)});
    }
    std::map<long long, QString> photos;
    for (const api::Photo &photo : album.photos)
        photos[photo.id] = photo.imageAddress;
    const QString title = itemTitle(services, item, titleAmong(api, kind, name));

    const harvest::ExclusionList exclusion(settings.excludedUsers);
    CommentFile file(ItemCsvPath(settings.outputFolder, item), kind,
                     settings.withCity ? CityColumn::With : CityColumn::Without, ExistingFile::Replace,
                     settings.encoding);
    services.progress.setRange(static_cast<int>(rows.size()));
    EncodedRow encoded(settings.encoding);
    encoded.set(Column::Place, FromCp1251(SiteBase() + item));
    encoded.set(Column::Title, title);
    const bool itemLossy = encoded.lossy();
    const QString photoPagePrefix = FromCp1251(SiteBase()) + QStringLiteral("photo") + QString::number(name.owner) +
                                    QLatin1Char('_');
    RowValues values;
    std::string row;
    int handed = 0;
    for (const Numbered &numbered : rows) {
        if (services.stop.stopRequested())
            return {ItemOutcome::Stopped};
        const api::Comment &entry = *numbered.entry;
        const Author &author = authors.of(entry.fromId);
        if (exclusion.excludes(author.link, author.id)) {
            ++result.rowsExcluded;
        } else {
            encoded.startRow(itemLossy);
            if (kind == CommentKind::Album) {
                const auto photo = photos.find(entry.photoId);
                encoded.set(Column::Photo, photo == photos.end() ? QString() : photo->second);
                encoded.set(Column::PhotoPage, photoPagePrefix + QString::number(entry.photoId));
            }
            encoded.set(Column::Date, FromCp1251(PageDateOf(entry.date)));
            encoded.set(Column::Text, PageTextOf(entry.text));
            encoded.set(Column::AuthorId, FromCp1251(author.id));
            encoded.set(Column::AuthorName, PageTextOf(author.name));
            encoded.fill(values);
            values.number = numbered.number;
            row.clear();
            AppendCsvRow(row, kind, values);
            file.addRow(row);
            ++result.rowsWritten;
            if (encoded.lossy())
                ++result.rowsLossy;
        }
        services.progress.advance();
        if (++handed % 50 == 0)
            services.pump.processPendingMessages();
    }
    services.pump.processPendingMessages();
    if (services.stop.stopRequested())
        return {ItemOutcome::Stopped};
    file.save();
    if (mark == ItemMark::MarkDone)
        harvest::MarkDone(services.protocol, item);
    return result;
}

HarvestResult refused(Reporter &reporter, const std::string &item, const std::string &why) {
    reporter.showNotice(Cp1251("Недопустимый идентификатор элемента!"), item + " (" + why + ")");
    HarvestResult result;
    result.outcome = ItemOutcome::Refused;
    result.reason = why;
    return result;
}

} // namespace

std::string PageDateOf(long long unixTime) {
    const QDateTime moscow = InMoscow(unixTime);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%d:%02d", moscow.time().hour(), moscow.time().minute());
    return FormatLongDate(moscow.date()) + Cp1251(" в ") + clock;
}

QString PageTextOf(const QString &plain) {
    QString out;
    out.reserve(plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        switch (plain[i].unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case 0xA0:
            out += QStringLiteral("&nbsp;");
            break;
        case u'\r':
            if (i + 1 < plain.size() && plain[i + 1] == QLatin1Char('\n'))
                break; // one break for CR LF
            out += QStringLiteral("<br>");
            break;
        case u'\n':
            out += QStringLiteral("<br>");
            break;
        default:
            out += plain[i];
        }
    }
    return out;
}

HarvestResult HarvestApiItem(api::SiteApi &api, ApiHarvestServices &services, const HarvestSettings &settings,
                             CommentKind kind, const std::string &item, ItemMark mark) {
    const std::string name = StripSitePrefixes(item);
    if (!harvest::AcceptItem(services.reporter, name))
        return {ItemOutcome::Refused};
    if (services.stop.stopRequested())
        return {ItemOutcome::Stopped};
    const std::optional<ItemName> parts = parseItem(name, kind == CommentKind::Album ? "album" : "topic");
    if (!parts)
        return refused(services.reporter, name,
                       Cp1251(kind == CommentKind::Album ? "идентификатор не называет альбом"
                                                         : "идентификатор не называет обсуждение"));
    try {
        return writeRows(api, services, settings, kind, name, *parts, mark);
    } catch (const api::ApiFailure &failure) {
        HarvestResult result;
        result.reason = failure.what();
        if (failure.code() == 0 && services.stop.stopRequested())
            return {ItemOutcome::Stopped};
        if (failure.refusesItem()) {
            services.reporter.showNotice(Cp1251("API отказал в доступе к элементу!"),
                                         name + " (" + result.reason + ")");
            result.outcome = ItemOutcome::Refused;
            return result;
        }
        if (failure.code() != 0)
            throw; // the run decides: a refused token, a captcha, the API's limits
        result.outcome = ItemOutcome::Failed;
        return result;
    }
}

} // namespace quorrel
