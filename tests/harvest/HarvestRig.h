#pragma once

// A harvest over the in-memory site fakes, with a real store, real output files in a temporary
// folder and a fixed clock; page fixtures in both HTML forms the browser may give.

#include "harvest/HarvestContext.h"
#include "store/RegistryStore.h"
#include "store/RunProtocol.h"
#include "support/FakeSite.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace quorrel::test {

// The engine gives lower-case tags with every attribute value in double quotes; the older form
// has upper-case tags and leaves simple values (letters, digits, "_", "-") unquoted.
enum class HtmlForm { Engine, Legacy };
const char *FormName(HtmlForm form);

// Fixture HTML, written in UTF-8 in the engine's form, in the given form (UTF-8, as the browser
// reads it).
std::string InForm(HtmlForm form, const std::string &engineHtmlUtf8);

// 5 January 2013, 12:00: "сегодня" is «5 янв 2013», "вчера" «4 янв 2013».
QDateTime FixedNow();

class HarvestRig {
public:
    HarvestRig();

    QTemporaryDir dir;
    FakeBrowser browser;
    FakeLoadMore loadMore{browser};
    FakeReporter reporter;
    FakeHost host;
    std::unique_ptr<RegistryStore> store;
    RunProtocol protocol{*store};
    HarvestServices services;
    HarvestSettings settings;

    // The item as the run controller leaves it before the workers start: pending.
    void markPending(const std::string &item) { protocol.markPending(item); }
    MarkState markState(const std::string &item) { return protocol.markState(item); }
    void storeTitle(const std::string &item, const std::string &titleUtf8);

    QString filePath(const std::string &item) const;
    bool fileExists(const std::string &item) const;
    // The file as UTF-8 text read as Windows-1251 (a file in another encoding reads garbled).
    std::string fileText(const std::string &item) const;
    QByteArray fileBytes(const std::string &item) const;
    void writeFile(const std::string &item, const std::string &textUtf8) const;
    // Count of files in the output folder.
    int outputFileCount() const;
    // Messages shown, as "heading|detail" in UTF-8.
    std::vector<std::string> shownUtf8() const;
};

// Lines in UTF-8 joined with CR LF after each: what a file should hold.
std::string Lines(std::initializer_list<std::string> lines);

} // namespace quorrel::test
