#pragma once

// What the wizard needs from the run host. The wizard does no site work itself: it sets the
// host's settings (which the host's client, the window, shows) and asks the host to build the
// lists or to start a run. HostWizard implements this over a run host.

#include <QString>
#include <QStringList>

namespace quorrel {

class WizardHost {
public:
    virtual ~WizardHost() = default;

    // The sign-in name, password and community as they stand.
    virtual QString login() const = 0;
    virtual QString password() const = 0;
    virtual QString community() const = 0;
    virtual void setSignIn(const QString &login, const QString &password) = 0;
    virtual void setCommunity(const QString &community) = 0;

    // Albums and topics both collected, the album and topic identifier lists emptied (a window
    // shows its check boxes ticked, their handlers run): the lists are built from the whole
    // community.
    virtual void collectWholeCommunity() = 0;

    // A run in its list-building mode: signs in and builds both lists, which fills the wizard's
    // check lists (WizardDialog::setAlbumLines / setTopicLines) and the identifier lists below.
    // True when it ended with the lists built; false when it ended after a failure (sign-in or a
    // list), having put its client back to idle.
    virtual bool buildCatalogue() = 0;

    // The identifier of each line of the wizard's album (topic) check list, at the same
    // position, as the list building recorded them.
    virtual QStringList albumIds() const = 0;
    virtual QStringList topicIds() const = 0;

    // Each identifier appended to the album (topic) identifier list as a line of its own; albums
    // (topics) collected exactly when collect is true (a window shows its check box so, the box's
    // handler run).
    virtual void addAlbumSelection(bool collect, const QStringList &ids) = 0;
    virtual void addTopicSelection(bool collect, const QStringList &ids) = 0;

    // An ordinary run: asks for the folder and the number of workers, then runs.
    virtual void startRun() = 0;

    // The client idle: a window's settings panel and its "Собрать" and "Помощник!" buttons
    // enabled, its wait panel hidden.
    virtual void restoreIdle() = 0;
};

} // namespace quorrel
