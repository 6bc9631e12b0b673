#include "post/CityLookup.h"

#include "text/Cp1251.h"
#include "text/Parser.h"
#include "text/SiteAddress.h"
#include "text/StringUtil.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QUrl>

#include <exception>
#include <utility>

namespace quorrel {
namespace {

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The charset parameter of a Content-Type value, lower case, "" when none.
std::string CharsetOf(std::string_view contentType) {
    const std::string lower = AsciiLower(contentType);
    const std::size_t at = lower.find("charset=");
    if (at == std::string::npos)
        return {};
    std::string_view value = std::string_view(lower).substr(at + 8);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.front() == ' ' || value.front() == '"' || value.front() == '\''))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '"' || value.back() == '\''))
        value.remove_suffix(1);
    return std::string(value);
}

bool NamesCp1251(const std::string &charset) {
    return charset == "windows-1251" || charset == "cp1251" || charset == "x-cp1251" || charset == "cp-1251";
}

std::optional<QString> Decode(const char *charset, const std::string &bytes) {
    QStringDecoder decoder(charset, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::string ProfileAddress(std::string_view profileName) {
    const QString name = fromCp1251(RemoveQuotes(profileName));
    const QByteArray path = QUrl::toPercentEncoding(name);
    return SiteBase() + std::string(path.constData(), static_cast<std::size_t>(path.size()));
}

std::string PageTextCp1251(const FetchedPage &page) {
    const std::string charset = CharsetOf(page.contentType);
    if (NamesCp1251(charset))
        return page.body;
    if (!charset.empty()) {
        // A charset Qt does not know, or bytes it rejects, fall back to the guess below.
        if (const auto text = Decode(charset.c_str(), page.body))
            return toCp1251(*text);
    }
    if (const auto text = Decode("UTF-8", page.body))
        return toCp1251(*text);
    return page.body;
}

int CityPauseMs(int delayMs) {
    if (delayMs <= 0)
        return 0;
    const long long triple = 3LL * delayMs;
    if (triple % 2 == 0)
        return static_cast<int>(triple / 2);
    const long long below = triple / 2; // x.5 lies between below and below + 1
    return static_cast<int>(below % 2 == 0 ? below : below + 1);
}

CityLookup::CityLookup(PageFetcher &fetcher, MessagePump &pump, std::function<int()> delayMs)
    : fetcher_(fetcher), pump_(pump), delayMs_(std::move(delayMs)) {}

std::string CityLookup::LookupCity(std::string_view profileName) {
    std::string page;
    try {
        if (const std::optional<FetchedPage> fetched = fetcher_.get(ProfileAddress(profileName)))
            page = PageTextCp1251(*fetched);
    } catch (const std::exception &) {
        // A fetch that fails in any way is a page without a city; the pass goes on.
    }
    pump_.sleepBlocking(CityPauseMs(delayMs_()));
    pump_.processPendingMessages();

    static const std::string label = Cp1251("<div class=\"label fl_l\">Город:</div>");
    const std::string block = ExtractBetween(page, label, "</div>");
    // The city is the text after the block's first ">", up to a "#" or the end of the block.
    return ExtractBetween(block + "#", ">", "#");
}

} // namespace quorrel
