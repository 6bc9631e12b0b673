/*
 * Parses the restricted execute code into a list of API calls with a hand-written reader that
 * walks one index through the code string. read() requires return, then reads either one call or a
 * bracketed, comma-separated list, and accepts nothing after it but an optional semicolon and
 * whitespace. Parameter values are flattened to strings: booleans become "1" and "0", lists become
 * comma-joined items, and numbers keep their text. On the first mismatch it stops and reports the
 * reason with a 1-based character position.
 */
#include "ExecuteCode.h"

#include <cctype>
#include <cstdlib>

namespace demo {
namespace {

// The narrow form of execute's code that a client writes: "return API.m({...});" or
// "return [API.m({...}), ...];", with string, number, boolean and list values.
class CodeReader {
public:
    explicit CodeReader(const std::string &code) : s_(code) {}

    // False with the reason when the code is not of that form.
    bool read(std::vector<ApiCall> &calls, bool &single, std::string &reason) {
        space();
        if (!word("return"))
            return fail(reason, "the code must begin with return");
        space();
        // Without an opening bracket the loop reads exactly one call and leaves single true.
        single = !take('[');
        do {
            ApiCall call;
            // readCall stores its own reason in reason_, which fail then combines with the
            // position.
            if (!readCall(call))
                return fail(reason, reason_);
            calls.push_back(std::move(call));
            space();
        } while (!single && take(','));
        if (!single && !take(']'))
            return fail(reason, "expected , or ] after a call");
        space();
        // The semicolon is optional; any other leftover text fails below.
        take(';');
        space();
        if (i_ != s_.size())
            return fail(reason, "unexpected text after the return statement");
        return true;
    }

private:
    bool fail(std::string &reason, const std::string &why) {
        // Adding 1 to i_ turns the zero-based index into a 1-based character number, so an error
        // at index 0 reads "at character 1".
        reason = why + " at character " + std::to_string(i_ + 1);
        return false;
    }
    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            ++i_;
    }
    bool take(char c) {
        // Whitespace is skipped first, so take matches the next character after any spaces.
        space();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool word(const char *w) {
        const std::string text(w);
        // Compares in place without skipping whitespace, so callers call space() first wherever
        // spaces are allowed.
        if (s_.compare(i_, text.size(), text) != 0)
            return false;
        i_ += text.size();
        return true;
    }
    bool readCall(ApiCall &call) {
        space();
        if (!word("API.")) {
            reason_ = "expected API.method(...)";
            return false;
        }
        // The method name takes letters and dots, so "API.users.get(" gives "users.get"; a digit
        // or underscore ends the name.
        while (i_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
            call.method += s_[i_++];
        if (call.method.empty() || !take('(')) {
            reason_ = "expected a method name and (";
            return false;
        }
        // Parameters are optional: "API.m()" skips the braces and "API.m({})" reads an empty set.
        // Keys must be quoted strings.
        if (take('{') && !take('}')) {
            do {
                std::string key, value;
                space();
                if (!readString(key) || !take(':') || !readValue(value)) {
                    reason_ = "expected \"key\": value";
                    return false;
                }
                call.params[key] = value;
            } while (take(','));
            if (!take('}')) {
                reason_ = "expected , or } in the parameters";
                return false;
            }
        }
        if (!take(')')) {
            reason_ = "expected ) after the parameters";
            return false;
        }
        return true;
    }
    bool readValue(std::string &out) {
        space();
        if (i_ < s_.size() && s_[i_] == '"')
            return readString(out);
        if (take('[')) {
            if (take(']'))
                return true;
            do {
                std::string item;
                if (!readValue(item))
                    return false;
                // Items are joined with commas, so ["a", 2, true] becomes "a,2,1"; an empty list
                // returns true and leaves out empty.
                out += (out.empty() ? "" : ",") + item;
            } while (take(','));
            return take(']');
        }
        if (word("true")) {
            out = "1";
            return true;
        }
        if (word("false")) {
            out = "0";
            return true;
        }
        const std::size_t start = i_;
        // Any run of digits, minus signs and dots counts as a number, with no check of its shape;
        // an empty run means no value was recognised.
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == '.'))
            ++i_;
        out = s_.substr(start, i_ - start);
        return !out.empty();
    }
    bool readString(std::string &out) {
        if (i_ >= s_.size() || s_[i_] != '"')
            return false;
        for (++i_; i_ < s_.size(); ++i_) {
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i_ >= s_.size())
                return false;
            const char e = s_[i_];
            if (e == 'n')
                out += '\n';
            else if (e == 't')
                out += '\t';
            else if (e == 'u') {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00) {
                    unsigned low = 0;
                    if (!word("\\u") || (--i_, !hex4(low)) || low < 0xDC00 || low >= 0xE000)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                utf8(code, out);
            } else
                out += e; // \" \\ \/
        }
        return false;
    }
    // Reads the four hex digits after the "u" at i_, leaving i_ on the last of them.
    bool hex4(unsigned &code) {
        // Requires four characters after the "u", so i_ + 4 must still be a valid index.
        if (i_ + 4 >= s_.size())
            return false;
        const std::string digits = s_.substr(i_ + 1, 4);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        code = static_cast<unsigned>(std::strtoul(digits.c_str(), nullptr, 16));
        i_ += 4;
        return true;
    }
    static void utf8(unsigned code, std::string &out) {
        // Encodes a code point as UTF-8 in one to four bytes chosen by range: 0x416, which is
        // below 0x800, gives 0xD0 0x96.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    const std::string &s_;
    std::size_t i_ = 0;
    std::string reason_;
};

} // namespace

// Uses a fresh reader for each call; the reader holds a reference to code, which lives for the
// whole call.
bool readExecuteCode(const std::string &code, std::vector<ApiCall> &calls, bool &single, std::string &reason) {
    return CodeReader(code).read(calls, single, reason);
}

} // namespace demo
