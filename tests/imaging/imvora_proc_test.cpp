// The processing component's frame (attachment, pixel-format preparation, undo and redo,
// progress and finish events) and its Resample and ResampleTo.
#include "imaging/imvora_proc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "platform/vcl_bitmap.h"
#include "resample_test_util.h"
#include "temp_folder.h"

namespace {

// A component working on a picture of its own that the test fills.
struct ProcFixture : public ::testing::Test {
    // Declared before proc so that it is destroyed after it, and the component can still reach its
    // files while it is being torn down.
    TPrivateTempFolder folder;  // undo copies live in temporary files
    TImvoraProc proc;
    // Asks the component each time instead of keeping a pointer, since attaching may replace the
    // picture. It must not be called while there is no picture, because the result is
    // dereferenced.
    TIEBitmap& Image() { return *proc.IEBitmap(); }
    // The same size, kind and seed give the same pixels. Tests rely on this: they call
    // RandomPicture again with seed 1 to get a second copy of what Load put in.
    void Load(int32_t w, int32_t h, TIEPixelKind kind, uint32_t seed = 1) {
        auto source = RandomPicture(w, h, kind, seed);
        Image().Assign(source.get());
    }
};

// One row of the size table: source size, requested size, whether a target results, and which.
// Width and height are compared only when made is true.
struct SizeCase {
    int32_t sw, sh, newWidth, newHeight;
    bool made;
    int32_t width, height;
};

}  // namespace

TEST(ResampleTargetSize, FollowsTheSizeRules) {
    // -1 derives a side from the other one: height 300 gives 300 * 1000 / 600 = 500. Zero keeps
    // the source side, and other negative values count by their amount, so -5 becomes 5. Two
    // negative sides or an empty source give no target. INT_MIN has no positive counterpart and is
    // limited to INT_MAX.
    const SizeCase cases[] = {
        {1000, 600, -1, 300, true, 500, 300},
        {1000, 600, 400, -1, true, 400, 240},
        {1000, 600, 0, 0, true, 1000, 600},
        {1000, 600, -5, 7, true, 5, 7},
        {1000, 600, 0, -1, true, 1000, 600},
        {1000, 600, -1, 0, true, 1000, 600},  // "keep the height" keeps the proportions too
        {1000, 600, 1, -1, true, 1, 1},       // 600 div 1000 is raised to 1
        {1000, 600, -1, -1, false, 0, 0},
        {1000, 600, -400, -1, false, 0, 0},
        {0, 600, 10, 10, false, 0, 0},
        {50000, 50000, -1, 50000, true, 50000, 50000},  // 2.5e9 as a product: no wrap-around
        {3, 2, INT_MIN, 5, true, INT_MAX, 5},
    };
    for (const SizeCase& c : cases) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(ResampleTargetSize(c.sw, c.sh, c.newWidth, c.newHeight, w, h), c.made) << c.newWidth << "," << c.newHeight;
        if (c.made) {
            EXPECT_EQ(w, c.width) << c.newWidth << "," << c.newHeight;
            EXPECT_EQ(h, c.height) << c.newWidth << "," << c.newHeight;
        }
    }
}

TEST_F(ProcFixture, ResampleReplacesThePictureWithTheFilteredOne) {
    Load(40, 30, ie24RGB);
    auto copy = RandomPicture(40, 30, ie24RGB, 1);
    TIEBitmap expected(20, 10, ie24RGB);
    // The expected pixels come from calling the resampler directly. This checks that the component
    // passes the right picture, size and filter, not the quality of the filter itself.
    ResampleAlphaAware(*copy, expected, rfLanczos3, nullptr, nullptr);
    proc.Resample(20, 10, rfLanczos3);
    ASSERT_EQ(Image().Width(), 20);
    ASSERT_EQ(Image().Height(), 10);
    EXPECT_EQ(PixelBytes(Image()), PixelBytes(expected));
}

TEST_F(ProcFixture, ResampleToLeavesThePictureAlone) {
    Load(10, 6, ie8g);
    const std::vector<uint8_t> before = PixelBytes(Image());
    TIEBitmap dest;
    // The width follows from the height: 10 * 3 / 6 = 5. The destination starts empty and takes
    // its size and pixel format from the call.
    proc.ResampleTo(dest, -1, 3, rfTriangle);
    EXPECT_EQ(dest.Width(), 5);
    EXPECT_EQ(dest.Height(), 3);
    EXPECT_EQ(dest.PixelFormat(), ie8g);
    EXPECT_EQ(PixelBytes(Image()), before);
}

TEST_F(ProcFixture, ResampleToThePictureItselfReadsThePictureFirst) {
    Load(12, 8, ie24RGB);
    auto copy = RandomPicture(12, 8, ie24RGB, 1);
    TIEBitmap expected(6, 4, ie24RGB);
    ResampleAlphaAware(*copy, expected, rfMitchell, nullptr, nullptr);
    // Source and destination are the same object. Resizing the destination before reading would
    // destroy the input, so the result has to equal that of two separate pictures.
    proc.ResampleTo(Image(), 6, 4, rfMitchell);
    EXPECT_EQ(PixelBytes(Image()), PixelBytes(expected));
}

TEST_F(ProcFixture, BothSidesNegativeChangeNothingButStillFinish) {
    Load(8, 8, ie24RGB);
    const std::vector<uint8_t> before = PixelBytes(Image());
    proc.SetAutoUndo(true);
    int finished = 0;
    proc.OnFinishWork = [&](TObject* sender) {
        EXPECT_EQ(sender, &proc);
        ++finished;
    };
    // Two negative sides give no target size, yet the operation runs through its frame: it saves
    // an undo copy, captioned with the arguments as they were passed, and reports the finish once.
    proc.Resample(-1, -1, rfLanczos3);
    EXPECT_EQ(PixelBytes(Image()), before);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaption(0), "Resample -1,-1");
}

TEST_F(ProcFixture, OperationsSaveUndoCopiesUnderTheirCaptions) {
    struct Case {
        const char* caption;
        std::function<void(TImvoraProc&)> run;
    };
    // The caption is the method's name without arguments, unlike Resample, which adds the
    // requested size.
    const Case cases[] = {
        {"ConvertToGray", [](TImvoraProc& p) { p.ConvertToGray(); }},
        {"Threshold",
         [](TImvoraProc& p) { p.Threshold({100, 100, 100}, {200, 200, 200}, {0, 0, 0}, {255, 255, 255}); }},
        {"HistAutoEqualize", [](TImvoraProc& p) { p.HistAutoEqualize(); }},
        {"Negative", [](TImvoraProc& p) { p.Negative(); }},
        {"Fill", [](TImvoraProc& p) { p.Fill(TBGRTriple{1, 2, 3}); }},
        {"WhiteBalance_GrayWorld", [](TImvoraProc& p) { p.WhiteBalance_GrayWorld(); }},
        {"WhiteBalance_WhiteAt", [](TImvoraProc& p) { p.WhiteBalance_WhiteAt(RGB(250, 240, 230)); }},
        {"WhiteBalance_AutoWhite", [](TImvoraProc& p) { p.WhiteBalance_AutoWhite(); }},
        {"ConvertToPalette",
         [](TImvoraProc& p) {
             std::vector<TBGRTriple> palette(16);
             p.ConvertToPalette(16, palette, dmOrdered);
         }},
        {"AddSoftShadow", [](TImvoraProc& p) { p.AddSoftShadow(2, 1, 1, false, RGB(0, 0, 0), 50); }},
    };
    for (const Case& c : cases) {
        // A new 24-bit picture for every case, since earlier operations may leave another pixel
        // format behind. Clearing the undo list makes entry 0 belong to the operation just run.
        Load(9, 7, ie24RGB);
        proc.ClearAllUndo();
        proc.SetAutoUndo(true);
        c.run(proc);
        ASSERT_GE(proc.GetUndoCount(), 1) << c.caption;
        EXPECT_EQ(proc.GetUndoCaption(0), c.caption);
    }
}

TEST_F(ProcFixture, ADestinationThatCannotBeHadLeavesThePicture) {
    Load(4, 4, ie24RGB);
    const std::vector<uint8_t> before = PixelBytes(Image());
    // INT_MAX pixels of 24 bits are about 51.5e9 bits. Resample does not throw here; the caller
    // sees only that the picture is as before.
    proc.Resample(INT_MAX, 1, rfTriangle);  // a row longer than 32 bits can count
    EXPECT_EQ(Image().Width(), 4);
    EXPECT_EQ(PixelBytes(Image()), before);
}

TEST_F(ProcFixture, PixelFormatsWithoutAFilteredPathStillGetEveryPixel) {
    Load(2, 2, ieRGB48);
    // For this format the requested filter is not applied. Each target pixel copies the nearest
    // source pixel: when doubling, (3, 2) comes from (1, 1).
    proc.Resample(4, 4, rfLanczos3);
    ASSERT_EQ(Image().PixelFormat(), ieRGB48);
    auto source = RandomPicture(2, 2, ieRGB48, 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Image().GetPixel48(x, y), source->GetPixel48(x / 2, y / 2));
}

TEST_F(ProcFixture, ProgressStaysBelowOneHundredUntilTheOneFinish) {
    Load(60, 50, ie24RGB);
    std::vector<int32_t> reported;
    std::vector<std::string> events;
    proc.OnProgress = [&](TObject* sender, int32_t per) {
        EXPECT_EQ(sender, &proc);
        reported.push_back(per);
        events.push_back("progress");
    };
    // The width is read at the moment of the event, so "finish 30" also proves that the new
    // picture is already in place when the caller is told.
    proc.OnFinishWork = [&](TObject*) { events.push_back("finish " + std::to_string(Image().Width())); };
    for (TResampleFilter filter : {rfLanczos3, rfFastLinear, rfBilinear, rfNone, rfProjectBW}) {
        Load(60, 50, ie24RGB);
        reported.clear();
        events.clear();
        // One side shrinks and the other grows, so both directions of scaling take part in the
        // progress.
        proc.Resample(30, 101, filter);
        // At least one report below 100 has to come before the final 100, whichever filter is
        // used.
        ASSERT_GE(reported.size(), 2u) << int(filter);
        EXPECT_EQ(reported.back(), 100) << int(filter);
        for (size_t k = 0; k + 1 < reported.size(); ++k) EXPECT_LT(reported[k], 100) << int(filter);
        // The finish comes once, with the new picture already in place.
        EXPECT_EQ(events.back(), "finish 30") << int(filter);
        EXPECT_EQ(std::count(events.begin(), events.end(), "finish 30"), 1) << int(filter);
    }
}

TEST_F(ProcFixture, OneBitPicturesBecomeGrayOrStayOneBitForProjections) {
    Load(16, 16, ie1g);
    // The triangle filter produces tones between black and white, which one bit cannot hold, so
    // the result is ie24RGB. The projection filter keeps the picture at one bit.
    proc.Resample(8, 8, rfTriangle);
    EXPECT_EQ(Image().PixelFormat(), ie24RGB);
    Load(16, 16, ie1g);
    proc.Resample(8, 8, rfProjectWB);
    EXPECT_EQ(Image().PixelFormat(), ie1g);
}

TEST_F(ProcFixture, UndoIsOffAfterConstruction) {
    EXPECT_FALSE(proc.AutoUndo());
    EXPECT_EQ(proc.UndoLimit(), 1);
    EXPECT_TRUE(proc.AutoConvertFormat());
    EXPECT_EQ(proc.UndoLocation(), ieInTempFile);
    Load(8, 8, ie24RGB);
    // With automatic undo off, operations leave no entry behind even though the limit is 1.
    proc.Resample(4, 4, rfTriangle);
    proc.Clear();
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(proc.GetRedoCount(), 0);
}

TEST_F(ProcFixture, UndoKeepsThePictureBeforeTheLastOperationWithItsCaption) {
    Load(8, 6, ie24RGB);
    proc.SetAutoUndo(true);
    int saved = 0;
    proc.OnSaveUndo = [&](TObject*, TIEUndoSource source) {
        EXPECT_EQ(source, usImage);
        ++saved;
    };
    // The height follows from the width: 640 * 6 / 8 = 480. The check after Undo relies on this
    // size.
    proc.Resample(640, -1, rfTriangle);
    const std::vector<uint8_t> beforeSecond = PixelBytes(Image());
    proc.Resample(4, 3, rfTriangle);
    // Both operations saved a copy, but the limit of 1 let the second push out the first. The
    // event counts savings, not the entries that remain.
    EXPECT_EQ(saved, 2);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoKind(0), usImage);
    EXPECT_EQ(proc.GetUndoCaption(0), "Resample 4,3");

    // Undo brings back the picture from before "Resample 4,3" and leaves a redo entry, from which
    // Redo restores the width of 4.
    proc.Undo(true);
    EXPECT_EQ(Image().Width(), 640);
    EXPECT_EQ(Image().Height(), 480);
    EXPECT_EQ(PixelBytes(Image()), beforeSecond);
    EXPECT_EQ(proc.GetUndoCount(), 1);  // the entry stays
    ASSERT_EQ(proc.GetRedoCount(), 1);
    proc.Redo();
    EXPECT_EQ(Image().Width(), 4);

    proc.UndoAt(1);  // beyond the list: nothing
    EXPECT_EQ(Image().Width(), 4);
    proc.ClearUndoAt(0);
    proc.ClearRedo();
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(proc.GetRedoCount(), 0);
}

TEST_F(ProcFixture, LongerUndoListsDropTheOldestEntries) {
    Load(8, 8, ie8g);
    proc.SetAutoUndo(true);
    proc.SetUndoLimit(2);
    proc.Resample(7, 7, rfTriangle);
    proc.Resample(6, 6, rfTriangle);
    proc.Clear();
    // Three operations with a limit of 2: the entry for "Resample 7,7" is gone. GetUndoCaption
    // counts from the oldest entry, so index 0 is "Resample 6,6".
    ASSERT_EQ(proc.GetUndoCount(), 2);
    EXPECT_EQ(proc.GetUndoCaption(0), "Resample 6,6");
    EXPECT_EQ(proc.GetUndoCaption(1), "Clear");
    // UndoAt counts from the newest entry, the opposite direction to GetUndoCaption. With two
    // entries, UndoAt(1) restores the one whose caption is at index 0.
    proc.UndoAt(1);  // the older of the two: the picture before "Resample 6,6"
    EXPECT_EQ(Image().Width(), 7);
}

TEST_F(ProcFixture, NoUndoEntriesWithALimitOfZeroOrForThinPictures) {
    proc.SetAutoUndo(true);
    proc.SetUndoLimit(0);
    Load(8, 8, ie24RGB);
    proc.Resample(4, 4, rfTriangle);
    EXPECT_EQ(proc.GetUndoCount(), 0);

    proc.SetUndoLimit(1);
    int saved = 0;
    proc.OnSaveUndo = [&](TObject*, TIEUndoSource) { ++saved; };
    // A picture one pixel wide gets no undo entry even with a limit of 1. The single event counted
    // below comes from the direct SaveUndo call; the Resample after it adds none.
    Load(1, 9, ie24RGB);
    proc.SaveUndo(usImage);  // the event fires although no entry is made
    proc.Resample(1, 5, rfTriangle);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(saved, 1);
    proc.SaveUndo(usSelection);  // needs an image view
    EXPECT_EQ(proc.GetUndoCount(), 0);
}

TEST_F(ProcFixture, EnsurePixelFormatFollowsThePreferenceList) {
    struct Case {
        TIEPixelKind from;
        TIEPixelFormatSet allowed;
        TIEPixelKind expected;
    };
    // PrepareImage converts the attached picture itself. A format that is already allowed stays,
    // and an empty set allows any format; otherwise the choice depends on the current format.
    const Case cases[] = {
        {ie8g, {ie24RGB}, ie24RGB},
        {ie24RGB, {ie8g, ieCMYK}, ieCMYK},     // CMYK comes first for 24-bit colour
        {ie1g, {ie24RGB, ie8g}, ie8g},
        {ie8p, {ie16gray, ie32bgrx}, ie32bgrx},  // not in the list: the highest allowed format
        {ie24RGB, {}, ie24RGB},                  // any format
        {ie8g, {ie8g, ie24RGB}, ie8g},
    };
    for (const Case& c : cases) {
        Load(4, 4, c.from);
        EXPECT_TRUE(proc.PrepareImage(c.allowed)) << int(c.from);
        EXPECT_EQ(Image().PixelFormat(), c.expected) << int(c.from);
    }
    // Without automatic conversion a format outside the set is refused, and the picture keeps its
    // format.
    proc.SetAutoConvertFormat(false);
    Load(4, 4, ie8g);
    EXPECT_FALSE(proc.PrepareImage({ie24RGB}));
    EXPECT_EQ(Image().PixelFormat(), ie8g);
}

TEST_F(ProcFixture, NoPictureMeansNoOperation) {
    // Image() must not be used from here on, as it would dereference a null pointer. Operations
    // return without the finish event, unlike a Resample with no usable size.
    proc.UseIEBitmap(nullptr);
    int finished = 0;
    proc.OnFinishWork = [&](TObject*) { ++finished; };
    EXPECT_FALSE(proc.PrepareImage({}));
    proc.Resample(10, 10, rfTriangle);
    proc.Clear();
    EXPECT_EQ(finished, 0);
}

TEST(ImvoraProcAttachment, AttachedVclBitmapIsChangedInPlaceAndReadAgainEachTime) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(8, 4);
    // Eight pixels of three bytes make 24 bytes a row. The row padding is not part of the picture.
    for (int32_t y = 0; y < 4; ++y) std::memset(bitmap.ScanLine(y), 100, 24);
    int changes = 0;
    bitmap.OnChange = [&](TObject*) { ++changes; };

    // Declared after the bitmap, so the component is destroyed first and does not outlive what it
    // is attached to.
    TImvoraProc proc;
    proc.SetAttachedBitmap(&bitmap);
    EXPECT_TRUE(proc.PrepareImage({ie24RGB}));
    proc.Resample(4, 2, rfTriangle);
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Height(), 2);
    // Byte 11 is the last one of the last pixel in a row of four. A uniform picture has to stay
    // uniform under the filter, hence 100 again.
    EXPECT_EQ(bitmap.ScanLine(1)[11], 100);
    EXPECT_GT(changes, 0);

    // The caller changes the bitmap between two operations; the next one sees it.
    bitmap.SetSize(6, 6);
    for (int32_t y = 0; y < 6; ++y) std::memset(bitmap.ScanLine(y), 7, 18);
    proc.Resample(3, -1, rfNone);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 3);
    // The last byte of the 3 by 3 result. The value 7 shows that the pixels were read from the
    // changed bitmap and not from an earlier copy holding 100.
    EXPECT_EQ(bitmap.ScanLine(2)[8], 7);

    // A format a VCL bitmap cannot hold is refused rather than read wrongly.
    EXPECT_FALSE(proc.PrepareImage({ieCMYK}));
}

TEST(ImvoraProcAttachment, AttachingAVclBitmapLeavesABorrowedPictureAlone) {
    auto picture = RandomPicture(5, 5, ie8g, 3);
    const std::vector<uint8_t> before = PixelBytes(*picture);
    TImvoraProc proc;
    proc.SetAttachedIEBitmap(picture.get());
    // An attached TIEBitmap is only borrowed and stays the caller's.
    EXPECT_FALSE(proc.OwnsIEBitmap());
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(2, 2);
    proc.SetAttachedBitmap(&bitmap);
    EXPECT_EQ(proc.AttachedBitmap(), &bitmap);
    // Working on the VCL bitmap needs a TIEBitmap of its own. Reusing the borrowed one would
    // overwrite the caller's picture.
    EXPECT_NE(proc.IEBitmap(), picture.get());
    EXPECT_EQ(PixelBytes(*picture), before);
}

TEST(ImvoraProcAttachment, ViewsAreRefusedAndTheAreaIsTheWholePicture) {
    TImvoraProc proc;
    auto picture = RandomPicture(7, 3, ie24RGB, 1);
    proc.SetAttachedIEBitmap(picture.get());
    // Any non-null address will do as a view here, because the call is expected to refuse it. The
    // earlier attachment must stay in force.
    EXPECT_FALSE(proc.SetAttachedImvora(reinterpret_cast<TIEView*>(&proc)));
    EXPECT_EQ(proc.IEBitmap(), picture.get());
    EXPECT_EQ(proc.AttachedImvora(), nullptr);
    EXPECT_EQ(proc.ViewCallbackId(), -1);

    // Start values that differ from the expected ones, so the zeros and the null mask below prove
    // that the method writes every output.
    int32_t x1 = -1, y1 = -1, x2 = -1, y2 = -1, polyCount = -1;
    TIEMask* mask = reinterpret_cast<TIEMask*>(&proc);
    const TPoint* poly = nullptr;
    // False means that nothing is selected, but the area is still filled in. The right and bottom
    // edges are exclusive: 7 and 3 are the width and height.
    EXPECT_FALSE(proc.GetSelectionArea(x1, y1, x2, y2, mask, poly, polyCount));
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(x2, 7);
    EXPECT_EQ(y2, 3);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(polyCount, 0);

    // Passing null is not a refusal: it returns true, lets go of the borrowed picture and leaves
    // the component with an empty one that it owns.
    EXPECT_TRUE(proc.SetAttachedImvora(nullptr));  // back to a picture of its own
    EXPECT_TRUE(proc.OwnsIEBitmap());
    EXPECT_TRUE(proc.IEBitmap()->IsEmpty());
}

namespace {

// A component whose processing area is limited by a mask, as an image view would supply.
class MaskedProc : public TImvoraProc {
public:
    TIEMask mask;
    // The base class fills the rectangle with the whole picture and sets the polygon outputs; only
    // the mask and the return value are replaced. Narrowing the area to the box of the mask is
    // left to BeginProcessing.
    bool GetSelectionArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, TIEMask*& m, const TPoint*& poly,
                          int32_t& count) override {
        TImvoraProc::GetSelectionArea(x1, y1, x2, y2, m, poly, count);
        m = &mask;
        return true;
    }
    // Makes RowProgress callable from the tests through this derived class.
    static int32_t Progress(int32_t done, int32_t rows) { return RowProgress(done, rows); }
};

}  // namespace

TEST(ImvoraProcProtocol, AMaskedAreaIsWorkedOnAsABoxCopyAndWrittenBackThroughTheMask) {
    MaskedProc proc;
    auto picture = MakePicture(4, 3, ie8g, std::vector<uint8_t>(12, 10));
    proc.SetAttachedIEBitmap(picture.get());
    proc.mask.AllocateBits(4, 3, 1);
    // The two selected pixels span the box from (1, 1) to (3, 2). It holds six pixels, of which
    // only these two may change.
    proc.mask.SetPixel(1, 1, 1);
    proc.mask.SetPixel(3, 2, 1);

    int32_t x1, y1, x2, y2;
    TIEBitmap* work = nullptr;
    TIEMask* mask = nullptr;
    ASSERT_TRUE(proc.BeginProcessing({ie8g}, x1, y1, x2, y2, "Test", work, mask));
    ASSERT_NE(work, picture.get());
    EXPECT_EQ(x2 - x1, 3);  // box columns 1..3
    EXPECT_EQ(y2 - y1, 2);  // box rows 1..2
    // Fills all six pixels of the box copy. EndProcessing writes back only the selected ones, at
    // index 1 * 4 + 1 = 5 and 2 * 4 + 3 = 11.
    work->Fill(200);
    proc.EndProcessing(work, mask);
    EXPECT_EQ(PixelBytes(*picture), (std::vector<uint8_t>{10, 10, 10, 10, 10, 200, 10, 10, 10, 10, 10, 200}));
}

TEST(ImvoraProcProtocol, RowProgressStaysBelowOneHundred) {
    // The per-row formula reaches 105 on the last of ten rows; work in progress stops at 99.
    EXPECT_EQ(MaskedProc::Progress(1, 10), 10);
    // With ten rows the results fit 10.5 per row with the fraction dropped: 9 * 10.5 = 94.5 gives
    // 94. Holding the last row at 99 leaves 100 to the end of the operation.
    EXPECT_EQ(MaskedProc::Progress(9, 10), 94);
    EXPECT_EQ(MaskedProc::Progress(10, 10), 99);
}

TEST(ImvoraProcProtocol, ClearFillsWithTheBackgroundAndFinishes) {
    TImvoraProc proc;
    auto picture = RandomPicture(3, 2, ie24RGB, 2);
    proc.SetAttachedIEBitmap(picture.get());
    proc.SetBackground(clRed);
    std::vector<int32_t> reported;
    proc.OnProgress = [&](TObject*, int32_t per) { reported.push_back(per); };
    proc.Clear();
    // The triple starts with blue, so red is the last component. (2, 1) is the last pixel of the 3
    // by 2 picture, which shows that the fill reaches the end.
    EXPECT_EQ(picture->GetPixel24(2, 1), (TBGRTriple{0, 0, 255}));
    // Clear gives no reports in between, only the closing 100.
    EXPECT_EQ(reported, std::vector<int32_t>{100});
}
