// The fast resampling paths: nearest-pixel stretch, fast linear, projections, 1-bit to
// gray and the cell-overlap resampler.
#include "imaging/resample_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "resample_test_util.h"
#include "temp_folder.h"

namespace {

// Triples every level into blue, green and red, so an expected gray row can be compared byte for
// byte with an ie24RGB picture: {0, 255} becomes 0, 0, 0, 255, 255, 255.
std::vector<uint8_t> Gray24(const std::vector<uint8_t>& levels) {
    std::vector<uint8_t> out;
    for (uint8_t v : levels) out.insert(out.end(), {v, v, v});
    return out;
}

// A 1-bit picture from rows of '#' (black, bit clear) and '.' (white, bit set).
std::unique_ptr<TIEBitmap> BitPicture(const std::vector<std::string>& rows) {
    // The first row sets the width for the whole picture, so the list must not be empty and the
    // other rows must be at least as long as the first.
    const int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
    auto bitmap = std::make_unique<TIEBitmap>(w, h, ie1g);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        // The loop below sets bits and does not clear them, so black pixels and the unused bits of
        // the last byte depend on this fill.
        std::memset(row, 0, bitmap->RowLength());
        // The leftmost pixel is the highest bit of its byte: x = 10 goes to byte 1 with mask 0x80
        // >> 2 = 0x20.
        for (int32_t x = 0; x < w; ++x)
            if (rows[y][x] == '.') row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return bitmap;
}

// Inverse of BitPicture. It stops at Width(), so unused bits at the end of a row don't enter the
// comparison, and a failed expectation prints as a readable picture.
std::vector<std::string> BitRows(TIEBitmap& bitmap) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < bitmap.Width(); ++x) row += (bitmap.GetScanline(y)[x >> 3] & (0x80 >> (x & 7))) ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(NearestStretch, TakesTruncatedSourcePositions) {
    auto source = MakePicture(3, 1, ie8g, {10, 20, 30});
    TIEBitmap dest(2, 1, ie8g);
    _IEBmpStretchEx(*source, dest, nullptr, nullptr);
    // Three columns onto two is a step of 1.5. Column 1 lands on 1.5 and is cut to pixel 1, which
    // gives 20; rounding up would give 30.
    EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{10, 20}));

    // Both directions double here, so every source bit fills a 2 x 2 block: "#.#" becomes "##..##"
    // twice.
    auto bits = BitPicture({"#.#", "..#"});
    TIEBitmap bitDest(6, 4, ie1g);
    _IEBmpStretchEx(*bits, bitDest, nullptr, nullptr);
    EXPECT_EQ(BitRows(bitDest), (std::vector<std::string>{"##..##", "##..##", "....##", "....##"}));
}

TEST(NearestStretch, CopiesWholePixelsOfEveryFormatAndThePalette) {
    // These formats take whole bytes per pixel, which the byte offsets and memcmp below rely on.
    // The kind doubles as the random seed, so the formats don't share one seed.
    for (TIEPixelKind kind : {ie8p, ie16gray, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32bgrx}) {
        auto source = RandomPicture(2, 2, kind, kind);
        // The pixel comparison sees palette indices alone, so a recognisable entry is needed to
        // tell whether the colours behind them were copied too.
        if (kind == ie8p) source->SetPaletteColor(7, TBGRTriple{1, 2, 3});
        TIEBitmap dest(4, 2, kind);
        _IEBmpStretchEx(*source, dest, nullptr, nullptr);
        const int32_t bytes = BitsOfPixelKind(kind) / 8;
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                // The width doubles and the height stays, so destination column x comes from
                // source column x / 2 of the same row.
                EXPECT_EQ(std::memcmp(dest.GetScanline(y) + x * bytes, source->GetScanline(y) + (x / 2) * bytes, bytes), 0)
                    << int(kind);
            }
        }
        if (kind == ie8p) {
            EXPECT_EQ(dest.GetPaletteColor(7), (TBGRTriple{1, 2, 3}));
        }
    }
}

TEST(NearestStretch, ReportsProgressBelowOneHundred) {
    auto source = RandomPicture(4, 4, ie24RGB, 1);
    // Ten destination rows make steps of about 9.5, so every row changes the whole percentage and
    // is reported. The extra half in the divisor keeps the last value, 85, clear of 100.
    TIEBitmap dest(3, 10, ie24RGB);
    std::vector<int32_t> reported;
    _IEBmpStretchEx(*source, dest, nullptr, [&](TObject*, int32_t per) { reported.push_back(per); });
    // per = 100 / 10.5; Trunc(j * per) for j = 0 .. 9, only when it changes.
    EXPECT_EQ(reported, (std::vector<int32_t>{0, 9, 19, 28, 38, 47, 57, 66, 76, 85}));
}

TEST(FastLinear, EnlargementBlendsWithSeventeenBitFractions) {
    // Positions 0, 0.5, 1, 1.5: 0, 0 + floor(255 / 2), 255, 255.
    auto source = MakePicture(2, 1, ie24RGB, Gray24({0, 255}));
    // Column 3 sits at 1.5, past the last source pixel. Its right neighbour is that same pixel
    // again, so the blend stays at 255.
    TIEBitmap dest(4, 1, ie24RGB);
    ResampleFastLinear24(*source, dest, nullptr, nullptr);
    EXPECT_EQ(PixelBytes(dest), Gray24({0, 127, 255, 255}));
    // Blends toward a darker neighbour round down too (floor of a negative difference).
    auto falling = MakePicture(2, 1, ie8g, {255, 0});
    TIEBitmap grayDest(4, 1, ie8g);
    ResampleFastLinearGray(*falling, grayDest);
    // The fraction 0.5 is 65536 in 17 bits. -255 * 65536 >> 17 is floor(-127.5) = -128, which
    // gives 127; cutting toward zero would give 128.
    EXPECT_EQ(PixelBytes(grayDest), (std::vector<uint8_t>{255, 127, 0, 0}));
}

TEST(FastLinear, UnchangedWidthStillAveragesNeighbourPairs) {
    // The width scale is exactly 1, which belongs to the averaging branch and not to the blending
    // one. Sharp columns are therefore softened even though the width doesn't change.
    auto source = RandomPicture(100, 100, ie24RGB, 4);
    TIEBitmap dest(100, 50, ie24RGB);
    ResampleFastLinear24(*source, dest, nullptr, nullptr);
    // Row j averages source rows 2j .. 2j + 2 (j + 1 over a scale of 0.5), column i
    // averages columns i and i + 1 of those (the last column alone).
    for (int32_t j : {0, 17, 49})
        for (int32_t i : {0, 50, 99})
            for (int32_t c = 0; c < 3; ++c) {
                int32_t rows = 0, sum = 0;
                // For j = 49 both bounds are 98, so the last row is source row 98 alone, while j =
                // 0 averages the three rows 0, 1 and 2.
                for (int32_t y = 2 * j; y <= std::min(2 * (j + 1), 2 * 49); ++y) {
                    const int32_t last = std::min(i + 1, 99);
                    int32_t s = 0;
                    for (int32_t x = i; x <= last; ++x) s += source->GetScanline(y)[x * 3 + c];
                    // Division happens per row first and over the rows afterwards, and both cut
                    // the remainder. Pairs 1 2, 1 2 and 3 3 give 1, 1 and 3, then 5 / 3 = 1; one
                    // division over all six samples would give 2.
                    sum += s / (last - i + 1);
                    ++rows;
                }
                EXPECT_EQ(dest.GetScanline(j)[i * 3 + c], sum / rows) << i << "," << j;
            }
}

namespace {

// The fast linear resampler straight from its description: a full work picture, then the
// vertical pass over it.
std::vector<uint8_t> RefFastLinear(const std::vector<uint8_t>& src, int32_t sw, int32_t sh, int32_t channels,
                                   int32_t dw, int32_t dh) {
    // Scales are destination over source, and a destination index divided by the scale is its
    // source position, with both left edges at 0. The two directions choose between blending and
    // averaging independently, so a picture can be enlarged across and reduced down.
    const double xs = double(dw) / sw, ys = double(dh) / sh;
    // The product stays within 255 * 2^17, about 33 million, and fits 32 bits. The shift rounds a
    // negative product down, not toward zero.
    auto blend = [](int32_t a, int32_t b, int32_t f) { return a + ((b - a) * f >> 17); };
    // The work picture already has the destination width but still the source height. Its samples
    // are cut to 8 bits before the vertical pass reads them, so swapping or merging the passes
    // would change the rounding.
    std::vector<uint8_t> work(size_t(dw) * channels * sh), out(size_t(dw) * channels * dh);
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t i = 0; i < dw; ++i) {
            const double c = i / xs;
            const int32_t q = int32_t(c), f = int32_t((c - q) * 131072);
            // The small addend keeps a quotient that falls just below a whole number from losing
            // its last pixel. The vertical pass further down has no such addend, and that
            // difference is part of the reference. For the last column the min makes the range end
            // at its own start: 40 to 9 columns gives q = r = 35 for i = 8.
            const int32_t r = int32_t(std::min(i + 1, dw - 1) / xs + 1e-10);
            for (int32_t ch = 0; ch < channels; ++ch) {
                auto at = [&](int32_t x) { return int32_t(src[(size_t(y) * sw + x) * channels + ch]); };
                int32_t v;
                if (xs > 1) {
                    v = blend(at(q), at(std::min(q + 1, sw - 1)), f);
                } else {
                    // Both ends of the range count, so neighbouring cells share a pixel: 40 to 9
                    // columns averages 0 .. 4 for column 0 and 4 .. 8 for column 1.
                    int32_t sum = 0;
                    for (int32_t x = q; x <= r; ++x) sum += at(x);
                    v = sum / (r - q + 1);
                }
                work[(size_t(y) * dw + i) * channels + ch] = uint8_t(v);
            }
        }
    // Rows are combined byte by byte, since a channel meets just its own channel in the rows above
    // and below. The pixel layout no longer matters here.
    const size_t rowBytes = size_t(dw) * channels;
    for (int32_t j = 0; j < dh; ++j)
        for (size_t x = 0; x < rowBytes; ++x) {
            int32_t v;
            if (ys > 1) {
                const double c = j / ys;
                // Below the last source row there is nothing to blend with, so q1 falls back to q
                // and the row is repeated.
                const int32_t q = int32_t(c), q1 = q + 1 < sh ? q + 1 : q, f = int32_t((c - q) * 131072);
                v = blend(work[q * rowBytes + x], work[q1 * rowBytes + x], f);
            } else {
                const int32_t first = int32_t(j / ys), last = int32_t(std::min(j + 1, dh - 1) / ys);
                int32_t sum = 0;
                for (int32_t y = first; y <= last; ++y) sum += work[y * rowBytes + x];
                v = sum / (last - first + 1);
            }
            out[j * rowBytes + x] = uint8_t(v);
        }
    return out;
}

}  // namespace

TEST(FastLinear, MatchesItsDescriptionForEnlargementsAndReductions) {
    // Source width and height, then destination width and height. The cases cover enlarging both
    // ways, reducing both ways, the two mixtures, a single source column, and an unchanged width
    // with a reduced height.
    const int32_t sizes[][4] = {{13, 11, 37, 29}, {40, 33, 9, 7}, {23, 17, 61, 5}, {7, 30, 3, 64}, {1, 9, 6, 4}, {50, 3, 50, 2}};
    uint32_t seed = 40;
    for (const auto& k : sizes) {
        auto color = RandomPicture(k[0], k[1], ie24RGB, seed++);
        TIEBitmap dest(k[2], k[3], ie24RGB);
        ResampleFastLinear24(*color, dest, nullptr, nullptr);
        EXPECT_EQ(PixelBytes(dest), RefFastLinear(PixelBytes(*color), k[0], k[1], 3, k[2], k[3])) << k[0] << "x" << k[1];
        auto gray = RandomPicture(k[0], k[1], ie8g, seed++);
        TIEBitmap grayDest(k[2], k[3], ie8g);
        ResampleFastLinearGray(*gray, grayDest);
        EXPECT_EQ(PixelBytes(grayDest), RefFastLinear(PixelBytes(*gray), k[0], k[1], 1, k[2], k[3])) << k[0] << "x" << k[1];
    }
}

// Same size is an exception to the scale rule: averaging at scale 1 in both directions would mix
// every pixel with its neighbours. RefFastLinear doesn't know this exception, so the case can't be
// added to the size table above.
TEST(FastLinear, SameSizeIsAnExactCopy) {
    auto source = RandomPicture(100, 100, ie24RGB, 6);
    TIEBitmap dest(100, 100, ie24RGB);
    ResampleFastLinear24(*source, dest, nullptr, nullptr);
    EXPECT_EQ(PixelBytes(dest), PixelBytes(*source));
}

TEST(FastLinear, ProgressStaysBelowOneHundred) {
    auto source = RandomPicture(10, 10, ie24RGB, 6);
    // Ten source rows for the horizontal pass and ten destination rows for the vertical one share
    // a single count. A step of 100 / 20.5 is about 4.9, so no two rows report the same
    // percentage.
    TIEBitmap dest(20, 10, ie24RGB);
    std::vector<int32_t> reported;
    ResampleFastLinear24(*source, dest, nullptr, [&](TObject*, int32_t per) { reported.push_back(per); });
    ASSERT_EQ(reported.size(), 20u);  // every row of both passes
    EXPECT_EQ(reported.front(), 0);
    EXPECT_EQ(reported.back(), 92);  // Trunc(19 * 100 / 20.5)
}

TEST(Projection, BlackWinsKeepsThinLinesAndLooksAtTheLastColumnsAndRows) {
    // A one-pixel line in the last column and row of an 8 x 8 page reduced to 2 x 2 must
    // still blacken the cells that hold it.
    auto page = BitPicture({"........", "...#....", "........", "........", "........", "........", "........",
                            "#######."});
    TIEBitmap dest(2, 2, ie24RGB);  // made ie1g by the projection
    Project1Bit(*page, dest, false);
    // The projection replaces the format of the destination it is given. BitRows reads one bit per
    // pixel, so the format has to be settled before the rows are compared.
    ASSERT_EQ(dest.PixelFormat(), ie1g);
    EXPECT_EQ(BitRows(dest), (std::vector<std::string>{"#.", "##"}));

    // The single black pixel is the last bit of its row. Cells are 4 columns wide, so it belongs
    // to cell 1, and a range that stopped at column 6 would lose it.
    auto lastColumn = BitPicture({".......#", "........", "........", "........"});
    TIEBitmap dest2(2, 2, ie1g);
    Project1Bit(*lastColumn, dest2, false);
    EXPECT_EQ(BitRows(dest2), (std::vector<std::string>{".#", ".."}));
}

TEST(Projection, WhiteWinsTurnsCellsWhiteOnAnyBrightPixel) {
    // Column 6 lies inside the right cell, away from the column border at 4, so the left cells
    // stay black and just the shared row makes the pixel count twice.
    auto page = BitPicture({"########", "########", "######.#", "########"});
    TIEBitmap dest(2, 2, ie1g);
    Project1Bit(*page, dest, true);
    // Row 2 closes the first band of rows and opens the second: cells share their borders.
    EXPECT_EQ(BitRows(dest), (std::vector<std::string>{"#.", "#."}));
}

TEST(Projection, GrayOneTwentyEightIsNeitherDarkNorBright) {
    for (bool whiteWins : {false, true}) {
        // The background is the colour that loses in the chosen mode: black when white wins, white
        // when black wins. The pixel at row 1, column 2 is then the only one that could turn a
        // cell.
        std::vector<uint8_t> pixels(4 * 4 * 3, whiteWins ? 0 : 255);
        pixels[(1 * 4 + 2) * 3] = pixels[(1 * 4 + 2) * 3 + 1] = pixels[(1 * 4 + 2) * 3 + 2] = 128;
        auto source = MakePicture(4, 4, ie24RGB, pixels);
        TIEBitmap dest(2, 2, ie24RGB);
        std::vector<int32_t> reported;
        Project24To1Bit(*source, dest, whiteWins, nullptr, [&](TObject*, int32_t per) { reported.push_back(per); });
        const std::string all(2, whiteWins ? '#' : '.');
        EXPECT_EQ(BitRows(dest), (std::vector<std::string>{all, all}));
        // Two destination rows with the half added give steps of 100 / 2.5 = 40, counted from row
        // 0.
        EXPECT_EQ(reported, (std::vector<int32_t>{0, 40}));
        // A dark or bright pixel does decide its cell.
        pixels[(1 * 4 + 2) * 3] = pixels[(1 * 4 + 2) * 3 + 1] = pixels[(1 * 4 + 2) * 3 + 2] = whiteWins ? 129 : 127;
        auto decided = MakePicture(4, 4, ie24RGB, pixels);
        // The levels 129 and 127 are the nearest ones on either side of 128, so this call and the
        // one above pin both thresholds exactly. Column 2 opens the right cell, hence the check of
        // row 0, column 1.
        Project24To1Bit(*decided, dest, whiteWins, nullptr, nullptr);
        EXPECT_EQ(BitRows(dest)[0][1], whiteWins ? '.' : '#');
    }
}

TEST(OneBitToGray, AreaAveragesWhenReducingBothWays) {
    auto white = BitPicture({"....", "....", "....", "...."});
    TIEBitmap dest(2, 2, ie24RGB);
    Resample1BitLinear(*white, dest);
    EXPECT_EQ(PixelBytes(dest), Gray24({255, 255, 255, 255}));

    auto checker = BitPicture({"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#.",
                               ".#.#.#.#"});
    TIEBitmap grays(2, 2, ie24RGB);
    Resample1BitLinear(*checker, grays);
    // A cell with an odd number of pixels can't hold as many white as black ones: 12 white of 25
    // give 122 and 13 give 132. The tolerance leaves room for such cells.
    for (uint8_t v : PixelBytes(grays)) EXPECT_NEAR(v, 127, 20);
}

TEST(OneBitToGray, SubsampleCountsTheCellsOfItsRectangle) {
    // fx = fy = 2: row range of destination row i is Trunc(2i - 1) .. Trunc(1 + 2i), columns likewise.
    auto bits = BitPicture({"#...", "....", "....", "...#"});
    TIEBitmap dest(2, 2, ie24RGB);
    // The rectangle is given by its first and last pixel, so 0, 0, 3, 3 is the whole 4 x 4
    // picture. For row 0 the formula starts at -1, which is outside the picture, and counting
    // begins at row 0.
    Subsample1BitToGray(*bits, 0, 0, 3, 3, dest);
    // Cell (0,0): rows 0..1, columns 0..1 hold one clear bit of 4: 255 * 3 div 4 = 191.
    // Cell (1,1): rows 1..3, columns 1..3 hold one clear bit of 9: 255 * 8 div 9 = 226.
    // Cells (1,0) and (0,1): rows 0..1 x columns 1..3 and rows 1..3 x columns 0..1: all set.
    EXPECT_EQ(PixelBytes(dest), Gray24({191, 255, 255, 226}));
}

TEST(OneBitToGray, LinearBlendsWhenEnlarging) {
    auto bits = BitPicture({"#."});
    TIEBitmap dest(4, 2, ie24RGB);
    // There is one source row, so both destination rows come out the same. Across, the positions
    // are 0, 0.5, 1 and 1.5, as in the fast linear path.
    Resample1BitLinear(*bits, dest);
    EXPECT_EQ(PixelBytes(dest), Gray24({0, 127, 255, 255, 0, 127, 255, 255}));
    // Same size is a 1-bit copy.
    TIEBitmap same(2, 1, ie24RGB);
    // This shortcut also changes the destination to ie1g, so a caller that passes ie24RGB can't
    // count on getting it back.
    Resample1BitLinear(*bits, same);
    EXPECT_EQ(same.PixelFormat(), ie1g);
    EXPECT_EQ(BitRows(same), (std::vector<std::string>{"#."}));
}

TEST(CellOverlap, SinglePixelEnlargesToItsValue) {
    for (bool bicubic : {false, true}) {
        auto source = MakePicture(1, 1, ie24RGB, {7, 99, 200});
        TIEBitmap dest(3, 3, ie24RGB);
        // With one source pixel every neighbour is that pixel repeated. Exact equality therefore
        // shows that the weights, including negative cubic ones, add up to one.
        ResampleInterp8(*source, dest, bicubic, nullptr, nullptr);
        std::vector<uint8_t> expected;
        for (int k = 0; k < 9; ++k) expected.insert(expected.end(), {7, 99, 200});
        EXPECT_EQ(PixelBytes(dest), expected);
    }
}

TEST(CellOverlap, HalvingAveragesBlocksRoundingHalvesToEven) {
    // Blocks: 10 10 11 11 -> 10.5 -> 10; 12 13 12 13 -> 12.5 -> 12; 1 2 3 4 -> 2.5 -> 2; 255 x 4.
    auto source = MakePicture(4, 4, ie8g, {10, 10, 12, 13, 11, 11, 12, 13, 1, 2, 255, 255, 3, 4, 255, 255});
    for (bool bicubic : {false, true}) {
        TIEBitmap dest(2, 2, ie8g);
        std::vector<int32_t> reported;
        ResampleInterp8(*source, dest, bicubic, nullptr, [&](TObject*, int32_t per) { reported.push_back(per); });
        EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{10, 12, 2, 255}));
        // Progress counts finished rows here: 50 after the first and 99, not 100, after the last.
        // The projection's formula would give 0 and 40 for two rows.
        EXPECT_EQ(reported, (std::vector<int32_t>{50, 99}));
    }
}

TEST(CellOverlap, SixteenBitSamplesKeepTheirRange) {
    // Samples are stored low byte first, so each row is 65535 followed by 0 and the mean of all
    // four is 32767.5.
    auto source = MakePicture(2, 2, ie16gray, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});
    TIEBitmap dest(1, 1, ie16gray);
    ResampleInterp16(*source, dest, false, nullptr, nullptr);
    EXPECT_EQ(dest.GetPixel16(0, 0), 32768);  // 32767.5 rounds to even

    auto rgb = MakePicture(1, 1, ieRGB48, {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x00});
    TIEBitmap big(2, 2, ieRGB48);
    ResampleInterp16(*rgb, big, true, nullptr, nullptr);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(big.GetPixel48(x, y), (TRGB48Triple{0x1234, 0xFFFF, 0}));
}

TEST(CellOverlap, BilinearEnlargementSamplesEachSegmentAtItsFarEnd) {
    // 2 x 1 to 4 x 1, g = 0.5: segments [0, .5] and [.5, 1] in pixel 0 sample at 0.5 and 1.0
    // (125 and 200 of 50 .. 200), then [1, 1.5], [1.5, 2] in pixel 1 sample pixel 1 and its
    // right edge repeat: 200, 200. Each value has weight 0.5 over a cell of 0.5.
    auto source = MakePicture(2, 1, ie8g, {50, 200});
    TIEBitmap dest(4, 1, ie8g);
    ResampleInterp8(*source, dest, false, nullptr, nullptr);
    // The fast linear path would give 50, 125, 200, 200 for the same pixels, because it samples at
    // 0, 0.5, 1 and 1.5. The two linear enlargements are not interchangeable.
    EXPECT_EQ(PixelBytes(dest), (std::vector<uint8_t>{125, 200, 200, 200}));
}

TEST(CubicInterpolate, WeighsFourSamplesAndClamps) {
    // The fraction stands between the third and the fourth sample in the argument list. It runs
    // from the second sample at 0 to the third at 1; the outer two, here 10 and 40, have no weight
    // at either end.
    EXPECT_DOUBLE_EQ(CubicInterpolate(10, 20, 30, 0, 40, 0, 255), 20);
    EXPECT_DOUBLE_EQ(CubicInterpolate(10, 20, 30, 1, 40, 0, 255), 30);
    // t = 0.5: K1(1.5) = -0.125, K0(0.5) = 0.625.
    EXPECT_DOUBLE_EQ(CubicInterpolate(10, 20, 30, 0.5, 40, 0, 255), -1.25 + 12.5 + 18.75 - 5);
    // Unclamped, this is 2 * 0.625 * 255 = 318.75, and the next line gives 2 * -0.125 * 255 =
    // -63.75. The last two arguments are the limits that cut them to 255 and 0.
    EXPECT_DOUBLE_EQ(CubicInterpolate(0, 255, 255, 0.5, 0, 0, 255), 255);
    EXPECT_DOUBLE_EQ(CubicInterpolate(255, 0, 0, 0.5, 255, 0, 255), 0);
}

TEST(FastPaths, WorkOnPicturesKeptInTemporaryFiles) {
    // Declared first so that it is destroyed last, after the pictures whose temporary files may
    // lie in it.
    TPrivateTempFolder folder;
    auto source = RandomPicture(9, 7, ie24RGB, 8);
    TIEBitmap memoryDest(5, 11, ie24RGB);
    ResampleFastLinear24(*source, memoryDest, nullptr, nullptr);
    TIEBitmap memoryInterp(5, 11, ie24RGB);
    ResampleInterp8(*source, memoryInterp, true, nullptr, nullptr);

    // From here on new pictures go to temporary files. The results to compare with had to be made
    // before this line, or both sides would take the file path.
    TFileThresholdScope fileOnly(0);
    auto fileSource = MakePicture(9, 7, ie24RGB, PixelBytes(*source));
    ASSERT_EQ(fileSource->Location(), ieInTempFile);
    TIEBitmap fileDest(5, 11, ie24RGB), fileInterp(5, 11, ie24RGB), fileStretch(5, 11, ie24RGB);
    ResampleFastLinear24(*fileSource, fileDest, nullptr, nullptr);
    ResampleInterp8(*fileSource, fileInterp, true, nullptr, nullptr);
    _IEBmpStretchEx(*fileSource, fileStretch, nullptr, nullptr);
    EXPECT_EQ(PixelBytes(fileDest), PixelBytes(memoryDest));
    EXPECT_EQ(PixelBytes(fileInterp), PixelBytes(memoryInterp));
    // Nearest pixel by truncation: 4 * 9 / 5 = 7.2 gives column 7 and 10 * 7 / 11 = 6.36 gives row
    // 6.
    EXPECT_EQ(fileStretch.GetPixel24(4, 10), fileSource->GetPixel24(7, 6));
}
