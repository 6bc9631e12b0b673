#include "ui/WizardDialog.h"

#include "host/WizardHost.h"
#include "ui/ControlNames.h"
#include "ui/FormFont.h"
#include "ui/LabeledEdit.h"
#include "ui/MessageBox.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace quorrel {

namespace {

const QString kForward = QStringLiteral("Вперед");
const QString kCollect = QStringLiteral("Собрать!");
const QColor kNavy(0, 0, 128);
const QColor kSilver(192, 192, 192);

// The user would otherwise land on empty lists without a word: a failed list is reported in
// diagnostic mode only.
const QString kListsFailed = QStringLiteral(
    "Не удалось построить списки альбомов и обсуждений, поэтому они могут быть пустыми.\n"
    "Проверьте логин, пароль и адрес группы (кнопка \"Назад\") и попробуйте ещё раз.");

const QString kInstructions = QStringLiteral(
    "После нажатия на кнопку \"Собрать\", появится два окна,\n"
    "сначала окно выбора директории, куда будут сформированы файлы с комментариями\n"
    "потом окно выбора количества потоков (для ускорения процесса сбора)\n"
    "\n"
    "Так как программа работает с задержками (чтобы сайт не нагружать), \n"
    "может показаться, что программа зависла, постарайтесь дождаться \n"
    "окончания процесса сбора.\n"
    "\n"
    "После завершения обработки в указанной папке будут созданны файлы с расширением CSV, "
    "для открытия которых можно использовать блокнот или Excel");

QFrame *whitePanel(QWidget *parent, const char *name, QRect geometry) {
    auto *panel = Named(new QFrame(parent), name, QString());
    panel->setGeometry(geometry);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    return panel;
}

QLabel *wrappedLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = Named(new QLabel(text, parent), name, text);
    label->setWordWrap(true);
    return label;
}

// The field and the line inside it are both found by name: drivers type into the line.
LabeledEdit *labeledEdit(QWidget *parent, const char *name, const char *inputName, const QString &label) {
    auto *edit = Named(new LabeledEdit(label, LabeledEdit::LabelPosition::Above, parent), name, label);
    edit->edit()->setObjectName(QLatin1String(inputName));
    edit->setMaximumWidth(360);
    return edit;
}

QVBoxLayout *pageLayout(QWidget *page) {
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    return layout;
}

// A check list on its page: the heading label names it, the "Все" box sits below it.
void fillCheckPage(QWidget *page, QLabel *heading, QListWidget *list, QCheckBox *all) {
    heading->setBuddy(list);
    list->setAccessibleName(heading->text());
    QVBoxLayout *layout = pageLayout(page);
    layout->addWidget(heading);
    layout->addWidget(list, 1);
    layout->addWidget(all);
}

void setAllTicks(QListWidget *list, bool ticked) {
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void setLines(QListWidget *list, const QStringList &titles) {
    list->clear();
    for (const QString &title : titles) {
        auto *item = new QListWidgetItem(title, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// The identifiers of the ticked lines, in list order. A line without an identifier at its
// position is skipped rather than read past the end of the list.
QStringList tickedIds(const QListWidget *list, const QStringList &ids) {
    QStringList ticked;
    for (int i = 0; i < list->count() && i < ids.size(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ticked.append(ids.at(i));
    return ticked;
}

} // namespace

WizardDialog::WizardDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("wizardDialog"));
    setWindowTitle(QStringLiteral("Помощник"));
    ApplyFormFont(this, 11);
    setFixedSize(717, 416);
    createControls();
}

void WizardDialog::createControls() {
    // Header.
    header = whitePanel(this, "header", QRect(0, 0, 717, 65));
    headerIcon = Named(new QLabel(header), "headerIcon", windowTitle());
    headerIcon->setGeometry(4, 0, 58, 65);
    headerIcon->setAlignment(Qt::AlignCenter);
    headerIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    const QString greeting = QStringLiteral("Добро пожаловать в функцию \"Помощник\" для программы \n\"Quorrel\"!");
    greetingLabel = Named(new QLabel(greeting, header), "greetingLabel", greeting);
    greetingLabel->setGeometry(70, 0, 640, 65);
    greetingLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont headerFont = font();
    headerFont.setPointSize(14);
    headerFont.setBold(true);
    headerFont.setItalic(true);
    // Designed for Tahoma; a wider stand-in family gives up a point or two rather than a word.
    const QString firstLine = greeting.section(QLatin1Char('\n'), 0, 0);
    while (headerFont.pointSize() > 9 && QFontMetrics(headerFont).horizontalAdvance(firstLine) > greetingLabel->width())
        headerFont.setPointSize(headerFont.pointSize() - 1);
    greetingLabel->setFont(headerFont);
    QPalette headerPalette = greetingLabel->palette();
    headerPalette.setColor(QPalette::WindowText, kNavy);
    greetingLabel->setPalette(headerPalette);

    // Pages: no tabs, they change through the buttons only.
    pages = Named(new QStackedWidget(this), "pages", QString());
    pages->setGeometry(0, 65, 717, 416 - 65 - 39);

    signInPage = Named(new QWidget, "signInPage", QString());
    signInLabel = wrappedLabel(
        signInPage, "signInLabel",
        QStringLiteral("Введите ваш пароль и логин для сайта, если группа открытая то можно не вводить"));
    loginEdit = labeledEdit(signInPage, "loginEdit", "loginInput", QStringLiteral("Телефон или e-mail:"));
    passwordEdit = labeledEdit(signInPage, "passwordEdit", "passwordInput", QStringLiteral("Пароль:"));
    passwordEdit->setPassword(true);
    communityEdit = labeledEdit(signInPage, "communityEdit", "communityInput", QStringLiteral("Адрес группы:"));
    QVBoxLayout *signIn = pageLayout(signInPage);
    signIn->addWidget(signInLabel);
    signIn->addWidget(loginEdit);
    signIn->addWidget(passwordEdit);
    signIn->addWidget(communityEdit);
    signIn->addStretch(1);

    listingPage = Named(new QWidget, "listingPage", QString());
    listingLabel = wrappedLabel(listingPage, "listingLabel",
                                QStringLiteral("Идет построение списков альбомов и обсуждений..."));
    activityBar = Named(new QProgressBar(listingPage), "activityBar", listingLabel->text());
    activityBar->setRange(0, 10);
    activityBar->setValue(0);
    activityBar->setTextVisible(false);
    QVBoxLayout *building = pageLayout(listingPage);
    building->addWidget(listingLabel);
    building->addWidget(activityBar);
    building->addStretch(1);

    albumsPage = Named(new QWidget, "albumsPage", QString());
    albumsLabel = wrappedLabel(albumsPage, "albumsLabel", QStringLiteral("Отметьте альбомы для сбора коменатриев"));
    albumList = Named(new QListWidget(albumsPage), "albumList", QString());
    allAlbumsBox = Named(new QCheckBox(QStringLiteral("Все"), albumsPage), "allAlbumsBox", QStringLiteral("Все"));
    fillCheckPage(albumsPage, albumsLabel, albumList, allAlbumsBox);

    topicsPage = Named(new QWidget, "topicsPage", QString());
    topicsLabel = wrappedLabel(topicsPage, "topicsLabel", QStringLiteral("Отметьте обсуждения для сбора коменатриев"));
    topicList = Named(new QListWidget(topicsPage), "topicList", QString());
    allTopicsBox = Named(new QCheckBox(QStringLiteral("Все"), topicsPage), "allTopicsBox", QStringLiteral("Все"));
    fillCheckPage(topicsPage, topicsLabel, topicList, allTopicsBox);

    finalPage = Named(new QWidget, "finalPage", QString());
    instructionsLabel = wrappedLabel(finalPage, "instructionsLabel", kInstructions);
    instructionsLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    instructionsLabel->setMargin(8);
    QFont instructionsFont = font();
    instructionsFont.setBold(true);
    instructionsLabel->setFont(instructionsFont);
    QPalette instructionsPalette = instructionsLabel->palette();
    instructionsPalette.setColor(QPalette::Window, kSilver);
    instructionsPalette.setColor(QPalette::WindowText, kNavy);
    instructionsLabel->setPalette(instructionsPalette);
    instructionsLabel->setAutoFillBackground(true);
    QVBoxLayout *instructions = pageLayout(finalPage);
    instructions->addWidget(instructionsLabel, 1);

    for (QWidget *page : {signInPage, listingPage, albumsPage, topicsPage, finalPage})
        pages->addWidget(page);

    // Footer: "Назад" and, to its right, "Вперед" in the bottom-right corner.
    footer = whitePanel(this, "footer", QRect(0, 416 - 39, 717, 39));
    QFont buttonFont = font();
    buttonFont.setPointSize(14);
    auto footerButton = [&](const char *name, const QString &caption, int x) {
        auto *button = Named(new QPushButton(caption, footer), name, caption);
        button->setGeometry(x, 7, 96, 25);
        button->setFont(buttonFont);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, kNavy);
        button->setPalette(palette);
        // Enter in a field must not turn the page.
        button->setAutoDefault(false);
        return button;
    };
    forwardButton = footerButton("forwardButton", kForward, 717 - 8 - 96);
    backButton = footerButton("backButton", QStringLiteral("Назад"), 717 - 8 - 96 - 6 - 96);

    activityTimer = new QTimer(this);
    activityTimer->setObjectName(QStringLiteral("activityTimer"));
    activityTimer->setInterval(1000);

    connect(forwardButton, &QPushButton::clicked, this, &WizardDialog::goForward);
    connect(backButton, &QPushButton::clicked, this, &WizardDialog::goBack);
    // Runs on every change of state, by the user or by code, as the "Все" rule needs.
    connect(allAlbumsBox, &QCheckBox::toggled, this, &WizardDialog::tickAllAlbums);
    connect(allTopicsBox, &QCheckBox::toggled, this, &WizardDialog::tickAllTopics);
    connect(activityTimer, &QTimer::timeout, this, &WizardDialog::advanceActivityBar);

    moveToPage(0);
}

void WizardDialog::showWizard() {
    // Reopened from the main window while a list building of the last showing still runs
    // further down the stack: the dialog cannot be entered twice.
    if (showing_)
        return;
    forwardButton->setText(kForward);
    forwardButton->setEnabled(true);
    backButton->setEnabled(true);
    // A ticked box unticks its whole list through its handler; an unticked one leaves the ticks.
    allAlbumsBox->setChecked(false);
    allTopicsBox->setChecked(false);
    if (host_) {
        loginEdit->setText(host_->login());
        passwordEdit->setText(host_->password());
        communityEdit->setText(host_->community());
    }
    activityTimer->stop();
    activityBar->setValue(0);
    moveToPage(0);
    showing_ = true;
    exec();
    showing_ = false;
}

void WizardDialog::setAlbumLines(const QStringList &titles) { setLines(albumList, titles); }

void WizardDialog::setTopicLines(const QStringList &titles) { setLines(topicList, titles); }

void WizardDialog::catalogueFinished() {
    activityTimer->stop();
    forwardButton->setEnabled(true);
    backButton->setEnabled(true);
}

void WizardDialog::moveToPage(int page) {
    backButton->setEnabled(page > 0);
    forwardButton->setEnabled(page < kPageCount - 1);
    pages->setCurrentIndex(page);
    if (forwardButton->isEnabled()) {
        forwardButton->setText(kForward);
    } else {
        forwardButton->setEnabled(true);
        forwardButton->setText(kCollect);
    }
}

void WizardDialog::goForward() {
    if (forwardButton->text() == kCollect) {
        collect();
        return;
    }
    moveToPage(pages->currentIndex() + 1);
    if (pages->currentWidget() == listingPage)
        buildLists();
}

void WizardDialog::buildLists() {
    activityTimer->start();
    forwardButton->setEnabled(false);
    backButton->setEnabled(false);
    bool built = true;
    if (host_) {
        host_->setSignIn(loginEdit->text(), passwordEdit->text());
        host_->setCommunity(communityEdit->text());
        host_->collectWholeCommunity();
        built = host_->buildCatalogue();
    }
    // The window normally does this itself; a building that returned early must not leave the
    // wizard with dead buttons.
    catalogueFinished();
    if (!isVisible()) {
        // Closed while the lists were built. The building may have put the window in its
        // running look after the close gave it back, so give it back again; stay put.
        if (host_)
            host_->restoreIdle();
        return;
    }
    if (!built)
        MessageBox::show(windowTitle(), kListsFailed, QMessageBox::Warning);
    goForward();
}

void WizardDialog::collect() {
    if (host_) {
        const QStringList albums = tickedIds(albumList, host_->albumIds());
        host_->addAlbumSelection(!albums.isEmpty(), albums);
        const QStringList topics = tickedIds(topicList, host_->topicIds());
        host_->addTopicSelection(!topics.isEmpty(), topics);
        host_->setSignIn(loginEdit->text(), passwordEdit->text());
    }
    // Closed before the run starts, so the run keeps the wait panel and disabled buttons it
    // sets up; a cancelled run leaves the window idle.
    accept();
    if (host_)
        host_->startRun();
}

void WizardDialog::goBack() { moveToPage(pages->currentIndex() - 1); }

void WizardDialog::tickAllAlbums() { setAllTicks(albumList, allAlbumsBox->isChecked()); }

void WizardDialog::tickAllTopics() { setAllTicks(topicList, allTopicsBox->isChecked()); }

void WizardDialog::advanceActivityBar() {
    if (activityBar->value() == activityBar->maximum())
        activityBar->setValue(0);
    activityBar->setValue(activityBar->value() + 1);
}

void WizardDialog::done(int result) {
    const bool wasOpen = isVisible();
    QDialog::done(result);
    if (wasOpen && host_)
        host_->restoreIdle();
}

} // namespace quorrel
