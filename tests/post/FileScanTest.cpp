/*
 * Checks that ForEachFileLine, which reads a file in blocks of a given size, gives the same lines
 * ForEachLine gives for the file's whole text. It also checks that a path that cannot be read
 * raises Error with the file name in its message. LinesOfText and LinesOfFile gather the lines
 * into vectors, so the two readings can be compared with one equality.
 */
#include "PostFixtures.h"

#include "post/FileScan.h"
#include "text/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <vector>

using namespace quorrel;
using namespace quorrel::test;

namespace {

std::vector<std::string> LinesOfText(std::string_view text) {
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string> LinesOfFile(const QString &path, std::size_t blockSize) {
    std::vector<std::string> lines;
    ForEachFileLine(
        path, [&](std::string_view line) { lines.emplace_back(line); }, blockSize);
    return lines;
}

// Read in blocks of every size from one byte up, a file gives the lines of its whole text: every
// line break, CR LF included, falls once on each side of a block's end.
TEST(ForEachFileLine, GivesTheLinesOfTheWholeTextWhateverTheBlockSize) {
    // Each text holds a different mix of CR, LF and CR LF, with runs of empty lines and with or
    // without a final break; the last one is long enough for its breaks to fall at many block
    // offsets.
    const std::string cases[] = {
        "",
        "a;b\r\nc;d\r\n",
        "a\r\n\r\nb\r\n\r\n",
        "a\nb\n\nc",
        "a\rb\r\rc\r",
        "\r\n\r\n",
        "\n",
        "\r",
        "mixed\r\nends\nhere\rand\r\n\nno final break",
        std::string(40, 'x') + "\r\n" + std::string(3, 'y') + "\r" + std::string(50, 'z'),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("album-1_1.csv");
    for (const std::string &text : cases) {
        WriteBytes(path, text);
        const std::vector<std::string> expected = LinesOfText(text);
        // Block sizes run from 1 to one past the text's length, so the largest reads the whole
        // text at once; for "\n" the sizes are 1 and 2, and for the empty text only 1.
        for (std::size_t block = 1; block <= text.size() + 1; ++block)
            EXPECT_EQ(LinesOfFile(path, block), expected)
                << "block " << block << " of " << testing::PrintToString(text);
    }
}

TEST(ForEachFileLine, AFileThatCannotBeReadThrowsNamingIt) {
    QTemporaryDir dir;
    // Two paths that cannot be read: one that does not exist, and one made a folder inside the
    // loop before it is read.
    for (const QString &name : {QStringLiteral("missing.csv"), QStringLiteral("folder.csv")}) {
        if (name == QStringLiteral("folder.csv"))
            QDir(dir.path()).mkdir(name);
        try {
            LinesOfFile(dir.filePath(name), 16);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const Error &e) {
            // Only a substring search for the bare name is made, so any wording around the name
            // passes.
            EXPECT_NE(std::string(e.what()).find(name.toStdString()), std::string::npos) << e.what();
        }
    }
}

} // namespace
