/*
 * Declares MainWizardHost, the WizardHost that acts on a TfMain window through a reference.
 */
#pragma once

// The main window as the wizard sees it.

#include "ui/WizardHost.h"

namespace quorrel {

class TfMain;

class MainWizardHost : public WizardHost {
public:
    explicit MainWizardHost(TfMain &window) : w_(window) {}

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
    void restoreMainWindow() override;

private:
    // A reference that the host does not own, so the window must outlive the host.
    TfMain &w_;
};

} // namespace quorrel
