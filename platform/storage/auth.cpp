/*
 * Builds the signatures the object-storage protocol uses. Each is an HMAC-SHA1 of the data under
 * the secret key, URL-safe Base64 encoded and prefixed with the access key; the upload token and
 * the management authorization wrap it in different ways.
 */
#include "platform/storage/auth.h"

#include "platform/os/base64.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace storage {
std::string HmacSha1(const std::string& key, const std::string& data)
{
    // Sized for any digest EVP can produce; length receives the actual size, 20 bytes for SHA-1.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    return std::string(reinterpret_cast<char*>(digest), length);
}

std::string Sign(const Credentials& credentials, const std::string& data)
{
    return credentials.accessKey + ":" + os::UrlSafeBase64Encode(HmacSha1(credentials.secretKey, data));
}

std::string PutPolicyJson(const std::string& scope, std::int64_t deadline)
{
    nlohmann::ordered_json policy;
    policy["scope"] = scope;
    policy["deadline"] = deadline;
    // Compact output with keys in insertion order, scope then deadline; invalid UTF-8 in scope is
    // replaced with U+FFFD instead of throwing.
    return policy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string UploadToken(const Credentials& credentials, const std::string& putPolicyJson)
{
    const std::string encodedPolicy = os::UrlSafeBase64Encode(putPolicyJson);
    return Sign(credentials, encodedPolicy) + ":" + encodedPolicy;
}

std::string ManagementAuthorization(const Credentials& credentials, const std::string& pathAndQuery,
                                    const std::string& formBody)
{
    return "QBox " + Sign(credentials, pathAndQuery + "\n" + formBody);
}

std::string EncodedEntry(const std::string& bucket, const std::string& key)
{
    return os::UrlSafeBase64Encode(bucket + ":" + key);
}

} // namespace storage
