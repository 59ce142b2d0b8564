/*
 * Wraps OpenSSL's Ed25519 support in three calls: verifying a signature with a raw public key,
 * signing with a raw private key, and generating a key pair as raw bytes. Keys and signatures
 * travel as std::string holding raw bytes, not text. Each call builds an EVP_PKEY and, for signing
 * and verifying, a digest context, both held in unique_ptrs with their OpenSSL free functions so
 * every early return releases them. Failure comes back as false or an empty string.
 */
#include "platform/updater/ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace updater::ed25519 {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// A raw key of the wrong length makes OpenSSL return null, which the callers test through the
// PKey.
PKey RawKey(bool isPrivate, const std::string& raw)
{
    EVP_PKEY* key = isPrivate ? EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, Bytes(raw), raw.size())
                              : EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(raw), raw.size());
    return PKey(key, EVP_PKEY_free);
}

// The 64-byte buffer holds either raw part; length goes in as the buffer size and comes back as
// the bytes written.
std::string RawPart(EVP_PKEY* key, int (*get)(const EVP_PKEY*, unsigned char*, size_t*))
{
    unsigned char raw[64];
    size_t length = sizeof raw;
    if (get(key, raw, &length) != 1)
        return std::string();
    return std::string(reinterpret_cast<char*>(raw), length);
}

} // namespace

bool Verify(const std::string& message, const std::string& signature, const std::string& rawPublicKey)
{
    const PKey key = RawKey(false, rawPublicKey);
    const MdContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 signs the message itself, so no digest is named and the one-shot EVP_DigestVerify is
    // used; a signature of the wrong length just fails.
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), Bytes(signature), signature.size(), Bytes(message), message.size()) == 1;
}

std::string Sign(const std::string& message, const std::string& rawPrivateKey)
{
    const PKey key = RawKey(true, rawPrivateKey);
    const MdContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes, so this buffer fits it exactly.
    unsigned char signature[64];
    size_t length = sizeof signature;
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &length, Bytes(message), message.size()) != 1)
        return std::string();
    return std::string(reinterpret_cast<char*>(signature), length);
}

bool Generate(std::string& rawPrivateKey, std::string& rawPublicKey)
{
    const PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    if (!key)
        return false;
    rawPrivateKey = RawPart(key.get(), EVP_PKEY_get_raw_private_key);
    rawPublicKey = RawPart(key.get(), EVP_PKEY_get_raw_public_key);
    // The outputs are assigned before this check, so on failure they may already have been
    // overwritten.
    return !rawPrivateKey.empty() && !rawPublicKey.empty();
}

} // namespace updater::ed25519
