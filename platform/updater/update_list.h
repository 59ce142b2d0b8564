#pragma once
// The signed update list.
//
// The list address answers with an envelope (JSON):
//
//   {"list": "<Base64 of the list document's bytes>",
//    "signature": "<Base64 of the Ed25519 signature of exactly those bytes>"}
//
// The list document (JSON, UTF-8) describes one release:
//
//   {"app": "live",                 the application it is for (set_app_name)
//    "version": "1.08.1300",        dotted decimal numbers, compared number by number
//    "forced": false,               install without asking (optional, false)
//    "files": [                     at least one; placed under "update/" by name
//      {"name": "Tembrovale-1.08.1300.zip",   relative path, '/' separated, no "." or ".."
//       "url": "/upgrade/files/Tembrovale-1.08.1300.zip",   absolute http(s) URL, or a path
//                                              on the list's host
//       "size": 1234567,                       bytes
//       "sha256": "<64 hexadecimal digits>",
//       "mode": "755"}]}                        optional: octal permission bits (at most 777);
//                                              without it a file takes the mode of the
//                                              installed file it replaces, else 644
//
// The verifying key is deploy.ini's [Update] PublicKey: Base64 of the raw 32-byte Ed25519
// public key. Making a signed list with the OpenSSL command line:
//
//   openssl genpkey -algorithm ed25519 -out signing.pem                  (once; keep it secret)
//   openssl pkey -in signing.pem -pubout -outform DER | tail -c 32 | base64      -> PublicKey
//   sha256sum Tembrovale-1.08.1300.zip; stat -c %s Tembrovale-1.08.1300.zip      -> list.json
//   sig=$(openssl pkeyutl -sign -inkey signing.pem -rawin -in list.json | base64 -w0)
//   printf '{"list":"%s","signature":"%s"}' "$(base64 -w0 list.json)" "$sig" > envelope
//
// update_signing.h does the same in code (for the loopback service and the tests).
#include <cstdint>
#include <string>
#include <vector>

namespace updater {

struct UpdateFile {
    std::string name;
    std::string url;
    std::uint64_t size = 0;
    std::string sha256; // lower-case hexadecimal
    int mode = -1;      // permission bits the list gives; -1 when it gives none
};

struct UpdateList {
    std::string app;
    std::string version;
    bool forced = false;
    std::vector<UpdateFile> files;
};

// Verifies the envelope's signature with the Base64 public key and reads the list. False,
// with the reason in `error`, for a missing or bad key, a bad signature or a malformed list.
bool ReadSignedUpdateList(const std::string& envelope, const std::string& publicKeyBase64, UpdateList& list,
                          std::string& error);

// Compares dotted decimal versions ("1.08.1227" < "1.8.1300" < "1.10"; a missing part is 0).
// False in `valid` when either is not such a version.
int CompareVersions(const std::string& a, const std::string& b, bool& valid);

// A list file name that stays inside the update folder: a plain relative path (install_tree.h)
// without a backslash.
bool IsSafeRelativePath(const std::string& name);

std::string Sha256Hex(const std::string& bytes);

} // namespace updater
