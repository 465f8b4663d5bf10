// Every built-in batch command run with the program's own engines changes a picture exactly as
// its engines do when called directly on the same picture: a command whose engine call is lost
// or given other values leaves other pixels. Each row's picture is one its engines change, so
// no row passes by leaving the picture as it came.
#include "batch/batch_commands.h"
#include "batch/batch_engines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>

#include "batch/batch_watermark_setup.h"
#include "batch/watermark.h"
#include "commands/clarify.h"
#include "effects/be_mask.h"
#include "effects/bitmap_editor.h"
#include "effects/blend_modes.h"
#include "effects/mypix.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/render.h"
#include "imaging/resample.h"
#include "platform/vcl_bitmap.h"

namespace fs = std::filesystem;

namespace {

// Qt allows one QApplication per process, so a second is built only while qApp is still null, and
// an application another test has made is used as it stands. The name and argument array are
// static because QApplication keeps referring to argc and argv for as long as it lives.
void EnsureApp() {
    static int argc = 1;
    static char name[] = "zt_batch_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) static QApplication app(argc, argv);
}

// Mixes a pixel's index into scattered bits by shifts and multiplications that wrap modulo 2^32.
// It holds no state, so the same index gives the same grain on every call; the effect test relies
// on that when it builds its picture three times and compares the copies. Index 0 stays 0.
uint32_t Hash(uint32_t v) {
    v ^= v >> 16, v *= 0x7feb352d, v ^= v >> 15, v *= 0x846ca68b, v ^= v >> 16;
    return v;
}

// A photo-like 24-bit picture: smooth gradients over the whole tonal range with a grain of
// +-24, so that levels, tones, noise and sharpening all have something to work on.
std::unique_ptr<TBitmap> Photo(int32_t w, int32_t h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b->ScanLine(y) + 3 * x;
            const uint32_t n = Hash(static_cast<uint32_t>(y * w + x));
            // Bytes lie blue, green, red: blue rises down the picture, green along the diagonal
            // and red across. At 64 x 48 the bases run from 40, 20, 10 in the first pixel to 196,
            // 216, 241 in the last.
            const int base[3] = {40 + 160 * y / h, 20 + 200 * (x + y) / (w + h), 10 + 235 * x / w};
            // The remainder by 49 is 0 to 48, so taking 24 off gives the grain of +-24. Each
            // channel shifts the hash by another 8 bits, so the grain differs between channels and
            // carries colour noise too. The first pixel's hash is 0, so its bases 40, 20, 10
            // become 16, 0, 0 after the clamp.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::clamp(base[c] + static_cast<int>((n >> (8 * c)) % 49) - 24, 0, 255));
        }
    return b;
}

// Harsh light: deep shadows on the left, bright highlights on the right, a short ramp between.
std::unique_ptr<TBitmap> Contrasty(int32_t w, int32_t h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The ramp is eight columns wide around the middle. With w = 64 it is 0 up to x = 28,
            // 127 at x = 32 and 255 from x = 36 on, which makes the base 15, 127 and 240.
            const int ramp = std::clamp((x - w / 2 + 4) * 255 / 8, 0, 255);
            const int base = 15 + ramp * 225 / 255;
            const uint32_t n = Hash(static_cast<uint32_t>(y * w + x));
            uint8_t* p = b->ScanLine(y) + 3 * x;
            // Each channel has its own grain of +-10, and green and red stand 4 and 8 above blue.
            // The clamp is needed at the bright end, where 240 + 10 + 8 would pass 255.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::clamp(base + static_cast<int>((n >> (8 * c)) % 21) - 10 + 4 * c, 0, 255));
        }
    return b;
}

// White paper with dark lines three degrees off the level, for the skew detection.
std::unique_ptr<TBitmap> SkewedLines(int32_t w, int32_t h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(w, h);
    const double slope = std::tan(3 * M_PI / 180);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Constant along a line that sinks by tan(3°), about 0.052 rows per column, so the
            // pixels of one tilted line share a value.
            const double along = y - x * slope;
            // Three of every twelve rows are ink. The 1000 keeps the value given to fmod positive:
            // at the top right of a 240-pixel picture along is about -12.5, and fmod keeps the
            // sign, so negative remainders would all count as below 3 and turn to ink. The margins
            // left and right stay paper.
            const bool ink = std::fmod(along + 1000, 12) < 3 && x > 10 && x < w - 10;
            std::memset(b->ScanLine(y) + 3 * x, ink ? 20 : 240, 3);
        }
    return b;
}

// Size and format are compared first, because the row comparison reads width * 3 bytes from both
// pictures and so holds for equal widths at 24 bits. Bytes after a row's last pixel play no part.
// The const_cast is there only to call ScanLine; nothing is written.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(const_cast<TBitmap&>(a).ScanLine(y), const_cast<TBitmap&>(b).ScanLine(y),
                        static_cast<size_t>(a.Width()) * 3) != 0)
            return false;
    return true;
}

TRect Whole(const TBitmap& b) { return TRect{0, 0, b.Width(), b.Height()}; }

// A processor attached to a picture for one call.
struct TProc {
    TImvoraProc proc;
    explicit TProc(TBitmap& b) {
        proc.SetAutoUndo(false);
        proc.SetAttachedBitmap(&b);
    }
    // Detaches the caller's picture before the processor goes. In a call such as
    // TProc(copy).proc.HistAutoEqualize() the temporary lives to the end of the statement, so the
    // engine has finished and let go of the picture when the next statement uses it.
    ~TProc() { proc.SetAttachedBitmap(nullptr); }
};

using P = TBatchparamArray;
using TDirect = std::function<void(TBitmap&, const TBatchSampleStats&, const TBatchParamsBGRA&)>;

// One row of the table. Picture is a function rather than a picture because commands change their
// bitmap in place, so each run needs a fresh one. Params goes to the command and to Direct alike.
struct TEffectCase {
    int32_t Slot;
    std::function<std::unique_ptr<TBitmap>()> Picture;
    TBatchParamsBGRA Params;
    TDirect Direct;  // the engines called as the command calls them; empty: the picture stays
};

// GoogleTest prints a failing row through this operator, which it finds because it stands in the
// same namespace as the type. The output names the slot and its command.
std::ostream& operator<<(std::ostream& out, const TEffectCase& c) {
    return out << "slot " << c.Slot << " (" << BatchCommandNames(c.Slot) << ")";
}

// Gives Photo the form without arguments that a row's Picture needs. The Resize and Crop rows have
// numbers worked out for this 64 x 48 size, so a change here must be carried over to them.
std::unique_ptr<TBitmap> Photo64() { return Photo(64, 48); }

// The shift is applied to a whole copy, and the copy is then blended into the untouched picture
// through a mask for one hue. Working on b directly would shift every colour and leave no original
// to blend with.
void ToneShift(TBitmap& b, const TbeChannelAmounts& amounts, double hue, float selectivity) {
    TBitmap copy;
    copy.Assign(b);
    Tbitmapeditor().ApplyChannelToneShift(&copy, Whole(copy), amounts, TbeToneShiftMode::Offset);
    Tmypix().BlendByColorMask(TBlendMode::Normal, copy, b, Whole(b), 0, 0, 0, selectivity, hue, 1.0);
}

void Shadow(TBitmap& b, TColor background, double size, int32_t direction) {
    // For the 64 x 48 photo at 5 % the distance is the mean side 56 * 0.05 = 2.8, rounded to 3.
    // Direction 3 then gives the offset (3, 3), and the soft shadow is called with 3 * 1.6 = 4.8.
    const int32_t d = BatchShadowDistance(b.Width(), b.Height(), size);
    const TPoint offset = BatchShadowOffsets(d, direction);
    TIEBitmap shadowed;
    shadowed.CopyFromTBitmap(&b);
    TImvoraProc proc;
    proc.SetAutoUndo(false);
    proc.SetAttachedIEBitmap(&shadowed);
    proc.AddSoftShadow(d * 1.6, offset.X, offset.Y, true, clBlack, 100);
    proc.SetAttachedIEBitmap(nullptr);
    // b is both source and target, so the order matters: a fill before the copy into shadowed
    // would wipe the photo, and a fill after the rendering would cover the result.
    b.Canvas().Brush.Color = background;
    b.Canvas().Brush.Style = bsSolid;
    b.Canvas().FillRect(Whole(b));
    // The whole of the shadowed picture, whatever its size is now, is drawn into b's own width and
    // height, so the command keeps the picture's size.
    shadowed.RenderToTBitmap(&b, nullptr, nullptr, 0, 0, b.Width(), b.Height(), 0, 0, shadowed.Width(),
                             shadowed.Height(), true, false, 255, rfBilinear, true, roNormal);
}

// The fourteen watermark settings in the order the set-up reads them: two text lines, colour, font
// name, transparence, font size, four style flags, two switches for shadow and autosize, the
// anchor and the margin in percent. It must stand above kCases, which copies it during static
// initialization in order of definition.
const P kMark = {std::string("Kestrel 2026"), std::string("2026"), int32_t{0x0000FF}, std::string("DejaVu Sans"),
                 int32_t{30}, int32_t{48}, int32_t{1}, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{1}, int32_t{1},
                 int32_t{8}, 2.0};

// One row per slot except 12, the save, which has its own test. Each lambda repeats the engine
// calls and the values its command is expected to use, so a deliberate change to a command must be
// made here as well.
const std::vector<TEffectCase> kCases = {
    {0, Photo64, {}, [](TBitmap& b, const TBatchSampleStats& s, const TBatchParamsBGRA&) {
         Tmypix().StretchChannelTable(b, 0, 0, b.Width(), b.Height(), s.LumLow, s.LumHigh, 0, 0);
     }},
    {1, Photo64, {}, [](TBitmap& b, const TBatchSampleStats& s, const TBatchParamsBGRA&) {
         // The statistics are indexed blue, green, red, while this call takes red first. Sample()
         // gives every channel its own limits, so the values passed are 30, 230, 25, 220, 20, 210
         // and a swapped channel would show in the pixels.
         Tmypix().StretchChannels(b, 0, 0, b.Width(), b.Height(), s.ChannelLow[2], s.ChannelHigh[2], s.ChannelLow[1],
                                  s.ChannelHigh[1], s.ChannelLow[0], s.ChannelHigh[0]);
     }},
    {2, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         // The levels and the white balance work on a copy, because the last step blends the
         // corrected copy at 50 into the picture as it was.
         TBitmap copy;
         copy.Assign(b);
         Tmypix().AutoLevelsPerChannel(copy, 0, 0, copy.Width(), copy.Height(), 100, false, nullptr);
         TProc(copy).proc.WhiteBalance_GrayWorld();
         Tmypix().BlendBitmapAt(TBlendMode::Normal, copy, b, 0, 0, 50);
     }},
    {3, Photo64, {}, nullptr},  // Auto Enhance has no effect of its own
    {4, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         // The three Smart Flash rows differ only in the strength, 255, 150 and 80, so a command
         // wired to a neighbour's strength fails its row. The Reduce Hilights rows use the same
         // three values.
         Tbitmapeditor().SmartFlash(&b, Whole(b), 0, 255, 1, TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
     }},
    {5, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().SmartFlash(&b, Whole(b), 0, 150, 1, TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
     }},
    {6, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().SmartFlash(&b, Whole(b), 0, 80, 1, TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
     }},
    {7, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().ReduceHighlights(&b, Whole(b), 255, 1, TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
     }},
    {8, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().ReduceHighlights(&b, Whole(b), 150, 1, TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
     }},
    {9, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().ReduceHighlights(&b, Whole(b), 80, 1, TbeChannelTableMode::PerChannel, 0, TBeMaskReduced::Yes);
     }},
    {10, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         // The negative angle is the clockwise turn, as slot 10 is "Rotate 90 Right"; slot 11
         // takes the opposite sign.
         Tmypix().Rotate(b, false, -M_PI / 2, b.Width() / 2, b.Height() / 2);
     }},
    {11, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tmypix().Rotate(b, false, M_PI / 2, b.Width() / 2, b.Height() / 2);
     }},
    {13, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().QuickFix(&b, Whole(b), false);
     }},
    {14, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) { Tbitmapeditor().AutoSharpen(&b); }},
    {15, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tmypix().RemoveNoise(b, 0, 0, b.Width(), b.Height(), 2);
     }},
    {16, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().RemoveRgbNoise(127, &b, Whole(b));
     }},
    {17, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) { ApplyClarify(&b, Whole(b), 60); }},
    {18, Photo64, {P{int32_t{0}, int32_t{0}, 50.0}, P{int32_t{0}}},
     [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) { TProc(b).proc.Resample(32, 24, rfLanczos3); }},
    {19, Photo64, {P{int32_t{0}, int32_t{0}, 50.0, int32_t{0}, int32_t{0}, int32_t{0}, int32_t{0}}, P{int32_t{0}}},
     [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) { Tmypix().CropToRect(b, 16, 12, 48, 36); }},
    {20, Photo64, {kMark}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA& p) {
         // p[0] is kMark. The command has to give the same pixels as the set-up function run on a
         // real TWatermark.
         TWatermark mark;
         SetUpAndRenderBatchWatermark(mark, p[0], b);
     }},
    {21, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().QuickFix(&b, Whole(b), false);
     }},
    {22, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         ToneShift(b, TbeChannelAmounts{0, 12, 0, 0}, 300, 0.25f);
     }},
    {23, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         ToneShift(b, TbeChannelAmounts{-16, 0, 0, 0}, 84, 0.2f);
     }},
    {24, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         TProc(b).proc.WhiteBalance_AutoWhite();
     }},
    {25, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         TBitmap copy;
         copy.Assign(b);
         TProc(copy).proc.HistAutoEqualize();
         Tmypix().BlendBitmapAt(TBlendMode::COverlay, copy, b, 0, 0, 80);
     }},
    {26, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         // Slot 27 has the same call with 1.6 and 2.2 exchanged, so the two screen conversions
         // cannot be mixed up unnoticed.
         Tmypix().ApplyChannelGamma(b, 0, 0, b.Width(), b.Height(), 1.6, 2.2, 2.2, 2.2);
     }},
    {27, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tmypix().ApplyChannelGamma(b, 0, 0, b.Width(), b.Height(), 2.2, 1.6, 1.6, 1.6);
     }},
    {28, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         ToneShift(b, TbeChannelAmounts{-2, 6, 0, 0}, 166, 0.25f);
     }},
    {29, Photo64, {P{int32_t{0x336699}}, P{5.0, int32_t{3}}},
     [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) { Shadow(b, 0x336699, 5.0, 3); }},
    {30, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().SmartContrast(&b, Whole(b), 255);
     }},
    {31, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().SmartDecontrast(&b, Whole(b), 255);
     }},
    {32, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().SmartExposure(&b, Whole(b), 255, 50);
     }},
    {33, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().CompressMidtones(&b, Whole(b), 40, -1, TBeMaskReduced::Yes);
     }},
    {34, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         TBEMask mask;
         // The contour mask is taken from the picture before anything changes. The noise is then
         // removed from a copy, and only the mask decides where that copy replaces the original.
         mask.BuildContoursMask(&b, 1);
         TBitmap copy;
         copy.Assign(b);
         Tmypix().RemoveNoise(copy, 0, 0, copy.Width(), copy.Height(), 2);
         mask.MergeThroughMask(&b, &copy, TStrength255(255), TBeBlendMode::Replace, TBeMergeSource::SamePosition);
     }},
    {35, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tmypix().RemoveChromaNoise(b, 0, 0, b.Width(), b.Height());
     }},
    {36, [] { return SkewedLines(240, 160); }, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         TProc turn(b);
         const double angle = turn.proc.DetectSkewAngle(300, 15, true, 0.1);
         // Inside the lambda this assertion leaves only the lambda. The picture then stays
         // unturned, and the test's own check that the engines changed it fails as well.
         ASSERT_NE(angle, 0) << "the lines' skew was not found";
         turn.proc.Rotate(angle, true, 2, TImvoraProc::kBackgroundProperty);
     }},
    {37, Photo64, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor().ExpandDynamicRange(&b, Whole(b), TbeDynamicRangeAmounts{255, 255, 255, 0},
                                            TbeRangeStrength::Gentle, TbeStretchFirst::Yes, nullptr, -1);
     }},
    {38, [] { return Contrasty(64, 48); }, {}, [](TBitmap& b, const TBatchSampleStats&, const TBatchParamsBGRA&) {
         Tbitmapeditor editor;
         // The amount is measured on the picture itself, so it has to be computed before the
         // overlay changes the pixels.
         const int32_t amount = editor.ComputeDecontrastAmount(&b, Whole(b));
         Tbitmapeditor().DecontrastNegativeOverlay(&b, Whole(b), amount, true);
     }},
};

// Fixed statistics in place of measured ones. The channels get lows of 20, 25, 30 and highs of
// 210, 220, 230, all different, and the luminance limits 30 and 200 differ from them enough to
// tell the first two commands apart.
TBatchSampleStats Sample() {
    TBatchSampleStats s;
    s.LumLow = 30, s.LumHigh = 200;
    for (int i = 0; i < 3; ++i) s.ChannelLow[i] = static_cast<uint8_t>(20 + 5 * i), s.ChannelHigh[i] = static_cast<uint8_t>(210 + 10 * i);
    return s;
}

class BatchCommandEffects : public ::testing::TestWithParam<TEffectCase> {};

TEST_P(BatchCommandEffects, TheCommandChangesThePictureAsItsEnginesDo) {
    EnsureApp();
    const TEffectCase& c = GetParam();
    // The real engines have to be installed before the command runs, since the comparison is with
    // direct calls to those engines.
    SetBatchEngines(RealBatchEngines());
    const auto original = c.Picture();
    auto byCommand = c.Picture(), direct = c.Picture();
    const TBatchSampleStats sample = Sample();
    // The command gets its own copy of the statistics, so nothing it does to them can reach the
    // direct run.
    TBatchSampleStats commandSample = sample;
    BatchCommandProcs(c.Slot)(commandSample, *byCommand, c.Params);
    // A row without engine calls, slot 3, must leave the picture exactly as it came.
    if (!c.Direct) {
        EXPECT_TRUE(SamePixels(*byCommand, *original));
        return;
    }
    c.Direct(*direct, sample, c.Params);
    // Without this check a row would pass when neither the command nor the engines did anything.
    ASSERT_FALSE(SamePixels(*direct, *original)) << "the engines leave this picture as it is: the row proves nothing";
    EXPECT_EQ(byCommand->Width(), direct->Width());
    EXPECT_EQ(byCommand->Height(), direct->Height());
    EXPECT_TRUE(SamePixels(*byCommand, *direct));
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, BatchCommandEffects, ::testing::ValuesIn(kCases));

// "SAVE TO FILE" changes no pixel; what it writes is the picture, as ImageMagick reads it back.
TEST(BatchCommandEffectsSave, TheFileWrittenHoldsThePicture) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ImageMagick";
    SetBatchEngines(RealBatchEngines());
    // The process number keeps runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("zt_batch_effects_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto picture = Photo64();
    const std::string png = (dir / "a.png").string(), pcx = (dir / "a.pcx").string();
    TBatchSampleStats sample;
    // The first array lists the target files, so one run writes both formats, chosen by extension.
    // The second array, the EXIF source, is empty, and the third holds the quality.
    BatchCommandProcs(12)(sample, *picture, {P{png, pcx}, P{}, P{int32_t{90}}});
    std::string expected;
    for (int32_t y = 0; y < picture->Height(); ++y)
        for (int32_t x = 0; x < picture->Width(); ++x) {
            const uint8_t* p = picture->ScanLine(y) + 3 * x;
            // The bitmap holds blue, green, red, but convert's rgb output is red, green, blue, so
            // the bytes are turned round here.
            expected += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
        }
    for (const std::string& file : {png, pcx}) {
        std::string read;
        // At depth 8 each sample comes back as one byte. If convert fails, read stays empty or
        // short and the comparison below fails for that file.
        if (FILE* pipe = ::popen(("convert '" + file + "' -depth 8 rgb:-").c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) read.append(buffer, n);
            ::pclose(pipe);
        }
        // Compared inside EXPECT_TRUE so that a failure names the file instead of printing 64 * 48
        // * 3 = 9216 raw bytes.
        EXPECT_TRUE(read == expected) << file;
    }
    fs::remove_all(dir);
}

TEST(BatchCommandEffectsSave, EveryCommandHasARow) {
    // The save has no row in kCases, so its slot is entered by hand. A command added to the table
    // without a row here then fails under its own name.
    std::set<int32_t> covered{IndexOfBatchCommand("SAVE TO FILE")};
    for (const TEffectCase& c : kCases) covered.insert(c.Slot);
    for (int32_t slot = 0; slot < kBatchCommandCount; ++slot) EXPECT_TRUE(covered.count(slot)) << BatchCommandNames(slot);
}

}  // namespace
