#pragma once

// A store probe (StoreProbe.cpp) in a process of its own, with its own XDG_CONFIG_HOME so the
// store it opens by default is the one the test uses.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace quorrel::test {

constexpr int kReplyTimeoutMs = 30000;

class Probe {
public:
    explicit Probe(const QString &configHome) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(STORE_PROBE_PATH), QStringList());
    }
    ~Probe() {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(kReplyTimeoutMs)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // QProcess buffers writes until its event loop runs; push the command out now.
    void send(const QString &command) {
        process_.write((command + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(kReplyTimeoutMs);
    }
    QString reply() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(kReplyTimeoutMs))
                return QStringLiteral("<no answer: %1>").arg(process_.errorString());
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    QString ask(const QString &command) {
        send(command);
        return reply();
    }

private:
    QProcess process_;
};

} // namespace quorrel::test
