/*
 * Shows a libvlc player's video inside a Qt widget. Attach registers this object as the opaque
 * pointer of the player's video callbacks and filters the widget's paint events. Format sizes a
 * shared RGB32 picture to the window, Lock and Unlock hold the mutex while the decoder writes it,
 * and Display marks it shown and queues one ShowLatest on this object's thread to request a
 * repaint. The paint filter draws the picture under the same mutex.
 */
#include "scene/videos/playback_screen.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <cstring>
#include <vlc/vlc.h>

namespace {

constexpr char kChroma[] = "RV32"; // 32-bit 0xXXRRGGBB, the layout of QImage::Format_RGB32

PlaybackScreen* ScreenOf(void* opaque) { return static_cast<PlaybackScreen*>(opaque); }

} // namespace

PlaybackScreen::~PlaybackScreen()
{
    if (window_) {
        window_->removeEventFilter(this);
        window_->update();
    }
}

void PlaybackScreen::Attach(libvlc_media_player_t* player, QWidget* window)
{
    player_ = player;
    videoSize_ = QSize();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_ = false;
        // Kept in device pixels so the picture matches the screen: an 800x450 widget at ratio 1.5
        // gives 1200x675.
        windowSize_ = window ? window->size() * window->devicePixelRatioF() : QSize();
    }
    if (window_ != window) {
        if (window_)
            window_->removeEventFilter(this);
        window_ = window;
        if (window)
            window->installEventFilter(this);
    }
    if (window_)
        window_->update();
    // Format reads this object back through *opaque; the other callbacks receive it directly.
    libvlc_video_set_callbacks(player, &PlaybackScreen::Lock, &PlaybackScreen::Unlock, &PlaybackScreen::Display, this);
    libvlc_video_set_format_callbacks(player, &PlaybackScreen::Format, nullptr);
}

void PlaybackScreen::Clear()
{
    player_ = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_ = false;
    }
    if (window_)
        window_->update();
}

QSize PlaybackScreen::FittedSize(QSize video, QSize window)
{
    QSize size = video;
    // Only shrinks: a video already inside the window keeps its size, while 1920x1080 in a
    // 1200x675 window becomes 1200x675.
    if (!window.isEmpty() && (video.width() > window.width() || video.height() > window.height()))
        size = video.scaled(window, Qt::KeepAspectRatio);
    // Width cut down to a multiple of 4, e.g. 1202 to 1200; expandedTo keeps at least 1x1 so the
    // image is never empty.
    if (size.width() >= 4)
        size.setWidth(size.width() / 4 * 4);
    return size.expandedTo(QSize(1, 1));
}

unsigned PlaybackScreen::Format(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                                unsigned* lines)
{
    PlaybackScreen* screen = ScreenOf(*opaque);
    std::lock_guard<std::mutex> lock(screen->mutex_);
    const QSize video(static_cast<int>(*width), static_cast<int>(*height));
    const QSize size = FittedSize(video, screen->windowSize_);
    if (screen->picture_.size() != size)
        screen->picture_ = QImage(size, QImage::Format_RGB32);
    if (screen->picture_.isNull())
        return 0; // no memory for it: the playback goes on without pictures
    std::memcpy(chroma, kChroma, 4);
    *width = static_cast<unsigned>(size.width());
    *height = static_cast<unsigned>(size.height());
    // Pitch taken from the image itself, so the decoder's rows line up with the QImage's row
    // layout.
    pitches[0] = static_cast<unsigned>(screen->picture_.bytesPerLine());
    lines[0] = static_cast<unsigned>(size.height());
    return 1;
}

void* PlaybackScreen::Lock(void* opaque, void** planes)
{
    PlaybackScreen* screen = ScreenOf(opaque);
    screen->mutex_.lock(); // released by Unlock, on the same thread
    // The decoder writes into the picture while the mutex is held, so the paint filter never draws
    // a half-written frame.
    planes[0] = screen->picture_.bits();
    return nullptr;
}

void PlaybackScreen::Unlock(void* opaque, void*, void* const*) { ScreenOf(opaque)->mutex_.unlock(); }

void PlaybackScreen::Display(void* opaque, void*)
{
    PlaybackScreen* screen = ScreenOf(opaque);
    {
        std::lock_guard<std::mutex> lock(screen->mutex_);
        screen->shown_ = true;
    }
    // One repaint request at a time: frames that come faster than the window paints are merged.
    if (!screen->repaintPending_.exchange(true))
        QMetaObject::invokeMethod(
            screen, [screen] { screen->ShowLatest(); }, Qt::QueuedConnection);
}

void PlaybackScreen::ShowLatest()
{
    // Cleared first so a frame arriving while this runs queues a fresh repaint instead of being
    // dropped.
    repaintPending_ = false;
    unsigned width = 0;
    unsigned height = 0;
    // The decoded size is asked for once a frame has been shown; painting uses it for the aspect
    // because the picture may be shrunk or narrowed.
    if (videoSize_.isEmpty() && player_ && libvlc_video_get_size(player_, 0, &width, &height) == 0)
        videoSize_ = QSize(static_cast<int>(width), static_cast<int>(height));
    if (window_)
        window_->update();
}

bool PlaybackScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_ || event->type() != QEvent::Paint)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shown_ || picture_.isNull())
        return false; // the window's own painting: its background
    const QSize aspect = videoSize_.isEmpty() ? picture_.size() : videoSize_;
    // Letterboxed: aspect 1920x1080 in an 800x600 window gives 800x450, centred with 75 pixels
    // above and below.
    QRect target(QPoint(0, 0), aspect.scaled(window_->size(), Qt::KeepAspectRatio));
    target.moveCenter(window_->rect().center());
    QPainter painter(window_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
    // Returning true keeps the widget from painting over the video.
    return true;
}
