/*
 * Builds the test rig around the harvest services: the fake browser, load-more driver, reporter
 * and host, over a real registry store kept in a temporary folder. It also holds helpers that
 * write and read output files as Windows-1251 and turn reported messages into UTF-8. A test
 * constructs the rig, serves pages, runs the harvest, then checks files, marks and messages
 * through these helpers.
 */
#include "HarvestRig.h"

#include "text/Cp1251.h"

#include <QDir>
#include <QFile>

#include <cctype>
#include <regex>

namespace quorrel::test {

const char *FormName(HtmlForm form) { return form == HtmlForm::Engine ? "Engine" : "Legacy"; }

std::string InForm(HtmlForm form, const std::string &engineHtmlUtf8) {
    if (form == HtmlForm::Engine)
        return engineHtmlUtf8;
    // Only values made purely of letters, digits, "_" and "-" lose their quotes, so id="bt_rows"
    // becomes id=bt_rows, while class="bp_post clear_fix" keeps its quotes because of the space.
    static const std::regex simpleValue("=\"([A-Za-z0-9_-]+)\"");
    std::string html = std::regex_replace(engineHtmlUtf8, simpleValue, "=$1");
    // After unquoting, the letters right after each "<" or "</" are upper-cased and nothing else
    // is, so "<div id=x>" becomes "<DIV id=x>" and "<h1>" becomes "<H1>".
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '<')
            continue;
        std::size_t j = i + 1;
        if (j < html.size() && html[j] == '/')
            ++j;
        for (; j < html.size() && std::isalpha(static_cast<unsigned char>(html[j])); ++j)
            html[j] = static_cast<char>(std::toupper(static_cast<unsigned char>(html[j])));
    }
    return html;
}

QDateTime FixedNow() { return QDateTime(QDate(2013, 1, 5), QTime(12, 0)); }

// Members are built in declaration order: dir exists before store takes a path in it, and store
// exists before protocol dereferences it; host fills three service slots at once.
HarvestRig::HarvestRig()
    : store(std::make_unique<RegistryStore>(dir.filePath(QStringLiteral("registry.sqlite")))),
      services{browser, loadMore, protocol, reporter, host, host, host} {
    // The output folder must exist before any harvest writes there.
    QDir(dir.path()).mkdir(QStringLiteral("out"));
    settings.delayMs = 250;
    // The trailing slash matters because filePath joins folder and file name with no separator of
    // its own.
    settings.outputFolder = dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
    settings.clock = FixedNow;
}

void HarvestRig::storeTitle(const std::string &item, const std::string &titleUtf8) {
    protocol.setTitle(item, Cp1251(titleUtf8));
}

QString HarvestRig::filePath(const std::string &item) const {
    return settings.outputFolder + FromCp1251(item) + QStringLiteral(".csv");
}

bool HarvestRig::fileExists(const std::string &item) const { return QFile::exists(filePath(item)); }

QByteArray HarvestRig::fileBytes(const std::string &item) const {
    QFile file(filePath(item));
    // A missing or unreadable file reads as empty bytes, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::string HarvestRig::fileText(const std::string &item) const {
    const QByteArray bytes = fileBytes(item);
    return FromCp1251(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))).toStdString();
}

void HarvestRig::writeFile(const std::string &item, const std::string &textUtf8) const {
    QFile file(filePath(item));
    if (file.open(QIODevice::WriteOnly)) {
        const std::string bytes = Cp1251(textUtf8);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

int HarvestRig::outputFileCount() const {
    // Hidden files are counted too, so a refused identifier leaving a dot-file would still show
    // up.
    return static_cast<int>(QDir(settings.outputFolder).entryList(QDir::Files | QDir::Hidden).size());
}

std::vector<std::string> HarvestRig::shownUtf8() const {
    std::vector<std::string> all;
    for (const auto &[heading, detail] : reporter.shown)
        all.push_back(FromCp1251(heading).toStdString() + "|" + FromCp1251(detail).toStdString());
    return all;
}

std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace quorrel::test
