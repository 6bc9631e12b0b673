/*
 * Tests harvesting a topic into its output file. Each test serves a fake topic page on a
 * HarvestRig, runs the harvest and compares the written file, the item's mark, the stored title
 * and the rig's browser, gauge and pause records. The first test runs once for each HTML form
 * through a parameterized suite, and the others each pick one form. Expected rows are built with
 * Row under the fixed header kHeader, and Column pulls a single field out of a written file.
 */
#include "SiteFixtures.h"

#include "harvest/ItemHarvest.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include "store/RunProtocol.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

const std::string kTopic = "topic-2_3";
// The header line every topic file starts with. It ends in a semicolon, like each row.
const std::string kHeader =
    "№;Адрес обсуждения;Название темы;Дата коментария;Коментарий;ID автора коментария;Автор коментария;";

// Each field is quoted and followed by a semicolon. The second field is always the full address of
// kTopic.
std::string Row(const std::string &n, const std::string &title, const std::string &date, const std::string &text,
                const std::string &author, const std::string &name) {
    return "\"" + n + "\";\"" + SiteBase() + kTopic + "\";\"" + title + "\";\"" + date + "\";\"" + text + "\";\"" +
           author + "\";\"" + name + "\";";
}

// Parameterized on HtmlForm, so each TEST_P runs once with the engine form and once with the
// legacy form.
class TopicForms : public ::testing::TestWithParam<HtmlForm> {};

// A file already there is an earlier attempt at the item in this run: it gives way to the new one.
TEST_P(TopicForms, PostsEndUpNumberedFromTheLastListedInPlaceOfAnEarlierAttempt) {
    HarvestRig rig;
    rig.markPending(kTopic);
    rig.writeFile(kTopic, Lines({kHeader, "\"1\";\"earlier attempt\";"}));
    ServeTopic(
        rig, GetParam(), kTopic, " Правила клуба ",
        {{"2_10", "https://pp.userapi.com/u/u10/e_a.jpg", "id10", "Иван Петров", "сегодня в 9:15", "Привет; \"всем\""},
         {"2_11", "https://vk.com/images/camera_50.png", "durov", "Павел", "Вчера в 23:59", "Второй пост &amp; ещё"},
         {"2_12", "https://pp.userapi.com/u/u12/e_c.jpg", "id12", "Сергей", "12 дек 2012 в 18:40", "Третий"}});

    // The worker hands the identifier over as pasted, address and all.
    EXPECT_EQ(HarvestListedItem(rig.services, rig.settings, CommentKind::Topic, SiteBase() + kTopic).outcome,
              ItemOutcome::Complete);

    // The posts come out in reverse order, so the last listed (2_12) is row 1. Relative dates are
    // turned into full dates. A semicolon in the text becomes a comma, so "&amp;" ends as "&amp,".
    // Quotes are dropped. The title is trimmed, "id10" gives the author number 10, and "durov" is
    // kept as it stands.
    EXPECT_EQ(rig.fileText(kTopic),
              Lines({kHeader, Row("1", "Правила клуба", "12 дек 2012 в 18:40", "Третий", "12", "Сергей"),
                     Row("2", "Правила клуба", "4 янв 2013 в 23:59", "Второй пост &amp, ещё", "durov", "Павел"),
                     Row("3", "Правила клуба", "5 янв 2013 в 9:15", "Привет, всем", "10", "Иван Петров")}));
    EXPECT_EQ(rig.markState(kTopic), MarkState::Done);
    // The topic is opened once, with the "#bt_load_more" fragment added to its address.
    EXPECT_EQ(rig.browser.opened, std::vector<std::string>{SiteBase() + kTopic + "#bt_load_more"});
    EXPECT_EQ(rig.loadMore.elements, std::vector<std::string>{"bt_load_more"});
    // A 100 ms pause is expected around the load-more step, matching the 100 in sleptMs below.
    EXPECT_EQ(rig.loadMore.pauses, std::vector<int>{100});
    // The gauge's range and its final position both equal the count of posts.
    EXPECT_EQ(rig.host.maximum, 3);
    EXPECT_EQ(rig.host.position, 3);
    // One 100 ms load-more pause, then 250 ms for each of the three posts.
    EXPECT_EQ(rig.host.sleptMs, 100 + 3 * 250);
    EXPECT_TRUE(rig.reporter.shown.empty());
}

// Each instance is named by FormName, so a failure shows which form it ran under.
INSTANTIATE_TEST_SUITE_P(BothForms, TopicForms, ::testing::Values(HtmlForm::Engine, HtmlForm::Legacy),
                         [](const auto &paramInfo) { return std::string(FormName(paramInfo.param)); });

// Cases: a title on the page wins over a stored one and does not overwrite it. An empty page title
// falls back to the stored title. With neither, the column is empty. A page title with an entity
// is decoded and stored when nothing was stored before.
TEST(TopicHarvest, TitleFallsBackToTheStoredOne) {
    struct Case {
        std::string onPage, stored, expected, storedAfter;
    } cases[] = {{"Правила", "Из списка", "Правила", "Из списка"},
                 {"", "Из списка", "Из списка", "Из списка"},
                 {"", "", "", ""},
                 {"Вопросы &amp; ответы", "", "Вопросы & ответы", "Вопросы & ответы"}};
    for (const Case &c : cases) {
        HarvestRig rig;
        if (!c.stored.empty())
            rig.storeTitle(kTopic, c.stored);
        ServeTopic(rig, HtmlForm::Legacy, kTopic, c.onPage,
                   {{"2_10", "https://pp.userapi.com/u/u10/e_a.jpg", "id10", "Иван", "12 дек 2012", "Текст"}});
        ASSERT_EQ(HarvestListedItem(rig.services, rig.settings, CommentKind::Topic, kTopic).outcome,
                  ItemOutcome::Complete);
        EXPECT_EQ(Column(rig.fileText(kTopic), 3), std::vector<std::string>{c.expected}) << c.onPage << "/" << c.stored;
        // The store keeps titles in CP1251, so the expected value is converted before comparing.
        EXPECT_EQ(RunProtocol(*rig.store).title(kTopic), Cp1251(c.storedAfter)) << c.onPage;
    }
}

// Authors: link id123 without a picture number; numbers 12 and 23 (inside "id123"); 1234; link
// id45. The page lists them in this order, so they get the numbers 5 down to 1, and the file
// shows them the other way round. A line of the exclusion names one person whole.
TEST(TopicHarvest, ExclusionLeavesOutThePeopleItsLinesName) {
    // Worked traces: "id123" leaves out only 2_1 (number 5). "12" together with the full address
    // of id23 leaves out 2_2 and 2_3 (numbers 4 and 3). Blank lines and padding are ignored, so
    // "anna" and "id45" leave out numbers 2 and 1. "ann" and "id4" match nobody, because a line
    // must name a person whole.
    struct Case {
        std::string excludedUsers;
        std::vector<std::string> kept;
    } cases[] = {
        {"id123", {"1", "2", "3", "4"}},
        {SiteBase() + "id123", {"1", "2", "3", "4"}},
        {"12\r\n" + SiteBase() + "id23", {"1", "2", "5"}},
        {"anna\r\n\r\n  id45 \r\n", {"3", "4", "5"}},
        {"ann\r\nid4", {"1", "2", "3", "4", "5"}},
        {"", {"1", "2", "3", "4", "5"}},
    };
    const auto avatar = [](const std::string &n) { return "https://pp.userapi.com/u/u" + n + "/e_a.jpg"; };
    for (const Case &c : cases) {
        HarvestRig rig;
        rig.settings.excludedUsers = c.excludedUsers;
        ServeTopic(rig, HtmlForm::Engine, kTopic, "Тема",
                   {{"2_1", "https://vk.com/images/camera_50.png", "id123", "А", "d", "t"},
                    {"2_2", avatar("12"), "ivan", "Б", "d", "t"},
                    {"2_3", avatar("23"), "petr", "В", "d", "t"},
                    {"2_4", avatar("1234"), "anna", "Г", "d", "t"},
                    {"2_5", "https://vk.com/images/camera_50.png", "id45", "Д", "d", "t"}});
        const HarvestResult result = HarvestListedItem(rig.services, rig.settings, CommentKind::Topic, kTopic);
        ASSERT_EQ(result.outcome, ItemOutcome::Complete);
        const std::string text = rig.fileText(kTopic);
        EXPECT_EQ(Column(text, 1), c.kept) << c.excludedUsers;
        // Every post that is left out counts in rowsExcluded.
        EXPECT_EQ(result.rowsExcluded, 5 - static_cast<int>(c.kept.size())) << c.excludedUsers;
        // Left-out posts still take their pause and move the gauge.
        EXPECT_EQ(rig.host.position, 5);
        EXPECT_EQ(rig.host.sleptMs, 100 + 5 * 250);
    }
}

// With ExistingFile::Replace the earlier file is overwritten, not taken as an earlier attempt.
// With ItemMark::LeavePending the item stays pending after it completes.
TEST(TopicHarvest, FreshHarvestStartsOverAndNeedNotMarkTheItem) {
    HarvestRig rig;
    rig.markPending(kTopic);
    rig.settings.withCity = true;
    rig.writeFile(kTopic, Lines({kHeader, "\"1\";\"earlier run\";"}));
    ServeTopic(rig, HtmlForm::Engine, kTopic, "Тема",
               {{"2_10", "https://pp.userapi.com/u/u10/e_a.jpg", "id10", "Иван", "12 дек 2012", "Текст"}});

    ASSERT_EQ(HarvestItem(rig.services, rig.settings, CommentKind::Topic, kTopic, ExistingFile::Replace,
                          ItemMark::LeavePending)
                  .outcome,
              ItemOutcome::Complete);

    // withCity adds a city column to the header.
    EXPECT_EQ(rig.fileText(kTopic),
              Lines({kHeader + "Город автора коментария;", Row("1", "Тема", "12 дек 2012", "Текст", "10", "Иван")}));
    EXPECT_EQ(rig.markState(kTopic), MarkState::Pending);
}

} // namespace
} // namespace quorrel::test
