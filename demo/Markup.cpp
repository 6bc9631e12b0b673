/*
 * Turns plain text into escaped HTML text content, double-quoted attribute values and JSON string
 * literals. Each function works in one pass, copying every byte that none of its cases names
 * unchanged, and none keeps state.
 */
#include "Markup.h"

#include <cstdio>

namespace demo {

std::string escapeText(const std::string &plain) {
    std::string out;
    out.reserve(plain.size());
    for (char c : plain) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string escapeAttribute(const std::string &plain) {
    std::string out;
    out.reserve(plain.size());
    for (char c : plain) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string jsonString(const std::string &text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (char c : text) {
        // The byte is read as unsigned so that bytes of multi-byte UTF-8 characters, which are
        // negative where char is signed, skip the control-character test and are copied untouched.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace demo
