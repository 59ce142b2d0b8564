#pragma once
// Receives every decoded remote video frame from the RTC engine and keeps, per remote user whose
// first frame was announced, the latest picture as a 24-bit BGR image with the user's display
// name (UserVideoEntry). The canvas and the live composition draw channel-user layers from these
// pictures; dialogs list the users by name.
//
// Threads: the engine's render thread calls onRenderVideoFrame; the main window's monitor thread
// calls HasUsers; everything else runs on the UI thread, which alone changes the list. Locks
// are taken in the order list lock, then entry lock.
//
// The picture rule: the render thread converts each frame into a buffer of its own (under the
// list lock) and copies it into the entry's picture under the entry lock, when it differs from
// the picture; so nobody reads the picture outside the entry lock. A reader either draws it under
// the lock (UserVideoEntry::DrawPicture, which hands the picture to a callback while it holds the
// lock) or takes a deep copy under the lock (UserVideoEntry::CopyPicture) and uses the copy
// freely. A plain QImage copy would share the buffer and is never handed out.
#include <QImage>
#include <atomic>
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
    std::wstring displayName;

    // The video size, read under the lock.
    void GetSize(int* outWidth, int* outHeight);
    // Calls draw(const QImage& picture) while holding the lock and returns true; false (draw not
    // called) while the entry has no picture. The picture (width x height, Format_BGR888) is only
    // read inside draw: it is neither kept, nor copied, nor wrapped in a painter.
    template <typename Draw>
    bool DrawPicture(Draw&& draw)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (bitmap_.isNull())
            return false;
        draw(static_cast<const QImage&>(bitmap_));
        return true;
    }
    // A deep copy of the latest picture taken under the lock (null without a picture).
    QImage CopyPicture();
    // Counts the frames that changed the picture (the first frame always counts; one with the
    // pixels of the picture shown does not), so that a reader can tell a new picture from the
    // one it saw. Read inside DrawPicture's draw, it names the picture being drawn.
    std::uint64_t FrameSerial() const { return frameSerial_.load(); }

private:
    friend class CVideoFrameObserver;
    // Makes the converter and the picture for width x height. Caller holds the lock.
    void MakeBuffers();
    void FreeBuffers();
    // Converts an I420 frame of exactly the buffers' size and puts it into the picture (taking
    // the entry lock for that). Caller holds the observer's list lock, which guards the buffers.
    bool Convert(const agora::media::VideoFrame& frame);

    // Held while the picture or the size is read or written.
    std::mutex lock_;
    // The video size of the user; the buffers keep the size they were made for.
    int width_ = 0;
    int height_ = 0;
    // The latest picture; null when the size cannot be held.
    QImage bitmap_;
    // Raised under the lock with every frame that changed the picture.
    std::atomic<std::uint64_t> frameSerial_{0};
    SwsContext* converter_ = nullptr;
    std::uint8_t* pixels_ = nullptr; // the picture's buffer, padded for the scaler
    // The converter's target, of the picture's layout; used by the render thread only.
    QImage converted_;
    std::uint8_t* convertedPixels_ = nullptr;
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
