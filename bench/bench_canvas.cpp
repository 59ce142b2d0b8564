// The preview canvas's paint pass on a 1281x724 canvas.
//
//   BM_CanvasPaint/8            the 8-layer scene (two keep-aspect images of 1280x720 and
//                               640x480, a text, a slideshow of two pictures, two users with
//                               640x360 frames, a placeholder, a plain image)
//   BM_CanvasPaint/64           64 layers of the same kinds, 10 % to 50 % of the canvas, fixed seed
//   BM_CanvasPaintRescaling/8   the 8-layer scene painted the straightforward way: every picture
//                               scaled while it is drawn, at every paint (the live background's
//                               pass, which keeps no scaled copies; it leaves out only the
//                               placeholder's frame and the selection)
//   BM_CanvasBaseline           fill the back buffer and copy one unscaled 1280x720 picture onto
//                               it: the memory-bandwidth floor
#include <QPainter>
#include <benchmark/benchmark.h>

#include "bench/bench_scene.h"

namespace {

const QSize kCanvas(1281, 724);

void Paint(benchmark::State& state, RenderTarget target)
{
    benchscene::Scene scene;
    if (state.range(0) == 8)
        scene.MakeEight();
    else
        scene.MakeMany(static_cast<int>(state.range(0)));
    scene.Canvas().SelectLayer(0);
    QImage buffer(kCanvas, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        scene.Canvas().RenderScene(buffer, target);
        benchmark::DoNotOptimize(buffer.constBits());
    }
}

void BM_CanvasPaint(benchmark::State& state) { Paint(state, RenderTarget::Preview); }
BENCHMARK(BM_CanvasPaint)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_CanvasPaintRescaling(benchmark::State& state) { Paint(state, RenderTarget::LiveBackground); }
BENCHMARK(BM_CanvasPaintRescaling)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_CanvasBaseline(benchmark::State& state)
{
    benchscene::App();
    const QImage picture =
        benchscene::Gradient(1280, 720, Qt::darkBlue).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage buffer(kCanvas, QImage::Format_ARGB32_Premultiplied);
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
