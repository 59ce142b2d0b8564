#include "scene/video_frame_observer.h"

#include <algorithm>
#include <cstring>

#include "core/setting.h"
#include "platform/os/codepage.h"
#include "protocol/business.h"

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

// Pictures larger than this on either side are not held (a broken size must not make us
// allocate gigabytes).
constexpr int kMaxSide = 8192;

bool IsHoldableSize(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// The frame's planes cover its own size: every row of each plane lies inside its stride.
bool HasUsablePlanes(const agora::media::VideoFrame& frame)
{
    const int chromaWidth = (frame.width + 1) / 2;
    return frame.type == agora::media::FRAME_TYPE_YUV420 && frame.yBuffer && frame.uBuffer && frame.vBuffer &&
           frame.yStride >= frame.width && frame.uStride >= chromaWidth && frame.vStride >= chromaWidth;
}

// Bicubic without filters. The scaler's fast same-size path converts rows in blocks of 8 pixels:
// for a width that is a multiple of 8 (every usual video width) it converts exactly the picture,
// several times faster than the exact path. For any other width it would leave the last pixels
// of each row unconverted and read up to 7 bytes past a frame's last row, so accurate rounding
// keeps those widths on the exact path.
int ConverterFlags(int width) { return width % 8 == 0 ? SWS_BICUBIC : SWS_BICUBIC | SWS_ACCURATE_RND; }

void FreePictureBuffer(void* buffer) { av_free(buffer); }

// A black BGR picture whose rows the scaler may write in whole vector chunks: the stride is
// rounded up and the buffer has slack after the last row, so nothing is written outside it.
QImage MakePicture(int width, int height)
{
    const int stride = (width * 3 + 63) & ~63;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height + 1) + 64;
    auto* buffer = static_cast<std::uint8_t*>(av_mallocz(size));
    if (!buffer)
        return QImage();
    return QImage(buffer, width, height, stride, QImage::Format_BGR888, FreePictureBuffer, buffer);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// UserVideoEntry

UserVideoEntry::UserVideoEntry(std::uint32_t userId, int w, int h) : uid(userId), width_(w), height_(h)
{
    MakeBuffers();
}

UserVideoEntry::~UserVideoEntry() { FreeBuffers(); }

void UserVideoEntry::GetSize(int* outWidth, int* outHeight)
{
    std::lock_guard<std::mutex> guard(lock_);
    *outWidth = width_;
    *outHeight = height_;
}

QImage UserVideoEntry::CopyPicture()
{
    std::lock_guard<std::mutex> guard(lock_);
    return bitmap_.copy();
}

void UserVideoEntry::MakeBuffers()
{
    FreeBuffers();
    if (!IsHoldableSize(width_, height_))
        return;
    converter_ = sws_getContext(width_, height_, AV_PIX_FMT_YUV420P, width_, height_, AV_PIX_FMT_BGR24,
                                ConverterFlags(width_), nullptr, nullptr, nullptr);
    if (!converter_)
        return;
    bitmap_ = MakePicture(width_, height_);
    converted_ = MakePicture(width_, height_);
    if (bitmap_.isNull() || converted_.isNull()) {
        FreeBuffers();
        return;
    }
    // Both are written through these pointers, never through bits(), which would detach an image
    // from its padded buffer while a reader holds a copy.
    pixels_ = const_cast<std::uint8_t*>(static_cast<const QImage&>(bitmap_).constBits());
    convertedPixels_ = const_cast<std::uint8_t*>(static_cast<const QImage&>(converted_).constBits());
}

void UserVideoEntry::FreeBuffers()
{
    sws_freeContext(converter_);
    converter_ = nullptr;
    pixels_ = nullptr;
    convertedPixels_ = nullptr;
    bitmap_ = QImage();
    converted_ = QImage();
}

bool UserVideoEntry::Convert(const agora::media::VideoFrame& frame)
{
    if (!converter_ || !pixels_ || frame.width != bitmap_.width() || frame.height != bitmap_.height() ||
        !HasUsablePlanes(frame))
        return false;
    const std::uint8_t* const source[4] = {static_cast<const std::uint8_t*>(frame.yBuffer),
                                           static_cast<const std::uint8_t*>(frame.uBuffer),
                                           static_cast<const std::uint8_t*>(frame.vBuffer), nullptr};
    const int sourceStrides[4] = {frame.yStride, frame.uStride, frame.vStride, 0};
    const int stride = static_cast<int>(bitmap_.bytesPerLine());
    std::uint8_t* const target[4] = {convertedPixels_, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {stride, 0, 0, 0};
    sws_scale(converter_, source, sourceStrides, 0, frame.height, target, targetStrides);

    // Into the picture from the first row that differs; a frame that leaves it as it is is no
    // new frame to its readers (the first frame always is).
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 3;
    std::lock_guard<std::mutex> guard(lock_);
    int row = 0;
    if (frameSerial_.load() != 0) {
        while (row < frame.height &&
               std::memcmp(pixels_ + static_cast<std::ptrdiff_t>(row) * stride,
                           convertedPixels_ + static_cast<std::ptrdiff_t>(row) * stride, rowBytes) == 0)
            ++row;
        if (row == frame.height)
            return true;
    }
    const std::size_t offset = static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    std::memcpy(pixels_ + offset, convertedPixels_ + offset,
                static_cast<std::size_t>(stride) * static_cast<std::size_t>(frame.height - row));
    ++frameSerial_;
    return true;
}

// ---------------------------------------------------------------------------------------------
// CVideoFrameObserver

CVideoFrameObserver::~CVideoFrameObserver()
{
    for (UserVideoEntry* entry : entries_)
        delete entry;
    delete local_;
}

bool CVideoFrameObserver::onCaptureVideoFrame(agora::media::VideoFrame& /*frame*/) { return true; }

bool CVideoFrameObserver::onRenderVideoFrame(agora::rtc::uid_type uid, agora::media::VideoFrame& frame)
{
    std::lock_guard<std::mutex> listGuard(listLock_);
    for (UserVideoEntry* entry : entries_) {
        if (entry->uid != uid)
            continue;
        entry->Convert(frame);
    }
    return true;
}

UserVideoEntry* CVideoFrameObserver::CreateEntry(std::uint32_t uid, int width, int height)
{
    auto* entry = new UserVideoEntry(uid, width, height);
    entry->displayName = LookUpDisplayName(uid);
    return entry;
}

UserVideoEntry* CVideoFrameObserver::FindLocked(std::uint32_t uid) const
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [uid](UserVideoEntry* e) { return e->uid == uid; });
    return it == entries_.end() ? nullptr : *it;
}

void CVideoFrameObserver::AddUser(std::uint32_t uid, int width, int height)
{
    if (FindUser(uid))
        return;
    // Only the UI thread changes the list, so the uid is still absent after the lookup.
    UserVideoEntry* entry = CreateEntry(uid, width, height);
    std::lock_guard<std::mutex> guard(listLock_);
    entries_.push_back(entry);
}

void CVideoFrameObserver::RemoveUser(std::uint32_t uid)
{
    UserVideoEntry* removed = nullptr;
    {
        std::lock_guard<std::mutex> guard(listLock_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [uid](UserVideoEntry* e) { return e->uid == uid; });
        if (it == entries_.end())
            return;
        removed = *it;
        entries_.erase(it);
    }
    // No render callback can reach the entry any more: it was taken out under the list lock.
    delete removed;
}

UserVideoEntry* CVideoFrameObserver::SetLocalUser(std::uint32_t uid, int width, int height)
{
    UserVideoEntry* entry = CreateEntry(uid, width, height);
    delete local_;
    local_ = entry;
    return local_;
}

void CVideoFrameObserver::ResizeUser(std::uint32_t uid, int width, int height)
{
    std::lock_guard<std::mutex> listGuard(listLock_);
    UserVideoEntry* entry = FindLocked(uid);
    if (!entry)
        return;
    std::lock_guard<std::mutex> entryGuard(entry->lock_);
    if (entry->width_ == width && entry->height_ == height)
        return;
    entry->width_ = width;
    entry->height_ = height;
    entry->MakeBuffers();
}

UserVideoEntry* CVideoFrameObserver::FindUser(std::uint32_t uid)
{
    std::lock_guard<std::mutex> guard(listLock_);
    return FindLocked(uid);
}

std::vector<UserVideoEntry*> CVideoFrameObserver::GetUserList()
{
    std::lock_guard<std::mutex> guard(listLock_);
    return std::vector<UserVideoEntry*>(entries_.begin(), entries_.end());
}

bool CVideoFrameObserver::HasUsers()
{
    std::lock_guard<std::mutex> guard(listLock_);
    return !entries_.empty();
}

std::wstring CVideoFrameObserver::LookUpDisplayName(std::uint32_t uid)
{
    CSetting& settings = CSetting::GetInstance();
    business server;
    std::string meeting = os::WideToAnsi(settings.GetMeetingUUID());
    if (meeting.empty()) {
        acl::string error;
        meeting = server.query_meeting_id(os::WideToAnsi(settings.GetMeetingID()).c_str(), error);
    }
    std::wstring name;
    if (!meeting.empty())
        name = server.query_agora_user_name(meeting.c_str(), uid);
    if (uid == static_cast<std::uint32_t>(settings.GetCloudPlayerUID()))
        name = std::to_wstring(uid);
    return name;
}
