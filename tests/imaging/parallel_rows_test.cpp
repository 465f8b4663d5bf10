// The heavy operations share their rows over the cores: with one thread and with many they
// must give the same picture, bit for bit, for every pixel kind, filter and engine, and
// their progress must still rise to its end once.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "ops_test_util.h"

namespace {

// An angle as a test name can show it: "Minus123" for -123.4.
std::string AngleName(double angle) {
    // The cast cuts towards zero, so 17.5 becomes "17". GoogleTest accepts only letters, digits
    // and underscores in a parameter name, hence the word for the sign. Two angles of one sign
    // with the same whole part would get the same name.
    return (angle < 0 ? "Minus" : "") + std::to_string(static_cast<int>(angle < 0 ? -angle : angle));
}

// Serves both as the source kinds and as the conversion targets, so a kind added here also adds a
// conversion to and from every other one.
constexpr TIEPixelKind kAllKinds[] = {ie1g, ie8p, ie8g, ie16gray, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32bgrx};

// Large enough for every operation to be cut into bands (a 1-bit picture has few bytes
// per row, so it gets more pixels).
std::unique_ptr<TIEBitmap> Source(TIEPixelKind kind, bool withAlpha) {
    // Cases() repeats these sizes to work out its target sizes; change both together.
    const int32_t w = kind == ie1g ? 1024 : 480, h = kind == ie1g ? 1024 : 360;
    // The seed depends on the kind alone, so both runs of a case start from the same picture. The
    // comparison rests on that.
    auto picture = RandomPicture(w, h, kind, 29 + kind);
    if (withAlpha) {
        // Mixes fully transparent pixels with varied ones. At y = 5, x = 300 gives 2115 % 5 = 0
        // and so alpha 0; x = 301 gives 301 ^ 5 = 296, stored as its low byte 40.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                picture->SetAlphaPixel(x, y, static_cast<uint8_t>((x * 7 + y * 3) % 5 == 0 ? 0 : x ^ y));
    }
    return picture;
}

// One operation with the picture it needs. The operation runs long after Cases() has returned, so
// its lambda has to hold its parameters by value.
struct TParallelCase {
    std::string name;
    TIEPixelKind kind;
    bool withAlpha;
    std::function<void(TImvoraProc&)> op;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in messages instead of
// the raw bytes of the struct.
void PrintTo(const TParallelCase& c, std::ostream* os) { *os << c.name; }

std::vector<TParallelCase> Cases() {
    std::vector<TParallelCase> cases;
    for (TIEPixelKind kind : kAllKinds) {
        const std::string k = std::to_string(static_cast<int>(kind));
        const int32_t w = kind == ie1g ? 1024 : 480, h = kind == ie1g ? 1024 : 360;
        // Counts through the enumeration as integers, so a filter placed between the two ends is
        // covered without a change here, but one added after rfProjectWB is not.
        for (int filter = rfNone; filter <= rfProjectWB; ++filter) {
            const auto f = static_cast<TResampleFilter>(filter);
            const std::string name = "Kind" + k + "Filter" + std::to_string(filter);
            // Integer arithmetic: 480 x 360 shrinks to 192 x 145, and the 1-bit 1024 x 1024 to 409
            // x 410.
            cases.push_back({"Reduce" + name, kind, kind == ie24RGB,
                             [=](TImvoraProc& p) { p.Resample(w * 2 / 5, h * 2 / 5 + 1, f); }});
            // 480 x 360 grows to 721 x 540; the extra column keeps the horizontal scale from being
            // exactly 3/2.
            cases.push_back({"Enlarge" + name, kind, false, [=](TImvoraProc& p) { p.Resample(w * 3 / 2 + 1, h * 3 / 2, f); }});
        }
        for (double angle : {17.5, -123.4, 90.0, 180.0, 270.0}) {
            const std::string name = "Kind" + k + "Angle" + AngleName(angle);
            // Alpha goes with one kind per engine: ie8g here, ie24RGB for the shear rotation.
            cases.push_back({"RotateNearest" + name, kind, kind == ie8g, [=](TImvoraProc& p) { p.Rotate(angle); }});
            cases.push_back({"RotateShear" + name, kind, kind == ie24RGB, [=](TImvoraProc& p) { p.Rotate(angle, true); }});
        }
        cases.push_back({"Negative" + k, kind, false, [](TImvoraProc& p) { p.Negative(); }});
        // Includes the conversion of a kind to itself.
        for (TIEPixelKind to : kAllKinds)
            cases.push_back({"Convert" + k + "To" + std::to_string(static_cast<int>(to)), kind, false,
                             [=](TImvoraProc& p) { p.IEBitmap()->ConvertToPixelFormat(to); }});
    }
    for (uint8_t quality : {1, 2})
        for (double angle : {10.0, -33.3, 200.0}) {
            // to_string promotes the uint8_t to int, so the name gets a digit and not a character:
            // "Quality1AngleMinus33".
            const std::string name = "Quality" + std::to_string(quality) + "Angle" + AngleName(angle);
            cases.push_back({"RotateAntialias" + name, ie24RGB, true,
                             [=](TImvoraProc& p) { p.Rotate(angle, true, quality, clBlue); }});
        }
    for (TIEPixelKind kind : {ie8g, ie24RGB})
        for (double radius : {2.5, 20.0})
            cases.push_back({"Blur" + std::to_string(static_cast<int>(kind)) + "Radius" +
                                 std::to_string(static_cast<int>(radius)),
                             kind, false, [=](TImvoraProc& p) { p.Blur(radius); }});
    cases.push_back({"ConvertToGray", ie24RGB, false, [](TImvoraProc& p) { p.ConvertToGray(); }});
    cases.push_back({"Threshold", ie24RGB, false, [](TImvoraProc& p) {
                         p.Threshold(TBGRTriple{40, 90, 140}, TBGRTriple{200, 180, 160}, TBGRTriple{0, 10, 20},
                                     TBGRTriple{255, 250, 245});
                     }});
    return cases;
}

struct TRun {
    std::unique_ptr<TIEBitmap> picture;
    std::vector<int32_t> progress;
};

TRun RunWith(size_t threads, const TParallelCase& c) {
    // Caps the TBB threads until the function returns, so it has to be created before the
    // operation runs. It is an upper limit and does not force that many threads into use.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    TRun run;
    run.picture = Source(c.kind, c.withAlpha);
    TImvoraProc proc;
    // The run keeps ownership and the processor works on a plain pointer; the tests later read the
    // result from this same picture.
    proc.UseIEBitmap(run.picture.get());
    // The vector has no lock, so reports must arrive one at a time.
    proc.OnProgress = [&run](TObject*, int32_t per) { run.progress.push_back(per); };
    c.op(proc);
    return run;
}

class ParallelRows : public ::testing::TestWithParam<TParallelCase> {};

TEST_P(ParallelRows, ManyThreadsGiveTheOneThreadPicture) {
    const TParallelCase& c = GetParam();
    TRun one = RunWith(1, c);
    TRun many = RunWith(8, c);
    // SamePixels finds two pictures without pixels equal, so an empty result must be ruled out
    // first.
    ASSERT_FALSE(one.picture->IsEmpty());
    EXPECT_TRUE(SamePixels(*one.picture, *many.picture));
    // Must be an ASSERT: the next check looks only at the first picture before it dereferences
    // both alpha channels.
    ASSERT_EQ(one.picture->HasAlphaChannel(), many.picture->HasAlphaChannel());
    if (one.picture->HasAlphaChannel())
        EXPECT_TRUE(SamePixels(*one.picture->GetAlphaChannel(), *many.picture->GetAlphaChannel()));
    // For ie8p SamePixels compares only palette indices, so the colors need their own check.
    if (one.picture->PixelFormat() == ie8p)
        for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(one.picture->GetPaletteColor(i), many.picture->GetPaletteColor(i));
    // Progress rises monotonically and reaches 100 once, at the end.
    for (const TRun* run : {&one, &many}) {
        for (size_t i = 1; i < run->progress.size(); ++i) EXPECT_LE(run->progress[i - 1], run->progress[i]);
        // An operation that reports nothing passes; repeated values below 100 are accepted too.
        if (!run->progress.empty()) {
            EXPECT_EQ(run->progress.back(), 100);
            EXPECT_EQ(std::count(run->progress.begin(), run->progress.end(), 100), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindFilterAndEngine, ParallelRows, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TParallelCase>& info) { return info.param.name; });

// A listener that throws on its first report aborts the operation: the exception reaches
// the caller, and no band reports afterwards.
TEST(ParallelRowsAbort, AnExceptionFromProgressStopsEveryBand) {
    const std::vector<std::function<void(TImvoraProc&)>> ops = {
        [](TImvoraProc& p) { p.Resample(1000, 700, rfLanczos3); },
        [](TImvoraProc& p) { p.Rotate(12, true, 2); },
        [](TImvoraProc& p) { p.Blur(6); },
        [](TImvoraProc& p) { p.Negative(); },
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        // Each operation gets a fresh picture, so an aborted one cannot influence the next.
        auto picture = RandomPicture(700, 500, ie24RGB, 3);
        TImvoraProc proc;
        proc.UseIEBitmap(picture.get());
        int32_t calls = 0;
        proc.OnProgress = [&](TObject*, int32_t) {
            ++calls;
            throw std::runtime_error("abort");
        };
        EXPECT_THROW(ops[i](proc), std::runtime_error) << i;
        EXPECT_EQ(calls, 1) << i;
    }
}

}  // namespace
