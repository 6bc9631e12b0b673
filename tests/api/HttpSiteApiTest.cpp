// The run's methods over the API against the demo site's catalogue (what its pages show): the
// community, albums, topics, comments in the comment page's order, posts and their authors,
// people with their cities; long lists paged and batched.

#include "api/HttpSiteApi.h"
#include "LocalServer.h"
#include "site/EventLoopPump.h"
#include "support/DemoSite.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>
#include <map>
#include <set>

using namespace quorrel;
using namespace quorrel::api;
using quorrel::test::DemoSite;

namespace {

class NoStop : public StopFlag {
public:
    bool stopRequested() const override { return false; }
};

// Converts UTF-8 literals to QString, so that the Cyrillic expectations written in this source
// compare equal to the decoded API text.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// Holds one client and one API over a given base address. Members are built in declaration order,
// so pump and stop exist before client takes them, and api is built after client.
struct Rig {
    EventLoopPump pump;
    NoStop stop;
    ApiClient client;
    HttpSiteApi api{client};
    explicit Rig(const QString &base) : client(pump, stop, u("demo-token"), 10000, base) {}
};

// Passed ahead of every DemoSite's own arguments in this file.
const QStringList kFast = {"--api-rate", "100000"};

// Parses the demo site's catalogue bytes. If they are not a JSON object, the result is an empty
// object, and every lookup then gives undefined values.
QJsonObject catalogueOf(const DemoSite &site) { return QJsonDocument::fromJson(site.catalogue()).object(); }

// Takes the field after the first underscore: "-1_100001" gives 100001. A value with no
// underscore, or a non-numeric field, gives 0.
long long numberAfterOwner(const QJsonValue &id) { return id.toString().section(u'_', 1).toLongLong(); }

// Turns a page's HTML text into the plain text the API is expected to return. "&amp;" is replaced
// last, so "&amp;lt;" ends as the literal "&lt;" rather than "<".
QString plain(QString html) {
    return html.replace(u("<br>"), u("\n"))
        .replace(u("&lt;"), u("<"))
        .replace(u("&gt;"), u(">"))
        .replace(u("&quot;"), u("\""))
        .replace(u("&amp;"), u("&"));
}

// Runs the call and returns the ApiFailure's code, storing its message when asked. A return of -1
// means nothing was thrown. Any other exception passes through.
int codeOf(const std::function<void()> &call, std::string *reason = nullptr) {
    try {
        call();
    } catch (const ApiFailure &failure) {
        if (reason != nullptr)
            *reason = failure.what();
        return failure.code();
    }
    return -1;
}

TEST(HttpSiteApi, FindsTheCommunityByAnyOfItsNames) {
    DemoSite site(kFast + QStringList{"--group-name", "quorrel_fans", "--closed"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QString title = catalogueOf(site)[u("group")][u("title")].toString();
    Rig rig(site.url(u("method/")));
    // The last name has surrounding spaces, a scheme and a trailing slash, so community() must
    // strip these before matching.
    for (const char *name : {"quorrel_fans", "club1", "public1", "1", " https://vk.com/quorrel_fans/ "}) {
        SCOPED_TRACE(name);
        const Community c = rig.api.community(u(name));
        EXPECT_EQ(c.id, 1);
        EXPECT_EQ(c.screenName, u("quorrel_fans"));
        EXPECT_EQ(c.name, title);
        EXPECT_TRUE(c.closed);
    }
    // No group: an unknown name, a person's short name, the application's, a number of another group.
    const std::pair<const char *, const char *> refused[] = {{"no_such_group", "сообщество «"},
                                                             {"olga.v4", "olga.v4 — это страница пользователя"},
                                                             {"quorrel_app", "quorrel_app — это приложение"},
                                                             {"club77", "сообщество «"},
                                                             {"", "сообщество «"}};
    // Every refusal must be kInvalidParameter. The message must start with the listed prefix; for
    // names of nothing, the prefix stops at the opening quote.
    for (const auto &[name, said] : refused) {
        SCOPED_TRACE(name);
        std::string reason;
        EXPECT_EQ(codeOf([&] { rig.api.community(u(name)); }, &reason), kInvalidParameter);
        // The failure text is CP1251 bytes, so it is decoded before comparing with the UTF-8
        // prefix.
        EXPECT_TRUE(FromCp1251(reason).startsWith(u(said))) << FromCp1251(reason).toStdString();
    }
}

// A short name or an address is resolved first, and any of the community types is the community;
// "clubN", "publicN" and "eventN" go to groups.getById at once. A person's name, an application's
// and a name of nothing are refused, each saying what the name is.
TEST(HttpSiteApi, FindsACommunityOfEveryTypeAndRefusesOtherNames) {
    struct Case {
        const char *given;
        const char *resolvedType; // utils.resolveScreenName's "type"; "" answers []; nullptr: not asked
        const char *groupType;    // groups.getById's "type"
        const char *refusal;      // nullptr: found
    };
    const Case cases[] = {
        {"kotiki_spb", "group", "group", nullptr},
        {"kotiki_spb", "page", "page", nullptr},
        {"kotiki_spb", "event", "event", nullptr},
        {"https://vk.com/kotiki_spb/", "page", "page", nullptr},
        {"http://vk.com/kotiki_spb", "event", "event", nullptr},
        {"club5", nullptr, "group", nullptr},
        {"public5", nullptr, "page", nullptr},
        {"event5", nullptr, "event", nullptr},
        {"5", nullptr, "page", nullptr},
        {"kotiki_spb", "user", "", "kotiki_spb — это страница пользователя, а не сообщество"},
        {"https://vk.com/kotiki_spb", "application", "", "kotiki_spb — это приложение, а не сообщество"},
        {"kotiki_spb", "", "", "сообщество «kotiki_spb» не найдено"},
    };
    // Points at the case being run, because the handler reads it. It is set before each case's Rig
    // makes any request. asked records each method the API called.
    const Case *current = nullptr;
    QStringList asked;
    quorrel::test::LocalServer server;
    // Only two methods get real answers; any other call gets error 3, so an unexpected request
    // fails the case. Resolution answers only for kotiki_spb: an empty resolvedType gives an empty
    // array, otherwise that type with object_id 5.
    server.server().Post("/method/([A-Za-z.]+)", [&](const httplib::Request &request, httplib::Response &response) {
        const std::string method = request.matches[1];
        asked << QString::fromStdString(method);
        std::string json = R"({"error":{"error_code":3,"error_msg":"Unknown method passed"}})";
        if (method == "utils.resolveScreenName" && request.get_param_value("screen_name") == "kotiki_spb")
            json = *current->resolvedType == '\0'
                       ? std::string(R"({"response":[]})")
                       : std::string(R"({"response":{"type":")") + current->resolvedType + R"(","object_id":5}})";
        else if (method == "groups.getById" && request.get_param_value("group_id") == "5")
            json = std::string(R"({"response":{"groups":[{"id":5,"name":"Котики","screen_name":"kotiki_spb",)") +
                   R"("is_closed":0,"type":")" + current->groupType + R"("}],"profiles":[]}})";
        response.set_content(json, "application/json");
    });
    // Each case gets a fresh Rig, so no answer from an earlier case can be reused.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.given) + " " + (c.resolvedType ? c.resolvedType : "-"));
        current = &c;
        asked.clear();
        Rig rig(QString::fromStdString(server.base()) + u("method/"));
        std::string reason;
        // The checks inside the lambda run only when community() returns. In a refused case the
        // throw skips them and codeOf reports the code instead.
        const int code = codeOf(
            [&] {
                const Community found = rig.api.community(u(c.given));
                EXPECT_EQ(found.id, 5);
                EXPECT_EQ(found.screenName, u("kotiki_spb"));
                EXPECT_EQ(found.name, u("Котики"));
            },
            &reason);
        if (c.refusal) {
            EXPECT_EQ(code, kInvalidParameter);
            EXPECT_EQ(FromCp1251(reason), u(c.refusal));
        } else {
            EXPECT_EQ(code, -1) << FromCp1251(reason).toStdString();
        }
        // Resolution must be asked exactly when the case names a resolvedType. So "club5",
        // "public5", "event5" and "5" go straight to groups.getById, and every other given name is
        // resolved first.
        EXPECT_EQ(asked.contains(u("utils.resolveScreenName")), c.resolvedType != nullptr);
    }
}

TEST(HttpSiteApi, AlbumsAndTopicsAsTheCommunityListsThem) {
    DemoSite site(kFast + QStringList{"--albums", "3", "--topics", "205", "--posts", "1"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QJsonObject catalogue = catalogueOf(site);
    Rig rig(site.url(u("method/")));

    // Albums must come back in the catalogue's order, matched by the number after the owner and by
    // title.
    const std::vector<Album> albums = rig.api.albums(1);
    const QJsonArray albumPages = catalogue[u("albums")].toArray();
    ASSERT_EQ(albums.size(), static_cast<std::size_t>(albumPages.size()));
    for (qsizetype i = 0; i < albumPages.size(); ++i) {
        EXPECT_EQ(albums[i].id, numberAfterOwner(albumPages[i][u("item")]));
        EXPECT_EQ(albums[i].title, albumPages[i][u("title")].toString());
    }

    // 205 topics: one call, then one execute for the other two pages of 100.
    const int before = rig.client.requestCount();
    const std::vector<Topic> topics = rig.api.topics(1);
    EXPECT_EQ(rig.client.requestCount() - before, 2);
    const QJsonArray topicPages = catalogue[u("topics")].toArray();
    ASSERT_EQ(topics.size(), 205U);
    for (qsizetype i = 0; i < topicPages.size(); ++i) {
        EXPECT_EQ(topics[i].id, numberAfterOwner(topicPages[i][u("item")])) << i;
        EXPECT_EQ(topics[i].title, topicPages[i][u("title")].toString()) << i;
    }
}

TEST(HttpSiteApi, AlbumCommentsInThePagesOrderWithTheirPhotos) {
    DemoSite site(kFast + QStringList{"--albums", "2", "--comments", "230", "--unicode-comments"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QJsonObject album = catalogueOf(site)[u("albums")][0].toObject();
    const QJsonArray entries = album[u("comments")].toArray();
    Rig rig(site.url(u("method/")));

    // Albums are asked for with owner -1, and the album number is taken from the catalogue's item.
    const AlbumComments got = rig.api.albumComments(-1, numberAfterOwner(album[u("item")]));
    // Comments: the first page, one execute for the other two; photos: one page of 1000.
    EXPECT_EQ(rig.client.requestCount(), 3);
    ASSERT_EQ(got.comments.size(), 230U);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject page = entries[i].toObject();
        // Comments are matched to the catalogue's entries by position, so any reordering across
        // pages fails here.
        const Comment &c = got.comments[static_cast<std::size_t>(i)];
        SCOPED_TRACE(page[u("id")].toString().toStdString());
        EXPECT_EQ(c.id, numberAfterOwner(page[u("id")]));
        EXPECT_EQ(c.photoId, numberAfterOwner(page[u("photoId")]));
        EXPECT_EQ(c.fromId, page[u("userNumber")].toInteger());
        // With --unicode-comments, the text must equal the page HTML after plain(), so line breaks
        // and entities are decoded.
        EXPECT_EQ(c.text, plain(page[u("textHtml")].toString()));
        // The catalogue gives no date to compare, so only a positive value is required.
        EXPECT_GT(c.date, 0);
    }
    // A photo's image is the one its first comment with an image shows.
    std::map<long long, QString> image;
    // emplace never replaces an existing key, so the first entry with an image wins for each
    // photo. Entries with no image are skipped.
    for (const QJsonValue &e : entries)
        if (!e[u("photo")].toString().isEmpty())
            image.emplace(numberAfterOwner(e[u("photoId")]), e[u("photo")].toString());
    ASSERT_EQ(got.photos.size(), 77U);
    for (const Photo &p : got.photos)
        EXPECT_EQ(p.imageAddress, image[p.id]) << p.id;

    // The empty album.
    const AlbumComments none = rig.api.albumComments(-1,
                                                     numberAfterOwner(catalogueOf(site)[u("albums")][1][u("item")]));
    EXPECT_TRUE(none.comments.empty());
    EXPECT_TRUE(none.photos.empty());
}

TEST(HttpSiteApi, TopicPostsOldestFirstWithTheirAuthors) {
    DemoSite site(kFast + QStringList{"--topics", "2", "--posts", "130"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    const QJsonObject catalogue = catalogueOf(site);
    const QJsonObject topic = catalogue[u("topics")][0].toObject();
    std::map<long long, QJsonObject> users;
    for (const QJsonValue &v : catalogue[u("users")].toArray())
        users[v[u("number")].toInteger()] = v.toObject();
    Rig rig(site.url(u("method/")));

    // Topics are asked for with owner 1, unlike the albums' -1.
    const TopicPosts got = rig.api.topicPosts(1, numberAfterOwner(topic[u("item")]));
    const QJsonArray posts = topic[u("posts")].toArray();
    ASSERT_EQ(got.posts.size(), 130U);
    std::set<long long> writers;
    // "asc": the oldest first, as the topic's page lists them.
    for (qsizetype i = 0; i < posts.size(); ++i) {
        const Comment &p = got.posts[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.id, numberAfterOwner(posts[i][u("id")])) << i;
        EXPECT_EQ(p.fromId, posts[i][u("userNumber")].toInteger()) << i;
        EXPECT_EQ(p.text, plain(posts[i][u("textHtml")].toString())) << i;
        // Topic posts carry no photo, so photoId must stay 0.
        EXPECT_EQ(p.photoId, 0);
        writers.insert(p.fromId);
    }
    std::set<long long> authors;
    for (const Person &a : got.authors) {
        // insert(...).second is false for an id already present, so each author may appear only
        // once.
        EXPECT_TRUE(authors.insert(a.id).second) << "twice: " << a.id;
        EXPECT_EQ(a.firstName + u(" ") + a.lastName, users[a.id][u("name")].toString());
        EXPECT_EQ(a.screenName, users[a.id][u("link")].toString());
        // Topic authors come without a city.
        EXPECT_TRUE(a.city.isEmpty());
    }
    // Equal sets: every writer is among the authors, and no author wrote nothing.
    EXPECT_EQ(authors, writers);
}

TEST(HttpSiteApi, PeopleWithTheirCitiesInCallsOfAThousand) {
    DemoSite site(kFast);
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    std::map<long long, QJsonObject> users;
    for (const QJsonValue &v : catalogueOf(site)[u("users")].toArray())
        users[v[u("number")].toInteger()] = v.toObject();
    Rig rig(site.url(u("method/")));

    // The names are a bare number, a short name, an "id" form and an unknown one. The unknown name
    // is dropped, and the rest come back in the order given, with olga.v4 as 1148.
    const std::vector<Person> some = rig.api.people({u("1000"), u("olga.v4"), u("id1074"), u("nobody_here")});
    ASSERT_EQ(some.size(), 3U);
    EXPECT_EQ(some[0].id, 1000);
    EXPECT_EQ(some[1].id, 1148);
    EXPECT_EQ(some[2].id, 1074);
    for (const Person &p : some) {
        SCOPED_TRACE(p.id);
        EXPECT_EQ(p.city, users[p.id][u("city")].toString()); // empty for 1074
        EXPECT_EQ(p.screenName, users[p.id][u("link")].toString());
        EXPECT_EQ(p.firstName + u(" ") + p.lastName, users[p.id][u("name")].toString());
    }

    // The 1001st name goes in a second call; so do names past what one form body holds.
    struct Batch {
        const char *name;
        std::vector<QString> names;
        int calls;
    };
    // 1000 unknown names plus one known name make 1001 names, one past a single call.
    std::vector<QString> many(1000, u("x"));
    many.push_back(u("1259"));
    // Only 701 names, under a thousand, yet two calls are expected. So the split also follows how
    // much one form body holds.
    std::vector<QString> longNames(700, u("nobody_here"));
    longNames.push_back(u("1259"));
    const Batch batches[] = {{"a thousand and one", many, 2}, {"long names", longNames, 2}};
    for (const Batch &b : batches) {
        SCOPED_TRACE(b.name);
        const int before = rig.client.requestCount();
        const std::vector<Person> last = rig.api.people(b.names);
        EXPECT_EQ(rig.client.requestCount() - before, b.calls);
        // Only 1259 is a known person in either batch, so one Person comes back with that person's
        // city.
        ASSERT_EQ(last.size(), 1U);
        EXPECT_EQ(last[0].city, u("Новосибирск"));
    }
}

TEST(HttpSiteApi, RefusedItemsAreThrown) {
    // Each --fail flag makes the site refuse one item: album 100001 as private, topic 200001 as
    // deleted.
    DemoSite site(kFast + QStringList{"--fail", "album-1_100001:apiprivate", "--fail", "topic-1_200001:apideleted"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    Rig rig(site.url(u("method/")));
    struct Case {
        const char *name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"private album", [&] { rig.api.albumComments(-1, 100001); }},
        {"deleted topic", [&] { rig.api.topicPosts(1, 200001); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "no failure";
        } catch (const ApiFailure &failure) {
            EXPECT_EQ(failure.code(), kAccessDenied);
            EXPECT_TRUE(failure.refusesItem());
            // The phrase must appear after the message's start, not at index 0.
            EXPECT_EQ(FromCp1251(failure.what()).indexOf(u("доступ запрещен")) > 0, true);
        }
    }
}

// Items asked for ahead cost a request for all their first pages and one for their commenters;
// each then answers as it would have alone, and a refused one is refused when it is asked for.
TEST(HttpSiteApi, PrefetchedItemsAnswerAsAloneInAFewRequests) {
    DemoSite site(kFast + QStringList{"--albums", "4", "--topics", "3", "--comments", "30", "--posts", "20", "--fail",
                                      "album-1_100012:apiprivate"});
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    // The middle album is the one the site refuses.
    const std::vector<std::pair<long long, long long>> albums{{-1, 100001}, {-1, 100012}, {-1, 100023}};
    // Two Rigs over one site. alone gives the reference answers, and its requests never count
    // against ahead.
    Rig alone(site.url(u("method/")));
    Rig ahead(site.url(u("method/")));
    ahead.api.prefetchAlbums(albums);
    ahead.api.prefetchTopics(1, {200001, 200014});
    EXPECT_EQ(ahead.client.requestCount(), 3); // the albums' pages, their commenters, the topics' pages

    for (const auto &[owner, album] : albums) {
        SCOPED_TRACE(album);
        // The refusal is kept for the moment the album is asked for. Prefetching it threw nothing.
        if (album == 100012) {
            EXPECT_THROW(ahead.api.albumComments(owner, album), ApiFailure);
            continue;
        }
        // Reference first, then the prefetched answer. Texts are compared in order, and photo
        // lists by size.
        const AlbumComments expected = alone.api.albumComments(owner, album);
        const AlbumComments got = ahead.api.albumComments(owner, album);
        ASSERT_EQ(got.comments.size(), expected.comments.size());
        for (std::size_t i = 0; i < got.comments.size(); ++i)
            EXPECT_EQ(got.comments[i].text, expected.comments[i].text) << i;
        ASSERT_EQ(got.photos.size(), expected.photos.size());
    }
    // Topic 200014 must be answered from the prefetched first page without a new request.
    const int beforeTopics = ahead.client.requestCount();
    EXPECT_EQ(ahead.api.topicPosts(1, 200014).posts.size(), alone.api.topicPosts(1, 200014).posts.size());
    EXPECT_EQ(ahead.client.requestCount(), beforeTopics);
    // A first page is used once: asked again, the item is asked for afresh.
    ahead.api.topicPosts(1, 200014);
    EXPECT_EQ(ahead.client.requestCount(), beforeTopics + 1);
}

// An owner whose album-wide comment listing is refused: each photo's comments are asked for
// (photo 11 has 102, in two pages; photo 12 one, or is refused as well).
TEST(HttpSiteApi, FallsBackToEachPhotosCommentsWhenTheAlbumsAreRefused) {
    // Runs the same server once with photo 12 answering and once with it refused.
    for (const bool photoRefused : {false, true}) {
        SCOPED_TRACE(photoRefused);
        quorrel::test::LocalServer server;
        // Album-wide listing is always refused. photos.get lists photo 11 with three sizes and
        // photo 12 with none. execute answers each per-photo call found in its code.
        server.server().Post("/method/([A-Za-z.]+)", [photoRefused](const httplib::Request &request,
                                                                    httplib::Response &response) {
            const std::string method = request.matches[1];
            std::string json;
            if (method == "photos.getAllComments") {
                json = R"({"error":{"error_code":15,"error_msg":"Access denied"}})";
            } else if (method == "photos.get") {
                json = R"({"response":{"count":2,"items":[{"id":11,"sizes":[)"
                       R"({"type":"m","url":"http://img/m11","width":130,"height":97},)"
                       R"({"type":"x","url":"http://img/x11","width":604,"height":453},)"
                       R"({"type":"s","url":"http://img/s11","width":75,"height":56}]},{"id":12,"sizes":[]}]}})";
            } else if (method == "execute") {
                // Picks every photo_id and offset pair out of the execute code. It matches only
                // this exact quoting and spacing, so a change in how the code is written would
                // find no calls.
                static const QRegularExpression call(u(R"re("photo_id": "(\d+)", "offset": "(\d+)")re"));
                QStringList answers, errors;
                auto it = call.globalMatch(QString::fromStdString(request.get_param_value("code")));
                while (it.hasNext()) {
                    const QRegularExpressionMatch m = it.next();
                    const int photo = m.captured(1).toInt(), offset = m.captured(2).toInt();
                    // A refused photo answers false in its slot and adds an entry to
                    // execute_errors, as the site's batched calls report failures.
                    if (photo == 12 && photoRefused) {
                        answers << u("false");
                        errors << u(R"({"method":"photos.getComments","error_code":15,"error_msg":"Access denied"})");
                        continue;
                    }
                    // Photo 11 has 102 comments, so offsets 0 and 100 give 100 and 2 items. Ids
                    // are photo*100+k, so photo 11's run 1100 upward, and photo 12's single
                    // comment is 1200.
                    const int count = photo == 11 ? 102 : 1;
                    QStringList items;
                    for (int k = offset; k < std::min(count, offset + 100); ++k)
                        items << QStringLiteral(R"({"id":%1,"from_id":7,"date":1,"text":"t"})").arg(photo * 100 + k);
                    answers << QStringLiteral(R"({"count":%1,"items":[%2]})").arg(count).arg(items.join(u','));
                }
                // Builds the response array and appends execute_errors only when some call was
                // refused.
                json = (u(R"({"response":[)") + answers.join(u',') + u("]") +
                        (errors.isEmpty() ? QString() : u(R"(,"execute_errors":[)") + errors.join(u',') + u("]")) +
                        u("}"))
                           .toStdString();
            }
            response.set_content(json, "application/json");
        });
        Rig rig(QString::fromStdString(server.base()) + u("method/"));
        if (photoRefused) {
            // One refused photo makes the whole album fail with kAccessDenied.
            EXPECT_EQ(codeOf([&] { rig.api.albumComments(-5, 3); }), kAccessDenied);
            continue;
        }
        const AlbumComments got = rig.api.albumComments(-5, 3);
        ASSERT_EQ(got.photos.size(), 2U);
        // Of the m, x and s sizes, the x address is expected; it is the widest of the three here.
        EXPECT_EQ(got.photos[0].imageAddress, u("http://img/x11"));
        // A photo with no sizes keeps an empty address.
        EXPECT_TRUE(got.photos[1].imageAddress.isEmpty());
        // 102 comments from photo 11 then 1 from photo 12, in photo order.
        ASSERT_EQ(got.comments.size(), 103U);
        for (std::size_t i = 0; i < 102; ++i) {
            EXPECT_EQ(got.comments[i].id, 1100 + static_cast<long long>(i));
            EXPECT_EQ(got.comments[i].photoId, 11);
        }
        EXPECT_EQ(got.comments[102].id, 1200);
        EXPECT_EQ(got.comments[102].photoId, 12);
    }
}

} // namespace
