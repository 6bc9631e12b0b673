// One copy's settings steps, in order, as its arguments name them:
//   keyring_settings_probe <tools.ini> <log folder> (load | save <password> <proxy password>)...
// load prints "password=<text>" and "proxypass=<text>" (UTF-8); save keeps the rest of what the
// file holds. Exit status 1 when a step throws, with its message on stderr.

#include "core/EventLog.h"
#include "keyring/KeychainSecretStore.h"
#include "keyring/SettingsPasswords.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        return 2;
    const QString path = args[1];
    const quorrel::EventLog log(args[2]);
    try {
        for (int i = 3; i < args.size(); ++i) {
            if (args[i] == QLatin1String("load")) {
                const std::optional<quorrel::MainSettings> s = quorrel::LoadSettings(path, quorrel::SystemSecretStore(),
                                                                                     log);
                std::printf("password=%s\nproxypass=%s\n",
                            s ? quorrel::FromCp1251(s->password).toUtf8().constData() : "",
                            s ? quorrel::FromCp1251(s->proxyPassword).toUtf8().constData() : "");
            } else if (args[i] == QLatin1String("save") && i + 2 < args.size()) {
                quorrel::MainSettings s =
                    quorrel::LoadSettings(path, quorrel::SystemSecretStore(), log).value_or(quorrel::MainSettings());
                s.password = quorrel::ToCp1251(args[++i]);
                s.proxyPassword = quorrel::ToCp1251(args[++i]);
                quorrel::SaveSettings(path, s, quorrel::SystemSecretStore(), log);
            } else {
                return 2;
            }
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
