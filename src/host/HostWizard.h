#pragma once

// The wizard's work done by a run host, with or without a window: the sign-in, the community and
// the selection are the host's settings (its client shows them as they change), the lists are
// built and the run started by the host's run machinery, and the client is put back to idle.

#include "host/WizardHost.h"

#include <functional>

namespace quorrel {

class RunHost;
struct MainSettings;

class HostWizard : public WizardHost {
public:
    explicit HostWizard(RunHost &host) : host_(host) {}

    QString login() const override;
    QString password() const override;
    QString community() const override;
    void setSignIn(const QString &login, const QString &password) override;
    void setCommunity(const QString &community) override;
    void collectWholeCommunity() override;
    bool buildCatalogue() override;
    QStringList albumIds() const override;
    QStringList topicIds() const override;
    void addAlbumSelection(bool collect, const QStringList &ids) override;
    void addTopicSelection(bool collect, const QStringList &ids) override;
    void startRun() override;
    void restoreIdle() override;

private:
    // The host's settings changed by edit, then shown by its client.
    void change(const std::function<void(MainSettings &)> &edit);

    RunHost &host_;
};

} // namespace quorrel
