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

} // namespace os

// Narrow text between code page 936 and UTF-8. The input is read up to its first zero byte.
std::string GbkToUtf8(const std::string& text);
std::string Utf8ToGbk(const std::string& text);
