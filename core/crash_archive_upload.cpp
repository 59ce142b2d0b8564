/*
 * Uploads the "*.zip" archives found in the "crash" folder of the current directory, one at a
 * time, deletes each one whose upload succeeded, and runs that pass on a thread that can be
 * stopped. UploadCrashArchivesProc lists the folder, sets up one upload client with the deploy
 * keys and the caller's stop flag, then for each archive checks the flag, skips links, builds the
 * object key from one date stamp and the file name, and uploads. CrashArchiveWorker::Start makes
 * the shared stop flag and a promise and hands both to the thread; Stop sets the flag, then waits
 * on the promise's future and joins or detaches the thread.
 */
#include "core/crash_archive_upload.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/qiniu_impl.h"
#include "platform/os/codepage.h"
#include "platform/os/files.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <sys/stat.h>

namespace {

// A link named "*.zip" may point anywhere; only archives that are files of the folder leave.
bool IsSymbolicLink(const std::wstring& path)
{
    // lstat rather than stat examines the link itself; a path lstat cannot read also counts as a
    // link, so that archive is skipped and stays in the folder.
    struct stat st { };
    return ::lstat(os::WideToUtf8(path).c_str(), &st) != 0 || S_ISLNK(st.st_mode);
}

std::wstring FileNameOf(const std::wstring& path)
{
    // Either separator counts: "crash/a.zip" and "crash\a.zip" both give "a.zip"; a path with
    // neither is returned whole.
    const auto slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

UINT UploadCrashArchivesProc(const std::atomic<bool>* stop)
{
    const std::string folder = os::GetCurrentDirectory() + "/crash";
    if (!os::IsDirectory(folder))
        return 0;
    const std::vector<std::wstring> archives = ListFolderFiles(os::Utf8ToWide(folder), L"*.zip");
    if (archives.empty())
        return 0;
    // Taken once per run, so every archive of one run goes under the same date, even when the run
    // crosses midnight.
    const std::wstring date = os::Utf8ToWide(ObjectKeyDateStamp());

    std::unique_ptr<QiniuUploader> uploader = QiniuUploader::Create();
    // Without a client nothing is uploaded or deleted, and every archive stays for the next run.
    if (!uploader)
        return 0;
    const QiniuDeploySettings deploy = ReadQiniuDeploySettings();
    uploader->SetKeys(deploy.accessKey.c_str(), deploy.secretKey.c_str(), kStorageBucket);
    uploader->SetCancelFlag(stop);

    for (const std::wstring& archive : archives) {
        if (stop != nullptr && stop->load())
            break;
        if (IsSymbolicLink(archive))
            continue;
        // The client takes both in the code page; an archive it cannot name stays where it is.
        const std::optional<std::string> key =
            NarrowPath(L"tembrovale/" + date + L"/" + FileNameOf(archive), "crash archive upload");
        const std::optional<std::string> path = NarrowPath(archive, "crash archive upload");
        if (!key || !path)
            continue;
        const std::string error = uploader->Upload(key->c_str(), path->c_str(), 0);
        // Only an empty error string deletes the archive; a failed or cancelled upload leaves it
        // in place.
        if (error.empty())
            std::remove(os::WideToUtf8(archive).c_str());
    }
    return 0;
}

CrashArchiveWorker::~CrashArchiveWorker() { Stop(); }

void CrashArchiveWorker::Start()
{
    // A non-null flag means the worker was started, so a second Start does nothing.
    if (stop_)
        return;
    // The thread keeps its own references: the flag and the promise outlive a worker that
    // stopped waiting.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> ended;
    ended_ = ended.get_future();
    thread_ = std::thread([stop = stop_, ended = std::move(ended)]() mutable {
        UploadCrashArchivesProc(stop.get());
        ended.set_value();
    });
}

bool CrashArchiveWorker::Stop(std::chrono::milliseconds wait)
{
    // Not joinable when the worker was never started or an earlier Stop already joined or detached
    // it, so a repeated call returns true at once.
    if (!thread_.joinable())
        return true;
    *stop_ = true;
    // A zero wait only checks whether the run already ended.
    const bool done = ended_.wait_for(wait) == std::future_status::ready;
    if (done)
        thread_.join();
    else
        thread_.detach();
    return done;
}
