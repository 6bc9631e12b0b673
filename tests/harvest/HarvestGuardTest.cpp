// What both harvests share: unreadable elements, missing containers, stops, pages that fail to
// load, identifiers that cannot name a file, and files that cannot be written.

#include "SiteFixtures.h"

#include "harvest/ItemHarvest.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/SiteAddress.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

// Served entries: ids without their element, entries without an id, ids with unknown fields.
ServeOptions Served(std::set<std::string> missing, int unknownEntries = 0, std::set<std::string> unknownFields = {}) {
    ServeOptions options;
    options.missing = std::move(missing);
    options.unknownEntries = unknownEntries;
    options.unknownFields = std::move(unknownFields);
    return options;
}

class BothKinds : public ::testing::TestWithParam<ItemKind> {
protected:
    ItemKind kind() const { return GetParam(); }
    std::string item() const { return PlainItem(kind()); }
};

TEST_P(BothKinds, UnreadableEntryIsSkippedWithItsMessageNotBuiltFromTheLastOne) {
    HarvestRig rig;
    ServePlain(rig, kind(), 3, Served({PlainId(2)}));

    const HarvestResult result = HarvestListed(rig, kind(), item());

    EXPECT_EQ(result.outcome, ItemOutcome::Cut);
    EXPECT_EQ(result.rowsWritten, 2);
    EXPECT_EQ(FromCp1251(result.reason).toStdString(),
              "не удалось прочитать 1 из 3 записей, первая " + PlainElement(kind(), 2));
    const std::string text = rig.fileText(item());
    EXPECT_EQ(Column(text, 1), (std::vector<std::string>{"1", "3"}));
    const int nameColumn = kind() == ItemKind::Album ? 9 : 7;
    const std::vector<std::string> expectedNames = kind() == ItemKind::Album
                                                       ? std::vector<std::string>{"Автор 1", "Автор 3"}
                                                       : std::vector<std::string>{"Автор 3", "Автор 1"};
    EXPECT_EQ(Column(text, nameColumn), expectedNames);
    EXPECT_EQ(rig.shownUtf8(), std::vector<std::string>{"Ошибка при обращении к элементу!|" + PlainElement(kind(), 2)});
    EXPECT_EQ(rig.host.position, 3);
}

// Markup the harvest does not know, under a page that is the one expected: entries without
// their identifier, elements that cannot be read, entries whose every field comes out empty.
// What was read is saved as a cut list with the reason; when nothing was read, nothing is saved
// and the item stays pending. A list that is really empty stays complete.
TEST_P(BothKinds, MarkupDriftIsNeverACompleteList) {
    const std::string container = kind() == ItemKind::Album ? "photos_container" : "bt_rows";
    const std::string marker = kind() == ItemKind::Album ? "pv_comment-" : "id=post-";
    const auto noId = [&](int n, int of) {
        return "разметка списка изменилась: у " + std::to_string(n) + " из " + std::to_string(of) + " записей в " +
               container + " не найден идентификатор (" + marker + ")";
    };
    const auto emptyFields = [&](int n, int of, int first) {
        return "разметка записей изменилась: у " + std::to_string(n) + " из " + std::to_string(of) +
               " записей не найдены ни дата, ни текст, ни автор, первая " + PlainElement(kind(), first);
    };
    struct Case {
        const char *what;
        int plain;
        ServeOptions options;
        ItemOutcome outcome;
        int rows;
        int empty; // entries read with no field found: what the site check counts as missing
        std::string reason;
    };
    const Case cases[] = {
        {"no entries at all", 0, Served({}), ItemOutcome::Complete, 0, 0, ""},
        {"some entries without an id", 3, Served({}, 2), ItemOutcome::Cut, 3, 0, noId(2, 5)},
        {"every entry without an id", 0, Served({}, 3), ItemOutcome::Failed, 0, 0, noId(3, 3)},
        {"one entry's fields unknown", 3, Served({}, 0, {PlainId(2)}), ItemOutcome::Cut, 2, 1, emptyFields(1, 3, 2)},
        {"every entry's fields unknown", 2, Served({}, 0, {PlainId(1), PlainId(2)}), ItemOutcome::Failed, 0, 2,
         emptyFields(2, 2, 1)},
        {"no element can be read", 2, Served({PlainId(1), PlainId(2)}), ItemOutcome::Failed, 0, 0,
         "не удалось прочитать 2 из 2 записей, первая " + PlainElement(kind(), 1)},
        {"entries without an id and unknown fields", 2, Served({}, 1, {PlainId(2)}), ItemOutcome::Cut, 1, 1,
         noId(1, 3) + "; " + emptyFields(1, 2, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HarvestRig rig;
        rig.markPending(item());
        rig.writeFile(item(), Lines({"header", "earlier attempt"}));
        const QByteArray before = rig.fileBytes(item());
        ServePlain(rig, kind(), c.plain, c.options);

        const HarvestResult result = HarvestListed(rig, kind(), item());

        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.trouble, PageTrouble::None);
        EXPECT_EQ(result.rowsWritten, c.rows);
        EXPECT_EQ(result.rowsEmpty, c.empty);
        EXPECT_EQ(FromCp1251(result.reason).toStdString(), c.reason);
        if (c.outcome == ItemOutcome::Failed) {
            EXPECT_EQ(rig.fileBytes(item()), before);
            EXPECT_EQ(rig.markState(item()), MarkState::Pending);
        } else {
            EXPECT_EQ(Column(rig.fileText(item()), 1).size(), static_cast<std::size_t>(c.rows));
            EXPECT_EQ(rig.markState(item()), MarkState::Done);
        }
    }
}

// Rows left out by the exclusion list were read: a list of nothing else is complete, and one
// with drift besides is cut, not failed.
TEST_P(BothKinds, ExcludedRowsCountAsRead) {
    for (const bool drift : {false, true}) {
        HarvestRig rig;
        rig.settings.excludedUsers = "id1\r\nid2";
        ServePlain(rig, kind(), 2, Served({}, drift ? 1 : 0));

        const HarvestResult result = HarvestListed(rig, kind(), item());

        EXPECT_EQ(result.outcome, drift ? ItemOutcome::Cut : ItemOutcome::Complete) << drift;
        EXPECT_EQ(result.rowsWritten, 0);
        EXPECT_EQ(result.rowsExcluded, 2);
        EXPECT_TRUE(rig.fileExists(item()));
    }
}

// The page asked for did not come: something the site put in its place, or nothing at all (the
// engine's page gone, the window closing). Nothing is saved, not even a header, and an earlier
// attempt's file stays as it was.
TEST_P(BothKinds, APageInPlaceOfTheListIsNamedAndNothingIsSaved) {
    struct Case {
        const char *what;
        std::string text; // the page in place of the list page (UTF-8); none: the list page
        int errorStatus;
        bool goneWhileLoading; // the list page loads, and its document goes while the list loads
        bool stop;             // ... because the window closes
        ItemOutcome outcome;
        PageTrouble trouble;
        const char *heading;
        const char *reason = ""; // the result's reason (UTF-8); "": the worker words it
    };
    const char *const shown = "сайт прислал другую страницу: ";
    const char *const loaded = "Страница не загрузилась!";
    const char *const other = "Вместо страницы элемента пришла другая!";
    const Case cases[] = {
        {"captcha",
         "<body><div id=\"captcha\" class=\"captcha\"><form class=\"captcha_form\"><img id=\"captcha_img\" "
         "class=\"captcha_img\" src=\"/captcha.php?sid=1&amp;s=1\"><input type=\"hidden\" name=\"captcha_sid\" "
         "value=\"1\"><input type=\"text\" id=\"captcha_key\" name=\"captcha_key\">Введите код с картинки</form>"
         "</div></body>",
         0, false, false, ItemOutcome::Failed, PageTrouble::Captcha, other},
        {"429 page", "<body><h1>Слишком много запросов</h1></body>", 429, false, false, ItemOutcome::Failed,
         PageTrouble::RateLimit, loaded},
        {"429 without a page", "", 429, false, false, ItemOutcome::Failed, PageTrouble::RateLimit, loaded},
        {"server error", "<body><div class=\"error\">Внутренняя ошибка сервера.</div></body>", 500, false, false,
         ItemOutcome::Failed, PageTrouble::Error, loaded, "сайт ответил ошибкой HTTP 500"},
        {"sign-in wall", "<body><div class=\"group_closed\">Войдите, чтобы увидеть эту страницу.</div></body>", 0,
         false, false, ItemOutcome::Failed, PageTrouble::SignInWall, other},
        {"deleted item", "<body><div class=\"error\">Страница удалена.</div></body>", 0, false, false,
         ItemOutcome::Failed, PageTrouble::Error, other},
        // A page that only talks of a check, in a markup the harvest does not know, is no check.
        {"another markup",
         "<body><main class=\"Comments\"><p>captcha challenge</p></main><script>var captcha = 1;</script></body>", 0,
         false, false, ItemOutcome::Failed, PageTrouble::Error, other, "разметка сайта не та, что ожидалась"},
        {"blank page", "<head></head><body></body>", 0, false, false, ItemOutcome::Failed, PageTrouble::None, other},
        {"document gone while loading", "", 0, true, false, ItemOutcome::Failed, PageTrouble::None, other},
        {"window closed while loading", "", 0, true, true, ItemOutcome::Stopped, PageTrouble::None, other},
    };
    for (const Case &c : cases) {
        HarvestRig rig;
        rig.markPending(item());
        rig.writeFile(item(), Lines({"header", "earlier attempt"}));
        const QByteArray before = rig.fileBytes(item());
        ServePlain(rig, kind(), 2);
        const std::string listPage = SiteBase() + item() + (kind() == ItemKind::Album ? "?act=comments" : "");
        if (!c.goneWhileLoading) {
            FakePage replaced;
            replaced.text = Cp1251(c.text);
            replaced.errorStatus = c.errorStatus;
            rig.browser.pages[listPage] = replaced;
        }
        rig.loadMore.onCycle = [&] {
            rig.browser.noDocument = c.goneWhileLoading;
            rig.host.stop = c.stop;
        };

        const HarvestResult result = HarvestListed(rig, kind(), item());

        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.trouble, c.trouble) << c.what;
        if (*c.reason != '\0') {
            const std::string words = c.errorStatus != 0 ? c.reason : std::string(shown) + c.reason;
            EXPECT_EQ(result.reason, Cp1251(words)) << c.what;
        }
        EXPECT_EQ(rig.fileBytes(item()), before) << c.what;
        EXPECT_EQ(rig.markState(item()), MarkState::Pending) << c.what;
        // The site pushing back is seen when the page opens, before any wait for the list.
        EXPECT_EQ(rig.loadMore.elements.size(), c.goneWhileLoading ? 1u : 0u) << c.what;
        ASSERT_EQ(rig.shownUtf8().size(), 1u) << c.what;
        EXPECT_EQ(rig.shownUtf8()[0].substr(0, rig.shownUtf8()[0].find('|')), c.heading) << c.what;
    }
}

// Only the site hiding the load-more element says the list is whole; a cut list is saved and
// done all the same (the run decides whether to try it again). Left-out rows are counted apart.
TEST_P(BothKinds, TheOutcomeSaysHowTheListEndedAndCountsTheRows) {
    for (const CycleResult cycle : {CycleResult::Completed, CycleResult::Cut}) {
        HarvestRig rig;
        rig.markPending(item());
        rig.settings.excludedUsers = "id2";
        ServePlain(rig, kind(), 3);
        rig.loadMore.result = cycle;

        const HarvestResult result = HarvestListed(rig, kind(), item());

        EXPECT_EQ(result.outcome, cycle == CycleResult::Cut ? ItemOutcome::Cut : ItemOutcome::Complete);
        EXPECT_EQ(result.trouble, PageTrouble::None);
        EXPECT_EQ(result.rowsWritten, 2);
        EXPECT_EQ(result.rowsExcluded, 1);
        EXPECT_EQ(Column(rig.fileText(item()), 1).size(), 2u);
        EXPECT_EQ(rig.markState(item()), MarkState::Done);
    }
}

// A cut or failed item is harvested again within the run: the second attempt's file is what a
// single harvest would have written, byte for byte, without the first attempt's rows.
TEST_P(BothKinds, ASecondAttemptReplacesTheFirstOnesFile) {
    HarvestRig once;
    ServePlain(once, kind(), 3);
    ASSERT_EQ(HarvestListed(once, kind(), item()).outcome, ItemOutcome::Complete);

    HarvestRig rig;
    rig.markPending(item());
    ServePlain(rig, kind(), 2);
    rig.loadMore.result = CycleResult::Cut;
    ASSERT_EQ(HarvestListed(rig, kind(), item()).outcome, ItemOutcome::Cut);
    ServePlain(rig, kind(), 3);
    rig.loadMore.result = CycleResult::Completed;
    const HarvestResult retry = HarvestListed(rig, kind(), item());

    EXPECT_EQ(retry.outcome, ItemOutcome::Complete);
    EXPECT_EQ(retry.rowsWritten, 3);
    EXPECT_EQ(rig.fileBytes(item()), once.fileBytes(item()));
}

TEST_P(BothKinds, StopDuringLoadingOrRowsSavesNothingAndLeavesTheItemPending) {
    struct Case {
        const char *when;
        bool abandonCycle;
        int stopAfterPumps;
    } cases[] = {{"while loading", true, -1}, {"after the first row", false, 2}};
    for (const Case &c : cases) {
        for (const bool existing : {false, true}) {
            HarvestRig rig;
            rig.markPending(item());
            if (existing)
                rig.writeFile(item(), Lines({"header", "old row"}));
            const QByteArray before = rig.fileBytes(item());
            ServePlain(rig, kind(), 3);
            rig.loadMore.result = c.abandonCycle ? CycleResult::Abandoned : CycleResult::Completed;
            rig.host.stopAfterPumps = c.stopAfterPumps;

            EXPECT_EQ(HarvestListed(rig, kind(), item()).outcome, ItemOutcome::Stopped) << c.when;

            EXPECT_EQ(rig.fileExists(item()), existing) << c.when;
            EXPECT_EQ(rig.fileBytes(item()), before) << c.when;
            EXPECT_EQ(rig.markState(item()), MarkState::Pending) << c.when;
        }
    }
}

// A worker frozen after its last row may find its run over when it is let go: the question
// asked before the file is saved must keep the file as it was.
TEST_P(BothKinds, AStopFirstSeenAfterTheLastRowSavesNothing) {
    HarvestRig rig;
    rig.markPending(item());
    rig.writeFile(item(), Lines({"header", "old row"}));
    const QByteArray before = rig.fileBytes(item());
    ServePlain(rig, kind(), 3);
    const std::string lastRow = PlainId(3);
    rig.browser.onElementHtml = [&](const Element &element) {
        if (element.name.find(lastRow) != std::string::npos)
            rig.host.stop = true;
    };

    EXPECT_EQ(HarvestListed(rig, kind(), item()).outcome, ItemOutcome::Stopped);
    EXPECT_EQ(rig.fileBytes(item()), before);
    EXPECT_EQ(rig.markState(item()), MarkState::Pending);
}

TEST_P(BothKinds, PageThatFailsToLoadIsReportedAndNotMarkedDone) {
    std::vector<std::string> pages = {SiteBase() + item()};
    if (kind() == ItemKind::Album)
        pages.push_back(SiteBase() + item() + "?act=comments");
    for (const std::string &failing : pages) {
        HarvestRig rig;
        rig.markPending(item());
        ServePlain(rig, kind(), 2);
        rig.browser.pages[failing].failed = true;

        EXPECT_EQ(HarvestListed(rig, kind(), item()).outcome, ItemOutcome::Failed) << failing;

        EXPECT_FALSE(rig.fileExists(item())) << failing;
        EXPECT_EQ(rig.markState(item()), MarkState::Pending) << failing;
        EXPECT_EQ(rig.browser.opened.back().substr(0, failing.size()), failing);
        ASSERT_EQ(rig.shownUtf8().size(), 1u) << failing;
        EXPECT_EQ(rig.shownUtf8()[0].substr(0, rig.shownUtf8()[0].find('|')), "Страница не загрузилась!");
        EXPECT_TRUE(rig.loadMore.elements.empty()) << failing;
    }
}

TEST_P(BothKinds, IdentifierThatCannotNameAFileIsRefused) {
    const std::string prefix = kind() == ItemKind::Album ? "album-" : "topic-";
    for (const std::string &id : {prefix + "../x", "../" + prefix + "1_2", prefix + "1/2", prefix + "1\\2",
                                  prefix + "1\x01"
                                           "2",
                                  SiteBase() + "..", std::string()}) {
        HarvestRig rig;
        ServePlain(rig, kind(), 1);

        EXPECT_EQ(HarvestListed(rig, kind(), id).outcome, ItemOutcome::Refused) << id;

        EXPECT_TRUE(rig.browser.opened.empty()) << id;
        EXPECT_EQ(rig.outputFileCount(), 0) << id;
        ASSERT_EQ(rig.shownUtf8().size(), 1u) << id;
        EXPECT_EQ(rig.shownUtf8()[0].substr(0, rig.shownUtf8()[0].find('|')), "Недопустимый идентификатор элемента!");
    }
}

TEST_P(BothKinds, FileThatCannotBeWrittenFailsAndTheItemStaysPending) {
    HarvestRig rig;
    rig.markPending(item());
    rig.settings.outputFolder = rig.dir.filePath(QStringLiteral("missing")) + QLatin1Char('/');
    ServePlain(rig, kind(), 2);

    EXPECT_THROW(HarvestListed(rig, kind(), item()), Error);
    EXPECT_EQ(rig.markState(item()), MarkState::Pending);
}

INSTANTIATE_TEST_SUITE_P(, BothKinds, ::testing::Values(ItemKind::Album, ItemKind::Topic),
                         [](const auto &paramInfo) { return std::string(KindName(paramInfo.param)); });

} // namespace
} // namespace quorrel::test
