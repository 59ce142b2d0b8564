#pragma once
// Plays a network stream or a local media file into a window with libVLC: the main window's
// playback of the pushed stream, and the source object of the network-stream layer type 6.
//
// The frames reach the window through libVLC's video callbacks (PlaybackScreen): the window
// paints the latest one, and every stop of a playback leaves it black. libVLC's own messages go
// to the log as DEBUG records with every address in them masked, never to the terminal.
//
// UI thread only; libVLC decodes on its own threads.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"

class PlaybackScreen;
struct libvlc_instance_t;
struct libvlc_media_player_t;

class CVLCPlayer {
public:
    CVLCPlayer();
    virtual ~CVLCPlayer();
    CVLCPlayer(const CVLCPlayer&) = delete;
    CVLCPlayer& operator=(const CVLCPlayer&) = delete;

    // Makes the libVLC instance when there is none; true when one exists.
    bool InitInstance();
    // Starts playing name (ANSI text) into window (none: the frames are shown nowhere): an
    // existing file by its UTF-8 path, anything else as a location, also in UTF-8. Shows
    // "播放流媒体失败" without a name or an instance; a name that is not text of the code page is
    // refused with an ERROR record (it would name another file or address). Returns whether
    // playback started.
    bool Play(const char* name, HWND window, bool mute);
    void SetVolume(int volume);
    // Ends one use; when none is left stops and frees the current playback, whose window turns
    // black (the object stays usable for another Play), and reports true.
    bool Release();
    void sub_ref();

    // The size of the video being played; 0 while none is known.
    int GetWidth() const;
    int GetHeight() const;
    bool IsPlaying() const { return playing_; }
    bool IsLocalFile() const { return localFile_; }
    const std::string& GetName() const { return name_; }
    int GetUseCount() const { return useCount_; }
    int GetVolume() const;

    // The wait between binding the window and starting playback (1000 ms); tests shorten it.
    static void SetStartDelay(std::chrono::milliseconds delay);
    // Arguments for the libVLC instances made from now on besides "--quiet", which every
    // instance gets (none by default); tests choose dummy audio and video outputs.
    static void SetInstanceArguments(const std::vector<std::string>& arguments);

private:
    void StopPlayback(); // the window is cleared
    bool VideoSize(unsigned* width, unsigned* height) const;

    std::unique_ptr<PlaybackScreen> screen_;
    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
    bool playing_ = false;
    bool localFile_ = false;
    std::string name_;
    int useCount_ = 1;
};
