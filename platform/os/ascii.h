#pragma once
// ASCII helpers that depend on no locale.
//
// Letter case, the one case fold of the program: 'A'-'Z' become 'a'-'z', every other character
// (other letters included) stays. It calls nothing, so it is async-signal-safe and the same on
// every desktop. For names that compare without regard to case: ini sections and keys, file name
// patterns, module names in a crash dump.
//
// Control characters, written as \xNN wherever outside text (a path, a reply) goes into a line of
// output, so that a line break in it cannot start a line of its own.
#include <string>

namespace os {

template <typename Char>
constexpr Char AsciiToLower(Char c)
{
    return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

// `text` with every control character (0x00-0x1F and 0x7F) written as \xNN, in upper-case hex.
// Bytes from 0x80 up stay, so GBK and UTF-8 text keep every character (neither has a control
// character among the bytes of a wider one).
std::string EscapeControls(const std::string& text);

} // namespace os
