/*
 * Produces the publisher's side: a Base64 Ed25519 key pair, and the envelope holding the list
 * bytes and their signature in the form ReadSignedUpdateList reads.
 */
#include "platform/updater/update_signing.h"

#include "platform/os/base64.h"
#include "platform/updater/ed25519.h"
#include "platform/updater/update_list.h"

#include <nlohmann/json.hpp>

namespace updater {

SigningKey GenerateSigningKey()
{
    std::string rawPrivate, rawPublic;
    if (!ed25519::Generate(rawPrivate, rawPublic))
        return SigningKey();
    return {os::Base64Encode(rawPrivate), os::Base64Encode(rawPublic)};
}

std::string SignUpdateList(const std::string& listJson, const std::string& privateKeyBase64)
{
    std::string rawPrivate;
    if (!os::Base64Decode(privateKeyBase64, rawPrivate))
        return std::string();
    const std::string signature = ed25519::Sign(listJson, rawPrivate);
    if (signature.empty())
        return std::string();
    // ordered_json keeps "list" ahead of "signature" in the output, and the list is Base64 of the
    // very bytes that were signed.
    nlohmann::ordered_json envelope;
    envelope["list"] = os::Base64Encode(listJson);
    envelope["signature"] = os::Base64Encode(signature);
    return envelope.dump();
}

} // namespace updater
