#include "PostFixtures.h"

#include "core/SetAside.h"
#include "post/UniqueCommenters.h"
#include "support/SmallDisk.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace quorrel;
using namespace quorrel::test;

namespace {

const std::string kPlaceA = "https://vk.example/album-1_2";
const std::string kPlaceB = "https://vk.example/album-1_3";

std::string Lines(const std::vector<std::string> &lines) { return JoinLines(lines); }

// The projected line of an album row of the fixtures, without city.
std::string Small(const std::string &place, const std::string &date, const std::string &id, const std::string &name) {
    return "\"" + place + "\";\"" + Cp1251(date) + "\";\"" + id + "\";\"" + Cp1251(name) + "\";";
}

struct UniqueCase {
    const char *name;
    CommentKind kind;
    std::optional<std::string> source;      // nullopt: no source file
    std::optional<std::string> destination; // before the call; nullopt: none
    std::string expected;                   // destination afterwards ("<missing>": none)
};

const std::vector<UniqueCase> &UniqueCases() {
    const std::string albumHeader = HeaderLine(CommentKind::Album, CityColumn::Without);
    const std::string albumCityHeader = HeaderLine(CommentKind::Album, CityColumn::With);
    const std::string smallHeader = Cp1251("Адрес альбома;Дата коментария;ID автора коментария;Автор коментария;");
    static const std::vector<UniqueCase> cases = {
        {"header only", CommentKind::Album, Lines({albumHeader}), std::nullopt, Lines({smallHeader})},
        {"header with the city column", CommentKind::Album, Lines({albumCityHeader}), std::nullopt,
         Lines({smallHeader + Cp1251("Город автора коментария")})},
        {"zero lines", CommentKind::Album, "", "old\r\n", ""},
        {"same author twice at one place keeps the first date", CommentKind::Album,
         Lines({albumHeader, AlbumRow(1, kPlaceA, "1 янв 2013", "5", "Иван"),
                AlbumRow(2, kPlaceA, "2 янв 2013", "5", "Иван")}),
         std::nullopt, Lines({smallHeader, Small(kPlaceA, "1 янв 2013", "5", "Иван")})},
        {"same author at two places", CommentKind::Album,
         Lines({albumHeader, AlbumRow(1, kPlaceA, "1 янв", "5", "Иван"), AlbumRow(1, kPlaceB, "2 янв", "5", "Иван"),
                AlbumRow(2, kPlaceA, "3 янв", "5", "Иван")}),
         std::nullopt,
         Lines({smallHeader, Small(kPlaceA, "1 янв", "5", "Иван"), Small(kPlaceB, "2 янв", "5", "Иван")})},
        {"ids differing in case are different authors", CommentKind::Album,
         Lines({albumHeader, AlbumRow(1, kPlaceA, "1 янв", "ab", "A"), AlbumRow(2, kPlaceA, "2 янв", "AB", "B")}),
         std::nullopt, Lines({smallHeader, Small(kPlaceA, "1 янв", "ab", "A"), Small(kPlaceA, "2 янв", "AB", "B")})},
        {"another author of the same name stays", CommentKind::Album,
         Lines({albumHeader, AlbumRow(1, kPlaceA, "1 янв", "5", "Иван"), AlbumRow(2, kPlaceA, "2 янв", "6", "Иван")}),
         std::nullopt,
         Lines({smallHeader, Small(kPlaceA, "1 янв", "5", "Иван"), Small(kPlaceA, "2 янв", "6", "Иван")})},
        {"city copied with its quotes, none gives an empty last field", CommentKind::Album,
         Lines({albumCityHeader, AlbumRow(1, kPlaceA, "1 янв", "5", "Иван") + CsvField(Cp1251("Тверь \"центр\"")),
                AlbumRow(2, kPlaceA, "2 янв", "6", "Пётр")}),
         std::nullopt,
         Lines({smallHeader + Cp1251("Город автора коментария"),
                Small(kPlaceA, "1 янв", "5", "Иван") + "\"" + Cp1251("Тверь \"\"центр\"\"") + "\"",
                Small(kPlaceA, "2 янв", "6", "Пётр")})},
        {"any line end read, CR LF written", CommentKind::Album,
         albumHeader + "\n" + AlbumRow(1, kPlaceA, "1 янв", "5", "Иван") + "\r" +
             AlbumRow(2, kPlaceA, "2 янв", "5", "Иван"),
         std::nullopt, Lines({smallHeader, Small(kPlaceA, "1 янв", "5", "Иван")})},
        {"topic fields", CommentKind::Topic,
         Lines({HeaderLine(CommentKind::Topic, CityColumn::With),
                TopicRow(1, kPlaceA, "1 янв", "5", "Иван") + CsvField("Omsk"),
                TopicRow(2, kPlaceA, "2 янв", "5", "Иван") + CsvField("Omsk"),
                TopicRow(3, kPlaceA, "3 янв", "7", "Олег")}),
         std::nullopt,
         Lines({Cp1251("Адрес обсуждения;Дата коментария;ID автора коментария;Автор коментария;"
                       "Город автора коментария"),
                Small(kPlaceA, "1 янв", "5", "Иван") + "\"Omsk\"", Small(kPlaceA, "3 янв", "7", "Олег")})},
        {"missing source leaves the destination", CommentKind::Album, std::nullopt, "old\r\n", "old\r\n"},
        {"missing source writes nothing", CommentKind::Topic, std::nullopt, std::nullopt, "<missing>"},
    };
    return cases;
}

class UniqueTable : public testing::TestWithParam<UniqueCase> {};

TEST_P(UniqueTable, WritesEveryCommenterOncePerPlace) {
    const UniqueCase &c = GetParam();
    QTemporaryDir dir;
    const QString source = dir.filePath("g-albums.csv");
    const QString destination = dir.filePath("small_g-albums.csv");
    if (c.source)
        WriteBytes(source, *c.source);
    if (c.destination)
        WriteBytes(destination, *c.destination);

    WriteUniqueCommenters(c.kind, source, destination);

    EXPECT_EQ(ReadBytes(destination), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UniqueTable, testing::ValuesIn(UniqueCases()),
                         [](const testing::TestParamInfo<UniqueCase> &paramInfo) {
                             std::string name;
                             for (const char *p = paramInfo.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The rule as first stated: project every line, then let each line remove every later line of
// its key. Slow, obviously right, and written without the module's field scanner.
std::string QuadraticReference(const std::string &text) {
    std::vector<std::string> out;
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string &line : SplitLines(text)) {
        std::string projected;
        for (int n : {2, 6, 8, 9, 10})
            projected += (projected.empty() && n == 2 ? "" : ";") + GetField(";", line, n);
        out.push_back(projected);
        keys.emplace_back(GetField(";", line, 2), GetField(";", line, 8));
    }
    std::vector<bool> removed(out.size(), false);
    std::string result;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (removed[i])
            continue;
        for (std::size_t j = i + 1; j < out.size(); ++j)
            if (keys[j] == keys[i])
                removed[j] = true;
        result += out[i] + "\r\n";
    }
    return result;
}

TEST(UniqueCommenters, MatchesTheQuadraticRuleOnAGeneratedFile) {
    // Short lines, so that the seen-set starts small and has to grow several times; some lines
    // with a city, some cut short before the author or without a closing ";".
    std::mt19937 random(7);
    std::vector<std::string> lines = {HeaderLine(CommentKind::Album, CityColumn::With)};
    for (int i = 1; i <= 6000; ++i) {
        const std::string place = "\"a" + std::to_string(random() % 40) + "\"";
        const std::string id = "\"" + std::to_string(random() % 300) + "\"";
        std::string row = std::to_string(i) + ";" + place + ";t;i;p;\"" + std::to_string(i) + "\";c;" + id + ";n;";
        switch (random() % 6) {
        case 0:
            row += "\"City\";";
            break;
        case 1:
            row = row.substr(0, row.size() - 1);
            break;
        case 2:
            row = row.substr(0, row.find(";c;"));
            break;
        default:
            break;
        }
        lines.push_back(row);
    }
    const std::string text = JoinLines(lines);
    EXPECT_EQ(UniqueCommenterText(CommentKind::Album, text), QuadraticReference(text));
}

TEST(UniqueCommenters, ReadsALargeFileWithLoneCrLineEnds) {
    // A million lines ended by CR alone: each line must be found without scanning the rest of
    // the text for an LF, or such a file holds the end of a run for hours.
    const std::string row = "1;\"p\";t;i;p;\"d\";c;\"5\";n;\r";
    std::string text = "h;\"P\";t;i;p;\"D\";c;\"ID\";N;\r";
    text.reserve(text.size() + row.size() * 1000000 + 64);
    for (int i = 0; i < 1000000; ++i)
        text += row;
    text += "2;\"p\";t;i;p;\"e\";c;\"6\";m;";
    EXPECT_EQ(UniqueCommenterText(CommentKind::Album, text),
              "\"P\";\"D\";\"ID\";N;\r\n\"p\";\"d\";\"5\";n;\r\n\"p\";\"e\";\"6\";m;\r\n");
}

// A list made file to file: the joined file is read in blocks, so a pair must be known again
// after the block it was first met in is gone, and a line may end across two blocks.
// A UTF-8 joined file gives a UTF-8 list: the mark opens it, and never counts as a field's text
// (the header projects as in a Windows-1251 file).
TEST(UniqueCommenters, AUtf8FileGivesAUtf8ListWithOneMark) {
    const auto utf8 = [](const std::string &cp1251) { return FromCp1251(cp1251).toStdString(); };
    const std::string joined = JoinLines({HeaderLine(CommentKind::Album, CityColumn::Without),
                                          AlbumRow(1, kPlaceA, "1 янв", "11", "Иван"),
                                          AlbumRow(2, kPlaceA, "2 янв", "11", "Иван")});
    const std::string list = UniqueCommenterText(CommentKind::Album, joined);
    ASSERT_NE(list.find(Small(kPlaceA, "1 янв", "11", "Иван")), std::string::npos);
    EXPECT_EQ(UniqueCommenterText(CommentKind::Album, "\xEF\xBB\xBF" + utf8(joined)), "\xEF\xBB\xBF" + utf8(list));
}

TEST(WriteUniqueCommenters, AFileOfManyBlocksGivesTheListOfItsWholeText) {
    std::mt19937 random(11);
    const char *ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
    std::string text = HeaderLine(CommentKind::Album, CityColumn::Without) + "\r\n";
    for (int i = 1; text.size() < 4u << 20; ++i) {
        const std::string place = "https://vk.example/album-1_" + std::to_string(i / 500);
        // A few authors come back in every place, over the whole file.
        const std::string author = std::to_string(random() % 3 == 0 ? random() % 20 : random() % 5000);
        text += AlbumRow(i, place, std::to_string(i) + " янв", author, "Иван") + ends[random() % std::size(ends)];
    }
    text += AlbumRow(1, "https://vk.example/album-1_0", "последняя", "77777", "Пётр");
    QTemporaryDir dir;
    WriteBytes(dir.filePath("g-albums.csv"), text);

    WriteUniqueCommenters(CommentKind::Album, dir.filePath("g-albums.csv"), dir.filePath("small_g-albums.csv"));

    EXPECT_TRUE(ReadBytes(dir.filePath("small_g-albums.csv")) == UniqueCommenterText(CommentKind::Album, text));
}

} // namespace

namespace quorrel::test {
namespace {

// A second run into the same folder: the first run's list is set aside under a dated name.
TEST(WriteUniqueCommenters, AnEarlierListIsSetAsideNotOverwritten) {
    QTemporaryDir dir;
    const QString source = dir.filePath("g-albums.csv");
    const QString list = dir.filePath("small_g-albums.csv");
    WriteBytes(source, "H\r\n");
    WriteBytes(list, "earlier\r\n");

    const QString aside = WriteUniqueCommenters(CommentKind::Album, source, list);

    const QString name = QFileInfo(aside).fileName();
    EXPECT_TRUE(name.startsWith("small_g-albums.20") && name.endsWith(".csv")) << name.toStdString();
    EXPECT_EQ(ReadBytes(aside), "earlier\r\n");
    EXPECT_NE(ReadBytes(list), "earlier\r\n");
}

// The disk fills up while the list is written: the save fails loudly, and the list of the
// earlier run keeps its name and bytes, with nothing else left behind.
TEST(WriteUniqueCommenters, AWriteThatFailsHalfwayKeepsTheEarlierList) {
    QTemporaryDir dir;
    const QString source = dir.filePath("g-albums.csv");
    const QString list = dir.filePath("small_g-albums.csv");
    std::string text = HeaderLine(CommentKind::Album, CityColumn::Without) + "\r\n";
    for (int i = 1; i <= 40000; ++i)
        text += AlbumRow(i, kPlaceA, "1 янв", std::to_string(i), "Иван") + "\r\n";
    WriteBytes(source, text);
    WriteBytes(list, "earlier\r\n");

    EXPECT_EQ(SaveUnderFileSizeLimit(1 << 20, [&] { WriteUniqueCommenters(CommentKind::Album, source, list); }),
              SaveOutcome::Threw);
    EXPECT_EQ(ReadBytes(list), "earlier\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"g-albums.csv", "small_g-albums.csv"}));
}

struct AsideCase {
    const char *path;
    std::vector<const char *> taken; // names already in the folder
    const char *expected;
};

TEST(SetAsideName, TheTimeGoesBeforeTheExtensionAndACopyNumberAfterIt) {
    const QDateTime moment(QDate(2026, 12, 13), QTime(2, 51, 46));
    const AsideCase cases[] = {
        {"club5-albums.csv", {}, "club5-albums.2026-12-13_02-51-46.csv"},
        {"small_club5-topics.csv", {}, "small_club5-topics.2026-12-13_02-51-46.csv"},
        {"album-1_2.csv",
         {"album-1_2.2026-12-13_02-51-46.csv", "album-1_2.2026-12-13_02-51-46-2.csv"},
         "album-1_2.2026-12-13_02-51-46-3.csv"},
        {"log", {}, "log.2026-12-13_02-51-46"},
    };
    for (const AsideCase &c : cases) {
        QTemporaryDir dir;
        for (const char *name : c.taken)
            WriteBytes(dir.filePath(QString::fromUtf8(name)), "x");
        EXPECT_EQ(SetAsideName(dir.filePath(QString::fromUtf8(c.path)), moment),
                  dir.filePath(QString::fromUtf8(c.expected)))
            << c.path;
    }
}

} // namespace
} // namespace quorrel::test
