#pragma once
// The media-file source of layer type 3. Nothing in the application creates one; the layer
// operations release it (Uninit) and read its video size. It owns its FFmpeg objects, its
// picture and its decode thread, and frees each of them on the last use.
#include <QImage>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

struct AVCodecContext;
struct AVFormatContext;
struct SwsContext;

class CShareMedia {
public:
    CShareMedia() = default;
    virtual ~CShareMedia();
    CShareMedia(const CShareMedia&) = delete;
    CShareMedia& operator=(const CShareMedia&) = delete;

    // Ends one use; on the last one stops the decode thread and frees the codec, the input, the
    // converter, the picture buffer and the bitmap (each only when present) and reports true.
    bool Uninit();
    int GetWidth() const;
    int GetHeight() const;

private:
    void sub_ref() { --useCount_; }

    std::atomic<bool> running_{false};
    std::thread decodeThread_;
    AVCodecContext* codec_ = nullptr;
    AVFormatContext* format_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::uint8_t* picture_ = nullptr;
    std::unique_ptr<QImage> bitmap_;
    int useCount_ = 1;
};

// Created once at start-up and kept in a global; it only holds a flag.
struct av_helper {
    bool flag = false;
};
