/*
 * Reads and writes the settings as keys of an INI file through the Windows private-profile
 * functions, with nothing cached between calls. The named getters and setters each fix a section,
 * key and default, and all of them go through ReadString, WriteString and ReadInt; integers are
 * written as decimal text made by FormatInt. The derived getters combine stored values such as the
 * user id, environment and server with deploy settings or the local time, which GetTimedUserId
 * takes from clock_ when a test has set one.
 */
#include "core/setting.h"

#include "platform/os/deploy.h"
#include "platform/os/profile.h"

#include <cwchar>

namespace {

constexpr const wchar_t* kFileName = L"./Tembrovale.ini";
constexpr DWORD kReadBufferUnits = 256; // a read yields at most 255 characters

std::wstring FormatInt(const wchar_t* format, int value)
{
    wchar_t text[32];
    // Thirty-two units hold any int in decimal, which is at most 11 characters with its sign.
    std::swprintf(text, sizeof text / sizeof text[0], format, value);
    return text;
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

} // namespace

CSetting& CSetting::GetInstance()
{
    static CSetting instance;
    return instance;
}

std::wstring CSetting::ReadString(const std::wstring& section, const std::wstring& key,
                                  const std::wstring& defaultValue)
{
    // Zero-initialised so the result is empty if the call writes nothing. A missing key yields
    // defaultValue, and any value longer than 255 characters comes back cut to 255.
    wchar_t buffer[kReadBufferUnits] = {};
    GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(), buffer, kReadBufferUnits, kFileName);
    return buffer;
}

void CSetting::WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), kFileName);
}

int CSetting::ReadInt(const std::wstring& section, const std::wstring& key, int defaultValue)
{
    // The API returns the value as UINT and the cast gives it back as int; a missing key yields
    // defaultValue.
    return static_cast<int>(GetPrivateProfileIntW(section.c_str(), key.c_str(), defaultValue, kFileName));
}

void CSetting::WriteInt(const std::wstring& section, const std::wstring& key, int value)
{
    // Stored as decimal text so that ReadInt can parse it back; for example, 42 is written as
    // "42".
    WriteString(section, key, FormatInt(L"%d", value));
}

// Common
int CSetting::GetUserType() { return ReadInt(L"Common", L"UserType", 3); }
void CSetting::SetUserType(int value) { WriteInt(L"Common", L"UserType", value); }
std::wstring CSetting::GetEnvironment() { return ReadString(L"Common", L"Environment", L""); }
std::wstring CSetting::GetUser() { return ReadString(L"Common", L"User", L""); }
std::wstring CSetting::GetUserId() { return ReadString(L"Common", L"UserId", L""); }
std::wstring CSetting::GetAccessToken() { return ReadString(L"Common", L"AccessToken", L""); }
int CSetting::GetLoginType() { return ReadInt(L"Common", L"LoginType", 0); }
std::wstring CSetting::GetLoginCode() { return ReadString(L"Common", L"LoginCode", L""); }
void CSetting::SetLoginCode(const std::wstring& value) { WriteString(L"Common", L"LoginCode", value); }
int CSetting::GetLiveCodeRole() { return ReadInt(L"Common", L"LiveCodeRole", 0); }
void CSetting::SetLiveCodeRole(int value) { WriteInt(L"Common", L"LiveCodeRole", value); }
std::wstring CSetting::GetServer() { return ReadString(L"Common", L"Server", L""); }
void CSetting::SetServer(const std::wstring& value) { WriteString(L"Common", L"Server", value); }
std::wstring CSetting::GetLogLevel() { return ReadString(L"Common", L"LogLevel", L"INFO"); }

// Meeting
std::wstring CSetting::GetMeetingID() { return ReadString(L"Meeting", L"MeetingID", L""); }
void CSetting::SetMeetingID(const std::wstring& value) { WriteString(L"Meeting", L"MeetingID", value); }
std::wstring CSetting::GetSID() { return ReadString(L"Meeting", L"SID", L""); }
void CSetting::SetSID(const std::wstring& value) { WriteString(L"Meeting", L"SID", value); }
int CSetting::GetAgoraUserID() { return ReadInt(L"Meeting", L"AgoraUserID", 0); }
void CSetting::SetAgoraUserID(int value) { WriteInt(L"Meeting", L"AgoraUserID", value); }
int CSetting::GetCloudPlayerUID() { return ReadInt(L"Meeting", L"CloudPlayerUID", 0); }
void CSetting::SetCloudPlayerUID(int value) { WriteInt(L"Meeting", L"CloudPlayerUID", value); }
std::wstring CSetting::GetMeetingDesc() { return ReadString(L"Meeting", L"MeetingDesc", L""); }
void CSetting::SetMeetingDesc(const std::wstring& value) { WriteString(L"Meeting", L"MeetingDesc", value); }
void CSetting::SetMeetingRole(int value) { WriteInt(L"Meeting", L"MeetingRole", value); }
std::wstring CSetting::GetMeetingUUID() { return ReadString(L"Meeting", L"MeetingUUID", L""); }
void CSetting::SetMeetingUUID(const std::wstring& value) { WriteString(L"Meeting", L"MeetingUUID", value); }

// Faq
void CSetting::SetFaqID(const std::wstring& value) { WriteString(L"Faq", L"FaqID", value); }

// Generic
std::wstring CSetting::GetString(const std::wstring& section, const std::wstring& key)
{
    return ReadString(section, key, L"");
}

void CSetting::SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    WriteString(section, key, value);
}

int CSetting::GetInt(const std::wstring& section, const std::wstring& key) { return ReadInt(section, key, 0); }

void CSetting::SetInt(const std::wstring& section, const std::wstring& key, int value)
{
    WriteInt(section, key, value);
}

// The production App ID only for the production host itself, compared exactly; an
// unconfigured production host matches nothing.
std::wstring CSetting::GetAppId()
{
    const std::wstring server = GetServer();
    const std::wstring productionHost = os::ReadDeployString(L"Server", L"ProductionHost");
    // ProductionAppId is chosen only when Server equals ProductionHost character for character. A
    // difference in letter case, or an empty ProductionHost, selects TestAppId.
    const bool production = !productionHost.empty() && server == productionHost;
    return os::ReadDeployString(L"Rtc", production ? L"ProductionAppId" : L"TestAppId");
}

std::wstring CSetting::GetFullUserId()
{
    const std::wstring userId = GetUserId();
    const std::size_t width = 8;
    // Left-pads the id with zeros to eight characters: environment "T" and id "123" give
    // "T00000123". Ids of eight or more characters are kept whole.
    const std::wstring padding(userId.size() < width ? width - userId.size() : 0, L'0');
    return GetEnvironment() + padding + userId;
}

// A prefix from the minute and second of the local time that brings ids of 4 to 8 characters
// to 9 characters.
std::wstring CSetting::GetTimedUserId()
{
    // Each row maps an id length to a modulus and a zero-padded width that together add 9 minus
    // that length in digits.
    static const struct {
        std::size_t length;
        int modulus;
        const wchar_t* format;
    } kPrefixes[] = {
        {8, 10, L"%d"}, {7, 100, L"%02d"}, {6, 1000, L"%03d"}, {5, 10000, L"%04d"}, {4, 100000, L"%05d"},
    };
    const std::wstring userId = GetUserId();
    const std::tm now = clock_ ? clock_() : LocalNow();
    // Seconds into the hour, 0 to 3599 (3600 if tm_sec reports a leap second). At 12:34 this gives
    // 754, so a 4-character id gets "00754", a 6-character id "754", a 7-character id "54" and an
    // 8-character id "4".
    const int n = now.tm_min * 60 + now.tm_sec;
    for (const auto& prefix : kPrefixes)
        if (userId.size() == prefix.length)
            return FormatInt(prefix.format, n % prefix.modulus) + userId;
    // Ids of any other length, including empty ones, come back unchanged.
    return userId;
}

// Returns a constant 1 and reads nothing from the file.
int CSetting::GetEnableShowRemoteUser() { return 1; }

bool CSetting::IsLiveCodeSignIn() { return GetUserType() == kLiveCodeUserType; }

bool CSetting::HasLiveCodeHostRole() { return GetLiveCodeRole() == kLiveCodeHostRole; }

// Each check reads the file, so this makes two reads: UserType and then LiveCodeRole.
bool CSetting::IsLiveCodeHost() { return IsLiveCodeSignIn() && HasLiveCodeHostRole(); }

// Replaces the clock that GetTimedUserId calls; an empty function makes it fall back to LocalNow.
void CSetting::SetLocalClockForTesting(LocalClock clock) { clock_ = std::move(clock); }
