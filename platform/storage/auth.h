#pragma once
// Credentials of the object-storage service and the signatures its protocol asks for:
// - upload token: access key ":" UrlSafeBase64(HMAC-SHA1(secret key, encoded policy)) ":"
//   encoded policy, where the encoded policy is UrlSafeBase64 of the put policy's JSON;
// - management request: "QBox " access key ":" UrlSafeBase64(HMAC-SHA1(secret key,
//   path-and-query "\n" body)), the body only for form-encoded requests.
// The service verifies both with the same functions; the URL-safe Base64 is os::UrlSafeBase64Encode.
#include <cstdint>
#include <string>

namespace storage {

struct Credentials {
    std::string accessKey;
    std::string secretKey;
};

std::string HmacSha1(const std::string& key, const std::string& data);

// access key ":" UrlSafeBase64(HMAC-SHA1(secret key, data))
std::string Sign(const Credentials& credentials, const std::string& data);

// The put policy {"scope":..., "deadline":...}: scope "bucket" or "bucket:key" (the latter lets
// the upload replace an object of that key), deadline in seconds since the epoch.
std::string PutPolicyJson(const std::string& scope, std::int64_t deadline);
std::string UploadToken(const Credentials& credentials, const std::string& putPolicyJson);

// "QBox ..." for a management request with this path and query (and form body).
std::string ManagementAuthorization(const Credentials& credentials, const std::string& pathAndQuery,
                                    const std::string& formBody);

// "bucket:key" in URL-safe Base64, as management paths name an object.
std::string EncodedEntry(const std::string& bucket, const std::string& key);

} // namespace storage
