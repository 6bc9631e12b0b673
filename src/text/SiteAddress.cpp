/*
 * Turns an optional QUORREL_SITE value into a base address and its host, and serves the fixed
 * former host and image-server suffix. current() works out the pair once, on first use, and
 * SiteBase and SiteHost hand out references to it. SiteBaseFrom does the normalising and can be
 * called directly on any value.
 */
#include "text/SiteAddress.h"

#include <QByteArray>
#include <QtGlobal>

namespace quorrel {
namespace {

const char kDefaultBase[] = "https://vk.com/";

std::string_view trimmed(std::string_view s) {
    // Any byte up to 0x20 counts as blank, so control characters around the value go too.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

const SiteBaseAddress &current() {
    // A function-local static is built once, on first call; later changes to the environment are
    // not seen.
    static const SiteBaseAddress address = [] {
        const QByteArray value = qgetenv("QUORREL_SITE");
        return SiteBaseFrom(std::string_view(value.constData(), static_cast<std::size_t>(value.size())));
    }();
    return address;
}

} // namespace

SiteBaseAddress SiteBaseFrom(std::string_view value) {
    value = trimmed(value);
    SiteBaseAddress address;
    address.base = value.empty() ? std::string(kDefaultBase) : std::string(value);
    if (address.base.find("://") == std::string::npos)
        address.base.insert(0, "http://");
    if (address.base.back() != '/')
        address.base.push_back('/');
    const std::size_t hostStart = address.base.find("://") + 3;
    address.host = address.base.substr(hostStart, address.base.find('/', hostStart) - hostStart);
    return address;
}

const std::string &SiteBase() { return current().base; }

const std::string &SiteHost() { return current().host; }

const std::string &LegacySiteHost() {
    static const std::string host = "vkontakte.ru";
    return host;
}

const std::string &ImageHostSuffix() {
    static const std::string suffix = "userapi.com";
    return suffix;
}

} // namespace quorrel
