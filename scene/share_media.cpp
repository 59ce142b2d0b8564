/*
 * Tears down the media source. The destructor stops and joins the decode thread. Uninit drops one
 * use and, once none remain, joins the thread and releases the decoder, the input, the scaler, the
 * picture buffer and the bitmap before reporting true. The size getters read the decoder context.
 */
#include "scene/share_media.h"

#include "core/log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

CShareMedia::~CShareMedia()
{
    // A decode thread must never outlive the object it works on.
    running_ = false;
    if (decodeThread_.joinable())
        decodeThread_.join();
}

bool CShareMedia::Uninit()
{
    WRITE_LOG(LOG_INFO, "CShareMedia::Uninit begin");
    sub_ref();
    // A count still above zero after this use means others hold the source, so nothing is freed
    // and false is returned.
    if (useCount_ > 0)
        return false;

    // The thread is stopped before the codec and the input are freed, since it may still be
    // reading them.
    if (decodeThread_.joinable()) {
        WRITE_LOG(LOG_INFO, "CShareMedia::Uninit WaitForSingleObject");
        running_ = false;
        decodeThread_.join();
    }
    if (codec_) {
        WRITE_LOG(LOG_INFO, "CShareMedia::Uninit avcodec_close");
        avcodec_free_context(&codec_);
    }
    if (format_) {
        WRITE_LOG(LOG_INFO, "CShareMedia::Uninit avformat_close_input");
        avformat_close_input(&format_);
    }
    if (format_) {
        WRITE_LOG(LOG_INFO, "CShareMedia::Uninit avformat_free_context");
        avformat_free_context(format_);
        format_ = nullptr;
    }
    if (scaler_) {
        WRITE_LOG(LOG_INFO, "CShareMedia::Uninit sws_freeContext");
        sws_freeContext(scaler_);
        scaler_ = nullptr;
    }
    if (picture_) {
        WRITE_LOG(LOG_INFO, "CShareMedia::Uninit avpicture_free");
        av_freep(&picture_);
    }
    if (bitmap_) {
        WRITE_LOG(LOG_INFO, "CShareMedia::Uninit ::DeleteObject(m_bitmap)");
        bitmap_.reset();
    }
    WRITE_LOG(LOG_INFO, "CShareMedia::Uninit end");
    return true;
}

// avcodec_free_context nulls codec_, so after a successful Uninit both sizes read 0.
int CShareMedia::GetWidth() const { return codec_ ? codec_->width : 0; }

int CShareMedia::GetHeight() const { return codec_ ? codec_->height : 0; }
