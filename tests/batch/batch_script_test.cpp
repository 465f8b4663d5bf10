// The batch command model: the order ExecuteScript runs its work in, the sample statistics
// on pictures of one to four bytes a pixel, both channel passes (area, skipped channels,
// pixels read before they change, progress) and the copies of commands and libraries.
#include "batch/batch_script.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vcl_bitmap.h"

namespace {

// The procedures below have no context argument to record into, so they share this log. A test
// that compares it clears it first, because other tests also run LutInvert and may leave entries
// behind.
std::vector<std::string> gLog;

// Fills each row through ScanLine with w times the bytes per pixel, so all channels, the fourth
// one included, start at v. The caller owns the picture, and a script is given only the raw
// pointer, so the returned object must outlive every use the script makes of it.
std::unique_ptr<TBitmap> Uniform(TPixelFormat format, int32_t w, int32_t h, uint8_t v) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(w, h);
    const int32_t bytes = TBitmap::BitsOf(format) / 8;
    for (int32_t y = 0; y < h; ++y) std::fill_n(b->ScanLine(y), static_cast<size_t>(w) * bytes, v);
    return b;
}

// Logs only for value 0, so building a table over the byte values leaves one entry instead of one
// per value. In the order test the picture holds nothing but 90, yet "lut" is still logged: the
// procedure is asked for table values, not for the pixels met.
uint8_t LutInvert(const TBatchparamArray&, const TBatchSampleStats&, int32_t v) {
    if (v == 0) gLog.push_back("lut");
    return static_cast<uint8_t>(255 - v);
}
// Reads entry 0 of the list it is handed and saturates at 255. An empty list makes at() throw, and
// an entry that is not an int32_t makes std::get throw, so each channel using this procedure needs
// its own integer parameter first.
uint8_t LutPlusParam(const TBatchparamArray& p, const TBatchSampleStats&, int32_t v) {
    return static_cast<uint8_t>(std::min(255, v + std::get<int32_t>(p.at(0))));
}
// Logs once per call, so a test that wants a single "pixel" entry must use an area of one pixel.
uint8_t PixelRecord(const TBatchparamArray&, const TBatchSampleStats&, int32_t, uint8_t average) {
    gLog.push_back("pixel");
    return average;
}
// Byte 0 becomes byte 2 as read, byte 2 byte 0 as read: right only when both read the pixel
// before either changed it.
uint8_t PixelTakeRed(const TBatchparamArray&, const TBatchSampleStats&, int32_t pixel, uint8_t) {
    // With bytes 10, 20, 61 the packed pixel is 10 + 20 × 256 + 61 × 65536. Shifting by 16 leaves
    // 61, and the cast drops anything above that byte.
    return static_cast<uint8_t>(pixel >> 16);
}
uint8_t PixelTakeBlue(const TBatchparamArray&, const TBatchSampleStats&, int32_t pixel, uint8_t) {
    return static_cast<uint8_t>(pixel);
}
uint8_t PixelAverage(const TBatchparamArray&, const TBatchSampleStats&, int32_t, uint8_t average) { return average; }
uint8_t LutThrows(const TBatchparamArray&, const TBatchSampleStats&, int32_t) { throw std::runtime_error("bad"); }
// Puts the mean into the log text, so one comparison checks both when the whole-picture step ran
// and which statistics it was handed.
void ImageRecord(TBatchSampleStats& s, TBitmap&, const TBatchParamsBGRA&) {
    gLog.push_back("image mean " + std::to_string(s.LumMean));
}
void ImageSecond(TBatchSampleStats&, TBitmap&, const TBatchParamsBGRA&) { gLog.push_back("second"); }

TEST(BatchScript, StartsEmptyAndChangesNothingUntilItsAreaIsSet) {
    TBatchScript s;
    EXPECT_EQ(s.Id, 0);
    EXPECT_TRUE(s.Name.empty());
    EXPECT_FALSE(s.Synchronized);
    EXPECT_EQ(s.Enabled, 255);
    EXPECT_EQ(s.Nparams, 0);
    EXPECT_FALSE(s.RequireSample);
    EXPECT_EQ(s.Sample.LumLow, 0);
    EXPECT_EQ(s.Sample.LumHigh, 255);
    EXPECT_EQ(s.Sample.LumMean, 127);
    // The starting statistics describe the full byte range with its middle as the mean. Later
    // tests rely on these numbers to recognise a channel that was never measured.
    for (int32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(s.SkipChannel[c], 0);
        EXPECT_EQ(s.Sample.ChannelLow[c], 0);
        EXPECT_EQ(s.Sample.ChannelHigh[c], 255);
        EXPECT_EQ(s.Sample.ChannelMean[c], 127);
        EXPECT_TRUE(s.Params[static_cast<size_t>(c)].empty());
    }
    auto b = Uniform(pf24bit, 4, 4, 10);
    s.Bitmap = b.get();
    s.LutProcs[0] = LutInvert;
    s.ExecuteScript();
    EXPECT_EQ(b->ScanLine(0)[0], 10) << "an empty area covers nothing";
    s.Area = {0, 0, 4, 4};
    s.ExecuteScript();
    // 255 - 10 = 245 in byte 0. Byte 1 has no lookup procedure and keeps its 10.
    EXPECT_EQ(b->ScanLine(0)[0], 245);
    EXPECT_EQ(b->ScanLine(0)[1], 10);
}

TEST(BatchScript, ExecuteScriptSamplesThenLooksUpThenPixelsThenWholePictures) {
    gLog.clear();
    auto b = Uniform(pf24bit, 10, 10, 90);
    TBatchScript s;
    s.Bitmap = b.get();
    s.Area = {0, 0, 1, 1};
    // ExecuteScript then takes the sample itself. Without this flag the logged mean would be the
    // default 127 rather than 90.
    s.RequireSample = true;
    s.LutProcs[2] = LutInvert;
    s.PixelProcs[1] = PixelRecord;
    s.AddImageProc(ImageRecord);
    // AddImageProc returns the index of the new entry, and the procedures later run in the order
    // they were added.
    EXPECT_EQ(s.AddImageProc(ImageSecond), 1);
    s.ExecuteScript();
    // The sample is taken from the picture before the passes change it.
    EXPECT_EQ(gLog, (std::vector<std::string>{"lut", "pixel", "image mean 90", "second"}));
    s.ClearImageProcs();
    EXPECT_TRUE(s.ImageProcs.empty());
}

TEST(BatchScript, AnExceptionLeavesAtOnceAndTheProgressEndsAtZero) {
    gLog.clear();
    auto b = Uniform(pf24bit, 4, 4, 0);
    TBatchScript s;
    s.Bitmap = b.get();
    s.Area = {0, 0, 4, 4};
    // Throws on whatever value it is asked for first, so no lookup table can be completed and no
    // pixel is changed.
    s.LutProcs[0] = LutThrows;
    s.AddImageProc(ImageRecord);
    std::vector<int32_t> progress;
    s.OnProgress = [&](TBatchScript*, int32_t per) { progress.push_back(per); };
    EXPECT_THROW(s.ExecuteScript(), std::runtime_error);
    EXPECT_TRUE(gLog.empty()) << "the whole-picture procedures do not run";
    EXPECT_EQ(progress, std::vector<int32_t>{0});
}

// Value is both the byte the picture is filled with and the mean, low and high expected from every
// measured channel.
struct TStatsCase {
    TPixelFormat Format;
    uint8_t Value;
};

TEST(BatchScript, AUniformPictureHasItsValueAsMeanLowAndHighInEveryFormat) {
    for (const TStatsCase c : {TStatsCase{pf8bit, 77}, TStatsCase{pf16bit, 77}, TStatsCase{pf24bit, 77},
                               TStatsCase{pf32bit, 77}, TStatsCase{pf24bit, 255}, TStatsCase{pf32bit, 0}}) {
        // The 37 × 23 picture is resampled before it is measured. Repeating or dropping pixels of
        // one value changes nothing, so the expected numbers do not depend on the scaling.
        auto b = Uniform(c.Format, 37, 23, c.Value);
        TBatchScript s;
        s.Bitmap = b.get();
        s.ComputeSample();
        const int32_t bytes = TBitmap::BitsOf(c.Format) / 8;
        for (int32_t ch = 0; ch < 4; ++ch) {
            // One byte a pixel measures channel 0 only, four bytes measure all four. The channels
            // beyond that must keep the defaults 127, 0 and 255.
            const bool measured = ch < bytes;
            EXPECT_EQ(s.Sample.ChannelMean[ch], measured ? c.Value : 127) << bytes << " bytes, channel " << ch;
            EXPECT_EQ(s.Sample.ChannelLow[ch], measured ? c.Value : 0);
            EXPECT_EQ(s.Sample.ChannelHigh[ch], measured ? c.Value : 255);
        }
        // Pictures of one or two bytes a pixel take their first byte as the luminance.
        EXPECT_EQ(s.Sample.LumMean, c.Value);
        EXPECT_EQ(s.Sample.LumLow, c.Value);
        EXPECT_EQ(s.Sample.LumHigh, c.Value);
    }
}

TEST(BatchScript, TheLuminanceWeighsRedGreenAndBlueAndRoundsHalvesToEven) {
    // Round(0.3 × 5 + 0.6 × 0 + 0.1 × 5) = Round(2.0) = 2; Round(0.3 × 5) = Round(1.5) = 2;
    // Round(0.3 × 15 + 0.1 × 0) = Round(4.5) = 4.
    for (const auto& [bgr, lum] : {std::pair{std::array<uint8_t, 3>{5, 0, 5}, 2},
                                   std::pair{std::array<uint8_t, 3>{0, 0, 5}, 2},
                                   std::pair{std::array<uint8_t, 3>{0, 0, 15}, 4},
                                   std::pair{std::array<uint8_t, 3>{10, 20, 30}, 22}}) {
        auto b = Uniform(pf24bit, 8, 8, 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) std::copy_n(bgr.data(), 3, b->ScanLine(y) + 3 * x);
        TBatchScript s;
        s.Bitmap = b.get();
        s.ComputeSample();
        EXPECT_EQ(s.Sample.LumMean, lum) << int(bgr[0]) << " " << int(bgr[1]) << " " << int(bgr[2]);
    }
}

TEST(BatchScript, TheClipPointsCountOneTenthOfAPercentOfTheSample) {
    // A 400 × 300 picture is its own sample: T = Round(0.001 × 120000) = 120. With 119 dark
    // pixels the low search passes them and climbs to the mean (200); with 120 it stops at 1.
    for (const auto& [dark, low] : {std::pair{119, 200}, std::pair{120, 1}}) {
        auto b = Uniform(pf8bit, 400, 300, 200);
        // Places the dark pixels one after another from the top left. Both counts are below 400,
        // so they all fall in row 0.
        for (int32_t i = 0; i < dark; ++i) b->ScanLine(i / 400)[i % 400] = 0;
        TBatchScript s;
        s.Bitmap = b.get();
        s.ComputeSample();
        // Even 120 dark pixels only pull the mean down to 119880 × 200 / 120000 = 199.8, which
        // rounds back to 200.
        EXPECT_EQ(s.Sample.ChannelMean[0], 200);
        EXPECT_EQ(s.Sample.ChannelLow[0], low) << dark << " dark pixels";
        EXPECT_EQ(s.Sample.ChannelHigh[0], 200);
        EXPECT_EQ(s.Sample.LumLow, low);
    }
}

TEST(BatchScript, TheSampleIsFourHundredPixelsOnItsLongerSide) {
    // Each pair is a picture size and its sample size. Small pictures are enlarged too: 30 × 20
    // becomes 400 wide and 20 × 400 / 30 = 266.7, rounded to 267, high.
    const std::pair<std::array<int32_t, 2>, std::array<int32_t, 2>> cases[] = {
        {{1000, 500}, {400, 200}}, {{500, 1000}, {200, 400}}, {{640, 640}, {400, 400}}, {{30, 20}, {400, 267}}};
    for (const auto& [in, out] : cases) {
        auto b = Uniform(pf24bit, in[0], in[1], 1);
        const int32_t w = in[0], h = in[1];
        // The sizes ComputeSample asks for, then the resize itself.
        ResizeNearestInPlace(*b, h < w ? 400 : out[0], h < w ? out[1] : 400);
        EXPECT_EQ(b->Width(), out[0]);
        EXPECT_EQ(b->Height(), out[1]);
    }
    // Nearest neighbour: target column x takes source column Trunc(x × 3 / 5).
    auto b = Uniform(pf8bit, 3, 1, 0);
    b->ScanLine(0)[0] = 10, b->ScanLine(0)[1] = 20, b->ScanLine(0)[2] = 30;
    ResizeNearestInPlace(*b, 5, 2);
    // Stops the test here if the width is wrong, since the next check reads five bytes from the
    // row.
    ASSERT_EQ(b->Width(), 5);
    // Columns 0 to 4 map to 0, 0.6, 1.2, 1.8 and 2.4, truncated to 0, 0, 1, 1, 2. Row 1 is read to
    // show that the single source row fills both target rows.
    EXPECT_EQ(std::vector<uint8_t>(b->ScanLine(1), b->ScanLine(1) + 5), (std::vector<uint8_t>{10, 10, 20, 20, 30}));
    ResizeNearestInPlace(*b, 0, 4);
    EXPECT_EQ(b->Width(), 5) << "a side below 1 changes nothing";
}

// The statistics come from the sample, not the picture: a 2 × 3 picture of a black and a white
// column has the mean 127.5 (128), its 267 × 400 sample 134 black and 133 white columns (127).
TEST(BatchScript, AnUprightPictureIsMeasuredOnItsSample) {
    auto b = Uniform(pf8bit, 2, 3, 0);
    for (int32_t y = 0; y < 3; ++y) b->ScanLine(y)[1] = 255;
    TBatchScript s;
    s.Bitmap = b.get();
    s.ComputeSample();
    // Sample column x takes source column Trunc(x × 2 / 267), which is 0 up to x = 133 and 1 from
    // 134 on. The mean is 133 × 255 / 267 = 127.02, so 127.
    EXPECT_EQ(s.Sample.ChannelMean[0], 127);
}

TEST(BatchScript, AnEmptyOrMissingPictureLeavesTheStatisticsAlone) {
    TBatchScript s;
    // No picture has been set yet, so this call must return without reading one.
    s.ComputeSample();
    TBitmap empty;
    empty.SetPixelFormat(pf24bit);
    // This picture has a format but no size. The 10 × 10 area set below therefore has no pixel to
    // cover, and the sample has nothing to scale.
    s.Bitmap = &empty;
    s.RequireSample = true;
    s.LutProcs[0] = LutInvert;
    s.Area = {0, 0, 10, 10};
    s.ExecuteScript();
    EXPECT_EQ(s.Sample.LumMean, 127);
    EXPECT_EQ(s.Sample.ChannelMean[0], 127);
}

TEST(BatchScript, PassesStayInTheirAreaAndLeaveSkippedChannelsAlone) {
    auto b = Uniform(pf32bit, 6, 5, 10);
    TBatchScript s;
    s.Bitmap = b.get();
    s.Area = {-3, 2, 4, 99};  // clipped to columns 0..3, rows 2..4
    // Params is indexed by channel, and each lookup procedure receives its own channel's list.
    // That is why 10 becomes 15, 11 and 17 in bytes 0, 1 and 3.
    s.Params[0] = {int32_t{5}};
    s.Params[3] = {int32_t{7}};
    for (int32_t c = 0; c < 4; ++c) s.LutProcs[c] = LutPlusParam;
    s.Params[1] = {int32_t{1}};
    s.Params[2] = {int32_t{1}};
    // Channel 2 has both a procedure and a parameter, so only this flag keeps it at 10.
    s.SkipChannel[2] = 1;
    s.ExecuteScript();
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const uint8_t* p = b->ScanLine(y) + 4 * x;
            // The right edge of the area is exclusive, so 4 admits columns up to 3. The left and
            // bottom edges lie outside the picture and need no test here.
            const bool inside = y >= 2 && x <= 3;
            EXPECT_EQ(p[0], inside ? 15 : 10) << x << "," << y;
            EXPECT_EQ(p[1], inside ? 11 : 10);
            EXPECT_EQ(p[2], 10) << "a skipped channel stays";
            EXPECT_EQ(p[3], inside ? 17 : 10) << "the fourth byte is a channel too";
        }
    // Enabled 0 switches both passes off.
    s.Enabled = 0;
    s.ExecuteScript();
    // Another lookup pass would have raised this byte from 15 to 20.
    EXPECT_EQ(b->ScanLine(2)[0], 15);
}

TEST(BatchScript, EveryPixelProcedureSeesThePixelAsItWasRead) {
    auto b = Uniform(pf24bit, 3, 2, 0);
    for (int32_t x = 0; x < 3; ++x) {
        uint8_t* p = b->ScanLine(0) + 3 * x;
        // The three values differ so that a write seen too early shows up. If channel 0's new 61
        // were visible to the others, the average would be (61 + 20 + 61) div 3 = 47 and byte 2
        // would stay 61.
        p[0] = 10, p[1] = 20, p[2] = 61;
    }
    TBatchScript s;
    s.Bitmap = b.get();
    s.Area = {0, 0, 3, 1};
    s.PixelProcs[0] = PixelTakeRed;
    s.PixelProcs[1] = PixelAverage;
    s.PixelProcs[2] = PixelTakeBlue;
    s.ExecuteScript();
    const uint8_t* p = b->ScanLine(0);
    EXPECT_EQ(p[0], 61);
    EXPECT_EQ(p[1], 30) << "(10 + 20 + 61) div 3";
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(b->ScanLine(1)[0], 0);
}

TEST(BatchScript, ProgressCountsTheAreasOwnRowsAndEndsAtZero) {
    auto b = Uniform(pf8bit, 2, 450, 0);
    TBatchScript s;
    s.Bitmap = b.get();
    s.Area = {0, 150, 2, 450};  // rows 150..449
    s.LutProcs[0] = LutInvert;
    s.PixelProcs[0] = PixelAverage;
    std::vector<int32_t> progress;
    s.OnProgress = [&](TBatchScript* sender, int32_t per) {
        EXPECT_EQ(sender, &s);
        progress.push_back(per);
    };
    s.ExecuteScript();
    // Rows 150, 250, 350 are 0, 100 and 200 rows into the 299-row span.
    const std::vector<int32_t> pass = {0, 33, 66, 0};
    std::vector<int32_t> both = pass;
    // The lookup pass and the pixel pass each report a full cycle of their own, so the sequence
    // appears twice.
    both.insert(both.end(), pass.begin(), pass.end());
    EXPECT_EQ(progress, both);
}

TEST(BatchScript, AssignCopiesTheCommandButKeepsSampleEnabledAndSkippedChannels) {
    TBitmap picture;
    TBatchScript source;
    source.Id = 18;
    source.Name = "Resize";
    source.Synchronized = true;
    source.Nparams = 3;
    source.RequireSample = true;
    source.Area = {1, 2, 3, 4};
    source.Bitmap = &picture;
    source.Params[0] = {int32_t{640}, 2.5, std::string("x")};
    source.LutProcs[1] = LutInvert;
    source.PixelProcs[2] = PixelAverage;
    source.AddImageProc(ImageRecord);
    // This value and the two below differ from the target's, so copying any of them by mistake
    // would fail the checks at the end.
    source.Enabled = 0;
    source.SkipChannel[1] = 1;
    source.Sample.LumMean = 9;
    int32_t calls = 0;
    source.OnProgress = [&](TBatchScript*, int32_t) { ++calls; };

    TBatchScript target;
    // Gives the target a list of its own beforehand, which shows whether Assign replaces or
    // appends.
    target.AddImageProc(ImageSecond);
    target.Sample.LumMean = 44;
    target.SkipChannel[3] = 1;
    target.Assign(source);
    EXPECT_EQ(target.Id, 18);
    EXPECT_EQ(target.Name, "Resize");
    EXPECT_TRUE(target.Synchronized);
    EXPECT_EQ(target.Nparams, 3);
    EXPECT_TRUE(target.RequireSample);
    EXPECT_EQ(target.Area.Bottom, 4);
    // Both scripts now point at the same picture. It is a local declared before them, so it
    // outlives both and neither may free it.
    EXPECT_EQ(target.Bitmap, &picture);
    EXPECT_EQ(target.Params[0], source.Params[0]);
    EXPECT_EQ(target.LutProcs[1], LutInvert);
    EXPECT_EQ(target.PixelProcs[2], PixelAverage);
    EXPECT_EQ(target.ImageProcs, std::vector<TBatchImageProc>{ImageRecord}) << "the list is replaced, not added to";
    // The copied handler still refers to the local counter, so calling it through the target
    // raises the same calls.
    target.OnProgress(&target, 5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(target.Enabled, 255);
    EXPECT_EQ(target.SkipChannel[1], 0);
    EXPECT_EQ(target.SkipChannel[3], 1);
    EXPECT_EQ(target.Sample.LumMean, 44);
    // The parameters are copies.
    source.Params[0][0] = int32_t{1};
    EXPECT_EQ(std::get<int32_t>(target.Params[0][0]), 640);
}

TEST(BatchScript, ALibraryAddsCopiesAndClearsItsCommands) {
    TBatchScriptLibrary library;
    // The returned reference is to the command held in the library, so setting Synchronized
    // through it changes what Assign copies later. It must not be used after Clear.
    TBatchScript& first = library.AddScript(3, "Auto Enhance", ImageRecord);
    first.Synchronized = true;
    library.AddScript(-1, "Unknown", ImageSecond);
    ASSERT_EQ(library.Scripts.size(), 2u);
    EXPECT_EQ(library.Scripts[1]->Id, -1);
    EXPECT_EQ(library.Scripts[1]->ImageProcs, std::vector<TBatchImageProc>{ImageSecond});
    TBatchScriptLibrary copy;
    copy.Assign(library);
    ASSERT_EQ(copy.Scripts.size(), 2u);
    // The copy holds command objects of its own, which is why clearing the library below leaves
    // both of the copy's commands in place.
    EXPECT_NE(copy.Scripts[0].get(), library.Scripts[0].get());
    EXPECT_EQ(copy.Scripts[0]->Name, "Auto Enhance");
    EXPECT_TRUE(copy.Scripts[0]->Synchronized);
    library.Clear();
    EXPECT_TRUE(library.Scripts.empty());
    EXPECT_EQ(copy.Scripts.size(), 2u);
}

}  // namespace
