// tools.ini as the program reads it at start and in every worker: the whole file through
// LoadSettingsFile, and the Base64 and scramble decoding of its sign-in fields. Input: the file's
// bytes. The file is written anew to one temporary folder per process.

#include "FuzzInput.h"
#include "core/SettingsFile.h"

#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorrel;
    using quorrel::fuzz::Check;
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("tools.ini"));
    static const std::string nativePath = path.toStdString();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Check(static_cast<bool>(out), "the temporary settings file is written");
    }
    Check(LoadSettingsFile(path).has_value(), "an existing file always reads");

    // The same bytes as one encoded field.
    const std::string decoded = Base64Decode(bytes);
    (void)ScrambleText(decoded, ScrambleKey(), true);
    Check(Base64Decode(Base64Encode(bytes)) == bytes, "Base64 reads back what it wrote");
    Check(ScrambleText(ScrambleText(bytes, ScrambleKey(), false), ScrambleKey(), true) == bytes,
          "the scramble is undone by its decoding");
    return 0;
}
