#include "site/Proxy.h"

#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace quorrel {
namespace {

QNetworkProxy browserProxyFor(const std::string &proxyText) {
    if (proxyText.empty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const std::size_t colon = proxyText.rfind(':');
    const std::string server = colon == std::string::npos ? proxyText : proxyText.substr(0, colon);
    const std::string port = colon == std::string::npos ? std::string() : proxyText.substr(colon + 1);
    return QNetworkProxy(QNetworkProxy::HttpProxy, FromCp1251(server),
                         static_cast<quint16>(ParseProxyPort(port).number));
}

} // namespace

ProxyPort ParseProxyPort(const std::string &text) {
    ProxyPort port;
    std::size_t digits = 0;
    long long value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        if (value <= 65535)
            value = value * 10 + (text[digits] - '0');
        ++digits;
    }
    // A number beyond the port range would wrap to some other port, and port 0 reaches nothing:
    // treat both as bad input.
    port.valid = digits > 0 && digits == text.size() && value >= 1 && value <= 65535;
    port.number = value <= 65535 ? static_cast<int>(value) : 0;
    return port;
}

void SetBrowserProxy(const std::string &proxyText) {
    const QNetworkProxy proxy = browserProxyFor(proxyText);
    if (QNetworkProxy::applicationProxy() != proxy)
        QNetworkProxy::setApplicationProxy(proxy);
}

bool ProxyWanted(const ProxySettings &settings) { return settings.active && !Trim(settings.server).empty(); }

std::string ProxyPortProblem(const ProxySettings &settings) {
    if (!ProxyWanted(settings) || ParseProxyPort(settings.port).valid)
        return {};
    return Cp1251("Неверный порт прокси сервера: «") + settings.port +
           Cp1251("». Укажите порт целым числом от 1 до 65535 или снимите отметку «Настройки прокси сервера», "
                  "чтобы собирать без прокси.");
}

bool ApplyProxy(const ProxySettings &settings, QNetworkAccessManager &httpClient) {
    // Without a server the client would be handed a proxy with an empty host name, and every
    // request of it would fail.
    if (!ProxyWanted(settings)) {
        SetBrowserProxy(std::string());
        httpClient.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return true;
    }
    const ProxyPort port = ParseProxyPort(settings.port);
    // A server pasted with a blank around it names the same host.
    const std::string server = Trim(settings.server);
    SetBrowserProxy(server + ":" + settings.port);
    // The client's own proxy carries the credentials; the browser's never does.
    httpClient.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, FromCp1251(server), static_cast<quint16>(port.number),
                                      FromCp1251(settings.user), FromCp1251(settings.password)));
    return port.valid;
}

} // namespace quorrel
