#include "platform/storage/auth.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace storage {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int AlphabetIndex(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

} // namespace

std::string UrlSafeBase64Encode(const std::string& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool UrlSafeBase64Decode(const std::string& text, std::string& bytes)
{
    std::string body = text;
    while (!body.empty() && body.back() == '=')
        body.pop_back();
    if (body.size() % 4 == 1 || text.size() - body.size() > 2)
        return false;
    bytes.clear();
    unsigned buffer = 0;
    int bits = 0;
    for (char c : body) {
        const int index = AlphabetIndex(c);
        if (index < 0)
            return false;
        buffer = (buffer << 6) | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return true;
}

std::string HmacSha1(const std::string& key, const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::string Sign(const Credentials& credentials, const std::string& data)
{
    return credentials.accessKey + ":" + UrlSafeBase64Encode(HmacSha1(credentials.secretKey, data));
}

std::string PutPolicyJson(const std::string& scope, std::int64_t deadline)
{
    nlohmann::ordered_json policy;
    policy["scope"] = scope;
    policy["deadline"] = deadline;
    return policy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string UploadToken(const Credentials& credentials, const std::string& putPolicyJson)
{
    const std::string encodedPolicy = UrlSafeBase64Encode(putPolicyJson);
    return Sign(credentials, encodedPolicy) + ":" + encodedPolicy;
}

std::string ManagementAuthorization(const Credentials& credentials, const std::string& pathAndQuery,
                                    const std::string& formBody)
{
    return "QBox " + Sign(credentials, pathAndQuery + "\n" + formBody);
}

std::string EncodedEntry(const std::string& bucket, const std::string& key)
{
    return UrlSafeBase64Encode(bucket + ":" + key);
}

} // namespace storage
