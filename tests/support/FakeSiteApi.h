#pragma once

// An API of a small community held in memory: the answers set by the test, the calls recorded,
// and a failure planted on one method. Header only, like the interface it fakes.

#include "api/SiteApi.h"

#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorrel::test {

class FakeSiteApi : public api::SiteApi {
public:
    api::Community group{1, QStringLiteral("club1"), QStringLiteral("Клуб"), false};
    std::map<long long, api::Community> otherCommunities; // by number, for community authors
    std::vector<api::Album> albumList;
    std::vector<api::Topic> topicList;
    std::map<std::pair<long long, long long>, api::AlbumComments> albumContents; // (owner, album)
    std::map<std::pair<long long, long long>, api::TopicPosts> topicContents;    // (group, topic)
    std::vector<api::Person> persons;

    std::vector<std::string> calls;                // method names in call order
    std::vector<std::vector<QString>> peopleAsked; // each people() call's list
    // The method that throws, and what.
    std::string failingMethod;
    std::optional<api::ApiFailure> failure;
    std::function<void()> onCall; // run at every call before it answers

    api::Community community(const QString &name) override {
        enter("community");
        if (name == group.screenName || name == QStringLiteral("club") + QString::number(group.id))
            return group;
        for (const auto &[id, other] : otherCommunities)
            if (name == QStringLiteral("club") + QString::number(id) || name == other.screenName)
                return other;
        throw api::ApiFailure(api::kInvalidParameter, "no such community");
    }
    std::vector<api::Album> albums(long long groupId) override {
        enter("albums");
        return groupId == group.id ? albumList : std::vector<api::Album>();
    }
    std::vector<api::Topic> topics(long long groupId) override {
        enter("topics");
        return groupId == group.id ? topicList : std::vector<api::Topic>();
    }
    api::AlbumComments albumComments(long long ownerId, long long albumId) override {
        enter("albumComments");
        return albumContents.at({ownerId, albumId});
    }
    api::TopicPosts topicPosts(long long groupId, long long topicId) override {
        enter("topicPosts");
        return topicContents.at({groupId, topicId});
    }
    std::vector<api::Person> people(const std::vector<QString> &idsOrNames) override {
        enter("people");
        peopleAsked.push_back(idsOrNames);
        std::vector<api::Person> found;
        for (const QString &asked : idsOrNames)
            for (const api::Person &person : persons)
                if (asked == QString::number(person.id) ||
                    (!person.screenName.isEmpty() && asked.compare(person.screenName, Qt::CaseInsensitive) == 0)) {
                    found.push_back(person);
                    break;
                }
        return found;
    }

    int count(const std::string &method) const {
        int n = 0;
        for (const std::string &call : calls)
            n += call == method ? 1 : 0;
        return n;
    }

private:
    void enter(const std::string &method) {
        calls.push_back(method);
        if (onCall)
            onCall();
        if (failure && method == failingMethod)
            throw *failure;
    }
};

} // namespace quorrel::test
