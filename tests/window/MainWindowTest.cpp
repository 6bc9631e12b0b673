#include "ModalAnswer.h"
#include "support/Controls.h"
#include "support/HostedWindow.h"
#include "support/PermissionBitsBind.h"

#include "core/Process.h"
#include "core/SettingsFile.h"
#include "host/RunMachinery.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "ui/LabeledEdit.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/MessageWindow.h"
#include "ui/SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quorrel;

namespace {

const QString kProxyError = QStringLiteral("Ошибка подключения к прокси серверу!");

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<RegistryStore>(dir_.filePath(QStringLiteral("registry.sqlite")));
        MessageBox::setTestMode(true);
    }
    void TearDown() override { MessageBox::setTestMode(false); }

    QString folder() const { return dir_.path() + QLatin1Char('/'); }

    test::HostedWindow makeWindow(const QStringList &parameters = {}) {
        return test::HostedWindow(QStringList{QStringLiteral("quorrel")} + parameters, *store_,
                                  PortablePaths(folder()));
    }

    void writeFile(const QString &name, const QByteArray &bytes) {
        QFile file(folder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readFile(const QString &name) {
        QFile file(folder() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList shownTexts() {
        QStringList texts;
        for (const MessageBox::Shown &box : MessageBox::takeShown())
            texts << box.text;
        return texts;
    }

    // before: what the file holds, as it must stay.
    void expectUnreadableSettingsReported(const char *reason, const QByteArray &before = {});

    QTemporaryDir dir_;
    std::unique_ptr<RegistryStore> store_;
};

QList<LabeledEdit *> proxyFields(MainWindow &w) {
    return {control<LabeledEdit>(&w, "proxyUserEdit"), control<LabeledEdit>(&w, "proxyPasswordEdit"),
            control<LabeledEdit>(&w, "proxyServerEdit"), control<LabeledEdit>(&w, "proxyPortEdit")};
}

// The window system's activation, as when the window comes to the front.
void activate(QWidget &window) {
    QEvent event(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &event);
}

// Handles events until the condition holds; false when it never did within the bound.
bool processUntil(const std::function<bool()> &condition) {
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace

TEST_F(MainWindowTest, DefaultsWithoutSettingsFile) {
    auto w = makeWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quorrel"));
    EXPECT_EQ(w->size(), QSize(586, 520));
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(control<QCheckBox>(w.get(), "albumsBox")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(w.get(), "topicsBox")->isChecked());
    EXPECT_TRUE(control<QPlainTextEdit>(w.get(), "albumsText")->isEnabled());
    EXPECT_TRUE(control<QPlainTextEdit>(w.get(), "topicsText")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(w.get(), "citiesBox")->isChecked());
    EXPECT_EQ(control<SpinEdit>(w.get(), "delaySpin")->value(), 500);
    EXPECT_EQ(control<SpinEdit>(w.get(), "delaySpin")->minimum(), 200);
    EXPECT_EQ(control<SpinEdit>(w.get(), "delaySpin")->maximum(), 60000);
    EXPECT_FALSE(control<QCheckBox>(w.get(), "proxyBox")->isChecked());
    for (LabeledEdit *field : proxyFields(*w))
        EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
    for (LabeledEdit *field : w->findChildren<LabeledEdit *>())
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    for (QPlainTextEdit *memo :
         {control<QPlainTextEdit>(w.get(), "excludedText"), control<QPlainTextEdit>(w.get(), "albumsText"),
          control<QPlainTextEdit>(w.get(), "topicsText")})
        EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_TRUE(control<QLineEdit>(w.get(), "addressEdit")->text().isEmpty());
    EXPECT_EQ(control<LabeledEdit>(w.get(), "passwordEdit")->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(control<LabeledEdit>(w.get(), "proxyPasswordEdit")->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(control<LabeledEdit>(w.get(), "loginEdit")->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(control<QFrame>(w.get(), "waitPanel")->isHidden());
    EXPECT_EQ(control<QProgressBar>(w.get(), "itemBar")->value(), 0);
    EXPECT_EQ(control<QProgressBar>(w.get(), "stageBar")->value(), 0);
    EXPECT_EQ(control<QProgressBar>(w.get(), "itemBar")->size(), QSize(207, 9));
    EXPECT_EQ(control<QWebEngineView>(w.get(), "pageView")->size(), QSize(534, 97));
    EXPECT_EQ(w->pageView(), control<QWebEngineView>(w.get(), "pageView"));
    EXPECT_FALSE(w->host().run().stopRequest().stopRequested());
    EXPECT_FALSE(w->activated());
    // Only the heartbeat runs before a run; a main copy has no worker driver.
    EXPECT_EQ(w->host().run().loadMore().pulseTimer().interval(), 2000);
    EXPECT_FALSE(w->host().run().loadMore().pulseTimer().isActive());
    EXPECT_FALSE(w->host().run().monitor().isRunning());
    EXPECT_TRUE(w->host().run().heartbeat().isRunning());
    EXPECT_EQ(w->host().run().workerDriver(), nullptr);

    EXPECT_EQ(w->host().runState().settingsFile, folder() + QStringLiteral("tools.ini"));
    EXPECT_EQ(w->host().runState().logFolder, folder());
    EXPECT_TRUE(w->host().runState().outputFolder.isEmpty());
    EXPECT_TRUE(w->host().runState().workItems.empty());
    EXPECT_TRUE(MessageBox::takeShown().empty());
}

TEST_F(MainWindowTest, ControlsCarryTheirNamesAndCaptions) {
    auto w = makeWindow();
    // Later code and screen readers find each control by these.
    const struct {
        const char *name;
        QString accessibleName;
    } controls[] = {
        {"signInGroup", "VK-Login"},
        {"loginEdit", "Логин"},
        {"passwordEdit", "Пароль"},
        {"proxyGroup", "Настройки прокси сервера"},
        {"proxyBox", "Настройки прокси сервера"},
        {"proxyUserEdit", "Логин"},
        {"proxyPasswordEdit", "Пароль"},
        {"proxyServerEdit", "Сервер"},
        {"proxyPortEdit", "Порт"},
        {"collectGroup", "Что собирать"},
        {"communityEdit", "Идентификатор группы"},
        {"excludedText", "Исключенные идентификаторы пользователей"},
        {"delaySpin", "Задержка"},
        {"citiesBox", "Собирать город"},
        {"encodingBox", "Кодировка файлов"},
        {"albumsBox", "Идентификаторы альбомов (если пусто то все в группе)"},
        {"topicsBox", "Идентификаторы обсуждений (если пусто то все в группе)"},
        {"wizardButton", "Помощник!"},
        {"collectButton", "Собрать"},
        {"aboutButton", "О программе"},
        {"waitPanel", "Дождитесь завершения сбора..."},
        {"pageGroup", "Отображение хода работы парсера"},
        {"addressEdit", "Адрес"},
        {"pageView", "Отображение хода работы парсера"},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.name);
        auto *control = w->findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->accessibleName(), c.accessibleName);
    }
    for (const char *name : {"albumsText", "topicsText", "itemBar", "stageBar", "delayLabel", "excludedLabel",
                             "addressLabel", "waitLabel", "elapsedLabel", "settingsPanel", "encodingLabel"})
        EXPECT_NE(w->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    // Every labelled edit field reads its label's text.
    for (LabeledEdit *field : w->findChildren<LabeledEdit *>())
        EXPECT_EQ(field->edit()->accessibleName(), field->label()->text());

    EXPECT_EQ(control<QGroupBox>(w.get(), "proxyGroup")->title(), QStringLiteral("         Настройки прокси сервера"));
    EXPECT_TRUE(control<QCheckBox>(w.get(), "proxyBox")->text().isEmpty());
    EXPECT_EQ(control<QLabel>(w.get(), "waitLabel")->text(), QStringLiteral("Дождитесь завершения сбора..."));
    EXPECT_EQ(control<QLabel>(w.get(), "elapsedLabel")->text(), QStringLiteral("Прошло времени: 00:00:00"));
    EXPECT_EQ(control<QToolButton>(w.get(), "collectButton")->popupMode(), QToolButton::MenuButtonPopup);
    const QList<QAction *> menu = control<QToolButton>(w.get(), "collectButton")->menu()->actions();
    ASSERT_EQ(menu.size(), 4);
    EXPECT_EQ(menu.at(0), control<QAction>(w.get(), "severalWorkersAction"));
    EXPECT_EQ(menu.at(1), control<QAction>(w.get(), "checkSiteAction"));
    EXPECT_EQ(menu.at(2), control<QAction>(w.get(), "apiSettingsAction"));
    EXPECT_EQ(menu.at(3), control<QAction>(w.get(), "storeSettingsAction"));
    EXPECT_EQ(control<QAction>(w.get(), "apiSettingsAction")->text(), QStringLiteral("API сайта..."));
    EXPECT_EQ(control<QAction>(w.get(), "storeSettingsAction")->text(), QStringLiteral("Общее хранилище..."));
    EXPECT_EQ(control<QAction>(w.get(), "severalWorkersAction")->text(), QStringLiteral("Собрать в несколько потоков"));
    EXPECT_EQ(control<QAction>(w.get(), "checkSiteAction")->text(), QStringLiteral("Проверить сайт"));
    const auto *encoding = control<QComboBox>(w.get(), "encodingBox");
    ASSERT_EQ(encoding->count(), 2);
    EXPECT_EQ(encoding->itemText(0), QStringLiteral("Windows-1251"));
    EXPECT_EQ(encoding->itemText(1), QStringLiteral("UTF-8"));
    EXPECT_EQ(encoding->currentIndex(), 0);
}

TEST_F(MainWindowTest, CheckBoxesEnableTheirFields) {
    auto w = makeWindow();
    const struct {
        QCheckBox *box;
        QList<QWidget *> fields;
    } cases[] = {
        {control<QCheckBox>(w.get(), "albumsBox"), {control<QPlainTextEdit>(w.get(), "albumsText")}},
        {control<QCheckBox>(w.get(), "topicsBox"), {control<QPlainTextEdit>(w.get(), "topicsText")}},
        {control<QCheckBox>(w.get(), "proxyBox"),
         {control<LabeledEdit>(w.get(), "proxyUserEdit"), control<LabeledEdit>(w.get(), "proxyPasswordEdit"),
          control<LabeledEdit>(w.get(), "proxyServerEdit"), control<LabeledEdit>(w.get(), "proxyPortEdit")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        for (bool checked : {false, true, false, true}) {
            c.box->setChecked(checked);
            for (QWidget *field : c.fields)
                EXPECT_EQ(field->isEnabled(), checked) << field->objectName().toStdString();
        }
        // A click by the user runs the same rule.
        QTest::mouseClick(c.box, Qt::LeftButton, {}, QPoint(4, c.box->height() / 2));
        for (QWidget *field : c.fields)
            EXPECT_EQ(field->isEnabled(), c.box->isChecked());
    }
}

TEST_F(MainWindowTest, LoadsWhatTheFileHolds) {
    const struct {
        const char *file;
        std::function<void(MainWindow &)> check;
    } cases[] = {
        {"[param]\r\ngroup=club1\r\nwithtopics=1\r\n",
         [](MainWindow &w) {
             // A missing key reads as off, unlike a missing file.
             EXPECT_FALSE(control<QCheckBox>(&w, "albumsBox")->isChecked());
             EXPECT_FALSE(control<QPlainTextEdit>(&w, "albumsText")->isEnabled());
             EXPECT_TRUE(control<QCheckBox>(&w, "topicsBox")->isChecked());
             EXPECT_TRUE(control<QPlainTextEdit>(&w, "topicsText")->isEnabled());
             EXPECT_EQ(control<LabeledEdit>(&w, "communityEdit")->text(), QStringLiteral("club1"));
             EXPECT_EQ(control<SpinEdit>(&w, "delaySpin")->value(), 500);
         }},
        {"[param]\r\nsleep=100\r\n",
         [](MainWindow &w) { EXPECT_EQ(control<SpinEdit>(&w, "delaySpin")->value(), 200); }},
        {"[param]\r\nsleep=70000\r\n",
         [](MainWindow &w) { EXPECT_EQ(control<SpinEdit>(&w, "delaySpin")->value(), 60000); }},
        {"[proxy]\r\nactive=0\r\nserver=proxy.test\r\nport=3128\r\n",
         [](MainWindow &w) {
             for (LabeledEdit *field : proxyFields(w))
                 EXPECT_FALSE(field->isEnabled());
             EXPECT_EQ(control<LabeledEdit>(&w, "proxyServerEdit")->text(), QStringLiteral("proxy.test"));
         }},
        {"[proxy]\r\nactive=1\r\n",
         [](MainWindow &w) {
             for (LabeledEdit *field : proxyFields(w))
                 EXPECT_TRUE(field->isEnabled());
         }},
        {"\x01\x02garbage without sections\r\n[param\r\n=\r\n",
         [](MainWindow &w) {
             EXPECT_FALSE(control<QCheckBox>(&w, "albumsBox")->isChecked());
             EXPECT_EQ(control<SpinEdit>(&w, "delaySpin")->value(), 500);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(QStringLiteral("tools.ini"), QByteArray(c.file));
        auto w = makeWindow();
        c.check(*w);
    }
    EXPECT_TRUE(MessageBox::takeShown().empty());
}

TEST_F(MainWindowTest, SavedSettingsLoadBackIntoANewWindow) {
    {
        auto w = makeWindow();
        control<LabeledEdit>(w.get(), "loginEdit")->setText(QStringLiteral("Пользователь@почта.рф"));
        control<LabeledEdit>(w.get(), "passwordEdit")->setText(QStringLiteral("пароль \"с\" кавычками"));
        control<LabeledEdit>(w.get(), "communityEdit")->setText(QStringLiteral("club123"));
        control<SpinEdit>(w.get(), "delaySpin")->setValue(1500);
        control<QCheckBox>(w.get(), "citiesBox")->setChecked(true);
        control<QPlainTextEdit>(w.get(), "excludedText")->setPlainText(QStringLiteral("id1\nid2"));
        control<QCheckBox>(w.get(), "albumsBox")->setChecked(true);
        control<QPlainTextEdit>(w.get(), "albumsText")->setPlainText(QStringLiteral("album-1_1\nalbum-1_2\nalbum-1_3"));
        control<QCheckBox>(w.get(), "topicsBox")->setChecked(false);
        control<QPlainTextEdit>(w.get(), "topicsText")->setPlainText(QStringLiteral("topic-1_9\n"));
        control<QCheckBox>(w.get(), "proxyBox")->setChecked(true);
        control<LabeledEdit>(w.get(), "proxyUserEdit")->setText(QStringLiteral("user"));
        control<LabeledEdit>(w.get(), "proxyPasswordEdit")->setText(QStringLiteral("secret"));
        control<LabeledEdit>(w.get(), "proxyServerEdit")->setText(QStringLiteral("proxy.test"));
        control<LabeledEdit>(w.get(), "proxyPortEdit")->setText(QStringLiteral("3128"));
        control<QComboBox>(w.get(), "encodingBox")->setCurrentIndex(1);
        w->saveSettings();
    }
    // Memo lines are separated by CR LF in the file (decoded here from its Base64).
    const QByteArray file = readFile(QStringLiteral("tools.ini"));
    EXPECT_FALSE(file.contains("album-1_1")); // memos are stored encoded
    EXPECT_TRUE(file.contains("encoding=utf-8\r\n"));

    auto w = makeWindow();
    EXPECT_EQ(control<LabeledEdit>(w.get(), "loginEdit")->text(), QStringLiteral("Пользователь@почта.рф"));
    EXPECT_EQ(control<LabeledEdit>(w.get(), "passwordEdit")->text(), QStringLiteral("пароль \"с\" кавычками"));
    EXPECT_EQ(control<LabeledEdit>(w.get(), "communityEdit")->text(), QStringLiteral("club123"));
    EXPECT_EQ(control<SpinEdit>(w.get(), "delaySpin")->value(), 1500);
    EXPECT_TRUE(control<QCheckBox>(w.get(), "citiesBox")->isChecked());
    EXPECT_EQ(control<QPlainTextEdit>(w.get(), "excludedText")->toPlainText(), QStringLiteral("id1\nid2"));
    EXPECT_TRUE(control<QCheckBox>(w.get(), "albumsBox")->isChecked());
    EXPECT_EQ(control<QPlainTextEdit>(w.get(), "albumsText")->toPlainText(),
              QStringLiteral("album-1_1\nalbum-1_2\nalbum-1_3"));
    EXPECT_EQ(control<QPlainTextEdit>(w.get(), "albumsText")->blockCount(), 3);
    EXPECT_FALSE(control<QCheckBox>(w.get(), "topicsBox")->isChecked());
    EXPECT_FALSE(control<QPlainTextEdit>(w.get(), "topicsText")->isEnabled());
    EXPECT_EQ(control<QPlainTextEdit>(w.get(), "topicsText")->toPlainText(), QStringLiteral("topic-1_9\n"));
    EXPECT_TRUE(control<QCheckBox>(w.get(), "proxyBox")->isChecked());
    for (LabeledEdit *field : proxyFields(*w))
        EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(control<LabeledEdit>(w.get(), "proxyUserEdit")->text(), QStringLiteral("user"));
    EXPECT_EQ(control<LabeledEdit>(w.get(), "proxyPasswordEdit")->text(), QStringLiteral("secret"));
    EXPECT_EQ(control<LabeledEdit>(w.get(), "proxyServerEdit")->text(), QStringLiteral("proxy.test"));
    EXPECT_EQ(control<LabeledEdit>(w.get(), "proxyPortEdit")->text(), QStringLiteral("3128"));
    EXPECT_EQ(control<QComboBox>(w.get(), "encodingBox")->currentText(), QStringLiteral("UTF-8"));
}

// The source and the API's token and rate are set in their dialog: saved with the settings (the
// token never in the clear), read back by the next start, and left as they were on "Отмена".
TEST_F(MainWindowTest, TheApiDialogSetsTheSourceAndKeepsTheTokenHidden) {
    const QString token = QStringLiteral("vk1.a.Secret-Token-42");
    const auto answer = [&](bool save) {
        return [&, save](QWidget *modal) {
            EXPECT_EQ(modal->objectName(), QStringLiteral("apiSettingsDialog"));
            control<QCheckBox>(modal, "apiSourceBox")->setChecked(true);
            auto *tokenEdit = control<QLineEdit>(modal, "apiTokenEdit");
            EXPECT_EQ(tokenEdit->echoMode(), QLineEdit::Password);
            tokenEdit->setText(token);
            control<SpinEdit>(modal, "apiRateSpin")->setValue(2);
            control<QPushButton>(modal, save ? "apiSaveButton" : "apiCancelButton")->click();
        };
    };
    {
        auto w = makeWindow();
        ModalAnswer cancel(answer(false));
        control<QAction>(w.get(), "apiSettingsAction")->trigger();
        ASSERT_TRUE(cancel.answered());
        EXPECT_FALSE(w->host().settings().apiSource);
        EXPECT_TRUE(w->host().settings().apiToken.empty());

        ModalAnswer save(answer(true));
        control<QAction>(w.get(), "apiSettingsAction")->trigger();
        ASSERT_TRUE(save.answered());
        EXPECT_TRUE(w->host().settings().apiSource);
        EXPECT_EQ(w->host().settings().apiRate, 2);
        // Typing in another field keeps the dialog's settings.
        control<QPlainTextEdit>(w.get(), "albumsText")->setPlainText(QStringLiteral("album-1_1"));
        EXPECT_EQ(QString::fromStdString(w->host().settings().apiToken), token);
    }
    EXPECT_FALSE(readFile(QStringLiteral("tools.ini")).contains(token.toUtf8()));
    auto again = makeWindow();
    EXPECT_TRUE(again->host().settings().apiSource);
    EXPECT_EQ(QString::fromStdString(again->host().settings().apiToken), token);
}

// The shared store's address and this machine's name are set in their dialog: saved with the
// settings, kept when another field changes, read back by the next start; "Отмена" keeps them.
TEST_F(MainWindowTest, TheStoreDialogSavesTheAddressAndHostName) {
    const QString address = QStringLiteral("postgresql://quorrel@db.example:5433/runs");
    const auto answer = [&](bool save) {
        return [&, save](QWidget *modal) {
            EXPECT_EQ(modal->objectName(), QStringLiteral("storeSettingsDialog"));
            control<QLineEdit>(modal, "storeAddressEdit")->setText(address);
            control<QLineEdit>(modal, "hostNameEdit")->setText(QStringLiteral("узел-1"));
            control<QPushButton>(modal, save ? "storeSaveButton" : "storeCancelButton")->click();
        };
    };
    {
        auto w = makeWindow();
        ModalAnswer cancel(answer(false));
        control<QAction>(w.get(), "storeSettingsAction")->trigger();
        ASSERT_TRUE(cancel.answered());
        EXPECT_TRUE(w->host().settings().storeAddress.empty());

        ModalAnswer save(answer(true));
        control<QAction>(w.get(), "storeSettingsAction")->trigger();
        ASSERT_TRUE(save.answered());
        control<QPlainTextEdit>(w.get(), "albumsText")->setPlainText(QStringLiteral("album-1_1"));
        EXPECT_EQ(FromCp1251(w->host().settings().storeAddress), address);
        EXPECT_EQ(FromCp1251(w->host().settings().hostName), QStringLiteral("узел-1"));
    }
    auto again = makeWindow();
    EXPECT_EQ(FromCp1251(again->host().settings().storeAddress), address);
    EXPECT_EQ(FromCp1251(again->host().settings().hostName), QStringLiteral("узел-1"));
}

// The worker hosts serving a run show under its progress while there are any and the run goes on.
TEST_F(MainWindowTest, TheHostsServingARunShowUnderItsProgress) {
    auto w = makeWindow();
    auto *hosts = control<QLabel>(w.get(), "hostsLabel");
    EXPECT_EQ(hosts->accessibleName(), QStringLiteral("Узлы сбора"));
    EXPECT_TRUE(hosts->isHidden());
    w->showHosts(
        {{QStringLiteral("h1"), QStringLiteral("run-1"), 2}, {QStringLiteral("h2"), QStringLiteral("run-1"), 1}});
    EXPECT_FALSE(hosts->isHidden());
    EXPECT_EQ(hosts->text(), QStringLiteral("Узлы сбора: h1 (потоков: 2), h2 (потоков: 1)"));
    w->showHosts({});
    EXPECT_TRUE(hosts->isHidden());
    w->showHosts({{QStringLiteral("h1"), QStringLiteral("run-1"), 2}});
    w->restoreIdle();
    EXPECT_TRUE(hosts->isHidden());
}

TEST_F(MainWindowTest, MemoLinesAreStoredWithCrLf) {
    auto w = makeWindow();
    control<QPlainTextEdit>(w.get(), "albumsText")->setPlainText(QStringLiteral("a\nb"));
    w->saveSettings();
    // "a\r\nb" in Base64.
    EXPECT_TRUE(readFile(QStringLiteral("tools.ini")).contains("albums=YQ0KYg=="));
}

// The run host holds the settings of a run: a change in a control reaches it at once (a typed
// delay as it would settle, the field left as typed), and settings set on the host show in the
// controls.
TEST_F(MainWindowTest, ControlsAndTheRunHostHoldTheSameSettings) {
    auto w = makeWindow();
    const MainSettings &held = w->host().settings();
    struct Case {
        const char *label;
        std::function<void()> change;
        std::function<bool()> reached;
    };
    const Case cases[] = {
        {"community", [&] { control<LabeledEdit>(w.get(), "communityEdit")->setText(QStringLiteral("club5")); },
         [&] { return held.community == "club5"; }},
        {"proxy port", [&] { control<LabeledEdit>(w.get(), "proxyPortEdit")->setText(QStringLiteral("3128")); },
         [&] { return held.proxyPort == "3128"; }},
        {"cities", [&] { control<QCheckBox>(w.get(), "citiesBox")->setChecked(true); }, [&] { return held.withCity; }},
        {"encoding", [&] { control<QComboBox>(w.get(), "encodingBox")->setCurrentIndex(1); },
         [&] { return held.outputEncoding == OutputEncoding::Utf8; }},
        {"albums", [&] { control<QPlainTextEdit>(w.get(), "albumsText")->setPlainText(QStringLiteral("1_2\n1_3")); },
         [&] { return held.albumIds == "1_2\r\n1_3"; }},
        {"typed delay",
         [&] {
             auto *delay = control<SpinEdit>(w.get(), "delaySpin");
             delay->setFocus();
             QTest::keyClick(delay, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(delay, QStringLiteral("90"));
         },
         [&] {
             return held.delayMs == 200 && control<SpinEdit>(w.get(), "delaySpin")->text() == QStringLiteral("90");
         }},
    };
    for (const Case &c : cases) {
        c.change();
        EXPECT_TRUE(c.reached()) << c.label;
    }

    MainSettings set = held;
    set.community = "club9";
    set.withTopics = false;
    set.topicIds = "5_6\r\n7_8";
    set.delayMs = 1500;
    set.outputEncoding = OutputEncoding::Cp1251;
    w->host().replaceSettings(set);
    EXPECT_EQ(control<LabeledEdit>(w.get(), "communityEdit")->text(), QStringLiteral("club9"));
    EXPECT_FALSE(control<QCheckBox>(w.get(), "topicsBox")->isChecked());
    EXPECT_FALSE(control<QPlainTextEdit>(w.get(), "topicsText")->isEnabled());
    EXPECT_EQ(control<QPlainTextEdit>(w.get(), "topicsText")->toPlainText(), QStringLiteral("5_6\n7_8"));
    EXPECT_EQ(control<SpinEdit>(w.get(), "delaySpin")->value(), 1500);
    EXPECT_EQ(control<QComboBox>(w.get(), "encodingBox")->currentIndex(), 0);
    EXPECT_EQ(held.topicIds, "5_6\r\n7_8");
    EXPECT_EQ(held.delayMs, 1500);
}

TEST_F(MainWindowTest, TypedDelayIsSettledWhenSaved) {
    auto w = makeWindow();
    control<SpinEdit>(w.get(), "delaySpin")->setFocus();
    QTest::keyClick(control<SpinEdit>(w.get(), "delaySpin"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(control<SpinEdit>(w.get(), "delaySpin"), QStringLiteral("xyz"));
    w->saveSettings();
    EXPECT_TRUE(readFile(QStringLiteral("tools.ini")).contains("sleep=200"));
}

// A settings file that is there but cannot be read: the main copy says so when it first becomes
// active, in the log as well, keeps the defaults, and never saves them over the file.
void MainWindowTest::expectUnreadableSettingsReported(const char *reason, const QByteArray &before) {
    const QString path = folder() + QStringLiteral("tools.ini");
    auto w = makeWindow();
    EXPECT_TRUE(control<QCheckBox>(w.get(), "albumsBox")->isChecked()); // the default
    EXPECT_TRUE(MessageBox::takeShown().empty()) << "shown before the window is up";

    activate(*w);
    const QString said = QStringLiteral("Не удалось прочитать файл настроек ") + path + QStringLiteral(": ") +
                         QString::fromUtf8(reason) +
                         QStringLiteral(". В окне настройки по умолчанию, и поверх этого файла они записаны не будут. "
                                        "Исправьте файл и перезапустите программу.");
    EXPECT_EQ(shownTexts(), QStringList{said});
    EXPECT_TRUE(readFile(QStringLiteral("log.txt")).endsWith(ToCp1251(said) + "\r\n"));

    try {
        w->saveSettings();
        ADD_FAILURE() << "saved";
    } catch (const Error &e) {
        EXPECT_EQ(FromCp1251(e.what()), QStringLiteral("Настройки не сохранены: файл настроек ") + path +
                                            QStringLiteral(" не прочитан при запуске программы (") +
                                            QString::fromUtf8(reason) +
                                            QStringLiteral("), и запись поверх него стерла бы то, что в нем "
                                                           "хранится. Исправьте файл и перезапустите программу."));
    }
    // Not even once the file can be read again: the window still holds the defaults.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_THROW(w->saveSettings(), Error);
    EXPECT_EQ(readFile(QStringLiteral("tools.ini")), before);
}

TEST_F(MainWindowTest, ASettingsFolderInPlaceOfTheFileIsReportedAtStartAndNotSavedOver) {
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("tools.ini")));
    expectUnreadableSettingsReported("это папка, а не файл");
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("tools.ini")).isDir());
}

TEST_F(MainWindowTest, ASettingsFileWithoutReadPermissionIsReportedAtStartAndNotSavedOver) {
    const QByteArray mine = "[param]\r\ngroup=mine\r\nwithalbums=0\r\n";
    writeFile(QStringLiteral("tools.ini"), mine);
    ASSERT_TRUE(QFile::setPermissions(folder() + QStringLiteral("tools.ini"), QFileDevice::WriteOwner));
    // Root (as under CI) reads past the bits unless it gives up that privilege for the reading.
    test::PermissionBitsBind bind;
    ASSERT_TRUE(bind.ok()) << bind.problem();
    ASSERT_FALSE(QFile(folder() + QStringLiteral("tools.ini")).open(QIODevice::ReadOnly)) << "still readable";
    expectUnreadableSettingsReported("нет прав на чтение", mine);
}

TEST_F(MainWindowTest, ASettingsFileHeldByAnotherCopyIsWaitedOutWithNothingOfARunTicking) {
    writeFile(QStringLiteral("tools.ini"), "[param]\r\ngroup=club7\r\n");
    // Another copy writing the file: the window waits for it, handling messages for seconds,
    // and no timer of a run may tick into a run that does not exist yet.
    SettingsWriteLock lock(folder() + QStringLiteral("tools.ini"));
    ASSERT_TRUE(lock.owned());
    auto w = makeWindow();
    EXPECT_EQ(control<LabeledEdit>(w.get(), "communityEdit")->text(), QStringLiteral("club7"));
    EXPECT_TRUE(w->host().run().heartbeat().isRunning());
}

TEST_F(MainWindowTest, TheOutputFolderComesFromTheStore) {
    RunProtocol(*store_).setOutputFolder(QStringLiteral("/data/выгрузка/"));
    EXPECT_EQ(makeWindow()->host().runState().outputFolder, QStringLiteral("/data/выгрузка/"));
}

// Ticked without a server there is no proxy: no failure, and the log says the pages load directly.
TEST_F(MainWindowTest, AProxyWithoutAServerIsNoProxyAndTheLogSaysSo) {
    writeFile(QStringLiteral("tools.ini"), "[proxy]\r\nactive=1\r\nserver=\r\nport=abc\r\n");
    auto w = makeWindow();
    activate(*w);
    EXPECT_TRUE(shownTexts().isEmpty());
    const std::string note = ToCp1251(QStringLiteral("Прокси не задан: сервер пуст, страницы загружаются напрямую"));
    EXPECT_TRUE(readFile(QStringLiteral("log.txt")).endsWith(note + "\r\n"));
    EXPECT_TRUE(w->applyProxy()); // said once, not at every run
    EXPECT_EQ(readFile(QStringLiteral("log.txt")).count("\r\n"), 1);
}

TEST_F(MainWindowTest, MainCopyAppliesTheProxyOnFirstActivationOnly) {
    writeFile(QStringLiteral("tools.ini"), "[param]\r\nwithalbums=1\r\nwithtopics=1\r\n"
                                           "[proxy]\r\nactive=1\r\nserver=proxy.test\r\nport=\r\n");
    auto w = makeWindow({QStringLiteral("error")});
    int terminations = 0;
    QObject::connect(w.get(), &MainWindow::terminateRequested, [&] { ++terminations; });
    // A run in progress: the failure puts the run controls back to idle.
    control<QFrame>(w.get(), "waitPanel")->show();
    control<QToolButton>(w.get(), "collectButton")->setEnabled(false);
    control<QPushButton>(w.get(), "wizardButton")->setEnabled(false);
    control<QFrame>(w.get(), "settingsPanel")->setEnabled(false);

    activate(*w);
    EXPECT_EQ(shownTexts(), QStringList{kProxyError});
    EXPECT_TRUE(w->activated());
    EXPECT_TRUE(control<QFrame>(w.get(), "waitPanel")->isHidden());
    EXPECT_TRUE(control<QToolButton>(w.get(), "collectButton")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(w.get(), "wizardButton")->isEnabled());
    EXPECT_TRUE(control<QFrame>(w.get(), "settingsPanel")->isEnabled());

    activate(*w);
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("log.txt")).count("\r\n"), 1);
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(w->host().run().workerDriver(), nullptr);
    EXPECT_TRUE(control<QCheckBox>(w.get(), "albumsBox")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(w.get(), "topicsBox")->isChecked());
}

TEST_F(MainWindowTest, AnUnusableSettingKeepsTheDefaultAndIsLogged) {
    writeFile(QStringLiteral("tools.ini"), "[param]\r\nwithalbums=yes\r\nwithtopics=0\r\n");
    auto w = makeWindow();
    EXPECT_TRUE(control<QCheckBox>(w.get(), "albumsBox")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(w.get(), "topicsBox")->isChecked());
    const QByteArray log = readFile(QStringLiteral("log.txt"));
    EXPECT_EQ(log.count("\r\n"), 1);
    EXPECT_TRUE(log.contains(" param/withalbums ")) << log.toStdString();
    EXPECT_TRUE(MessageBox::takeShown().empty());
}

TEST_F(MainWindowTest, ProxyOffOrWithAGoodPortIsNoFailure) {
    auto w = makeWindow();
    EXPECT_TRUE(w->applyProxy());
    control<QCheckBox>(w.get(), "proxyBox")->setChecked(true);
    control<LabeledEdit>(w.get(), "proxyServerEdit")->setText(QStringLiteral("proxy.test"));
    control<LabeledEdit>(w.get(), "proxyPortEdit")->setText(QStringLiteral("3128"));
    EXPECT_TRUE(w->applyProxy());
    EXPECT_TRUE(MessageBox::takeShown().empty());
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("log.txt")));
}

TEST_F(MainWindowTest, ShowingTheWindowActivatesIt) {
    auto w = makeWindow();
    w->show();
    EXPECT_TRUE(processUntil([&] { return w->activated(); }));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quorrel ") + GetExeVersion());
}

TEST_F(MainWindowTest, AFailureIsLoggedThenShown) {
    auto w = makeWindow();
    w->reportFailure(Cp1251("Первое"));
    static_cast<Reporter &>(w->host()).reportFailure(Cp1251("Второе"));
    const auto shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Quorrel"));
    EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown[0].text, QStringLiteral("Первое"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Второе"));

    const QString log = FromCp1251(readFile(QStringLiteral("log.txt")).toStdString());
    const QRegularExpression line(QStringLiteral(
        R"(^\[\d\d\.\d\d\.\d{4}( \d{1,2}:\d\d:\d\d)?\] Первое\r\n\[\d\d\.\d\d\.\d{4}( \d{1,2}:\d\d:\d\d)?\] Второе\r\n$)"));
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
}

TEST_F(MainWindowTest, MessageIsShownEvenWhenTheLogCannotBeWritten) {
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("log.txt")));
    auto w = makeWindow();
    EXPECT_NO_THROW(w->reportFailure(Cp1251("Ошибка при формировании списка альбомов!")));
    const auto shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Ошибка при формировании списка альбомов!\n")));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("log.txt")));
}

TEST_F(MainWindowTest, NoticesGoToTheMessageWindow) {
    auto w = makeWindow();
    MessageWindow quiet(false);
    w->setDialogs(nullptr, &quiet, nullptr);
    control<QPlainTextEdit>(&quiet, "noticeText")->setPlainText(QStringLiteral("earlier"));
    static_cast<Reporter &>(w->host()).showNotice(Cp1251("Это не ошибка!"), Cp1251("Вы авторизовались!"));
    EXPECT_EQ(control<QPlainTextEdit>(&quiet, "noticeText")->toPlainText(), QStringLiteral("earlier"));

    MessageWindow diagnostic(true);
    w->setDialogs(nullptr, &diagnostic, nullptr);
    QString seen;
    ModalAnswer answer([&](QWidget *) {
        seen = control<QPlainTextEdit>(&diagnostic, "noticeText")->toPlainText();
        control<QPushButton>(&diagnostic, "closeButton")->click();
    });
    static_cast<Reporter &>(w->host()).showNotice(Cp1251("Это не ошибка!"), Cp1251("Вы авторизовались!"));
    EXPECT_EQ(seen, QStringLiteral("Это не ошибка!\nВы авторизовались!"));
}

TEST_F(MainWindowTest, AboutButtonShowsTheAboutBox) {
    auto w = makeWindow();
    control<QPushButton>(w.get(), "aboutButton")->click();
    const auto shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("О программе"));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Версия: ") + GetExeVersion()));
}
