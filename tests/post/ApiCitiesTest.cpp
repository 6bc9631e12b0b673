#include "PostFixtures.h"
#include "support/FakeSite.h"
#include "support/FakeSiteApi.h"

#include "post/ApiCities.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/FileEncoding.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace quorrel::test {
namespace {

const std::string kPlace = "https://vk.example/album-1_2";

api::Person Resident(long long id, const char *city, const char *screenName = "") {
    return {id, QStringLiteral("Имя"), QStringLiteral("Фамилия"), QString::fromUtf8(screenName),
            QString::fromUtf8(city)};
}

// A joined album file of the given author ids, one row each, and the API that knows its people.
struct CityRig {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("club1-albums.csv"));
    FakeSiteApi api;
    FakeHost host;

    // The file in the encoding: a UTF-8 one opens with its byte-order mark.
    void write(const std::vector<std::string> &authorIds, OutputEncoding encoding = OutputEncoding::Cp1251) {
        std::string text = HeaderLine(CommentKind::Album, CityColumn::With) + "\r\n";
        int number = 0;
        for (const std::string &id : authorIds)
            text += AlbumRow(++number, kPlace, "1 янв 2013 в 9:15", id, "Имя") + "\r\n";
        WriteBytes(file, std::string(FileStart(encoding)) + FromCp1251To(text, encoding));
    }
    CityPass run() { return AddApiCommenterCities(api, CommentKind::Album, file, file, host, host, host); }
    // The city field of each row ("" for none), in file order.
    std::vector<std::string> cities() const {
        std::vector<std::string> all;
        const std::vector<std::string> lines = SplitLines(ReadBytes(file));
        for (std::size_t i = 1; i < lines.size(); ++i)
            all.push_back(RemoveQuotes(GetField(";", lines[i], FieldNumber(CommentKind::Album, Column::City))));
        return all;
    }
};

// Every author once, by number or short name, in the fewest calls; the cities appended as the
// page pass appends them; a name the API does not know (a community) is not obtained.
TEST(ApiCities, AllAuthorsAreAskedInCallsOfAThousand) {
    CityRig rig;
    std::vector<std::string> ids;
    for (long long n = 1; n <= 1200; ++n) {
        ids.push_back(std::to_string(n));
        rig.api.persons.push_back(Resident(n, n % 2 ? "Тверь" : ""));
    }
    ids.push_back("durov");
    ids.push_back("club9");
    ids.push_back("5"); // again
    ids.push_back("DUROV");
    rig.api.persons.push_back(Resident(1500, "Санкт-Петербург; центр", "durov"));
    rig.write(ids);

    const CityPass pass = rig.run();

    ASSERT_EQ(rig.api.peopleAsked.size(), 2u);
    EXPECT_EQ(rig.api.peopleAsked[0].size(), 1000u);
    EXPECT_EQ(rig.api.peopleAsked[0][0], QStringLiteral("1"));
    EXPECT_EQ(rig.api.peopleAsked[1].size(), 202u);
    EXPECT_EQ(rig.api.peopleAsked[1][200], QStringLiteral("durov"));
    EXPECT_EQ(pass.commenters, 1202);
    EXPECT_EQ(pass.withCity, 601);
    EXPECT_EQ(pass.withoutCity, 600);
    EXPECT_EQ(pass.notObtained, 1);
    EXPECT_EQ(pass.problem, Cp1251("club9: профиль не найден"));
    const std::vector<std::string> cities = rig.cities();
    ASSERT_EQ(cities.size(), 1204u);
    EXPECT_EQ(cities[0], Cp1251("Тверь"));
    EXPECT_EQ(cities[1], "");
    EXPECT_EQ(cities[1200], Cp1251("Санкт-Петербург, центр"));
    EXPECT_EQ(cities[1201], "");
    EXPECT_EQ(cities[1202], Cp1251("Тверь"));
    EXPECT_EQ(cities[1203], Cp1251("Санкт-Петербург, центр"));
}

// The file is read in its own encoding (a short name beyond ASCII is asked as it is) and the
// city goes into it once, in that encoding: a UTF-8 file keeps every character (and a Cyrillic
// city is not encoded twice), a Windows-1251 one writes "?".
TEST(ApiCities, CitiesAreWrittenInTheFilesEncoding) {
    for (const OutputEncoding encoding : {OutputEncoding::Cp1251, OutputEncoding::Utf8}) {
        CityRig rig;
        rig.api.persons = {Resident(1, "Москва"), Resident(2, "Český Krumlov", "ёжик")};
        rig.write({"1", Cp1251("ёжик")}, encoding);
        const CityPass pass = rig.run();
        EXPECT_EQ(pass.withCity, 2) << pass.problem;
        ASSERT_EQ(rig.api.peopleAsked.size(), 1u);
        EXPECT_EQ(rig.api.peopleAsked[0], (std::vector<QString>{QStringLiteral("1"), QStringLiteral("ёжик")}));
        const std::vector<std::string> expected = encoding == OutputEncoding::Utf8
                                                      ? std::vector<std::string>{"Москва", "Český Krumlov"}
                                                      : std::vector<std::string>{Cp1251("Москва"), "?esk? Krumlov"};
        EXPECT_EQ(rig.cities(), expected);
    }
}

// A call the API failed leaves its people not obtained with its reason; a token refused or a
// captcha goes to the run, the file untouched; after a stop nobody is asked.
TEST(ApiCities, FailuresAndStops) {
    const struct {
        int code;
        bool stop;
        bool escapes;
        int notObtained;
    } cases[] = {
        {0, false, false, 2},
        {api::kTooManyRequests, false, false, 2},
        {api::kTokenRefused, false, true, 0},
        {api::kCaptchaNeeded, false, true, 0},
        {-1, true, false, 2},
    };
    for (const auto &c : cases) {
        CityRig rig;
        rig.api.persons = {Resident(1, "Москва"), Resident(2, "Тверь")};
        rig.write({"1", "id2"});
        const std::string before = ReadBytes(rig.file);
        if (c.code >= 0) {
            rig.api.failingMethod = "people";
            rig.api.failure.emplace(c.code, Cp1251("нет ответа"));
        }
        rig.host.stop = c.stop;
        if (c.escapes) {
            EXPECT_THROW(rig.run(), api::ApiFailure) << c.code;
            EXPECT_EQ(ReadBytes(rig.file), before) << c.code;
            continue;
        }
        const CityPass pass = rig.run();
        EXPECT_EQ(pass.notObtained, c.notObtained) << c.code;
        EXPECT_EQ(pass.problem, c.stop ? Cp1251("сбор остановлен") : Cp1251("id2: нет ответа")) << c.code;
        EXPECT_EQ(rig.api.count("people"), c.stop ? 0 : 1) << c.code;
        EXPECT_EQ(rig.cities(), (std::vector<std::string>{"", ""})) << c.code;
    }
}

} // namespace
} // namespace quorrel::test
