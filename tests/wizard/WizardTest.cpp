// The wizard against a fake host: pages, buttons, list building, collecting, closing.

#include "support/Controls.h"

#include "host/WizardHost.h"
#include "ui/LabeledEdit.h"
#include "ui/MessageBox.h"
#include "ui/WizardDialog.h"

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
    // The dialog under test. buildCatalogue calls back into it to fill the lists and to report the
    // end of the building, so attach must run before any building starts.
    WizardDialog *wizard = nullptr;
    // What the host looks at while it builds the lists.
    const QStackedWidget *pages = nullptr;
    // These pointers are used only to sample the dialog's state from inside buildCatalogue. attach
    // finds them by object name, so they belong to the dialog passed there.
    const QPushButton *forwardButton = nullptr;
    const QPushButton *backButton = nullptr;
    const QTimer *activityTimer = nullptr;
    // These are the starting values the wizard shows in its edits when it opens. Tests change them
    // between openings to check that each opening reads them again.
    QString mainLogin = QStringLiteral("me@example.org");
    QString mainPassword = QStringLiteral("s3cret");
    QString mainCommunity = QStringLiteral("club42");
    // Titles and identifiers match by position: album line i stands for albumIdList[i]. The
    // collect test shortens albumIdList to cover lines that have no identifier behind them.
    QStringList albumTitles = {"A1", "A2", "A3", "A4", "A5"};
    QStringList albumIdList = {"album-1_1", "album-1_2", "album-1_3", "album-1_4", "album-1_5"};
    QStringList topicTitles = {"T1", "T2"};
    QStringList topicIdList = {"topic-1_7", "topic-1_8"};
    // When false, buildCatalogue returns false and drops the running look. The tests expect the
    // wizard to answer that with one warning box.
    bool buildSucceeds = true;
    // When false, catalogueFinished is never called. The test then sees whether the wizard
    // re-enables its buttons and stops the timer on its own after buildCatalogue returns.
    bool finishesWizard = true;          // the window stops the timer and enables the buttons
    std::function<void()> whileBuilding; // runs inside the building, before the running look

    // Each host method that changes the window appends its own name, so tests can compare the
    // exact order of calls. The getters and albumIds/topicIds are not recorded.
    QStringList calls;
    // Set by buildCatalogue and startRun, and cleared by restoreIdle and by a failing build. Tests
    // read it after the wizard closes to see whether the window was left running.
    bool running = false;
    bool collectAlbums = false, collectTopics = false;
    QStringList albumSelection, topicSelection; // the window's identifier lists
    // Seen inside the building and at the start of the run.
    int pageWhileBuilding = -1;
    // This starts as the opposite of what the tests expect, so a buildCatalogue that never ran
    // cannot pass the checks by default.
    bool buttonsEnabledWhileBuilding = true;
    bool timerActiveWhileBuilding = false;
    // Starts true for the same reason: only a startRun made while the wizard is hidden sets it
    // false.
    bool wizardVisibleAtRun = true;

    // Binds this host to a dialog: the sampling pointers are found by name, then setHost installs
    // the host. Attaching a second FakeHost to the same dialog replaces the first, as the collect
    // test does.
    void attach(WizardDialog *dialog) {
        wizard = dialog;
        pages = control<QStackedWidget>(dialog, "pages");
        forwardButton = control<QPushButton>(dialog, "forwardButton");
        backButton = control<QPushButton>(dialog, "backButton");
        activityTimer = control<QTimer>(dialog, "activityTimer");
        dialog->setHost(this);
    }

    // The getters return the current fields, so values written by setSignIn and setCommunity are
    // what the next opening sees.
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
    // Both collect flags are turned on and both identifier lists are emptied, so selections from
    // earlier calls do not carry over.
    void collectWholeCommunity() override {
        collectAlbums = collectTopics = true;
        albumSelection.clear();
        topicSelection.clear();
        calls << "collectWholeCommunity";
    }
    // Mimics the window's building in a fixed order. It samples the dialog first, then runs the
    // hook, then enters the running look and pushes the titles into the dialog. The hook runs
    // before running is set, so a close made there comes before the running look.
    bool buildCatalogue() override {
        calls << "buildCatalogue";
        pageWhileBuilding = pages->currentIndex();
        // One flag covers both buttons: it is true if either is enabled. The expected false
        // therefore means both were disabled.
        buttonsEnabledWhileBuilding = forwardButton->isEnabled() || backButton->isEnabled();
        timerActiveWhileBuilding = activityTimer->isActive();
        if (whileBuilding)
            whileBuilding();
        running = true;
        wizard->setAlbumLines(albumTitles);
        wizard->setTopicLines(topicTitles);
        // A failing build still fills both lists before leaving the running look, so the wizard
        // has lines to show even when it warns.
        if (!buildSucceeds)
            running = false;
        // catalogueFinished is called from inside the dialog's own call to buildCatalogue, before
        // that call returns.
        if (finishesWizard)
            wizard->catalogueFinished();
        return buildSucceeds;
    }
    // Returns the identifiers in the same order as the titles; the wizard is expected to map
    // ticked rows to them by index.
    QStringList albumIds() const override { return albumIdList; }
    QStringList topicIds() const override { return topicIdList; }
    // Appends rather than replaces, and stores the collect flag exactly as passed, so a test sees
    // everything the wizard sent during one collect.
    void addAlbumSelection(bool collect, const QStringList &ids) override {
        collectAlbums = collect;
        albumSelection << ids;
        calls << "addAlbumSelection";
    }
    void addTopicSelection(bool collect, const QStringList &ids) override {
        collectTopics = collect;
        topicSelection << ids;
        calls << "addTopicSelection";
    }
    // Records whether the wizard was still visible when the run started; the collect test expects
    // it to be hidden.
    void startRun() override {
        wizardVisibleAtRun = wizard->isVisible();
        running = true;
        calls << "startRun";
    }
    // Besides a failing build, this is the only place that clears running.
    void restoreIdle() override {
        running = false;
        calls << "restoreIdle";
    }
};

// The newline inside the greeting is part of what the label must show.
const QString kGreeting = QStringLiteral("Добро пожаловать в функцию \"Помощник\" для программы \n\"Quorrel\"!");
// One entry per label line. The label text is split on '\n' before comparing, so the empty entries
// stand for blank lines.
const QStringList kInstructionLines = {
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

// Each test gets a fresh dialog and FakeHost. MessageBox test mode is on for the whole test, so
// shown boxes can be read back with MessageBox::takeShown instead of waiting for a user.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::setTestMode(true);
        host.attach(&wizard);
    }
    void TearDown() override { MessageBox::setTestMode(false); }

    // Opens the wizard and runs script inside its modal loop; a wizard still open afterwards is
    // closed with its close box. False when the script never ran.
    bool show(const std::function<void()> &script) {
        // The zero-delay timer fires only once showWizard spins its event loop. Capturing by
        // reference is sound because show does not return before that loop ends.
        bool ran = false;
        QTimer::singleShot(0, &wizard, [&] {
            ran = true;
            script();
            // Closing here ends the modal loop when the script leaves the wizard open, so
            // showWizard returns instead of waiting for a user.
            if (wizard.isVisible())
                wizard.close();
        });
        wizard.showWizard();
        return ran;
    }

    // Page indices run 0 to kPageCount-1 in the order sign-in, listing, albums, topics, final.
    int page() const { return pages->currentIndex(); }

    // Forward or back until the page is reached; forward from the first page lands on the third.
    void goTo(int target) {
        // Example, target 1 from page 0: the click builds and lands on 2, the first loop does
        // nothing, and the second loop clicks back once to reach 1.
        if (target == 1 && page() == 0)
            forwardButton->click();
        while (page() < target)
            forwardButton->click();
        while (page() > target)
            backButton->click();
    }

    QString labelText(const char *objectName) const { return control<QLabel>(&wizard, objectName)->text(); }

    // Rows come back in ascending order. For example, rows 3 and 1 ticked out of five gives {1,
    // 3}.
    static QList<int> ticked(const QListWidget *list) {
        QList<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                rows << i;
        return rows;
    }

    // host is declared before wizard, so the wizard is destroyed first and its host is still alive
    // while the dialog tears down.
    FakeHost host;
    WizardDialog wizard;
    // The controls, found by name as GUI drivers find them.
    QStackedWidget *pages = control<QStackedWidget>(&wizard, "pages");
    LabeledEdit *loginEdit = control<LabeledEdit>(&wizard, "loginEdit");
    LabeledEdit *passwordEdit = control<LabeledEdit>(&wizard, "passwordEdit");
    LabeledEdit *communityEdit = control<LabeledEdit>(&wizard, "communityEdit");
    QProgressBar *activityBar = control<QProgressBar>(&wizard, "activityBar");
    QListWidget *albumList = control<QListWidget>(&wizard, "albumList");
    QCheckBox *allAlbumsBox = control<QCheckBox>(&wizard, "allAlbumsBox");
    QListWidget *topicList = control<QListWidget>(&wizard, "topicList");
    QCheckBox *allTopicsBox = control<QCheckBox>(&wizard, "allTopicsBox");
    QPushButton *backButton = control<QPushButton>(&wizard, "backButton");
    QPushButton *forwardButton = control<QPushButton>(&wizard, "forwardButton");
    QTimer *activityTimer = control<QTimer>(&wizard, "activityTimer");
};

TEST_F(WizardTest, KeepsItsTextsSizeAndPages) {
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Помощник"));
    EXPECT_EQ(wizard.size(), QSize(717, 416));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(wizard.minimumSize(), wizard.maximumSize());

    const struct {
        QString shown;
        QString expected;
    } texts[] = {
        {labelText("greetingLabel"), kGreeting},
        {labelText("signInLabel"), "Введите ваш пароль и логин для сайта, если группа открытая то можно не вводить"},
        {loginEdit->label()->text(), "Телефон или e-mail:"},
        {passwordEdit->label()->text(), "Пароль:"},
        {communityEdit->label()->text(), "Адрес группы:"},
        {labelText("listingLabel"), "Идет построение списков альбомов и обсуждений..."},
        {labelText("albumsLabel"), "Отметьте альбомы для сбора коменатриев"},
        {labelText("topicsLabel"), "Отметьте обсуждения для сбора коменатриев"},
        {allAlbumsBox->text(), "Все"},
        {allTopicsBox->text(), "Все"},
        {backButton->text(), "Назад"},
        {forwardButton->text(), "Вперед"},
    };
    for (const auto &t : texts)
        EXPECT_EQ(t.shown, t.expected);

    // Comparing as a list of lines reports which line differs when one does.
    EXPECT_EQ(labelText("instructionsLabel").split(QLatin1Char('\n')), kInstructionLines);

    // In the order the buttons walk them.
    const char *pageNames[] = {"signInPage", "listingPage", "albumsPage", "topicsPage", "finalPage"};
    // This is an ASSERT, so the loop below never asks for a widget index the stack does not have.
    ASSERT_EQ(pages->count(), WizardDialog::kPageCount);
    for (int i = 0; i < WizardDialog::kPageCount; ++i)
        EXPECT_EQ(pages->widget(i), control<QWidget>(&wizard, pageNames[i])) << i;
    EXPECT_EQ(activityBar->minimum(), 0);
    // The range 0 to 10 is what ActivityBarCyclesOneToTen relies on when the bar wraps.
    EXPECT_EQ(activityBar->maximum(), 10);
    // One tick a second, and the timer stays stopped until a building starts.
    EXPECT_EQ(activityTimer->interval(), 1000);
    EXPECT_FALSE(activityTimer->isActive());
}

// GUI drivers and users' scripts find the wizard and its controls by these names; every control
// that takes input or shows a caption carries an accessible name.
TEST_F(WizardTest, EveryControlKeepsItsNameAndAccessibleName) {
    EXPECT_EQ(wizard.objectName(), QStringLiteral("wizardDialog"));
    const struct {
        const char *objectName;
        QString accessibleName;
    } controls[] = {
        {"header", ""},
        {"headerIcon", "Помощник"},
        {"greetingLabel", kGreeting},
        {"pages", ""},
        {"signInPage", ""},
        {"signInLabel", "Введите ваш пароль и логин для сайта, если группа открытая то можно не вводить"},
        {"loginEdit", "Телефон или e-mail:"},
        {"loginInput", "Телефон или e-mail:"},
        {"passwordEdit", "Пароль:"},
        {"passwordInput", "Пароль:"},
        {"communityEdit", "Адрес группы:"},
        {"communityInput", "Адрес группы:"},
        {"listingPage", ""},
        {"listingLabel", "Идет построение списков альбомов и обсуждений..."},
        {"activityBar", "Идет построение списков альбомов и обсуждений..."},
        {"albumsPage", ""},
        {"albumsLabel", "Отметьте альбомы для сбора коменатриев"},
        {"albumList", "Отметьте альбомы для сбора коменатриев"},
        {"allAlbumsBox", "Все"},
        {"topicsPage", ""},
        {"topicsLabel", "Отметьте обсуждения для сбора коменатриев"},
        {"topicList", "Отметьте обсуждения для сбора коменатриев"},
        {"allTopicsBox", "Все"},
        {"finalPage", ""},
        {"instructionsLabel", kInstructionLines.join(QLatin1Char('\n'))},
        {"footer", ""},
        {"backButton", "Назад"},
        {"forwardButton", "Вперед"},
    };
    // SCOPED_TRACE names the control in a failure. An empty expected name means the container must
    // carry no accessible name, while inner inputs such as loginInput repeat their caption.
    for (const auto &c : controls) {
        SCOPED_TRACE(c.objectName);
        EXPECT_EQ(control<QWidget>(&wizard, c.objectName)->accessibleName(), c.accessibleName);
    }
}

TEST_F(WizardTest, PasswordIsNeverShownInClear) {
    QString displayed;
    // The display text is read while the dialog is shown, after the wizard has filled the edit
    // from host.mainPassword.
    ASSERT_TRUE(show([&] { displayed = passwordEdit->edit()->displayText(); }));
    EXPECT_EQ(passwordEdit->text(), host.mainPassword);
    EXPECT_EQ(passwordEdit->edit()->echoMode(), QLineEdit::Password);
    // In Password echo mode the display text holds mask characters, so it must not contain the
    // stored password.
    EXPECT_FALSE(displayed.contains(host.mainPassword));
}

TEST_F(WizardTest, OpensOnTheFirstPageWhateverWasShownLast) {
    // For each page, the first opening leaves the wizard on that page with the timer running and
    // the bar at 7. The second opening must reset all of that and read the host again.
    for (int last = 0; last < WizardDialog::kPageCount; ++last) {
        SCOPED_TRACE(last);
        ASSERT_TRUE(show([&] {
            goTo(last);
            ASSERT_EQ(page(), last);
            activityBar->setValue(7);
            activityTimer->start();
        }));
        // For example, last 3 gives "login3" and "club3", so a value left from an earlier round
        // would fail the check.
        host.mainLogin = QStringLiteral("login%1").arg(last);
        host.mainCommunity = QStringLiteral("club%1").arg(last);
        ASSERT_TRUE(show([&] {
            EXPECT_EQ(page(), 0);
            EXPECT_FALSE(backButton->isEnabled());
            EXPECT_TRUE(forwardButton->isEnabled());
            EXPECT_EQ(forwardButton->text(), QStringLiteral("Вперед"));
            EXPECT_FALSE(activityTimer->isActive());
            EXPECT_EQ(activityBar->value(), 0);
            EXPECT_EQ(loginEdit->text(), host.mainLogin);
            EXPECT_EQ(passwordEdit->text(), host.mainPassword);
            EXPECT_EQ(communityEdit->text(), host.mainCommunity);
        }));
    }
}

TEST_F(WizardTest, ForwardFromTheFirstPageBuildsTheListsOnceAndShowsTheAlbums) {
    ASSERT_TRUE(show([&] {
        loginEdit->setText(QStringLiteral("other"));
        passwordEdit->setText(QStringLiteral("pw"));
        communityEdit->setText(QStringLiteral("https://vk.com/club7"));
        // Cleared after the edits so that only the calls made by the forward click are compared.
        host.calls.clear();
        forwardButton->click();
        EXPECT_EQ(page(), 2);
        EXPECT_TRUE(forwardButton->isEnabled());
        EXPECT_TRUE(backButton->isEnabled());
        EXPECT_FALSE(activityTimer->isActive());
        EXPECT_EQ(albumList->count(), 5);
        EXPECT_EQ(topicList->count(), 2);
    }));
    // The edits go back to the window first, then whole-community collection is chosen, then the
    // building runs, and the window is restored last.
    EXPECT_EQ(host.calls,
              QStringList({"setSignIn", "setCommunity", "collectWholeCommunity", "buildCatalogue", "restoreIdle"}));
    // While the host builds, the listing page is shown, both buttons are disabled and the timer
    // runs.
    EXPECT_EQ(host.pageWhileBuilding, 1);
    EXPECT_FALSE(host.buttonsEnabledWhileBuilding);
    EXPECT_TRUE(host.timerActiveWhileBuilding);
    EXPECT_EQ(host.mainLogin, QStringLiteral("other"));
    EXPECT_EQ(host.mainPassword, QStringLiteral("pw"));
    EXPECT_EQ(host.mainCommunity, QStringLiteral("https://vk.com/club7"));
    // A successful build shows no message box.
    EXPECT_TRUE(MessageBox::takeShown().empty());
}

TEST_F(WizardTest, ABuildingThatFailsOrEndsEarlyStillLeavesLiveButtons) {
    const struct {
        bool succeeds;
        bool windowFinishes;
        size_t boxes;
    } cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 0}, {false, false, 1}};
    for (const auto &c : cases) {
        // Prints, for example, "10" for succeeds true and windowFinishes false.
        SCOPED_TRACE(testing::Message() << c.succeeds << c.windowFinishes);
        host.buildSucceeds = c.succeeds;
        host.finishesWizard = c.windowFinishes;
        ASSERT_TRUE(show([&] {
            forwardButton->click();
            // The user has been told why the lists are empty before seeing them.
            const auto boxes = MessageBox::takeShown();
            ASSERT_EQ(boxes.size(), c.boxes);
            if (c.boxes) {
                EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
            }
            // Whatever the case, the wizard ends on the albums page with both buttons live and the
            // timer stopped.
            EXPECT_EQ(page(), 2);
            EXPECT_TRUE(forwardButton->isEnabled());
            EXPECT_TRUE(backButton->isEnabled());
            EXPECT_FALSE(activityTimer->isActive());
        }));
    }
}

TEST_F(WizardTest, ClosedWhileTheListsAreBuiltGivesTheWindowBack) {
    // The close comes before the building shows its running look; the user then tries to
    // reopen the wizard while the building still runs underneath.
    host.whileBuilding = [&] {
        wizard.close();
        wizard.showWizard();
    };
    ASSERT_TRUE(show([&] { forwardButton->click(); }));
    // After the close and reopen inside the building, the test expects a hidden wizard and an idle
    // window with restoreIdle last. The page stays on listing, and no box is shown.
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_FALSE(host.running);
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(host.calls.endsWith("restoreIdle"));
    EXPECT_TRUE(MessageBox::takeShown().empty());
}

TEST_F(WizardTest, TheLastPageCollectsAndGoingBackRestoresForward) {
    ASSERT_TRUE(show([&] {
        goTo(4);
        // On the final page the forward button becomes the collect button with its own caption.
        EXPECT_EQ(forwardButton->text(), QStringLiteral("Собрать!"));
        EXPECT_TRUE(forwardButton->isEnabled());
        EXPECT_TRUE(backButton->isEnabled());
        backButton->click();
        EXPECT_EQ(page(), 3);
        EXPECT_EQ(forwardButton->text(), QStringLiteral("Вперед"));
        // Back to the building page builds nothing; forward from it shows the albums again.
        goTo(1);
        EXPECT_FALSE(activityTimer->isActive());
        forwardButton->click();
        EXPECT_EQ(page(), 2);
        // Still one build: going forward from the listing page reuses the lists.
        EXPECT_EQ(host.calls.count("buildCatalogue"), 1);
        // Forward from the first page builds anew.
        goTo(0);
        forwardButton->click();
        EXPECT_EQ(page(), 2);
        EXPECT_EQ(host.calls.count("buildCatalogue"), 2);
    }));
}

TEST_F(WizardTest, CollectPutsTheTickedIdentifiersInListOrderAndStartsTheRun) {
    const struct {
        QList<int> albums;
        QList<int> topics;
        int albumIdCount; // identifiers the window holds for the five album lines
        QStringList albumSelection;
        QStringList topicSelection;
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
        // A new host for each case means calls, selections and flags start empty; attach replaces
        // the fixture's host on the dialog.
        FakeHost fresh;
        fresh.attach(&wizard);
        // mid(0, n) keeps the first n identifiers. With 2, only album-1_1 and album-1_2 remain, so
        // row 1 maps to album-1_2 and rows 3 and 4 map to nothing.
        fresh.albumIdList = fresh.albumIdList.mid(0, c.albumIdCount);
        bool closedByCollect = false;
        ASSERT_TRUE(show([&] {
            forwardButton->click();
            for (int row : c.albums)
                albumList->item(row)->setCheckState(Qt::Checked);
            for (int row : c.topics)
                topicList->item(row)->setCheckState(Qt::Checked);
            // These edits happen after the lists are built, so the collect click must send the
            // later values through setSignIn.
            loginEdit->setText(QStringLiteral("late login"));
            passwordEdit->setText(QStringLiteral("late password"));
            goTo(4);
            // Cleared so that only the calls made by the collect click are compared.
            fresh.calls.clear();
            forwardButton->click();
            closedByCollect = !wizard.isVisible();
        }));
        EXPECT_TRUE(closedByCollect);
        EXPECT_EQ(fresh.albumSelection, c.albumSelection);
        EXPECT_EQ(fresh.topicSelection, c.topicSelection);
        // The collect flags follow whether anything was selected. In the case of rows {3, 4} with
        // two identifiers, the selection is empty, so albums are not collected.
        EXPECT_EQ(fresh.collectAlbums, !c.albumSelection.isEmpty());
        EXPECT_EQ(fresh.collectTopics, !c.topicSelection.isEmpty());
        EXPECT_EQ(fresh.mainLogin, QStringLiteral("late login"));
        EXPECT_EQ(fresh.mainPassword, QStringLiteral("late password"));
        // The window is given back before the run starts, so the run keeps its running look.
        EXPECT_EQ(fresh.calls,
                  QStringList({"addAlbumSelection", "addTopicSelection", "setSignIn", "restoreIdle", "startRun"}));
        EXPECT_FALSE(fresh.wizardVisibleAtRun);
        EXPECT_TRUE(fresh.running);
        // The collect click accepts the dialog rather than rejecting it.
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
    }
    // fresh dies at the end of each iteration, so the fixture's host is installed again to keep
    // the dialog from holding the last one until teardown.
    wizard.setHost(&host);
}

TEST_F(WizardTest, AllBoxTicksAndUnticksEveryLine) {
    // The lists are filled directly, without showing the dialog, so no building is needed.
    wizard.setAlbumLines(host.albumTitles);
    wizard.setTopicLines(host.topicTitles);
    const struct {
        QCheckBox *all;
        QListWidget *list;
    } pairs[] = {{allAlbumsBox, albumList}, {allTopicsBox, topicList}};
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.all->objectName().toStdString());
        const int lines = p.list->count();
        QList<int> every;
        for (int i = 0; i < lines; ++i)
            every << i;
        // One line is ticked by hand first, so the first click must tick every line, not flip each
        // one.
        p.list->item(1)->setCheckState(Qt::Checked);
        p.all->click();
        EXPECT_EQ(ticked(p.list), every);
        // Unticking one line by hand leaves the box ticked, so the next click unticks every line.
        p.list->item(0)->setCheckState(Qt::Unchecked);
        p.all->click(); // ticked -> unticked, lines ticked by hand included
        EXPECT_EQ(ticked(p.list), QList<int>());
        p.all->click();
        EXPECT_EQ(ticked(p.list), every);
        // The fourth click leaves the box unticked again before the next pair.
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
        allAlbumsBox->setChecked(c.allTicked);
        // Each line is set explicitly after the box, so the starting ticks are exactly handTicked
        // whatever ticking the box did.
        for (int i = 0; i < albumList->count(); ++i)
            albumList->item(i)->setCheckState(c.handTicked.contains(i) ? Qt::Checked : Qt::Unchecked);
        QList<int> seen;
        // Starts true so the expectation fails if the script never ran to set it.
        bool allSeen = true;
        ASSERT_TRUE(show([&] {
            seen = ticked(albumList);
            allSeen = allAlbumsBox->isChecked();
        }));
        EXPECT_EQ(seen, c.afterOpening);
        EXPECT_FALSE(allSeen);
    }
}

TEST_F(WizardTest, ClosingOnAnyPageGivesTheMainWindowBack) {
    // Two ways to close the wizard: calling close() and pressing Escape.
    const std::function<void()> closers[] = {
        [&] { wizard.close(); },
        [&] { QTest::keyClick(&wizard, Qt::Key_Escape); },
    };
    for (int last = 0; last < WizardDialog::kPageCount; ++last) {
        for (const auto &closeIt : closers) {
            SCOPED_TRACE(last);
            ASSERT_TRUE(show([&] {
                goTo(last);
                // No building has run on most of these paths, so the running look is set here;
                // closing must then call restoreIdle exactly once.
                host.running = true; // the building leaves the window in its running look
                host.calls.clear();
                closeIt();
                EXPECT_FALSE(wizard.isVisible());
            }));
            EXPECT_EQ(host.calls, QStringList({"restoreIdle"}));
            EXPECT_FALSE(host.running);
            EXPECT_FALSE(host.calls.contains("startRun"));
        }
    }
}

TEST_F(WizardTest, ActivityBarCyclesOneToTen) {
    activityBar->setValue(0);
    QList<int> values;
    for (int tick = 0; tick < 23; ++tick) {
        // A tick of the timer, without waiting a second for it.
        QMetaObject::invokeMethod(activityTimer, "timeout");
        values << activityBar->value();
    }
    // Starting from 0, the bar counts 1 to 10 and then wraps to 1. So 23 ticks give two full
    // cycles followed by 1, 2, 3.
    EXPECT_EQ(values, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3}));
}

} // namespace
