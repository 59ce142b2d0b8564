#pragma once
// The update list and its files, as the updater library fetches them (format in
// platform/updater/update_list.h):
//
//   GET /meeting/nologin/upgrade/file/list   the signed list of the release set for the
//                                             service; 404 while none is set
//   GET /upgrade/files/<name>                 a file of that release
//
// The release is signed with the key it carries (a test key made at run time with
// updater::GenerateSigningKey), so the application's deploy.ini must hold the matching public
// key. The digests and sizes in the list are computed from the files; a release can also
// carry a list that lies about them, for the updater's checks.
#include <string>
#include <vector>

namespace devservice {

class DevService;

struct UpdateReleaseFile {
    std::string name;
    std::string content;
    std::string listedSha256; // when not empty, listed in place of the real digest
    std::string mode;         // listed when not empty ("755")
};

struct UpdateRelease {
    std::string app = "live";
    std::string version;
    bool forced = false;
    std::vector<UpdateReleaseFile> files;
    std::string signingKey; // Base64 raw Ed25519 private key
};

// Serves `release` from now on (call after Start).
void SetUpdateRelease(DevService& service, const UpdateRelease& release);

} // namespace devservice
