// The preview canvas's paint pass on a 1281x724 canvas.
//
//   BM_CanvasPaint/8            the 8-layer scene (two keep-aspect images of 1280x720 and
//                               640x480, a text, a slideshow of two pictures, two users with
//                               640x360 frames, a placeholder, a plain image), nothing new
//                               between paints: every scaled copy comes from the cache
//   BM_CanvasPaint/64           64 layers of the same kinds, 10 % to 50 % of the canvas, fixed seed
//   BM_CanvasPaintLive/8        the 8-layer scene with a new frame of each user before every
//                               paint, as in a broadcast (guests send 15 frames a second, the
//                               canvas paints 10 times): the users' pictures are scaled at every
//                               paint
//   BM_CanvasRepaintLive/8      the window's paint of the 8-layer scene with a new frame of each user
//                               before every paint: the kept back buffer is drawn again only
//                               where the users are
//   BM_CanvasRepaint/8          the window's paint when nothing changed (frames that repeat the
//                               picture are no new frames): the scene is only looked at
//   BM_CanvasPaintRescaling/8   the 8-layer scene painted the straightforward way: every picture
//                               scaled while it is drawn, at every paint (the live background's
//                               pass, which keeps no scaled copies; it leaves out only the
//                               placeholder's frame and the selection)
//   BM_CanvasBaseline           fill the back buffer and copy one unscaled 1280x720 picture onto
//                               it: the memory-bandwidth floor
//
// Every case also reports process_cpu: the CPU time of all the process's threads per paint
// (bench/process_cpu.h), since Qt scales and fills large areas on its thread pool.
#include <QPainter>
#include <benchmark/benchmark.h>

#include "bench/bench_scene.h"
#include "bench/process_cpu.h"

namespace {

const QSize kCanvas(1281, 724);

// Users' pictures between paints: kept, or a new frame of each user before every paint.
enum class Frames { Kept, New };

// The timed loop: paint() once per iteration, after a new frame of each user (outside the
// measured time) unless frames are kept.
template <typename PaintOnce>
void Measure(benchmark::State& state, benchscene::Scene& scene, Frames frames, PaintOnce paint)
{
    benchcpu::ProcessCpu cpu(state);
    for (auto _ : state) {
        if (frames == Frames::New) {
            cpu.Pause();
            state.PauseTiming();
            scene.NewFrames();
            state.ResumeTiming();
            cpu.Resume();
        }
        paint();
    }
}

void Paint(benchmark::State& state, RenderTarget target, Frames frames)
{
    benchscene::Scene scene;
    if (state.range(0) == 8)
        scene.MakeEight();
    else
        scene.MakeMany(static_cast<int>(state.range(0)));
    scene.Canvas().SelectLayer(0);
    QImage buffer(kCanvas, QImage::Format_ARGB32_Premultiplied);
    scene.Canvas().RenderScene(buffer, target); // the scaled copies of the still pictures
    Measure(state, scene, frames, [&] {
        scene.Canvas().RenderScene(buffer, target);
        benchmark::DoNotOptimize(buffer.constBits());
    });
}

void BM_CanvasPaint(benchmark::State& state) { Paint(state, RenderTarget::Preview, Frames::Kept); }
BENCHMARK(BM_CanvasPaint)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_CanvasPaintLive(benchmark::State& state) { Paint(state, RenderTarget::Preview, Frames::New); }
BENCHMARK(BM_CanvasPaintLive)->Arg(8)->Unit(benchmark::kMillisecond);

// The window's own paint (CShareWnd::PaintBackBuffer) of the 8-layer scene.
void Repaint(benchmark::State& state, Frames frames)
{
    benchscene::Scene scene;
    scene.MakeEight();
    scene.Canvas().SelectLayer(0);
    scene.Canvas().resize(kCanvas);
    scene.Canvas().PaintBackBuffer(); // the first paint draws everything
    scene.Canvas().PaintBackBuffer(); // with the display rectangles it wrote
    Measure(state, scene, frames, [&] { benchmark::DoNotOptimize(scene.Canvas().PaintBackBuffer().constBits()); });
}

void BM_CanvasRepaintLive(benchmark::State& state) { Repaint(state, Frames::New); }
BENCHMARK(BM_CanvasRepaintLive)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_CanvasRepaint(benchmark::State& state) { Repaint(state, Frames::Kept); }
BENCHMARK(BM_CanvasRepaint)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_CanvasPaintRescaling(benchmark::State& state) { Paint(state, RenderTarget::LiveBackground, Frames::Kept); }
BENCHMARK(BM_CanvasPaintRescaling)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_CanvasBaseline(benchmark::State& state)
{
    benchscene::App();
    const QImage picture =
        benchscene::Gradient(1280, 720, Qt::darkBlue).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage buffer(kCanvas, QImage::Format_ARGB32_Premultiplied);
    benchcpu::ProcessCpu cpu(state);
    for (auto _ : state) {
        QPainter painter(&buffer);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(buffer.rect(), QColor(23, 23, 23));
        painter.drawImage(0, 0, picture);
        painter.end();
        benchmark::DoNotOptimize(buffer.constBits());
    }
}
BENCHMARK(BM_CanvasBaseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
