#pragma once

// The client of a copy nobody watches (a worker copy): its failures and messages go to the log,
// and its notices too in diagnostic mode; its questions get the answers that keep a run going,
// and it shows nothing.

#include "host/RunClient.h"

namespace quorrel {

class LogClient : public RunClient {
public:
    explicit LogClient(QString logFolder = QString()) : logFolder_(std::move(logFolder)) {}
    void setLogFolder(const QString &folder) { logFolder_ = folder; }
    void setDiagnostic(bool on) { diagnostic_ = on; }

    bool pickFolder(QString &folder) override;
    int askWorkerCount() override { return -1; }
    // Nothing already collected is fetched again.
    bool askResume() override { return true; }
    void showMessage(const std::string &text) override;
    void reportFailure(const std::string &message) override;
    void showNotice(const std::string &heading, const std::string &detail) override;
    void tellWait(const std::string &line) override;
    void quitApplication() override;

private:
    QString logFolder_;
    bool diagnostic_ = false;
};

} // namespace quorrel
