// The work of one go-live (or live-scene update) before the upload, on a 10-layer scene (two
// users, images with and without keep-aspect, two texts, a slideshow) at 1280x720.
//
//   BM_LiveRender     the render of the background picture alone
//   BM_LiveRenderPng  render, BMP write and PNG encode, as UploadBackground does them
//   BM_PngQtDefault   the same picture saved as PNG with Qt's default settings: the peer to beat
//   BM_PngFast        our PNG encoding alone
//
// The scene is built, and the picture rendered once, before any timing starts. Every case also
// reports process_cpu, the CPU time of all the process's threads (bench/process_cpu.h).
#include <QString>
#include <benchmark/benchmark.h>

#include "bench/bench_scene.h"
#include "bench/process_cpu.h"
#include "scene/png_writer.h"

namespace {

benchscene::Scene& Shared()
{
    static benchscene::Scene scene;
    static const bool made = (scene.MakeTen(), true);
    (void)made;
    return scene;
}

// The render as UploadBackground does it: into the kept 1280x720 picture.
const QImage& Render()
{
    static QImage picture(CShareWnd::kLiveWidth, CShareWnd::kLiveHeight, QImage::Format_RGB32);
    Shared().Canvas().RenderScene(picture, RenderTarget::LiveBackground);
    return picture;
}

void BM_LiveRender(benchmark::State& state)
{
    Render();
    benchcpu::ProcessCpu cpu(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(Render().constBits());
}
BENCHMARK(BM_LiveRender)->Unit(benchmark::kMillisecond);

void BM_LiveRenderPng(benchmark::State& state)
{
    Render();
    benchcpu::ProcessCpu cpu(state);
    for (auto _ : state) {
        const QImage& picture = Render();
        Shared().Canvas().SaveBitmapFile(picture, L"tempimage/bench.bmp");
        benchmark::DoNotOptimize(WritePngFile(picture, "tempimage/bench.png"));
    }
}
BENCHMARK(BM_LiveRenderPng)->Unit(benchmark::kMillisecond);

void BM_PngQtDefault(benchmark::State& state)
{
    const QImage picture = Render().copy();
    benchcpu::ProcessCpu cpu(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(picture.save(QStringLiteral("tempimage/qt.png"), "PNG"));
}
BENCHMARK(BM_PngQtDefault)->Unit(benchmark::kMillisecond);

// The PNG encoding alone, to set against BM_PngQtDefault.
void BM_PngFast(benchmark::State& state)
{
    const QImage picture = Render().copy();
    benchcpu::ProcessCpu cpu(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(WritePngFile(picture, "tempimage/fast.png"));
}
BENCHMARK(BM_PngFast)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
