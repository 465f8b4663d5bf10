// Colour management of loaded rows: a 6000-pixel row (the width of a 24-megapixel photo)
// through an embedded wide-gamut RGB profile and an embedded CMYK printer profile into sRGB,
// the arithmetic conversions without a profile for comparison, and the building of each
// transform, which every picture with a profile pays once.
#include <benchmark/benchmark.h>

#include <vector>

#include "io/icc.h"
#include "io/io_params.h"
#include "tests/io/icc_fixtures.h"

namespace {

constexpr int32_t kRow = 6000;

std::vector<uint8_t> Row(int channels) {
    std::vector<uint8_t> row(static_cast<size_t>(channels) * kRow);
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
    return row;
}

void RowThroughProfile(benchmark::State& state, const std::vector<uint8_t>& profile, TIEColorLayout in, int channels) {
    TIOParamsVals params;
    params.GetInputICCProfile()->LoadFromBuffer(profile.data(), static_cast<int64_t>(profile.size()));
    const std::vector<uint8_t> src = Row(channels);
    std::vector<uint8_t> dest(3 * kRow);
    ApplyICCOnLoad = true;
    for (auto _ : state) {
        ConvertColorRow(src.data(), in, dest.data(), &params, kRow, iclBGR);
        benchmark::DoNotOptimize(dest.data());
    }
    ApplyICCOnLoad = false;
    state.SetItemsProcessed(state.iterations() * kRow);
}

void BM_RowWideRGBToSRGB(benchmark::State& state) {
    RowThroughProfile(state, icc_fixtures::WideRGBProfile(), iclBGR, 3);
}
void BM_RowCMYKToSRGB(benchmark::State& state) {
    RowThroughProfile(state, icc_fixtures::CMYKProfile(), iclCMYKInverted, 4);
}

void BM_RowCMYKArithmetic(benchmark::State& state) {
    const std::vector<uint8_t> src = Row(4);
    std::vector<uint8_t> dest(3 * kRow);
    for (auto _ : state) {
        ConvertColorRow(src.data(), iclCMYKInverted, dest.data(), nullptr, kRow, iclBGR);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}

void BuildTransform(benchmark::State& state, const std::vector<uint8_t>& profile, TIEColorLayout in) {
    TIEICC source, srgb;
    source.LoadFromBuffer(profile.data(), static_cast<int64_t>(profile.size()));
    srgb.LoadSRGB();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.Transform(srgb, in, 0, nullptr, nullptr, 0, 0, iclBGR));
        source.FreeTransform();
    }
}

void BM_BuildWideRGBTransform(benchmark::State& state) { BuildTransform(state, icc_fixtures::WideRGBProfile(), iclBGR); }
void BM_BuildCMYKTransform(benchmark::State& state) {
    BuildTransform(state, icc_fixtures::CMYKProfile(), iclCMYKInverted);
}

}  // namespace

BENCHMARK(BM_RowWideRGBToSRGB);
BENCHMARK(BM_RowCMYKToSRGB);
BENCHMARK(BM_RowCMYKArithmetic);
BENCHMARK(BM_BuildWideRGBTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCMYKTransform)->Unit(benchmark::kMillisecond);
