// Dabs per second: a 100-pixel round brush in colour mode, Normal, stamped over a
// 6000 x 4000 layer, against a plain loop that blends the same mask into the same pixels by
// the same integers. Paired and interleaved in one run; "ratio" is the median of the
// per-pair ratios (dab painter / plain loop), and the target is 1.5 at most.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "editing/brush_masks.h"
#include "editing/dab_painter.h"
#include "editing/document.h"
#include "effects/mypix.h"
#include "paired_bench.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000, kRadius = 100, kDabs = 200;

struct TDabFixture {
    TBitmap layer;
    TBrushShapeArray mask;
    TRestoreTable table{};
    TDabStroke stroke;
    std::vector<TDabBox> boxes;

    TDabFixture() {
        PixelLibrary().BuildBlendTables();  // as the main window does at start-up
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y) std::memset(layer.ScanLine(y), y & 0xFF, 4 * size_t(kWidth));
        TBrushMaskOptions options;
        options.Tool = kToolPaintBrush;
        mask = BuildBrushMask(kRadius, options);
        FillRestoreTable(table);
        stroke.Tool = kToolPaintBrush;
        stroke.Radius = kRadius;
        stroke.BytesPerPixel = 4;
        stroke.TargetWidth = kWidth;
        stroke.TargetHeight = kHeight;
        for (int32_t y = 0; y < kHeight; ++y) stroke.TargetRows.push_back(layer.ScanLine(y));
        stroke.Mask = &mask;
        stroke.RestoreTable = &table;
        stroke.WorkArea = {0, 0, kWidth, kHeight};
        stroke.CurrentColor = RGB(200, 30, 90);
        for (int32_t i = 0; i < kDabs; ++i) {
            const int32_t x = 150 + (i * 271) % (kWidth - 300), y = 150 + (i * 157) % (kHeight - 300);
            boxes.push_back({x, y, x - kRadius, y - kRadius, x + kRadius - 1, y + kRadius - 1, 0, 0});
        }
    }

    void Painter() {
        for (const TDabBox& box : boxes) PaintDab(stroke, box);
    }

    // The floor: the mask level's opacity mix of the colour over each pixel, nothing else.
    void PlainLoop() {
        const int32_t colour[3] = {90, 30, 200};
        for (const TDabBox& box : boxes)
            for (int32_t y = box.DabTop; y <= box.DabBottom; ++y) {
                uint8_t* row = layer.ScanLine(y);
                const std::vector<int32_t>& levels = mask[static_cast<size_t>(y - box.DabTop)];
                for (int32_t x = box.DabLeft; x <= box.DabRight; ++x) {
                    const int32_t b = levels[static_cast<size_t>(x - box.DabLeft)];
                    if (b >= 255) continue;
                    const double t = std::nearbyint(b / 2.55) / 100.0;
                    uint8_t* p = row + 4 * x;
                    for (int c = 0; c < 3; ++c)
                        p[c] = static_cast<uint8_t>(std::nearbyint(t * (p[c] - colour[c]) + colour[c]));
                }
            }
    }
};

void BM_DabsColourNormal(benchmark::State& state) {
    static TDabFixture fixture;
    RunPairedCalls(state, [] { fixture.Painter(); }, [] { fixture.PlainLoop(); }, "plain_loop");
    state.counters["dabs_per_s"] = kDabs / (state.counters["ours_ms"] / 1000.0);
}

}  // namespace

BENCHMARK(BM_DabsColourNormal)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
