#pragma once
// Media types and reply charsets: what a Content-Type header names, and the body converted from
// that charset to UTF-8.
#include <string>

namespace net {

struct ContentType {
    std::string type;    // "application"
    std::string subtype; // "json"; empty when the header has no "type/subtype"
    std::string charset; // the charset parameter without quotes; empty when absent
};

ContentType ParseContentType(const std::string& header);

// Bytes in the named charset converted to UTF-8. An empty, UTF-8 or unknown charset leaves the
// bytes as they are; a sequence that cannot be converted becomes '?'.
std::string ConvertToUtf8(const std::string& bytes, const std::string& charset);

} // namespace net
