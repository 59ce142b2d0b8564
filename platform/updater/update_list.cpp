/*
 * Reads the signed release description. ReadSignedUpdateList decodes the Base64 key and envelope
 * and verifies the Ed25519 signature over the exact list bytes before ReadList parses them.
 * ReadList and ReadFile check the document and each file entry, and a list passes only with at
 * least one file and a dotted-number version. CompareVersions orders versions number by number,
 * and Sha256Hex gives the lower-case digest that the entries' sha256 values are compared with.
 */
#include "platform/updater/update_list.h"

#include "platform/os/base64.h"
#include "platform/updater/ed25519.h"
#include "platform/updater/install_tree.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cctype>

namespace updater {

namespace {

// Size of a raw Ed25519 public key; a decoded key of any other length is refused.
const size_t kEd25519KeySize = 32;

bool IsHexDigest(const std::string& text)
{
    // A SHA-256 digest is 32 bytes, written as 64 hexadecimal digits.
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "755" or "0755": octal digits naming permission bits only.
bool ParseMode(const std::string& text, int& mode)
{
    // At most four digits, so "0755" passes; "755" becomes 7*64+5*8+5 = 493, which is 0755, while
    // "1000" becomes 512 and fails the final check against 0777.
    if (text.empty() || text.size() > 4)
        return false;
    mode = 0;
    for (char c : text) {
        if (c < '0' || c > '7')
            return false;
        mode = mode * 8 + (c - '0');
    }
    return mode <= 0777;
}

bool ReadFile(const nlohmann::json& item, UpdateFile& file, std::string& error)
{
    // value() with a null default turns a missing key into null, so absent and wrongly typed
    // fields both fail here; is_number_unsigned also refuses negative and fractional sizes.
    if (!item.is_object() || !item.value("name", nlohmann::json()).is_string() ||
        !item.value("url", nlohmann::json()).is_string() ||
        !item.value("size", nlohmann::json()).is_number_unsigned() ||
        !item.value("sha256", nlohmann::json()).is_string()) {
        error = "a file entry lacks name, url, size or sha256";
        return false;
    }
    file.name = item["name"].get<std::string>();
    file.url = item["url"].get<std::string>();
    file.size = item["size"].get<std::uint64_t>();
    // Lowered so it compares equal with the lower-case text Sha256Hex produces.
    file.sha256 = Lower(item["sha256"].get<std::string>());
    if (!IsSafeRelativePath(file.name)) {
        error = "a file name leaves the update folder";
        return false;
    }
    if (!IsHexDigest(file.sha256) || file.url.empty()) {
        error = "a file entry has a bad digest or address";
        return false;
    }
    if (item.contains("mode") &&
        (!item["mode"].is_string() || !ParseMode(item["mode"].get<std::string>(), file.mode))) {
        error = "a file entry has a bad mode";
        return false;
    }
    return true;
}

bool ReadList(const std::string& text, UpdateList& list, std::string& error)
{
    // Parsing without exceptions gives a discarded value on bad JSON, which is no object and so is
    // refused below.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object() || !document.value("app", nlohmann::json()).is_string() ||
        !document.value("version", nlohmann::json()).is_string() ||
        !document.value("files", nlohmann::json()).is_array() ||
        !document.value("forced", nlohmann::json(false)).is_boolean()) {
        error = "the list is not a release description";
        return false;
    }
    list.app = document["app"].get<std::string>();
    list.version = document["version"].get<std::string>();
    // A missing "forced" reads as false; a present one was checked to be boolean above.
    list.forced = document.value("forced", false);
    list.files.clear();
    for (const nlohmann::json& item : document["files"]) {
        UpdateFile file;
        // The first bad entry ends the read, with its reason in `error`.
        if (!ReadFile(item, file, error))
            return false;
        list.files.push_back(file);
    }
    if (list.files.empty()) {
        error = "the list names no file";
        return false;
    }
    bool valid = false;
    // The version is compared with itself only to learn from `valid` whether it is a dotted
    // number.
    CompareVersions(list.version, list.version, valid);
    if (!valid) {
        error = "the list's version is not a dotted number";
        return false;
    }
    return true;
}

bool SplitVersion(const std::string& text, std::vector<unsigned long long>& parts)
{
    parts.clear();
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // At most 18 digits keeps each part below 10^18, within unsigned long long, so stoull
        // cannot overflow; the digit check keeps signs and spaces out.
        if (part.empty() || part.size() > 18)
            return false;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        // Leading zeros drop here, so "1.08" gives {1, 8}.
        parts.push_back(std::stoull(part));
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

} // namespace

bool ReadSignedUpdateList(const std::string& envelope, const std::string& publicKeyBase64, UpdateList& list,
                          std::string& error)
{
    std::string publicKey;
    if (!os::Base64Decode(publicKeyBase64, publicKey) || publicKey.size() != kEd25519KeySize) {
        error = "no valid update signing key";
        return false;
    }
    const nlohmann::json outer = nlohmann::json::parse(envelope, nullptr, false);
    std::string listBytes, signature;
    if (!outer.is_object() || !outer.value("list", nlohmann::json()).is_string() ||
        !outer.value("signature", nlohmann::json()).is_string() ||
        !os::Base64Decode(outer["list"].get<std::string>(), listBytes) ||
        !os::Base64Decode(outer["signature"].get<std::string>(), signature)) {
        error = "the reply is not a signed update list";
        return false;
    }
    // The signature covers the decoded list bytes themselves, which are parsed only after it
    // matches.
    if (!ed25519::Verify(listBytes, signature, publicKey)) {
        error = "the update list's signature does not match";
        return false;
    }
    return ReadList(listBytes, list, error);
}

int CompareVersions(const std::string& a, const std::string& b, bool& valid)
{
    std::vector<unsigned long long> left, right;
    valid = SplitVersion(a, left) && SplitVersion(b, right);
    if (!valid)
        return 0;
    // The shorter version is padded with zeros: "1.10" against "1.8" compares {1,10} with {1,8}
    // and returns 1, and "1.0" equals "1".
    const size_t count = std::max(left.size(), right.size());
    left.resize(count, 0);
    right.resize(count, 0);
    for (size_t i = 0; i < count; ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}

bool IsSafeRelativePath(const std::string& name)
{
    return name.find('\\') == std::string::npos && IsPlainRelativePath(name);
}

std::string Sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so each byte gives two lower-case digits.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

} // namespace updater
