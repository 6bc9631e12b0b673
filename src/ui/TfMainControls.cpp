// The main window's controls: captions, defaults and places. The window has a fixed size, so
// the controls are placed as designed rather than by layouts.

#include "ui/TfMain.h"

#include "ui/FormFont.h"
#include "ui/LabeledEdit.h"
#include "ui/SpinEdit.h"
#include "site/EventLoopPump.h"
#include "site/HttpClient.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace quorrel {

namespace {

// Sets the object name and, only for a non-empty text, the accessible name, so an empty text
// leaves the widget's own accessible name in place. It returns the same pointer, which lets
// creation and naming share one expression.
template <typename W>
W *named(W *widget, const char *objectName, const QString &accessibleName) {
    widget->setObjectName(QLatin1String(objectName));
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
    return widget;
}

// The accessible name is the trimmed title, so the blanks that open the proxy group's title do not
// reach assistive tools.
QGroupBox *groupBox(QWidget *parent, const char *name, const QString &title, QRect geometry) {
    auto *box = named(new QGroupBox(title, parent), name, title.trimmed());
    box->setGeometry(geometry);
    return box;
}

// The inner field is named after the composite with "Edit" appended, for example
// "LabeledEdit5Edit", so the two can be found apart by object name.
LabeledEdit *labeledEdit(QWidget *parent, const char *name, const QString &label, QRect geometry,
                         LabeledEdit::LabelPosition position = LabeledEdit::LabelPosition::Above) {
    auto *edit = named(new LabeledEdit(label, position, parent), name, label);
    edit->edit()->setObjectName(QLatin1String(name) + QLatin1String("Edit"));
    edit->setGeometry(geometry);
    return edit;
}

QPlainTextEdit *memo(QWidget *parent, const char *name, const QString &accessibleName, QRect geometry) {
    auto *box = named(new QPlainTextEdit(parent), name, accessibleName);
    box->setGeometry(geometry);
    // Tab moves focus instead of inserting a tab character, so the settings stay reachable from
    // the keyboard.
    box->setTabChangesFocus(true);
    return box;
}

// The positions were laid out for Tahoma 8 pt. Where the font at hand is wider, a caption that
// would be clipped gets a slightly smaller font instead, so the user still reads all of it.
void keepCaptionWhole(QWidget *widget) {
    QFont font = widget->font();
    // The caption shrinks in half-point steps while its preferred width exceeds the fixed width,
    // and stops at 6.5 pt. From 8 pt it tries 7.5, 7.0 and 6.5 at most, and it keeps 6.5 even when
    // the caption is still too wide.
    while (widget->sizeHint().width() > widget->width() && font.pointSizeF() > 6.5) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        widget->setFont(font);
    }
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, QRect geometry,
                    bool checked) {
    auto *box = named(new QCheckBox(caption, parent), name, caption);
    box->setGeometry(geometry);
    box->setChecked(checked);
    // This runs after setGeometry because the fit is measured against the width just set.
    keepCaptionWhole(box);
    return box;
}

QProgressBar *gauge(QWidget *parent, const char *name, const QString &accessibleName, QRect geometry) {
    auto *bar = named(new QProgressBar(parent), name, accessibleName);
    bar->setGeometry(geometry);
    // The range is 0 to 100, so callers set percentages. The text stays hidden because the bars
    // are only 9 px high.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// The timer is parented to the window, so it is freed with it. The interval is set even when the
// timer stays stopped, so a later start() uses it.
QTimer *timer(QObject *parent, const char *name, int interval, bool enabled) {
    auto *t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(interval);
    if (enabled)
        t->start();
    return t;
}

} // namespace

// Builds every control at the fixed positions below, then the network objects and the timers, then
// the signal connections. The last three calls are needed because each checkBox call sets its
// initial state before any connection exists, so no toggled signal has reached the handlers yet.
// CheckBox1 and CheckBox2 start checked and CheckBox4 unchecked, and the handlers get these states
// only through the explicit calls.
void TfMain::CreateControls() {
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QLatin1String(kApplicationTitle));
    // There is no maximize button, in keeping with the fixed size set below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ApplyFormFont(this, 8);
    // Every geometry below is in pixels inside this 586 by 520 window.
    setFixedSize(586, 520);

    // Settings and buttons.
    Panel2 = named(new QFrame(this), "Panel2", QString());
    Panel2->setFrameShape(QFrame::NoFrame);
    // Panel2 takes the top 368 px, and GroupBox2 starts just below it at 370.
    Panel2->setGeometry(0, 0, 586, 368);

    GroupBox4 = groupBox(Panel2, "GroupBox4", QStringLiteral("VK-Login"), {8, 4, 207, 109});
    LabeledEdit5 = labeledEdit(GroupBox4, "LabeledEdit5", QStringLiteral("Логин"), {8, 18, 191, 40});
    LabeledEdit6 = labeledEdit(GroupBox4, "LabeledEdit6", QStringLiteral("Пароль"), {8, 62, 191, 40});
    LabeledEdit6->setPassword(true);

    // The leading blanks leave room in the title for CheckBox4, which is placed over the group
    // from outside it (x 24 against the group's x 8).
    const QString proxyTitle = QStringLiteral("         Настройки прокси сервера");
    GroupBox3 = groupBox(Panel2, "GroupBox3", proxyTitle, {8, 119, 207, 186});
    LabeledEdit2 = labeledEdit(GroupBox3, "LabeledEdit2", QStringLiteral("Логин"), {8, 20, 191, 40});
    LabeledEdit1 = labeledEdit(GroupBox3, "LabeledEdit1", QStringLiteral("Пароль"), {8, 61, 191, 40});
    LabeledEdit1->setPassword(true);
    LabeledEdit3 = labeledEdit(GroupBox3, "LabeledEdit3", QStringLiteral("Сервер"), {8, 102, 191, 40});
    LabeledEdit4 = labeledEdit(GroupBox3, "LabeledEdit4", QStringLiteral("Порт"), {8, 143, 191, 40});
    // Sits over the blanks that open the group's title.
    CheckBox4 = checkBox(Panel2, "CheckBox4", QString(), {24, 119, 17, 17}, false);
    // The box has no caption of its own, so it borrows the group title as its accessible name.
    CheckBox4->setAccessibleName(proxyTitle.trimmed());

    // The two 9 px bars fit between the proxy group, which ends at 305, and the buttons at 339.
    Gauge2 = gauge(Panel2, "Gauge2", QStringLiteral("Этапы сбора"), {8, 312, 207, 9});
    Gauge1 = gauge(Panel2, "Gauge1", QStringLiteral("Ход этапа"), {8, 325, 207, 9});

    GroupBox5 = groupBox(Panel2, "GroupBox5", QStringLiteral("Что собирать"), {223, 4, 355, 330});
    LabeledEdit7 = labeledEdit(GroupBox5, "LabeledEdit7", QStringLiteral("Идентификатор группы"),
                               {8, 18, 339, 22}, LabeledEdit::LabelPosition::Left);
    Label1 = named(new QLabel(QStringLiteral("Задержка"), GroupBox5), "Label1", QString());
    Label1->setGeometry(8, 48, 60, 20);
    SpinEdit1 = named(new SpinEdit(200, 60000, 1, 500, GroupBox5), "SpinEdit1", Label1->text());
    SpinEdit1->setGeometry(72, 46, 80, 22);
    // Setting the buddy makes the label move focus to the field it names.
    Label1->setBuddy(SpinEdit1);
    CheckBox3 = checkBox(GroupBox5, "CheckBox3", QStringLiteral("Собирать город"), {170, 47, 177, 20}, false);
    Label2 = named(new QLabel(QStringLiteral("Исключенные идентификаторы пользователей"), GroupBox5), "Label2",
                   QString());
    Label2->setGeometry(8, 72, 339, 16);
    Memo8 = memo(GroupBox5, "Memo8", Label2->text(), {8, 89, 339, 50});
    Label2->setBuddy(Memo8);
    CheckBox1 = checkBox(GroupBox5, "CheckBox1",
                         QStringLiteral("Идентификаторы альбомов (если пусто то все в группе)"),
                         {8, 143, 339, 20}, true);
    Memo4 = memo(GroupBox5, "Memo4", CheckBox1->text(), {8, 164, 339, 68});
    CheckBox2 = checkBox(GroupBox5, "CheckBox2",
                         QStringLiteral("Идентификаторы обсуждений (если пусто то все в группе)"),
                         {8, 236, 339, 20}, true);
    Memo5 = memo(GroupBox5, "Memo5", CheckBox2->text(), {8, 257, 339, 66});

    cxButton4 = named(new QPushButton(QStringLiteral("Помощник!"), Panel2), "cxButton4", QStringLiteral("Помощник!"));
    cxButton4->setGeometry(223, 339, 110, 25);
    cxButton1 = named(new QToolButton(Panel2), "cxButton1", QStringLiteral("Собрать"));
    cxButton1->setText(QStringLiteral("Собрать"));
    // In this mode, clicking the main part emits clicked, which goes to Button5Click, while the
    // arrow opens PopupMenu1 with N2.
    cxButton1->setPopupMode(QToolButton::MenuButtonPopup);
    cxButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cxButton1->setGeometry(341, 339, 120, 25);
    // The menu is parented to the button, so it is freed with it.
    PopupMenu1 = named(new QMenu(cxButton1), "PopupMenu1", QString());
    N2 = PopupMenu1->addAction(QStringLiteral("Собрать в несколько потоков"));
    N2->setObjectName(QStringLiteral("N2"));
    cxButton1->setMenu(PopupMenu1);
    cxButton2 = named(new QPushButton(QStringLiteral("О программе"), Panel2), "cxButton2",
                      QStringLiteral("О программе"));
    cxButton2->setGeometry(469, 339, 109, 25);

    // The wait notice, over the settings while a run is under way.
    Panel1 = named(new QFrame(this), "Panel1", QStringLiteral("Дождитесь завершения сбора..."));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    // The panel is created after Panel2 and fills its background, so it covers the settings
    // beneath it when shown.
    Panel1->setAutoFillBackground(true);
    // The panel is centred over Panel2's area: (586 - 264) / 2 = 161 and (368 - 41) / 2 = 163.
    Panel1->setGeometry((586 - 264) / 2, (368 - 41) / 2, 264, 41);
    QFont bold = Panel1->font();
    bold.setBold(true);
    Panel1->setFont(bold);
    Label5 = named(new QLabel(QStringLiteral("Дождитесь завершения сбора..."), Panel1), "Label5", QString());
    Label6 = named(new QLabel(QStringLiteral("Прошло времени: 00:00:00"), Panel1), "Label6", QString());
    auto *waitLayout = new QVBoxLayout(Panel1);
    waitLayout->setContentsMargins(2, 2, 2, 2);
    waitLayout->setSpacing(1);
    for (QLabel *label : {Label5, Label6}) {
        label->setAlignment(Qt::AlignCenter);
        waitLayout->addWidget(label);
    }
    // The panel starts hidden, and a run shows it.
    Panel1->hide();

    // What the parser is doing: the address being opened and the page itself.
    const QString parserTitle = QStringLiteral("Отображение хода работы парсера");
    GroupBox2 = groupBox(this, "GroupBox2", parserTitle, {8, 370, 570, 146});
    Label3 = named(new QLabel(QStringLiteral("Адрес"), GroupBox2), "Label3", QString());
    Label3->setGeometry(18, 20, 40, 20);
    Edit1 = named(new QLineEdit(GroupBox2), "Edit1", Label3->text());
    Edit1->setGeometry(60, 18, 492, 21);
    Label3->setBuddy(Edit1);
    // The browser view reuses the group's title as its accessible name.
    EmbeddedWB1 = named(new QWebEngineView(GroupBox2), "EmbeddedWB1", parserTitle);
    EmbeddedWB1->setGeometry(18, 43, 534, 97);

    // The pump must exist before the client, which is built on a reference to it.
    pump_ = std::make_unique<EventLoopPump>();
    http_ = std::make_unique<HttpClient>(*pump_);
    // IdHTTP2 points into the manager owned by http_, so it is valid only while http_ lives.
    IdHTTP2 = &http_->manager();
    IdHTTP2->setObjectName(QStringLiteral("IdHTTP2"));

    Timer2 = timer(this, "Timer2", 2000, false);
    Timer3 = timer(this, "Timer3", 1000, false);
    Timer5 = timer(this, "Timer5", 1000, false);
    // Timer6 is the only timer running from the start; the others wait for the code that starts
    // them.
    Timer6 = timer(this, "Timer6", 1000, true);

    connect(CheckBox1, &QCheckBox::toggled, this, &TfMain::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TfMain::CheckBox2Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TfMain::CheckBox4Click);
    connect(cxButton1, &QToolButton::clicked, this, &TfMain::Button5Click);
    connect(N2, &QAction::triggered, this, &TfMain::N2Click);
    connect(cxButton2, &QPushButton::clicked, this, &TfMain::cxButton2Click);
    connect(cxButton4, &QPushButton::clicked, this, &TfMain::cxButton4Click);
    // Timer2's tick, the load-more pulse with its stop check, belongs to the load-more cycle,
    // which connects to the timer itself.
    connect(Timer3, &QTimer::timeout, this, &TfMain::Timer3Timer);
    connect(Timer5, &QTimer::timeout, this, &TfMain::Timer5Timer);
    connect(Timer6, &QTimer::timeout, this, &TfMain::Timer6Timer);

    CheckBox1Click();
    CheckBox2Click();
    CheckBox4Click();
}

} // namespace quorrel
