#pragma once

// Small string routines over Windows-1251 text. "Without regard to case" here means the upper
// case of the Russian Windows locale: Latin and Cyrillic letters (Ё/ё included) fold; every
// other byte matches only itself.

#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

// Field n (from 1) of a delimiter-separated text; a text without a closing delimiter is read as
// if it had one. Quotes do not protect a delimiter and stay on the field. "" for an empty text,
// for n < 1 and beyond the last field.
std::string GetField(std::string_view delimiter, std::string_view text, int n);

// Length of text minus its length with every sub removed (without regard to case), plus 1. For
// a one-character sub that is the number of pieces sub separates, an empty last one included.
int CountOccurrences(std::string_view sub, std::string_view text);

// Strips the site's address prefixes (base address, host, former host, with and without "id")
// wherever they stand, without regard to case: pasted addresses become identifiers or paths.
std::string StripSitePrefixes(std::string_view text);

// Text without its double-quote characters.
std::string RemoveQuotes(std::string_view text);
// The same put into result, whose buffer serves again (text must not lie inside result).
void RemoveQuotes(std::string_view text, std::string &result);

// Whether value stands anywhere in text, case-sensitively. An empty value occurs nowhere (a
// value a marker did not find must not match every text).
bool OccursIn(std::string_view value, std::string_view text);

// Text without the blanks and control characters (bytes up to 0x20) at both ends.
std::string Trim(std::string_view text);

// Windows-1251 upper case of one byte and of a text (Latin and Cyrillic letters).
char UpperCp1251(char c);
std::string UpperCp1251(std::string_view text);

// Every occurrence of what replaced by with, without regard to case; occurrences are taken from
// left to right without overlapping and the replacement is not searched again. An empty what
// changes nothing.
std::string ReplaceAllNoCase(std::string_view text, std::string_view what, std::string_view with);
std::string RemoveAllNoCase(std::string_view text, std::string_view what);

// The same rule of case for UTF-8 text (the site's): where upperWhat (Windows-1251 bytes in
// upper case, not empty) first stands in text at or after the character starting at from, and
// through length the bytes it takes there; npos when nowhere. A character Windows-1251 lacks
// matches nothing.
std::size_t FindNoCaseUtf8(std::string_view text, std::string_view upperWhat, std::size_t from, std::size_t &length);
// ReplaceAllNoCase for UTF-8 text, what and with (what's characters all of Windows-1251).
std::string ReplaceAllNoCaseUtf8(std::string_view text, std::string_view what, std::string_view with);

// Lines of a text: CR LF, CR or LF end a line; a break at the very end opens no further line.
std::vector<std::string> SplitLines(std::string_view text);

// The lines, each one followed by CR LF (the last one too): the form of every file written.
std::string JoinLines(const std::vector<std::string> &lines);

} // namespace quorrel
