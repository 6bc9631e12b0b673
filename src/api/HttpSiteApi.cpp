/*
 * Implements the site reads (communities, albums, topics, photos, comments, people) on top of
 * ApiClient and maps their JSON to the program's structs. Paged lists go through pages: the first
 * page, taken from firstPages_ or fetched, gives the count, and the remaining pages are fetched
 * together through execute. The prefetch methods fill firstPages_ in many-item batches and ignore
 * failures, and pages removes each entry it uses, so an entry is read at most once. communities_
 * and people_ keep earlier lookups, so repeated names cost no request.
 */
#include "api/HttpSiteApi.h"

#include "api/ApiReasons.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace quorrel::api {
namespace {

// The page sizes are also the offset steps in pages and commentsPerPhoto.
const int kPageOfComments = 100; // the most photos.getAllComments, photos.getComments and the board give
const int kPageOfPhotos = 1000;  // the most photos.get gives
const int kPageOfTopics = 100;

QString str(long long number) { return QString::number(number); }

QJsonArray items(const QJsonObject &page) { return page.value(QStringLiteral("items")).toArray(); }

// A missing or non-number field reads as 0, so an absent count gives a single page and an absent
// id fails the checks of > 0.
long long number(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toInteger(); }
QString text(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toString(); }

// The address of a photo's largest size: by its pixels, else by the size letters' order.
QString largestImage(const QJsonObject &photo) {
    // The letter order ranks sizes when the pixel areas are equal. A letter not in the list, or a
    // missing one, ranks -1.
    static const QString kTypes = QStringLiteral("smxopqryzw");
    QString best;
    long long bestArea = -1;
    int bestType = -1;
    for (const QJsonValue &v : photo.value(QStringLiteral("sizes")).toArray()) {
        const QJsonObject size = v.toObject();
        const QString url = text(size, "url").isEmpty() ? text(size, "src") : text(size, "url");
        if (url.isEmpty())
            continue;
        // A size without width or height has area 0, so when no size has dimensions the letter
        // order alone decides: "w" beats "z". Example: s 75×75 and x 604×453 choose x.
        const long long area = number(size, "width") * number(size, "height");
        const int type = static_cast<int>(kTypes.indexOf(text(size, "type")));
        if (area > bestArea || (area == bestArea && type > bestType)) {
            best = url;
            bestArea = area;
            bestType = type;
        }
    }
    return best;
}

Comment comment(const QJsonObject &item, long long photoId) {
    Comment c;
    c.id = number(item, "id");
    // The album-wide listing gives each comment's photo in "pid". Callers pass 0 when there is no
    // photo to fall back on (album-wide and board comments).
    c.photoId = item.contains(QStringLiteral("pid")) ? number(item, "pid") : photoId;
    c.fromId = number(item, "from_id");
    c.date = number(item, "date");
    c.text = text(item, "text");
    return c;
}

Person person(const QJsonObject &o) {
    Person p;
    p.id = number(o, "id");
    p.firstName = text(o, "first_name");
    p.lastName = text(o, "last_name");
    p.screenName = text(o, "screen_name");
    // The city's title comes from a nested object; it is empty when the field is absent.
    p.city = o.value(QStringLiteral("city")).toObject().value(QStringLiteral("title")).toString();
    return p;
}

ApiParams with(ApiParams params, const QString &key, const QString &value) {
    params.emplace_back(key, value);
    return params;
}

} // namespace

namespace {

ApiParams topicParams(long long groupId, long long topicId) {
    // extended=1 makes each page carry "profiles", which topicPosts reads for the authors.
    return {{QStringLiteral("group_id"), str(groupId)},
            {QStringLiteral("topic_id"), str(topicId)},
            {QStringLiteral("extended"), QStringLiteral("1")},
            {QStringLiteral("sort"), QStringLiteral("asc")}};
}

// Method plus each name=value in order, for example
// "photos.get&owner_id=-1&album_id=2&offset=0&count=1000". A cache hit needs the same parameters
// in the same order.
QString pageKey(const ApiCall &call) {
    QString key = call.method;
    for (const auto &[name, value] : call.params)
        key += u'&' + name + u'=' + value;
    return key;
}

} // namespace

ApiCall HttpSiteApi::firstPage(const QString &method, const ApiParams &params, int pageSize) {
    // offset and count are appended after the caller's parameters, in the order pages uses for its
    // lookup at the first page, so both build the same key.
    return {method,
            with(with(params, QStringLiteral("offset"), QStringLiteral("0")), QStringLiteral("count"), str(pageSize))};
}

void HttpSiteApi::prefetch(const std::vector<ApiCall> &calls) {
    std::vector<ApiCallResult> results;
    // If any chunk throws, execute returns nothing, so nothing from this batch is cached.
    try {
        // A captcha or flood control met here would hold back every item asked for: each item
        // then asks on its own, and only the one it concerns meets it.
        results = client_.execute(calls, ApiClient::Batch::ManyItems);
    } catch (const ApiFailure &) {
        return; // met again by the item's own request, which answers it
    }
    // Only object results are kept; refused calls are left for pages to ask again on its own.
    for (std::size_t i = 0; i < calls.size() && i < results.size(); ++i)
        if (results[i].ok() && results[i].value.isObject())
            firstPages_[pageKey(calls[i])] = results[i].value.toObject();
}

void HttpSiteApi::prefetchAlbums(const std::vector<std::pair<long long, long long>> &albums) {
    std::vector<ApiCall> calls;
    for (const auto &[ownerId, albumId] : albums) {
        const ApiParams album{{QStringLiteral("owner_id"), str(ownerId)}, {QStringLiteral("album_id"), str(albumId)}};
        // Two calls per album: its comments and its photos, both as first pages that albumComments
        // later reads.
        calls.push_back(firstPage(QStringLiteral("photos.getAllComments"), album, kPageOfComments));
        calls.push_back(firstPage(QStringLiteral("photos.get"), album, kPageOfPhotos));
    }
    prefetch(calls);
    // Their commenters in one request: the harvest asks for each album's, the city pass for all.
    std::vector<QString> authors;
    for (const ApiCall &call : calls) {
        const auto page = firstPages_.find(pageKey(call));
        if (call.method != QLatin1String("photos.getAllComments") || page == firstPages_.end())
            continue;
        for (const QJsonValue &v : items(page->second))
            if (const long long from = number(v.toObject(), "from_id"); from > 0)
                authors.push_back(str(from));
    }
    try {
        // Fills people_, so later people() calls for these ids cost no request. An empty list
        // sends no request.
        people(authors);
    } catch (const ApiFailure &) {
        // asked again with each album
    }
}

void HttpSiteApi::prefetchTopics(long long groupId, const std::vector<long long> &topics) {
    std::vector<ApiCall> calls;
    for (long long topicId : topics)
        calls.push_back(firstPage(QStringLiteral("board.getComments"), topicParams(groupId, topicId), kPageOfComments));
    prefetch(calls);
}

std::vector<QJsonObject> HttpSiteApi::pages(const QString &method, const ApiParams &params, int pageSize) {
    const auto page = [&](long long offset) {
        return with(with(params, QStringLiteral("offset"), str(offset)), QStringLiteral("count"), str(pageSize));
    };
    QJsonValue first;
    // A prefetched page is used once and erased, so a later listing of the same thing asks the
    // site again.
    const auto ahead = firstPages_.find(pageKey(firstPage(method, params, pageSize)));
    if (ahead != firstPages_.end()) {
        first = ahead->second;
        firstPages_.erase(ahead);
    } else {
        first = client_.call(method, page(0));
    }
    // The first page must be an object with an "items" array; the later pages only need to be
    // objects.
    if (!first.isObject() || !first.toObject().value(QStringLiteral("items")).isArray())
        throw ApiFailure(0, NotApiAnswerReason());
    std::vector<QJsonObject> out{first.toObject()};
    const long long count = number(out.front(), "count");
    std::vector<ApiCall> rest;
    // Example: count 250, size 100: offsets 100 and 200 are fetched together, as one-item calls,
    // after the first page. Any refused page fails the whole listing.
    for (long long offset = pageSize; offset < count; offset += pageSize)
        rest.push_back({method, page(offset)});
    for (ApiCallResult &result : client_.execute(rest)) {
        if (result.failure)
            throw *result.failure;
        if (!result.value.isObject())
            throw ApiFailure(0, NotApiAnswerReason());
        out.push_back(result.value.toObject());
    }
    return out;
}

Community HttpSiteApi::community(const QString &given) {
    // The run names its community at the sign-in, for each list and for authors that are
    // communities: asked once each, at the API's rate, it is asked once.
    const auto known = communities_.find(given);
    if (known != communities_.end())
        return known->second;
    Community found = findCommunity(given);
    communities_.emplace(given, found);
    return found;
}

Community HttpSiteApi::findCommunity(const QString &given) {
    // An address pasted whole names the community by its last part.
    QString name = given.trimmed();
    while (name.endsWith(u'/'))
        name.chop(1);
    name = name.section(u'/', -1);
    if (name.isEmpty())
        throw ApiFailure(kInvalidParameter, NoCommunityReason(given.trimmed()));

    // A group, a public page and an event each have an address of their number.
    static const QRegularExpression numbered(QStringLiteral("^(?:club|public|event)?([0-9]+)$"));
    const QRegularExpressionMatch match = numbered.match(name);
    QString groupId = match.hasMatch() ? match.captured(1) : QString();
    if (groupId.isEmpty()) {
        // Any other name may be a person's or an application's as well: the site tells which.
        const QJsonObject resolved =
            client_.call(QStringLiteral("utils.resolveScreenName"), {{QStringLiteral("screen_name"), name}}).toObject();
        const QString type = text(resolved, "type");
        if (type == QLatin1String("user") || type == QLatin1String("application"))
            throw ApiFailure(kInvalidParameter,
                             NotCommunityReason(name, type == QLatin1String("user") ? NamedInstead::Person
                                                                                    : NamedInstead::Application));
        // Besides a community type, a positive object_id is required; a name the site does not
        // know fails here.
        if (!IsCommunityType(type) || number(resolved, "object_id") <= 0)
            throw ApiFailure(kInvalidParameter, NoCommunityReason(name));
        groupId = str(number(resolved, "object_id"));
    }

    QJsonValue answer;
    try {
        answer = client_.call(QStringLiteral("groups.getById"), {{QStringLiteral("group_id"), groupId}});
    } catch (const ApiFailure &failure) {
        // The site's invalid-parameter answer for an unknown group id becomes the not-found
        // reason; other failures pass through unchanged.
        if (failure.code() == kInvalidParameter)
            throw ApiFailure(kInvalidParameter, NoCommunityReason(name));
        throw;
    }
    // 5.199 answers {groups: [...]}; older versions a bare list.
    const QJsonArray groups = answer.isArray() ? answer.toArray()
                                               : answer.toObject().value(QStringLiteral("groups")).toArray();
    // An empty list yields an undefined value whose id reads 0, so it fails as not found. The type
    // is checked only when the answer includes it.
    const QJsonObject group = groups.at(0).toObject();
    if (number(group, "id") <= 0 || (group.contains(QStringLiteral("type")) && !IsCommunityType(text(group, "type"))))
        throw ApiFailure(kInvalidParameter, NoCommunityReason(name));
    Community c;
    c.id = number(group, "id");
    c.screenName = text(group, "screen_name");
    c.name = text(group, "name");
    c.closed = number(group, "is_closed") != 0;
    return c;
}

std::vector<Album> HttpSiteApi::albums(long long groupId) {
    // The community is passed as owner by its negated id, and only the first answer's items are
    // read; there is no paging here.
    const QJsonValue answer = client_.call(QStringLiteral("photos.getAlbums"),
                                           {{QStringLiteral("owner_id"), str(-groupId)}});
    std::vector<Album> out;
    for (const QJsonValue &v : items(answer.toObject()))
        out.push_back({number(v.toObject(), "id"), text(v.toObject(), "title")});
    return out;
}

std::vector<Topic> HttpSiteApi::topics(long long groupId) {
    std::vector<Topic> out;
    for (const QJsonObject &page :
         pages(QStringLiteral("board.getTopics"), {{QStringLiteral("group_id"), str(groupId)}}, kPageOfTopics))
        for (const QJsonValue &v : items(page))
            out.push_back({number(v.toObject(), "id"), text(v.toObject(), "title")});
    return out;
}

std::vector<Photo> HttpSiteApi::photos(long long ownerId, long long albumId) {
    std::vector<Photo> out;
    for (const QJsonObject &page :
         pages(QStringLiteral("photos.get"),
               {{QStringLiteral("owner_id"), str(ownerId)}, {QStringLiteral("album_id"), str(albumId)}}, kPageOfPhotos))
        for (const QJsonValue &v : items(page))
            out.push_back({number(v.toObject(), "id"), largestImage(v.toObject())});
    return out;
}

std::vector<Comment> HttpSiteApi::commentsPerPhoto(long long ownerId, const std::vector<Photo> &photos) {
    const auto page = [ownerId](long long photoId, long long offset) {
        return ApiCall{QStringLiteral("photos.getComments"),
                       {{QStringLiteral("owner_id"), str(ownerId)},
                        {QStringLiteral("photo_id"), str(photoId)},
                        {QStringLiteral("offset"), str(offset)},
                        {QStringLiteral("count"), str(kPageOfComments)},
                        {QStringLiteral("sort"), QStringLiteral("asc")}}};
    };
    // Each photo's first page, then the further pages of the photos with more comments.
    std::vector<ApiCall> firstPages;
    for (const Photo &photo : photos)
        firstPages.push_back(page(photo.id, 0));
    std::vector<ApiCallResult> first = client_.execute(firstPages);
    std::vector<ApiCall> further;
    std::vector<std::size_t> furtherPhoto;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        // One refused photo fails the whole album.
        if (first[i].failure)
            throw *first[i].failure;
        const long long count = number(first[i].value.toObject(), "count");
        // furtherPhoto records which photo each further page belongs to. Because further is built
        // in photo order, one cursor at 904 can merge them. Example: A with 250 comments and B
        // with 30 give A@100 and A@200, indexes 0 and 0.
        for (long long offset = kPageOfComments; offset < count; offset += kPageOfComments) {
            further.push_back(page(photos[i].id, offset));
            furtherPhoto.push_back(i);
        }
    }
    std::vector<ApiCallResult> rest = client_.execute(further);
    std::vector<Comment> out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        for (const QJsonValue &v : items(first[i].value.toObject()))
            out.push_back(comment(v.toObject(), photos[i].id));
        for (; next < rest.size() && furtherPhoto[next] == i; ++next) {
            if (rest[next].failure)
                throw *rest[next].failure;
            for (const QJsonValue &v : items(rest[next].value.toObject()))
                out.push_back(comment(v.toObject(), photos[i].id));
        }
    }
    return out;
}

AlbumComments HttpSiteApi::albumComments(long long ownerId, long long albumId) {
    AlbumComments out;
    try {
        for (const QJsonObject &page :
             pages(QStringLiteral("photos.getAllComments"),
                   {{QStringLiteral("owner_id"), str(ownerId)}, {QStringLiteral("album_id"), str(albumId)}},
                   kPageOfComments))
            for (const QJsonValue &v : items(page))
                out.comments.push_back(comment(v.toObject(), 0));
    } catch (const ApiFailure &refused) {
        // Only code 3 and access denied lead to the per-photo fallback; any other failure is
        // thrown as it came.
        if (refused.code() != 3 && refused.code() != kAccessDenied)
            throw;
        // Some owners refuse the album-wide listing but give each photo's comments. Without the
        // photos there is nothing to ask about: the album's refusal is the answer.
        try {
            out.photos = photos(ownerId, albumId);
        } catch (const ApiFailure &noPhotos) {
            // A code-0 failure (network, stop, no API answer) is thrown as it is; an API refusal
            // of the photos gives way to the album's own refusal.
            if (noPhotos.code() == 0)
                throw;
            throw refused;
        }
        out.comments = commentsPerPhoto(ownerId, out.photos);
        return out;
    }
    // The normal path lists the photos after the comments.
    out.photos = photos(ownerId, albumId);
    return out;
}

TopicPosts HttpSiteApi::topicPosts(long long groupId, long long topicId) {
    TopicPosts out;
    std::set<long long> known;
    for (const QJsonObject &page :
         pages(QStringLiteral("board.getComments"), topicParams(groupId, topicId), kPageOfComments)) {
        for (const QJsonValue &v : items(page))
            out.posts.push_back(comment(v.toObject(), 0));
        for (const QJsonValue &v : page.value(QStringLiteral("profiles")).toArray()) {
            Person author = person(v.toObject());
            // The city is cleared, so every post author has an empty city.
            author.city.clear();
            // Authors are deduplicated by id across all pages, in order of first appearance.
            if (known.insert(author.id).second)
                out.authors.push_back(std::move(author));
        }
    }
    return out;
}

std::vector<Person> HttpSiteApi::people(const std::vector<QString> &idsOrNames) {
    std::vector<Person> out;
    // Caches each person by id text and by lowercased screen name, so a later call can find them
    // by either.
    const auto ask = [&](const QStringList &ids) {
        const QJsonValue answer = client_.call(QStringLiteral("users.get"),
                                               {{QStringLiteral("user_ids"), ids.join(u',')},
                                                {QStringLiteral("fields"), QStringLiteral("city,screen_name")}});
        for (const QJsonValue &v : answer.toArray()) {
            Person found = person(v.toObject());
            people_[str(found.id)] = found;
            if (!found.screenName.isEmpty())
                people_[found.screenName.toLower()] = found;
            out.push_back(std::move(found));
        }
    };
    QStringList ids;
    qsizetype chars = 0;
    std::set<long long> served;
    for (const QString &given : idsOrNames) {
        const QString id = given.trimmed();
        if (id.isEmpty())
            continue;
        // Known from an earlier request (an album's commenters, asked for again by the city pass).
        const auto known = people_.find(id.toLower());
        if (known != people_.end()) {
            // Cache hits are deduplicated within this call; asked ids are not. Hits are added as
            // they are reached and asked people only when a batch is sent, so the output order may
            // differ from the input order.
            if (served.insert(known->second.id).second)
                out.push_back(known->second);
            continue;
        }
        // The batch is sent before adding an id that would exceed kPeoplePerCall ids or
        // kPeopleCharsPerCall characters; each id counts one extra character for its comma.
        if (!ids.isEmpty() && (ids.size() >= kPeoplePerCall || chars + id.size() + 1 > kPeopleCharsPerCall)) {
            ask(ids);
            ids.clear();
            chars = 0;
        }
        ids << id;
        chars += id.size() + 1;
    }
    if (!ids.isEmpty())
        ask(ids);
    return out;
}

} // namespace quorrel::api
