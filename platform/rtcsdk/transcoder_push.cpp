/*
 * Runs one background thread per pushed address. Each thread repeatedly takes the engine's
 * transcoding layout, paints it into YUV 4:2:0 frames and sends them through a libav encoder and
 * FLV muxer. TranscoderPush::Run loops over Stream sessions. Each session derives a StreamFormat
 * from the layout, composes the background once, opens a StreamOutput and then paces frames at the
 * layout's rate, copying the background and painting guest regions over it. A format change ends
 * the session with Restart, a failure is logged once and retried after a pause, and a stop request
 * wakes any sleep and interrupts libav I/O. TranscoderPushes keeps running pushes in a map keyed
 * by address, and keeps stopped ones in a list that is destroyed, and so joined, outside its
 * mutex.
 */
#include "platform/rtcsdk/transcoder_push.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <set>
#include <thread>

#include <QColor>
#include <QImage>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/net/transport.h"
#include "platform/net/url.h"
#include "platform/rtcsdk/guest_picture.h"

namespace rtcsim {
namespace detail {

using agora::rtc::LiveTranscoding;
using agora::rtc::TranscodingUser;

namespace {

using Clock = std::chrono::steady_clock;

// Pause between a failed session and the next try; the failure log line quotes it.
constexpr int kRetrySeconds = 3;
// Both bounds are even, so clamping and then clearing the low bit always stays within 16..4096.
constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;
// Used when the layout's rate is not positive; through FormatOf it also makes the default GOP 30
// frames.
constexpr int kDefaultFps = 15;
constexpr int kMaxFps = 60;
constexpr int kDefaultKbps = 400;

// What the encoder is opened with; a layout asking for anything else restarts the stream.
struct StreamFormat {
    int width = 0;
    int height = 0;
    int fps = 0;
    int kbps = 0;
    // Keyframe interval in frames.
    int gop = 0;

    // Every field takes part, so a change of GOP alone also ends the session with Restart.
    bool operator==(const StreamFormat& other) const
    {
        return width == other.width && height == other.height && fps == other.fps && kbps == other.kbps &&
               gop == other.gop;
    }
};

// Clamps first, then clears the lowest bit so the half-size chroma planes divide evenly: 641
// becomes 640, 5 becomes 16, 5000 becomes 4096.
int EvenSide(int side) { return std::clamp(side, kMinSide, kMaxSide) & ~1; }

// Non-positive rate, bitrate and GOP take defaults. For example, videoFramerate 0 and videoGop 0
// give 15 fps with a GOP of 30, and videoFramerate 120 is capped to 60 with a GOP of 120.
StreamFormat FormatOf(const LiveTranscoding& layout)
{
    StreamFormat format;
    format.width = EvenSide(layout.width);
    format.height = EvenSide(layout.height);
    format.fps = layout.videoFramerate > 0 ? std::min(layout.videoFramerate, kMaxFps) : kDefaultFps;
    format.kbps = layout.videoBitrate > 0 ? layout.videoBitrate : kDefaultKbps;
    format.gop = layout.videoGop > 0 ? layout.videoGop : 2 * format.fps;
    return format;
}

// Compares every layout input that ComposeBackground reads, so the background frame is recomposed
// only when one of them changes; users are not compared.
bool SameBackground(const TranscodingCopy& a, const TranscodingCopy& b)
{
    return a.layout.backgroundColor == b.layout.backgroundColor && a.hasBackground == b.hasBackground &&
           a.backgroundUrl == b.backgroundUrl && a.background.x == b.background.x && a.background.y == b.background.y &&
           a.background.width == b.background.width && a.background.height == b.background.height;
}

// Turns a negative libav error code into text for the failure reasons.
std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A YUV 4:2:0 picture of that size; null when out of memory.
FramePtr NewPicture(int width, int height)
{
    // On any failure the unique_ptr frees the partly made frame; alignment 0 lets libav choose the
    // buffer alignment.
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    return av_frame_get_buffer(frame.get(), 0) < 0 ? nullptr : std::move(frame);
}

// The picture at a background address, null when it cannot be had (why in error).
QImage FetchPicture(const std::string& url, std::string& error)
{
    // The connect, I/O and total limits keep the fetch to about four seconds, which bounds how
    // long it can delay a stop.
    net::HttpRequest request;
    request.url = url;
    request.connectTimeoutMs = 1000;
    request.ioTimeoutMs = 2000;
    request.totalTimeoutMs = 4000;
    const net::HttpResponse reply = net::Perform(request);
    // A negative status is a transport failure whose text is in reply.error; any other non-200
    // status is reported by its number.
    if (reply.status != 200) {
        error = reply.status < 0 ? reply.error : "status " + std::to_string(reply.status);
        return QImage();
    }
    QImage picture;
    // Qt detects the image format from the bytes; on failure the returned picture stays null and
    // error is set.
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(reply.body.data()), static_cast<int>(reply.body.size())))
        error = "not a picture";
    return picture;
}

// The layout's background colour with the picture (may be null) scaled into its rectangle.
FramePtr ComposeBackground(const TranscodingCopy& layout, const QImage& picture, const StreamFormat& format)
{
    // A packed RGB888 canvas, so its rows can go to swscale as RGB24 unchanged.
    QImage canvas(format.width, format.height, QImage::Format_RGB888);
    if (canvas.isNull())
        return nullptr;
    const unsigned colour = layout.layout.backgroundColor;
    // The colour is read as 0xRRGGBB and the top byte is ignored; for example 0x336699 fills with
    // red 0x33, green 0x66 and blue 0x99.
    canvas.fill(QColor((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff));
    const agora::rtc::RtcImage& area = layout.background;
    // drawImage scales the whole picture into the rectangle, and QPainter clips any part that
    // falls outside the canvas.
    if (layout.hasBackground && !picture.isNull() && area.width > 0 && area.height > 0) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(area.x, area.y, area.width, area.height), picture);
    }
    FramePtr frame = NewPicture(format.width, format.height);
    // Source and destination sizes match, so only the pixel format changes.
    SwsContext* convert = sws_getContext(format.width, format.height, AV_PIX_FMT_RGB24, format.width, format.height,
                                         AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // sws_freeContext accepts null, so one branch covers either allocation failing.
    if (!frame || !convert) {
        sws_freeContext(convert);
        return nullptr;
    }
    const std::uint8_t* rows[] = {canvas.constBits()};
    // bytesPerLine may include row padding, so the stride is passed explicitly rather than assumed
    // as width times 3.
    const int strides[] = {static_cast<int>(canvas.bytesPerLine())};
    sws_scale(convert, rows, strides, 0, format.height, frame->data, frame->linesize);
    sws_freeContext(convert);
    return frame;
}

// The user's region, clipped to the frame, in its guest's colour.
void PaintRegion(AVFrame* frame, const TranscodingUser& user)
{
    // Clamping in 64 bits keeps x + width from overflowing int. For example, x = -20 and width 100
    // on a 640-wide frame give left 0 and right 80.
    const auto clip = [](long long value, int limit) { return static_cast<int>(std::clamp(value, 0LL, 0LL + limit)); };
    const int left = clip(user.x, frame->width);
    const int top = clip(user.y, frame->height);
    const int right = clip(0LL + user.x + user.width, frame->width);
    const int bottom = clip(0LL + user.y + user.height, frame->height);
    // A region of zero area, or one wholly outside the frame, paints nothing.
    if (right <= left || bottom <= top)
        return;
    const YuvColor colour = GuestPictureColor(user.uid);
    const auto fill = [frame](int plane, int x0, int y0, int x1, int y1, std::uint8_t value) {
        const int stride = frame->linesize[plane];
        FillBlock(frame->data[plane] + static_cast<std::ptrdiff_t>(y0) * stride + x0, stride, x1 - x0, y1 - y0, value);
    };
    fill(0, left, top, right, bottom, colour.y);
    // Chroma is half size in each direction: left and top round down while right and bottom round
    // up, so odd edges are covered. Left 3 and right 7 fill chroma columns 1 to 3, which span luma
    // columns 2 to 7.
    fill(1, left / 2, top / 2, (right + 1) / 2, (bottom + 1) / 2, colour.u);
    fill(2, left / 2, top / 2, (right + 1) / 2, (bottom + 1) / 2, colour.v);
}

// The layout's users that are guests of the engine, lowest z-order first.
void PaintUsers(AVFrame* frame, const std::vector<TranscodingUser>& users, const std::vector<uid_type>& guests)
{
    // Users whose uid is not among the engine's guests are not painted at all.
    std::vector<TranscodingUser> shown;
    for (const TranscodingUser& user : users) {
        if (std::find(guests.begin(), guests.end(), user.uid) != guests.end())
            shown.push_back(user);
    }
    // A stable sort keeps layout order among equal zOrder, so of two equal entries the later one
    // is painted over the earlier.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const TranscodingUser& a, const TranscodingUser& b) { return a.zOrder < b.zOrder; });
    for (const TranscodingUser& user : shown)
        PaintRegion(frame, user);
}

// Prefers libx264 by name and falls back to the FLV1 encoder, which FLV can carry; returns null
// when neither exists, and OpenEncoder reports that.
const AVCodec* ChooseEncoder()
{
    if (const AVCodec* h264 = avcodec_find_encoder_by_name("libx264"))
        return h264;
    return avcodec_find_encoder(AV_CODEC_ID_FLV1);
}

// One connection: the encoder and the FLV muxer writing to the address.
class StreamOutput {
public:
    StreamOutput() = default;
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;
    ~StreamOutput();

    // Opens the encoder, connects and writes the stream's header; false with the reason.
    bool Open(const std::string& url, const StreamFormat& format, const AVIOInterruptCB& interrupt, std::string& error);
    // Encodes the frame and sends every packet the encoder gives back; false with the reason.
    bool Send(AVFrame* frame, std::string& error);
    const char* EncoderName() const { return encoder_->codec->name; }

private:
    bool OpenEncoder(const StreamFormat& format, std::string& error);

    // All four are owned here and freed by the destructor, whichever step Open reached before
    // failing.
    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    // The trailer is written only after a written header.
    bool headerWritten_ = false;
};

// Undoes, in reverse order, whatever Open got to: trailer, connection, muxer, encoder and packet.
StreamOutput::~StreamOutput()
{
    if (headerWritten_)
        av_write_trailer(muxer_);
    if (muxer_) {
        avio_closep(&muxer_->pb);
        avformat_free_context(muxer_);
    }
    avcodec_free_context(&encoder_);
    av_packet_free(&packet_);
}

// Reads muxer_->oformat, so Open calls it only after the muxer is allocated.
bool StreamOutput::OpenEncoder(const StreamFormat& format, std::string& error)
{
    const AVCodec* codec = ChooseEncoder();
    encoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!encoder_) {
        error = "no video encoder";
        return false;
    }
    encoder_->width = format.width;
    encoder_->height = format.height;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    // A time base of 1/fps makes each pts a frame count; Stream sets pts to the frame index.
    encoder_->time_base = AVRational{1, format.fps};
    encoder_->framerate = AVRational{format.fps, 1};
    encoder_->bit_rate = format.kbps * 1000LL;
    encoder_->gop_size = format.gop;
    // With no B-frames, decode order equals presentation order.
    encoder_->max_b_frames = 0;
    // FLV asks for global headers, so the encoder puts its parameter sets in extradata for the
    // stream header.
    if (muxer_->oformat->flags & AVFMT_GLOBALHEADER)
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // These are x264 options and are set only for H.264; the FLV1 encoder is opened with none.
    if (codec->id == AV_CODEC_ID_H264) {
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "threads", "2", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
    }
    const int result = avcodec_open2(encoder_, codec, &options);
    // avcodec_open2 removes the entries it used; whatever is left is freed on both outcomes.
    av_dict_free(&options);
    if (result < 0) {
        error = "encoder " + std::string(codec->name) + " refused the format (" + AvError(result) + ")";
        return false;
    }
    return true;
}

bool StreamOutput::Open(const std::string& url, const StreamFormat& format, const AVIOInterruptCB& interrupt,
                        std::string& error)
{
    // If either allocation fails, the destructor frees whichever one succeeded.
    if (avformat_alloc_output_context2(&muxer_, nullptr, "flv", nullptr) < 0 || !(packet_ = av_packet_alloc())) {
        error = "out of memory";
        return false;
    }
    // The interrupt callback lets blocking muxer writes return soon after stop_ is set.
    muxer_->interrupt_callback = interrupt;
    if (!OpenEncoder(format, error))
        return false;
    stream_ = avformat_new_stream(muxer_, nullptr);
    // The parameters are copied after the encoder is opened, so they include its extradata.
    if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0) {
        error = "out of memory";
        return false;
    }
    // This is only a request: avformat_write_header may replace the stream's time base (FLV uses
    // milliseconds), which is why Send rescales.
    stream_->time_base = encoder_->time_base;
    // The same interrupt callback also lets the connect step abort on stop.
    int result = avio_open2(&muxer_->pb, url.c_str(), AVIO_FLAG_WRITE, &interrupt, nullptr);
    if (result < 0) {
        error = "cannot connect (" + AvError(result) + ")";
        return false;
    }
    result = avformat_write_header(muxer_, nullptr);
    if (result < 0) {
        error = "the stream was refused (" + AvError(result) + ")";
        return false;
    }
    // From here on the destructor writes the trailer.
    headerWritten_ = true;
    return true;
}

// Drains every packet that the frame produces. EAGAIN means the encoder wants the next frame and
// counts as success; any other negative result from encoding or writing leaves the loop as a
// failure.
bool StreamOutput::Send(AVFrame* frame, std::string& error)
{
    int result = avcodec_send_frame(encoder_, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(encoder_, packet_);
        if (result == AVERROR(EAGAIN))
            return true;
        if (result < 0)
            break;
        // Converts from frames to the stream's base; for example, pts 30 at 15 fps becomes 2000 in
        // a 1/1000 base.
        av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // av_interleaved_write_frame takes the packet's data and blanks it, so packet_ can be
        // reused on the next pass.
        result = av_interleaved_write_frame(muxer_, packet_);
    }
    error = "the connection ended (" + AvError(result) + ")";
    return false;
}

// Lower libav levels are more severe; anything milder than a warning reads as info, and
// LibavMessage passes no level above info.
const char* LibavLevelName(int level)
{
    if (level <= AV_LOG_FATAL)
        return "fatal";
    if (level <= AV_LOG_ERROR)
        return "error";
    return level <= AV_LOG_WARNING ? "warning" : "info";
}

// What a libav message names its sender by: "libx264", "flv", "rtmp", "tcp".
std::string LibavSender(void* context)
{
    // libav log contexts begin with a pointer to their AVClass; a null context or a missing
    // item_name gives "libav".
    const AVClass* type = context ? *static_cast<const AVClass**>(context) : nullptr;
    return type && type->item_name ? type->item_name(context) : "libav";
}

// libav's log callback: its format is a printf format, its arguments a va_list.
void RouteLibavMessage(void* context, int level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

} // namespace

// One push: its thread runs Run from construction until it is stopped. The destructor requests the
// stop and joins the thread, so destroying a push blocks until its current blocking step returns.
class TranscoderPush {
public:
    TranscoderPush(const std::string& url, Simulator& engine, ParameterStore& log)
        : url_(url), shown_(net::MaskPushAddress(url)), engine_(engine), log_(log)
    {
        // Network init and installing the log callback happen once per process, on the first push
        // built.
        static std::once_flag libav;
        std::call_once(libav, [] {
            avformat_network_init();
            av_log_set_callback(&RouteLibavMessage);
        });
        // The thread starts in the body, after every member Run uses has been constructed.
        thread_ = std::thread([this] { Run(); });
    }
    ~TranscoderPush()
    {
        RequestStop();
        thread_.join();
    }
    TranscoderPush(const TranscoderPush&) = delete;
    TranscoderPush& operator=(const TranscoderPush&) = delete;

    // stop_ is set under the mutex before the notify, so SleepUntil cannot test its predicate,
    // miss the change and then wait out the full time.
    void RequestStop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
    }
    // Set by the thread as its last step; ForgetEnded uses it to pick pushes whose destruction
    // will not wait long.
    bool Ended() const { return ended_; }

    // A message of libav made on this push's thread (see RouteLibavMessage).
    void LibavMessage(void* context, int level, const char* format, va_list args) __attribute__((format(printf, 4, 0)));

private:
    // Restart reconnects at once with the new format, Failed is logged and retried after
    // kRetrySeconds, and Stopped ends Run.
    enum class SessionEnd { Stopped, Restart, Failed };

    void Run();
    // One connection, until it ends; lastReason is cleared once it is made.
    SessionEnd Stream(std::string& reason, std::string& lastReason);
    FramePtr Background(const TranscodingCopy& layout, const StreamFormat& format);
    bool SleepUntil(Clock::time_point when); // false once asked to stop
    // libav polls this during blocking I/O; returning 1 makes the call give up.
    static int Interrupted(void* push) { return static_cast<TranscoderPush*>(push)->stop_ ? 1 : 0; }
    void LogLibavLine(const std::string& line);

    const std::string url_;
    const std::string shown_; // for the log
    Simulator& engine_;
    ParameterStore& log_;
    // Atomic because the owner's thread, Run and the libav interrupt callback all read or write
    // it.
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    // Kept across sessions, so a background address is fetched only when it changes; a failed
    // fetch stays cached as a null picture until then.
    std::string pictureUrl_; // the last background address fetched, and its picture
    QImage picture_;
    // libav's message being put together (it may come in pieces), by whom and at what level,
    // and the lines logged since the push last connected. Used on the push's thread only.
    std::string libavLine_;
    std::string libavSender_;
    int libavLevel_ = AV_LOG_INFO;
    std::set<std::string> libavLogged_;
    std::thread thread_;
};

namespace {

// Non-null only on a push's thread, while Run is between its first and last step.
thread_local TranscoderPush* tPushOfThread = nullptr;

// libav's log callback for the whole process, installed by the first push: a message made on a
// push's thread (its encoder's, muxer's, connection's) goes to the engine's log; any other
// thread's goes where libav sends it by default (standard error, at libav's level).
void RouteLibavMessage(void* context, int level, const char* format, va_list args)
{
    // A message made on a push's thread goes to that push; any other thread's takes libav's
    // default output.
    if (TranscoderPush* push = tPushOfThread)
        push->LibavMessage(context, level, format, args);
    else
        av_log_default_callback(context, level, format, args);
}

} // namespace

void TranscoderPush::LibavMessage(void* context, int level, const char* format, va_list args)
{
    // Verbose and debug messages are dropped.
    if (level > AV_LOG_INFO)
        return;
    char text[4096];
    // Output longer than the buffer is cut by vsnprintf.
    std::vsnprintf(text, sizeof text, format, args);
    // A line's sender and level come from its first piece.
    if (libavLine_.empty()) {
        libavSender_ = LibavSender(context);
        libavLevel_ = level;
    }
    libavLine_ += text;
    // Logs each complete line and keeps the rest; for example, the pieces "a" and then "b\nc" log
    // "ab" and keep "c" for later.
    for (std::size_t end; (end = libavLine_.find('\n')) != std::string::npos;) {
        LogLibavLine(libavLine_.substr(0, end));
        libavLine_.erase(0, end + 1);
    }
}

// One line of libav as the engine's log shows it: every word that may be an address masked, and
// only once until the push connects again, as its own failures are (a push that cannot connect
// opens its encoder at every try, and the encoder says the same each time).
void TranscoderPush::LogLibavLine(const std::string& line)
{
    // Skips blank lines, including the final flush in Run when nothing is pending.
    if (line.empty())
        return;
    const std::string entry = libavSender_ + " " + LibavLevelName(libavLevel_) + ": " + net::MaskAddressesIn(line);
    // The set removes repeats; Stream clears it once a connection is made.
    if (libavLogged_.insert(entry).second)
        log_.WriteLog("push to %s: %s", shown_.c_str(), entry.c_str());
}

void TranscoderPush::Run()
{
    // Set first, so libav messages from every session are routed to this push.
    tPushOfThread = this;
    std::string lastReason; // a failure is logged once until it changes or the push connects
    while (!stop_) {
        std::string reason;
        // Restart and Stopped loop again at once; a failure that happens while stopping skips both
        // the log and the pause.
        if (Stream(reason, lastReason) == SessionEnd::Failed && !stop_) {
            if (reason != lastReason)
                log_.WriteLog("push to %s: %s; trying again every %d s", shown_.c_str(), reason.c_str(), kRetrySeconds);
            lastReason = reason;
            // The return value is not needed, since the loop condition tests stop_ again.
            SleepUntil(Clock::now() + std::chrono::seconds(kRetrySeconds));
        }
    }
    // Flushes a final piece of libav output that never got its newline.
    LogLibavLine(libavLine_); // a last piece without its line end
    tPushOfThread = nullptr;
    // The last step, so a push reported as ended has nothing left to do; destroying it only joins
    // a thread that is returning.
    ended_ = true;
}

TranscoderPush::SessionEnd TranscoderPush::Stream(std::string& reason, std::string& lastReason)
{
    // A snapshot of the layout; the format and background for the whole session come from it.
    TranscodingCopy layout = engine_.Transcoding();
    const StreamFormat format = FormatOf(layout.layout);
    FramePtr background = Background(layout, format);
    FramePtr frame = NewPicture(format.width, format.height);
    if (!background || !frame) {
        reason = "out of memory";
        return SessionEnd::Failed;
    }
    StreamOutput output;
    if (!output.Open(url_, format, AVIOInterruptCB{&TranscoderPush::Interrupted, this}, reason))
        return stop_ ? SessionEnd::Stopped : SessionEnd::Failed;
    log_.WriteLog("push to %s: %dx%d, %d fps, %d kbps, %s", shown_.c_str(), format.width, format.height, format.fps,
                  format.kbps, output.EncoderName());
    // A successful connection resets the repeat checks, so later failures and libav lines are
    // logged again.
    lastReason.clear();
    libavLogged_.clear();
    // Integer microseconds: at 15 fps the period is 66666 µs.
    const auto period = std::chrono::microseconds(1000000 / format.fps);
    // The first frame is due at once.
    Clock::time_point due = Clock::now();
    for (std::int64_t index = 0;; ++index) {
        if (!SleepUntil(due))
            return SessionEnd::Stopped;
        TranscodingCopy current = engine_.Transcoding();
        // Size, rate, bitrate or GOP changed: the encoder must be reopened, so the session ends.
        if (!(FormatOf(current.layout) == format))
            return SessionEnd::Restart;
        // Recomposed only when its inputs change; a new address is fetched here, on this thread,
        // between frames.
        if (!SameBackground(layout, current))
            background = Background(current, format);
        layout = std::move(current);
        // The encoder may still hold a reference to the last frame's buffers, so the frame is made
        // writable before the background is copied in and painted over.
        if (!background || av_frame_make_writable(frame.get()) < 0 ||
            av_frame_copy(frame.get(), background.get()) < 0) {
            reason = "out of memory";
            return SessionEnd::Failed;
        }
        PaintUsers(frame.get(), layout.users, engine_.Guests());
        // pts counts frames, matching the encoder's 1/fps time base.
        frame->pts = index;
        if (!output.Send(frame.get(), reason))
            return stop_ ? SessionEnd::Stopped : SessionEnd::Failed;
        due += period;
        // A stall of more than a second resets the schedule; otherwise a 3 s stall at 15 fps would
        // be followed by about 45 frames sent back to back.
        if (Clock::now() - due > std::chrono::seconds(1))
            due = Clock::now(); // fell behind: go on from now instead of sending a burst
    }
}

FramePtr TranscoderPush::Background(const TranscodingCopy& layout, const StreamFormat& format)
{
    // Fetches only when the layout has a background and names a different address than the cached
    // one; it always composes.
    if (layout.hasBackground && layout.backgroundUrl != pictureUrl_) {
        pictureUrl_ = layout.backgroundUrl;
        std::string error;
        picture_ = FetchPicture(pictureUrl_, error);
        if (picture_.isNull())
            log_.WriteLog("push to %s: no background picture (%s)", shown_.c_str(), error.c_str());
    }
    return ComposeBackground(layout, picture_, format);
}

bool TranscoderPush::SleepUntil(Clock::time_point when)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_until returns the predicate's value, true once stop_ is set; so this gives true on a
    // plain timeout and false on a stop.
    return !wake_.wait_until(lock, when, [this] { return stop_.load(); });
}

// ---- TranscoderPushes --------------------------------------------------------------------

TranscoderPushes::TranscoderPushes(Simulator& engine, ParameterStore& log) : engine_(engine), log_(log) { }

// Stops and joins every push before the map and list are destroyed.
TranscoderPushes::~TranscoderPushes() { JoinAll(); }

void TranscoderPushes::Start(const std::string& url)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // First reaps pushes whose threads have already returned, so destroying them does not block
    // while the mutex is held.
    ForgetEnded();
    // An address that already has a running push is left as it is.
    if (running_.count(url) == 0)
        running_[url] = std::make_unique<TranscoderPush>(url, engine_, log_);
}

void TranscoderPushes::Stop(const std::string& url)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = running_.find(url);
    if (it == running_.end())
        return;
    // Moved to ending_ rather than destroyed, because destroying it would join its thread while
    // mutex_ is held; an unknown address is ignored.
    it->second->RequestStop();
    ending_.push_back(std::move(it->second));
    running_.erase(it);
}

void TranscoderPushes::StopAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Each unique_ptr is moved out, leaving null entries that clear then removes.
    for (auto& [url, push] : running_) {
        push->RequestStop();
        ending_.push_back(std::move(push));
    }
    running_.clear();
}

void TranscoderPushes::JoinStopped()
{
    std::vector<std::unique_ptr<TranscoderPush>> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list is swapped out under the mutex and destroyed after it is released, so the joins
        // do not block Start or Stop.
        ending.swap(ending_);
    }
    ending.clear(); // each waits for its thread
}

void TranscoderPushes::JoinAll()
{
    StopAll();
    JoinStopped();
}

void TranscoderPushes::ForgetEnded()
{
    // Only pushes whose Ended is true are erased; their destructors join threads that have already
    // finished Run.
    ending_.erase(std::remove_if(ending_.begin(), ending_.end(), [](const auto& push) { return push->Ended(); }),
                  ending_.end());
}

} // namespace detail
} // namespace rtcsim
