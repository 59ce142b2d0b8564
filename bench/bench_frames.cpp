// The cost of a remote user's frame on the engine's render thread.
//
//   BM_ObserverFrame     one render callback of the frame observer for a 640x360 I420 frame of
//                        a user whose entry is already made, the frame repeating the picture
//                        shown (a still camera): conversion to BGR and a comparison of every row
//   BM_ObserverNewFrame  the same for frames of two patterns in turn, so that every frame
//                        changes the picture (a moving one): conversion, a comparison of the
//                        first row and the copy into the picture
//   BM_CopyFrame         one copy of that user's 640x360 BGR picture: the memory floor
//
// All report process_cpu, the CPU time of all the process's threads (bench/process_cpu.h).
//
// Run from any folder: the program works in a temporary folder of its own, so the settings file
// it reads is empty and the display-name lookup makes no server call.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/process_cpu.h"
#include "scene/video_frame_observer.h"

namespace {

constexpr std::uint32_t kUid = 1001;
constexpr int kWidth = 640;
constexpr int kHeight = 360;

// A 640x360 I420 frame with a moving pattern in every plane, so the converter does real work;
// another shift of the luma pattern gives other pixels in every row.
struct PatternFrame {
    explicit PatternFrame(std::size_t shift = 0) : y(kWidth * kHeight), u(kWidth / 2 * kHeight / 2), v(u.size())
    {
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<std::uint8_t>(16 + (i * 7 + i / kWidth * 3 + shift) % 220);
        for (std::size_t i = 0; i < u.size(); ++i) {
            u[i] = static_cast<std::uint8_t>(64 + i % 128);
            v[i] = static_cast<std::uint8_t>(192 - i % 128);
        }
    }

    agora::media::VideoFrame Frame()
    {
        agora::media::VideoFrame frame;
        frame.type = agora::media::FRAME_TYPE_YUV420;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.yStride = kWidth;
        frame.uStride = kWidth / 2;
        frame.vStride = kWidth / 2;
        frame.yBuffer = y.data();
        frame.uBuffer = u.data();
        frame.vBuffer = v.data();
        return frame;
    }

    std::vector<std::uint8_t> y, u, v;
};

// The observer with the user's entry made, in a working folder of its own.
class Fixture {
public:
    Fixture()
    {
        char folder[] = "/tmp/bench_frames.XXXXXX";
        if (mkdtemp(folder) && chdir(folder) == 0)
            folder_ = folder;
        observer_.AddUser(kUid, kWidth, kHeight);
    }
    ~Fixture()
    {
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }

    CVideoFrameObserver& Observer() { return observer_; }
    UserVideoEntry& Entry() { return *observer_.FindUser(kUid); }

private:
    std::string folder_;
    CVideoFrameObserver observer_;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_ObserverFrame(benchmark::State& state)
{
    PatternFrame pattern;
    agora::media::VideoFrame frame = pattern.Frame();
    CVideoFrameObserver& observer = Shared().Observer();
    benchcpu::ProcessCpu cpu(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(observer.onRenderVideoFrame(kUid, frame));
}
BENCHMARK(BM_ObserverFrame);

void BM_ObserverNewFrame(benchmark::State& state)
{
    PatternFrame patterns[2] = {PatternFrame(0), PatternFrame(1)};
    agora::media::VideoFrame frames[2] = {patterns[0].Frame(), patterns[1].Frame()};
    CVideoFrameObserver& observer = Shared().Observer();
    std::size_t turn = 0;
    benchcpu::ProcessCpu cpu(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(observer.onRenderVideoFrame(kUid, frames[++turn % 2]));
}
BENCHMARK(BM_ObserverNewFrame);

void BM_CopyFrame(benchmark::State& state)
{
    PatternFrame pattern;
    agora::media::VideoFrame frame = pattern.Frame();
    Shared().Observer().onRenderVideoFrame(kUid, frame);
    UserVideoEntry& entry = Shared().Entry();
    benchcpu::ProcessCpu cpu(state);
    for (auto _ : state) {
        QImage copy = entry.CopyPicture();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_CopyFrame);

} // namespace

BENCHMARK_MAIN();
