// The image data coders: both encoders' output read back by giflib ("gifbuild -d" prints the
// indices it decoded), files of gifbuild and ImageMagick read by our decoder, the exact codes
// of tiny frames, sub-block limits, broken data and the string table's probing.
#include <algorithm>
#include <random>

#include "gif_test_util.h"
#include "io/gif/gif_coder.h"
#include "io/gif/gif_lzw_core.h"

namespace {

// An image of one frame: the indices, a local table of 2^bits distinct colours.
std::unique_ptr<TGIFImage> FrameImage(const std::vector<uint8_t>& indices, int32_t width, int32_t height, int32_t bits,
                                      bool interlaced, uint8_t coding) {
    auto image = std::make_unique<TGIFImage>();
    image->CodingMethod = coding;
    auto frame = std::make_unique<TGIFSubImage>(image.get());
    frame->SetWidth(width);
    frame->SetHeight(height);
    frame->SetInterlaced(interlaced);
    frame->AllocatePixels();
    std::copy(indices.begin(), indices.end(), frame->Data());
    for (int32_t i = 0; i < (1 << bits); ++i) frame->ColorMap().AddColor(RGB(static_cast<uint8_t>(i), 255 - i, 7));
    image->AddFrame(std::move(frame));
    return image;
}

// Random indices of bits bits with runs mixed in, so that both coders meet runs and noise.
std::vector<uint8_t> RandomIndices(std::mt19937& random, int32_t count, int32_t bits) {
    std::vector<uint8_t> v(static_cast<size_t>(count));
    const int32_t mask = (1 << bits) - 1;
    for (int32_t i = 0; i < count;) {
        const int32_t run = random() % 3 == 0 ? 1 + static_cast<int32_t>(random() % 400) : 1;
        const auto p = static_cast<uint8_t>(random() & mask);
        for (int32_t k = 0; k < run && i < count; ++k) v[static_cast<size_t>(i++)] = p;
    }
    return v;
}

std::vector<uint8_t> DecodedIndices(const std::vector<uint8_t>& gif) {
    TGIFImage back;
    LoadGifBytes(back, gif);
    EXPECT_EQ(back.Images().Count(), 1);
    const TGIFSubImage* f = back.Images().SubImage(0);
    return std::vector<uint8_t>(f->Data(), f->Data() + f->DataSize());
}

}  // namespace

TEST(GifCoders, BothEncodersDecodeWithGiflibForEveryCodeSizeAndInterlace) {
    ASSERT_TOOL("gifbuild", "giflib-tools");
    TTestFolder folder;
    std::mt19937 random(2139);
    for (uint8_t coding : {gcLZW, gcRLE})
        for (int32_t bits = 1; bits <= 8; ++bits)
            for (bool interlaced : {false, true}) {
                const int32_t width = 37 + bits * 11, height = 5 + bits * 9;
                const auto indices = RandomIndices(random, width * height, bits);
                auto image = FrameImage(indices, width, height, bits, interlaced, coding);
                const std::string file = folder.File("ours.gif");
                image->SaveToFile(file);
                const auto frames = GifbuildFrames(file);
                ASSERT_EQ(frames.size(), 1u) << "coding " << int(coding) << " bits " << bits;
                EXPECT_EQ(frames[0].indices, indices) << "coding " << int(coding) << " bits " << bits << " interlaced " << interlaced;
                EXPECT_EQ(DecodedIndices(ReadFileBytes(file)), indices);
            }
}

TEST(GifCoders, LongFramesFillTheTableAndClearAtSmallCodeSizes) {
    // Noise at 1 and 2 bits gives thousands of codes between clears: the string table must
    // always find a free entry, and the run coder must clear in time.
    ASSERT_TOOL("gifbuild", "giflib-tools");
    TTestFolder folder;
    std::mt19937 random(7);
    for (uint8_t coding : {gcLZW, gcRLE})
        for (int32_t bits : {1, 2, 8}) {
            std::vector<uint8_t> indices(300 * 200);
            for (auto& p : indices) p = static_cast<uint8_t>(random() % (1u << bits));
            for (size_t i = 20000; i < 30000; ++i) indices[i] = 1;  // one very long run
            auto image = FrameImage(indices, 300, 200, bits, false, coding);
            const std::string file = folder.File("long.gif");
            image->SaveToFile(file);
            const auto frames = GifbuildFrames(file);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].indices, indices) << int(coding) << " " << bits;
        }
}

TEST(GifCoders, ImageMagickAndGifbuildFilesDecodeWithTheirIndices) {
    ASSERT_TOOL("gifbuild", "giflib-tools");
    ASSERT_TOOL("convert", "imagemagick");
    TTestFolder folder;
    const std::string photo = folder.File("magick.gif");
    ASSERT_TRUE(RunCommand("convert -size 120x90 plasma:fractal -seed 4 -colors 200 " + Quoted(photo)));
    const std::string interlaced = folder.File("magick-interlaced.gif");
    ASSERT_TRUE(RunCommand("convert -size 61x47 gradient:red-blue -colors 9 -interlace GIF " + Quoted(interlaced)));
    const std::string built = folder.File("built.gif");
    Gifbuild(folder,
             "screen width 5\nscreen height 4\nscreen map\n\trgb 0 0 0 is a\n\trgb 255 0 0 is b\n\trgb 0 255 0 is c\nend\n"
             "image # 1\nimage left 0\nimage top 0\nimage interlaced\nimage bits 5 by 4\nabcab\nbbbbb\ncacac\naaaab\n",
             built);
    for (const std::string& file : {photo, interlaced, built}) {
        const auto expected = GifbuildFrames(file);
        ASSERT_FALSE(expected.empty()) << file;
        TGIFImage image;
        image.LoadFromFile(file);
        ASSERT_EQ(image.Images().Count(), static_cast<int32_t>(expected.size()));
        const TGIFSubImage* f = image.Images().SubImage(0);
        EXPECT_EQ(std::vector<uint8_t>(f->Data(), f->Data() + f->DataSize()), expected[0].indices) << file;
    }
}

TEST(GifCoders, OnePixelOfTwoColoursIsClearPixelEndAtCodeSizeTwo) {
    for (auto coding : {gcLZW, gcRLE}) {
        TMemoryStream s;
        const uint8_t pixel = 1;
        EncodeFrame(s, 1, 1, 1, false, &pixel, 2, coding);
        // Code size 2; one sub-block: codes 4, 1, 5 at 3 bits, least significant bit first.
        EXPECT_EQ(BytesOf(s), (std::vector<uint8_t>{2, 2, 0x4C, 0x01, 0})) << int(coding);
    }
}

TEST(GifCoders, InterlacedFramesOfTwoToFourRowsKeepEveryRowInPlace) {
    for (int32_t height : {2, 3, 4}) {
        std::vector<uint8_t> indices;
        for (int32_t y = 0; y < height; ++y) indices.insert(indices.end(), 3, static_cast<uint8_t>(y));
        auto image = FrameImage(indices, 3, height, 2, true, gcLZW);
        EXPECT_EQ(DecodedIndices(SaveGifBytes(*image)), indices) << height;
    }
    TGifInterlaceRows rows(4, true);
    std::vector<int32_t> order;
    for (; rows.Row() < 4; rows.Next()) order.push_back(rows.Row());
    EXPECT_EQ(order, (std::vector<int32_t>{0, 2, 1, 3}));
}

TEST(GifCoders, AnIndexBeyondTheColourCountFailsInBothCoders) {
    for (auto coding : {gcLZW, gcRLE}) {
        TMemoryStream s;
        const std::vector<uint8_t> pixels = {0, 1, 5, 2};
        try {
            EncodeFrame(s, 2, 4, 1, false, pixels.data(), 4, coding);
            ADD_FAILURE() << "no exception";
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "Color not in color table");
        }
    }
}

TEST(GifCoders, SubBlocksHoldAt255BytesAndNoEmptyBlockPrecedesTheTerminator) {
    // 8-bit codes: the clear code and the end code are 9 bits. Find a pixel count whose data
    // is exactly 255 bytes with the LZW coder on a sequence that never repeats a pair.
    for (int32_t n = 150; n < 260; ++n) {
        std::vector<uint8_t> pixels(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        TMemoryStream s;
        EncodeFrame(s, 8, n, 1, false, pixels.data(), 256, gcLZW);
        const auto bytes = BytesOf(s);
        if (bytes[1] != 255 || bytes.size() != 1 + 256 + 1) continue;
        EXPECT_EQ(bytes.back(), 0);
        return;
    }
    ADD_FAILURE() << "no frame of exactly 255 coded bytes found";
}

namespace {

// A frame of 4 x 2 pixels with a local table of 4 colours and the given image data.
std::vector<uint8_t> HandGif(const std::vector<uint8_t>& imageData, bool transparent = false) {
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 2, 0, 0, 0, 0};
    if (transparent) g.insert(g.end(), {0x21, 0xF9, 4, 1, 0, 0, 3, 0});
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0x81, 0, 0, 0, 9, 9, 9, 8, 8, 8, 7, 7, 7});
    g.insert(g.end(), imageData.begin(), imageData.end());
    return g;
}

}  // namespace

TEST(GifCoders, BrokenImageDataEndsTheFrameAndKeepsTheFillValue) {
    struct TCase {
        const char* what;
        std::vector<uint8_t> data;
        std::vector<uint8_t> expected;
        bool warned;
    };
    const std::vector<TCase> cases = {
        // Codes 4, 1, 2, 0 at 3 bits and 0 at 4 bits, no end code, terminator present.
        {"no end code", {2, 2, 0x8C, 0x00, 0, ';'}, {1, 2, 0, 0, 3, 3, 3, 3}, true},
        // The same without terminator and trailer: the stream simply ends.
        {"no terminator", {2, 2, 0x8C, 0x00}, {1, 2, 0, 0, 3, 3, 3, 3}, true},
        // A code size above 11 would put the clear code beyond the table: nothing decoded.
        {"code size 12", {12, 2, 0xFF, 0xFF, 0, ';'}, {3, 3, 3, 3, 3, 3, 3, 3}, false},
        // Clear, pixel 1, then code 7 while the next free code is 6.
        {"code beyond table", {2, 2, 0xCC, 0x01, 0, ';'}, {1, 3, 3, 3, 3, 3, 3, 3}, false},
        // A sub-block announcing more bytes than there are.
        {"short sub-block", {2, 9, 0x8C}, {1, 3, 3, 3, 3, 3, 3, 3}, true},
    };
    for (const TCase& c : cases) {
        TGIFImage image;
        TWarnings warnings;
        warnings.Attach(image);
        LoadGifBytes(image, HandGif(c.data, true));
        ASSERT_EQ(image.Images().Count(), 1) << c.what;
        const TGIFSubImage* f = image.Images().SubImage(0);
        EXPECT_EQ(std::vector<uint8_t>(f->Data(), f->Data() + f->DataSize()), c.expected) << c.what;
        if (!c.warned) {
            EXPECT_TRUE(warnings.messages.empty()) << c.what;
        }
    }
}

TEST(GifHashTable, InsertionFindsAFreeEntryWhenTheProbeCycleIsFull) {
    // Keys whose home entries are exactly the probe cycle of one entry fill that cycle; one
    // more key homing there must still find room, and every key must be found again.
    const auto hashOf = [](int32_t key) { return ((key >> 4) ^ key) % TGifHashTable::kSize; };
    std::vector<int32_t> keyOfHome(TGifHashTable::kSize, -1);
    for (int32_t key = 0; key < (1 << 20) - 1; ++key)
        if (keyOfHome[static_cast<size_t>(hashOf(key))] < 0) keyOfHome[static_cast<size_t>(hashOf(key))] = key;
    const int32_t start = 5;
    std::vector<int32_t> cycle;
    for (int32_t h = start;;) {
        cycle.push_back(h);
        h = h == 0 ? TGifHashTable::kSize - 1 : (h - (TGifHashTable::kSize - h) + TGifHashTable::kSize) % TGifHashTable::kSize;
        if (h == start || cycle.size() > 5000) break;
    }
    ASSERT_GT(cycle.size(), 3000u);
    TGifHashTable table;
    std::vector<int32_t> keys;
    for (int32_t h : cycle) {
        ASSERT_GE(keyOfHome[static_cast<size_t>(h)], 0);
        keys.push_back(keyOfHome[static_cast<size_t>(h)]);
    }
    // A second key with the same home as the first.
    for (int32_t key = keys[0] + 1; key < (1 << 20) - 1; ++key)
        if (hashOf(key) == start) {
            keys.push_back(key);
            break;
        }
    for (size_t i = 0; i < keys.size(); ++i) table.InsertKey(keys[i], static_cast<int32_t>(i & 0xFFF));
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(table.FindKey(keys[i]), static_cast<int32_t>(i & 0xFFF));
    EXPECT_EQ(table.FindKey(keyOfHome[static_cast<size_t>(cycle[0])] ^ 0x40000), -1);
}

TEST(GifCoders, TriangularCostAndIntegerSqrt) {
    EXPECT_EQ(IntegerSqrt(0), 0);
    EXPECT_EQ(IntegerSqrt(1), 1);
    EXPECT_EQ(IntegerSqrt(15), 3);
    EXPECT_EQ(IntegerSqrt(16), 4);
    EXPECT_EQ(IntegerSqrt(1000000), 1000);
    // Runs of 1, 2, 3 cover 6 pixels with 3 codes; 7 pixels need a 4th code.
    EXPECT_EQ(TriangularCost(6, 4000), 3);
    EXPECT_EQ(TriangularCost(7, 4000), 4);
    // With at most 3 codes between clears a whole triangle (6 pixels) costs 3 codes.
    EXPECT_EQ(TriangularCost(12, 3), 6);
}

namespace {

// One code of the image data and the width it is sent at; kPixel stands for the frame's next
// pixel.
struct TSentCode {
    int32_t code, width;
};
constexpr int32_t kPixel = -1;

// The image data block for the codes: the code size byte, the codes least significant bit
// first in one sub-block, the terminator.
std::vector<uint8_t> PackedCodes(int32_t codeSize, const std::vector<TSentCode>& codes,
                                 const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> data;
    uint32_t bits = 0, count = 0;
    size_t next = 0;
    for (const TSentCode& c : codes) {
        const uint32_t code = c.code == kPixel ? pixels.at(next++) : static_cast<uint32_t>(c.code);
        bits |= code << count;
        count += static_cast<uint32_t>(c.width);
        for (; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<uint8_t>(bits));
    }
    if (count > 0) data.push_back(static_cast<uint8_t>(bits));
    EXPECT_EQ(next, pixels.size());
    std::vector<uint8_t> out{static_cast<uint8_t>(codeSize), static_cast<uint8_t>(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0);
    return out;
}

std::vector<TSentCode> Repeated(TSentCode c, int32_t times) { return std::vector<TSentCode>(static_cast<size_t>(times), c); }

std::vector<TSentCode> Joined(std::initializer_list<std::vector<TSentCode>> parts) {
    std::vector<TSentCode> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(GifCoders, RunLengthCodingClearsAfterNineCodesUpToThreeBitsElseAfterClearMinusTwo) {
    // Pixels that never repeat are sent one code each; the table is cleared once the codes
    // since the last clear reach the limit (9 for 2 and 3 bits, 16 - 2 = 14 for 4 bits), so a
    // frame one pixel longer than the limit shows the clear right before its last pixel.
    struct Case {
        int32_t bits;
        std::vector<TSentCode> codes;
    };
    const Case cases[] = {
        // Clear 4, end 5; the width grows from 3 to 4 after three codes.
        {2, Joined({{{4, 3}}, Repeated({kPixel, 3}, 3), Repeated({kPixel, 4}, 6), {{4, 4}, {kPixel, 3}, {5, 3}}})},
        // Clear 8, end 9; 4 bits for seven codes, then 5.
        {3, Joined({{{8, 4}}, Repeated({kPixel, 4}, 7), Repeated({kPixel, 5}, 2), {{8, 5}, {kPixel, 4}, {9, 4}}})},
        // Clear 16, end 17; 5 bits throughout.
        {4, Joined({{{16, 5}}, Repeated({kPixel, 5}, 14), {{16, 5}, {kPixel, 5}, {17, 5}}})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(
            static_cast<size_t>(std::count_if(c.codes.begin(), c.codes.end(), [](TSentCode t) { return t.code == kPixel; })));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 2);
        TMemoryStream s;
        EncodeFrame(s, c.bits, static_cast<int32_t>(pixels.size()), 1, false, pixels.data(), 1 << c.bits, gcRLE);
        EXPECT_EQ(BytesOf(s), PackedCodes(c.bits, c.codes, pixels)) << c.bits << " bits";
    }
}
