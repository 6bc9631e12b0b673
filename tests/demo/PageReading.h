#pragma once

// How the program reads values out of the site's pages (its start and end markers, its
// fallbacks), written out here on their own so that the demo site can be checked without the
// program: every reading names a page, the element whose inner HTML it searches (empty: the
// whole page text) and the value the site's catalogue says it must yield.

#include <QJsonObject>

#include <functional>
#include <string>
#include <vector>

namespace quorrel::test {

// The piece after the first start up to the next end; Latin letters match in any case. "" when
// either is missing.
std::string between(const std::string &text, const std::string &start, const std::string &end);
std::string removeQuotes(std::string text);
// Inner HTML of the element with the given id, cut from page text as the engine writes it.
std::string innerHtml(const std::string &page, const std::string &id);

struct Reading {
    std::string what;    // for messages
    std::string page;    // path after the site's base address
    std::string element; // id whose inner HTML is read; empty for the whole page text
    std::function<std::string(const std::string &html)> read;
    std::string expected;
};

// host is "127.0.0.1:PORT". The site must show whole lists on first sight (a large --portion).
std::vector<Reading> readings(const QJsonObject &catalogue, const std::string &host);

// Reading of a profile page fetched over plain HTTP: the city next to its label, or "".
std::string cityOf(const std::string &profilePage);

} // namespace quorrel::test
