#pragma once
// Conversions between wide text, the ANSI code page (fixed at 936, GBK) and UTF-8.
// An unconvertible character and an invalid input sequence become '?'; the rest of the text
// is kept, so a partly unconvertible text never comes back empty.
#include <optional>
#include <string>

namespace os {

constexpr unsigned kAnsiCodePage = 936;

std::string WideToAnsi(const std::wstring& text); // wide -> GBK
std::wstring AnsiToWide(const std::string& text); // GBK -> wide
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

// Bytes from one iconv charset to another, each sequence that cannot be converted replaced by
// '?' (one input byte passed over at a time); nothing when iconv knows either charset not.
std::optional<std::string> ConvertCharset(const std::string& bytes, const std::string& from, const std::string& to);

// Paths, program arguments and addresses crossing between narrow text of the ANSI code page
// (what the program's narrow interfaces take) and UTF-8 (what the Linux file system, exec and
// the network and media libraries take). Unlike the conversions above these never substitute: a
// text that cannot be carried over whole, or that holds a zero, gives nothing, so a '?' in
// place of a character never names another file.
std::optional<std::string> PathAnsiToUtf8(const std::string& path);  // nothing: not text of code page 936
std::optional<std::string> PathUtf8ToAnsi(const std::string& path);  // nothing: not UTF-8, or a character 936 lacks
std::optional<std::string> PathWideToAnsi(const std::wstring& path); // nothing: a character 936 lacks

} // namespace os

// Narrow text between code page 936 and UTF-8. The input is read up to its first zero byte.
std::string GbkToUtf8(const std::string& text);
std::string Utf8ToGbk(const std::string& text);
