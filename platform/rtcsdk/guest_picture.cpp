/*
 * Builds guest pictures: the uid picks a colour, Prepare fills three padded planes with it, and
 * Frame hands out pointers into those planes without copying them.
 */
#include "platform/rtcsdk/guest_picture.h"

#include <algorithm>

#include "platform/rtcsdk/simulator.h"

namespace rtcsim {

YuvColor GuestPictureColor(uid_type uid)
{
    // Unsigned arithmetic wraps, and the offsets keep Y within 40..215 and U, V within 32..223.
    // For example, uid 1 gives Y 93, U 129 and V 33.
    return {static_cast<std::uint8_t>(40 + (uid * 53u) % 176u), static_cast<std::uint8_t>(32 + (uid * 97u) % 192u),
            static_cast<std::uint8_t>(32 + (uid * 193u) % 192u)};
}

namespace detail {

namespace {

// Rounds up to a multiple of 16 and adds 16 more, so every row has padding: width 640 gives 656,
// and chroma width 320 gives 336.
int PaddedStride(int width) { return ((width + 15) & ~15) + 16; }

// rows x stride bytes: value in the first width bytes of each row, its complement after them.
void FillPlane(std::vector<std::uint8_t>& plane, int width, int rows, int stride, std::uint8_t value)
{
    // Filling with the complement first makes the padding differ from the picture's bytes.
    plane.assign(static_cast<std::size_t>(stride) * rows, static_cast<std::uint8_t>(~value));
    FillBlock(plane.data(), stride, width, rows, value);
}

} // namespace

void FillBlock(std::uint8_t* plane, int stride, int width, int rows, std::uint8_t value)
{
    // The row offset is computed as ptrdiff_t so that row * stride does not overflow int.
    for (int row = 0; row < rows; ++row)
        std::fill_n(plane + static_cast<std::ptrdiff_t>(row) * stride, width, value);
}

void GuestPicture::Prepare(agora::rtc::uid_type uid, int width, int height)
{
    if (uid == uid_ && width == width_ && height == height_ && !y_.empty())
        return;
    uid_ = uid;
    width_ = width;
    height_ = height;
    // Chroma planes round up, so a picture of 361 rows has 181 chroma rows.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    yStride_ = PaddedStride(width);
    cStride_ = PaddedStride(chromaWidth);
    const YuvColor colour = GuestPictureColor(uid);
    FillPlane(y_, width, height, yStride_, colour.y);
    FillPlane(u_, chromaWidth, chromaHeight, cStride_, colour.u);
    FillPlane(v_, chromaWidth, chromaHeight, cStride_, colour.v);
}

agora::media::VideoFrame GuestPicture::Frame(std::int64_t renderTimeMs)
{
    agora::media::VideoFrame frame;
    frame.type = agora::media::FRAME_TYPE_YUV420;
    frame.width = width_;
    frame.height = height_;
    frame.yStride = yStride_;
    frame.uStride = cStride_;
    frame.vStride = cStride_;
    frame.yBuffer = y_.data();
    frame.uBuffer = u_.data();
    frame.vBuffer = v_.data();
    frame.renderTimeMs = renderTimeMs;
    return frame;
}

} // namespace detail
} // namespace rtcsim
