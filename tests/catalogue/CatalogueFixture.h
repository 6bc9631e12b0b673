#pragma once

// The list builders over the in-memory browser, with a real store in a temporary folder, and
// a writer of page fixtures in the two HTML forms a browser gives: its usual form (upper-case
// tags, values without blanks or punctuation unquoted) and the web engine's own serialisation
// (lower-case tags, every value in double quotes).

#include "catalogue/CatalogueList.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "support/FakeSite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorrel::test {

enum class Form { Usual, Engine };
std::string FormName(const testing::TestParamInfo<Form> &info);

using Attributes = std::vector<std::pair<std::string, std::string>>;
// A whole element: <tag a=v ...>inner</tag> in the given form.
std::string Tag(Form form, const std::string &name, const Attributes &attributes, const std::string &inner);

// A browser whose look-up of one element name fails, as without an HTML document.
class FailingBrowser : public FakeBrowser {
public:
    std::string failOn;
    std::optional<Element> findElement(const std::string &name) override;
};

class CatalogueTest : public testing::Test {
protected:
    CatalogueTest();

    // The title stored for an item, or "<none>".
    std::string StoredTitle(const std::string &item);
    void StoreTitle(const std::string &item, const std::string &title);

    QTemporaryDir folder;
    FailingBrowser browser;
    FakeLoadMore loadMore{browser};
    FakeReporter reporter;
    FakeHost host;
    std::unique_ptr<RegistryStore> store;
    std::unique_ptr<RunProtocol> protocol;
    std::unique_ptr<CatalogueServices> services;
    static constexpr int kDelayMs = 700;
};

using Message = std::pair<std::string, std::string>;
// A message as the reporter receives it: the heading is a UTF-8 literal, the detail is already
// Windows-1251 (page HTML, or ASCII).
Message Msg(const std::string &heading, const std::string &detail);

// The items named by the messages that refuse an identifier ("item: reason").
std::vector<std::string> RefusedItems(const FakeReporter &reporter);

} // namespace quorrel::test
