/*
 * Holds the shared pieces of the catalogue tests. It writes page elements in either HTML form,
 * provides a browser whose look-up of one chosen name throws, and builds a fixture that opens a
 * registry store in a temporary folder and wires a run protocol and the services over the fakes.
 * The message helpers convert UTF-8 headings to Windows-1251 so they compare equal to what the
 * reporter received.
 */
#include "CatalogueFixture.h"

#include "store/RunProtocol.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <algorithm>
#include <cctype>

namespace quorrel::test {

std::string FormName(const testing::TestParamInfo<Form> &info) {
    return info.param == Form::Usual ? "Usual" : "Engine";
}

namespace {
bool Bare(const std::string &value) {
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        // The cast to unsigned char keeps Cyrillic bytes from reaching isalnum as negative values,
        // so they count as not bare.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}
std::string Cased(Form form, std::string name) {
    for (char &c : name)
        c = static_cast<char>(form == Form::Usual ? std::toupper(c) : std::tolower(c));
    return name;
}
} // namespace

std::string Tag(Form form, const std::string &name, const Attributes &attributes, const std::string &inner) {
    std::string tag = "<" + Cased(form, name);
    for (const auto &[attribute, value] : attributes) {
        // Usual form leaves bare values unquoted: class=cover, but class="ge_photos_album fl_l"
        // and an empty value are quoted.
        const bool quoted = form == Form::Engine || !Bare(value);
        tag += " " + attribute + "=" + (quoted ? "\"" + value + "\"" : value);
    }
    return tag + ">" + inner + "</" + Cased(form, name) + ">";
}

std::optional<Element> FailingBrowser::findElement(const std::string &name) {
    if (name == failOn)
        throw Error("look-up of " + name + " failed");
    return FakeBrowser::findElement(name);
}

CatalogueTest::CatalogueTest() {
    // The store must exist first: the protocol is built on it, and the services hold the protocol.
    store = std::make_unique<RegistryStore>(folder.filePath(QStringLiteral("registry.sqlite")));
    protocol = std::make_unique<RunProtocol>(*store);
    services.reset(new CatalogueServices{browser, loadMore, *protocol, reporter, host, kDelayMs});
}

std::string CatalogueTest::StoredTitle(const std::string &item) {
    return protocol->hasTitle(item) ? protocol->title(item) : std::string("<none>");
}

void CatalogueTest::StoreTitle(const std::string &item, const std::string &title) { protocol->setTitle(item, title); }

Message Msg(const std::string &heading, const std::string &detail) { return {Cp1251(heading), detail}; }

std::vector<std::string> RefusedItems(const FakeReporter &reporter) {
    std::vector<std::string> items;
    for (const auto &[heading, detail] : reporter.shown)
        if (heading == Cp1251("Недопустимый идентификатор пропущен!"))
            items.push_back(detail.substr(0, detail.find(": ")));
    return items;
}

} // namespace quorrel::test
