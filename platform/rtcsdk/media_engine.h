#pragma once
// The media interface of the RTC engine (queryInterface AGORA_IID_MEDIA_ENGINE): raw video
// frames handed to a registered observer.
#include <cstdint>

#include "platform/rtcsdk/rtc_base.h"

namespace agora {
namespace media {

enum VIDEO_FRAME_TYPE {
    FRAME_TYPE_YUV420 = 0, // planar I420: Y, then U and V at half width and height (rounded up)
};

// One picture, valid only during the callback that receives it. Rows of each plane are
// stride bytes apart; strides may be larger than the plane's width.
struct VideoFrame {
    VIDEO_FRAME_TYPE type = FRAME_TYPE_YUV420;
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
    void* yBuffer = nullptr;
    void* uBuffer = nullptr;
    void* vBuffer = nullptr;
    int rotation = 0;
    std::int64_t renderTimeMs = 0;
};

class IVideoFrameObserver {
public:
    // The locally captured picture; return true to let it pass.
    virtual bool onCaptureVideoFrame(VideoFrame& videoFrame) = 0;
    // A remote user's decoded picture, on the engine's render thread.
    virtual bool onRenderVideoFrame(rtc::uid_type uid, VideoFrame& videoFrame) = 0;
    virtual ~IVideoFrameObserver() { }
};

class IMediaEngine {
public:
    virtual void release() = 0;
    // Replaces the observer (null: none). Returns once no callback to the previous observer is
    // running, so the previous observer may be destroyed right afterwards. Never call it from
    // the observer's own callbacks with a view to destroying that observer.
    virtual int registerVideoFrameObserver(IVideoFrameObserver* observer) = 0;

protected:
    virtual ~IMediaEngine() { }
};

} // namespace media
} // namespace agora
