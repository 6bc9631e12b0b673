/*
 * The wizard's view of the run settings, held by the host as CP1251 strings and shown as QStrings.
 * Each edit copies the whole settings, changes the copy and hands it back through replaceSettings.
 * Building the catalogue and starting a run both settle the client's settings first, then call the
 * run machinery.
 */
#include "host/HostWizard.h"

#include "core/SettingsFile.h"
#include "host/RunClient.h"
#include "host/RunHost.h"
#include "host/RunMachinery.h"
#include "text/Cp1251.h"

#include <string>
#include <vector>

namespace quorrel {

namespace {

QStringList texts(const std::vector<std::string> &items) {
    QStringList list;
    for (const std::string &item : items)
        list << FromCp1251(item);
    return list;
}

// Each identifier a line of its own after what the list holds, as a text box appends a line:
// an empty list takes the first as it is.
void appendLines(std::string &list, const QStringList &ids) {
    // For example, "a" with ids b and c becomes "a\r\nb\r\nc".
    for (const QString &id : ids) {
        if (!list.empty())
            list += "\r\n";
        list += ToCp1251(id);
    }
}

} // namespace

QString HostWizard::login() const { return FromCp1251(host_.settings().login); }
QString HostWizard::password() const { return FromCp1251(host_.settings().password); }
QString HostWizard::community() const { return FromCp1251(host_.settings().community); }

void HostWizard::change(const std::function<void(MainSettings &)> &edit) {
    // The edit works on a copy, so the host receives the settings only once, complete.
    MainSettings s = host_.settings();
    edit(s);
    host_.replaceSettings(s);
}

void HostWizard::setSignIn(const QString &login, const QString &password) {
    change([&](MainSettings &s) {
        s.login = ToCp1251(login);
        s.password = ToCp1251(password);
    });
}

void HostWizard::setCommunity(const QString &community) {
    change([&](MainSettings &s) { s.community = ToCp1251(community); });
}

void HostWizard::collectWholeCommunity() {
    change([](MainSettings &s) {
        s.withAlbums = true;
        s.withTopics = true;
        // Empty id lists together with both kinds switched on select every album and topic.
        s.albumIds.clear();
        s.topicIds.clear();
    });
}

bool HostWizard::buildCatalogue() {
    // Settings the client is still editing are settled first, so the build uses them.
    host_.client().settleSettings();
    return host_.run().buildCatalogue();
}

QStringList HostWizard::albumIds() const { return texts(host_.wizardIds(true)); }
QStringList HostWizard::topicIds() const { return texts(host_.wizardIds(false)); }

void HostWizard::addAlbumSelection(bool collect, const QStringList &ids) {
    change([&](MainSettings &s) {
        // New ids are appended to the existing list rather than replacing it. The collect flag is
        // set even when ids is empty.
        appendLines(s.albumIds, ids);
        s.withAlbums = collect;
    });
}

void HostWizard::addTopicSelection(bool collect, const QStringList &ids) {
    change([&](MainSettings &s) {
        appendLines(s.topicIds, ids);
        s.withTopics = collect;
    });
}

void HostWizard::startRun() {
    host_.client().settleSettings();
    host_.run().controller().startAskingWorkerCount();
}

void HostWizard::restoreIdle() { host_.client().restoreIdle(); }

} // namespace quorrel
