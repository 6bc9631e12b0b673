// The wizard against a fake main window: pages, buttons, list building, collecting, closing.

#include "ui/LabeledEdit.h"
#include "ui/MessageBox.h"
#include "ui/TfWizard.h"
#include "ui/WizardHost.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace quorrel;

namespace {

// The main window as the wizard sees it. Its lists come from the "site" when the wizard asks
// for them; `running` is the window's running look (wait panel shown, run buttons disabled).
struct FakeHost : WizardHost {
    TfWizard *wizard = nullptr;
    QString mainLogin = QStringLiteral("me@example.org");
    QString mainPassword = QStringLiteral("s3cret");
    QString mainCommunity = QStringLiteral("club42");
    QStringList albumTitles = {"A1", "A2", "A3", "A4", "A5"};
    QStringList albumIdList = {"album-1_1", "album-1_2", "album-1_3", "album-1_4", "album-1_5"};
    QStringList topicTitles = {"T1", "T2"};
    QStringList topicIdList = {"topic-1_7", "topic-1_8"};
    bool buildSucceeds = true;
    bool finishesWizard = true;          // the window stops the timer and enables the buttons
    std::function<void()> whileBuilding; // runs inside the building, before the running look

    QStringList calls;
    bool running = false;
    bool collectAlbums = false, collectTopics = false;
    QStringList memo4, memo5;
    // Seen inside the building and at the start of the run.
    int pageWhileBuilding = -1;
    bool buttonsEnabledWhileBuilding = true;
    bool timerActiveWhileBuilding = false;
    bool wizardVisibleAtRun = true;

    QString login() const override { return mainLogin; }
    QString password() const override { return mainPassword; }
    QString community() const override { return mainCommunity; }
    void setSignIn(const QString &l, const QString &p) override {
        mainLogin = l;
        mainPassword = p;
        calls << "setSignIn";
    }
    void setCommunity(const QString &c) override {
        mainCommunity = c;
        calls << "setCommunity";
    }
    void collectWholeCommunity() override {
        collectAlbums = collectTopics = true;
        memo4.clear();
        memo5.clear();
        calls << "collectWholeCommunity";
    }
    bool buildCatalogue() override {
        calls << "buildCatalogue";
        pageWhileBuilding = wizard->PageControl1->currentIndex();
        buttonsEnabledWhileBuilding = wizard->Button1->isEnabled() || wizard->Button3->isEnabled();
        timerActiveWhileBuilding = wizard->Timer1->isActive();
        if (whileBuilding)
            whileBuilding();
        running = true;
        wizard->setAlbumLines(albumTitles);
        wizard->setTopicLines(topicTitles);
        if (!buildSucceeds)
            running = false;
        if (finishesWizard)
            wizard->catalogueFinished();
        return buildSucceeds;
    }
    QStringList albumIds() const override { return albumIdList; }
    QStringList topicIds() const override { return topicIdList; }
    void addAlbumSelection(bool collect, const QStringList &ids) override {
        collectAlbums = collect;
        memo4 << ids;
        calls << "addAlbumSelection";
    }
    void addTopicSelection(bool collect, const QStringList &ids) override {
        collectTopics = collect;
        memo5 << ids;
        calls << "addTopicSelection";
    }
    void startRun() override {
        wizardVisibleAtRun = wizard->isVisible();
        running = true;
        calls << "startRun";
    }
    void restoreMainWindow() override {
        running = false;
        calls << "restoreMainWindow";
    }
};

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::setTestMode(true);
        host.wizard = &wizard;
        wizard.setHost(&host);
    }
    void TearDown() override { MessageBox::setTestMode(false); }

    // Opens the wizard and runs script inside its modal loop; a wizard still open afterwards is
    // closed with its close box. False when the script never ran.
    bool show(const std::function<void()> &script) {
        bool ran = false;
        QTimer::singleShot(0, &wizard, [&] {
            ran = true;
            script();
            if (wizard.isVisible())
                wizard.close();
        });
        wizard.MyShow();
        return ran;
    }

    int page() const { return wizard.PageControl1->currentIndex(); }

    // Forward or back until the page is reached; forward from the first page lands on the third.
    void goTo(int target) {
        if (target == 1 && page() == 0)
            wizard.Button1->click();
        while (page() < target)
            wizard.Button1->click();
        while (page() > target)
            wizard.Button3->click();
    }

    static QList<int> ticked(const QListWidget *list) {
        QList<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                rows << i;
        return rows;
    }

    FakeHost host;
    TfWizard wizard;
};

TEST_F(WizardTest, LooksAsDesigned) {
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Помощник"));
    EXPECT_EQ(wizard.size(), QSize(717, 416));
    EXPECT_EQ(wizard.minimumSize(), wizard.maximumSize());

    const struct {
        QString shown;
        QString expected;
    } texts[] = {
        {wizard.Label9->text(), "Добро пожаловать в функцию \"Помощник\" для программы \n\"Quorrel\"!"},
        {wizard.Label1->text(), "Введите ваш пароль и логин для сайта, если группа открытая то можно не вводить"},
        {wizard.LabeledEdit5->label()->text(), "Телефон или e-mail:"},
        {wizard.LabeledEdit6->label()->text(), "Пароль:"},
        {wizard.LabeledEdit1->label()->text(), "Адрес группы:"},
        {wizard.Label2->text(), "Идет построение списков альбомов и обсуждений..."},
        {wizard.Label3->text(), "Отметьте альбомы для сбора коменатриев"},
        {wizard.Label4->text(), "Отметьте обсуждения для сбора коменатриев"},
        {wizard.CheckBox1->text(), "Все"},
        {wizard.CheckBox2->text(), "Все"},
        {wizard.Button3->text(), "Назад"},
        {wizard.Button1->text(), "Вперед"},
    };
    for (const auto &t : texts)
        EXPECT_EQ(t.shown, t.expected);

    const QStringList instructions = wizard.Label8->text().split(QLatin1Char('\n'));
    const QStringList expected = {
        "После нажатия на кнопку \"Собрать\", появится два окна,",
        "сначала окно выбора директории, куда будут сформированы файлы с комментариями",
        "потом окно выбора количества потоков (для ускорения процесса сбора)",
        "",
        "Так как программа работает с задержками (чтобы сайт не нагружать), ",
        "может показаться, что программа зависла, постарайтесь дождаться ",
        "окончания процесса сбора.",
        "",
        "После завершения обработки в указанной папке будут созданны файлы с расширением CSV, для "
        "открытия которых можно использовать блокнот или Excel",
    };
    EXPECT_EQ(instructions, expected);

    const QWidget *pages[] = {wizard.TabSheet1, wizard.TabSheet2, wizard.TabSheet3, wizard.TabSheet4,
                              wizard.TabSheet8};
    ASSERT_EQ(wizard.PageControl1->count(), TfWizard::kPageCount);
    for (int i = 0; i < TfWizard::kPageCount; ++i)
        EXPECT_EQ(wizard.PageControl1->widget(i), pages[i]) << i;
    EXPECT_EQ(wizard.ProgressBar1->minimum(), 0);
    EXPECT_EQ(wizard.ProgressBar1->maximum(), 10);
    EXPECT_EQ(wizard.Timer1->interval(), 1000);
    EXPECT_FALSE(wizard.Timer1->isActive());

    // Reachable by name: every control that takes input or shows a caption.
    const QWidget *controls[] = {wizard.LabeledEdit5->edit(), wizard.LabeledEdit6->edit(),
                                 wizard.LabeledEdit1->edit(), wizard.ProgressBar1, wizard.CheckListBox1,
                                 wizard.CheckBox1, wizard.CheckListBox2, wizard.CheckBox2,
                                 wizard.Button1, wizard.Button3, wizard.Label8, wizard.Label9};
    for (const QWidget *control : controls)
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
}

TEST_F(WizardTest, PasswordIsNeverShownInClear) {
    QString displayed;
    ASSERT_TRUE(show([&] { displayed = wizard.LabeledEdit6->edit()->displayText(); }));
    EXPECT_EQ(wizard.LabeledEdit6->text(), host.mainPassword);
    EXPECT_EQ(wizard.LabeledEdit6->edit()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(displayed.contains(host.mainPassword));
}

TEST_F(WizardTest, OpensOnTheFirstPageWhateverWasShownLast) {
    for (int last = 0; last < TfWizard::kPageCount; ++last) {
        SCOPED_TRACE(last);
        ASSERT_TRUE(show([&] {
            goTo(last);
            ASSERT_EQ(page(), last);
            wizard.ProgressBar1->setValue(7);
            wizard.Timer1->start();
        }));
        host.mainLogin = QStringLiteral("login%1").arg(last);
        host.mainCommunity = QStringLiteral("club%1").arg(last);
        ASSERT_TRUE(show([&] {
            EXPECT_EQ(page(), 0);
            EXPECT_FALSE(wizard.Button3->isEnabled());
            EXPECT_TRUE(wizard.Button1->isEnabled());
            EXPECT_EQ(wizard.Button1->text(), QStringLiteral("Вперед"));
            EXPECT_FALSE(wizard.Timer1->isActive());
            EXPECT_EQ(wizard.ProgressBar1->value(), 0);
            EXPECT_EQ(wizard.LabeledEdit5->text(), host.mainLogin);
            EXPECT_EQ(wizard.LabeledEdit6->text(), host.mainPassword);
            EXPECT_EQ(wizard.LabeledEdit1->text(), host.mainCommunity);
        }));
    }
}

TEST_F(WizardTest, ForwardFromTheFirstPageBuildsTheListsOnceAndShowsTheAlbums) {
    ASSERT_TRUE(show([&] {
        wizard.LabeledEdit5->setText(QStringLiteral("other"));
        wizard.LabeledEdit6->setText(QStringLiteral("pw"));
        wizard.LabeledEdit1->setText(QStringLiteral("https://vk.com/club7"));
        host.calls.clear();
        wizard.Button1->click();
        EXPECT_EQ(page(), 2);
        EXPECT_TRUE(wizard.Button1->isEnabled());
        EXPECT_TRUE(wizard.Button3->isEnabled());
        EXPECT_FALSE(wizard.Timer1->isActive());
        EXPECT_EQ(wizard.CheckListBox1->count(), 5);
        EXPECT_EQ(wizard.CheckListBox2->count(), 2);
    }));
    EXPECT_EQ(host.calls, QStringList({"setSignIn", "setCommunity", "collectWholeCommunity", "buildCatalogue",
                                       "restoreMainWindow"}));
    EXPECT_EQ(host.pageWhileBuilding, 1);
    EXPECT_FALSE(host.buttonsEnabledWhileBuilding);
    EXPECT_TRUE(host.timerActiveWhileBuilding);
    EXPECT_EQ(host.mainLogin, QStringLiteral("other"));
    EXPECT_EQ(host.mainPassword, QStringLiteral("pw"));
    EXPECT_EQ(host.mainCommunity, QStringLiteral("https://vk.com/club7"));
    EXPECT_TRUE(MessageBox::takeShown().empty());
}

TEST_F(WizardTest, ABuildingThatFailsOrEndsEarlyStillLeavesLiveButtons) {
    const struct {
        bool succeeds;
        bool windowFinishes;
        size_t boxes;
    } cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 0}, {false, false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.succeeds << c.windowFinishes);
        host.buildSucceeds = c.succeeds;
        host.finishesWizard = c.windowFinishes;
        ASSERT_TRUE(show([&] {
            wizard.Button1->click();
            // The user has been told why the lists are empty before seeing them.
            const auto boxes = MessageBox::takeShown();
            ASSERT_EQ(boxes.size(), c.boxes);
            if (c.boxes) {
                EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
            }
            EXPECT_EQ(page(), 2);
            EXPECT_TRUE(wizard.Button1->isEnabled());
            EXPECT_TRUE(wizard.Button3->isEnabled());
            EXPECT_FALSE(wizard.Timer1->isActive());
        }));
    }
}

TEST_F(WizardTest, ClosedWhileTheListsAreBuiltGivesTheWindowBack) {
    // The close comes before the building shows its running look; the user then tries to
    // reopen the wizard while the building still runs underneath.
    host.whileBuilding = [&] {
        wizard.close();
        wizard.MyShow();
    };
    ASSERT_TRUE(show([&] { wizard.Button1->click(); }));
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_FALSE(host.running);
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(host.calls.endsWith("restoreMainWindow"));
    EXPECT_TRUE(MessageBox::takeShown().empty());
}

TEST_F(WizardTest, TheLastPageCollectsAndGoingBackRestoresForward) {
    ASSERT_TRUE(show([&] {
        goTo(4);
        EXPECT_EQ(wizard.Button1->text(), QStringLiteral("Собрать!"));
        EXPECT_TRUE(wizard.Button1->isEnabled());
        EXPECT_TRUE(wizard.Button3->isEnabled());
        wizard.Button3->click();
        EXPECT_EQ(page(), 3);
        EXPECT_EQ(wizard.Button1->text(), QStringLiteral("Вперед"));
        // Back to the building page builds nothing; forward from it shows the albums again.
        goTo(1);
        EXPECT_FALSE(wizard.Timer1->isActive());
        wizard.Button1->click();
        EXPECT_EQ(page(), 2);
        EXPECT_EQ(host.calls.count("buildCatalogue"), 1);
        // Forward from the first page builds anew.
        goTo(0);
        wizard.Button1->click();
        EXPECT_EQ(page(), 2);
        EXPECT_EQ(host.calls.count("buildCatalogue"), 2);
    }));
}

TEST_F(WizardTest, CollectPutsTheTickedIdentifiersInListOrderAndStartsTheRun) {
    const struct {
        QList<int> albums;
        QList<int> topics;
        int albumIdCount; // identifiers the window holds for the five album lines
        QStringList memo4;
        QStringList memo5;
    } cases[] = {
        {{0, 2, 4}, {1}, 5, {"album-1_1", "album-1_3", "album-1_5"}, {"topic-1_8"}},
        {{}, {0, 1}, 5, {}, {"topic-1_7", "topic-1_8"}},
        {{3}, {}, 5, {"album-1_4"}, {}},
        {{}, {}, 5, {}, {}},
        // Lines without an identifier behind them are left out, not read past the list.
        {{1, 3}, {}, 2, {"album-1_2"}, {}},
        {{3, 4}, {}, 2, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.albums.size() << " " << c.topics.size() << " " << c.albumIdCount);
        FakeHost fresh;
        fresh.wizard = &wizard;
        fresh.albumIdList = fresh.albumIdList.mid(0, c.albumIdCount);
        wizard.setHost(&fresh);
        bool closedByCollect = false;
        ASSERT_TRUE(show([&] {
            wizard.Button1->click();
            for (int row : c.albums)
                wizard.CheckListBox1->item(row)->setCheckState(Qt::Checked);
            for (int row : c.topics)
                wizard.CheckListBox2->item(row)->setCheckState(Qt::Checked);
            wizard.LabeledEdit5->setText(QStringLiteral("late login"));
            wizard.LabeledEdit6->setText(QStringLiteral("late password"));
            goTo(4);
            fresh.calls.clear();
            wizard.Button1->click();
            closedByCollect = !wizard.isVisible();
        }));
        EXPECT_TRUE(closedByCollect);
        EXPECT_EQ(fresh.memo4, c.memo4);
        EXPECT_EQ(fresh.memo5, c.memo5);
        EXPECT_EQ(fresh.collectAlbums, !c.memo4.isEmpty());
        EXPECT_EQ(fresh.collectTopics, !c.memo5.isEmpty());
        EXPECT_EQ(fresh.mainLogin, QStringLiteral("late login"));
        EXPECT_EQ(fresh.mainPassword, QStringLiteral("late password"));
        // The window is given back before the run starts, so the run keeps its running look.
        EXPECT_EQ(fresh.calls, QStringList({"addAlbumSelection", "addTopicSelection", "setSignIn",
                                            "restoreMainWindow", "startRun"}));
        EXPECT_FALSE(fresh.wizardVisibleAtRun);
        EXPECT_TRUE(fresh.running);
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
    }
    wizard.setHost(&host);
}

TEST_F(WizardTest, AllBoxTicksAndUnticksEveryLine) {
    wizard.setAlbumLines(host.albumTitles);
    wizard.setTopicLines(host.topicTitles);
    const struct {
        QCheckBox *all;
        QListWidget *list;
    } pairs[] = {{wizard.CheckBox1, wizard.CheckListBox1}, {wizard.CheckBox2, wizard.CheckListBox2}};
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.all->objectName().toStdString());
        const int lines = p.list->count();
        QList<int> every;
        for (int i = 0; i < lines; ++i)
            every << i;
        p.list->item(1)->setCheckState(Qt::Checked);
        p.all->click();
        EXPECT_EQ(ticked(p.list), every);
        p.list->item(0)->setCheckState(Qt::Unchecked);
        p.all->click(); // ticked -> unticked, lines ticked by hand included
        EXPECT_EQ(ticked(p.list), QList<int>());
        p.all->click();
        EXPECT_EQ(ticked(p.list), every);
        p.all->click();
    }
}

TEST_F(WizardTest, OpeningUnticksTheListsOnlyWhereAllWasTicked) {
    const struct {
        bool allTicked;
        QList<int> handTicked;
        QList<int> afterOpening;
    } cases[] = {{true, {0, 1, 2, 3}, {}}, {false, {1, 3}, {1, 3}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.allTicked);
        wizard.setAlbumLines(host.albumTitles);
        wizard.CheckBox1->setChecked(c.allTicked);
        for (int i = 0; i < wizard.CheckListBox1->count(); ++i)
            wizard.CheckListBox1->item(i)->setCheckState(c.handTicked.contains(i) ? Qt::Checked : Qt::Unchecked);
        QList<int> seen;
        bool allSeen = true;
        ASSERT_TRUE(show([&] {
            seen = ticked(wizard.CheckListBox1);
            allSeen = wizard.CheckBox1->isChecked();
        }));
        EXPECT_EQ(seen, c.afterOpening);
        EXPECT_FALSE(allSeen);
    }
}

TEST_F(WizardTest, ClosingOnAnyPageGivesTheMainWindowBack) {
    const std::function<void()> closers[] = {
        [&] { wizard.close(); },
        [&] { QTest::keyClick(&wizard, Qt::Key_Escape); },
    };
    for (int last = 0; last < TfWizard::kPageCount; ++last) {
        for (const auto &closeIt : closers) {
            SCOPED_TRACE(last);
            ASSERT_TRUE(show([&] {
                goTo(last);
                host.running = true; // the building leaves the window in its running look
                host.calls.clear();
                closeIt();
                EXPECT_FALSE(wizard.isVisible());
            }));
            EXPECT_EQ(host.calls, QStringList({"restoreMainWindow"}));
            EXPECT_FALSE(host.running);
            EXPECT_FALSE(host.calls.contains("startRun"));
        }
    }
}

TEST_F(WizardTest, ActivityBarCyclesOneToTen) {
    wizard.ProgressBar1->setValue(0);
    QList<int> values;
    for (int tick = 0; tick < 23; ++tick) {
        wizard.Timer1Timer();
        values << wizard.ProgressBar1->value();
    }
    EXPECT_EQ(values, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3}));
}

} // namespace
