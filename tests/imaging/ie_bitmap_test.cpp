/*
 * Tests where a picture keeps its pixels and what survives when that place, the size or the owner
 * changes. Storage can be one memory block, several fragments, a temporary file, a VCL bitmap or
 * memory owned by the caller. Two process-wide limits steer the choice, the largest memory block
 * and the file threshold; scope objects change them before a picture is built and put them back
 * afterwards. The usual pattern is to write bytes that depend on row and offset, move or resize
 * the picture, and compare.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <unistd.h>

#include "imaging/ie_bitmap.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"
#include "temp_folder.h"

namespace {
// A recognisable byte for (row, offset) of a test picture.
uint8_t Marker(int32_t y, int32_t i) { return static_cast<uint8_t>(y * 31 + i * 7 + 1); }

// The row pointer is fetched again for every row, because a picture in a file offers rows through
// a buffer and they do not lie behind each other in memory.
void FillMarkers(TIEBitmap& b, int32_t bytesPerRow) {
    for (int32_t y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.GetScanline(y);
        for (int32_t i = 0; i < bytesPerRow; ++i) row[i] = Marker(y, i);
    }
}

// True when the first bytesPerRow bytes of every row hold their markers.
bool HasMarkers(TIEBitmap& b, int32_t bytesPerRow, int32_t rows = -1) {
    // A negative row count stands for the full height.
    if (rows < 0) rows = b.Height();
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = b.GetScanline(y);
        for (int32_t i = 0; i < bytesPerRow; ++i)
            if (row[i] != Marker(y, i)) return false;
    }
    return true;
}

// Lowers the largest allowed pixel block for one scope. The old limit is saved before the new one
// is stored, and the destructor restores it even when a failed ASSERT leaves the test early.
class MaxBlockScope {
public:
    explicit MaxBlockScope(int64_t limit) : fSaved(MaxPixelBlockSize) { MaxPixelBlockSize = limit; }
    ~MaxBlockScope() { MaxPixelBlockSize = fSaved; }

private:
    int64_t fSaved;
};
}  // namespace

TEST(BitmapAllocation, NewPictureIsEmptyAndSmallOneLandsInMemory) {
    TIEBitmap b;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.PixelFormat(), ieNoPixels);
    EXPECT_EQ(b.Location(), ieInTempFile);
    EXPECT_EQ(b.Access(), AccessReadWrite);
    EXPECT_EQ(b.DitherMode(), 1);
    EXPECT_EQ(b.QuantizeColors(), 256);
    EXPECT_EQ(b.RowAlignment(), 32);
    EXPECT_GT(b.FileThreshold(), 0);

    // The location reported so far is only a preference. These 30,000 bytes are below the file
    // threshold, so the pixels go to memory.
    ASSERT_TRUE(b.Allocate(100, 100, ie24RGB));
    EXPECT_EQ(b.Location(), ieInMemory);
    EXPECT_EQ(b.RowLength(), 300);
    EXPECT_EQ(b.BitCount(), 24);
    EXPECT_EQ(b.ChannelCount(), 3);
    EXPECT_FALSE(b.Full());
    EXPECT_FALSE(b.ForceReallocate());
    EXPECT_EQ(b.GetScanline(0) - b.GetScanline(1), 300);  // bottom-up: row 0 highest
    // Rows are stored bottom-up, so the last row is the start of the block and shows its 64-byte
    // alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetScanline(99)) % 64, 0u);
    EXPECT_EQ(b.PaletteLength(), 0);
}

TEST(BitmapAllocation, PalettedPictureGetsAPaletteOf256) {
    TIEBitmap b(3, 3, ie8p);
    EXPECT_EQ(b.PaletteLength(), 256);
    ASSERT_NE(b.Palette(), nullptr);
}

TEST(BitmapAllocation, UnchangedRequestKeepsThePixelsUnlessForced) {
    TIEBitmap b(4, 4, ie8g);
    b.Fill(77);
    EXPECT_TRUE(b.Allocate(4, 4, ie8g));
    EXPECT_EQ(b.GetPixel8(3, 3), 77);
    // An identical request normally returns at once. The flag forces a real allocation and is used
    // up by it, so the next identical request keeps its pixels again.
    b.SetForceReallocate(true);
    EXPECT_TRUE(b.Allocate(4, 4, ie8g));
    EXPECT_FALSE(b.ForceReallocate());
}

struct RefusedSize {
    int32_t width, height;
    TIEPixelKind kind;
};
class BitmapRefusal : public ::testing::TestWithParam<RefusedSize> {};

TEST_P(BitmapRefusal, LeavesAnEmptyPictureWithoutThrowing) {
    TPrivateTempFolder folder;
    // Starting with a valid picture shows that a refused request also gives up the old pixels and
    // size instead of keeping them.
    TIEBitmap b(5, 5, ie24RGB);
    const auto& c = GetParam();
    bool ok = true;
    EXPECT_NO_THROW(ok = b.Allocate(c.width, c.height, c.kind));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(folder.FileCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BitmapRefusal,
    ::testing::Values(RefusedSize{0, 10, ie8g}, RefusedSize{10, 0, ie8g}, RefusedSize{-3, 10, ie8g},
                      RefusedSize{10, 10, ieNoPixels},
                      // Row lengths beyond 32 bits: 3 * 2^30 bytes, 6 * (2^31 - 1) bytes.
                      RefusedSize{1 << 30, 1, ie24RGB}, RefusedSize{std::numeric_limits<int32_t>::max(), 1, ieRGB48},
                      RefusedSize{std::numeric_limits<int32_t>::max(), 2, ie32f}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(BitmapAllocation, AlignmentChangesTheRowLength) {
    TIEBitmap b(3, 2, ie24RGB);
    EXPECT_EQ(b.RowLength(), 12);
    // Only the nine pixel bytes are marked. The three padding bytes that round 9 up to 12
    // disappear at 8-bit alignment.
    FillMarkers(b, 9);
    b.SetBitAlignment(8);
    EXPECT_EQ(b.RowAlignment(), 8);
    EXPECT_EQ(b.RowLength(), 9);
    EXPECT_TRUE(HasMarkers(b, 9));
}

TEST(BitmapStorageRule, ThresholdZeroPutsEveryPictureInATempFile) {
    TPrivateTempFolder folder;
    TFileThresholdScope threshold(0);
    TIEBitmap b(10, 10, ie8g);
    EXPECT_EQ(b.Location(), ieInTempFile);
    EXPECT_EQ(folder.FileCount(), 1);
}

TEST(BitmapStorageRule, SmallPictureMovedToTheFileStaysInMemoryUnderALargeThreshold) {
    TFileThresholdScope threshold(1LL << 30);
    TIEBitmap b(10, 10, ie8g);
    // Asking for the file location only permits a file; 100 bytes are far below the threshold of 1
    // GiB.
    b.SetLocation(ieInTempFile);
    EXPECT_EQ(b.Location(), ieInMemory);
}

TEST(BitmapStorageRule, NoTemporaryFileOutlivesItsPicture) {
    TPrivateTempFolder folder;
    {
        TFileThresholdScope threshold(0);
        TIEBitmap a(20, 20, ie24RGB);
        TIEBitmap b(20, 20, ie24RGB);
        a.GetAlphaChannel();  // the alpha channel lives in the file location too
        a.GetScanline(3)[0] = 1;
        // One row is left mapped and one pinned, so the operations that follow have to cope with
        // rows still in use.
        a.PinScanline(4);
        // Two pictures and one alpha channel, each in a file of its own.
        EXPECT_EQ(folder.FileCount(), 3);
        b.Assign(&a);
        TIEBitmap parked;
        b.MoveStorageTo(parked);
        b.Allocate(5, 5, ie8g);
        // Memory is asked for, but at threshold 0 the picture remains in a file, as the count
        // below confirms.
        b.SetLocation(ieInMemory);
        a.SetWidth(30);
        // With false the pixels go but the alpha channel stays, which is why its file is still
        // counted.
        a.FreeImage(false);
        // Left: a's alpha channel, parked's picture and alpha channel, b's new picture.
        EXPECT_EQ(folder.FileCount(), 4);
    }
    EXPECT_EQ(folder.FileCount(), 0);
}

TEST(BitmapRows, FragmentsHoldTheRowsTopDownWhenOneBlockCannotBeHad) {
    MaxBlockScope limit(4000);  // the 6000-byte picture cannot have one block, 4 fragments of 1500 can
    TIEBitmap b(100, 20, ie24RGB);
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_EQ(b.Location(), ieInMemory);
    EXPECT_EQ(b.FragmentCount(), 4);
    EXPECT_EQ(b.RowsPerFragment(), 5);
    // Inside a fragment the next row lies 300 bytes higher, the reverse of the bottom-up single
    // block. Code that steps from row to row by a fixed distance fails here.
    EXPECT_EQ(b.GetScanline(1) - b.GetScanline(0), 300);
    FillMarkers(b, 300);
    EXPECT_TRUE(HasMarkers(b, 300));
}

TEST(BitmapRows, FallsBackToATempFileWhenNoMemoryCanBeHad) {
    TPrivateTempFolder folder;
    // No block of any size is allowed, so fragments fail as well and the file is the last resort.
    MaxBlockScope limit(0);
    TIEBitmap b(100, 20, ie24RGB);
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_EQ(b.Location(), ieInTempFile);
    FillMarkers(b, 300);
    EXPECT_TRUE(HasMarkers(b, 300));
}

TEST(BitmapRows, FileRowsAreWrittenBackOnlyWithWriteAccess) {
    TPrivateTempFolder folder;
    TFileThresholdScope threshold(0);
    TIEBitmap b(16, 10, ie8g);
    ASSERT_EQ(b.Location(), ieInTempFile);
    b.Fill(0);

    std::memset(b.GetScanline(5), 0xAB, 16);
    // Fetching another row releases row 5 and writes it to the file. The next line then reads it
    // back from there, not from the old buffer.
    b.GetScanline(6);
    EXPECT_EQ(b.GetScanline(5)[15], 0xAB);

    b.SetAccess(AccessRead);
    std::memset(b.GetScanline(5), 0x11, 16);
    b.GetScanline(6);
    EXPECT_EQ(b.GetScanline(5)[0], 0xAB);  // the read-only change was lost
    // Read access lasts until it is changed, and without write access later row changes would be
    // lost as well.
    b.SetAccess(AccessReadWrite);
}

TEST(BitmapRows, PinnedRowsStayValidBesideOtherRows) {
    TPrivateTempFolder folder;
    TFileThresholdScope threshold(0);
    TIEBitmap b(8, 8, ie8g);
    b.Fill(0);
    uint8_t* pinned = b.PinScanline(2);
    // Each call releases the row fetched before it, yet the pinned buffer stays. Row 2 is in two
    // separate buffers for a moment, and its 102 is written back when row 3 is fetched.
    for (int y = 0; y < 8; ++y) b.GetScanline(y)[0] = static_cast<uint8_t>(y + 100);
    pinned[1] = 42;  // still a live buffer
    // Releasing the pin writes the whole pinned row, with 42 in byte 1 and the old 0 in byte 0.
    // The pointer must not be used after this.
    b.UnpinScanline(2);
    b.UnmapAllRows();
    EXPECT_EQ(b.GetScanline(2)[1], 42);
    EXPECT_EQ(b.GetScanline(7)[0], 107);
    // Row 2 got 102 through the row buffer, but the pinned buffer of the same row was
    // released later and decided the row's bytes.
    EXPECT_EQ(b.GetScanline(2)[0], 0);
}

TEST(BitmapRows, FileOffsetsBeyondTwoGigabytesReachTheirRows) {
    TPrivateTempFolder folder;
    TFileThresholdScope threshold(0);
    // 3,000,000-byte rows: row 1000 starts at 3,000,000,000, beyond any 32-bit offset. The
    // file is sparse, so this takes no disk space.
    // The allocator refuses a file the disk could not hold even though this one stays
    // sparse; only then is there nothing to test. Any other refusal is the fault itself.
    constexpr int64_t kFileBytes = int64_t{3000000} * 1001;
    if (FreeDiskSpace(folder.Path()) - TIEFileBuffer::ReservedFreeSpace < kFileBytes + (int64_t{1} << 26))
        GTEST_SKIP() << "not enough free space for a sparse 3 GB file";
    TIEBitmap b(1000000, 1001, ie24RGB);
    ASSERT_FALSE(b.IsEmpty());
    ASSERT_EQ(b.Location(), ieInTempFile);
    // Write-only access avoids reading three million bytes per row that are about to be
    // overwritten in full.
    b.SetAccess(AccessWrite);
    std::memset(b.GetScanline(0), 0x01, 3000000);
    std::memset(b.GetScanline(1000), 0x7E, 3000000);
    b.SetAccess(AccessReadWrite);
    b.UnmapAllRows();
    // This is the last byte of the file, at offset 3,002,999,999. In signed 32-bit arithmetic the
    // start of the row would have become negative.
    EXPECT_EQ(b.GetScanline(1000)[2999999], 0x7E);
    EXPECT_EQ(b.GetScanline(0)[0], 0x01);
    // This row was not written; the untouched part of the sparse file reads as zeros.
    EXPECT_EQ(b.GetScanline(500)[0], 0x00);
}

TEST(BitmapRows, LostFileRowsSurfaceAsErrors) {
    TPrivateTempFolder folder;
    TFileThresholdScope threshold(0);
    TIEBitmap b(100, 10, ie8g);
    ASSERT_EQ(b.Location(), ieInTempFile);
    b.GetScanline(0);
    // Rows are 100 bytes and stored top-down, so 500 bytes leave rows 0 to 4 whole. Row 4 ends
    // exactly at the cut, while row 9 would start at 900.
    ASSERT_EQ(::truncate(b.FileStore().FileName().c_str(), 500), 0);
    EXPECT_NO_THROW(b.GetScanline(4));
    EXPECT_THROW(b.GetScanline(9), EInOutError);
    EXPECT_NO_THROW(b.GetScanline(1));  // the picture stays usable
}

TEST(BitmapRelocation, EveryLocationKeepsThePixels) {
    TPrivateTempFolder folder;
    for (const TIEPixelKind kind : {ie1g, ie8g, ie24RGB, ie32bgrx}) {
        TIEBitmap b(13, 7, kind);
        const int32_t bytes = b.RowLength();
        FillMarkers(b, bytes);
        // Without this the small picture would stay in memory, whatever location is asked for.
        b.SetFileThreshold(0);
        b.SetLocation(ieInTempFile);
        EXPECT_EQ(b.Location(), ieInTempFile);
        EXPECT_TRUE(HasMarkers(b, bytes)) << int(kind);
        b.SetLocation(ieTBitmap);
        EXPECT_EQ(b.Location(), ieTBitmap);
        EXPECT_EQ(b.PixelFormat(), kind);
        EXPECT_TRUE(HasMarkers(b, bytes)) << int(kind);
        // The threshold has to go up again before the move, or even a request for memory would end
        // in a file.
        b.SetFileThreshold(int64_t{1} << 40);
        b.SetLocation(ieInMemory);
        EXPECT_EQ(b.Location(), ieInMemory);
        EXPECT_TRUE(HasMarkers(b, bytes)) << int(kind);
    }
    // The private folder outlives each picture, so this also shows that leaving the file location
    // deleted the file.
    EXPECT_EQ(folder.FileCount(), 0);
}

TEST(BitmapRelocation, FormatAVclBitmapCannotHoldStaysWhereItWas) {
    TIEBitmap b(4, 4, ie32f);
    b.Fill(0.25);
    // A move that cannot be done is dropped without an exception; location, format and pixels stay
    // as they were.
    EXPECT_NO_THROW(b.SetLocation(ieTBitmap));
    EXPECT_EQ(b.Location(), ieInMemory);
    EXPECT_FLOAT_EQ(b.GetPixel32f(3, 3), 0.25f);
}

TEST(BitmapRelocation, PaletteFollowsTheMoveIntoTheVclBitmap) {
    TIEBitmap b(4, 4, ie8p);
    b.SetPaletteColor(5, TBGRTriple{1, 2, 3});
    // Asking for the VCL bitmap moves the picture into one. Its palette entries are red first, so
    // the picture's blue-first 1, 2, 3 appears as 3, 2, 1.
    TBitmap* vcl = b.GetVclBitmap();
    ASSERT_NE(vcl, nullptr);
    EXPECT_EQ(vcl->PixelFormat(), pf8bit);
    EXPECT_EQ(vcl->PaletteEntry(5), (TPaletteEntry{3, 2, 1, 0}));
    EXPECT_EQ(b.GetPaletteColor(5), (TBGRTriple{1, 2, 3}));
}

TEST(BitmapVclLocation, RefusesFormatsAVclBitmapCannotHold) {
    for (const TIEPixelKind kind : {ie32f, ieCMYK, ieRGB48, ieCIELab}) {
        TIEBitmap b;
        b.SetLocation(ieTBitmap);
        bool ok = true;
        EXPECT_NO_THROW(ok = b.Allocate(5, 5, kind));
        // A new allocation in a VCL bitmap fails for these formats and leaves the picture empty;
        // it does not change to another format or location.
        EXPECT_FALSE(ok);
        EXPECT_TRUE(b.IsEmpty());
    }
}

TEST(BitmapVclLocation, SixteenBitGrayBecomesEightBitGray) {
    TIEBitmap b;
    b.SetLocation(ieTBitmap);
    ASSERT_TRUE(b.Allocate(5, 3, ie16gray));
    EXPECT_EQ(b.PixelFormat(), ie8g);
    EXPECT_EQ(b.BitCount(), 8);
    EXPECT_EQ(b.RowLength(), 8);
}

TEST(BitmapVclLocation, SixteenBitGrayMovedIntoTheVclBitmapKeepsItsLevels) {
    TIEBitmap b(3, 1, ie16gray);
    b.SetPixel16(0, 0, 0x1234);
    b.SetPixel16(2, 0, 0xFF00);
    b.SetLocation(ieTBitmap);
    EXPECT_EQ(b.PixelFormat(), ie8g);
    // The high byte survives: 0x1234 becomes 0x12. Keeping the low byte would give 0x34 and
    // destroy the gray levels.
    EXPECT_EQ(b.GetPixel8(0, 0), 0x12);
    EXPECT_EQ(b.GetPixel8(2, 0), 0xFF);
}

TEST(BitmapVclLocation, WrapsTheCallersBitmapAndFollowsItsChanges) {
    TBitmap vcl;
    vcl.SetPixelFormat(pf24bit);
    vcl.SetSize(6, 4);
    vcl.ScanLine(2)[3] = 99;
    {
        TIEBitmap b;
        b.EncapsulateTBitmap(&vcl, true);
        EXPECT_TRUE(b.WrapsVclBitmap());
        EXPECT_EQ(b.Location(), ieTBitmap);
        EXPECT_EQ(b.PixelFormat(), ie24RGB);
        EXPECT_EQ(b.GetScanline(2)[3], 99);

        vcl.SetPixelFormat(pf8bit);  // changed behind the picture's back
        vcl.SetSize(9, 5);
        // Size and format are taken from the wrapped bitmap when asked for, so the change shows
        // without any call to the picture.
        EXPECT_EQ(b.Width(), 9);
        EXPECT_EQ(b.Height(), 5);
        EXPECT_EQ(b.PixelFormat(), ie8p);  // the default colour table is not gray
        // The same address means that rows are the caller's own memory and not a copy.
        EXPECT_EQ(b.GetScanline(4), vcl.ScanLine(4));

        // Allocate reuses the caller's bitmap.
        ASSERT_TRUE(b.Allocate(7, 2, ie8g));
        EXPECT_EQ(vcl.Width(), 7);
        EXPECT_EQ(b.PixelFormat(), ie8g);
        EXPECT_EQ(b.GetVclBitmap(), &vcl);
    }
    // The bitmap is declared outside the block because it has to outlive the picture that wraps
    // it.
    EXPECT_EQ(vcl.Width(), 7);  // not freed with the picture
}

TEST(BitmapVclLocation, AlphaChannelOfAVclPictureLivesInMemory) {
    TIEBitmap b;
    b.SetLocation(ieTBitmap);
    ASSERT_TRUE(b.Allocate(3, 3, ie24RGB));
    EXPECT_EQ(b.GetAlphaChannel()->Location(), ieInMemory);
}

TEST(BitmapWrappedMemory, RowsComeFromTheCallersBlockBottomUp) {
    std::vector<uint8_t> block(2 * 8, 0);
    block[8] = 5;  // the first stored row is the bottom row
    {
        TIEBitmap b;
        b.EncapsulateMemory(block.data(), 5, 2, ie8g, true);
        EXPECT_TRUE(b.WrapsMemory());
        EXPECT_EQ(b.RowLength(), 8);
        EXPECT_EQ(b.GetPixel8(0, 0), 5);
        // Row 1 is the bottom row and comes first in the block, so pixel (1, 1) is byte 1.
        b.SetPixel8(1, 1, 9);
    }
    EXPECT_EQ(block[1], 9);  // still the caller's, not freed
}

TEST(BitmapResize, WidthAndHeightKeepTheTopLeftPartAndTheAlphaChannel) {
    TPrivateTempFolder folder;
    for (const int64_t threshold : {int64_t{1} << 40, int64_t{0}}) {
        TFileThresholdScope scope(threshold);
        TIEBitmap b(4, 3, ie8g);
        FillMarkers(b, 4);
        b.SetAlphaPixel(3, 2, 10);
        b.SetWidth(6);
        EXPECT_EQ(b.Width(), 6);
        EXPECT_EQ(b.GetAlphaChannel()->Width(), 6);
        // Only the four old columns are compared; nothing is expected of the two new ones.
        EXPECT_TRUE(HasMarkers(b, 4));
        EXPECT_EQ(b.GetAlphaPixel(3, 2), 10);
        b.SetHeight(2);
        EXPECT_EQ(b.Height(), 2);
        EXPECT_EQ(b.GetAlphaChannel()->Height(), 2);
        EXPECT_TRUE(HasMarkers(b, 4));
        // Shrinking keeps the left columns, so two marked bytes per row are left to compare.
        b.SetWidth(2);
        EXPECT_TRUE(HasMarkers(b, 2));
    }
}

TEST(BitmapResize, IndexedPictureKeepsItsPalette) {
    TIEBitmap b(4, 4, ie8p);
    b.SetPaletteColor(200, TBGRTriple{10, 20, 30});
    b.SetWidth(8);
    EXPECT_EQ(b.GetPaletteColor(200), (TBGRTriple{10, 20, 30}));
}

TEST(BitmapResize, VclPictureResizesItsBitmap) {
    TIEBitmap b;
    b.SetLocation(ieTBitmap);
    ASSERT_TRUE(b.Allocate(4, 4, ie1g));
    // The four pixels are 1010, the high half of the byte; the low half is unused until the
    // picture grows. White pixels there are ones, giving 1010 1111.
    b.GetScanline(1)[0] = 0xA0;
    b.SetWidth(40);
    EXPECT_EQ(b.GetVclBitmap()->Width(), 40);
    EXPECT_EQ(b.RowLength(), 8);
    // The old four pixels stay; the new ones take the VCL bitmap's brush colour, white.
    EXPECT_EQ(b.GetScanline(1)[0], 0xAF);
}

TEST(BitmapMove, StorageMovesAndTheSourceIsLeftEmpty) {
    TIEBitmap a(5, 5, ie8p);
    a.SetPaletteColor(1, TBGRTriple{9, 9, 9});
    a.GetAlphaChannel();
    a.SetDitherMode(0);
    uint8_t* row = a.GetScanline(2);
    TIEBitmap b(2, 2, ie24RGB);
    a.MoveStorageTo(b);
    // The same row address shows that the pixels were handed over, not copied; the target's own
    // 2x2 picture is replaced.
    EXPECT_EQ(b.GetScanline(2), row);
    EXPECT_EQ(b.PixelFormat(), ie8p);
    EXPECT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.GetPaletteColor(1), (TBGRTriple{9, 9, 9}));
    EXPECT_EQ(b.DitherMode(), 0);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_FALSE(a.HasAlphaChannel());
    // The flag keeps the next Allocate on the emptied source from treating its request as
    // unchanged.
    EXPECT_TRUE(a.ForceReallocate());
    EXPECT_EQ(a.Location(), ieInMemory);
}

TEST(BitmapAssign, CopiesSizeFormatPixelsAlphaAndPalette) {
    TPrivateTempFolder folder;
    for (const int64_t threshold : {int64_t{1} << 40, int64_t{0}}) {
        TFileThresholdScope scope(threshold);  // memory to memory, then file to file
        TIEBitmap source(7, 5, ie8p);
        FillMarkers(source, source.RowLength());
        source.SetPaletteColor(3, TBGRTriple{4, 5, 6});
        source.SetAlphaPixel(6, 4, 77);
        source.SetDitherMode(0);
        // The markers are not all 255, so Full is untrue here. The copy must take the flag over as
        // it stands, not work it out again.
        source.SetFull(true);
        TIEBitmap copy(1, 1, ie24RGB);
        copy.Assign(&source);
        EXPECT_EQ(copy.Location(), source.Location());
        EXPECT_EQ(copy.Width(), 7);
        EXPECT_EQ(copy.PixelFormat(), ie8p);
        EXPECT_TRUE(HasMarkers(copy, copy.RowLength()));
        EXPECT_EQ(copy.GetPaletteColor(3), (TBGRTriple{4, 5, 6}));
        EXPECT_EQ(copy.GetAlphaPixel(6, 4), 77);
        EXPECT_EQ(copy.DitherMode(), 0);
        EXPECT_TRUE(copy.Full());
        // Whatever access the copying uses for its rows, both pictures must end with read and
        // write access, or later changes to file rows would be lost.
        EXPECT_EQ(source.Access(), AccessReadWrite);
        EXPECT_EQ(copy.Access(), AccessReadWrite);

        TIEBitmap plain(7, 5, ie8g);
        // The size is the same but the source has no alpha channel and no palette, so the copy has
        // to drop those it still holds.
        copy.Assign(&plain);
        EXPECT_FALSE(copy.HasAlphaChannel());
        EXPECT_EQ(copy.PaletteLength(), 0);
    }
}

TEST(BitmapAssign, EmptySourceLeavesAVclPictureUnchanged) {
    TIEBitmap b;
    b.SetLocation(ieTBitmap);
    ASSERT_TRUE(b.Allocate(3, 3, ie24RGB));
    TIEBitmap empty;
    // Assigning an empty picture is no way to clear this one: a picture in a VCL bitmap keeps its
    // size.
    b.Assign(&empty);
    EXPECT_EQ(b.Width(), 3);
}

TEST(BitmapAssign, IntoAVclPictureCopiesThePixels) {
    TIEBitmap source(5, 4, ie24RGB);
    FillMarkers(source, 15);
    TIEBitmap b;
    b.SetLocation(ieTBitmap);
    // The target keeps its own location and takes only size, format and pixels from the source,
    // which is in memory.
    b.Assign(&source);
    EXPECT_EQ(b.Location(), ieTBitmap);
    EXPECT_EQ(b.GetVclBitmap()->PixelFormat(), pf24bit);
    EXPECT_TRUE(HasMarkers(b, 15));
}
