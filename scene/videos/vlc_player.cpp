#include "scene/videos/vlc_player.h"

#include <QWidget>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vlc/vlc.h>

#include "core/log.h"
#include "core/product.h"
#include "platform/net/url.h"
#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"
#include "scene/videos/playback_screen.h"

namespace {

constexpr std::chrono::milliseconds kDefaultStartDelay{1000};

struct PlayerConfig {
    std::mutex lock;
    std::chrono::milliseconds startDelay = kDefaultStartDelay;
    std::vector<std::string> arguments;
};

PlayerConfig& Config()
{
    static PlayerConfig* config = new PlayerConfig;
    return *config;
}

bool FileExists(const std::string& utf8Path)
{
    struct stat info { };
    return !utf8Path.empty() && stat(utf8Path.c_str(), &info) == 0;
}

void ShowPlayFailure() { ui::GetDialogService().MessageBox(nullptr, L"播放流媒体失败", kProductName, MB_OK); }

// The widget a window handle names; null for none.
QWidget* WindowWidget(HWND window) { return qobject_cast<QWidget*>(GetWindowObject(window)); }

// The name as the log shows it: a stream's address without its key, a local file as it is.
std::string NameForLog(const std::string& name)
{
    return name.find("://") == std::string::npos ? name : net::MaskPushAddress(name);
}

const char* LibVlcLevelName(int level)
{
    switch (level) {
    case LIBVLC_NOTICE:
        return "notice";
    case LIBVLC_WARNING:
        return "warning";
    case LIBVLC_ERROR:
        return "error";
    default:
        return "debug";
    }
}

// libVLC's own messages (UTF-8), which name the played address with its key, go to the log with
// every address masked instead of to standard error. Its debug messages are dropped; notices,
// warnings and errors are DEBUG records: a stream that is not there yet fails at every try, which
// is no news for the terminal. Called on libVLC's threads.
__attribute__((format(printf, 4, 0))) void LogLibVlcMessage(void* /*data*/, int level, const libvlc_log_t* context,
                                                            const char* format, va_list args)
{
    if (level < LIBVLC_NOTICE)
        return;
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    const char* module = nullptr;
    libvlc_log_get_context(context, &module, nullptr, nullptr);
    WRITE_LOG_UTF8(LOG_DEBUG, "libvlc %s %s: %s", module ? module : "-", LibVlcLevelName(level),
                   net::MaskAddressesIn(text).c_str());
}

} // namespace

void CVLCPlayer::SetStartDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> guard(Config().lock);
    Config().startDelay = delay;
}

void CVLCPlayer::SetInstanceArguments(const std::vector<std::string>& arguments)
{
    std::lock_guard<std::mutex> guard(Config().lock);
    Config().arguments = arguments;
}

CVLCPlayer::CVLCPlayer() : screen_(std::make_unique<PlaybackScreen>()) { InitInstance(); }

CVLCPlayer::~CVLCPlayer()
{
    Release();
    // A playback whose count was already spent is still stopped before the instance goes.
    StopPlayback();
    if (instance_)
        libvlc_release(instance_);
}

bool CVLCPlayer::InitInstance()
{
    (void)libvlc_get_version();
    if (!instance_) {
        // Quiet: nothing of libVLC's (nor of the libraries it drives) reaches standard error, not
        // even before the log takes its messages.
        std::vector<std::string> arguments{"--quiet"};
        {
            std::lock_guard<std::mutex> guard(Config().lock);
            arguments.insert(arguments.end(), Config().arguments.begin(), Config().arguments.end());
        }
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        instance_ = libvlc_new(static_cast<int>(argv.size()), argv.data());
        if (instance_)
            libvlc_log_set(instance_, &LogLibVlcMessage, nullptr);
    }
    return instance_ != nullptr;
}

bool CVLCPlayer::Play(const char* name, HWND window, bool mute)
{
    playing_ = false;
    if (!name || !InitInstance()) {
        ShowPlayFailure();
        return false;
    }

    const std::optional<std::string> utf8 = os::PathAnsiToUtf8(name);
    if (!utf8) {
        WRITE_LOG(LOG_ERROR, "playback refused: the name is not text of code page 936");
        return false;
    }
    libvlc_media_t* media = nullptr;
    if (FileExists(*utf8)) {
        media = libvlc_media_new_path(instance_, utf8->c_str());
        localFile_ = true;
    } else {
        media = libvlc_media_new_location(instance_, utf8->c_str());
        localFile_ = false;
    }
    if (!media)
        return false;
    name_ = name;

    // A playback the caller did not release first would otherwise run on unseen and leak.
    StopPlayback();
    player_ = libvlc_media_player_new_from_media(media);
    if (player_) {
        screen_->Attach(player_, WindowWidget(window));
        std::chrono::milliseconds delay;
        {
            std::lock_guard<std::mutex> guard(Config().lock);
            delay = Config().startDelay;
        }
        std::this_thread::sleep_for(delay);
        libvlc_media_player_play(player_);
        if (mute)
            SetVolume(0);
        playing_ = true;
    }
    libvlc_media_release(media);
    return playing_;
}

void CVLCPlayer::SetVolume(int volume)
{
    if (player_)
        libvlc_audio_set_volume(player_, volume);
}

int CVLCPlayer::GetVolume() const { return player_ ? libvlc_audio_get_volume(player_) : -1; }

void CVLCPlayer::sub_ref()
{
    --useCount_;
    WRITE_LOG(LOG_DEBUG, "%s%s sub_ref : %d", os::WideToAnsi(L"文件 ").c_str(), NameForLog(name_).c_str(), useCount_);
}

bool CVLCPlayer::Release()
{
    sub_ref();
    if (useCount_ > 0)
        return false;
    if (player_ && playing_) {
        StopPlayback();
        WRITE_LOG(LOG_DEBUG, "delete cvlcpalyer m_ref_count == 0");
    }
    return true;
}

void CVLCPlayer::StopPlayback()
{
    if (!player_)
        return;
    libvlc_media_player_stop(player_); // no frame comes after it
    libvlc_media_player_release(player_);
    player_ = nullptr;
    screen_->Clear();
}

bool CVLCPlayer::VideoSize(unsigned* width, unsigned* height) const
{
    *width = 0;
    *height = 0;
    return player_ && libvlc_video_get_size(player_, 0, width, height) == 0;
}

int CVLCPlayer::GetWidth() const
{
    unsigned width, height;
    return VideoSize(&width, &height) ? static_cast<int>(width) : 0;
}

int CVLCPlayer::GetHeight() const
{
    unsigned width, height;
    return VideoSize(&width, &height) ? static_cast<int>(height) : 0;
}
