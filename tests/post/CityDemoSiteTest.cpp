// The city pass with the program's own HTTP client against the demo site's profile pages.

#include "PostFixtures.h"
#include "support/DemoSite.h"

#include "post/CityLookup.h"
#include "post/CommenterCities.h"
#include "site/EventLoopPump.h"
#include "site/HttpClient.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace quorrel;
using namespace quorrel::test;

namespace {

// The adapter the window uses: every reply is a page with its status, no reply is none.
class HttpFetcher : public PageFetcher {
public:
    explicit HttpFetcher(HttpClient &client) : client_(client) {}
    // Counts every call, failed ones included. Status 0 means no reply came and yields nullopt,
    // while any other status, errors too, is handed on as a page for the lookup to judge.
    std::optional<FetchedPage> get(const std::string &url) override {
        ++fetches;
        const HttpResponse response = client_.get(QString::fromStdString(url));
        if (response.status == 0)
            return std::nullopt;
        return FetchedPage{response.body.toStdString(), response.contentType.toStdString(), response.status};
    }
    int fetches = 0;

private:
    HttpClient &client_;
};

// Records the last range and position, -1 until set, and never asks for a stop; it serves both as
// progress sink and as stop flag.
class Progress : public ProgressSink, public StopFlag {
public:
    void setRange(int maximum) override { max = maximum; }
    void setPosition(int position) override { pos = position; }
    void advance() override { ++pos; }
    bool stopRequested() const override { return false; }
    int max = -1, pos = -1;
};

TEST(CitiesFromTheDemoSite, ProfilesWithAndWithoutCity) {
    DemoSite site;
    ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
    // Before the first use of the site's base address, which is read once.
    qputenv("QUORREL_SITE", site.base().toUtf8());
    // Checks that the base address now comes from the variable, so profile addresses point at the
    // demo site.
    ASSERT_EQ(SiteBase(), site.base().toStdString());

    const QJsonArray users = QJsonDocument::fromJson(site.catalogue()).object().value("users").toArray();
    QString withCity, city, withoutCity, handle, handleTown;
    // Picks the first user without a city and the first with one. It also picks a short-name user,
    // one whose link does not start with id, among those the first two branches did not take; that
    // user may have no city.
    for (const QJsonValue &value : users) {
        const QJsonObject user = value.toObject();
        const QString number = QString::number(user.value("number").toInt());
        const QString link = user.value("link").toString();
        const QString userCity = user.value("city").toString();
        if (userCity.isEmpty() && withoutCity.isEmpty()) {
            withoutCity = number;
        } else if (!userCity.isEmpty() && withCity.isEmpty()) {
            withCity = number;
            city = userCity;
        } else if (!link.startsWith("id") && handle.isEmpty()) {
            handle = link;
            handleTown = userCity;
        }
    }
    ASSERT_FALSE(withCity.isEmpty() || withoutCity.isEmpty() || handle.isEmpty());

    const std::string place = site.base().toStdString() + "album-1_100";
    const auto row = [&](int n, const QString &id) { return AlbumRow(n, place, "1 янв", id.toStdString(), "A"); };
    // The city author appears twice, so the last row must reuse the first lookup.
    const std::vector<std::string> lines = {HeaderLine(CommentKind::Album, CityColumn::With), row(1, withCity),
                                            row(2, withoutCity), row(3, handle), row(4, withCity)};
    QTemporaryDir dir;
    const QString path = dir.filePath("club1-albums.csv");
    WriteBytes(path, JoinLines(lines));

    EventLoopPump pump;
    HttpClient client(pump, 10000);
    HttpFetcher fetcher(client);
    CityLookup lookup(fetcher, pump, [] { return 200; });
    Progress progress;
    const CityPass pass = AddCommenterCities(CommentKind::Album, path, path, lookup, progress, pump, progress);

    // A short name is its own profile address.
    EXPECT_EQ(fetcher.fetches, 3);
    const std::string field = CsvField(ToCp1251(city));
    const std::string handleCity = CsvField(ToCp1251(handleTown));
    // Rows gain the city as a Windows-1251 CSV field; the cityless row stays unchanged, and the
    // short-name row gains a field only when that user has a city.
    EXPECT_EQ(ReadBytes(path), JoinLines({lines[0], lines[1] + field, lines[2],
                                          handleTown.isEmpty() ? lines[3] : lines[3] + handleCity, lines[4] + field}));
    // Position counts the header too: five lines in all.
    EXPECT_EQ(progress.pos, 5);
    // Three distinct authors among four rows.
    EXPECT_EQ(pass.commenters, 3);
    EXPECT_EQ(pass.notObtained, 0);
}

} // namespace
