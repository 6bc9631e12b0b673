/*
 * Drives the album-comment harvest against a fake site and checks the written file, warnings,
 * store and browser calls against exact expectations. Row builds one expected data row for the
 * fixed album. Every field is quoted and followed by ';', the album address and photo page are
 * built from SiteBase(), and the fixture title is written with its quotes doubled. The
 * parameterised test runs once per HtmlForm, so both markup forms must give the same results. The
 * other tests pin the title source, excluded comments and both output encodings.
 */
#include "SiteFixtures.h"

#include "harvest/ItemHarvest.h"
#include "text/Cp1251.h"
#include "text/SiteAddress.h"

#include "store/RunProtocol.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

const std::string kAlbum = "album-1_2";
// Nine columns, in the order Row writes its fields.
const std::string kHeader = "№;Адрес альбома;Название альбома;Фотография;Страница фотографии;Дата коментария;"
                            "Коментарий;ID автора коментария;Автор коментария;";

std::string Row(const std::string &n, const std::string &photo, const std::string &photoId, const std::string &date,
                const std::string &text, const std::string &author, const std::string &name) {
    // A quote inside a field is written twice, so the title Летний "лагерь" 2012 appears as Летний
    // ""лагерь"" 2012. An empty photoId still yields the bare photo- page address.
    return "\"" + n + "\";\"" + SiteBase() + kAlbum + "\";\"Летний \"\"лагерь\"\" 2012\";\"" + photo + "\";\"" +
           SiteBase() + "photo-" + photoId + "\";\"" + date + "\";\"" + text + "\";\"" + author + "\";\"" + name +
           "\";";
}

class AlbumForms : public ::testing::TestWithParam<HtmlForm> {};

// Photos: straight after the link, behind another attribute, missing twice. Authors: the three
// picture markers, then twice none (the link path stands in). A file already there is an earlier
// attempt at the item in this run: it gives way to the new one.
TEST_P(AlbumForms, CommentsAreWrittenInPageOrderWithPhotosAndAuthorsInPlaceOfAnEarlierAttempt) {
    HarvestRig rig;
    rig.markPending(kAlbum);
    // The stale file holds a header and one row. The expectation below lists only the new rows, so
    // that file must be replaced, not extended.
    rig.writeFile(kAlbum, Lines({kHeader, "\"1\";\"earlier attempt\";"}));
    const std::string noPicture = "https://vk.com/images/camera_50.png";
    const std::vector<FakeComment> comments = {
        {"1_500", DirectPhoto("1_100", "https://sun9.userapi.com/c1/x100.jpg"), "https://pp.userapi.com/u/u5/e_ab.jpg",
         "id5", "Пётр Сидоров", "сегодня в 9:15", "Отличное фото; \"класс\""},
        {"1_501", StyledPhoto("1_101", "https://sun9.userapi.com/c1/x101.jpg?size=75"),
         "http://" + SiteHost() + "/u6/e_cd.jpg", "id6", "Анна", "вчера в 21:05", "Второй"},
        {"1_502", "", "https://cs7.userapi.com/u7/d_ef.jpg", "id7", "Олег", "12 дек 2012 в 18:40", "Третий"},
        {"1_503", "", noPicture, "id8", "Мария", "12 дек 2012", "Четвёртый"},
        {"1_504", DirectPhoto("1_104", "https://sun9.userapi.com/c1/x104.jpg"), noPicture, "club9", "Клуб",
         "12 дек 2012", "Пятый"},
    };
    ServeAlbum(rig, GetParam(), kAlbum, "Комментарии к фотографиям Летний \"лагерь\" 2012 | ВКонтакте", comments);

    EXPECT_EQ(HarvestListedItem(rig.services, rig.settings, CommentKind::Album, SiteBase() + kAlbum).outcome,
              ItemOutcome::Complete);

    // In the first text, ';' becomes ',' and the quotes vanish. "сегодня" and "вчера" become
    // consecutive absolute days. Comments without a photo leave the photo empty. Ids from picture
    // markers are bare digits, while the last two keep their link paths "id8" and "club9".
    EXPECT_EQ(
        rig.fileText(kAlbum),
        Lines({kHeader,
               Row("1", "https://sun9.userapi.com/c1/x100.jpg", "1_100", "5 янв 2013 в 9:15", "Отличное фото, класс",
                   "5", "Пётр Сидоров"),
               Row("2", "https://sun9.userapi.com/c1/x101.jpg", "1_101", "4 янв 2013 в 21:05", "Второй", "6", "Анна"),
               Row("3", "", "", "12 дек 2012 в 18:40", "Третий", "7", "Олег"),
               Row("4", "", "", "12 дек 2012", "Четвёртый", "id8", "Мария"),
               Row("5", "https://sun9.userapi.com/c1/x104.jpg", "1_104", "12 дек 2012", "Пятый", "club9", "Клуб")}));
    // One warning of each kind, for the first comment that lacks the value.
    EXPECT_EQ(rig.reporter.shown, (std::vector<std::pair<std::string, std::string>>{
                                      {Cp1251("Ошибка поиска фотографии пользователя!"),
                                       Cp1251(InForm(GetParam(), CommentHtml(comments[2])))},
                                      {Cp1251("Ошибка поиска идентификатора пользователя!"),
                                       Cp1251(InForm(GetParam(), CommentHtml(comments[3])))}}));
    EXPECT_EQ(rig.markState(kAlbum), MarkState::Done);
    // First the album page opens, then its comments page with the load-more anchor. The load-more
    // element, its 100 ms pause and one scroll of 10 are each recorded once.
    EXPECT_EQ(rig.browser.opened,
              (std::vector<std::string>{SiteBase() + kAlbum, SiteBase() + kAlbum + "?act=comments#photos_load_more"}));
    EXPECT_EQ(rig.loadMore.elements, std::vector<std::string>{"photos_load_more"});
    EXPECT_EQ(rig.loadMore.pauses, std::vector<int>{100});
    EXPECT_EQ(rig.browser.scrollsUnderCursor, std::vector<int>{10});
    // Progress reaches 5 of 5, one step per comment. The sleep total is the 100 ms pause plus 250
    // ms per comment.
    EXPECT_EQ(rig.host.maximum, 5);
    EXPECT_EQ(rig.host.position, 5);
    EXPECT_EQ(rig.host.sleptMs, 100 + 5 * 250);
}

// Each instance is named by FormName of its form.
INSTANTIATE_TEST_SUITE_P(BothForms, AlbumForms, ::testing::Values(HtmlForm::Engine, HtmlForm::Legacy),
                         [](const auto &paramInfo) { return std::string(FormName(paramInfo.param)); });

// The title is text: references resolved, also the damaged ones an older store may hold. One read
// from the page is stored when none is (an item given by its identifier), never over one that is.
TEST(AlbumHarvest, TitleComesFromThePageTitleElseFromTheStore) {
    // Fields: the page's title text, the title stored before the run (empty means none is stored),
    // the expected title column and the stored title afterwards.
    struct Case {
        std::string pageTitle, stored, expected, storedAfter;
    } cases[] = {
        {"Комментарии к фотографиям \t Летний лагерь  | ВКонтакте", "Из списка", "Летний лагерь", "Из списка"},
        {"Ошибка | ВКонтакте", "Из списка", "Из списка", "Из списка"},
        {"", "Из списка", "Из списка", "Из списка"},
        {"", "", "", ""},
        {"Комментарии к фотографиям Tom &amp; Jerry &#39;2&#39; | ВКонтакте", "", "Tom & Jerry '2'", "Tom & Jerry '2'"},
        {"", "Лето &amp, море", "Лето & море", "Лето &amp, море"},
    };
    // "Ошибка | ВКонтакте" lacks the album marker, so the stored title is used. The damaged
    // "&amp," is resolved in the file but stays as it was in the store.
    for (const Case &c : cases) {
        HarvestRig rig;
        if (!c.stored.empty())
            rig.storeTitle(kAlbum, c.stored);
        ServeAlbum(rig, HtmlForm::Legacy, kAlbum, c.pageTitle,
                   {{"1_500", DirectPhoto("1_100", "https://sun9.userapi.com/x.jpg"),
                     "https://pp.userapi.com/u/u5/e_ab.jpg", "id5", "Пётр", "12 дек 2012", "Текст"}});
        // The item is given by its bare identifier, not a full address.
        ASSERT_EQ(HarvestListedItem(rig.services, rig.settings, CommentKind::Album, kAlbum).outcome,
                  ItemOutcome::Complete);
        // Column 3 is the title; with one comment there is one data row.
        EXPECT_EQ(Column(rig.fileText(kAlbum), 3), std::vector<std::string>{c.expected}) << c.pageTitle;
        // The store keeps titles in Windows-1251, so the expected one is converted.
        EXPECT_EQ(RunProtocol(*rig.store).title(kAlbum), Cp1251(c.storedAfter)) << c.pageTitle;
    }
}

TEST(AlbumHarvest, ExcludedCommentsLeaveGapsInTheNumbering) {
    HarvestRig rig;
    // The exclusion is a full profile address; only the first comment's author matches it.
    rig.settings.excludedUsers = SiteBase() + "id123";
    ServeAlbum(rig, HtmlForm::Engine, kAlbum, "",
               {{"1_1", "", "https://vk.com/images/camera_50.png", "id123", "А", "d", "t"},
                {"1_2", "", "https://pp.userapi.com/u/u1234/e_a.jpg", "anna", "Б", "d", "t"},
                {"1_3", "", "https://pp.userapi.com/u/u23/e_a.jpg", "petr", "В", "d", "t"}});
    ASSERT_EQ(HarvestListedItem(rig.services, rig.settings, CommentKind::Album, kAlbum).outcome, ItemOutcome::Complete);
    // The excluded comment keeps its number, so the rows start at 2.
    EXPECT_EQ(Column(rig.fileText(kAlbum), 1), (std::vector<std::string>{"2", "3"}));
    // Progress and sleeps still count the excluded comment: position 3 and 3 × 250 ms.
    EXPECT_EQ(rig.host.position, 3);
    EXPECT_EQ(rig.host.sleptMs, 100 + 3 * 250);
}

// The page's text reaches the file whole: a UTF-8 file (one mark at its top) keeps every
// character of the title, the text and the name; a Windows-1251 file writes "?" for those it
// lacks and counts the rows that lost one (an excluded row is not counted). The store keeps the
// title in Windows-1251.
TEST(AlbumHarvest, ThePageTextKeepsEveryCharacterInAUtf8FileAndLossyRowsAreCountedInAWindows1251One) {
    // Its Czech letters and emoji are missing from Windows-1251; each becomes one "?", the emoji
    // included, as the stored "?esk? r?j ?" shows.
    const std::string title = "Český ráj 🌄";
    for (const OutputEncoding encoding : {OutputEncoding::Utf8, OutputEncoding::Cp1251}) {
        const bool utf8 = encoding == OutputEncoding::Utf8;
        SCOPED_TRACE(utf8 ? "utf-8" : "windows-1251");
        HarvestRig rig;
        rig.settings.encoding = encoding;
        rig.settings.excludedUsers = SiteBase() + "id123";
        ServeAlbum(rig, HtmlForm::Engine, kAlbum, "Комментарии к фотографиям " + title + " | ВКонтакте",
                   {{"1_1", "", "https://pp.userapi.com/u/u1/e_a.jpg", "anna", "Анна", "12 дек 2012", "Ёлка"},
                    {"1_2", "", "https://vk.com/images/camera_50.png", "id123", "Б", "d", "🎄"},
                    {"1_3", "", "https://pp.userapi.com/u/u3/e_a.jpg", "jiri", "Jiří", "Вчера в 9:00", "Снег ❄"}});

        const HarvestResult result = HarvestListedItem(rig.services, rig.settings, CommentKind::Album, kAlbum);

        EXPECT_EQ(result.rowsWritten, 2);
        EXPECT_EQ(result.rowsLossy, utf8 ? 0 : 2); // the title is on every row
        EXPECT_EQ(RunProtocol(*rig.store).title(kAlbum), "?esk? r?j ?");
        // Rows end in CRLF, and row 2 is missing because it was excluded. Row hardcodes the
        // fixture title, so the loop below swaps in this test's title.
        std::string text = kHeader + "\r\n" + Row("1", "", "", "12 дек 2012", "Ёлка", "1", "Анна") + "\r\n" +
                           Row("3", "", "", "4 янв 2013 в 9:00", "Снег ❄", "3", "Jiří") + "\r\n";
        const std::string fixtureTitle = "Летний \"\"лагерь\"\" 2012";
        // at is not advanced after a replacement. That is enough because the new title does not
        // contain the fixture title, so the next search finds the next row's copy.
        for (std::size_t at = text.find(fixtureTitle); at != std::string::npos; at = text.find(fixtureTitle, at))
            text.replace(at, fixtureTitle.size(), title);
        // The UTF-8 file starts with the three byte-order-mark bytes. The Windows-1251 file is the
        // same text converted.
        EXPECT_EQ(rig.fileBytes(kAlbum).toStdString(), utf8 ? "\xEF\xBB\xBF" + text : Cp1251(text));
    }
}

} // namespace
} // namespace quorrel::test
