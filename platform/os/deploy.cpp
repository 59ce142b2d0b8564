/*
 * Finds and reads the deployment settings file. A path set through SetDeployFilePath wins,
 * otherwise deploy.ini in the executable's folder is used. An unknown folder or an absent key
 * reads as an empty string.
 */
#include "platform/os/deploy.h"

#include "platform/os/files.h"
#include "platform/os/profile.h"

#include <mutex>

namespace {

std::mutex g_pathMutex;
std::string g_pathOverride;

} // namespace

namespace os {

std::string DeployFilePath()
{
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        // The override is copied out while the lock is held.
        if (!g_pathOverride.empty())
            return g_pathOverride;
    }
    const std::string folder = GetExecutableDirectory();
    return folder.empty() ? std::string() : folder + "/deploy.ini";
}

void SetDeployFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_pathOverride = path;
}

std::wstring ReadDeployString(const std::wstring& section, const std::wstring& key)
{
    const std::string path = DeployFilePath();
    if (path.empty())
        return {};
    return ReadProfileValue(path, section, key).value_or(std::wstring());
}

} // namespace os
