// What both harvests share: unreadable elements, missing containers, stops, pages that fail to
// load, identifiers that cannot name a file, and files that cannot be written.

#include "SiteFixtures.h"

#include "harvest/AlbumHarvester.h"
#include "harvest/TopicHarvester.h"
#include "text/Error.h"
#include "text/SiteAddress.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

class BothKinds : public ::testing::TestWithParam<ItemKind> {
protected:
    ItemKind kind() const { return GetParam(); }
    std::string item() const { return PlainItem(kind()); }
};

TEST_P(BothKinds, UnreadableEntryIsSkippedWithItsMessageNotBuiltFromTheLastOne) {
    HarvestRig rig;
    ServePlain(rig, kind(), 3, {true, {PlainId(2)}});

    ASSERT_EQ(HarvestListed(rig, kind(), item()).outcome, HarvestOutcome::Complete);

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

// A page without the list: the album says so, the topic (a closed or deleted one) stays silent.
TEST_P(BothKinds, MissingContainerGivesAHeaderOnlyFileAndTheItemIsDone) {
    HarvestRig rig;
    rig.markPending(item());
    ServePlain(rig, kind(), 2, {false, {}});

    ASSERT_EQ(HarvestListed(rig, kind(), item()).outcome, HarvestOutcome::Complete);

    EXPECT_EQ(Column(rig.fileText(item()), 1), std::vector<std::string>{});
    EXPECT_EQ(rig.fileText(item()).rfind("№;Адрес", 0), 0u);
    EXPECT_EQ(rig.itemValue(item()), 0);
    const std::vector<std::string> expected =
        kind() == ItemKind::Album ? std::vector<std::string>{"Ошибка при обращении к элементу!|photos_container"}
                                  : std::vector<std::string>{};
    EXPECT_EQ(rig.shownUtf8(), expected);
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

            EXPECT_EQ(HarvestListed(rig, kind(), item()).outcome, HarvestOutcome::Stopped) << c.when;

            EXPECT_EQ(rig.fileExists(item()), existing) << c.when;
            EXPECT_EQ(rig.fileBytes(item()), before) << c.when;
            EXPECT_EQ(rig.itemValue(item()), 1) << c.when;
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

    EXPECT_EQ(HarvestListed(rig, kind(), item()).outcome, HarvestOutcome::Stopped);
    EXPECT_EQ(rig.fileBytes(item()), before);
    EXPECT_EQ(rig.itemValue(item()), 1);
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

        EXPECT_EQ(HarvestListed(rig, kind(), item()).outcome, HarvestOutcome::Failed) << failing;

        EXPECT_FALSE(rig.fileExists(item())) << failing;
        EXPECT_EQ(rig.itemValue(item()), 1) << failing;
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

        EXPECT_EQ(HarvestListed(rig, kind(), id).outcome, HarvestOutcome::Refused) << id;

        EXPECT_TRUE(rig.browser.opened.empty()) << id;
        EXPECT_EQ(rig.outputFileCount(), 0) << id;
        ASSERT_EQ(rig.shownUtf8().size(), 1u) << id;
        EXPECT_EQ(rig.shownUtf8()[0].substr(0, rig.shownUtf8()[0].find('|')), "Недопустимый идентификатор элемента!");
    }
}

TEST_P(BothKinds, FileThatCannotBeWrittenFailsAndTheItemStaysPending) {
    HarvestRig rig;
    rig.markPending(item());
    rig.settings.destFolder = rig.dir.filePath(QStringLiteral("missing")) + QLatin1Char('/');
    ServePlain(rig, kind(), 2);

    EXPECT_THROW(HarvestListed(rig, kind(), item()), Error);
    EXPECT_EQ(rig.itemValue(item()), 1);
}

INSTANTIATE_TEST_SUITE_P(, BothKinds, ::testing::Values(ItemKind::Album, ItemKind::Topic),
                         [](const auto &info) { return std::string(KindName(info.param)); });

} // namespace
} // namespace quorrel::test
