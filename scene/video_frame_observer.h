#pragma once
// Receives every decoded remote video frame from the RTC engine and keeps, per remote user whose
// first frame was announced, the latest picture as a 24-bit BGR image with the user's display
// name (UserVideoEntry). The canvas and the live composition draw channel-user layers from these
// pictures; dialogs list the users by name.
//
// Threads: the engine's render thread calls onRenderVideoFrame; the main window's monitor thread
// calls GetUserList; everything else runs on the UI thread, which alone changes the list. Locks
// are taken in the order list lock, then entry lock. A reader of an entry's picture holds the
// entry lock while it uses it.
#include <QImage>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtcsdk/media_engine.h"
#include "platform/ui/window.h"

struct SwsContext;

// One user's picture. Its buffers (the converter and the image) are made for one size; a frame
// of another size is not converted.
class UserVideoEntry {
public:
    UserVideoEntry(std::uint32_t uid, int width, int height);
    ~UserVideoEntry();
    UserVideoEntry(const UserVideoEntry&) = delete;
    UserVideoEntry& operator=(const UserVideoEntry&) = delete;

    const std::uint32_t uid;
    // Held while the picture or the size is read or written.
    std::mutex lock;
    // The video size; written under the lock.
    int width = 0;
    int height = 0;
    // The latest picture, width x height, Format_BGR888; null when the size cannot be held.
    // Readers draw it (or copy it) while holding the lock and never write to it.
    QImage bitmap;
    // Counts the frames written into the picture (under the lock), so a reader can tell a new
    // frame from the one it saw.
    std::uint64_t frameSerial = 0;
    std::wstring displayName;

    // width and height read under the lock.
    void GetSize(int* outWidth, int* outHeight);

private:
    friend class CVideoFrameObserver;
    // Makes the converter and the picture for width x height. Caller holds the lock.
    void MakeBuffers();
    void FreeBuffers();
    // Converts an I420 frame of exactly the buffers' size into the picture. Caller holds the lock.
    bool Convert(const agora::media::VideoFrame& frame);

    SwsContext* converter_ = nullptr;
    std::uint8_t* pixels_ = nullptr; // the picture's buffer, padded for the scaler
};

class CVideoFrameObserver : public agora::media::IVideoFrameObserver {
public:
    CVideoFrameObserver() = default;
    // Frees every entry. The engine must no longer call the observer (unregister it first).
    ~CVideoFrameObserver() override;
    CVideoFrameObserver(const CVideoFrameObserver&) = delete;
    CVideoFrameObserver& operator=(const CVideoFrameObserver&) = delete;

    bool onCaptureVideoFrame(agora::media::VideoFrame& frame) override;
    bool onRenderVideoFrame(agora::rtc::uid_type uid, agora::media::VideoFrame& frame) override;

    void SetHwnd(HWND window) { window_ = window; }
    HWND GetHwnd() const { return window_; }

    // Makes an entry for the uid unless one exists (an existing one keeps its size). The display
    // name is looked up on the server before the list lock is taken, so no frame waits for it.
    void AddUser(std::uint32_t uid, int width, int height);
    // Removes and frees the first entry of the uid.
    void RemoveUser(std::uint32_t uid);
    // A new entry for the local user; an earlier one is freed.
    UserVideoEntry* SetLocalUser(std::uint32_t uid, int width, int height);
    // The video size of the user changed: the entry's size and buffers follow (list lock, then
    // entry lock). Nothing for a uid without an entry.
    void ResizeUser(std::uint32_t uid, int width, int height);

    UserVideoEntry* FindUser(std::uint32_t uid);
    UserVideoEntry* GetLocalUser() const { return local_; }
    std::vector<UserVideoEntry*> GetUserList();
    bool HasUsers();

    // The display name of a user: the server's name in the settings' meeting (the meeting id is
    // asked for when the settings have no meeting UUID); the cloud player's uid is named by its
    // number; empty when no name is found.
    static std::wstring LookUpDisplayName(std::uint32_t uid);

private:
    UserVideoEntry* CreateEntry(std::uint32_t uid, int width, int height);
    UserVideoEntry* FindLocked(std::uint32_t uid) const;

    std::mutex listLock_;
    std::list<UserVideoEntry*> entries_;
    HWND window_ = nullptr;
    UserVideoEntry* local_ = nullptr;
};
