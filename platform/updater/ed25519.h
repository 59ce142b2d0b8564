#pragma once
// Ed25519 over OpenSSL with raw 32-byte keys, as the update list uses them.
#include <string>

namespace updater::ed25519 {

bool Verify(const std::string& message, const std::string& signature, const std::string& rawPublicKey);
// The 64-byte signature; empty when the key is not a raw Ed25519 private key.
std::string Sign(const std::string& message, const std::string& rawPrivateKey);
bool Generate(std::string& rawPrivateKey, std::string& rawPublicKey);

} // namespace updater::ed25519
