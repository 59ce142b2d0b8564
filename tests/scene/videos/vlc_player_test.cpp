#include "scene/videos/vlc_player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "core/log.h"
#include "core/product.h"
#include "platform/os/codepage.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/window.h"
#include "scene/videos/playback_screen.h"
#include "tests/fixtures/rtmp/rtmp_relay.h"
#include "tests/fixtures/temp_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Writes a short MPEG-4 video in an AVI file: 50 grey frames of 64 x 48 at 25 fps.
bool WriteTestVideo(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()) < 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = codec ? avformat_new_stream(format, nullptr) : nullptr;
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = stream && encoder && frame && packet;
    if (ok) {
        encoder->width = kWidth;
        encoder->height = kHeight;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = AVRational{1, 25};
        encoder->framerate = AVRational{25, 1};
        encoder->gop_size = 10;
        ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, encoder) >= 0;
        stream->time_base = encoder->time_base;
    }
    ok =
        ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;

    auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) >= 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    for (int i = 0; ok && i < 50; ++i) {
        ok = av_frame_make_writable(frame) >= 0;
        for (int plane = 0; ok && plane < 3; ++plane) {
            const int rows = plane == 0 ? kHeight : kHeight / 2;
            for (int row = 0; row < rows; ++row)
                std::fill_n(frame->data[plane] + row * frame->linesize[plane], frame->linesize[plane],
                            plane == 0 ? 60 + i : 128);
        }
        frame->pts = i;
        ok = ok && avcodec_send_frame(encoder, frame) >= 0;
        drain();
    }
    if (ok) {
        avcodec_send_frame(encoder, nullptr);
        drain();
        ok = av_write_trailer(format) >= 0;
    }
    if (format && format->pb)
        avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(format);
    return ok;
}

class RecordingDialogs : public ui::DialogService {
public:
    struct Box {
        std::wstring text;
        std::wstring caption;
        UINT type;
    };
    int MessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        shown.push_back({text, caption, type});
        return IDOK;
    }
    std::vector<Box> shown;
};

// Processes events until the condition holds or 15 s have passed; returns the condition.
template <typename Condition>
bool WaitFor(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A window as the main window's live window is: black where nothing is drawn.
class BlackWindow : public QWidget, public IMessageTarget {
public:
    BlackWindow()
    {
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        resize(40, 40);
        handle_.Register(this, this);
    }
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
    HWND Handle() const { return GetWindowHandle(this); }

    // The grey of the test video where the window shows it, and whether it is all black.
    int GreyPixels()
    {
        return Count([](QRgb pixel) { return qGray(pixel) > 30; });
    }
    bool AllBlack()
    {
        return Count([](QRgb pixel) { return (pixel & 0xffffff) != 0; }) == 0;
    }

private:
    template <typename Test>
    int Count(Test test)
    {
        const QImage shot = grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += test(shot.pixel(x, y)) ? 1 : 0;
        return count;
    }

    WindowHandle handle_;
};

class VlcPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        CVLCPlayer::SetInstanceArguments({"--vout=dummy", "--aout=dummy", "--no-video-title-show"});
        CVLCPlayer::SetStartDelay(std::chrono::milliseconds(10));
        ui::SetDialogService(&dialogs);
        video = dir.file("片段 one.avi");
        ASSERT_TRUE(WriteTestVideo(video));
    }

    void TearDown() override
    {
        ui::SetDialogService(nullptr);
        CVLCPlayer::SetInstanceArguments({});
        CVLCPlayer::SetStartDelay(std::chrono::milliseconds(1000));
    }

    tvtest::TempDir dir;
    RecordingDialogs dialogs;
    std::string video; // UTF-8
};

TEST_F(VlcPlayerTest, PlaysALocalFileMuted)
{
    CVLCPlayer player;
    const std::string name = Utf8ToGbk(video); // the player takes ANSI text
    ASSERT_TRUE(player.Play(name.c_str(), nullptr, true));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.IsLocalFile());
    EXPECT_EQ(player.GetName(), name);
    EXPECT_EQ(player.GetVolume(), 0);
    EXPECT_TRUE(WaitFor([&] { return player.GetWidth() == kWidth && player.GetHeight() == kHeight; }));
    EXPECT_TRUE(dialogs.shown.empty());

    // Releases only count down after the first; the player stays usable.
    SetLogFile(dir.file("player.log").c_str());
    SetLogLevel(LOG_DEBUG);
    EXPECT_TRUE(player.Release());
    const std::string log = tvtest::ReadFile(dir.file("player.log"));
    SetLogFile("");
    EXPECT_NE(log.find("DEBUG:" + os::WideToAnsi(L"文件 ") + name + " sub_ref : 0"), std::string::npos);
    EXPECT_NE(log.find("DEBUG:delete cvlcpalyer m_ref_count == 0"), std::string::npos);
    EXPECT_EQ(player.GetUseCount(), 0);
    EXPECT_EQ(player.GetWidth(), 0);
    EXPECT_TRUE(player.Release());
    EXPECT_EQ(player.GetUseCount(), -1);

    ASSERT_TRUE(player.Play(name.c_str(), nullptr, false));
    EXPECT_TRUE(WaitFor([&] { return player.GetWidth() == kWidth; }));
}

TEST_F(VlcPlayerTest, TheWindowShowsTheVideoUntilEachStopLeavesItBlack)
{
    BlackWindow window;
    window.show();
    CVLCPlayer player;
    const std::string name = Utf8ToGbk(video);
    for (int play = 0; play < 2; ++play) {
        SCOPED_TRACE(play);
        ASSERT_TRUE(player.Play(name.c_str(), window.Handle(), true));
        // The video is 64 x 48 and the window 40 x 40: 40 x 30 fits, centred, in grey (the first
        // frames may come before the video's size is known without the decoder's padding).
        EXPECT_TRUE(WaitFor([&] {
            const int grey = window.GreyPixels();
            return grey >= 40 * 29 && grey <= 40 * 30;
        })) << window.GreyPixels();
        EXPECT_TRUE(player.Release());
        EXPECT_TRUE(window.AllBlack()) << "the last frame stays after the stop";
        QApplication::processEvents(); // repaints asked for by frames on their way change nothing
        EXPECT_TRUE(window.AllBlack());
    }
}

TEST(PlaybackScreenTest, PicturesFitTheWindowWithTheirAspect)
{
    struct Case {
        QSize video;
        QSize window;
        QSize picture;
    };
    const Case cases[] = {
        {{1280, 720}, {255, 140}, {248, 140}}, // scaled down to the height, width to a multiple of 4
        {{1280, 720}, {256, 400}, {256, 144}}, // to the width
        {{64, 48}, {640, 480}, {64, 48}},      // never scaled up
        {{1280, 720}, {0, 0}, {1280, 720}},    // no window
        {{3, 2}, {1, 1}, {1, 1}},              // never empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackScreen::FittedSize(c.video, c.window), c.picture)
            << c.video.width() << "x" << c.window.width();
}

TEST_F(VlcPlayerTest, NamesThatAreNoFileAreLocations)
{
    CVLCPlayer player;
    // A closed loopback port: the stream never starts, which the player does not observe.
    ASSERT_TRUE(player.Play("rtmp://127.0.0.1:9/live/stream", nullptr, true));
    EXPECT_FALSE(player.IsLocalFile());
    EXPECT_EQ(player.GetName(), "rtmp://127.0.0.1:9/live/stream");
    EXPECT_TRUE(player.Release());
}

// A location is narrow text like a file name: libVLC gets it in UTF-8, here a file:// address
// into a folder named 导播 台.
TEST_F(VlcPlayerTest, LocationsGoToLibVlcAsUtf8)
{
    const std::string folder = dir.file("导播 台");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(rename(video.c_str(), (folder + "/clip.avi").c_str()), 0);
    CVLCPlayer player;
    const std::string location = Utf8ToGbk("file://" + folder + "/clip.avi");
    ASSERT_TRUE(player.Play(location.c_str(), nullptr, true));
    EXPECT_FALSE(player.IsLocalFile());
    EXPECT_TRUE(WaitFor([&] { return player.GetWidth() == kWidth && player.GetHeight() == kHeight; }));
}

// libVLC's own messages about a playback that fails name the address, live code and all: they
// reach the log as DEBUG records with the address masked, and nothing reaches the terminal.
TEST_F(VlcPlayerTest, AFailedPlaybackShowsItsLiveCodeNowhere)
{
    av_log_set_level(AV_LOG_INFO); // libVLC's demuxers are libavformat's: as before any player ran
    const std::string code = "LC5531977";
    const std::string server = "rtmp://127.0.0.1:" + std::to_string(tvtest::FreeLoopbackPort()) + "/live/";
    const std::string logFile = dir.file("player.log");
    SetLogFile(logFile.c_str());
    SetLogLevel(LOG_DEBUG);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool reported = false;
    {
        CVLCPlayer player;
        if (player.Play((server + code).c_str(), nullptr, true))
            reported = WaitFor([&] { return tvtest::ReadFile(logFile).find(server + "***") != std::string::npos; });
        player.Release();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    SetLogFile("");
    const std::string log = tvtest::ReadFile(logFile);
    EXPECT_TRUE(reported) << "libVLC's failure, its address masked, never reached the log:\n" << log;
    EXPECT_EQ(out.find(code), std::string::npos) << out;
    EXPECT_EQ(log.find(code), std::string::npos) << log;
    EXPECT_EQ(err, "") << "the terminal shows what libVLC or libavformat said";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(":libvlc ") != std::string::npos) {
            EXPECT_NE(line.find(":DEBUG:libvlc "), std::string::npos) << line;
        }
    }
}

TEST_F(VlcPlayerTest, NameThatIsNotTextOfTheCodePageIsRefused)
{
    SetLogFile(dir.file("player.log").c_str());
    CVLCPlayer player;
    EXPECT_FALSE(player.Play("rtmp://127.0.0.1:9/live/\xD6", nullptr, true));
    SetLogFile("");
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_NE(tvtest::ReadFile(dir.file("player.log")).find("ERROR:playback refused"), std::string::npos);
}

TEST_F(VlcPlayerTest, WithoutANameShowsTheFailure)
{
    CVLCPlayer player;
    EXPECT_FALSE(player.Play(nullptr, nullptr, false));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, L"播放流媒体失败");
    EXPECT_EQ(dialogs.shown[0].caption, kProductName);
    EXPECT_EQ(dialogs.shown[0].type, MB_OK);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.Release()); // an idle player only counts down
}

} // namespace
