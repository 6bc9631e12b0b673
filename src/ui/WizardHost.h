#pragma once

// What the wizard needs from the main window. The wizard does no site work itself: it fills the
// window's fields and asks it to build the lists or to start a run. The window implements this.

#include <QString>
#include <QStringList>

namespace quorrel {

class WizardHost {
public:
    virtual ~WizardHost() = default;

    // The window's sign-in name (LabeledEdit5), password (LabeledEdit6) and community
    // (LabeledEdit7) as they stand.
    virtual QString login() const = 0;
    virtual QString password() const = 0;
    virtual QString community() const = 0;
    virtual void setSignIn(const QString &login, const QString &password) = 0;
    virtual void setCommunity(const QString &community) = 0;

    // CheckBox1 and CheckBox2 ticked (their handlers run), Memo4 and Memo5 emptied: the lists
    // are built from the whole community.
    virtual void collectWholeCommunity() = 0;

    // RunApp(2, true): signs in and builds both lists, which fills the wizard's check lists
    // (TfWizard::setAlbumLines / setTopicLines) and the identifier lists below. True when it
    // ended with the lists built; false when it ended after a failure (sign-in or a list),
    // having put the window back to idle.
    virtual bool buildCatalogue() = 0;

    // WizardAlbumIds / WizardTopicIds: the identifier of each line of the wizard's album
    // (topic) check list, at the same position.
    virtual QStringList albumIds() const = 0;
    virtual QStringList topicIds() const = 0;

    // Each identifier appended to Memo4 (Memo5) as a line of its own; CheckBox1 (CheckBox2)
    // ticked exactly when collect is true, its handler running on a change.
    virtual void addAlbumSelection(bool collect, const QStringList &ids) = 0;
    virtual void addTopicSelection(bool collect, const QStringList &ids) = 0;

    // RunApp(-1, false): asks for the folder and the number of workers, then runs.
    virtual void startRun() = 0;

    // The window enabled, its settings panel Panel2 and its buttons cxButton1 and cxButton4
    // enabled, its wait panel Panel1 hidden.
    virtual void restoreMainWindow() = 0;
};

} // namespace quorrel
