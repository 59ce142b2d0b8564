#pragma once
// Shared pieces of the scene suites: a canvas host that records what the model posts and sends,
// a message box that records what it would show, source objects that count their deletion,
// small picture files and I420 video frames.
#include <QColor>
#include <QImage>
#include <QString>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/rtcsdk/media_engine.h"
#include "scene/layer_sources.h"
#include "scene/scene_model.h"
#include "scene/shared_source_list.h"
#include "scene/video_capturer.h"
#include "tests/fixtures/temp_dir.h"

namespace scenetest {

struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;
};

inline bool operator==(const Message& a, const Message& b)
{
    return a.msg == b.msg && a.wParam == b.wParam && a.lParam == b.lParam && a.sent == b.sent;
}

class RecordingHost : public ISceneHost {
public:
    SIZE GetClientSize() const override { return size; }
    void Repaint() override { ++repaints; }
    BOOL PostToParent(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({msg, wParam, lParam, false});
        return TRUE;
    }
    LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({msg, wParam, lParam, true});
        return 0;
    }
    int Count(UINT msg) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.msg == msg;
        return n;
    }

    SIZE size{1280, 720};
    int repaints = 0;
    std::vector<Message> messages;
};

class RecordingMessageBox : public ISceneMessageBox {
public:
    int ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        shown.push_back({text, caption, type});
        return 1;
    }
    struct Shown {
        std::wstring text;
        std::wstring caption;
        UINT type;
    };
    std::vector<Shown> shown;
};

// A source that counts how often it is deleted; the further arguments go to its own constructor.
template <typename Source>
struct Counted : Source {
    template <typename... Args>
    explicit Counted(int* deleted, Args&&... args) : Source(std::forward<Args>(args)...), deleted_(deleted)
    {
    }
    ~Counted() override { ++*deleted_; }
    int* deleted_;
};

using CountedImage = Counted<CShareImage>;
using CountedSlideshow = Counted<CCycleImageViewer>;
using CountedCapturer = Counted<CVideoCapturer>;
using CountedShared = Counted<SharedSource>;

// An I420 frame of one colour with padded strides; the padding holds other values, so reading
// past a row or a plane shows up as wrong colours.
struct I420Frame {
    I420Frame(int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v)
        : width(w), height(h), yStride(w + 7), cStride((w + 1) / 2 + 5),
          yPlane(static_cast<std::size_t>(yStride) * h, 0xEE),
          uPlane(static_cast<std::size_t>(cStride) * ((h + 1) / 2), 0x11),
          vPlane(static_cast<std::size_t>(cStride) * ((h + 1) / 2), 0x22)
    {
        for (int row = 0; row < h; ++row)
            std::memset(&yPlane[static_cast<std::size_t>(row) * yStride], y, static_cast<std::size_t>(w));
        for (int row = 0; row < (h + 1) / 2; ++row) {
            std::memset(&uPlane[static_cast<std::size_t>(row) * cStride], u, static_cast<std::size_t>((w + 1) / 2));
            std::memset(&vPlane[static_cast<std::size_t>(row) * cStride], v, static_cast<std::size_t>((w + 1) / 2));
        }
    }

    agora::media::VideoFrame Frame()
    {
        agora::media::VideoFrame frame;
        frame.width = width;
        frame.height = height;
        frame.yStride = yStride;
        frame.uStride = cStride;
        frame.vStride = cStride;
        frame.yBuffer = yPlane.data();
        frame.uBuffer = uPlane.data();
        frame.vBuffer = vPlane.data();
        return frame;
    }

    int width, height, yStride, cStride;
    std::vector<std::uint8_t> yPlane, uPlane, vPlane;
};

// A PNG of one colour in the folder; its wide path, or an empty path when it cannot be written.
inline std::wstring MakePicture(const tvtest::TempDir& dir, const std::string& name, int width, int height,
                                QColor colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(QString::fromStdString(dir.file(name)), "PNG"))
        return std::wstring();
    return os::Utf8ToWide(dir.file(name));
}

inline bool IsEmptySlot(const LayerData& layer)
{
    const LayerData empty = EmptyLayer();
    return layer.type == 0 && layer.visible == 0 && layer.keepAspect == 0 && layer.name[0] == 0 &&
           layer.image == nullptr && layer.slideshow == nullptr && layer.text == nullptr && layer.uid == 0 &&
           layer.rect == empty.rect && layer.slotTag == 0 && layer.aspectMode == 0;
}

// The process locale (every category) switched for the lifetime of the guard, as a desktop
// session's QApplication switches it; ok() tells whether the system has the locale.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr))
    {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

} // namespace scenetest
