#pragma once

// The run's view of the site (SiteApi) over the JSON API. Long lists are read in pages of the
// largest size a method gives; once the first page tells the count, the others go in execute
// requests of up to 25 pages each.

#include "api/ApiClient.h"
#include "api/SiteApi.h"

#include <QJsonObject>

#include <map>

namespace quorrel::api {

class HttpSiteApi : public SiteApi {
public:
    explicit HttpSiteApi(ApiClient &client) : client_(client) {}

    Community community(const QString &name) override;
    std::vector<Album> albums(long long groupId) override;
    std::vector<Topic> topics(long long groupId) override;
    AlbumComments albumComments(long long ownerId, long long albumId) override;
    TopicPosts topicPosts(long long groupId, long long topicId) override;
    std::vector<Person> people(const std::vector<QString> &idsOrNames) override;
    void prefetchAlbums(const std::vector<std::pair<long long, long long>> &albums) override;
    void prefetchTopics(long long groupId, const std::vector<long long> &topics) override;

    static constexpr int kPeoplePerCall = 1000;
    // Characters of names a call carries at most: servers refuse form bodies much past 8 KB.
    static constexpr int kPeopleCharsPerCall = 6000;

private:
    Community findCommunity(const QString &name);

    // Every page of a listing method ({count, items}) from offset 0, pageSize items a page; each
    // page's whole response, in order.
    std::vector<QJsonObject> pages(const QString &method, const ApiParams &params, int pageSize);
    // The call of a listing's first page, as pages() makes it.
    static ApiCall firstPage(const QString &method, const ApiParams &params, int pageSize);
    // Asks for the calls together and keeps the answers for pages(); failures are left for then.
    void prefetch(const std::vector<ApiCall> &calls);
    std::vector<Photo> photos(long long ownerId, long long albumId);
    std::vector<Comment> commentsPerPhoto(long long ownerId, const std::vector<Photo> &photos);

    ApiClient &client_;
    std::map<QString, Community> communities_; // found so far, by the name asked for
    // First pages asked for ahead (see prefetchAlbums), by method and parameters; each is used once.
    std::map<QString, QJsonObject> firstPages_;
    // People asked for so far, with their cities: by number and by short name (lower case).
    std::map<QString, Person> people_;
};

} // namespace quorrel::api
