// What the shell relies on of the image buffer, the processing engine and the input/output
// engine, checked against the real ones.
#include <gtest/gtest.h>

#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/resample.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/vcl_bitmap.h"
#include "user_folders.h"

TEST(ImageContracts, ResampleFilterNumbersAreTheOnesTheEditorPasses) {
    // Each number is cast straight to the enum, so the enumerators' values matter and not just
    // their order; 3 is absent from the table, so the values checked are not consecutive.
    const std::pair<int, TResampleFilter> numbers[] = {
        {1, rfTriangle}, {2, rfHermite}, {4, rfBSpline}, {5, rfLanczos3}, {6, rfMitchell}};
    for (const auto& [number, filter] : numbers) EXPECT_EQ(static_cast<TResampleFilter>(number), filter) << number;
}

TEST(ImageContracts, TheProcessorRecordsNoUndoAndCopiesOfBitmapsKeepTheirPixels) {
    TImvoraProc proc;
    EXPECT_FALSE(proc.AutoUndo());

    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetSize(3, 2);
    // Three pixels of three bytes make 9 bytes a row. Row 0 runs 1, 8 .. 57 and row 1 runs 41, 48
    // .. 97, with no value repeated, so swapped channels, rows or pixels would show.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) source.ScanLine(y)[x] = static_cast<uint8_t>(y * 40 + x * 7 + 1);
    TIEBitmap copy;
    copy.CopyFromTBitmap(&source);
    EXPECT_EQ(copy.PixelFormat(), ie24RGB);
    // The size must match before the rows are read, hence the asserts.
    ASSERT_EQ(copy.GetWidth(), 3);
    ASSERT_EQ(copy.GetHeight(), 2);
    // Only the 9 pixel bytes are compared, leaving out any padding at a row's end.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::vector<uint8_t>(copy.GetScanline(y), copy.GetScanline(y) + 9),
                  std::vector<uint8_t>(source.ScanLine(y), source.ScanLine(y) + 9))
            << "row " << y;
}

TEST(IOContracts, ANewEngineSavesJpegAtQuality86AndReadingAJpegKeepsTheQuality) {
    TTestUserFolders folders;
    TImvoraIO engine;
    EXPECT_EQ(engine.Params().JPEG_QUALITY, 86);
    EXPECT_EQ(engine.Params().ICO_SIZES[0].Width, 64);
    EXPECT_EQ(engine.Params().ICO_SIZES[0].Height, 64);
    EXPECT_EQ(engine.Params().ICO_BITCOUNT[0], 8);

    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(16, 16);
    engine.SetAttachedBitmap(&picture);
    // 40 differs from the default 86, so the reader's value below tells which of the two it holds.
    engine.Params().JPEG_QUALITY = 40;
    const std::string file = folders.Root() + "q40.jpg";
    engine.SaveToFile(file);

    // A second engine starts from its own defaults, untouched by the 40 set above.
    TImvoraIO reader;
    reader.ReadParamsFromFile(file);
    EXPECT_EQ(reader.Params().JPEG_QUALITY, 86);
    // The width comes from the file, which shows that the read took place and still left the
    // quality at 86.
    EXPECT_EQ(reader.Params().WIDTH, 16);
}
