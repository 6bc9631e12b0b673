/*
 * A five-page modal dialog that takes sign-in details and a community, builds the album and topic
 * lists, lets the user tick entries, and then hands the choices to the main window and starts the
 * run. Pages change only through the forward and back buttons. MoveToPage keeps both buttons and
 * the forward caption in step with the page, and turns the forward button into the collect button
 * on the last page. Arriving forward on the second page runs BuildLists, which passes the fields
 * to host_, waits for buildCatalogue to return, then moves on by itself. Every call into the main
 * window goes through host_; when host_ is null the pages still turn but nothing is built or
 * collected. MyShow refuses a nested showing, and done routes each real close through FormClose so
 * the main window gets its controls back.
 */
#include "ui/TfWizard.h"

#include "ui/FormFont.h"
#include "ui/LabeledEdit.h"
#include "ui/MessageBox.h"
#include "ui/WizardHost.h"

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

// Button1's caption doubles as its mode: Button1Click compares it with kCollect, so the two
// captions must stay different.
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

// This is the same naming helper as the main window's. An empty accessible text leaves the
// widget's own accessible name untouched.
template <typename W>
W *named(W *widget, const char *objectName, const QString &accessibleName) {
    widget->setObjectName(QLatin1String(objectName));
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
    return widget;
}

QFrame *whitePanel(QWidget *parent, const char *name, QRect geometry) {
    auto *panel = named(new QFrame(parent), name, QString());
    panel->setGeometry(geometry);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    // Without automatic fill the white palette colour would not be painted behind the children.
    panel->setAutoFillBackground(true);
    return panel;
}

QLabel *wrappedLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = named(new QLabel(text, parent), name, text);
    label->setWordWrap(true);
    return label;
}

LabeledEdit *labeledEdit(QWidget *parent, const char *name, const QString &label) {
    auto *edit = named(new LabeledEdit(label, LabeledEdit::LabelPosition::Above, parent), name, label);
    edit->edit()->setObjectName(QLatin1String(name) + QLatin1String("Edit"));
    // The field is capped at 360 px, so the page layout does not stretch it across the whole
    // dialog.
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

// Each title becomes one unticked, checkable line in the given order. tickedIds relies on that
// order to pair lines with identifiers by position.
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
    // The loop stops at the shorter of the two. For example, with 3 lines and 2 identifiers, the
    // third line is ignored even when ticked.
    for (int i = 0; i < list->count() && i < ids.size(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ticked.append(ids.at(i));
    return ticked;
}

} // namespace

TfWizard::TfWizard(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fWizard"));
    setWindowTitle(QStringLiteral("Помощник"));
    // Point size 11 and a fixed 717 by 416 window; the header, page and footer geometries below
    // are cut from this size.
    ApplyFormFont(this, 11);
    setFixedSize(717, 416);
    CreateControls();
}

void TfWizard::CreateControls() {
    // Header.
    Panel2 = whitePanel(this, "Panel2", QRect(0, 0, 717, 65));
    Image8 = named(new QLabel(Panel2), "Image8", windowTitle());
    Image8->setGeometry(4, 0, 58, 65);
    Image8->setAlignment(Qt::AlignCenter);
    // A standard information icon at 48 px fills the image slot beside the greeting.
    Image8->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    const QString greeting = QStringLiteral("Добро пожаловать в функцию \"Помощник\" для программы \n\"Quorrel\"!");
    Label9 = named(new QLabel(greeting, Panel2), "Label9", greeting);
    Label9->setGeometry(70, 0, 640, 65);
    Label9->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont headerFont = font();
    headerFont.setPointSize(14);
    headerFont.setBold(true);
    headerFont.setItalic(true);
    // Designed for Tahoma; a wider stand-in family gives up a point or two rather than a word.
    const QString firstLine = greeting.section(QLatin1Char('\n'), 0, 0);
    // Only the first line is measured, because the greeting breaks after it. The size steps down
    // from 14 one point at a time until the line fits the label's 640 px or the size reaches 9.
    while (headerFont.pointSize() > 9 && QFontMetrics(headerFont).horizontalAdvance(firstLine) > Label9->width())
        headerFont.setPointSize(headerFont.pointSize() - 1);
    Label9->setFont(headerFont);
    QPalette headerPalette = Label9->palette();
    headerPalette.setColor(QPalette::WindowText, kNavy);
    Label9->setPalette(headerPalette);

    // Pages: no tabs, they change through the buttons only.
    PageControl1 = named(new QStackedWidget(this), "PageControl1", QString());
    // The pages get 416 - 65 - 39 = 312 px, between the 65 px header and the 39 px footer.
    PageControl1->setGeometry(0, 65, 717, 416 - 65 - 39);

    // The pages are created without a parent; addWidget below gives them the stacked widget as
    // parent.
    TabSheet1 = named(new QWidget, "TabSheet1", QString());
    Label1 = wrappedLabel(TabSheet1, "Label1",
                          QStringLiteral("Введите ваш пароль и логин для сайта, если группа открытая то можно не вводить"));
    LabeledEdit5 = labeledEdit(TabSheet1, "LabeledEdit5", QStringLiteral("Телефон или e-mail:"));
    LabeledEdit6 = labeledEdit(TabSheet1, "LabeledEdit6", QStringLiteral("Пароль:"));
    LabeledEdit6->setPassword(true);
    LabeledEdit1 = labeledEdit(TabSheet1, "LabeledEdit1", QStringLiteral("Адрес группы:"));
    QVBoxLayout *signIn = pageLayout(TabSheet1);
    signIn->addWidget(Label1);
    signIn->addWidget(LabeledEdit5);
    signIn->addWidget(LabeledEdit6);
    signIn->addWidget(LabeledEdit1);
    signIn->addStretch(1);

    TabSheet2 = named(new QWidget, "TabSheet2", QString());
    Label2 = wrappedLabel(TabSheet2, "Label2", QStringLiteral("Идет построение списков альбомов и обсуждений..."));
    ProgressBar1 = named(new QProgressBar(TabSheet2), "ProgressBar1", Label2->text());
    ProgressBar1->setRange(0, 10);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    QVBoxLayout *building = pageLayout(TabSheet2);
    building->addWidget(Label2);
    building->addWidget(ProgressBar1);
    building->addStretch(1);

    TabSheet3 = named(new QWidget, "TabSheet3", QString());
    Label3 = wrappedLabel(TabSheet3, "Label3", QStringLiteral("Отметьте альбомы для сбора коменатриев"));
    CheckListBox1 = named(new QListWidget(TabSheet3), "CheckListBox1", QString());
    CheckBox1 = named(new QCheckBox(QStringLiteral("Все"), TabSheet3), "CheckBox1", QStringLiteral("Все"));
    fillCheckPage(TabSheet3, Label3, CheckListBox1, CheckBox1);

    TabSheet4 = named(new QWidget, "TabSheet4", QString());
    Label4 = wrappedLabel(TabSheet4, "Label4", QStringLiteral("Отметьте обсуждения для сбора коменатриев"));
    CheckListBox2 = named(new QListWidget(TabSheet4), "CheckListBox2", QString());
    CheckBox2 = named(new QCheckBox(QStringLiteral("Все"), TabSheet4), "CheckBox2", QStringLiteral("Все"));
    fillCheckPage(TabSheet4, Label4, CheckListBox2, CheckBox2);

    TabSheet8 = named(new QWidget, "TabSheet8", QString());
    Label8 = wrappedLabel(TabSheet8, "Label8", kInstructions);
    Label8->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Label8->setMargin(8);
    QFont instructionsFont = font();
    instructionsFont.setBold(true);
    Label8->setFont(instructionsFont);
    QPalette instructionsPalette = Label8->palette();
    instructionsPalette.setColor(QPalette::Window, kSilver);
    instructionsPalette.setColor(QPalette::WindowText, kNavy);
    Label8->setPalette(instructionsPalette);
    Label8->setAutoFillBackground(true);
    QVBoxLayout *instructions = pageLayout(TabSheet8);
    instructions->addWidget(Label8, 1);

    // The order here fixes the page indices: 0 sign-in, 1 building, 2 albums, 3 topics, 4
    // instructions.
    for (QWidget *page : {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet8})
        PageControl1->addWidget(page);

    // Footer: "Назад" and, to its right, "Вперед" in the bottom-right corner.
    Panel1 = whitePanel(this, "Panel1", QRect(0, 416 - 39, 717, 39));
    QFont buttonFont = font();
    buttonFont.setPointSize(14);
    auto footerButton = [&](const char *name, const QString &caption, int x) {
        auto *button = named(new QPushButton(caption, Panel1), name, caption);
        button->setGeometry(x, 7, 96, 25);
        button->setFont(buttonFont);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, kNavy);
        button->setPalette(palette);
        // Enter in a field must not turn the page.
        button->setAutoDefault(false);
        return button;
    };
    // Forward sits at 717 - 8 - 96 = 613, and back at 613 - 6 - 96 = 511, 6 px to its left.
    Button1 = footerButton("Button1", kForward, 717 - 8 - 96);
    Button3 = footerButton("Button3", QStringLiteral("Назад"), 717 - 8 - 96 - 6 - 96);

    // This timer is not started here; it runs only while BuildLists works, pulsing the progress
    // bar.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    connect(Button1, &QPushButton::clicked, this, &TfWizard::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TfWizard::Button3Click);
    // Runs on every change of state, by the user or by code, as the "Все" rule needs.
    connect(CheckBox1, &QCheckBox::toggled, this, &TfWizard::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TfWizard::CheckBox2Click);
    connect(Timer1, &QTimer::timeout, this, &TfWizard::Timer1Timer);

    // The dialog opens on the sign-in page with the back button disabled.
    MoveToPage(0);
}

void TfWizard::MyShow() {
    // Reopened from the main window while a list building of the last showing still runs
    // further down the stack: the dialog cannot be entered twice.
    if (showing_)
        return;
    // The buttons are reset, since a cancelled run could leave the collect caption or disabled
    // buttons from the last showing.
    Button1->setText(kForward);
    Button1->setEnabled(true);
    Button3->setEnabled(true);
    // A ticked box unticks its whole list through its handler; an unticked one leaves the ticks.
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
    // The fields are refilled from the main window each time, so edits left in the dialog last
    // time do not survive.
    if (host_) {
        LabeledEdit5->setText(host_->login());
        LabeledEdit6->setText(host_->password());
        LabeledEdit1->setText(host_->community());
    }
    Timer1->stop();
    ProgressBar1->setValue(0);
    MoveToPage(0);
    // The flag spans the modal exec() loop, which is where a second MyShow call can arrive.
    showing_ = true;
    exec();
    showing_ = false;
}

void TfWizard::setAlbumLines(const QStringList &titles) { setLines(CheckListBox1, titles); }

void TfWizard::setTopicLines(const QStringList &titles) { setLines(CheckListBox2, titles); }

// Stops the pulse and re-enables both buttons. BuildLists also calls it itself, so a second call
// is harmless.
void TfWizard::catalogueFinished() {
    Timer1->stop();
    Button1->setEnabled(true);
    Button3->setEnabled(true);
}

// On page 0 back is disabled. On the last page forward is disabled by the test and then re-enabled
// with the collect caption, so it always stays clickable. Callers rely on these states to keep the
// index in range.
void TfWizard::MoveToPage(int page) {
    Button3->setEnabled(page > 0);
    Button1->setEnabled(page < kPageCount - 1);
    PageControl1->setCurrentIndex(page);
    if (Button1->isEnabled()) {
        Button1->setText(kForward);
    } else {
        Button1->setEnabled(true);
        Button1->setText(kCollect);
    }
}

void TfWizard::Button1Click() {
    if (Button1->text() == kCollect) {
        Collect();
        return;
    }
    MoveToPage(PageControl1->currentIndex() + 1);
    // The lists are rebuilt only on a forward arrival; moving back onto this page from the albums
    // page just shows it.
    if (PageControl1->currentWidget() == TabSheet2)
        BuildLists();
}

void TfWizard::BuildLists() {
    Timer1->start();
    Button1->setEnabled(false);
    Button3->setEnabled(false);
    // With no host there is nothing to build, so the step counts as built and the dialog moves on.
    bool built = true;
    if (host_) {
        host_->setSignIn(LabeledEdit5->text(), LabeledEdit6->text());
        host_->setCommunity(LabeledEdit1->text());
        host_->collectWholeCommunity();
        // The call returns only when the building is over. The timer started above pulses the bar
        // meanwhile, and the buttons stay disabled so the page cannot be turned away.
        built = host_->buildCatalogue();
    }
    // The window normally does this itself; a building that returned early must not leave the
    // wizard with dead buttons.
    catalogueFinished();
    if (!isVisible()) {
        // Closed while the lists were built. The building may have put the window in its
        // running look after the close gave it back, so give it back again; stay put.
        if (host_)
            host_->restoreMainWindow();
        return;
    }
    if (!built)
        MessageBox::show(windowTitle(), kListsFailed, QMessageBox::Warning);
    // From the building page the caption is the forward one, so this moves on to the albums page,
    // also after the warning.
    Button1Click();
}

void TfWizard::Collect() {
    if (host_) {
        // An empty tick list passes false with an empty list, so nothing is selected for that
        // kind.
        const QStringList albums = tickedIds(CheckListBox1, host_->albumIds());
        host_->addAlbumSelection(!albums.isEmpty(), albums);
        const QStringList topics = tickedIds(CheckListBox2, host_->topicIds());
        host_->addTopicSelection(!topics.isEmpty(), topics);
        host_->setSignIn(LabeledEdit5->text(), LabeledEdit6->text());
    }
    // Closed before the run starts, so the run keeps the wait panel and disabled buttons it
    // sets up; a cancelled run leaves the window idle.
    accept();
    // accept() has already gone through done and FormClose, so the main window is restored before
    // the run starts and sets its own running look.
    if (host_)
        host_->startRun();
}

// There is no bound check here; MoveToPage disables back on page 0.
void TfWizard::Button3Click() { MoveToPage(PageControl1->currentIndex() - 1); }

// Runs on every toggle, so unticking "Все" clears the whole list, as MyShow relies on.
void TfWizard::CheckBox1Click() { setAllTicks(CheckListBox1, CheckBox1->isChecked()); }

void TfWizard::CheckBox2Click() { setAllTicks(CheckListBox2, CheckBox2->isChecked()); }

void TfWizard::Timer1Timer() {
    // At the maximum of 10 the bar drops to 0 and then steps to 1, so it keeps cycling through 1
    // to 10.
    if (ProgressBar1->value() == ProgressBar1->maximum())
        ProgressBar1->setValue(0);
    ProgressBar1->setValue(ProgressBar1->value() + 1);
}

void TfWizard::done(int result) {
    // The visibility is read before QDialog::done hides the dialog, so FormClose runs once per
    // real close, not when done reaches a dialog that is already hidden.
    const bool wasOpen = isVisible();
    QDialog::done(result);
    if (wasOpen)
        FormClose();
}

void TfWizard::FormClose() {
    // Gives the main window back its idle controls; with no host a close does nothing more.
    if (host_)
        host_->restoreMainWindow();
}

} // namespace quorrel
