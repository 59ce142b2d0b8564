/*
 * Base64 over two alphabets that differ only in their last two characters. Encode packs three
 * bytes into a 24-bit value and writes four characters, padding a short last group with '='.
 * Decode strips trailing '=', checks the padding and body length, then shifts six bits per
 * character into a buffer and takes a byte out whenever eight are held.
 */
#include "platform/os/base64.h"

#include <cstring>

namespace os {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

enum class Padding { Required, Optional };

std::string Encode(const std::string& bytes, const char* alphabet)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t rest = bytes.size() - i;
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest > 1)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (rest > 2)
            v |= static_cast<unsigned char>(bytes[i + 2]);
        // For "M" (0x4D) v is 0x4D0000, giving indexes 19 and 16, "TQ", then "==" since rest is 1.
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest > 1 ? alphabet[(v >> 6) & 63] : '=';
        out += rest > 2 ? alphabet[v & 63] : '=';
    }
    return out;
}

// The value of one character of the alphabet; -1 for any other character ('=' and NUL too).
int ValueOf(char c, const char* alphabet)
{
    // strchr would match the alphabet's terminating NUL, so NUL is answered -1 before it is
    // called.
    const char* at = c == '\0' ? nullptr : std::strchr(alphabet, c);
    return at ? static_cast<int>(at - alphabet) : -1;
}

bool Decode(const std::string& text, const char* alphabet, Padding padding, std::string& bytes)
{
    if (padding == Padding::Required && (text.empty() || text.size() % 4 != 0))
        return false;
    // Only trailing '=' are stripped; an '=' inside the body fails in the loop, since ValueOf
    // refuses it.
    size_t bodyEnd = text.size();
    while (bodyEnd > 0 && text[bodyEnd - 1] == '=')
        --bodyEnd;
    // One character left over carries fewer than 8 bits: no value ends so.
    if (text.size() - bodyEnd > 2 || bodyEnd % 4 == 1)
        return false;
    bytes.clear();
    bytes.reserve(bodyEnd / 4 * 3 + 2);
    unsigned buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < bodyEnd; ++i) {
        const int value = ValueOf(text[i], alphabet);
        if (value < 0)
            return false;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        // For "TQ", 19 then 16 give buffer 1232 with 12 bits; one byte, 1232 >> 4 = 77 (0x4D), is
        // taken and the 4 bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return true;
}

} // namespace

std::string Base64Encode(const std::string& bytes) { return Encode(bytes, kStandard); }

bool Base64Decode(const std::string& text, std::string& bytes)
{
    return Decode(text, kStandard, Padding::Required, bytes);
}

std::string UrlSafeBase64Encode(const std::string& bytes) { return Encode(bytes, kUrlSafe); }

bool UrlSafeBase64Decode(const std::string& text, std::string& bytes)
{
    return Decode(text, kUrlSafe, Padding::Optional, bytes);
}

} // namespace os
