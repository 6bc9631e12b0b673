#include "site/Proxy.h"

// Placeholder until the site layer lands: only the port check.
namespace quorrel {
bool ApplyProxy(const ProxySettings &settings, QNetworkAccessManager &) {
    if (!settings.active)
        return true;
    if (settings.port.empty())
        return false;
    for (char c : settings.port)
        if (c < '0' || c > '9')
            return false;
    return true;
}
} // namespace quorrel
