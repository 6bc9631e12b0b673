#include "text/TopLevelElements.h"

#include <array>

namespace quorrel {
namespace {

bool nameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
}

char lowerLatin(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Tag names as the browser writes them, in either case.
bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerLatin(a[i]) != lowerLatin(b[i]))
            return false;
    return true;
}

bool voidElement(std::string_view name) {
    static const std::array<std::string_view, 14> names = {"area",  "base", "br",   "col",    "embed", "hr",  "img",
                                                           "input", "link", "meta", "source", "track", "wbr", "param"};
    for (const std::string_view v : names)
        if (sameNoCase(name, v))
            return true;
    return false;
}

bool rawTextElement(std::string_view name) {
    return sameNoCase(name, "script") || sameNoCase(name, "style") || sameNoCase(name, "textarea");
}

// The place just past the '>' that ends the tag opened at from, quoted values skipped; the
// text's end when there is none.
std::size_t tagEnd(std::string_view html, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < html.size(); ++i) {
        const char c = html[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return html.size();
}

std::size_t pastOrEnd(std::string_view html, std::string_view what, std::size_t from) {
    const std::size_t at = html.find(what, from);
    return at == std::string_view::npos ? html.size() : at + what.size();
}

} // namespace

std::vector<std::string_view> TopLevelElements(std::string_view html) {
    std::vector<std::string_view> elements;
    int depth = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            ++i;
            continue;
        }
        if (html.compare(i, 4, "<!--") == 0) {
            i = pastOrEnd(html, "-->", i + 4);
            continue;
        }
        const std::size_t tagStart = i;
        const char next = i + 1 < html.size() ? html[i + 1] : '\0';
        const bool closing = next == '/';
        const std::size_t nameStart = i + (closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        while (nameEnd < html.size() && nameCharacter(html[nameEnd]))
            ++nameEnd;
        const std::string_view name = html.substr(nameStart, nameEnd - nameStart);
        if (name.empty()) { // "<" in text, "<!DOCTYPE ...>", "<?...>"
            i = next == '!' || next == '?' ? tagEnd(html, i) : i + 1;
            continue;
        }
        const std::size_t end = tagEnd(html, nameEnd);
        i = end;
        if (closing) {
            if (depth > 0 && --depth == 0)
                elements.push_back(html.substr(start, end - start));
            continue;
        }
        const bool selfClosed = end >= 2 && html[end - 1] == '>' && html[end - 2] == '/';
        if (voidElement(name) || selfClosed)
            continue; // no entry at the top level, nothing to close below it
        if (!rawTextElement(name)) {
            if (depth++ == 0)
                start = tagStart;
            continue;
        }
        // A script's or style's text is no markup: on to its closing tag. At the top level it is
        // no entry.
        std::size_t close = html.find("</", end);
        while (close != std::string_view::npos && !sameNoCase(html.substr(close + 2, name.size()), name))
            close = html.find("</", close + 2);
        const std::size_t after = close == std::string_view::npos ? html.size() : tagEnd(html, close);
        if (depth > 0 && close != std::string_view::npos) {
            ++depth; // its closing tag, read next, closes it inside the entry it stands in
            i = close;
        } else {
            i = after;
        }
    }
    if (depth > 0)
        elements.push_back(html.substr(start));
    return elements;
}

} // namespace quorrel
