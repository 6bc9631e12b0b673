#include "ModalAnswer.h"

#include "core/Process.h"
#include "ui/TfMain.h"
#include "ui/LabeledEdit.h"
#include "ui/MessageBox.h"
#include "ui/SpinEdit.h"
#include "ui/TfError.h"
#include "store/RegistryStore.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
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

    std::unique_ptr<TfMain> makeWindow(const QStringList &parameters = {}) {
        return std::make_unique<TfMain>(QStringList{QStringLiteral("quorrel")} + parameters, *store_, folder());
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

    QTemporaryDir dir_;
    std::unique_ptr<RegistryStore> store_;
};

QList<LabeledEdit *> proxyFields(TfMain &w) {
    return {w.LabeledEdit2, w.LabeledEdit1, w.LabeledEdit3, w.LabeledEdit4};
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
    EXPECT_TRUE(w->CheckBox1->isChecked());
    EXPECT_TRUE(w->CheckBox2->isChecked());
    EXPECT_TRUE(w->Memo4->isEnabled());
    EXPECT_TRUE(w->Memo5->isEnabled());
    EXPECT_FALSE(w->CheckBox3->isChecked());
    EXPECT_EQ(w->SpinEdit1->value(), 500);
    EXPECT_EQ(w->SpinEdit1->minimum(), 200);
    EXPECT_EQ(w->SpinEdit1->maximum(), 60000);
    EXPECT_FALSE(w->CheckBox4->isChecked());
    for (LabeledEdit *field : proxyFields(*w))
        EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
    for (LabeledEdit *field : w->findChildren<LabeledEdit *>())
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    for (QPlainTextEdit *memo : {w->Memo8, w->Memo4, w->Memo5})
        EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_TRUE(w->Edit1->text().isEmpty());
    EXPECT_EQ(w->LabeledEdit6->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->LabeledEdit1->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->LabeledEdit5->edit()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(w->Panel1->isHidden());
    EXPECT_EQ(w->Gauge1->value(), 0);
    EXPECT_EQ(w->Gauge2->value(), 0);
    EXPECT_EQ(w->Gauge1->size(), QSize(207, 9));
    EXPECT_EQ(w->EmbeddedWB1->size(), QSize(534, 97));
    EXPECT_EQ(w->browserView(), w->EmbeddedWB1);
    EXPECT_EQ(w->Tag, 0);
    EXPECT_EQ(w->GroupBox4Tag, 0);

    const struct {
        QTimer *timer;
        int interval;
        bool active;
    } timers[] = {{w->Timer2, 2000, false}, {w->Timer3, 1000, false}, {w->Timer5, 1000, false}, {w->Timer6, 1000, true}};
    for (const auto &t : timers) {
        SCOPED_TRACE(t.timer->objectName().toStdString());
        EXPECT_EQ(t.timer->interval(), t.interval);
        EXPECT_EQ(t.timer->isActive(), t.active);
    }

    EXPECT_EQ(w->state().ProgramFolder, folder());
    EXPECT_TRUE(w->state().DestFolder.isEmpty());
    EXPECT_TRUE(w->state().WorkItems.empty());
    EXPECT_TRUE(MessageBox::takeShown().empty());
}

TEST_F(MainWindowTest, ControlsCarryTheirDesignerNamesAndCaptions) {
    auto w = makeWindow();
    // Later code and screen readers find each control by these.
    const struct {
        const char *name;
        QString accessibleName;
    } controls[] = {
        {"GroupBox4", "VK-Login"},
        {"LabeledEdit5", "Логин"},
        {"LabeledEdit6", "Пароль"},
        {"GroupBox3", "Настройки прокси сервера"},
        {"CheckBox4", "Настройки прокси сервера"},
        {"LabeledEdit2", "Логин"},
        {"LabeledEdit1", "Пароль"},
        {"LabeledEdit3", "Сервер"},
        {"LabeledEdit4", "Порт"},
        {"GroupBox5", "Что собирать"},
        {"LabeledEdit7", "Идентификатор группы"},
        {"Memo8", "Исключенные идентификаторы пользователей"},
        {"SpinEdit1", "Задержка"},
        {"CheckBox3", "Собирать город"},
        {"CheckBox1", "Идентификаторы альбомов (если пусто то все в группе)"},
        {"CheckBox2", "Идентификаторы обсуждений (если пусто то все в группе)"},
        {"cxButton4", "Помощник!"},
        {"cxButton1", "Собрать"},
        {"cxButton2", "О программе"},
        {"Panel1", "Дождитесь завершения сбора..."},
        {"GroupBox2", "Отображение хода работы парсера"},
        {"Edit1", "Адрес"},
        {"EmbeddedWB1", "Отображение хода работы парсера"},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.name);
        auto *control = w->findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->accessibleName(), c.accessibleName);
    }
    for (const char *name : {"Memo4", "Memo5", "Gauge1", "Gauge2", "Label1", "Label2", "Label3", "Label5", "Label6",
                             "Panel2"})
        EXPECT_NE(w->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    // Every labelled edit field reads its label's text.
    for (LabeledEdit *field : w->findChildren<LabeledEdit *>())
        EXPECT_EQ(field->edit()->accessibleName(), field->label()->text());

    EXPECT_EQ(w->GroupBox3->title(), QStringLiteral("         Настройки прокси сервера"));
    EXPECT_TRUE(w->CheckBox4->text().isEmpty());
    EXPECT_EQ(w->Label5->text(), QStringLiteral("Дождитесь завершения сбора..."));
    EXPECT_EQ(w->Label6->text(), QStringLiteral("Прошло времени: 00:00:00"));
    EXPECT_EQ(w->cxButton1->popupMode(), QToolButton::MenuButtonPopup);
    ASSERT_EQ(w->cxButton1->menu()->actions().size(), 1);
    EXPECT_EQ(w->cxButton1->menu()->actions().first(), w->N2);
    EXPECT_EQ(w->N2->text(), QStringLiteral("Собрать в несколько потоков"));
}

TEST_F(MainWindowTest, CheckBoxesEnableTheirFields) {
    auto w = makeWindow();
    const struct {
        QCheckBox *box;
        QList<QWidget *> fields;
    } cases[] = {
        {w->CheckBox1, {w->Memo4}},
        {w->CheckBox2, {w->Memo5}},
        {w->CheckBox4, {w->LabeledEdit2, w->LabeledEdit1, w->LabeledEdit3, w->LabeledEdit4}},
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
        std::function<void(TfMain &)> check;
    } cases[] = {
        {"[param]\r\ngroup=club1\r\nwithtopics=1\r\n",
         [](TfMain &w) {
             // A missing key reads as off, unlike a missing file.
             EXPECT_FALSE(w.CheckBox1->isChecked());
             EXPECT_FALSE(w.Memo4->isEnabled());
             EXPECT_TRUE(w.CheckBox2->isChecked());
             EXPECT_TRUE(w.Memo5->isEnabled());
             EXPECT_EQ(w.LabeledEdit7->text(), QStringLiteral("club1"));
             EXPECT_EQ(w.SpinEdit1->value(), 500);
         }},
        {"[param]\r\nsleep=100\r\n", [](TfMain &w) { EXPECT_EQ(w.SpinEdit1->value(), 200); }},
        {"[param]\r\nsleep=70000\r\n", [](TfMain &w) { EXPECT_EQ(w.SpinEdit1->value(), 60000); }},
        {"[proxy]\r\nactive=0\r\nserver=proxy.test\r\nport=3128\r\n",
         [](TfMain &w) {
             for (LabeledEdit *field : proxyFields(w))
                 EXPECT_FALSE(field->isEnabled());
             EXPECT_EQ(w.LabeledEdit3->text(), QStringLiteral("proxy.test"));
         }},
        {"[proxy]\r\nactive=1\r\n",
         [](TfMain &w) {
             for (LabeledEdit *field : proxyFields(w))
                 EXPECT_TRUE(field->isEnabled());
         }},
        {"\x01\x02garbage without sections\r\n[param\r\n=\r\n",
         [](TfMain &w) {
             EXPECT_FALSE(w.CheckBox1->isChecked());
             EXPECT_EQ(w.SpinEdit1->value(), 500);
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
        w->LabeledEdit5->setText(QStringLiteral("Пользователь@почта.рф"));
        w->LabeledEdit6->setText(QStringLiteral("пароль \"с\" кавычками"));
        w->LabeledEdit7->setText(QStringLiteral("club123"));
        w->SpinEdit1->setValue(1500);
        w->CheckBox3->setChecked(true);
        w->Memo8->setPlainText(QStringLiteral("id1\nid2"));
        w->CheckBox1->setChecked(true);
        w->Memo4->setPlainText(QStringLiteral("album-1_1\nalbum-1_2\nalbum-1_3"));
        w->CheckBox2->setChecked(false);
        w->Memo5->setPlainText(QStringLiteral("topic-1_9\n"));
        w->CheckBox4->setChecked(true);
        w->LabeledEdit2->setText(QStringLiteral("user"));
        w->LabeledEdit1->setText(QStringLiteral("secret"));
        w->LabeledEdit3->setText(QStringLiteral("proxy.test"));
        w->LabeledEdit4->setText(QStringLiteral("3128"));
        w->SaveINI();
    }
    // Memo lines are separated by CR LF in the file (decoded here from its Base64).
    const QByteArray file = readFile(QStringLiteral("tools.ini"));
    EXPECT_FALSE(file.contains("album-1_1")); // memos are stored encoded

    auto w = makeWindow();
    EXPECT_EQ(w->LabeledEdit5->text(), QStringLiteral("Пользователь@почта.рф"));
    EXPECT_EQ(w->LabeledEdit6->text(), QStringLiteral("пароль \"с\" кавычками"));
    EXPECT_EQ(w->LabeledEdit7->text(), QStringLiteral("club123"));
    EXPECT_EQ(w->SpinEdit1->value(), 1500);
    EXPECT_TRUE(w->CheckBox3->isChecked());
    EXPECT_EQ(w->Memo8->toPlainText(), QStringLiteral("id1\nid2"));
    EXPECT_TRUE(w->CheckBox1->isChecked());
    EXPECT_EQ(w->Memo4->toPlainText(), QStringLiteral("album-1_1\nalbum-1_2\nalbum-1_3"));
    EXPECT_EQ(w->Memo4->blockCount(), 3);
    EXPECT_FALSE(w->CheckBox2->isChecked());
    EXPECT_FALSE(w->Memo5->isEnabled());
    EXPECT_EQ(w->Memo5->toPlainText(), QStringLiteral("topic-1_9\n"));
    EXPECT_TRUE(w->CheckBox4->isChecked());
    for (LabeledEdit *field : proxyFields(*w))
        EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(w->LabeledEdit2->text(), QStringLiteral("user"));
    EXPECT_EQ(w->LabeledEdit1->text(), QStringLiteral("secret"));
    EXPECT_EQ(w->LabeledEdit3->text(), QStringLiteral("proxy.test"));
    EXPECT_EQ(w->LabeledEdit4->text(), QStringLiteral("3128"));
}

TEST_F(MainWindowTest, MemoLinesAreStoredWithCrLf) {
    auto w = makeWindow();
    w->Memo4->setPlainText(QStringLiteral("a\nb"));
    w->SaveINI();
    // "a\r\nb" in Base64.
    EXPECT_TRUE(readFile(QStringLiteral("tools.ini")).contains("albums=YQ0KYg=="));
}

TEST_F(MainWindowTest, TypedDelayIsSettledWhenSaved) {
    auto w = makeWindow();
    w->SpinEdit1->setFocus();
    QTest::keyClick(w->SpinEdit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->SpinEdit1, QStringLiteral("xyz"));
    w->SaveINI();
    EXPECT_TRUE(readFile(QStringLiteral("tools.ini")).contains("sleep=200"));
}

TEST_F(MainWindowTest, SettingsFileThatCannotBeWrittenIsReported) {
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("tools.ini")));
    auto w = makeWindow(); // nothing to load from a folder
    EXPECT_TRUE(w->CheckBox1->isChecked());
    try {
        w->SaveINI();
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + toCp1251(folder() + QStringLiteral("tools.ini")));
    }
}

TEST_F(MainWindowTest, DestFolderComesFromTheStore) {
    store_->WriteRegValue(QLatin1String(kVendor), QLatin1String(kProgramKey), QStringLiteral("ToDir"),
                          QStringLiteral("/data/выгрузка/"));
    EXPECT_EQ(makeWindow()->state().DestFolder, QStringLiteral("/data/выгрузка/"));
}

TEST_F(MainWindowTest, WorkerStartsItsWorkOnFirstActivationOnly) {
    const struct {
        const char *kind;
        const char *uncheckedBox;
        const char *keptBox;
    } cases[] = {{"a", "CheckBox2", "CheckBox1"}, {"t", "CheckBox1", "CheckBox2"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        auto w = makeWindow({QLatin1String(c.kind), QStringLiteral("x;"), QStringLiteral("error")});
        int terminations = 0;
        QObject::connect(w.get(), &TfMain::terminateRequested, [&] { ++terminations; });
        auto *unchecked = w->findChild<QCheckBox *>(QLatin1String(c.uncheckedBox));
        auto *kept = w->findChild<QCheckBox *>(QLatin1String(c.keptBox));
        w->show();
        w->FormActivate();
        EXPECT_FALSE(unchecked->isChecked());
        EXPECT_TRUE(kept->isChecked());
        EXPECT_TRUE(w->Timer5->isActive());
        EXPECT_TRUE(w->isMinimized());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Quorrel ") + GetExeVersion());

        // As if the driver had begun and the user restored the window from the taskbar.
        w->Timer5->stop();
        unchecked->setChecked(true);
        w->showNormal();
        w->FormActivate();
        EXPECT_FALSE(w->Timer5->isActive());
        EXPECT_TRUE(unchecked->isChecked());
        EXPECT_EQ(w->size(), QSize(586, 520));
        EXPECT_EQ(terminations, 0);
        EXPECT_EQ(w->GroupBox4Tag, 0);
    }
    EXPECT_TRUE(MessageBox::takeShown().empty());
}

TEST_F(MainWindowTest, WorkerWithABadProxyPortEndsWithoutWork) {
    writeFile(QStringLiteral("tools.ini"), "[proxy]\r\nactive=1\r\nserver=proxy.test\r\nport=80x\r\n");
    auto w = makeWindow({QStringLiteral("t"), QStringLiteral("topic-1_2;")});
    int terminations = 0;
    QObject::connect(w.get(), &TfMain::terminateRequested, [&] { ++terminations; });
    w->FormActivate();
    EXPECT_EQ(shownTexts(), QStringList{kProxyError});
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(w->Timer5->isActive());
    EXPECT_TRUE(readFile(QStringLiteral("log.txt")).endsWith(toCp1251(kProxyError) + "\r\n"));
}

TEST_F(MainWindowTest, MainCopyAppliesTheProxyOnFirstActivationOnly) {
    writeFile(QStringLiteral("tools.ini"), "[param]\r\nwithalbums=1\r\nwithtopics=1\r\n"
                                          "[proxy]\r\nactive=1\r\nserver=proxy.test\r\nport=\r\n");
    auto w = makeWindow({QStringLiteral("error")});
    int terminations = 0;
    QObject::connect(w.get(), &TfMain::terminateRequested, [&] { ++terminations; });
    // A run in progress: the failure puts the run controls back to idle.
    w->Panel1->show();
    w->cxButton1->setEnabled(false);
    w->cxButton4->setEnabled(false);
    w->Panel2->setEnabled(false);

    w->FormActivate();
    EXPECT_EQ(shownTexts(), QStringList{kProxyError});
    EXPECT_EQ(w->GroupBox4Tag, 1);
    EXPECT_TRUE(w->Panel1->isHidden());
    EXPECT_TRUE(w->cxButton1->isEnabled());
    EXPECT_TRUE(w->cxButton4->isEnabled());
    EXPECT_TRUE(w->Panel2->isEnabled());

    w->FormActivate();
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("log.txt")).count("\r\n"), 1);
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(w->Timer5->isActive());
    EXPECT_TRUE(w->CheckBox1->isChecked());
    EXPECT_TRUE(w->CheckBox2->isChecked());
}

TEST_F(MainWindowTest, ProxyOffOrWithAGoodPortIsNoFailure) {
    auto w = makeWindow();
    EXPECT_TRUE(w->RunProxy());
    w->CheckBox4->setChecked(true);
    w->LabeledEdit3->setText(QStringLiteral("proxy.test"));
    w->LabeledEdit4->setText(QStringLiteral("3128"));
    EXPECT_TRUE(w->RunProxy());
    EXPECT_TRUE(MessageBox::takeShown().empty());
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("log.txt")));
}

TEST_F(MainWindowTest, ShowingTheWindowActivatesIt) {
    auto w = makeWindow();
    w->show();
    EXPECT_TRUE(processUntil([&] { return w->GroupBox4Tag == 1; }));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Quorrel ") + GetExeVersion());
}

TEST_F(MainWindowTest, WriteLogAppendsTheLineThenShowsTheMessage) {
    auto w = makeWindow();
    w->WriteLog(Cp1251("Первое"));
    static_cast<Reporter &>(*w).writeLog(Cp1251("Второе"));
    const auto shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Quorrel"));
    EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(shown[0].text, QStringLiteral("Первое"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Второе"));

    const QString log = fromCp1251(readFile(QStringLiteral("log.txt")).toStdString());
    const QRegularExpression line(QStringLiteral(
        R"(^\[\d\d\.\d\d\.\d{4}( \d{1,2}:\d\d:\d\d)?\] Первое\r\n\[\d\d\.\d\d\.\d{4}( \d{1,2}:\d\d:\d\d)?\] Второе\r\n$)"));
    EXPECT_TRUE(line.match(log).hasMatch()) << log.toStdString();
}

TEST_F(MainWindowTest, MessageIsShownEvenWhenTheLogCannotBeWritten) {
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("log.txt")));
    auto w = makeWindow();
    EXPECT_NO_THROW(w->WriteLog(Cp1251("Ошибка при формировании списка альбомов!")));
    const auto shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Ошибка при формировании списка альбомов!\n")));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("log.txt")));
}

TEST_F(MainWindowTest, NoticesGoToTheMessageWindow) {
    auto w = makeWindow();
    TfError quiet(false);
    w->setForms(nullptr, &quiet, nullptr);
    quiet.Memo1->setPlainText(QStringLiteral("earlier"));
    static_cast<Reporter &>(*w).myShow(Cp1251("Это не ошибка!"), Cp1251("Вы авторизовались!"));
    EXPECT_EQ(quiet.Memo1->toPlainText(), QStringLiteral("earlier"));

    TfError diagnostic(true);
    w->setForms(nullptr, &diagnostic, nullptr);
    QString seen;
    ModalAnswer answer([&](QWidget *) {
        seen = diagnostic.Memo1->toPlainText();
        diagnostic.Button1->click();
    });
    static_cast<Reporter &>(*w).myShow(Cp1251("Это не ошибка!"), Cp1251("Вы авторизовались!"));
    EXPECT_EQ(seen, QStringLiteral("Это не ошибка!\nВы авторизовались!"));
}

TEST_F(MainWindowTest, AboutButtonShowsTheAboutBox) {
    auto w = makeWindow();
    w->cxButton2->click();
    const auto shown = MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("О программе"));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Версия: ") + GetExeVersion()));
}
