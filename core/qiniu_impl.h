#pragma once
// The cloud-storage upload client: QiniuUploader, a facade over QiniuImpl, puts local files into
// the object storage under a key and asks for an object's expiry. Keys, paths and error texts
// are narrow text in the ANSI code page (GBK).
//
// deploy.ini, section [Storage]:
//   AccessKey, SecretKey  the storage credentials (never logged)
//   UploadHost            host[:port] of the upload service
//   ManageHost            host[:port] of the management service (expiry requests)
//   PublicBase            plain http:// address of the bucket; "/" and the key are appended
#include "platform/storage/client.h"

#include <atomic>
#include <memory>
#include <string>

// The bucket both users of the client upload into.
constexpr char kStorageBucket[] = "crash-logs";

// The result of an upload refused before any request: its key or local path is not text of the
// code page, or (for a caller that narrows a path first) cannot be written in it.
constexpr char kUploadPathRefused[] = "code:-1,reason:the key or the path cannot be written in code page 936";

// Today's local date as eight digits (yyyymmdd), the date part of the object keys.
std::string ObjectKeyDateStamp();

struct QiniuDeploySettings {
    std::string accessKey;
    std::string secretKey;
    std::string publicBase;
};
QiniuDeploySettings ReadQiniuDeploySettings();

class QiniuImpl {
public:
    // Copies the texts (null reads as empty) and selects the service hosts.
    void SetKeys(const char* accessKey, const char* secretKey, const char* bucket);
    void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    // Empty on success, else "code:%d,reason:%s" (kUploadPathRefused for a key or path that is
    // not text of the code page: the file system and the wire take them in UTF-8).
    std::string Upload(const char* key, const char* localPath, int unused);
    bool DeleteAfterDays(const char* key, int days);

private:
    void SelectZone();
    storage::StorageClient Client() const;

    std::string accessKey_;
    std::string secretKey_;
    std::string bucket_;
    storage::Endpoints endpoints_;
    const std::atomic<bool>* cancel_ = nullptr;
};

class QiniuUploader {
public:
    // A new uploader; null when it cannot be allocated.
    static std::unique_ptr<QiniuUploader> Create();

    // Must be called before the first upload.
    void SetKeys(const char* accessKey, const char* secretKey, const char* bucket);
    // Once the flag (null: none; it must outlive the uploads) reads true, an upload fails
    // without sending and the one in flight is abandoned ("code:-1,reason:cancelled").
    void SetCancelFlag(const std::atomic<bool>* cancel);
    // Empty on success, else "code:%d,reason:%s". One upload takes at most
    // storage::kUploadTimeLimitMs.
    std::string Upload(const char* key, const char* localPath, int unused);
    // False without a request for a null or empty key or days <= 0.
    bool DeleteAfterDays(const char* key, int days);

private:
    QiniuUploader();
    std::unique_ptr<QiniuImpl> impl_;
};
