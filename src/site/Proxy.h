#pragma once

// The proxy of the embedded browser and of the HTTP client, applied together.

#include <string>

class QNetworkAccessManager;

namespace quorrel {

// The five proxy fields of the main window, Windows-1251 as typed.
struct ProxySettings {
    bool active = false;
    std::string user;
    std::string password;
    std::string server;
    std::string port; // as typed; not checked until applied
};

// Applies the settings to the browser (server:port, or direct when inactive; loopback and local
// names bypass it) and to the HTTP client (user, password, basic authentication). Returns false
// when the proxy is active and the port text is not a whole number; the settings are applied
// even then, the client taking the number of the port's leading digits (0 without any).
bool ApplyProxy(const ProxySettings &settings, QNetworkAccessManager &httpClient);

} // namespace quorrel
