/*
 * Uploads local files to object storage and sets stored objects to expire. QiniuUploader forwards
 * each call to QiniuImpl, which builds a new storage client from its keys, bucket and endpoints
 * for every request. Keys and paths arrive as narrow text of code page 936 and go out as UTF-8.
 * Error answers come back as GBK.
 */
#include "core/qiniu_impl.h"

#include <ctime>

#include "core/log.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"

#include <new>
#include <optional>

namespace {

constexpr size_t kMaxErrorLength = 1023;

// A null pointer reads as empty text, so any argument may be null.
std::string Text(const char* value) { return value ? value : ""; }

std::string DeployValue(const wchar_t* key) { return os::WideToUtf8(os::ReadDeployString(L"Storage", key)); }

// Narrow text of the ANSI code page as the UTF-8 the file system and the wire take; nothing when
// it is not text of the code page (with a '?' in place it would name another file or object).
std::optional<std::string> Utf8FromAnsi(const char* text) { return os::PathAnsiToUtf8(Text(text)); }

} // namespace

// The local date as eight digits; for example, 2 February 2027 gives "20270202".
std::string ObjectKeyDateStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d", &local);
    return stamp;
}

QiniuDeploySettings ReadQiniuDeploySettings()
{
    return QiniuDeploySettings{DeployValue(L"AccessKey"), DeployValue(L"SecretKey"), DeployValue(L"PublicBase")};
}

void QiniuImpl::SetKeys(const char* accessKey, const char* secretKey, const char* bucket)
{
    accessKey_ = Text(accessKey);
    secretKey_ = Text(secretKey);
    bucket_ = Text(bucket);
    SelectZone();
}

// Runs again on every SetKeys, Upload and DeleteAfterDays, so each request uses the endpoints as
// they are set at that moment.
void QiniuImpl::SelectZone() { endpoints_ = storage::ReadStorageEndpoints(); }

storage::StorageClient QiniuImpl::Client() const
{
    return storage::StorageClient(storage::Credentials{accessKey_, secretKey_}, bucket_, endpoints_);
}

// Answers empty text on success and kUploadPathRefused for a key or path that is not code-page
// text. Any other failure answers "code:<n>,reason:<GBK text>", cut to kMaxErrorLength bytes.
std::string QiniuImpl::Upload(const char* key, const char* localPath, int)
{
    SelectZone();
    const std::optional<std::string> utf8Key = Utf8FromAnsi(key);
    const std::optional<std::string> utf8Path = Utf8FromAnsi(localPath);
    if (!utf8Key || !utf8Path) {
        WRITE_LOG(LOG_ERROR, "upload refused: the key or the path is not text of code page 936");
        return kUploadPathRefused;
    }
    const storage::Result result = Client().PutFile(*utf8Key, *utf8Path, cancel_);
    if (result.ok())
        return {};
    // The reason is logged as UTF-8, and the answer carries it converted to GBK.
    WRITE_LOG_UTF8(LOG_ERROR, "七牛上传失败:%s", result.message.c_str());
    const std::string reason = Utf8ToGbk(result.message);
    std::string error = "code:" + std::to_string(result.code) + ",reason:" + reason;
    if (error.size() > kMaxErrorLength)
        error.resize(kMaxErrorLength);
    return error;
}

bool QiniuImpl::DeleteAfterDays(const char* key, int days)
{
    SelectZone();
    const std::optional<std::string> utf8Key = Utf8FromAnsi(key);
    // False both for a key that is not code-page text and for a failed request.
    return utf8Key && Client().DeleteAfterDays(*utf8Key, days).ok();
}

QiniuUploader::QiniuUploader() : impl_(new QiniuImpl) { }

// Allocation failure gives null instead of an exception.
std::unique_ptr<QiniuUploader> QiniuUploader::Create()
{
    try {
        return std::unique_ptr<QiniuUploader>(new QiniuUploader);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void QiniuUploader::SetKeys(const char* accessKey, const char* secretKey, const char* bucket)
{
    impl_->SetKeys(accessKey, secretKey, bucket);
}

void QiniuUploader::SetCancelFlag(const std::atomic<bool>* cancel) { impl_->SetCancelFlag(cancel); }

std::string QiniuUploader::Upload(const char* key, const char* localPath, int unused)
{
    return impl_->Upload(key, localPath, unused);
}

bool QiniuUploader::DeleteAfterDays(const char* key, int days)
{
    // A null or empty key, or a day count of zero or less, is refused here, before any endpoint
    // read or request.
    if (key == nullptr || *key == '\0' || days <= 0)
        return false;
    return impl_->DeleteAfterDays(key, days);
}
