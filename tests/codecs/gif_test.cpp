// GIF reading and writing: files that ImageMagick and gifsicle write read with ImageMagick's
// own pixels (frames, local tables, interlace, transparency), files we write read back by
// ImageMagick, the LZW coder's table and interlace rules, broken and forged files, the frame
// counter and deleter, and the component's animation composition.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codecs/gif.h"
#include "codecs/gif_lzw.h"
#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/mem_stream.h"
#include "io/picture_size.h"
#include "platform/streams.h"
#include "tests/scoped_value.h"

namespace {

struct TGifRead {
    TIEBitmap bitmap;
    std::unique_ptr<TIEMask> mask;
    TIOParamsVals params;
    int32_t frames = -1;
    bool aborted = false;
};

std::unique_ptr<TGifRead> ReadGif(const std::vector<uint8_t>& bytes, int32_t index = 0, bool paramsOnly = false,
                                  bool native = false, int64_t at = 0) {
    auto r = std::make_unique<TGifRead>();
    r->params.SetImageIndex(index);
    r->params.ISNATIVEPIXELFORMAT = native;
    TMemoryStream stream;
    std::vector<uint8_t> lead(static_cast<size_t>(at), 0x55);
    stream.WriteBuffer(lead.data(), at);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(at);
    TCodecProgress progress;
    progress.AbortFlag = &r->aborted;
    TGifReadFlags flags;
    flags.ParamsOnly = paramsOnly;
    DecodeGifStream(stream, &r->bitmap, r->frames, r->params, progress, flags, r->mask);
    return r;
}

std::vector<uint8_t> WriteGif(TIEBitmap& bitmap, TIOParamsVals& params, bool* aborted = nullptr) {
    TMemoryStream stream;
    bool abort = false;
    TCodecProgress progress;
    progress.AbortFlag = &abort;
    EncodeGifStream(stream, &bitmap, params, progress);
    if (aborted != nullptr) *aborted = abort;
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

// ImageMagick's decode of frame k at the frame's own size.
TRgbaPicture ImageMagickFrame(const std::string& file, int32_t k) {
    TRgbaPicture p;
    const std::string name = Quoted(file + "[" + std::to_string(k) + "]");
    const std::vector<uint8_t> size = CommandOutput("identify -format '%w %h' " + name);
    if (std::sscanf(std::string(size.begin(), size.end()).c_str(), "%d %d", &p.width, &p.height) != 2) return {};
    p.rgba = CommandOutput("convert " + name + " -depth 8 RGBA:-");
    return p;
}

// Colours compared only where the pixel is not fully transparent; alpha everywhere.
::testing::AssertionResult SameVisiblePixels(TRgbaPicture a, TRgbaPicture b) {
    if (a.rgba.size() == b.rgba.size())
        for (size_t i = 0; i < a.rgba.size(); i += 4)
            if (a.rgba[i + 3] == 0 && b.rgba[i + 3] == 0)
                for (size_t c = 0; c < 3; ++c) a.rgba[i + c] = b.rgba[i + c] = 0;
    return SamePixels(a, b);
}

std::string Identify(const std::string& file, const std::string& format) {
    const auto out = CommandOutput("identify -format " + Quoted(format) + " " + Quoted(file));
    return std::string(out.begin(), out.end());
}

// ---- files of independent tools ----

struct TToolCase {
    const char* name;
    const char* command;  // %s is the output file, %t the test's folder
    int32_t frames;
};

const TToolCase kToolCases[] = {
    {"rose", "convert rose: %s", 1},
    {"roseInterlaced", "convert rose: -interlace GIF %s", 1},
    {"plasmaManyCodes", "convert -seed 7 -size 211x157 plasma: %s", 1},
    {"blackWhiteWidth9", "convert -size 9x5 pattern:checkerboard -monochrome %s", 1},
    {"fourColours", "convert -size 13x11 xc:red -fill blue -draw 'rectangle 2,2 6,8' -fill lime -draw 'point 12,10' "
                    "-colors 4 %s", 1},
    {"transparent", "convert -size 20x10 xc:red \\( -size 6x4 xc:none \\) -geometry +3+2 -compose copy -composite %s", 1},
    {"animation", "convert -dispose Background -delay 7 -size 30x20 xc:red -page 30x20+5+4 -size 12x9 "
                  "xc:blue -page 30x20+0+0 -size 30x20 gradient:yellow-green %s", 3},
    {"gifsicleLocalTables", "convert -size 16x8 gradient:red-blue %t/a.gif && convert -size 16x8 "
                            "gradient:lime-white %t/b.gif && gifsicle --interlace %t/a.gif %t/b.gif -o %s", 2},
};

class GifToolFiles : public ::testing::TestWithParam<TToolCase> {};

TEST_P(GifToolFiles, EveryFrameReadsWithImageMagicksPixels) {
    const TToolCase& c = GetParam();
    TTestFolder folder;
    const std::string file = folder.File(std::string(c.name) + ".gif");
    std::string command = c.command;
    command.replace(command.find("%s"), 2, Quoted(file));
    for (std::string::size_type p; (p = command.find("%t")) != std::string::npos;)
        command.replace(p, 2, Quoted(folder.File("")));
    ASSERT_TRUE(RunCommand(command)) << command;
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    for (int32_t k = 0; k < c.frames; ++k) {
        for (bool native : {false, true}) {
            auto r = ReadGif(bytes, k, false, native);
            ASSERT_FALSE(r->aborted) << "frame " << k;
            EXPECT_EQ(r->frames, c.frames);
            EXPECT_EQ(r->params.GIF_IMAGECOUNT, c.frames);
            EXPECT_TRUE(SameVisiblePixels(PictureOf(r->bitmap, r->mask.get()), ImageMagickFrame(file, k)))
                << "frame " << k << (native ? " native" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, GifToolFiles, ::testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GifRead, FieldsOfFramesAndScreen) {
    TTestFolder folder;
    const std::string file = folder.File("anim.gif");
    ASSERT_TRUE(RunCommand("convert -comment 'made for the test' -size 30x20 xc:red -dispose Previous -delay 9 "
                           "-page 30x20+5+4 -size 12x9 xc:blue -interlace GIF " + Quoted(file)));
    const auto bytes = ReadFileBytes(file);
    auto r = ReadGif(bytes, 1);
    ASSERT_FALSE(r->aborted);
    EXPECT_EQ(r->params.GIF_VERSION, "GIF89a");
    EXPECT_EQ(r->params.GIF_WINWIDTH, 30);
    EXPECT_EQ(r->params.GIF_WINHEIGHT, 20);
    EXPECT_EQ(r->params.GIF_XPOS, 5);
    EXPECT_EQ(r->params.GIF_YPOS, 4);
    EXPECT_EQ(r->params.WIDTH, 12);
    EXPECT_EQ(r->params.HEIGHT, 9);
    EXPECT_EQ(r->params.GIF_DELAYTIME, 9);
    EXPECT_EQ(r->params.GIF_DISPOSALMETHOD, 3);
    EXPECT_TRUE(r->params.GIF_INTERLACED);
    EXPECT_EQ(r->params.SAMPLESPERPIXEL, 1);
    ASSERT_FALSE(r->params.GIF_COMMENTS.empty());
    EXPECT_EQ(r->params.GIF_COMMENTS.front(), "made for the test");

    // Parameters only: the same fields, no pixels.
    auto p = ReadGif(bytes, 1, true);
    EXPECT_FALSE(p->aborted);
    EXPECT_TRUE(p->bitmap.IsEmpty());
    EXPECT_EQ(p->frames, 2);
    EXPECT_EQ(p->params.WIDTH, 12);
    EXPECT_EQ(p->params.GIF_XPOS, 5);
    EXPECT_EQ(p->params.COLORMAPCOUNT(), 1 << p->params.BITSPERSAMPLE);

    // An index beyond the last frame decodes nothing, counts the frames and is no error.
    auto beyond = ReadGif(bytes, 5);
    EXPECT_FALSE(beyond->aborted);
    EXPECT_TRUE(beyond->bitmap.IsEmpty());
    EXPECT_EQ(beyond->frames, 2);

    // Embedded in a larger stream it reads the same.
    auto embedded = ReadGif(bytes, 1, false, false, 77);
    EXPECT_FALSE(embedded->aborted);
    EXPECT_TRUE(SamePixels(PictureOf(embedded->bitmap), PictureOf(r->bitmap)));
}

// ---- hand-made files ----

std::vector<uint8_t> Le16(int32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// A GIF of one frame with a global table (2 entries black, white, or with tableBits 8 a grey
// ramp), the given LZW bytes after a code size byte, an optional control extension.
std::vector<uint8_t> HandGif(int32_t width, int32_t height, const std::vector<uint8_t>& lzw, uint8_t codeSize = 2,
                             bool control = false, int32_t tableBits = 1) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    for (int32_t v : {width, height}) {
        const auto b = Le16(v);
        g.insert(g.end(), b.begin(), b.end());
    }
    g.insert(g.end(), {static_cast<uint8_t>(0x80 | (tableBits - 1)), 0, 0});
    for (int32_t i = 0; i < (1 << tableBits); ++i) {
        const uint8_t v = static_cast<uint8_t>(tableBits == 1 ? i * 255 : i);
        g.insert(g.end(), {v, v, v});
    }
    if (control) g.insert(g.end(), {0x21, 0xF9, 4, 0x0D, 3, 0, 1, 0});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0});
    for (int32_t v : {width, height}) {
        const auto b = Le16(v);
        g.insert(g.end(), b.begin(), b.end());
    }
    g.push_back(0);
    g.push_back(codeSize);
    for (size_t at = 0; at < lzw.size(); at += 255) {
        const size_t n = std::min<size_t>(255, lzw.size() - at);
        g.push_back(static_cast<uint8_t>(n));
        g.insert(g.end(), lzw.begin() + static_cast<std::ptrdiff_t>(at), lzw.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    g.push_back(0);
    g.push_back(0x3B);
    return g;
}

// LZW data of the given indexes coded by our encoder, without code size byte and blocks.
std::vector<uint8_t> CodedBy(const std::vector<uint8_t>& indices, int32_t width, int32_t height, int32_t bits,
                             bool interlaced = false) {
    TMemoryStream s;
    GifLzwEncode(s, height, width, bits, indices.data(), interlaced);
    std::vector<uint8_t> out;
    const uint8_t* p = s.Memory() + 1;
    while (*p != 0) {
        out.insert(out.end(), p + 1, p + 1 + *p);
        p += 1 + *p;
    }
    return out;
}

// Codes packed least significant bit first at the given widths.
std::vector<uint8_t> PackCodes(const std::vector<std::pair<int32_t, int32_t>>& codes) {
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        acc |= static_cast<uint64_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
    return out;
}

TEST(GifRead, BlackAndWhiteWidth9ControlExtensionAndNoControlExtension) {
    std::vector<uint8_t> indices(9 * 3);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = (i * 7 % 5) < 2;
    const auto lzw = CodedBy(indices, 9, 3, 1);
    auto r = ReadGif(HandGif(9, 3, lzw, 2, true));
    ASSERT_FALSE(r->aborted);
    ASSERT_EQ(r->bitmap.PixelFormat(), ie1g);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 9; ++x) {
            const bool white = r->bitmap.GetPixelAsRGB(x, y).rgbtRed == 255;
            EXPECT_EQ(white, indices[static_cast<size_t>(y * 9 + x)] == 1) << x << "," << y;
            EXPECT_EQ(r->mask->GetPixel(x, y), indices[static_cast<size_t>(y * 9 + x)] == 1 ? 0 : 255);
        }
    EXPECT_EQ(r->params.GIF_DELAYTIME, 3);
    EXPECT_EQ(r->params.GIF_DISPOSALMETHOD, 3);
    EXPECT_TRUE(r->params.GIF_TRANSPARENT);
    EXPECT_EQ(r->params.GIF_TRANSPCOLOR, ieWhiteTriple);

    auto plain = ReadGif(HandGif(9, 3, lzw));
    EXPECT_EQ(plain->params.GIF_DELAYTIME, 0);
    EXPECT_EQ(plain->params.GIF_DISPOSALMETHOD, 0);
    EXPECT_FALSE(plain->params.GIF_TRANSPARENT);
    EXPECT_EQ(plain->mask, nullptr);
}

TEST(GifRead, BrokenAndForgedFilesAbortWithoutCrashing) {
    std::vector<uint8_t> indices(40 * 30);
    std::mt19937 random(5);
    for (auto& v : indices) v = static_cast<uint8_t>(random() & 1);
    const auto good = HandGif(40, 30, CodedBy(indices, 40, 30, 1));
    // Every cut of a good file: a cut inside the header or table aborts; a cut read without
    // the abort flag gives no frame (no image block reached) or the frame at its full size;
    // without only the trailer (the end of the stream reads as one) the whole picture comes back.
    const auto whole = ReadGif(good);
    ASSERT_FALSE(whole->aborted);
    for (size_t n = 0; n < good.size(); ++n) {
        auto r = ReadGif(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
        if (n <= 19) {
            EXPECT_TRUE(r->aborted) << n;
        } else if (!r->aborted && r->frames == 0) {
            EXPECT_TRUE(r->bitmap.IsEmpty()) << n;
        } else if (!r->aborted) {
            EXPECT_EQ(r->bitmap.Width(), 40) << n;
            EXPECT_EQ(r->bitmap.Height(), 30) << n;
        }
        if (n == good.size() - 1) {
            EXPECT_FALSE(r->aborted);
            EXPECT_TRUE(SamePixels(PictureOf(r->bitmap), PictureOf(whole->bitmap)));
        }
    }
    // A 65535 x 65535 frame with a few bytes of data is refused, not allocated.
    auto huge = ReadGif(HandGif(65535, 65535, {0x04, 0x01}));
    EXPECT_TRUE(huge->aborted);
    EXPECT_TRUE(huge->bitmap.IsEmpty());
    // A code beyond the table, and code sizes outside 2..9.
    EXPECT_TRUE(ReadGif(HandGif(4, 1, PackCodes({{4, 3}, {0, 3}, {7, 3}})))->aborted);
    EXPECT_TRUE(ReadGif(HandGif(4, 1, PackCodes({{4, 3}, {0, 3}}), 10))->aborted);
    EXPECT_TRUE(ReadGif(HandGif(4, 1, PackCodes({{4, 3}, {0, 3}}), 1))->aborted);
    EXPECT_FALSE(ReadGif(HandGif(4, 1, PackCodes({{512, 10}, {1, 10}, {513, 10}}), 9))->aborted);
    // An end code right after a clear code with data left over.
    EXPECT_TRUE(ReadGif(HandGif(4, 1, PackCodes({{4, 3}, {5, 3}, {0, 8}, {0, 8}})))->aborted);
    // Not a GIF.
    EXPECT_TRUE(ReadGif({'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B})->aborted);
}

// The most compressible GIF a tool makes (gifsicle's flat 6000 x 6000 picture, some 1,700
// pixels a byte) reads: the size check is no tighter than LZW itself.
TEST(GifRead, FlatToolFileOfManyPixelsReads) {
    TTestFolder folder;
    const std::string pixel = folder.File("pixel.gif");
    const std::string file = folder.File("flat.gif");
    ASSERT_TRUE(RunCommand("convert -size 1x1 xc:red " + Quoted(pixel)));
    ASSERT_TRUE(RunCommand("gifsicle --resize 6000x6000 -O3 " + Quoted(pixel) + " -o " + Quoted(file)));
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    ASSERT_LT(bytes.size(), 22000U);
    auto r = ReadGif(bytes);
    EXPECT_FALSE(r->aborted);
    EXPECT_EQ(r->bitmap.Width(), 6000);
}

// ---- the LZW coder ----

TEST(GifLzw, InterlacedRowsComeInTheFourPassOrder) {
    TGifInterlaceRows rows(10, true);
    std::vector<int32_t> order;
    for (; rows.Row() < 10; rows.Next()) order.push_back(rows.Row());
    EXPECT_EQ(order, (std::vector<int32_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    for (int32_t h : {1, 2, 3, 5}) {
        TGifInterlaceRows small(h, true);
        int32_t n = 0;
        for (; small.Row() < h; small.Next()) ++n;
        EXPECT_EQ(n, h);
    }
}

TEST(GifLzw, RoundTripsOfEveryDepthPlainAndInterlaced) {
    std::mt19937 random(11);
    for (int32_t bits = 1; bits <= 8; ++bits)
        for (bool interlaced : {false, true}) {
            const int32_t width = 97, height = 61;
            std::vector<uint8_t> indices(static_cast<size_t>(width * height));
            // Runs and noise, so that the table fills and clears at 8 bits.
            for (size_t i = 0; i < indices.size(); ++i)
                indices[i] = static_cast<uint8_t>((i % 13 < 6 ? i / 50 : random()) & ((1 << bits) - 1));
            TMemoryStream s;
            GifLzwEncode(s, height, width, bits, indices.data(), interlaced);
            EXPECT_EQ(s.Memory()[0], std::max(2, bits));
            const int64_t written = s.Size();
            const uint8_t tail = 0x3B;
            s.WriteBuffer(&tail, 1);
            s.SetPosition(0);
            std::vector<uint8_t> back(indices.size(), 0xEE);
            GifLzwDecode(s, height, width, interlaced, back.data());
            EXPECT_EQ(s.Position(), written);
            EXPECT_EQ(back, indices) << bits << (interlaced ? " interlaced" : "");
        }
}

TEST(GifLzw, FullTableClearsAndRestartsAtNineBits) {
    // 5000 different pairs of an 8-bit picture: the encoder clears once code 4095 is taken.
    std::vector<uint8_t> indices;
    for (int32_t a = 0; a < 256 && indices.size() < 10000; ++a)
        for (int32_t b = 0; b < 256 && indices.size() < 10000; b += 13) indices.insert(indices.end(), {uint8_t(a), uint8_t(b)});
    const auto lzw = CodedBy(indices, 100, 100, 8);
    // Walk the codes as the decoder sees them and find the clear code after the first.
    int32_t width = 9, next = 258, clears = 0, pos = 0;
    bool clearAtFull = false;
    auto read = [&](int32_t w) {
        int32_t v = 0;
        for (int32_t i = 0; i < w; ++i, ++pos) v |= ((lzw[static_cast<size_t>(pos / 8)] >> (pos % 8)) & 1) << i;
        return v;
    };
    bool first = true;
    while (pos + width <= static_cast<int32_t>(lzw.size()) * 8) {
        const int32_t code = read(width);
        if (code == 256) {
            if (++clears == 2) clearAtFull = next == 4096;
            width = 9;
            next = 258;
            first = true;
            continue;
        }
        if (code == 257) break;
        if (!first && next < 4096) ++next;
        first = false;
        if (next == (1 << width) && width < 12) ++width;
    }
    EXPECT_GE(clears, 2);
    EXPECT_TRUE(clearAtFull);
    auto r = ReadGif(HandGif(100, 100, lzw, 8, false, 8), 0, false, true);
    ASSERT_FALSE(r->aborted);
    for (int32_t y = 0; y < 100; ++y)
        ASSERT_EQ(0, std::memcmp(r->bitmap.GetScanline(y), indices.data() + y * 100, 100)) << y;
}

TEST(GifLzw, AFullTableWithoutClearKeepsDecodingItsCodes) {
    // Code size 2: fill the table to 4096 entries with code pairs, then go on with 12-bit
    // codes without a clear code ("deferred clear", which the GIF format allows).
    std::vector<std::pair<int32_t, int32_t>> codes = {{4, 3}};
    int32_t next = 6, width = 3, pixels = 0;
    codes.push_back({0, width});
    ++pixels;
    while (next < 4096) {
        codes.push_back({1, width});
        ++pixels;
        ++next;
        if (next == (1 << width) && width < 12) ++width;
    }
    for (int i = 0; i < 10; ++i) {
        codes.push_back({2, 12});
        ++pixels;
    }
    codes.push_back({5, 12});
    auto r = ReadGif(HandGif(pixels, 1, PackCodes(codes), 2, false, 8), 0, false, true);
    ASSERT_FALSE(r->aborted);
    EXPECT_EQ(r->bitmap.GetScanline(0)[pixels - 1], 2);
}

// ---- writing ----

std::unique_ptr<TIEBitmap> Pattern24(int32_t width, int32_t height, int32_t colours) {
    auto b = std::make_unique<TIEBitmap>(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t k = (x * 7 + y * 3) % colours;
            b->SetPixel24(x, y, TBGRTriple{uint8_t(k * 37), uint8_t(255 - k * 11), uint8_t(k * 5)});
        }
    return b;
}

TEST(GifWrite, ImageMagickReadsOurFilesWithTheirPixels) {
    TTestFolder folder;
    struct TCase {
        const char* name;
        int32_t colours;
        bool interlaced;
        bool alpha;
        int32_t bits;
    } cases[] = {{"plain", 200, false, false, 8}, {"interlaced", 60, true, false, 8}, {"alpha", 100, false, true, 8},
                 {"fourBits", 16, false, false, 4}, {"twoColoursOneBit", 2, false, false, 1},
                 {"oneBitWithAlpha", 2, true, true, 1}};
    for (const TCase& c : cases) {
        auto bitmap = Pattern24(53, 41, c.colours);
        if (c.alpha)
            for (int32_t y = 0; y < 41; ++y)
                for (int32_t x = 0; x < 53; ++x) bitmap->SetAlphaPixel(x, y, (x + y) % 5 == 0 ? 0 : 255);
        TIOParamsVals params;
        params.BITSPERSAMPLE = c.bits;
        params.GIF_INTERLACED = c.interlaced;
        params.GIF_DELAYTIME = 12;
        params.GIF_DISPOSALMETHOD = 5;  // three bits wide
        params.GIF_COMMENTS = {"first", "", std::string(300, 'x')};
        bool aborted = true;
        const auto bytes = WriteGif(*bitmap, params, &aborted);
        ASSERT_FALSE(aborted) << c.name;
        // A global table of 2^depth entries, the colour resolution the same; the depth asked
        // for unless a transparency entry needs room.
        const int depth = (bytes[10] & 7) + 1;
        EXPECT_EQ(bytes[10], 0x80 | (depth - 1) << 4 | (depth - 1)) << c.name;
        if (!c.alpha) EXPECT_EQ(depth, c.bits) << c.name;
        const std::string file = folder.File(std::string(c.name) + ".gif");
        WriteFileBytes(file, bytes);
        TRgbaPicture expected = PictureOf(*bitmap);
        if (c.alpha)
            for (size_t i = 0; i < expected.rgba.size(); i += 4)
                expected.rgba[i + 3] = bitmap->GetAlphaPixel(int32_t(i / 4 % 53), int32_t(i / 4 / 53));
        EXPECT_TRUE(SameVisiblePixels(ImageMagickFrame(file, 0), expected)) << c.name;
        EXPECT_EQ(Identify(file, "%T %n"), "12 1") << c.name;
        EXPECT_EQ(params.GIF_TRANSPARENT, c.alpha) << c.name;
        // And ours reads it back, comments included.
        auto r = ReadGif(bytes);
        EXPECT_EQ(r->params.GIF_INTERLACED, c.interlaced);
        EXPECT_EQ(r->params.GIF_DISPOSALMETHOD, 5);
        // The empty line is left out, the long one split into sub-blocks.
        EXPECT_EQ(r->params.GIF_COMMENTS,
                  (std::vector<std::string>{"first", std::string(255, 'x'), std::string(45, 'x')}));
    }
}

TEST(GifWrite, NativePaletteStaysAndAlphaTakesTheLastEntry) {
    TIEBitmap bitmap(20, 10, ie8p);
    for (int32_t i = 0; i < 256; ++i) bitmap.SetPaletteColor(i, TBGRTriple{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) bitmap.GetScanline(y)[x] = static_cast<uint8_t>(x * 10 + y);
    TIOParamsVals params;
    auto r = ReadGif(WriteGif(bitmap, params), 0, false, true);
    ASSERT_FALSE(r->aborted);
    for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(0, std::memcmp(r->bitmap.GetScanline(y), bitmap.GetScanline(y), 20));

    // With alpha: index 255 is the transparent entry; an opaque pixel that used it keeps its
    // colour through the quantizer rather than turning transparent.
    bitmap.GetScanline(0)[0] = 255;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) bitmap.SetAlphaPixel(x, y, x < 3 && y == 5 ? 0 : 255);
    TIOParamsVals withAlpha;
    auto t = ReadGif(WriteGif(bitmap, withAlpha));
    ASSERT_FALSE(t->aborted);
    ASSERT_NE(t->mask, nullptr);
    EXPECT_EQ(t->mask->GetPixel(0, 0), 255);
    EXPECT_EQ(t->bitmap.GetPixelAsRGB(0, 0), bitmap.GetPaletteColor(255));
    EXPECT_EQ(t->mask->GetPixel(1, 5), 0);
    EXPECT_EQ(t->params.COLORMAPCOUNT(), 256);
}

TEST(GifWrite, ShortWriteAndMissingCoderAbort) {
    auto bitmap = Pattern24(30, 30, 50);
    TIOParamsVals params;
    params.GIF_LZWCOMPRESS = nullptr;
    const zt_test::TScopedValue noCoder(GifLzwCompressHook, nullptr);
    bool aborted = false;
    WriteGif(*bitmap, params, &aborted);
    EXPECT_TRUE(aborted);
}

// ---- frame counting and deleting ----

TEST(GifFrames, CountAndDeleteFrames) {
    TTestFolder folder;
    const std::string file = folder.File("three.gif");
    ASSERT_TRUE(RunCommand("convert -delay 5 -size 8x6 xc:red xc:lime xc:blue " + Quoted(file)));
    EXPECT_EQ(DeleteGifFrame(file, -1, false), 3);
    EXPECT_EQ(CountGifImages(file), 3);
    EXPECT_EQ(CountGifImages(folder.File("missing.gif")), 0);
    EXPECT_EQ(DeleteGifFrame(file, 1, true), 2);
    EXPECT_EQ(Identify(file, "%n"), "22");
    EXPECT_EQ(ImageMagickFrame(file, 1).rgba[2], 255);  // blue is now the second frame

    // A truncated last image still counts.
    auto bytes = ReadFileBytes(file);
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");  // a rewritten file is 89a
    bytes.resize(bytes.size() - 6);
    WriteFileBytes(file, bytes);
    EXPECT_EQ(CountGifImages(file), 2);
}

// ---- through the component ----

TEST(GifImvoraIO, AnimationComposesAsImageMagickCoalesces) {
    TTestFolder folder;
    const std::string file = folder.File("anim.gif");
    ASSERT_TRUE(RunCommand("convert -size 40x30 xc:red -dispose Background -page 40x30+5+4 -size 12x9 xc:blue "
                           "-dispose None -page +20+10 -size 10x10 xc:lime -transparent lime "
                           "-dispose Previous -page +0+0 -size 8x8 xc:yellow -page +30+20 -size 6x6 xc:white " +
                           Quoted(file)));
    const std::string coalesced = folder.File("coalesced.gif");
    ASSERT_TRUE(RunCommand("convert " + Quoted(file) + " -coalesce " + Quoted(coalesced)));
    for (int32_t k : {0, 2, 3, 4, -1}) {
        TImvoraIO io;
        io.Params().SetImageIndex(k);
        const int32_t frames = io.LoadGifFromFile(file);
        ASSERT_FALSE(io.Aborting()) << k;
        EXPECT_EQ(frames, 5);
        EXPECT_EQ(io.Params().GIF_IMAGEINDEX(), k);
        EXPECT_EQ(io.Params().FILETYPE, 2);
        TIEBitmap& target = *io.IEBitmap();
        std::unique_ptr<TIEMask> alpha;
        if (target.HasAlphaChannel()) {
            alpha = std::make_unique<TIEMask>();
            alpha->AllocateBits(target.Width(), target.Height(), 8);
            for (int32_t y = 0; y < target.Height(); ++y)
                for (int32_t x = 0; x < target.Width(); ++x) alpha->SetPixel(x, y, target.GetAlphaPixel(x, y));
        }
        const TRgbaPicture ours = PictureOf(target, alpha.get());
        if (k == 0) {
            // The first frame alone: at its own size.
            EXPECT_TRUE(SameVisiblePixels(ours, ImageMagickFrame(file, 0)));
        } else {
            EXPECT_TRUE(SameVisiblePixels(ours, ImageMagickFrame(coalesced, k < 0 ? 4 : k))) << k;
        }
    }
}

TEST(GifImvoraIO, LoadSaveAndParametersByFileAndStream) {
    TTestFolder folder;
    const std::string source = folder.File("rose.gif");
    ASSERT_TRUE(RunCommand("convert rose: -page +7+3 " + Quoted(source)));
    TImvoraIO io;
    io.LoadFromFile(source);
    ASSERT_FALSE(io.Aborting());
    // A single frame is the picture itself, at its own size.
    EXPECT_EQ(io.IEBitmap()->Width(), 70);
    EXPECT_TRUE(SamePixels(PictureOf(*io.IEBitmap()), ImageMagickFrame(source, 0)));

    const std::string saved = folder.File("saved.gif");
    io.SaveToFile(saved);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(Identify(saved, "%m %w %h"), "GIF 70 46");

    TImvoraIO params;
    params.ReadParamsFromFile(saved);
    EXPECT_EQ(params.Params().FILETYPE, 2);
    EXPECT_EQ(params.Params().WIDTH, 70);
    EXPECT_EQ(params.Params().GIF_IMAGECOUNT, 1);

    TMemoryStream stream;
    io.SaveToStreamFormat(stream, 2);
    ASSERT_FALSE(io.Aborting());
    stream.SetPosition(0);
    TImvoraIO back;
    back.LoadFromStream(stream);
    ASSERT_FALSE(back.Aborting());
    EXPECT_TRUE(SamePixels(PictureOf(*back.IEBitmap()), PictureOf(*io.IEBitmap())));

    // A forged 62194 x 62194 screen around small frames, one placed far outside it, makes no
    // canvas of gigabytes.
    const std::vector<uint8_t> forged = {
        'G', 'I', 'F', '8', 0xf2, 0xf2, 0xf2, 0xf2, 0xf2, 0xf2, 0xf2, 0xf2, 0xf2, 0x39, 0x61, 0x0c, 0x00, 0x08, 0x00,
        0xf0, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x05, 0x0c, 0x00, 0x08, 0x00, 0x40, 0x02, 0x08, 0x84,
        0x8f, 0x00, 0x00, 0x2c, 0xff, 0xff, 0xff, 0xff, 0x0c, 0x00, 0xc1, 0x00, 0x40, 0x02, 0x08, 0x84, 0x8f, 0xa9,
        0xcb, 0xed, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x2d, 0x00, 0x40, 0x02,
        0x08, 0x84, 0x8f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    TImvoraIO forgedIo;
    forgedIo.Params().SetImageIndex(-1);
    forgedIo.LoadFromBuffer(forged.data(), static_cast<int64_t>(forged.size()), 2);
    EXPECT_LE(static_cast<int64_t>(forgedIo.IEBitmap()->Width()) * forgedIo.IEBitmap()->Height(), int64_t{1} << 26);

    // A GIF without a single frame holds no picture.
    const std::vector<uint8_t> empty = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
    TImvoraIO none;
    none.LoadFromBuffer(empty.data(), static_cast<int64_t>(empty.size()), 2);
    EXPECT_TRUE(none.Aborting());
}

}  // namespace

// ---- bounded work for hostile animations ----

namespace {

// A stream that counts the bytes read through it.
class TCountingStream : public TStream {
public:
    explicit TCountingStream(TStream& inner) : fInner(inner) {}
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t got = fInner.Read(buffer, count);
        fBytesRead += std::max<int64_t>(got, 0);
        return got;
    }
    int64_t Write(const void* buffer, int64_t count) override { return fInner.Write(buffer, count); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return fInner.Seek(offset, origin); }
    int64_t Size() override { return fInner.Size(); }
    int64_t BytesRead() const { return fBytesRead; }

private:
    TStream& fInner;
    int64_t fBytesRead = 0;
};

struct THandFrame {
    int32_t x = 0, y = 0, width = 1, height = 1;
    uint8_t disposal = 0;
    std::vector<uint8_t> lzw = PackCodes({{4, 3}, {0, 3}, {5, 3}});  // one pixel of index 0
};

// An animation on a width x height screen with a black and white global table.
std::vector<uint8_t> HandAnimation(int32_t width, int32_t height, const std::vector<THandFrame>& frames) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    for (int32_t v : {width, height}) {
        const auto b = Le16(v);
        g.insert(g.end(), b.begin(), b.end());
    }
    g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    for (const THandFrame& f : frames) {
        g.insert(g.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(f.disposal << 2), 0, 0, 0, 0, 0x2C});
        for (int32_t v : {f.x, f.y, f.width, f.height}) {
            const auto b = Le16(v);
            g.insert(g.end(), b.begin(), b.end());
        }
        g.insert(g.end(), {0, 2, static_cast<uint8_t>(f.lzw.size())});
        g.insert(g.end(), f.lzw.begin(), f.lzw.end());
        g.push_back(0);
    }
    g.push_back(0x3B);
    return g;
}

// The pixels the LZW decoder was asked for, through the parameters' decoder hook.
int64_t gDecodedPixels = 0;
void CountingLzwDecompress(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t* out) {
    gDecodedPixels += static_cast<int64_t>(width) * height;
    GifLzwDecompressHook(stream, height, width, interlaced, out);
}

// A code stream of count pixels of index 0 (minimum code size 2), from its clear code to its
// end code, the code width growing as the table does.
std::vector<uint8_t> ZeroCodes(int32_t count) {
    std::vector<std::pair<int32_t, int32_t>> codes = {{4, 3}};
    int32_t width = 3, next = 6;
    for (int32_t i = 0; i < count; ++i) {
        codes.push_back({0, width});
        if (i > 0 && ++next >= (1 << width) && width < 12) ++width;
    }
    codes.push_back({5, width});
    return PackCodes(codes);
}

struct TOnePassCase {
    const char* what;
    int32_t screen;       // side of the logical screen
    int32_t canvasSide;   // side of the composed picture
    int32_t spread;       // frames are placed over this many columns
};

class GifOnePass : public ::testing::TestWithParam<TOnePassCase> {};

// Frames of one pixel that restore what was below them: each frame is read once, and the
// screen is believed only as far as the file could fill it.
TEST_P(GifOnePass, EveryFrameIsReadOnce) {
    const TOnePassCase& c = GetParam();
    std::vector<THandFrame> frames(2000);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].x = static_cast<int32_t>(i) % c.spread;
        frames[i].disposal = 3;
    }
    const std::vector<uint8_t> bytes = HandAnimation(c.screen, c.screen, frames);
    TIEMemStream memory(bytes.data(), static_cast<int64_t>(bytes.size()));
    TCountingStream counting(memory);
    TImvoraIO io;
    io.Params().SetImageIndex(-1);
    EXPECT_EQ(io.LoadGifFromStream(counting), 2000);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->Width(), c.canvasSide);
    // The first frame walks the file once to count the frames; every later frame reads the
    // header again and then only its own blocks.
    EXPECT_LT(counting.BytesRead(), 3 * static_cast<int64_t>(bytes.size()));
    // Each frame but the last was put back: the screen's background shows where they were.
    if (c.canvasSide > 1) {
        EXPECT_EQ(io.IEBitmap()->GetAlphaPixel(0, 0), 0);
        EXPECT_EQ(io.IEBitmap()->GetAlphaPixel(1999, 0), 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, GifOnePass,
                         ::testing::Values(TOnePassCase{"forged 65535 screen", 65535, 1, 1},
                                           TOnePassCase{"4000 screen", 4000, 4000, 4000}),
                         [](const auto& info) { return std::to_string(info.param.screen); });

struct TCanvasCase {
    const char* what;
    std::vector<int32_t> reaches;  // each frame's right and bottom edge, in order
    int32_t canvasSide;            // side of the composed picture
};

class GifCanvasBound : public ::testing::TestWithParam<TCanvasCase> {};

// One-pixel frames on a forged 65535 x 65535 screen: the canvas is believed only as far as
// the frames' own data can paint it, however many bytes the file has around them, and every
// canvas made as frames stretch it counts, so that small stretches of a large canvas cost no
// more than one canvas of a picture's free size. Frames beyond that are clipped.
TEST_P(GifCanvasBound, CanvasIsPaidForByTheFramesData) {
    const TCanvasCase& c = GetParam();
    std::vector<THandFrame> frames;
    for (int32_t reach : c.reaches) {
        THandFrame f;
        f.x = f.y = reach - 1;
        frames.push_back(f);
    }
    const std::vector<uint8_t> bytes = HandAnimation(65535, 65535, frames);
    TImvoraIO io;
    io.Params().SetImageIndex(-1);
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(io.LoadGifFromStream(stream), static_cast<int32_t>(c.reaches.size()));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->Width(), c.canvasSide);
    EXPECT_EQ(io.IEBitmap()->Height(), c.canvasSide);
}

std::vector<int32_t> ManyAtOriginThenOneAt(int32_t reach) {
    std::vector<int32_t> reaches(3000, 1);
    reaches.push_back(reach);
    return reaches;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, GifCanvasBound,
    ::testing::Values(
        // 76 KB of file, 2 bytes of data a frame: a 6000 x 6000 canvas is not believed.
        TCanvasCase{"OneFarFrame", ManyAtOriginThenOneAt(6000), 1},
        // Within a picture's free size, a far frame is shown where it lies.
        TCanvasCase{"OneFrameWithinTheFreeSize", ManyAtOriginThenOneAt(4000), 4000},
        // 500^2 + 1000^2 + ... + 2500^2 pixels of canvas are made; 3000^2 more would pass
        // what one picture may hold without data.
        TCanvasCase{"StretchedStepByStep", {500, 1000, 1500, 2000, 2500, 3000, 3500, 4000}, 2500}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(GifImvoraIO, FramesThatTheirDataCannotDescribeStopTheComposition) {
    // Frames that each claim 4000 x 4000 pixels with two bytes of data: each is a picture of
    // common size, but an animation of them is refused.
    for (size_t count : {1U, 2U, 20U}) {
        SCOPED_TRACE(count);
        std::vector<THandFrame> frames(count);
        for (THandFrame& f : frames) f.width = f.height = 4000;
        const std::vector<uint8_t> bytes = HandAnimation(4000, 4000, frames);
        TImvoraIO io;
        io.Params().SetImageIndex(-1);
        TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(io.LoadGifFromStream(stream), static_cast<int32_t>(count));
        EXPECT_EQ(io.Aborting(), count > 1);
    }
}

// 36 frames of 1000 x 1000 pixels, each with 230 pixels of real data (9 KB in all): the frames
// together claim more than their data can decode to, and more than one picture may hold
// whatever its data, so the composition stops before the frame that goes beyond, undecoded.
TEST(GifImvoraIO, TheComposedFramesAreBoundByTheirData) {
    std::vector<THandFrame> frames(36);
    for (THandFrame& f : frames) {
        f.width = f.height = 1000;
        f.lzw = ZeroCodes(230);
    }
    ASSERT_LE(frames[0].lzw.size(), 255u);
    const std::vector<uint8_t> bytes = HandAnimation(1000, 1000, frames);
    TImvoraIO io;
    io.Params().SetImageIndex(-1);
    io.Params().GIF_LZWDECOMPRESS = CountingLzwDecompress;
    gDecodedPixels = 0;
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    io.LoadGifFromStream(stream);
    EXPECT_TRUE(io.Aborting());
    EXPECT_LE(gDecodedPixels, kFreePixels);
    // What came before the refused frame is shown.
    EXPECT_EQ(io.IEBitmap()->Width(), 1000);
}

// Large flat frames of a real encoder: their data holds every pixel they claim, beyond what
// one picture may hold without data.
TEST(GifImvoraIO, LargeFlatAnimationsOfARealEncoderCompose) {
    TTestFolder folder;
    const std::string file = folder.File("flat.gif");
    zt_test::RunRequired("convert -size 2500x2500 xc:red xc:lime xc:blue -set delay 10 " + Quoted(file));
    TImvoraIO io;
    io.Params().SetImageIndex(-1);
    io.LoadFromFile(file);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->Width(), 2500);
    EXPECT_EQ(io.IEBitmap()->GetPixel24(1000, 1000), (TBGRTriple{255, 0, 0}));
}

}  // namespace
