// The paint bucket and the shape commit on large pictures, each against a plain loop that
// writes the same pixels: a tolerance-0 fill of a uniform 6000 x 4000 picture against a
// scanline loop over it, and a filled 4000 x 3000 ellipse laid in colour mode onto a layer
// against a loop that blends the same mask into the same pixels. Both sides run in this
// process, paired and interleaved.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "editing/document.h"
#include "editing/region_fill.h"
#include "editing/shape_commit.h"
#include "editing/shape_mask.h"
#include "paired_bench.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

namespace {

void Fill(TBitmap& b, int32_t w, int32_t h, TPixelFormat format, uint8_t value) {
    b.SetPixelFormat(format);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y) std::memset(b.ScanLine(y), value, static_cast<size_t>(b.RowLength()));
}

void UseWorkArea(int32_t w, int32_t h) {
    PictureWidth = WorkAreaRight = w;
    PictureHeight = WorkAreaBottom = h;
    WorkAreaLeft = WorkAreaTop = 0;
    SelectionActive = false;
}

void BM_BucketFillVsScanlineLoop(benchmark::State& state) {
    constexpr int32_t w = 6000, h = 4000;
    TBitmap picture, peer;
    Fill(picture, w, h, pf24bit, 90);
    Fill(peer, w, h, pf24bit, 90);
    UseWorkArea(w, h);
    TPaintModeSettings paint;
    int32_t round = 0;
    RunPairedCalls(
        state,
        [&] {
            // Each fill leaves the picture uniform in a new colour for the next one.
            paint.CurrentColor = static_cast<TColor>(round++ % 2 ? 0x101010 : 0x202020);
            PaintBucketFill(picture, {w / 2, h / 2}, {0.0, false, false}, paint);
            benchmark::DoNotOptimize(picture.ScanLine(0));
        },
        [&] {
            const uint8_t v = static_cast<uint8_t>(round % 2 ? 0x10 : 0x20);
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* row = peer.ScanLine(y);
                for (int32_t x = 0; x < w; ++x)
                    if (row[3 * x] != v || row[3 * x + 1] != v || row[3 * x + 2] != v) std::memset(row + 3 * x, v, 3);
            }
            benchmark::DoNotOptimize(peer.ScanLine(0));
        },
        "scanline_loop");
}
BENCHMARK(BM_BucketFillVsScanlineLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EllipseOnLayerVsBlendLoop(benchmark::State& state) {
    constexpr int32_t w = 4200, h = 3200;
    TBitmap picture, peer, layer, mask;
    Fill(picture, w, h, pf24bit, 60);
    Fill(peer, w, h, pf24bit, 60);
    Fill(layer, w, h, pf32bit, 255);
    UseWorkArea(w, h);
    TShapeGesture gesture;
    gesture.Tool = 23;
    gesture.Press = {100, 100};
    gesture.Drag = {4100, 3100};
    TShapeOptions options;
    PrepareShapeMask(mask, w, h, options);
    TRect box{0, 0, w, h};
    DrawShapeIntoMask(gesture, box, true, mask, picture);
    box = GrowShapeBox(box, ShapeMargin(options));
    TPaintModeSettings paint;
    paint.CurrentColor = 0x3050F0;
    RunPairedCalls(
        state, [&] { ApplyShapeMaskTo(picture, mask, box, true, paint, {&layer, {0, 0}}); },
        [&] {
            // The colour mixed in by coverage, and the layer made opaque by it.
            for (int32_t y = box.Top; y <= box.Bottom; ++y) {
                const uint8_t* m = mask.ScanLine(y);
                uint8_t* row = peer.ScanLine(y);
                uint8_t* l = layer.ScanLine(y);
                for (int32_t x = box.Left; x <= box.Right; ++x) {
                    const int32_t v = m[3 * x + 2];
                    if (v == 0) continue;
                    l[4 * x + 3] = static_cast<uint8_t>(std::min<int32_t>(l[4 * x + 3], 255 - v));
                    const int32_t k = 255 - v;
                    row[3 * x] = static_cast<uint8_t>((k * row[3 * x] + v * 0xF0) / 255);
                    row[3 * x + 1] = static_cast<uint8_t>((k * row[3 * x + 1] + v * 0x50) / 255);
                    row[3 * x + 2] = static_cast<uint8_t>((k * row[3 * x + 2] + v * 0x30) / 255);
                }
            }
            benchmark::DoNotOptimize(peer.ScanLine(0));
        },
        "blend_loop");
}
BENCHMARK(BM_EllipseOnLayerVsBlendLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
