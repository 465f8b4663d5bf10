// The image class: frames from bitmaps, load and save (read back by gif2rgb), assignment,
// palettes and the error texts.
#include "gif_test_util.h"
#include "io/gif/gif_reduce.h"

namespace {


// Frame pixels are palette indices in rows of exactly Width() bytes, without padding. The index is
// looked up in the table the frame uses, which is its own or the image's. x and y count from the
// frame's corner.
TColor ColorOfFrame(TGIFImage& image, int32_t frame, int32_t x, int32_t y) {
    TGIFSubImage* f = image.Images().SubImage(frame);
    return f->ActiveColorTable().ColorAt(f->Data()[y * f->Width() + x]);
}

}  // namespace

TEST(GifImage, UsageErrorsRaiseTheirTexts) {
    TGIFImage image;
    // An image without frames cannot be saved, and this is the text it gives.
    EXPECT_EQ(GIFMessage([&] { SaveGifBytes(image); }), "Unsupported GIF version");
    // 2 and 9 lie just outside the accepted depths of 3 to 8; the next loop takes both ends of
    // that range.
    for (int32_t bits : {2, 9}) EXPECT_EQ(GIFMessage([&] { image.SetReductionDepth(bits); }), "Invalid Bits Per Pixel value");
    for (int32_t bits : {3, 8}) {
        EXPECT_EQ(GIFMessage([&] { image.SetReductionDepth(bits); }), "");
        EXPECT_EQ(image.ReductionDepth(), bits);
    }
    EXPECT_EQ(GIFMessage([&] { image.AddFrame(std::unique_ptr<TGIFSubImage>()); }), "Object type not supported for operation");
    // Neither global nor local colours.
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetWidth(1);
    frame->SetHeight(1);
    // The pixel buffer is sized from the width and height, so both are set first.
    frame->AllocatePixels();
    image.AddFrame(std::move(frame));
    EXPECT_EQ(GIFMessage([&] { image.GetPalette(); }), "No global or local color table defined");
}

TEST(GifImage, A24BitBitmapBecomesOneCubeColouredFrameWithThreeWarnings) {
    TBitmap bitmap;
    Fill24(bitmap, 7, 5, [](int32_t x, int32_t y) { return RGB(static_cast<uint8_t>(x * 37), static_cast<uint8_t>(y * 50), 200); });
    TGIFImage image;
    TWarnings warnings;
    // The handler is attached before Assign because the warnings are raised while the bitmap is
    // taken over.
    warnings.Attach(image);
    image.Assign(bitmap);
    ASSERT_EQ(image.Images().Count(), 1);
    EXPECT_EQ(image.Width(), 7);
    EXPECT_EQ(image.Height(), 5);
    // The new frame is checked against a logical screen that is still too small. The warnings do
    // not stop the call, and the screen ends at the frame's 7 x 5. The order of the messages is
    // part of the test.
    EXPECT_EQ(warnings.messages, (std::vector<std::string>{"Image width too small for contained frames",
                                                           "Image height too small for contained frames",
                                                           "Image exceeds Logical Screen size"}));
    TGIFSubImage* frame = image.Images().SubImage(0);
    // 216 is 6 x 6 x 6: six levels for each of red, green and blue.
    EXPECT_EQ(frame->ColorMap().Count(), 216);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const TColor c = ColorOfFrame(image, 0, x, y);
            // The levels are 51 apart, from 0 to 255. Remainders cannot be negative, so their sum
            // is 0 only if all three channels sit on a level.
            EXPECT_EQ(GetRValue(c) % 51 + GetGValue(c) % 51 + GetBValue(c) % 51, 0);
        }
    EXPECT_EQ(image.RequiredVersion(), 1);
}

TEST(GifImage, DeviceBitmapsWithMoreThan256ColoursOverflowTheTable) {
    TBitmap bitmap;
    // The colour depends on x and y, so the 400 pixels have 400 different colours, more than the
    // 256 a table can hold.
    Fill24(bitmap, 20, 20, [](int32_t x, int32_t y) { return RGB(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 1); });
    // Our device-dependent bitmaps are 24-bit rows; they are taken colour by colour.
    TBitmap device;
    // Setting a size without a pixel format leaves the bitmap at pfDevice, which the check below
    // confirms.
    device.SetSize(20, 20);
    // 60 bytes are 20 pixels of 3 bytes.
    for (int32_t y = 0; y < 20; ++y) std::memcpy(device.ScanLine(y), bitmap.ScanLine(y), 60);
    ASSERT_EQ(device.PixelFormat(), pfDevice);
    TGIFImage image;
    EXPECT_EQ(GIFMessage([&] { image.Assign(device); }), "Color table overflow");
    // 16 colours go through exactly.
    TBitmap few;
    few.SetSize(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* p = few.ScanLine(y) + 3 * x;
            // The bytes of a pixel lie in the order blue, green, red. At x = 3, y = 2 they are
            // 240, 160 and 9, which the last check reads back as RGB(9, 160, 240).
            p[0] = static_cast<uint8_t>(x * 80);
            p[1] = static_cast<uint8_t>(y * 80);
            p[2] = 9;
        }
    image.Assign(few);
    EXPECT_EQ(image.Images().SubImage(0)->ColorMap().Count(), 16);
    EXPECT_EQ(ColorOfFrame(image, 0, 3, 2), RGB(9, 160, 240));
}

TEST(GifImage, SizeChangesMustKeepEveryFrameInside) {
    TBitmap bitmap;
    Fill24(bitmap, 10, 6, [](int32_t, int32_t) { return clRed; });
    TGIFImage image;
    image.Assign(bitmap);
    // The frame is 10 x 6, so 9 and 5 would cut it off. A refused size leaves the old one in
    // place; a larger one is accepted.
    EXPECT_EQ(GIFMessage([&] { image.SetWidth(9); }), "Image width too small for contained frames");
    EXPECT_EQ(GIFMessage([&] { image.SetHeight(5); }), "Image height too small for contained frames");
    EXPECT_EQ(image.Width(), 10);
    EXPECT_EQ(image.Height(), 6);
    image.SetWidth(12);
    EXPECT_EQ(image.Width(), 12);
}

TEST(GifImage, AssignCopiesFramesAndOptionsButNotDepthCodingOrEvents) {
    TBitmap bitmap;
    Fill24(bitmap, 3, 2, [](int32_t x, int32_t) { return x ? clBlue : clWhite; });
    TGIFImage source;
    source.Assign(bitmap);
    // The extension is tied to the frame it is created for. The copy must therefore point to the
    // copied frame, which the test checks through Frame().
    auto control = std::make_unique<TGIFGraphicControlExtension>(source.Images().SubImage(0));
    control->SetTransparent(true);
    source.Images().SubImage(0)->Extensions().Add(std::move(control));
    source.ReductionMethod = rmGrayScale;
    source.PaintOptions = goTile;
    source.CodingMethod = gcRLE;
    // Set to values that differ from those of the copy, so it shows which settings are carried
    // over: the depth stays 5 and the coding stays LZW.
    source.SetReductionDepth(4);
    int warnings = 0;
    source.OnGifWarning = [&](TObject*, int32_t, const std::string&) { ++warnings; };
    TGIFImage copy;
    copy.SetReductionDepth(5);
    copy.Assign(&source);
    EXPECT_EQ(warnings, 0);
    EXPECT_FALSE(copy.OnGifWarning);
    EXPECT_FALSE(copy.OnProgress);
    EXPECT_EQ(copy.ReductionDepth(), 5);
    EXPECT_EQ(copy.CodingMethod, gcLZW);
    EXPECT_EQ(copy.ReductionMethod, rmGrayScale);
    EXPECT_EQ(copy.PaintOptions, goTile);
    ASSERT_EQ(copy.Images().Count(), 1);
    TGIFSubImage* frame = copy.Images().SubImage(0);
    EXPECT_TRUE(frame->Transparent());
    ASSERT_NE(frame->GraphicControlExtension(), nullptr);
    EXPECT_EQ(frame->GraphicControlExtension()->Frame(), frame);
    // The coding method changes the bytes written, so both images need the same one before their
    // files can be compared.
    source.CodingMethod = gcLZW;
    EXPECT_EQ(SaveGifBytes(copy), SaveGifBytes(source));
    // Equals goes by identity: two images that save to the same bytes are still not equal.
    EXPECT_FALSE(copy.Equals(&source));
    EXPECT_TRUE(copy.Equals(&copy));
    // The cast selects the overload for images. Assigning null empties the target.
    copy.Assign(static_cast<const TGIFImage*>(nullptr));
    EXPECT_TRUE(copy.Empty());
}

TEST(GifImage, TheSaversSettingsWriteASmallDitheredGif87aThatGif2rgbReads) {
    ASSERT_TOOL("gif2rgb", "giflib-tools");
    TTestFolder folder;
    TBitmap bitmap;
    Fill24(bitmap, 40, 30, [](int32_t x, int32_t y) { return RGB(static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 128); });
    for (uint8_t coding : {gcRLE, gcLZW}) {
        TGIFImage image;
        // The reduction happens inside Assign, so depth, method and dithering must be set before
        // it. A depth of 5 gives 2 to the power of 5 = 32 colours.
        image.SetReductionDepth(5);
        image.ReductionMethod = rmQuantize;
        image.DitherKind = dmFloydSteinberg;
        image.CodingMethod = coding;
        image.Assign(bitmap);
        ASSERT_EQ(image.Images().SubImage(0)->ColorMap().Count(), 32);
        EXPECT_EQ(image.Images().SubImage(0)->Extensions().Count(), 0);
        const std::string file = folder.File("saved.gif");
        image.SaveToFile(file);
        const auto bytes = ReadFileBytes(file);
        // Without extensions the older signature is enough.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
        // With -1 the tool writes one file of red, green and blue bytes, three per pixel, so 40 x
        // 30 pixels give 3600 bytes.
        ASSERT_TRUE(RunCommand("gif2rgb -1 -o " + Quoted(folder.File("out.rgb")) + " " + Quoted(file)));
        const auto rgb = ReadFileBytes(folder.File("out.rgb"));
        ASSERT_EQ(rgb.size(), 40u * 30 * 3);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const TColor c = ColorOfFrame(image, 0, x, y);
                const size_t at = static_cast<size_t>(y * 40 + x) * 3;
                ASSERT_EQ(RGB(rgb[at], rgb[at + 1], rgb[at + 2]), c) << x << "," << y;
            }
        // And back through our reader, unchanged.
        TGIFImage back;
        // Saving uses the image's own coding setting, so it has to match the one the file was
        // written with for the bytes to come out equal.
        back.CodingMethod = coding;
        back.LoadFromFile(file);
        EXPECT_EQ(SaveGifBytes(back), bytes);
    }
}

TEST(GifImage, IndexedBitmapsKeepTheirIndicesAndPalette) {
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit}) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(format);
        bitmap.SetSize(9, 3);
        const int32_t colours = format == pf1bit ? 2 : format == pf4bit ? 16 : 256;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                const int32_t v = (x + y * 5) % colours;
                uint8_t* row = bitmap.ScanLine(y);
                // Packs the index the way each format stores it. With 4 bits an even x takes the
                // high half of the byte and an odd x the low half; with 1 bit the leftmost pixel
                // is the highest bit. A width of 9 leaves the last byte partly used in both, and
                // at 1 bit pixel 8 is the top bit of the second byte.
                if (format == pf8bit) row[x] = static_cast<uint8_t>(v);
                else if (format == pf4bit) row[x / 2] = static_cast<uint8_t>(x & 1 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4));
                else row[x / 8] = static_cast<uint8_t>(v ? row[x / 8] | (0x80 >> (x & 7)) : row[x / 8] & ~(0x80 >> (x & 7)));
            }
        TGIFImage image;
        image.Assign(bitmap);
        TGIFSubImage* frame = image.Images().SubImage(0);
        EXPECT_EQ(frame->ColorMap().Count(), colours);
        // In the frame each index has a byte of its own, whatever the packing of the source.
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(frame->Data()[y * 9 + x], (x + y * 5) % colours) << format;
        const TPaletteEntry e = bitmap.PaletteEntry(1);
        EXPECT_EQ(frame->ColorMap().ColorAt(1), RGB(e.peRed, e.peGreen, e.peBlue));
    }
}

TEST(GifImage, PaletteComesFromTheGlobalTableAndSetPaletteKeepsTheColours) {
    TGIFImage image;
    image.GlobalColorMap().AddColor(clRed);
    image.GlobalColorMap().AddColor(clLime);
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetWidth(2);
    frame->SetHeight(1);
    frame->AllocatePixels();
    // The second pixel uses index 1, lime, so the frame refers to both global colours.
    frame->Data()[1] = 1;
    image.AddFrame(std::move(frame));
    const HPALETTE palette = image.GetPalette();
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->size(), 2u);
    EXPECT_EQ((*palette)[1], (TPaletteEntry{0, 255, 0, kPC_NOCOLLAPSE}));
    // The second call must return the same handle, not a new palette with equal entries.
    EXPECT_EQ(image.GetPalette(), palette);  // cached
    const auto before = SaveGifBytes(image);
    // The new palette holds different colours, yet the saved file must not change: colour tables
    // are left alone.
    image.SetPalette(MakePalette({{1, 2, 3, 0}, {4, 5, 6, 0}}));
    EXPECT_EQ(SaveGifBytes(image), before);
    // Without own colours a frame uses the image's palette.
    EXPECT_EQ(image.Images().SubImage(0)->GetPalette(), image.GetPalette());
}

TEST(GifImage, ProgressOfLoadingEndsAtZeroWhenTheLoadFails) {
    TGIFImage image;
    std::vector<std::pair<TProgressStage, int>> progress;
    image.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string& message) {
        // Checked on each callback, so every stage has to carry the same text.
        EXPECT_EQ(message, "Loading...");
        progress.push_back({stage, percent});
    };
    // The file breaks off after the signature and the two width bytes, inside the screen
    // description.
    const std::vector<uint8_t> truncated = {'G', 'I', 'F', '8', '9', 'a', 1, 0};
    EXPECT_EQ(GIFMessage([&] { LoadGifBytes(image, truncated); }), "Premature end of data");
    // At least two calls are needed for the first and the last to be different ones.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), (std::pair{psStarting, 0}));
    // The ending call still arrives after a failure, with 0 instead of 100.
    EXPECT_EQ(progress.back(), (std::pair{psEnding, 0}));
}

TEST(GifImage, ForgedFrameSizesAreRefusedBeforeAllocation) {
    // A 65535 x 65535 frame in a few bytes, repeated: refused, not allocated.
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    // Twelve bytes per frame: separator, position, size, flags, the code size 2 and an empty data
    // block. They claim 65535 x 65535, about 4.29 billion pixels, which is more than 32 bits
    // signed can count.
    for (int i = 0; i < 3; ++i) g.insert(g.end(), {0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 0});
    g.push_back(';');
    TGIFImage image;
    EXPECT_EQ(GIFMessage([&] { LoadGifBytes(image, g); }), "Premature end of data");
    // Frames of 4096 x 4096 (free on their own) are counted together.
    std::vector<uint8_t> many = {'G', 'I', 'F', '8', '9', 'a', 0, 0x10, 0, 0x10, 0, 0, 0};
    // The sizes are stored low byte first, so 0, 0x10 is 4096. One frame needs 16 MiB at a byte
    // per pixel, and forty would need 640 MiB with no pixel data behind them.
    for (int i = 0; i < 40; ++i) many.insert(many.end(), {0x2C, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 2, 0});
    many.push_back(';');
    TGIFImage counted;
    EXPECT_EQ(GIFMessage([&] { LoadGifBytes(counted, many); }), "Premature end of data");
    // Loading must stop on the way, before the last frame has been added.
    EXPECT_LT(counted.Images().Count(), 40);
}
