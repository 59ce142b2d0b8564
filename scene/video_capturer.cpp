/*
 * Holds a capture format size and a use count starting at one; Release lowers the count and
 * reports true once none remains.
 */
#include "scene/video_capturer.h"

#include "core/log.h"

CVideoCapturer::CVideoCapturer(int formatWidth, int formatHeight) : format_(new Format{formatWidth, formatHeight}) { }

CVideoCapturer::~CVideoCapturer()
{
    Release();
    delete format_;
    format_ = nullptr;
    WRITE_LOG(LOG_DEBUG, "CVideoCapturer deleted");
}

void CVideoCapturer::sub_ref()
{
    --useCount_;
    WRITE_LOG(LOG_DEBUG, "CVideoCapturer sub_ref : %d", useCount_);
}

bool CVideoCapturer::Release()
{
    sub_ref();
    if (useCount_ > 0)
        return false;
    return true;
}

// A capturer built without a size has no format, so both sizes read 0.
int CVideoCapturer::GetWidth() const { return format_ ? format_->width : 0; }

int CVideoCapturer::GetHeight() const { return format_ ? format_->height : 0; }
