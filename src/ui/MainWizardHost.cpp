/*
 * Adapts a TfMain window to the WizardHost interface, with each method passing straight through to
 * a control or method of the window given to the constructor. Identifiers in the window's state
 * are byte strings and are turned into QStrings with fromCp1251. A selection is appended as lines
 * to a memo and then sets the matching check box.
 */
#include "ui/MainWizardHost.h"

#include "ui/TfMain.h"
#include "ui/LabeledEdit.h"
#include "text/Cp1251.h"

#include <QCheckBox>
#include <QPlainTextEdit>

namespace quorrel {

namespace {

// Keeps the order of the items, and returns an empty list for empty input.
QStringList ids(const std::vector<std::string> &items) {
    QStringList list;
    for (const std::string &item : items)
        list << fromCp1251(item);
    return list;
}

void addSelection(QCheckBox *box, QPlainTextEdit *memo, bool collect, const QStringList &items) {
    // Appends to whatever the memo holds already; only collectWholeCommunity empties it.
    for (const QString &item : items)
        memo->appendPlainText(item); // each a line of its own
    box->setChecked(collect);        // its handler runs on a change
}

} // namespace

QString MainWizardHost::login() const { return w_.LabeledEdit5->text(); }
QString MainWizardHost::password() const { return w_.LabeledEdit6->text(); }
QString MainWizardHost::community() const { return w_.LabeledEdit7->text(); }

void MainWizardHost::setSignIn(const QString &login, const QString &password) {
    w_.LabeledEdit5->setText(login);
    w_.LabeledEdit6->setText(password);
}

void MainWizardHost::setCommunity(const QString &community) { w_.LabeledEdit7->setText(community); }

// Turns both check boxes on and empties Memo4 and Memo5, the memos paired with them in
// addAlbumSelection and addTopicSelection.
void MainWizardHost::collectWholeCommunity() {
    w_.CheckBox1->setChecked(true);
    w_.CheckBox2->setChecked(true);
    w_.Memo4->clear();
    w_.Memo5->clear();
}

bool MainWizardHost::buildCatalogue() { return w_.BuildCatalogue(); }

QStringList MainWizardHost::albumIds() const { return ids(w_.state().WizardAlbumIds); }
QStringList MainWizardHost::topicIds() const { return ids(w_.state().WizardTopicIds); }

void MainWizardHost::addAlbumSelection(bool collect, const QStringList &items) {
    addSelection(w_.CheckBox1, w_.Memo4, collect, items);
}

void MainWizardHost::addTopicSelection(bool collect, const QStringList &items) {
    addSelection(w_.CheckBox2, w_.Memo5, collect, items);
}

void MainWizardHost::startRun() { w_.RunApp(-1, false); }

void MainWizardHost::restoreMainWindow() {
    // The window is enabled again before RestoreIdleControls runs.
    w_.setEnabled(true);
    w_.RestoreIdleControls();
}

} // namespace quorrel
