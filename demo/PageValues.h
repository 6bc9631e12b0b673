#pragma once

// Values as the pages word them, turned into what the API gives: dates as unixtime, texts as
// plain text.

#include <string>

namespace demo {

// A whole number, optionally negative, of at most 15 digits, into out; false for anything else.
bool toNumber(const std::string &text, long long &out);

// The unixtime of a date as the pages word it ("сегодня в 9:15", "вчера в 23:05", "12 дек 2012
// в 18:40"), read as Moscow time: UTC+3, and UTC+4 from 27 March 2011 to 26 October 2014 and in
// the summers before; "сегодня" and "вчера" are the day of now in Moscow. -1 for anything else.
long long unixTimeOfPageDate(const std::string &pageDate, long long now);

// The text of a page's HTML as the API gives it: "<br>" is a line break, references are
// characters.
std::string plainText(const std::string &textHtml);

} // namespace demo
