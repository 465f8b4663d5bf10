// Windows metafiles: WMF files written by tests/codecs/scripts/make_wmf.py (python3's struct)
// and compared with libwmf's own converter ("wmf2gd -t png --maxwidth=W --maxheight=H
// --maxsize"), EMF files written through libEMF (emf_fixture_tool) and probed at the shapes
// it draws.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"
#include "io/io_startup.h"
#include "io/metafile.h"
#include "tests/codecs/codec_test_util.h"

namespace {

std::string MakeWmf(const TTestFolder& folder, const std::string& name, const std::string& args = "") {
    const std::string file = folder.File(name);
    zt_test::RunRequired("python3 " + Quoted(std::string(ZT_CODECS_SCRIPTS_DIR) + "/make_wmf.py") + " " +
                         Quoted(file) + " " + args);
    return file;
}

std::string MakeEmf(const TTestFolder& folder, const std::string& name, const std::string& args = "") {
    const std::string file = folder.File(name);
    if (std::system((Quoted(ZT_EMF_FIXTURE_TOOL) + " " + Quoted(file) + " " + args).c_str()) != 0)
        throw std::runtime_error("emf_fixture_tool failed");
    return file;
}

TBGRTriple Pixel(TImvoraIO& io, int32_t x, int32_t y) { return io.IEBitmap()->GetPixelAsRGB(x, y); }

bool Is(const TBGRTriple& c, uint8_t r, uint8_t g, uint8_t b) {
    return c.rgbtRed == r && c.rgbtGreen == g && c.rgbtBlue == b;
}

uint8_t Alpha(TImvoraIO& io, int32_t x, int32_t y) { return io.IEBitmap()->GetAlphaChannel()->GetPixel8(x, y); }

// libwmf's converter stretches what is drawn to the picture: drawn to the window's edges, the
// picture is the window, as ours is.
TEST(MetafileRendering, WmfRendersAsLibwmfsConverterDoes) {
    TTestFolder folder;
    const std::string wmf = MakeWmf(folder, "a.wmf", "200 100 96 framed");
    const std::string png = folder.File("a.png");
    zt_test::RunRequired("wmf2gd -t png --maxwidth=200 --maxheight=100 --maxsize -o " + Quoted(png) + " " + Quoted(wmf));
    const TRgbaPicture reference = ImageMagickDecode(png);
    TImvoraIO io;
    io.SetBackground(0xFFFFFF);
    io.LoadMetafileFromFile(wmf, -1, false, -1);
    ASSERT_FALSE(io.Aborting());
    const TRgbaPicture ours = PictureOf(*io.IEBitmap());
    ASSERT_EQ(ours.width, reference.width);
    ASSERT_EQ(ours.height, reference.height);
    // The same library draws both: only the edges of shapes may differ a little.
    size_t differing = 0;
    for (size_t i = 0; i < ours.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(ours.rgba[i + c]) - int(reference.rgba[i + c])) > 8) {
                ++differing;
                break;
            }
    EXPECT_LE(differing, ours.rgba.size() / 4 / 100) << "of " << ours.rgba.size() / 4;
    EXPECT_EQ(io.Params().FILETYPE, 9);
    EXPECT_EQ(io.Params().FILENAME, wmf);
    EXPECT_EQ(io.Params().WIDTH, 200);
    EXPECT_EQ(io.Params().DPIX(), 300);
}

TEST(MetafileRendering, EmfShapesLandWhereTheWriterDrewThem) {
    TTestFolder folder;
    const std::string emf = MakeEmf(folder, "a.emf");
    TImvoraIO io;
    io.SetBackground(0x00FFFF);  // yellow
    io.LoadFromFile(emf);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, 10);
    ASSERT_EQ(io.IEBitmap()->Width(), 200);
    ASSERT_EQ(io.IEBitmap()->Height(), 100);
    EXPECT_TRUE(Is(Pixel(io, 50, 35), 255, 0, 0));     // rectangle
    EXPECT_TRUE(Is(Pixel(io, 145, 50), 0, 0, 255));    // ellipse
    EXPECT_TRUE(Is(Pixel(io, 40, 75), 0, 255, 0));     // polygon
    EXPECT_TRUE(Is(Pixel(io, 100, 50), 255, 255, 0));  // background
    EXPECT_TRUE(Is(Pixel(io, 112, 22), 255, 255, 0));  // outside the ellipse, inside its box
    bool line = false;
    for (int y = 3; y <= 7; ++y) line = line || Is(Pixel(io, 100, y), 0, 0, 0);
    EXPECT_TRUE(line);
    // Loaded by content: what the file leaves undrawn is transparent.
    EXPECT_EQ(Alpha(io, 100, 50), 0);
    EXPECT_EQ(Alpha(io, 50, 35), 255);
}

// What the metafile draws in the key colour is as transparent as the undrawn background.
TEST(MetafileRendering, PixelsDrawnInTheKeyColourBecomeTransparent) {
    TTestFolder folder;
    for (const std::string& file : {MakeWmf(folder, "k.wmf", "200 100 96 key"), MakeEmf(folder, "k.emf", "key")}) {
        TImvoraIO io;
        io.LoadMetafileFromFile(file, 200, true, 100);
        ASSERT_FALSE(io.Aborting()) << file;
        const int32_t w = io.IEBitmap()->Width(), h = io.IEBitmap()->Height();
        int keyTransparent = 0, drawnOpaque = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const TBGRTriple c = Pixel(io, x, y);
                if (Is(c, 3, 2, 1) && Alpha(io, x, y) == 0) ++keyTransparent;
                if (Is(c, 255, 0, 0) && Alpha(io, x, y) == 255) ++drawnOpaque;
            }
        // The key-coloured rectangle shows on the first playback's black background but is
        // transparent.
        EXPECT_GT(keyTransparent, 100) << file;
        EXPECT_GT(drawnOpaque, 100) << file;
        int transparentInKeyRect = 0;
        for (int32_t y = h * 87 / 100; y < h * 96 / 100; ++y)
            for (int32_t x = w * 52 / 100; x < w * 68 / 100; ++x) transparentInKeyRect += Alpha(io, x, y) == 0;
        EXPECT_EQ(transparentInKeyRect, (h * 96 / 100 - h * 87 / 100) * (w * 68 / 100 - w * 52 / 100)) << file;
        EXPECT_FALSE(io.IEBitmap()->GetAlphaChannel()->Full());
    }
}

struct SizeCase {
    const char* wmfArgs;
    int32_t width, height;
    int32_t expectedWidth, expectedHeight;  // 0: aborts
};

const SizeCase kSizes[] = {
    {"100 100", 300, -1, 300, 300},
    {"200 100", -1, 50, 100, 50},
    {"200 100", -1, -1, 200, 100},
    {"200 100 192", -1, -1, 100, 50},  // 192 units per inch: half the pixels
    {"200 100", 40, 30, 40, 30},
    {"16000 4000", -1, -1, 8000, 2000},
    {"4000 16000", 2000, -1, 2000, 8000},
    {"0 100", -1, 50, 0, 0},  // no width to follow the aspect of
    {"0 100", 50, -1, 0, 0},
    {"0 100", -1, -1, 0, 0},
};

class MetafileSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MetafileSizes, FollowTheAspectAndTheLimit) {
    const SizeCase& c = GetParam();
    TTestFolder folder;
    const std::string wmf = MakeWmf(folder, "s.wmf", c.wmfArgs);
    TIEBitmap target(5, 5, ie24RGB);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&target);
    io.LoadMetafileFromFile(wmf, c.width, false, c.height);
    if (c.expectedWidth == 0) {
        EXPECT_TRUE(io.Aborting());
        EXPECT_EQ(target.Width(), 5);
        return;
    }
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(target.Width(), c.expectedWidth);
    EXPECT_EQ(target.Height(), c.expectedHeight);
}

INSTANTIATE_TEST_SUITE_P(Table, MetafileSizes, ::testing::ValuesIn(kSizes));

TEST(MetafileRendering, AskedWidthOrHeightZeroRendersNothing) {
    TTestFolder folder;
    const std::string wmf = MakeWmf(folder, "a.wmf");
    TIEBitmap target(5, 5, ie24RGB);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&target);
    io.LoadMetafileFromFile(wmf, 0, false, 10);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(target.Width(), 5);
}

// The EMF player checks every record: unknown ones are skipped, one that runs past the end
// or has a broken size ends playback there, and what came before stays drawn.
TEST(MetafileRendering, EmfRecordsAreCheckedOneByOne) {
    TTestFolder folder;
    const std::vector<uint8_t> good = ReadFileBytes(MakeEmf(folder, "a.emf"));
    // The record offsets of the fixture.
    std::vector<size_t> offsets;
    for (size_t at = 0; at + 8 <= good.size();) {
        offsets.push_back(at);
        at += good[at + 4] | (good[at + 5] << 8);
    }
    auto typeAt = [&](size_t at) { return good[at]; };
    size_t ellipse = 0;
    for (size_t at : offsets)
        if (typeAt(at) == 42) ellipse = at;
    ASSERT_NE(ellipse, 0u);

    auto render = [](std::vector<uint8_t> bytes) {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(0xFFFFFFFF);
        PlayEnhancedMetafile(bytes.data(), bytes.size(), image);
        return image;
    };
    auto red = [](const QImage& i) { return i.pixel(50, 35) == 0xFFFF0000; };
    auto blue = [](const QImage& i) { return i.pixel(145, 50) == 0xFF0000FF; };

    // Cut inside the ellipse record.
    const QImage cut = render(std::vector<uint8_t>(good.begin(), good.begin() + ellipse + 12));
    EXPECT_TRUE(red(cut));
    EXPECT_FALSE(blue(cut));
    // An unknown record before the ellipse is skipped.
    std::vector<uint8_t> unknown = good;
    const uint8_t extra[] = {0x00, 0x70, 0, 0, 12, 0, 0, 0, 1, 2, 3, 4};
    unknown.insert(unknown.begin() + static_cast<long>(ellipse), extra, extra + sizeof extra);
    EXPECT_TRUE(blue(render(unknown)));
    // A size that is no multiple of four, or one that runs past the file, ends playback.
    for (uint32_t size : {26u, 0x7FFFFFF0u, 4u}) {
        std::vector<uint8_t> broken = good;
        for (int i = 0; i < 4; ++i) broken[ellipse + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
        const QImage image = render(broken);
        EXPECT_TRUE(red(image)) << size;
        EXPECT_FALSE(blue(image)) << size;
    }
}

// A placeable WMF of a 200 x 100 window (at 96 units per inch: a pixel a unit) whose records
// draw two rectangles well inside it, written word by word: red (40, 20)-(80, 50) and blue
// (120, 40)-(160, 80), without outline.
std::vector<uint8_t> TwoRectanglesWmf() {
    std::vector<uint8_t> body;
    auto words = [&](std::initializer_list<int32_t> list) {
        for (int32_t w : list) body.insert(body.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    };
    // Size in words (two words), function, parameters.
    words({4, 0, 0x0103, 8});                          // SETMAPMODE anisotropic
    words({5, 0, 0x020B, 0, 0});                       // SETWINDOWORG y, x
    words({5, 0, 0x020C, 100, 200});                   // SETWINDOWEXT y, x
    words({8, 0, 0x02FA, 5, 0, 0, 0, 0});              // CREATEPENINDIRECT null pen: object 0
    words({7, 0, 0x02FC, 0, 0x00FF, 0x0000, 0});       // CREATEBRUSHINDIRECT solid red: 1
    words({7, 0, 0x02FC, 0, 0x0000, 0x00FF, 0});       // solid blue: 2
    words({4, 0, 0x012D, 0});                          // SELECTOBJECT 0
    words({4, 0, 0x012D, 1});
    words({7, 0, 0x041B, 50, 80, 20, 40});             // RECTANGLE bottom, right, top, left
    words({4, 0, 0x012D, 2});
    words({7, 0, 0x041B, 80, 160, 40, 120});
    words({3, 0, 0x0000});                             // EOF
    std::vector<uint8_t> file;
    auto put = [&](int32_t w) { file.insert(file.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}); };
    for (int32_t w : {0xCDD7, 0x9AC6, 0, 0, 0, 200, 100, 96, 0, 0}) put(w);
    uint16_t checksum = 0;
    for (size_t i = 0; i < 20; i += 2) checksum ^= static_cast<uint16_t>(file[i] | file[i + 1] << 8);
    put(checksum);
    const int32_t total = static_cast<int32_t>((18 + body.size()) / 2);
    for (int32_t w : {1, 9, 0x0300, total & 0xFFFF, total >> 16, 3, 8, 0, 0}) put(w);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The records play at the window the file gives, not stretched from what they happen to
// draw; what nothing draws is transparent.
TEST(MetafileRendering, PlaceableWmfPlaysAtItsOwnWindow) {
    TTestFolder folder;
    const std::string file = folder.File("two.wmf");
    WriteFileBytes(file, TwoRectanglesWmf());
    TImvoraIO io;
    io.SetBackground(0xFFFFFF);
    io.LoadMetafileFromFile(file, -1, true, -1);
    ASSERT_FALSE(io.Aborting());
    ASSERT_EQ(io.IEBitmap()->Width(), 200);
    ASSERT_EQ(io.IEBitmap()->Height(), 100);
    struct TProbe {
        int32_t x, y;
        uint8_t r, g, b, alpha;
    };
    const TProbe probes[] = {
        {42, 22, 255, 0, 0, 255}, {77, 47, 255, 0, 0, 255},     // the red rectangle's corners
        {122, 42, 0, 0, 255, 255}, {157, 77, 0, 0, 255, 255},   // the blue one's
        {30, 30, 255, 255, 255, 0}, {100, 30, 255, 255, 255, 0},  // around and between them
        {170, 90, 255, 255, 255, 0}, {5, 95, 255, 255, 255, 0},
    };
    for (const TProbe& p : probes) {
        EXPECT_TRUE(Is(Pixel(io, p.x, p.y), p.r, p.g, p.b)) << p.x << "," << p.y;
        EXPECT_EQ(Alpha(io, p.x, p.y), p.alpha) << p.x << "," << p.y;
    }
}

TEST(MetafileRendering, AFileThatIsNoMetafileSetsAborting) {
    TTestFolder folder;
    WriteFileBytes(folder.File("bad.wmf"), {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 1, 2});
    TIEBitmap target(4, 4, ie24RGB);
    TImvoraIO io;
    io.SetAttachedIEBitmap(&target);
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.LoadMetafileFromFile(folder.File("bad.wmf"), -1, true, -1);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(target.Width(), 4);
    EXPECT_THROW(io.LoadMetafileFromFile(folder.File("missing.wmf"), -1, true, -1), std::exception);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(finished, 2);
}

}  // namespace
