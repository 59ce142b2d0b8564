#include "platform/updater/updater.h"

#include "platform/net/transport.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "platform/os/deploy.h"
#include "platform/os/durable_file.h"
#include "platform/os/files.h"
#include "platform/updater/update_list.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>

namespace fs = std::filesystem;

namespace {

struct UpdaterSettings {
    std::string app;
    std::string version;
    std::string listUrl;
};

std::mutex g_mutex;
UpdaterSettings g_settings;

const long kConnectTimeoutMs = 5000;
const long kListIoTimeoutMs = 10000;
const long kListTotalTimeoutMs = 30000;
const long kFileIoTimeoutMs = 30000;             // a stalled download is given up
const long kFileTotalTimeoutMs = 30 * 60 * 1000; // and no download runs for ever
const size_t kMaxListBytes = 1 << 20;

// Downloads are collected here and renamed to "update" only when every file checked out.
const char kUpdateFolder[] = "update";
const char kDownloadFolder[] = ".update-download";

UpdaterSettings Settings()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_settings;
}

// A reply longer than maxBytes is refused as it arrives.
net::HttpResponse Get(const std::string& url, long ioTimeoutMs, long totalTimeoutMs, std::uint64_t maxBytes)
{
    net::HttpRequest request;
    request.url = url;
    request.maxBodyBytes = static_cast<size_t>(std::min<std::uint64_t>(maxBytes, SIZE_MAX));
    request.connectTimeoutMs = kConnectTimeoutMs;
    request.ioTimeoutMs = ioTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    return net::Perform(request);
}

// An absolute http(s) URL as it is, or a path on the list's own host.
std::string ResolveFileUrl(const std::string& listUrl, const std::string& url)
{
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0)
        return url;
    net::HttpUrl base;
    if (url.empty() || url.front() != '/' || !net::ParseHttpUrl(listUrl, base))
        return std::string();
    std::string origin = base.scheme + "://" + base.host;
    if (base.port != 0)
        origin += ":" + std::to_string(base.port);
    return origin + url;
}

// The mode a downloaded file gets: the list's, else that of the installed file it replaces
// (an executable stays executable), else rw-r--r--.
fs::perms ModeFor(const updater::UpdateFile& file)
{
    if (file.mode >= 0)
        return static_cast<fs::perms>(file.mode);
    std::error_code ec;
    const fs::file_status installed = fs::status(fs::path(os::GetCurrentDirectory()) / file.name, ec);
    if (!ec && fs::is_regular_file(installed))
        return installed.permissions() & fs::perms::all;
    return fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
}

// Writes a downloaded file durably (synced, renamed into place, its folder synced).
bool WriteFile(const fs::path& path, const std::string& content, fs::perms mode)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return !ec && os::ReplaceFile(path.string(), os::FillWith(content),
                                  os::FileMode::Exactly(static_cast<mode_t>(mode & fs::perms::all)));
}

// Syncs the folder at `path`; true when it was synced.
bool SyncFolder(const fs::path& path)
{
    const os::UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && os::SyncFd(folder.get());
}

// Syncs `root` and every folder below it, so that the folders made for the files are in their
// parents for good before the whole tree is renamed.
bool SyncFolders(const fs::path& root)
{
    std::error_code ec;
    bool ok = SyncFolder(root);
    for (fs::recursive_directory_iterator it(root, ec), end; ok && !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ok = SyncFolder(it->path());
    return ok && !ec;
}

bool DownloadVerified(const updater::UpdateFile& file, const std::string& listUrl, const fs::path& folder)
{
    const std::string url = ResolveFileUrl(listUrl, file.url);
    if (url.empty())
        return false;
    const net::HttpResponse response = Get(url, kFileIoTimeoutMs, kFileTotalTimeoutMs, file.size);
    if (response.status != 200 || response.body.size() != file.size || updater::Sha256Hex(response.body) != file.sha256)
        return false;
    return WriteFile(folder / file.name, response.body, ModeFor(file));
}

// Downloads every file of the list and moves them into "update" together, durably; on any
// failure the download folder is removed and an existing "update" stays as it was.
bool PlaceUpdate(const updater::UpdateList& list, const std::string& listUrl)
{
    const fs::path current = os::GetCurrentDirectory();
    const fs::path download = current / kDownloadFolder;
    const fs::path update = current / kUpdateFolder;
    std::error_code ec;
    fs::remove_all(download, ec);
    bool ok = fs::create_directories(download, ec);
    for (const updater::UpdateFile& file : list.files) {
        if (!ok)
            break;
        ok = DownloadVerified(file, listUrl, download);
    }
    ok = ok && SyncFolders(download);
    if (ok) {
        fs::remove_all(update, ec);
        fs::rename(download, update, ec);
        ok = !ec && SyncFolder(current);
    }
    if (!ok)
        fs::remove_all(download, ec);
    return ok;
}

bool FetchNewerList(const UpdaterSettings& settings, updater::UpdateList& list)
{
    const std::string publicKey = os::WideToUtf8(os::ReadDeployString(L"Update", L"PublicKey"));
    if (publicKey.empty() || settings.listUrl.empty())
        return false;
    const net::HttpResponse response = Get(settings.listUrl, kListIoTimeoutMs, kListTotalTimeoutMs, kMaxListBytes);
    if (response.status != 200)
        return false;
    std::string error;
    if (!updater::ReadSignedUpdateList(response.body, publicKey, list, error))
        return false;
    bool valid = false;
    return list.app == settings.app && updater::CompareVersions(list.version, settings.version, valid) > 0 && valid;
}

} // namespace

void set_app_name(const char* name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings.app = GbkToUtf8(name ? name : "");
}

void set_app_version(const char* version)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings.version = GbkToUtf8(version ? version : "");
}

// An address that is not text of the code page is kept as none: with a '?' in place of a
// character it would be another address.
void set_http_host(const char* url)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings.listUrl = os::PathAnsiToUtf8(url ? url : "").value_or(std::string());
}

bool check_update(bool& forced)
{
    forced = false;
    const UpdaterSettings settings = Settings();
    updater::UpdateList list;
    if (!FetchNewerList(settings, list) || !PlaceUpdate(list, settings.listUrl))
        return false;
    forced = list.forced;
    return true;
}
