#pragma once
// The publisher's side of the update list: a signing key and the signed envelope (format in
// update_list.h). Used by the loopback service and the tests; a real release is signed with
// the OpenSSL command line shown in update_list.h.
#include <string>

namespace updater {

struct SigningKey {
    std::string privateKey; // Base64 of the raw 32-byte Ed25519 private key
    std::string publicKey;  // Base64 of the raw 32-byte public key (deploy.ini's PublicKey)
};

SigningKey GenerateSigningKey();

// The envelope {"list": ..., "signature": ...} for the list document's bytes; empty when the
// private key is not a valid Base64 Ed25519 key.
std::string SignUpdateList(const std::string& listJson, const std::string& privateKeyBase64);

} // namespace updater
