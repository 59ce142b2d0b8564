// The simulated cloud transcoder really streams: with PushStreams=1 a published transcoded
// address receives the composed layout over RTMP (received here by libavformat listening on a
// loopback port), follows layout changes, and ends with the removal; a push that finds nobody
// listening keeps its publish answer, logs without the stream key, and lets release return;
// what libav says about a push goes to the engine's log, masked, never to the terminal.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QImage>

#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/os/deploy.h"
#include "platform/rtcsdk/simulator.h"
#include "tests/fixtures/rtmp/rtmp_relay.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/devservice/dev_service.h"

namespace {

using namespace agora::rtc;

struct Rgb {
    int r;
    int g;
    int b;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

bool Near(const Rgb& a, const Rgb& b)
{
    constexpr int kCodecTolerance = 14;
    return std::abs(a.r - b.r) <= kCodecTolerance && std::abs(a.g - b.g) <= kCodecTolerance &&
           std::abs(a.b - b.b) <= kCodecTolerance;
}

// A decoded picture as 24-bit RGB rows.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    Rgb At(int x, int y) const
    {
        const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

RgbPicture ToRgb(const AVFrame* frame)
{
    RgbPicture picture;
    picture.width = frame->width;
    picture.height = frame->height;
    picture.bytes.resize(static_cast<std::size_t>(frame->width) * frame->height * 3);
    SwsContext* convert =
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::uint8_t* rows[] = {picture.bytes.data()};
    const int strides[] = {frame->width * 3};
    sws_scale(convert, frame->data, frame->linesize, 0, frame->height, rows, strides);
    sws_freeContext(convert);
    return picture;
}

// A guest's picture colour as a player shows it.
Rgb GuestRgb(uid_type uid)
{
    const rtcsim::YuvColor colour = rtcsim::GuestPictureColor(uid);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = frame->height = 16;
    av_frame_get_buffer(frame, 0);
    const std::uint8_t values[] = {colour.y, colour.u, colour.v};
    for (int plane = 0; plane < 3; ++plane)
        std::fill_n(frame->data[plane], frame->linesize[plane] * (plane ? 8 : 16), values[plane]);
    const Rgb rgb = ToRgb(frame).At(8, 8);
    av_frame_free(&frame);
    return rgb;
}

// One RTMP stream received by libavformat in listen mode on a thread of its own; keeps the
// last decoded picture. Giving up (the destructor) interrupts every wait of the thread.
class StreamReceiver {
public:
    explicit StreamReceiver(const std::string& url) : thread_([this, url] { Run(url); }) { }
    ~StreamReceiver()
    {
        giveUp_ = true;
        thread_.join();
    }

    // Waits (bounded) until a decoded picture satisfies the check; false when none did.
    bool WaitForPicture(const std::function<bool(const RgbPicture&)>& check)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return decoded_ > 5 && check(last_); });
    }
    // Waits (bounded) until the stream has ended.
    bool WaitForEnd()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_; });
    }
    RgbPicture Last()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }

private:
    static int Interrupted(void* receiver) { return static_cast<StreamReceiver*>(receiver)->giveUp_ ? 1 : 0; }

    void Run(const std::string& url)
    {
        AVFormatContext* input = avformat_alloc_context();
        input->interrupt_callback = {&StreamReceiver::Interrupted, this};
        AVDictionary* options = nullptr;
        av_dict_set(&options, "listen", "1", 0);
        av_dict_set(&options, "analyzeduration", "200000", 0); // a live stream: do not wait for seconds of it
        AVCodecContext* decoder = nullptr;
        if (avformat_open_input(&input, url.c_str(), nullptr, &options) == 0 &&
            avformat_find_stream_info(input, nullptr) >= 0)
            decoder = OpenDecoder(input);
        av_dict_free(&options);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (decoder && av_read_frame(input, packet) >= 0) {
            if (input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                avcodec_send_packet(decoder, packet) >= 0) {
                while (avcodec_receive_frame(decoder, frame) >= 0)
                    Keep(frame);
            }
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    AVCodecContext* OpenDecoder(AVFormatContext* input)
    {
        const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            return nullptr;
        const AVCodecParameters* parameters = input->streams[index]->codecpar;
        AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        if (avcodec_parameters_to_context(decoder, parameters) < 0 || avcodec_open2(decoder, nullptr, nullptr) < 0)
            avcodec_free_context(&decoder);
        return decoder;
    }

    void Keep(const AVFrame* frame)
    {
        RgbPicture picture = ToRgb(frame);
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = std::move(picture);
        ++decoded_;
        changed_.notify_all();
    }

    std::atomic<bool> giveUp_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    RgbPicture last_;
    int decoded_ = 0;
    bool ended_ = false;
    std::thread thread_;
};

// A server on a loopback port that closes every connection as soon as it has taken it, so that
// an RTMP client's handshake fails there; counts the connections.
class ClosingListener {
public:
    explicit ClosingListener(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 8) == 0;
        thread_ = std::thread([this] { Run(); });
    }
    ~ClosingListener()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    bool listening() const { return listening_; }
    // Waits (bounded) until that many connections were taken.
    bool WaitForConnections(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return taken_.wait_for(lock, std::chrono::seconds(30), [&] { return connections_ >= count; });
    }

private:
    void Run()
    {
        while (listening_ && !stop_) {
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, 50) != 1)
                continue;
            const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            close(connection);
            std::lock_guard<std::mutex> lock(mutex_);
            ++connections_;
            taken_.notify_all();
        }
    }

    const int fd_;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable taken_;
    int connections_ = 0;
    std::thread thread_;
};

class PublishRecorder : public IRtcEngineEventHandler {
public:
    void onStreamPublished(const char* url, int error) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(std::string(url) + " " + std::to_string(error));
    }
    std::vector<std::string> Answers()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return answers_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> answers_;
};

class TranscoderPushTest : public testing::Test {
protected:
    void SetUp() override
    {
        tvtest::WriteFile(dir_.file("deploy.ini"), "[Simulator]\nPushStreams=1\nAutoFrames=0\n");
        os::SetDeployFilePath(dir_.file("deploy.ini"));
        engine_ = createRtcEngine();
        sim_ = rtcsim::Simulator::Of(engine_);
        RtcEngineContext context;
        context.eventHandler = &handler_;
        context.appId = "push-app-id";
        ASSERT_EQ(engine_->initialize(context), 0);
        sim_->SetStatisticsInterval(0);
        sim_->SetPublishDelay(0);
        void* params = nullptr;
        ASSERT_EQ(engine_->queryInterface(AGORA_IID_RTC_ENGINE_PARAMETER, &params), 0);
        static_cast<IRtcEngineParameter*>(params)->setString("rtc.log_file", dir_.file("engine.log").c_str());
        static_cast<IRtcEngineParameter*>(params)->release();
        ASSERT_EQ(engine_->joinChannel(nullptr, "ch", nullptr, kOwnUid), 0);
    }
    void TearDown() override
    {
        if (engine_)
            engine_->release(true);
        os::SetDeployFilePath("");
    }
    // Publishes and waits for the answer.
    void Publish(const std::string& url)
    {
        ASSERT_EQ(engine_->addPublishStreamUrl(url.c_str(), true), 0);
        ASSERT_TRUE(sim_->WaitIdle());
        EXPECT_EQ(handler_.Answers(), std::vector<std::string>{url + " 0"});
    }
    // Waits (bounded) until the engine's log holds the text.
    std::string WaitForLog(const std::string& text)
    {
        std::string log;
        for (int i = 0; i < 300 && log.find(text) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            log = tvtest::ReadFile(dir_.file("engine.log"));
        }
        return log;
    }

    static constexpr uid_type kOwnUid = 42;
    tvtest::TempDir dir_;
    PublishRecorder handler_;
    IRtcEngine* engine_ = nullptr;
    rtcsim::Simulator* sim_ = nullptr;
};

TEST_F(TranscoderPushTest, TheComposedLayoutIsStreamedUntilTheAddressIsRemoved)
{
    // The background picture: a solid colour, served by the loopback service.
    QImage solid(8, 8, QImage::Format_RGB888);
    solid.fill(QColor(200, 40, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(solid.save(&buffer, "PNG"));
    devservice::DevService service;
    service.Get("/public/bg.png", [&png](const httplib::Request&, httplib::Response& response) {
        response.set_content(png.toStdString(), "image/png");
    });
    ASSERT_TRUE(service.Start());

    sim_->AddGuest(1001, 64, 48);
    sim_->AddGuest(1002, 64, 48);
    // Picture on the left half, colour on the right; 1002 (z 2, listed first) overlaps 1001
    // (z 1); uid 555 is no guest and shows nothing; our own uid sits at the corner.
    std::vector<TranscodingUser> users(4);
    users[0] = {kOwnUid, 0, 0, 1, 1, 0, 1.0, 0};
    users[1] = {1002, 240, 40, 60, 80, 2, 1.0, 0};
    users[2] = {1001, 200, 60, 80, 140, 1, 1.0, 0};
    users[3] = {555, 20, 20, 60, 60, 3, 1.0, 0};
    const std::string pictureUrl = "http://" + service.HostPort() + "/public/bg.png";
    RtcImage background;
    background.url = pictureUrl.c_str();
    background.width = 160;
    background.height = 240;
    LiveTranscoding layout;
    layout.width = 320;
    layout.height = 240;
    layout.backgroundColor = 0x2050a0;
    layout.userCount = static_cast<unsigned>(users.size());
    layout.transcodingUsers = users.data();
    layout.backgroundImage = &background;
    ASSERT_EQ(engine_->setLiveTranscoding(layout), 0);

    const std::string url = "rtmp://127.0.0.1:" + std::to_string(tvtest::FreeLoopbackPort()) + "/live/x";
    StreamReceiver receiver(url);
    Publish(url + "?sign=secret-sign");

    struct Point {
        const char* what;
        int x;
        int y;
        Rgb expected;
    };
    const Rgb picture{200, 40, 40};
    const std::vector<Point> points = {
        {"background picture", 40, 200, picture},           {"a user who is no guest", 50, 50, picture},
        {"background colour", 300, 10, {0x20, 0x50, 0xa0}}, {"guest 1001", 215, 180, GuestRgb(1001)},
        {"guest 1002 over 1001", 270, 100, GuestRgb(1002)},
    };
    const auto matches = [&](const RgbPicture& shot) {
        if (shot.width != 320 || shot.height != 240)
            return false;
        for (const Point& point : points) {
            if (!Near(shot.At(point.x, point.y), point.expected))
                return false;
        }
        return true;
    };
    receiver.WaitForPicture(matches); // bounded; the last picture is checked below
    const RgbPicture shot = receiver.Last();
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    for (const Point& point : points) {
        EXPECT_TRUE(Near(shot.At(point.x, point.y), point.expected))
            << point.what << ": " << shot.At(point.x, point.y) << " instead of " << point.expected;
    }

    // A new layout reaches the stream while it runs.
    layout.backgroundColor = 0xf0f0f0;
    ASSERT_EQ(engine_->setLiveTranscoding(layout), 0);
    EXPECT_TRUE(receiver.WaitForPicture([](const RgbPicture& shot) {
        return shot.width == 320 && Near(shot.At(300, 10), {0xf0, 0xf0, 0xf0});
    }));

    ASSERT_EQ(engine_->removePublishStreamUrl((url + "?sign=secret-sign").c_str()), 0);
    EXPECT_TRUE(receiver.WaitForEnd());
    const std::string log = tvtest::ReadFile(dir_.file("engine.log"));
    EXPECT_NE(log.find("push to rtmp://127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-sign"), std::string::npos) << log;
}

TEST_F(TranscoderPushTest, APushWithNobodyListeningKeepsItsAnswerAndLetsReleaseReturn)
{
    LiveTranscoding layout;
    ASSERT_EQ(engine_->setLiveTranscoding(layout), 0);
    const std::string url =
        "rtmp://127.0.0.1:" + std::to_string(tvtest::FreeLoopbackPort()) + "/live/880001?sign=secret-sign";
    Publish(url);
    const std::string log = WaitForLog("cannot connect");
    EXPECT_NE(log.find("/live/***: cannot connect"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-sign"), std::string::npos) << log;
    EXPECT_EQ(log.find("880001"), std::string::npos) << log;
    EXPECT_EQ(log.find("push-app-id"), std::string::npos) << log;
    EXPECT_EQ(sim_->PublishedUrls(), std::vector<std::string>{url});

    engine_->release(true); // ctest's time-out catches a push that holds it
    engine_ = nullptr;
}

// What libav says about a push (the encoder's notes, the refused connection, the failed
// handshake) goes to the engine's log with the address masked, each line once however often the
// push tries again; none of it reaches the terminal. Another thread's message still goes where
// libav sends it.
TEST_F(TranscoderPushTest, LibavMessagesOfAPushGoToTheEngineLogMaskedAndOnce)
{
    av_log_set_level(AV_LOG_INFO); // libav's own default: everything down to its notes is printed
    LiveTranscoding layout;
    ASSERT_EQ(engine_->setLiveTranscoding(layout), 0);
    const int port = tvtest::FreeLoopbackPort();
    const std::string server = "127.0.0.1:" + std::to_string(port);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Publish("rtmp://" + server + "/live/880001?sign=secret-sign");
    const std::string refused = WaitForLog("tcp error: "); // nobody listens yet
    {
        ClosingListener listener(port); // now the handshake fails, at every try
        EXPECT_TRUE(listener.listening());
        EXPECT_TRUE(listener.WaitForConnections(2));
    }
    av_log(nullptr, AV_LOG_WARNING, "a message of another thread\n");
    engine_->release(true);
    engine_ = nullptr;
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "a message of another thread\n");
    const std::string log = tvtest::ReadFile(dir_.file("engine.log"));
    EXPECT_NE(refused.find("push to rtmp://" + server + "/live/***: tcp error: "), std::string::npos) << refused;
    EXPECT_NE(refused.find("tcp://" + server + "?***"), std::string::npos) << refused; // its query masked
    EXPECT_EQ(log.find("tcp_nodelay"), std::string::npos) << log;
    EXPECT_EQ(log.find("880001"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-sign"), std::string::npos) << log;
    std::istringstream lines(log);
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        const std::string text = line.substr(std::min<std::size_t>(line.size(), 20)); // after the time stamp
        EXPECT_TRUE(seen.insert(text).second) << "logged again: " << text;
    }
}

// Addresses reach the engine in the ANSI code page (936) and are pushed to in UTF-8: the
// application's path 导播台 shows in UTF-8 in the push's log. One that is not text of the code
// page is malformed, and so is a layout whose background address is not.
TEST_F(TranscoderPushTest, AddressesInTheCodePageArePushedToInUtf8)
{
    LiveTranscoding layout;
    RtcImage background;
    background.url = "http://127.0.0.1:9/\xD6";
    layout.backgroundImage = &background;
    EXPECT_EQ(engine_->setLiveTranscoding(layout), -ERR_INVALID_ARGUMENT);
    layout.backgroundImage = nullptr;
    ASSERT_EQ(engine_->setLiveTranscoding(layout), 0);

    const std::string base = "rtmp://127.0.0.1:" + std::to_string(tvtest::FreeLoopbackPort());
    Publish(base + "/\xB5\xBC\xB2\xA5\xCC\xA8/x"); // 导播台 in GBK
    EXPECT_NE(WaitForLog("cannot connect").find(base + "/导播台/***: cannot connect"), std::string::npos);

    const std::string broken = base + "/live/\xD6";
    ASSERT_EQ(engine_->addPublishStreamUrl(broken.c_str(), true), 0);
    ASSERT_TRUE(sim_->WaitIdle());
    EXPECT_EQ(handler_.Answers().back(), broken + " 2");
    engine_->release(true);
    engine_ = nullptr;
}

} // namespace
