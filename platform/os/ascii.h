#pragma once
// ASCII letter case, the one case fold of the program: 'A'-'Z' become 'a'-'z', every other
// character (other letters included) stays. It depends on no locale and calls nothing, so it is
// async-signal-safe and the same on every desktop. For names that compare without regard to
// case: ini sections and keys, file name patterns, module names in a crash dump.
namespace os {

template <typename Char>
constexpr Char AsciiToLower(Char c)
{
    return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

} // namespace os
