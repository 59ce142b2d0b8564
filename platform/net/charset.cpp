/*
 * Reads the media type and charset parameter from a Content-Type value, and converts text in that
 * charset to UTF-8 through os::ConvertCharset.
 */
#include "platform/net/charset.h"

#include "platform/os/codepage.h"

#include <strings.h>

namespace net {
namespace {

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Unquote(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

bool IsUtf8Name(const std::string& charset)
{
    // An empty name counts as UTF-8, so a reply that names no charset is left as it is.
    return charset.empty() || strcasecmp(charset.c_str(), "utf-8") == 0 || strcasecmp(charset.c_str(), "utf8") == 0;
}

} // namespace

ContentType ParseContentType(const std::string& header)
{
    ContentType result;
    const auto semicolon = header.find(';');
    // Without a semicolon, the whole value is the media part.
    const std::string media = Trim(header.substr(0, semicolon));
    const auto slash = media.find('/');
    if (slash != std::string::npos) {
        result.type = Trim(media.substr(0, slash));
        result.subtype = Trim(media.substr(slash + 1));
    }
    // Each parameter lies between two semicolons, and a later charset overrides an earlier one.
    // "application/json; charset=\"GBK\"" gives application, json and GBK.
    for (auto pos = semicolon; pos != std::string::npos;) {
        const auto next = header.find(';', pos + 1);
        const std::string param =
            Trim(header.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1));
        const auto equals = param.find('=');
        if (equals != std::string::npos && strcasecmp(Trim(param.substr(0, equals)).c_str(), "charset") == 0)
            result.charset = Unquote(Trim(param.substr(equals + 1)));
        pos = next;
    }
    return result;
}

std::string ConvertToUtf8(const std::string& bytes, const std::string& charset)
{
    if (IsUtf8Name(charset) || bytes.empty())
        return bytes;
    // When the conversion answers no value, the original bytes are returned.
    return os::ConvertCharset(bytes, charset, "UTF-8").value_or(bytes);
}

} // namespace net
