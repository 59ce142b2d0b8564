#pragma once
// Client of the object-storage service: form upload of a local file under an object key, and
// the request that has an object deleted after a number of days.
//
// deploy.ini, section [Storage] (read by ReadStorageEndpoints):
//   UploadHost  host[:port] of the upload service, e.g. up.example.com or 127.0.0.1:8080
//   ManageHost  host[:port] of the management service
// The access and secret keys come from the same section but are read by the caller, which
// hands them over (see core/qiniu_impl.h).
#include "platform/storage/auth.h"

#include <atomic>
#include <string>

namespace storage {

struct Endpoints {
    std::string uploadHost;
    std::string manageHost;
};

Endpoints ReadStorageEndpoints();

// code 200 is success; -1 stands for a failure before any reply (unreadable file, bad host,
// no connection). message is the service's error text or the local reason.
struct Result {
    int code = -1;
    std::string message;
    bool ok() const { return code == 200; }
};

// The longest one upload may take as a whole, however steadily the service trickles its reply.
inline constexpr long kUploadTimeLimitMs = 30000;

class StorageClient {
public:
    StorageClient(Credentials credentials, std::string bucket, Endpoints endpoints,
                  long uploadTimeLimitMs = kUploadTimeLimitMs);

    // key and localPath are UTF-8. An existing object of the same key is replaced. The upload
    // ends with code -1 when it takes longer than the time limit, or once `cancel` (when given;
    // it must outlive the call) reads true; the object may then be stored or not.
    Result PutFile(const std::string& key, const std::string& localPath,
                   const std::atomic<bool>* cancel = nullptr) const;
    Result DeleteAfterDays(const std::string& key, int days) const;

private:
    Credentials credentials_;
    std::string bucket_;
    Endpoints endpoints_;
    long uploadTimeLimitMs_;
};

} // namespace storage
