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

// The port text read as the proxy fields need it: a whole number from 0 to 65535 is valid;
// otherwise the number of its leading digits (0 without any) is used all the same.
struct ProxyPort {
    bool valid = false;
    int number = 0;
};
ProxyPort ParseProxyPort(const std::string &text);

// Points the browser's page loads at "server:port", or sends them directly for the empty text.
// The first load that follows already uses the new setting.
void SetBrowserProxy(const std::string &proxyText);

} // namespace quorrel
