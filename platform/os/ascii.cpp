/*
 * Writes each control byte as \xNN so outside text stays on its output line.
 */
#include "platform/os/ascii.h"

#include <cstdio>

namespace os {

std::string EscapeControls(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(ch);
        } else {
            // Backslash, 'x', two hex digits and NUL: '\n' gives \x0A.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

} // namespace os
