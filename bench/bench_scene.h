#pragma once
// Scenes for the canvas and live-render benchmarks: a working folder of their own (so the
// settings file is empty and user names are never looked up on a server), pictures written
// there, users with frames in a frame observer, and a canvas whose current scene holds the
// layers asked for.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/os/codepage.h"
#include "scene/layer_sources.h"
#include "scene/share_wnd.h"
#include "scene/source_holder.h"
#include "scene/video_frame_observer.h"

namespace benchscene {

// One Qt application for the program, offscreen.
inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A picture with a gradient, so scaling does real work.
inline QImage Gradient(int width, int height, QColor tint)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((tint.red() + x) & 0xFF, (tint.green() + y) & 0xFF, (tint.blue() + x + y) & 0xFF);
    }
    return image;
}

// A 640x360 I420 frame of one user.
struct UserFrame {
    explicit UserFrame(std::uint8_t shade) : y(640 * 360), u(320 * 180), v(320 * 180)
    {
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<std::uint8_t>(16 + (i % 640 + shade) % 200);
        std::fill(u.begin(), u.end(), static_cast<std::uint8_t>(100 + shade % 50));
        std::fill(v.begin(), v.end(), 150);
    }
    agora::media::VideoFrame Frame()
    {
        agora::media::VideoFrame frame;
        frame.type = agora::media::FRAME_TYPE_YUV420;
        frame.width = 640;
        frame.height = 360;
        frame.yStride = 640;
        frame.uStride = 320;
        frame.vStride = 320;
        frame.yBuffer = y.data();
        frame.uBuffer = u.data();
        frame.vBuffer = v.data();
        return frame;
    }
    std::vector<std::uint8_t> y, u, v;
};

class Scene {
public:
    static constexpr std::uint32_t kUserA = 501;
    static constexpr std::uint32_t kUserB = 502;

    Scene()
    {
        App();
        char folder[] = "/tmp/bench_scene.XXXXXX";
        if (mkdtemp(folder) && chdir(folder) == 0)
            folder_ = folder;
        std::filesystem::create_directories(folder_ + "/tempimage");
        for (const std::uint32_t uid : {kUserA, kUserB})
            observer_.AddUser(uid, 640, 360);
        NewFrames();
        canvas_ = std::make_unique<CShareWnd>(&observer_);
        canvas_->AddScene(L"bench", false);
        canvas_->SwitchScene(L"bench");
        big_ = Picture("big.png", 1280, 720, Qt::darkBlue);
        small_ = Picture("small.png", 640, 480, Qt::darkGreen);
        slideA_ = Picture("slideA.png", 960, 540, Qt::darkRed);
        slideB_ = Picture("slideB.png", 800, 600, Qt::darkYellow);
    }
    ~Scene()
    {
        canvas_.reset();
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }

    CShareWnd& Canvas() { return *canvas_; }

    // Gives each user a new picture, as the engine's render thread does 15 times a second: the
    // two users' frames take turns between two patterns, so every call changes the pixels.
    void NewFrames()
    {
        ++frameCount_;
        for (const std::uint32_t uid : {kUserA, kUserB}) {
            UserFrame& frame = frames_[(uid + frameCount_) % 2];
            agora::media::VideoFrame video = frame.Frame();
            observer_.onRenderVideoFrame(uid, video);
        }
    }

    // The eight layers of the measured scene, top first: the two keep-aspect images, a text, a
    // slideshow of two pictures, two users, a placeholder and a plain image.
    void MakeEight()
    {
        AddImage(small_, {0.05, 0.55, 0.3, 0.4}, false);
        const NormalizedRect slot{0.7, 0.05, 0.25, 0.25};
        canvas_->AddPlaceholderLayer(&slot, 0, 0);
        AddUser(kUserB, {0.5, 0.5, 0.45, 0.45});
        AddUser(kUserA, {0.0, 0.0, 0.5, 0.5});
        AddSlideshow({0.35, 0.3, 0.35, 0.35});
        AddText({0.05, 0.05, 0.4, 0.08});
        AddImage(small_, {0.6, 0.1, 0.3, 0.3}, true);
        AddImage(big_, {0.0, 0.0, 1.0, 1.0}, true);
    }

    // n layers of the same kinds, sizes from 10 % to 50 % of the canvas, placed by a fixed seed.
    void MakeMany(int n)
    {
        std::mt19937 random(20261214);
        std::uniform_real_distribution<double> size(0.1, 0.5);
        std::uniform_real_distribution<double> place(0.0, 0.5);
        for (int i = 0; i < n; ++i) {
            const NormalizedRect r{place(random), place(random), size(random), size(random)};
            switch (i % 7) {
            case 0:
                AddImage(big_, r, true);
                break;
            case 1:
                AddImage(small_, r, true);
                break;
            case 2:
                AddText(r);
                break;
            case 3:
                AddSlideshow(r);
                break;
            case 4:
                AddUser(i % 2 ? kUserA : kUserB, r);
                break;
            case 5:
                canvas_->AddPlaceholderLayer(&r, 0, 0);
                break;
            default:
                AddImage(small_, r, false);
                break;
            }
        }
    }

    // The ten layers of the live render: two users, images with and without keep-aspect, a text
    // and a slideshow.
    void MakeTen()
    {
        AddText({0.05, 0.85, 0.5, 0.1});
        AddImage(small_, {0.75, 0.75, 0.2, 0.2}, false);
        AddImage(big_, {0.7, 0.0, 0.3, 0.3}, true);
        AddSlideshow({0.35, 0.3, 0.35, 0.35});
        AddUser(kUserB, {0.5, 0.5, 0.45, 0.45});
        AddUser(kUserA, {0.0, 0.0, 0.5, 0.5});
        AddImage(small_, {0.05, 0.55, 0.3, 0.4}, false);
        AddImage(small_, {0.6, 0.1, 0.3, 0.3}, true);
        AddText({0.05, 0.05, 0.4, 0.08});
        AddImage(big_, {0.0, 0.0, 1.0, 1.0}, true);
    }

private:
    std::wstring Picture(const std::string& name, int width, int height, QColor tint)
    {
        const std::string path = folder_ + "/" + name;
        Gradient(width, height, tint).save(QString::fromStdString(path), "PNG");
        return os::Utf8ToWide(path);
    }

    void Place(const NormalizedRect& r, bool keepAspect)
    {
        canvas_->GetLayers()[0].rect = r;
        canvas_->GetLayers()[0].keepAspect = keepAspect ? 1 : 0;
    }

    void AddImage(const std::wstring& path, const NormalizedRect& r, bool keepAspect)
    {
        canvas_->AddImageLayer(path);
        Place(r, keepAspect);
    }

    void AddSlideshow(const NormalizedRect& r)
    {
        canvas_->AddSlideshowLayer({slideA_, slideB_});
        Place(r, true);
    }

    void AddUser(std::uint32_t uid, const NormalizedRect& r)
    {
        canvas_->AddRemoteUserLayer(uid);
        Place(r, true);
    }

    void AddText(const NormalizedRect& r)
    {
        SourceHolder<CLayerText> text(new CLayerText);
        text->text = L"直播 Live 1280x720";
        text->fontFamily = L"微软雅黑";
        text->fontSize = 32;
        canvas_->AddTextLayer(std::move(text));
        Place(r, true);
    }

    std::string folder_;
    UserFrame frames_[2] = {UserFrame(40), UserFrame(160)};
    unsigned frameCount_ = 0;
    CVideoFrameObserver observer_;
    std::unique_ptr<CShareWnd> canvas_;
    std::wstring big_, small_, slideA_, slideB_;
};

} // namespace benchscene
