#pragma once
// The process-wide settings store over "./Tembrovale.ini". It caches nothing: every getter
// reads the file and every setter writes it at the moment of the call.
#include <ctime>
#include <functional>
#include <string>

// [Common] UserType after a sign-in with a live code.
inline constexpr int kLiveCodeUserType = 11;
// [Common] LiveCodeRole of the live code's host.
inline constexpr int kLiveCodeHostRole = 1;

class CSetting {
public:
    static CSetting& GetInstance();
    virtual ~CSetting() = default;

    // Common
    int GetUserType();
    void SetUserType(int value);
    std::wstring GetEnvironment();
    std::wstring GetUser();
    std::wstring GetUserId();
    std::wstring GetAccessToken();
    int GetLoginType();
    std::wstring GetLoginCode();
    void SetLoginCode(const std::wstring& value);
    int GetLiveCodeRole();
    void SetLiveCodeRole(int value);
    std::wstring GetServer();
    void SetServer(const std::wstring& value);
    std::wstring GetLogLevel();

    // Meeting
    std::wstring GetMeetingID();
    void SetMeetingID(const std::wstring& value);
    std::wstring GetSID();
    void SetSID(const std::wstring& value);
    int GetAgoraUserID();
    void SetAgoraUserID(int value);
    int GetCloudPlayerUID();
    void SetCloudPlayerUID(int value);
    std::wstring GetMeetingDesc();
    void SetMeetingDesc(const std::wstring& value);
    void SetMeetingRole(int value);
    std::wstring GetMeetingUUID();
    void SetMeetingUUID(const std::wstring& value);

    // Faq
    void SetFaqID(const std::wstring& value);

    // Generic access by section and key.
    std::wstring GetString(const std::wstring& section, const std::wstring& key);
    void SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    int GetInt(const std::wstring& section, const std::wstring& key);
    void SetInt(const std::wstring& section, const std::wstring& key, int value);

    // Derived values.
    std::wstring GetAppId();
    std::wstring GetFullUserId();
    std::wstring GetTimedUserId();
    int GetEnableShowRemoteUser();

    // The live code's roles, the one reading of them: a sign-in with a live code
    // ([Common] UserType 11); the host's role ([Common] LiveCodeRole 1), whatever the sign-in;
    // the live code's host, both at once.
    bool IsLiveCodeSignIn();
    bool HasLiveCodeHostRole();
    bool IsLiveCodeHost();

    // The local time GetTimedUserId reads; tests fix it.
    using LocalClock = std::function<std::tm()>;
    void SetLocalClockForTesting(LocalClock clock);

private:
    CSetting() = default;

    std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue);
    void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    int ReadInt(const std::wstring& section, const std::wstring& key, int defaultValue);
    void WriteInt(const std::wstring& section, const std::wstring& key, int value);

    LocalClock clock_;
};
