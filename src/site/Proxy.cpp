#include "site/Proxy.h"

#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace quorrel {
namespace {

// The web engine reads the application proxy lazily: a request made right after a change may
// still use the old setting, and the request itself only prompts the engine to look again. A
// throwaway load of a loopback address (never proxied, and refused at once on a port the engine
// will not connect to) in a hidden page of the same profile makes it take the new setting in.
constexpr char kFlushAddress[] = "http://127.0.0.1:9/";
constexpr int kFlushTimeoutMs = 5000;

void flushProxyIntoEngine() {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return; // no web engine in a program without a GUI
    QWebEnginePage page(QWebEngineProfile::defaultProfile());
    QEventLoop loop;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kFlushTimeoutMs, &loop, &QEventLoop::quit);
    page.load(QUrl(QString::fromLatin1(kFlushAddress)));
    loop.exec();
}

QNetworkProxy browserProxyFor(const std::string &proxyText) {
    if (proxyText.empty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const std::size_t colon = proxyText.rfind(':');
    const std::string server = colon == std::string::npos ? proxyText : proxyText.substr(0, colon);
    const std::string port = colon == std::string::npos ? std::string() : proxyText.substr(colon + 1);
    return QNetworkProxy(QNetworkProxy::HttpProxy, fromCp1251(server),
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
    if (QNetworkProxy::applicationProxy() == proxy)
        return;
    QNetworkProxy::setApplicationProxy(proxy);
    flushProxyIntoEngine();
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
    httpClient.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, fromCp1251(server), static_cast<quint16>(port.number),
                                      fromCp1251(settings.user), fromCp1251(settings.password)));
    return port.valid;
}

} // namespace quorrel
