#pragma once
// A guest's I420 picture as the simulated engine sends it: one colour per uid, every row
// padded beyond the plane's width with bytes of other values.
#include <cstdint>
#include <vector>

#include "platform/rtcsdk/media_engine.h"

namespace rtcsim {
namespace detail {

// Sets rows x width bytes of a plane, from its first byte on, to value.
void FillBlock(std::uint8_t* plane, int stride, int width, int rows, std::uint8_t value);

class GuestPicture {
public:
    // Refills the planes when uid or size differ from the last call.
    void Prepare(agora::rtc::uid_type uid, int width, int height);
    // A frame over this picture's planes, valid until the next Prepare.
    agora::media::VideoFrame Frame(std::int64_t renderTimeMs);

private:
    agora::rtc::uid_type uid_ = 0;
    int width_ = 0;
    int height_ = 0;
    int yStride_ = 0;
    int cStride_ = 0;
    std::vector<std::uint8_t> y_;
    std::vector<std::uint8_t> u_;
    std::vector<std::uint8_t> v_;
};

} // namespace detail
} // namespace rtcsim
