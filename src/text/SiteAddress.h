#pragma once

// The social network's addresses. They are constants of the program, except that the
// environment variable QUORREL_SITE (read once; worker copies inherit it) points the base
// address at another server, such as the local demo site «http://127.0.0.1:8123/».

#include <string>
#include <string_view>

namespace quorrel {

// Scheme + SiteHost() + "/": «https://vk.com/» unless QUORREL_SITE says otherwise.
const std::string &SiteBase();
// Host (with its port, if any) of SiteBase(): «vk.com» by default.
const std::string &SiteHost();
// The network's former host name, still met in pasted addresses: «vkontakte.ru».
const std::string &LegacySiteHost();
// Host-name suffix of the network's image servers: «userapi.com».
const std::string &ImageHostSuffix();

struct SiteBaseAddress {
    std::string base;
    std::string host;
};

// The base address and host that a QUORREL_SITE value stands for: blanks around it ignored, a
// missing scheme read as "http://", a missing final "/" added. An empty value gives the defaults.
SiteBaseAddress SiteBaseFrom(std::string_view value);

} // namespace quorrel
