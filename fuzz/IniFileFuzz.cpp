// The initialisation-file format under tools.ini: any bytes as a file, every kind of read, and a
// write that must read back. Input: a value (length byte, see FuzzInput.h), then the file.

#include "FuzzInput.h"
#include "core/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorrel;
    using quorrel::fuzz::Check;
    fuzz::FuzzInput in(data, size);
    const std::string_view value = in.piece();
    const std::string_view bytes = in.rest();

    IniFile ini = IniFile::fromBytes(bytes);
    for (std::string_view section : {"vk", "param", "copy-param", "proxy"}) {
        for (std::string_view key : {"username", "group", "sleep", "withcity", "albums", "port"}) {
            (void)ini.value(section, key);
            (void)ini.readString(section, key, "fallback");
            (void)ini.readInteger(section, key, 500);
            (void)ini.readBool(section, key, true);
        }
    }
    (void)ParseIniInteger(value);
    Check(IniFile::fromBytes(ini.toBytes()).lines() == ini.lines(), "a file reads back as the same lines");

    // A written value reads back as it was, line breaks made blanks.
    ini.writeString("Param", "Group", value);
    std::string expected(value);
    for (char &c : expected)
        if (c == '\r' || c == '\n')
            c = ' ';
    const std::optional<std::string> back = IniFile::fromBytes(ini.toBytes()).value("param", "group");
    Check(back.has_value() && *back == expected, "a written value reads back");
    ini.writeInteger("param", "sleep", static_cast<int>(size));
    Check(IniFile::fromBytes(ini.toBytes()).readInteger("PARAM", "SLEEP", -1) == static_cast<int>(size),
          "a written integer reads back");
    return 0;
}
