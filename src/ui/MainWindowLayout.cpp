// The main window's controls: captions, defaults and places. The window has a fixed size, so
// the controls are placed as designed rather than by layouts.

#include "ui/MainWindow.h"

#include "core/SettingLimits.h"
#include "engine/WebEngineBrowser.h"
#include "ui/ControlNames.h"
#include "ui/FormFont.h"
#include "ui/LabeledEdit.h"
#include "ui/SpinEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace quorrel {

namespace {

// Creates the box under parent and names it through Named, with the title trimmed as its
// accessible name, so the proxy group's leading blanks stay out of what a screen reader speaks.
QGroupBox *groupBox(QWidget *parent, const char *name, const QString &title, QRect geometry) {
    auto *box = Named(new QGroupBox(title, parent), name, title.trimmed());
    box->setGeometry(geometry);
    return box;
}

// Labels sit above the field unless a caller asks for Left, as the community field does.
LabeledEdit *labeledEdit(QWidget *parent, const char *name, const QString &label, QRect geometry,
                         LabeledEdit::LabelPosition position = LabeledEdit::LabelPosition::Above) {
    auto *edit = Named(new LabeledEdit(label, position, parent), name, label);
    // "loginEdit" holds the field "loginInput".
    edit->edit()->setObjectName(QString::fromLatin1(name).replace(QLatin1String("Edit"), QLatin1String("Input")));
    edit->setGeometry(geometry);
    return edit;
}

QPlainTextEdit *memo(QWidget *parent, const char *name, const QString &accessibleName, QRect geometry) {
    auto *box = Named(new QPlainTextEdit(parent), name, accessibleName);
    box->setGeometry(geometry);
    // Tab moves focus to the next control instead of typing a tab character into the text.
    box->setTabChangesFocus(true);
    return box;
}

// The positions were laid out for Tahoma 8 pt. Where the font at hand is wider, a caption that
// would be clipped gets a slightly smaller font instead, so the user still reads all of it.
void keepCaptionWhole(QWidget *widget) {
    QFont font = widget->font();
    // Shrinks in 0.5 pt steps and sets the font each time, because sizeHint reads the widget's
    // current font; an 8 pt caption that never fits goes 8, 7.5, 7, 6.5 and stops there, even if
    // it is still too wide.
    while (widget->sizeHint().width() > widget->width() && font.pointSizeF() > 6.5) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        widget->setFont(font);
    }
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, QRect geometry, bool checked) {
    auto *box = Named(new QCheckBox(caption, parent), name, caption);
    // The geometry must be set before keepCaptionWhole, which compares the caption against
    // width().
    box->setGeometry(geometry);
    box->setChecked(checked);
    keepCaptionWhole(box);
    return box;
}

QProgressBar *gauge(QWidget *parent, const char *name, const QString &accessibleName, QRect geometry) {
    auto *bar = Named(new QProgressBar(parent), name, accessibleName);
    bar->setGeometry(geometry);
    // A range of 0..100 to start with; ProgressBarSink::setRange replaces it once a run knows its
    // counts.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

} // namespace

// Must run before connectControls and showBrowser, which use the controls made here; the settings
// panel takes the top 368 of the fixed 520 pixels and the page group takes the rest.
void MainWindow::createControls() {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QLatin1String(kApplicationTitle));
    // CustomizeWindowHint with only these hints leaves out a maximise button, matching the fixed
    // size set below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ApplyFormFont(this, 8);
    setFixedSize(586, 520);

    // Settings and buttons.
    settingsPanel_ = Named(new QFrame(this), "settingsPanel", QString());
    settingsPanel_->setFrameShape(QFrame::NoFrame);
    // Covers the full width and the top 368 pixels; the wait panel is centred over this same area.
    settingsPanel_->setGeometry(0, 0, 586, 368);

    signInGroup_ = groupBox(settingsPanel_, "signInGroup", QStringLiteral("VK-Login"), {8, 4, 207, 109});
    loginEdit_ = labeledEdit(signInGroup_, "loginEdit", QStringLiteral("Логин"), {8, 18, 191, 40});
    passwordEdit_ = labeledEdit(signInGroup_, "passwordEdit", QStringLiteral("Пароль"), {8, 62, 191, 40});
    passwordEdit_->setPassword(true);

    // The blanks stay in the shown title; the trimmed text is the accessible name of both the
    // group and the check box over it.
    const QString proxyTitle = QStringLiteral("         Настройки прокси сервера");
    proxyGroup_ = groupBox(settingsPanel_, "proxyGroup", proxyTitle, {8, 119, 207, 186});
    proxyUserEdit_ = labeledEdit(proxyGroup_, "proxyUserEdit", QStringLiteral("Логин"), {8, 20, 191, 40});
    proxyPasswordEdit_ = labeledEdit(proxyGroup_, "proxyPasswordEdit", QStringLiteral("Пароль"), {8, 61, 191, 40});
    proxyPasswordEdit_->setPassword(true);
    proxyServerEdit_ = labeledEdit(proxyGroup_, "proxyServerEdit", QStringLiteral("Сервер"), {8, 102, 191, 40});
    proxyPortEdit_ = labeledEdit(proxyGroup_, "proxyPortEdit", QStringLiteral("Порт"), {8, 143, 191, 40});
    // Sits over the blanks that open the group's title.
    proxyBox_ = checkBox(settingsPanel_, "proxyBox", QString(), {24, 119, 17, 17}, false);
    proxyBox_->setAccessibleName(proxyTitle.trimmed());

    // Both gauges are 9 pixels high, one above the other, and are wrapped by ProgressBarSink at
    // the end of this method.
    stageBar_ = gauge(settingsPanel_, "stageBar", QStringLiteral("Этапы сбора"), {8, 312, 207, 9});
    itemBar_ = gauge(settingsPanel_, "itemBar", QStringLiteral("Ход этапа"), {8, 325, 207, 9});
    // The worker hosts serving a run on a shared store; shown only while there are some.
    hostsLabel_ = Named(new QLabel(settingsPanel_), "hostsLabel", QStringLiteral("Узлы сбора"));
    // Two lines of wrapped text fit in 29 pixels; top alignment keeps the first host at the top
    // when the list is short.
    hostsLabel_->setGeometry(8, 337, 207, 29);
    hostsLabel_->setWordWrap(true);
    hostsLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hostsLabel_->hide();

    collectGroup_ = groupBox(settingsPanel_, "collectGroup", QStringLiteral("Что собирать"), {223, 4, 355, 330});
    communityEdit_ = labeledEdit(collectGroup_, "communityEdit", QStringLiteral("Идентификатор группы"),
                                 {8, 18, 339, 22}, LabeledEdit::LabelPosition::Left);
    delayLabel_ = Named(new QLabel(QStringLiteral("Задержка"), collectGroup_), "delayLabel", QString());
    delayLabel_->setGeometry(8, 48, 60, 20);
    // Limits and default come from core/SettingLimits with a step of 1; the accessible name is the
    // label's caption.
    delaySpin_ = Named(new SpinEdit(kMinDelayMs, kMaxDelayMs, 1, kDefaultDelayMs, collectGroup_), "delaySpin",
                       delayLabel_->text());
    delaySpin_->setGeometry(72, 46, 80, 22);
    // Ties the label to the control it describes, as is also done for the excluded list, the
    // encoding box and the address field.
    delayLabel_->setBuddy(delaySpin_);
    citiesBox_ = checkBox(collectGroup_, "citiesBox", QStringLiteral("Собирать город"), {170, 47, 177, 20}, false);
    excludedLabel_ = Named(new QLabel(QStringLiteral("Исключенные идентификаторы пользователей"), collectGroup_),
                           "excludedLabel", QString());
    excludedLabel_->setGeometry(8, 72, 339, 16);
    excludedText_ = memo(collectGroup_, "excludedText", excludedLabel_->text(), {8, 89, 339, 50});
    excludedLabel_->setBuddy(excludedText_);
    albumsBox_ = checkBox(collectGroup_, "albumsBox",
                          QStringLiteral("Идентификаторы альбомов (если пусто то все в группе)"), {8, 143, 339, 20},
                          true);
    // The memo has no label of its own and reuses the check box caption as its accessible name.
    albumsText_ = memo(collectGroup_, "albumsText", albumsBox_->text(), {8, 164, 339, 68});
    topicsBox_ = checkBox(collectGroup_, "topicsBox",
                          QStringLiteral("Идентификаторы обсуждений (если пусто то все в группе)"), {8, 236, 339, 20},
                          true);
    topicsText_ = memo(collectGroup_, "topicsText", topicsBox_->text(), {8, 257, 339, 40});
    encodingLabel_ = Named(new QLabel(QStringLiteral("Кодировка файлов"), collectGroup_), "encodingLabel", QString());
    encodingLabel_->setGeometry(8, 303, 110, 20);
    encodingBox_ = Named(new QComboBox(collectGroup_), "encodingBox", encodingLabel_->text());
    // After addItems the first item, Windows-1251, is index 0 and is the current one until
    // settings change it.
    encodingBox_->addItems({QStringLiteral("Windows-1251"), QStringLiteral("UTF-8")});
    encodingBox_->setGeometry(120, 301, 120, 22);
    encodingLabel_->setBuddy(encodingBox_);

    wizardButton_ = Named(new QPushButton(QStringLiteral("Помощник!"), settingsPanel_), "wizardButton",
                          QStringLiteral("Помощник!"));
    wizardButton_->setGeometry(223, 339, 110, 25);
    collectButton_ = Named(new QToolButton(settingsPanel_), "collectButton", QStringLiteral("Собрать"));
    collectButton_->setText(QStringLiteral("Собрать"));
    // With MenuButtonPopup a click on the main part emits clicked, which starts collect, while the
    // arrow opens collectMenu_.
    collectButton_->setPopupMode(QToolButton::MenuButtonPopup);
    collectButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    collectButton_->setGeometry(341, 339, 120, 25);
    // Parented to the button, so the menu is deleted together with it.
    collectMenu_ = Named(new QMenu(collectButton_), "collectMenu", QString());
    severalWorkersAction_ = collectMenu_->addAction(QStringLiteral("Собрать в несколько потоков"));
    severalWorkersAction_->setObjectName(QStringLiteral("severalWorkersAction"));
    // What a user runs first when a run looks wrong: whether the site still shows its pages as
    // the program reads them.
    checkSiteAction_ = collectMenu_->addAction(QStringLiteral("Проверить сайт"));
    checkSiteAction_->setObjectName(QStringLiteral("checkSiteAction"));
    apiSettingsAction_ = collectMenu_->addAction(QStringLiteral("API сайта..."));
    apiSettingsAction_->setObjectName(QStringLiteral("apiSettingsAction"));
    storeSettingsAction_ = collectMenu_->addAction(QStringLiteral("Общее хранилище..."));
    storeSettingsAction_->setObjectName(QStringLiteral("storeSettingsAction"));
    collectButton_->setMenu(collectMenu_);
    aboutButton_ = Named(new QPushButton(QStringLiteral("О программе"), settingsPanel_), "aboutButton",
                         QStringLiteral("О программе"));
    aboutButton_->setGeometry(469, 339, 109, 25);

    // The wait notice, over the settings while a run is under way.
    waitPanel_ = Named(new QFrame(this), "waitPanel", QStringLiteral("Дождитесь завершения сбора..."));
    waitPanel_->setFrameShape(QFrame::Panel);
    waitPanel_->setFrameShadow(QFrame::Raised);
    // Fills its own background so the settings beneath do not show through.
    waitPanel_->setAutoFillBackground(true);
    // Centred over the 586 by 368 settings area: (586 − 264) / 2 = 161 and (368 − 41) / 2 = 163.
    waitPanel_->setGeometry((586 - 264) / 2, (368 - 41) / 2, 264, 41);
    QFont bold = waitPanel_->font();
    bold.setBold(true);
    // The labels created below are children of the panel and inherit this bold font.
    waitPanel_->setFont(bold);
    waitLabel_ = Named(new QLabel(QStringLiteral("Дождитесь завершения сбора..."), waitPanel_), "waitLabel", QString());
    elapsedLabel_ = Named(new QLabel(QStringLiteral("Прошло времени: 00:00:00"), waitPanel_), "elapsedLabel",
                          QString());
    // The only layout in the window: the two lines are stacked and centred inside the fixed panel.
    auto *waitLayout = new QVBoxLayout(waitPanel_);
    waitLayout->setContentsMargins(2, 2, 2, 2);
    waitLayout->setSpacing(1);
    for (QLabel *label : {waitLabel_, elapsedLabel_}) {
        label->setAlignment(Qt::AlignCenter);
        waitLayout->addWidget(label);
    }
    waitPanel_->hide();

    // What the parser is doing: the address being opened and the page itself.
    const QString parserTitle = QStringLiteral("Отображение хода работы парсера");
    // Starts at y 370 just below the settings panel and ends at 516, inside the 520-pixel height.
    pageGroup_ = groupBox(this, "pageGroup", parserTitle, {8, 370, 570, 146});
    addressLabel_ = Named(new QLabel(QStringLiteral("Адрес"), pageGroup_), "addressLabel", QString());
    addressLabel_->setGeometry(18, 20, 40, 20);
    addressEdit_ = Named(new QLineEdit(pageGroup_), "addressEdit", addressLabel_->text());
    addressEdit_->setGeometry(60, 18, 492, 21);
    addressLabel_->setBuddy(addressEdit_);

    // Must follow creation of stageBar_ and itemBar_, since each sink keeps the bar pointer it is
    // given.
    stageProgress_ = std::make_unique<ProgressBarSink>(stageBar_);
    itemProgress_ = std::make_unique<ProgressBarSink>(itemBar_);
}

// Needs createControls to have run first, as it uses pageGroup_ and addressEdit_; each call adds
// another address connection.
void MainWindow::showBrowser(WebEngineBrowser &browser) {
    // The view is the browser's; shown here it takes the place the page group keeps for it.
    pageView_ = Named(browser.view(), "pageView", pageGroup_->title());
    pageView_->setParent(pageGroup_);
    // Fills the group below the address row, which ends at y 39, keeping the same 18-pixel left
    // inset as the address label.
    pageView_->setGeometry(18, 43, 534, 97);
    connect(&browser, &WebEngineBrowser::pageAddressChanged, addressEdit_, &QLineEdit::setText);
}

// The check boxes were set in createControls before any handler was connected, so the three update
// calls at the end apply their initial states once; each box's own handler is connected before
// take and so runs before it on a toggle.
void MainWindow::connectControls() {
    connect(albumsBox_, &QCheckBox::toggled, this, &MainWindow::updateAlbumsText);
    connect(topicsBox_, &QCheckBox::toggled, this, &MainWindow::updateTopicsText);
    connect(proxyBox_, &QCheckBox::toggled, this, &MainWindow::updateProxyFields);
    connect(collectButton_, &QToolButton::clicked, this, &MainWindow::collect);
    connect(severalWorkersAction_, &QAction::triggered, this, &MainWindow::collectAskingWorkers);
    connect(checkSiteAction_, &QAction::triggered, this, &MainWindow::checkSite);
    connect(apiSettingsAction_, &QAction::triggered, this, &MainWindow::editApiSettings);
    connect(storeSettingsAction_, &QAction::triggered, this, &MainWindow::editStoreSettings);
    connect(aboutButton_, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(wizardButton_, &QPushButton::clicked, this, &MainWindow::openWizard);
    // Every change of a setting goes to the host, which holds the settings of a run.
    const auto take = [this] { takeControls(); };
    for (LabeledEdit *field : {loginEdit_, passwordEdit_, communityEdit_, proxyUserEdit_, proxyPasswordEdit_,
                               proxyServerEdit_, proxyPortEdit_})
        connect(field->edit(), &QLineEdit::textChanged, this, take);
    for (QCheckBox *box : {citiesBox_, albumsBox_, topicsBox_, proxyBox_})
        connect(box, &QCheckBox::toggled, this, take);
    for (QPlainTextEdit *memo : {excludedText_, albumsText_, topicsText_})
        connect(memo, &QPlainTextEdit::textChanged, this, take);
    connect(delaySpin_, &SpinEdit::textEdited, this, take);
    // qOverload picks the int signal, since QComboBox in Qt 5 also has a QString overload of
    // currentIndexChanged.
    connect(encodingBox_, qOverload<int>(&QComboBox::currentIndexChanged), this, take);
    updateAlbumsText();
    updateTopicsText();
    updateProxyFields();
}

} // namespace quorrel
