// Large PNGs, whose image data is filtered and deflated in bands on every core: the files
// pass pngcheck, hold the picture's exact samples, each band's data inflates on its own (a
// full flush ends it), the row filters and the size are libpng's for the same rows
// (libpng writing the rows read back from our file with the same filter set and level), and
// the bytes do not depend on the number of threads. The row filters' vector code gives the
// bytes, weights and choice of the plain filters.
#include <gtest/gtest.h>

#include <png.h>
#include <tbb/global_control.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec_test_util.h"
#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/png_bands.h"
#include "io/png_filters.h"
#include "tests/test_tools.h"

namespace {

using TBytes = std::vector<uint8_t>;

struct TChunk {
    std::string type;
    TBytes data;
};

std::vector<TChunk> Chunks(const TBytes& file) {
    std::vector<TChunk> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = (uint32_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        if (at + 12 + length > file.size()) break;
        chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                          TBytes(file.begin() + at + 8, file.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

TBytes ImageData(const TBytes& file) {
    TBytes all;
    for (const TChunk& c : Chunks(file))
        if (c.type == "IDAT") all.insert(all.end(), c.data.begin(), c.data.end());
    return all;
}

TBytes Inflated(const TBytes& zlibStream, size_t size) {
    TBytes out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &length, zlibStream.data(), static_cast<uLong>(zlibStream.size())) != Z_OK) return {};
    out.resize(length);
    return out;
}

// Inflates raw deflate data that must not reach back before its own start; false when it
// does or when it does not end where a full flush (or the stream's end) leaves it.
bool InflatesAlone(const uint8_t* data, size_t length, size_t expected) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    TBytes out(expected + 16);
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_SYNC_FLUSH);
    const bool ok = (result == Z_OK || result == Z_STREAM_END) && z.avail_in == 0 && z.total_out == expected;
    inflateEnd(&z);
    return ok;
}

// The rows of a PNG exactly as stored (no transformation), by libpng.
struct TRawPng {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    std::vector<TBytes> rows;
    png_color palette[256]{};
    int paletteSize = 0;
};

TRawPng ReadRaw(const std::string& file) {
    TRawPng raw;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return raw;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        raw.width = png_get_image_width(png, info);
        raw.height = png_get_image_height(png, info);
        raw.depth = png_get_bit_depth(png, info);
        raw.colorType = png_get_color_type(png, info);
        png_colorp entries = nullptr;
        if (png_get_PLTE(png, info, &entries, &raw.paletteSize) != 0)
            std::memcpy(raw.palette, entries, sizeof(png_color) * static_cast<size_t>(raw.paletteSize));
        const size_t rowBytes = png_get_rowbytes(png, info);
        png_bytepp rows = png_get_rows(png, info);
        // libpng leaves the bits past the last pixel as its buffer had them: cleared here.
        const size_t bits = size_t(raw.width) * size_t(raw.depth) * png_get_channels(png, info);
        for (png_uint_32 y = 0; y < raw.height; ++y) {
            raw.rows.emplace_back(rows[y], rows[y] + rowBytes);
            if (bits % 8 != 0) raw.rows.back()[bits / 8] &= static_cast<uint8_t>(0xFF00 >> (bits % 8));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return raw;
}

// libpng's own file of the same rows with the filter set and level given.
bool WriteWithLibpng(const TRawPng& raw, int filters, int level, const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    for (const TBytes& r : raw.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, raw.width, raw.height, raw.depth, raw.colorType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (raw.paletteSize > 0) png_set_PLTE(png, info, const_cast<png_colorp>(raw.palette), raw.paletteSize);
        if (filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
        png_set_compression_level(png, level);
        png_set_rows(png, info, rows.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return ok;
}

struct TBandCase {
    const char* name;
    TIEPixelKind kind;
    int32_t samples, bits;
    bool alpha;
    int32_t width;
    size_t rowBytes;  // bytes of a row in the file
};

const TBandCase kBandCases[] = {
    {"Rgb", ie24RGB, 3, 8, false, 700, 2100},     {"Rgba", ie24RGB, 3, 8, true, 600, 2400},
    {"Gray8", ie8g, 1, 8, false, 1500, 1500},     {"Gray16", ie16gray, 1, 16, false, 900, 1800},
    {"Bilevel", ie1g, 1, 1, false, 4001, 501},    {"Palette", ie8p, 1, 8, false, 1500, 1500},
};

// Smooth shapes with noise, so that every filter has something to win: a photo's rows.
uint8_t Sample(int32_t x, int32_t y, int32_t c, uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint8_t>((x * (c + 1)) / 7 + (y * (3 - c)) / 5 + ((x / 40 + y / 30) % 2) * 60 + (seed >> 29));
}

std::unique_ptr<TIEBitmap> BandPicture(const TBandCase& c, int32_t height) {
    auto b = std::make_unique<TIEBitmap>(c.width, height, c.kind);
    uint32_t seed = 7;
    if (c.kind == ie8p)
        for (int i = 0; i < 256; ++i)
            b->SetPaletteColor(i, TBGRTriple{uint8_t(i), uint8_t(255 - i), uint8_t((i * 37) & 255)});
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = b->GetScanline(y);
        if (c.kind == ie1g) {
            for (int32_t i = 0; i < (c.width + 7) / 8; ++i) row[i] = Sample(i, y, 0, seed) & 0xF0 ? 0xF0 : 0x3C;
            // Bits past the edge are clear, as libpng's reader leaves them in the rows it gives.
            if (c.width % 8 != 0) row[c.width / 8] &= static_cast<uint8_t>(0xFF00 >> (c.width % 8));
        } else if (c.kind == ie16gray) {
            auto* wide = reinterpret_cast<uint16_t*>(row);
            for (int32_t x = 0; x < c.width; ++x) wide[x] = static_cast<uint16_t>(Sample(x, y, 0, seed) * 251 + x % 7);
        } else {
            const int32_t channels = c.kind == ie24RGB ? 3 : 1;
            for (int32_t x = 0; x < c.width; ++x)
                for (int32_t k = 0; k < channels; ++k) row[x * channels + k] = Sample(x, y, k, seed);
        }
    }
    if (c.alpha) {
        TIEBitmap* alpha = b->GetAlphaChannel();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < c.width; ++x) alpha->SetPixel8(x, y, Sample(x, y, 1, seed));
        alpha->SetFull(false);
    }
    return b;
}

std::string Save(TIEBitmap& picture, const TBandCase& c, int filter, const std::string& file) {
    TImvoraIO io;
    io.IEBitmap()->Assign(&picture);
    io.Params().SAMPLESPERPIXEL = c.samples;
    io.Params().BITSPERSAMPLE = c.bits;
    io.Params().PNG_FILTER = static_cast<uint8_t>(filter);
    io.Params().PNG_COMPRESSION = 6;
    io.SaveToFile(file);
    EXPECT_FALSE(io.Aborting());
    return file;
}

class PngBands : public ::testing::TestWithParam<TBandCase> {};

TEST_P(PngBands, FilesHoldThePictureInLibpngsRowsAndRestartAtEveryBand) {
    const TBandCase& c = GetParam();
    zt_test::RequireToolOf("pngcheck");
    const int32_t bandRows = PngBandRows(c.rowBytes);
    const int32_t height = 2 * bandRows + 5;  // three bands, the last a short one
    auto picture = BandPicture(c, height);
    TTestFolder folder;
    // PNG_FILTER 0 none, 1 Sub, 2 Paeth, 3 libpng's adaptive choice (all five, none for
    // palettes and bilevel files).
    const int kLibpngFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_PAETH, -1};
    for (int filter = 0; filter < 4; ++filter) {
        SCOPED_TRACE(filter);
        const std::string file = Save(*picture, c, filter, folder.File("bands.png"));
        EXPECT_EQ(std::system(("pngcheck -q " + Quoted(file) + " >/dev/null").c_str()), 0);

        // Every sample as it was (palette indexes, 16-bit gray levels and alpha included).
        TImvoraIO back;
        back.Params().ISNATIVEPIXELFORMAT = true;
        back.LoadFromFile(file);
        ASSERT_FALSE(back.Aborting());
        TIEBitmap& read = *back.IEBitmap();
        ASSERT_EQ(read.PixelFormat(), c.kind);
        ASSERT_EQ(read.Height(), height);
        // Whole bytes of the row (a bilevel row's last bits after the picture's edge are
        // padding).
        const size_t pictureRowBytes = c.kind == ie24RGB ? size_t(c.width) * 3
                                       : c.kind == ie1g  ? size_t(c.width) / 8
                                                         : c.rowBytes;
        for (int32_t y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(read.GetScanline(y), picture->GetScanline(y), pictureRowBytes), 0) << "row " << y;
        if (c.alpha)
            for (int32_t y = 0; y < height; ++y)
                ASSERT_EQ(std::memcmp(read.GetAlphaChannel()->GetScanline(y),
                                      picture->GetAlphaChannel()->GetScanline(y), size_t(c.width)),
                          0)
                    << "alpha row " << y;

        // One image data chunk per band, each inflating on its own to its rows.
        const TBytes bytes = ReadFileBytes(file);
        std::vector<TBytes> idats;
        for (const TChunk& chunk : Chunks(bytes))
            if (chunk.type == "IDAT") idats.push_back(chunk.data);
        ASSERT_EQ(idats.size(), 3u);
        for (size_t b = 0; b < 3; ++b) {
            const size_t skip = b == 0 ? 2 : 0, trailer = b == 2 ? 4 : 0;
            const size_t rows = b == 2 ? 5 : size_t(bandRows);
            EXPECT_TRUE(InflatesAlone(idats[b].data() + skip, idats[b].size() - skip - trailer, rows * (c.rowBytes + 1)))
                << "band " << b;
        }
        EXPECT_EQ(Chunks(bytes).back().type, "IEND");

        // libpng's file of the same rows: the same filtered rows, so the same size give or
        // take the chunk headers and the flushes.
        const TRawPng raw = ReadRaw(file);
        ASSERT_EQ(raw.rows.size(), size_t(height));
        const std::string reference = folder.File("libpng.png");
        ASSERT_TRUE(WriteWithLibpng(raw, kLibpngFilters[filter], 6, reference));
        const size_t inflatedSize = size_t(height) * (c.rowBytes + 1);
        const TBytes ours = Inflated(ImageData(bytes), inflatedSize);
        const TBytes theirs = Inflated(ImageData(ReadFileBytes(reference)), inflatedSize);
        ASSERT_EQ(ours.size(), inflatedSize);
        const auto differ = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
        EXPECT_TRUE(differ.first == ours.end() && differ.second == theirs.end())
            << "the filtered rows differ from libpng's at byte " << (differ.first - ours.begin()) << " of "
            << ours.size() << " (libpng's " << theirs.size() << ")";
        const double ratio = double(bytes.size()) / double(ReadFileBytes(reference).size());
        EXPECT_LT(ratio, 1.01);
        EXPECT_GT(ratio, 0.97);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngBands, ::testing::ValuesIn(kBandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngBandsWrite, BytesDoNotDependOnTheThreadCount) {
    const TBandCase& c = kBandCases[1];
    auto picture = BandPicture(c, 3 * PngBandRows(c.rowBytes) + 1);
    TTestFolder folder;
    const TBytes many = ReadFileBytes(Save(*picture, c, 3, folder.File("many.png")));
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const TBytes single = ReadFileBytes(Save(*picture, c, 3, folder.File("one.png")));
    EXPECT_TRUE(many == single);
}

TEST(PngBandsWrite, AbortFromTheProgressHandlerLeavesTheFileWithoutItsEnd) {
    const TBandCase& c = kBandCases[0];
    auto picture = BandPicture(c, 4 * PngBandRows(c.rowBytes));
    TTestFolder folder;
    TImvoraIO io;
    io.IEBitmap()->Assign(picture.get());
    std::vector<int32_t> percents;
    io.OnProgress = [&](TObject*, int32_t per) {
        percents.push_back(per);
        io.SetAborting(true);
    };
    const std::string file = folder.File("stopped.png");
    io.SaveToFile(file);
    EXPECT_TRUE(io.Aborting());
    EXPECT_FALSE(percents.empty());
    for (const TChunk& chunk : Chunks(ReadFileBytes(file))) EXPECT_NE(chunk.type, "IEND");
}

// The row filters, vector code against a plain transcription of the PNG filters and of
// libpng's weight (|byte as signed|), over every pixel size, lengths around the vector
// width, and data whose Paeth predictions and filter weights tie.

uint8_t OraclePaeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    if (pb <= pc) return static_cast<uint8_t>(b);
    return static_cast<uint8_t>(c);
}

uint32_t OracleFilter(int filter, const TBytes& raw, const TBytes& prev, size_t bpp, TBytes& out) {
    out.assign(raw.size(), 0);
    uint32_t weight = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        const int x = raw[i], b = prev[i];
        const int a = i >= bpp ? raw[i - bpp] : 0, c = i >= bpp ? prev[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = OraclePaeth(a, b, c); break;
        default: break;
        }
        out[i] = static_cast<uint8_t>(x - predicted);
        const auto s = static_cast<int8_t>(out[i]);
        weight += static_cast<uint32_t>(s < 0 ? -s : s);
    }
    return weight;
}

enum class TRowData { Random, FewLevels, Zeros, Full, Alternating, Ramps };

// The row and the row above for one kind of data.
std::pair<TBytes, TBytes> FilterRows(TRowData kind, size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    TBytes raw(n), prev(n);
    for (size_t i = 0; i < n; ++i) {
        switch (kind) {
        case TRowData::Random:
            raw[i] = static_cast<uint8_t>(random());
            prev[i] = static_cast<uint8_t>(random());
            break;
        case TRowData::FewLevels:  // levels 0..7 and 248..255: Paeth's distances often tie
            raw[i] = static_cast<uint8_t>(random() % 8 + (random() % 2) * 248);
            prev[i] = static_cast<uint8_t>(random() % 8 + (random() % 2) * 248);
            break;
        case TRowData::Zeros: break;
        case TRowData::Full: raw[i] = prev[i] = 255; break;
        case TRowData::Alternating:
            raw[i] = (i & 1) ? 255 : 0;
            prev[i] = (i & 1) ? 0 : 255;
            break;
        case TRowData::Ramps:
            raw[i] = static_cast<uint8_t>(i * 7);
            prev[i] = static_cast<uint8_t>(255 - i * 3);
            break;
        }
    }
    return {raw, prev};
}

std::vector<TPngFilterCode> FilterCodes() {
    std::vector<TPngFilterCode> codes{TPngFilterCode::Plain};
    if (BestPngFilterCode() != TPngFilterCode::Plain) codes.push_back(BestPngFilterCode());
    return codes;
}

TEST(PngRowFilters, GiveThePlainFiltersBytesWeightsAndChoice) {
    constexpr size_t kBpps[] = {1, 2, 3, 4, 6, 8};
    constexpr TRowData kKinds[] = {TRowData::Random, TRowData::FewLevels, TRowData::Zeros,
                                   TRowData::Full,   TRowData::Alternating, TRowData::Ramps};
    constexpr uint8_t kFilterSets[] = {PNG_ALL_FILTERS, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP,
                                       PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_FILTER_SUB | PNG_FILTER_PAETH,
                                       PNG_FILTER_UP | PNG_FILTER_AVG, 0};
#if defined(__SSE2__)
    EXPECT_EQ(BestPngFilterCode(), TPngFilterCode::Sse2);
#endif
    uint32_t seed = 1;
    for (const TPngFilterCode code : FilterCodes())
        for (const size_t bpp : kBpps)
            for (const size_t n : {size_t{1}, bpp, size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{33},
                                   size_t{1003}})
                for (const TRowData kind : kKinds) {
                    const auto [raw, prev] = FilterRows(kind, n, ++seed);
                    SCOPED_TRACE(testing::Message() << "code " << static_cast<int>(code) << ", bpp " << bpp << ", "
                                                    << n << " bytes, data " << static_cast<int>(kind));
                    uint32_t expectedWeights[5], weights[5];
                    TBytes expected[5];
                    for (int filter = 0; filter < 5; ++filter) {
                        expectedWeights[filter] = OracleFilter(filter, raw, prev, bpp, expected[filter]);
                        TBytes out(n + 16, 0xA5);  // bytes past the row must stay as they were
                        EXPECT_EQ(ApplyPngFilter(code, filter, raw.data(), prev.data(), n, bpp, out.data()),
                                  expectedWeights[filter])
                            << "filter " << filter;
                        EXPECT_EQ(TBytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), expected[filter])
                            << "filter " << filter;
                        EXPECT_EQ(std::count(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0xA5), 16);
                    }
                    PngFilterWeights(code, raw.data(), prev.data(), n, bpp, weights);
                    EXPECT_TRUE(std::equal(weights, weights + 5, expectedWeights));
                    for (const uint8_t filters : kFilterSets) {
                        int chosen = -1;  // the first allowed filter of least weight; None when none is allowed
                        for (int filter = 0; filter < 5; ++filter)
                            if ((filters & (PNG_FILTER_NONE << filter)) != 0 &&
                                (chosen < 0 || expectedWeights[filter] < expectedWeights[chosen]))
                                chosen = filter;
                        if (chosen < 0) chosen = 0;
                        TBytes out(n + 1);
                        EXPECT_EQ(FilterPngRow(code, raw.data(), prev.data(), n, bpp, filters, out.data()), chosen)
                            << "filters " << int(filters);
                        EXPECT_EQ(out[0], chosen);
                        EXPECT_EQ(TBytes(out.begin() + 1, out.end()), expected[chosen]) << "filters " << int(filters);
                    }
                }
}

}  // namespace
