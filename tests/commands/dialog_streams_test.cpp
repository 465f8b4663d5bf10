// The dialogs' preview streams: the background or the current layer with its transparency,
// at full size and fitted to the preview box.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commands/dialog_streams.h"
#include "editing_fixture.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"

namespace {

using DialogStreams = zt_test::EditingTest;

// Owns the four streams that one fill writes. Target() passes out their addresses with the four
// sizes at zero, so the TStreams object has to outlive the TDialogStreams made from it.
struct TStreams {
    TMemoryStream full, preview, fullAlpha, previewAlpha;
    TDialogStreams Target() { return {0, 0, 0, 0, &full, &preview, &fullAlpha, &previewAlpha}; }
};

void Read(TMemoryStream& stream, TBitmap& bitmap) {
    // Rewinding first makes the bitmap start at the stream's first byte, wherever the last write
    // or read left the position.
    stream.Seek(0, soBeginning);
    RestoreBitmapFromStream(bitmap, stream);
}

TEST_F(DialogStreams, TheBackgroundIsFittedIntoTheBoxLessFivePixels) {
    struct TCase {
        int32_t w, h, box, pw, ph;
    };
    // The box loses five pixels a side before the fit: 405 leaves 400, so 800 x 600 becomes 400 x
    // 300. 40 x 20 in 105 shows that a small background is enlarged, to 100 x 50.
    for (const TCase& k : {TCase{800, 600, 405, 400, 300}, TCase{600, 800, 405, 300, 400}, TCase{40, 20, 105, 100, 50}}) {
        zt_test::MakeFilled(BackgroundBitmap, pf24bit, k.w, k.h, 90);
        TStreams s;
        TDialogStreams target = s.Target();
        FillDialogStreams(k.box, k.box, target);
        EXPECT_EQ(PreviewMaxWidth, k.box - 5);
        EXPECT_EQ(PreviewMaxHeight, k.box - 5);
        EXPECT_EQ(target.FullWidth, k.w);
        EXPECT_EQ(target.FullHeight, k.h);
        EXPECT_EQ(target.PreviewWidth, k.pw);
        EXPECT_EQ(target.PreviewHeight, k.ph);
        TBitmap full, preview;
        Read(s.full, full);
        Read(s.preview, preview);
        EXPECT_EQ(full.Width(), k.w);
        EXPECT_EQ(preview.Width(), k.pw);
        EXPECT_EQ(preview.Height(), k.ph);
        // An empty stream is the sign that there is no transparency, so a reader can tell the
        // background from a layer by the size alone.
        EXPECT_EQ(s.fullAlpha.Size(), 0) << "no transparency for the background";
        EXPECT_EQ(s.previewAlpha.Size(), 0);
    }
}

// The streams are what storing a copy of the background, and that copy shrunk to the box,
// always gave: byte for byte, for a 24- and a 32-bit background and for one tall enough to
// be stored in bands.
TEST_F(DialogStreams, TheBackgroundStreamsHoldTheBytesOfAStoredAndAShrunkCopy) {
    struct TCase {
        TPixelFormat format;
        int32_t w, h;
    };
    for (const TCase& k : {TCase{pf24bit, 331, 217}, TCase{pf32bit, 217, 331}, TCase{pf24bit, 97, 12000}}) {
        BackgroundBitmap.SetPixelFormat(k.format);
        BackgroundBitmap.SetSize(k.w, k.h);
        // The generator restarts from the same seed for each case and wraps in unsigned
        // arithmetic, so the noise is the same on every run and a mismatch can be reproduced.
        uint32_t seed = 12345;
        const int32_t rowBytes = BackgroundBitmap.RowLength();
        for (int32_t y = 0; y < k.h; ++y)
            for (int32_t x = 0; x < rowBytes; ++x) {
                seed = seed * 1103515245u + 12345u;
                BackgroundBitmap.ScanLine(y)[x] = static_cast<uint8_t>(seed >> 16);
            }
        TStreams s;
        TDialogStreams target = s.Target();
        // 205 less the five pixels is 200, the size given to ResampleBitmapToFit below; the two
        // numbers have to change together.
        FillDialogStreams(205, 205, target);
        TMemoryStream expectedFull, expectedPreview;
        TBitmap copy;
        copy.Assign(BackgroundBitmap);
        // The full-size copy must be stored before the resampling, which shrinks the same bitmap
        // in place.
        StoreBitmapInStream(copy, expectedFull);
        ResampleBitmapToFit(copy, 200, 200);
        StoreBitmapInStream(copy, expectedPreview);
        // The sizes are compared first, so memcmp never runs past the end of a shorter stream.
        const auto same = [](TMemoryStream& a, TMemoryStream& b) {
            return a.Size() == b.Size() && std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.Size())) == 0;
        };
        EXPECT_TRUE(same(s.full, expectedFull)) << k.w << " x " << k.h;
        EXPECT_TRUE(same(s.preview, expectedPreview)) << k.w << " x " << k.h;
        EXPECT_EQ(target.PreviewWidth, copy.Width());
        EXPECT_EQ(target.PreviewHeight, copy.Height());
    }
}

// Every pixel, the last of a row too (read apart: no byte beyond it), lands as 0xFFRRGGBB;
// the padding past a row's words stays untouched.
TEST_F(DialogStreams, OpaqueWordsHoldEachPixelsColour) {
    // At three bytes a pixel these rows hold 3, 9 and 12 bytes, so only width 4 ends on a
    // four-byte boundary; the others exercise a last pixel that cannot be read as a whole word.
    for (int32_t w : {1, 3, 4}) {
        TBitmap picture;
        picture.SetPixelFormat(pf24bit);
        picture.SetSize(w, 2);
        // The values stay between 1 and 22, so no source byte can be mistaken for the 0xAB filler
        // or for the 0xFF of the opaque byte.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t i = 0; i < 3 * w; ++i) picture.ScanLine(y)[i] = static_cast<uint8_t>(10 * y + i + 1);
        // The stride is one word longer than the pixels need. That spare word keeps its 0xAB
        // filler unless the copy writes past the row.
        const int64_t stride = 4 * w + 4;
        std::vector<uint8_t> bits(static_cast<size_t>(2 * stride), 0xAB);
        CopyToOpaqueWords(picture, bits.data(), stride);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = picture.ScanLine(y) + 3 * x;
                uint32_t word;
                std::memcpy(&word, bits.data() + y * stride + 4 * x, 4);
                // The first pixel's bytes 1, 2, 3 (blue, green, red) must read back as 0xFF030201.
                EXPECT_EQ(word, 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]) << w << ": " << x << "," << y;
            }
            EXPECT_EQ(bits[static_cast<size_t>(y * stride + 4 * w)], 0xAB);
        }
    }
}

TEST_F(DialogStreams, ALayerGivesItsColourAndTransparencyAtTheSameSizes) {
    zt_test::MakeFilled(BackgroundBitmap, pf24bit, 300, 300, 0);
    // The layer has to be current, named and given its file name before SaveLayerBitmap stores its
    // picture, since the fill then finds the layer through this shared editing state.
    LayerCount = CurrentLayer = 1;
    LayerNames[1] = "L";
    AssignLayerFileName(1);
    TBitmap layer;
    layer.SetPixelFormat(pf32bit);
    layer.SetSize(333, 111);
    for (int32_t y = 0; y < 111; ++y)
        for (int32_t x = 0; x < 333; ++x) {
            uint8_t* p = layer.ScanLine(y) + 4 * x;
            p[0] = p[1] = p[2] = 200;
            // The transparency follows the column and starts again at 256, so column 77 holds 77
            // in every row and a shifted or swapped axis would show.
            p[3] = static_cast<uint8_t>(x % 256);
        }
    SaveLayerBitmap(1, layer);
    TStreams s;
    TDialogStreams target = s.Target();
    FillDialogStreams(105, 105, target);
    EXPECT_EQ(target.FullWidth, 333);
    EXPECT_EQ(target.FullHeight, 111);
    EXPECT_EQ(target.PreviewWidth, 100);
    // The width limits the fit: 105 - 5 = 100, and 111 * 100 / 333 = 33.3 gives 33 rows.
    EXPECT_EQ(target.PreviewHeight, 33);
    TBitmap colour, alpha, previewAlpha;
    Read(s.full, colour);
    Read(s.fullAlpha, alpha);
    Read(s.previewAlpha, previewAlpha);
    EXPECT_EQ(colour.PixelFormat(), pf24bit);
    // Fatal, because the next checks read row 5 and column 77 directly from the bitmap's memory.
    ASSERT_EQ(alpha.Width(), 333);
    ASSERT_EQ(alpha.Height(), 111);
    // The transparency travels as a grey picture of three bytes a pixel, so pixel 77 starts at
    // byte 231 and its first and third bytes both hold the value.
    EXPECT_EQ(alpha.ScanLine(5)[3 * 77], 77);
    EXPECT_EQ(alpha.ScanLine(5)[3 * 77 + 2], 77);
    EXPECT_EQ(previewAlpha.Width(), 100);
    EXPECT_EQ(previewAlpha.Height(), 33);
}

// The layer is registered and has a file name, but no picture was saved for it, so loading has
// nothing to read and the failure must reach the caller as an exception.
TEST_F(DialogStreams, AnUnreadableLayerThrows) {
    LayerCount = CurrentLayer = 1;
    LayerNames[1] = "gone";
    AssignLayerFileName(1);
    TStreams s;
    TDialogStreams target = s.Target();
    EXPECT_ANY_THROW(FillDialogStreams(105, 105, target));
}

}  // namespace
