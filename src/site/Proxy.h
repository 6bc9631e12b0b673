#pragma once

// The proxy of the embedded browser and of the HTTP client, applied together.

#include <string>

class QNetworkAccessManager;

namespace quorrel {

// The five proxy settings (the main window's proxy fields), Windows-1251 as typed.
struct ProxySettings {
    bool active = false;
    std::string user;
    std::string password;
    std::string server;
    std::string port; // as typed; not checked until applied
};

// Whether the settings ask for a proxy: ticked and with a server. A server of blanks alone is
// none, and without one the pages load directly.
bool ProxyWanted(const ProxySettings &settings);

// Applies the settings to the browser (server:port, or direct when no proxy is wanted; loopback
// and local names bypass it) and to the HTTP client (user, password, basic authentication).
// Returns false when a proxy is wanted and the port text is not a whole number from 1 to 65535;
// the settings are applied even then, the client taking the number of the port's leading digits
// (0 without any).
bool ApplyProxy(const ProxySettings &settings, QNetworkAccessManager &httpClient);

// What is wrong with a wanted proxy's port and what to do, for the user (Windows-1251); "" when
// the port is good or no proxy is wanted.
std::string ProxyPortProblem(const ProxySettings &settings);

// The port text read as the proxy fields need it: a whole number from 1 to 65535 is valid;
// otherwise the number of its leading digits (0 without any) is used all the same.
struct ProxyPort {
    bool valid = false;
    int number = 0;
};
ProxyPort ParseProxyPort(const std::string &text);

// Points the browser's page loads at "server:port", or sends them directly for the empty text:
// the application's proxy, which the web engine follows. The engine takes a change in before
// its next page load (engine/WebEngineBrowser.h), so that load already uses the new setting.
void SetBrowserProxy(const std::string &proxyText);

} // namespace quorrel
