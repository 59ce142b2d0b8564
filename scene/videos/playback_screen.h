#pragma once
// PlaybackScreen: the picture a libVLC playback shows in its window. libVLC's video callbacks
// convert each decoded frame into one picture of about the window's size (the decoder's size
// when that is smaller) that the screen owns; the window paints the latest one with the video's
// aspect, centred on its black background, and paints nothing of it after Clear.
//
// The picture is made when a playback first needs it and kept for every later playback of the
// same size, so starting and stopping playbacks allocates no frame memory, and no video output
// of libVLC's own (with its window, its rendering context and threads) is made per playback.
//
// Threads: Attach, Clear and the painting run on the UI thread, the callbacks on libVLC's video
// output thread; the picture is guarded by a mutex. The owner stops the playback (after which no
// callback comes) before it clears or destroys the screen.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <atomic>
#include <mutex>

class QWidget;
struct libvlc_media_player_t;

class PlaybackScreen : public QObject {
public:
    PlaybackScreen() = default;
    ~PlaybackScreen() override;
    PlaybackScreen(const PlaybackScreen&) = delete;
    PlaybackScreen& operator=(const PlaybackScreen&) = delete;

    // Shows the frames of player (about to play) in window (none: the frames are only kept),
    // cleared until its first frame.
    void Attach(libvlc_media_player_t* player, QWidget* window);
    // The window shows no frame any more (its black background) until the next one.
    void Clear();

    // The size of a picture for frames of size video (the decoder's, which may hold a few rows
    // of padding) in a window of size window: the frames' own size when it fits, else scaled
    // down to fit with their aspect kept; a width that is a multiple of 4 (16-byte rows) when it
    // is at least 4; the frames' size when the window has no area.
    static QSize FittedSize(QSize video, QSize window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static unsigned Format(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                           unsigned* lines);
    static void* Lock(void* opaque, void** planes);
    static void Unlock(void* opaque, void* picture, void* const* planes);
    static void Display(void* opaque, void* picture);

    void ShowLatest(); // UI thread

    // UI thread: the playback, until Clear, and the size of its video without padding.
    libvlc_media_player_t* player_ = nullptr;
    QSize videoSize_;

    std::mutex mutex_;
    QImage picture_;   // what libVLC writes into, under mutex_
    QSize windowSize_; // in device pixels, taken at Attach
    bool shown_ = false;
    std::atomic<bool> repaintPending_{false};
    QPointer<QWidget> window_;
};
