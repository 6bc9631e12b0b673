// Text beyond Windows-1251 through whole runs of both sources, with cities: a UTF-8 run keeps
// every character (an emoji, Latin letters with diacritics, a commenter's name and city) in the
// joined files and their commenter lists; a Windows-1251 run writes "?" for them, and its report
// counts the rows that lost one. Every column is compared with what the site served.

#include "WholeRunRig.h"

#include "text/Cp1251.h"
#include "text/FileEncoding.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <map>
#include <ostream>

namespace quorrel::test {
namespace {

constexpr int kRunTimeoutMs = 150000;

enum class Source { Pages, Api };

struct UnicodeCase {
    Source source;
    OutputEncoding encoding;
};

std::string Named(const UnicodeCase &c) {
    return std::string(c.source == Source::Pages ? "Pages" : "Api") +
           (c.encoding == OutputEncoding::Utf8 ? "Utf8" : "Windows1251");
}

std::string CaseName(const testing::TestParamInfo<UnicodeCase> &info) { return Named(info.param); }

void PrintTo(const UnicodeCase &c, std::ostream *out) { *out << Named(c); }

// A joined file's rows as the API writes them where a page shows other values: the author's
// number always (a page may show the link's path), and for every comment of a photo the image
// the first of them shows.
QList<QStringList> AsTheApiWrites(const QJsonObject &catalogue, const QString &kind, const QStringList &items,
                                  const Expectation &how) {
    const bool albums = kind == QLatin1String("albums");
    QList<QStringList> rows{ExpectedJoined(catalogue, kind, {}, how).value(0)};
    for (const QString &item : items) {
        const QList<QStringList> itemRows = ExpectedJoined(catalogue, kind, {item}, how);
        QJsonArray entries;
        for (const QJsonValue &value : catalogue.value(kind).toArray())
            if (value[QStringLiteral("item")].toString() == item)
                entries = value[albums ? QStringLiteral("comments") : QStringLiteral("posts")].toArray();
        std::map<QString, QString> imageOf;
        for (const QJsonValue &entry : entries)
            if (!entry[QStringLiteral("photo")].toString().isEmpty())
                imageOf.emplace(entry[QStringLiteral("photoId")].toString(), entry[QStringLiteral("photo")].toString());
        for (int i = 1; i < itemRows.size(); ++i) {
            // Album comments in page order; a topic's posts from the one listed last.
            const QJsonValue entry = entries[albums ? i - 1 : static_cast<int>(entries.size()) - i];
            QStringList row = itemRows[i];
            row[albums ? 7 : 5] = QString::number(entry[QStringLiteral("userNumber")].toInteger());
            if (albums)
                row[3] = imageOf[entry[QStringLiteral("photoId")].toString()];
            rows << row;
        }
    }
    return rows;
}

// How many rows (UTF-8, without the city column) hold a character Windows-1251 lacks.
int RowsBeyondWindows1251(const QList<QStringList> &utf8Rows) {
    int count = 0;
    for (int i = 1; i < utf8Rows.size(); ++i) {
        bool lossy = false;
        ToCp1251(utf8Rows[i].join(QLatin1Char(';')), &lossy);
        count += lossy ? 1 : 0;
    }
    return count;
}

class UnicodeRuns : public testing::TestWithParam<UnicodeCase> {};

TEST_P(UnicodeRuns, EveryCharacterReachesAUtf8FileAndAWindows1251OneCountsTheRowsThatLostOne) {
    const UnicodeCase &c = GetParam();
    const bool api = c.source == Source::Api;
    WholeRun run({"--unicode-comments", "--albums", "1", "--topics", "1", "--comments", "10", "--posts", "3"});
    std::string why;
    ASSERT_TRUE(run.ready(why)) << why;
    MainSettings settings = run.defaultSettings();
    settings.withCity = true;
    run.writeSettings(settings);
    // The community does hold what Windows-1251 lacks, and its commenter is one of the authors.
    const QJsonObject user = run.catalogue()[QStringLiteral("users")][0].toObject();
    ASSERT_EQ(user[QStringLiteral("name")].toString(), QStringLiteral("Jiří Dvořák"));
    ASSERT_EQ(user[QStringLiteral("city")].toString(), QStringLiteral("Český Krumlov"));
    const QJsonArray posts = run.catalogue()[QStringLiteral("topics")][0][QStringLiteral("posts")].toArray();
    ASSERT_TRUE(
        posts[0][QStringLiteral("textHtml")].toString().contains(QChar::fromUcs4(0x1F389).operator QStringView()));
    ASSERT_EQ(posts[0][QStringLiteral("userNumber")].toInteger(), user[QStringLiteral("number")].toInteger());

    const QStringList encoding{QStringLiteral("--encoding"), QString::fromStdString(EncodingName(c.encoding))};
    if (api) {
        run.setEnvironment(QStringLiteral("QUORREL_TOKEN"), QStringLiteral("demo-token"));
        ASSERT_TRUE(run.start(1, QStringList{QStringLiteral("--source"), QStringLiteral("api")} + encoding));
    } else {
        ASSERT_TRUE(run.startWith(run.collectArguments(2) + encoding));
    }
    ASSERT_EQ(run.waitForExit(kRunTimeoutMs), 0) << run.mainErrors().toStdString();
    ASSERT_TRUE(WaitFor([&] { return run.workerPids().empty(); }, 30000));

    Expectation how{run.site().base(), {}, true, api};
    how.encoding = c.encoding;
    // The harvest counts its own rows: the city comes later, in the city pass.
    Expectation inUtf8 = how;
    inUtf8.encoding = OutputEncoding::Utf8;
    inUtf8.withCity = false;
    std::map<QString, int> lossyRows; // by item
    for (const auto &[kind, items] :
         {std::pair{QStringLiteral("albums"), AlbumItems(run)}, std::pair{QStringLiteral("topics"), TopicItems(run)}}) {
        SCOPED_TRACE(kind.toStdString());
        const auto expected = [&](const Expectation &e, const QStringList &list) {
            return api ? AsTheApiWrites(run.catalogue(), kind, list, e)
                       : ExpectedJoined(run.catalogue(), kind, list, e);
        };
        const QList<QStringList> joined = expected(how, items);
        const QString name = Group(run) + QLatin1Char('-') + kind + QStringLiteral(".csv");
        ExpectFile(run.outFolder() + name, joined);
        ExpectFile(run.outFolder() + QStringLiteral("small_") + name, ExpectedUniques(kind, joined));
        for (const QString &item : items)
            lossyRows[item] = RowsBeyondWindows1251(expected(inUtf8, {item}));
    }
    EXPECT_GE(lossyRows[AlbumItems(run).at(0)], 2); // the emoji, the diacritics, their author
    EXPECT_GE(lossyRows[TopicItems(run).at(0)], 2);

    // The report counts the rows that lost a character only where one was lost: in Windows-1251.
    const ReadBack report = ReadWithPython(run.outFolder() + Group(run) + QStringLiteral("-report.csv"));
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString();
    for (const auto &[item, lossy] : lossyRows) {
        SCOPED_TRACE(item.toStdString());
        QStringList row;
        for (const QStringList &fields : report.rows)
            if (fields.value(0) == item)
                row = fields;
        ASSERT_EQ(row.size(), 10) << report.rows.size();
        EXPECT_EQ(row[5], QStringLiteral("полностью"));
        EXPECT_EQ(row[8], c.encoding == OutputEncoding::Utf8
                              ? QString()
                              : QStringLiteral("строк с символами вне Windows-1251 (записаны как «?»): ") +
                                    QString::number(lossy));
    }
}

INSTANTIATE_TEST_SUITE_P(BothSourcesBothEncodings, UnicodeRuns,
                         testing::Values(UnicodeCase{Source::Pages, OutputEncoding::Utf8},
                                         UnicodeCase{Source::Pages, OutputEncoding::Cp1251},
                                         UnicodeCase{Source::Api, OutputEncoding::Utf8},
                                         UnicodeCase{Source::Api, OutputEncoding::Cp1251}),
                         CaseName);

} // namespace
} // namespace quorrel::test
