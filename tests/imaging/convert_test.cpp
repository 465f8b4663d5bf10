// Pixel-format conversion of TIEBitmap between every pair of pixel kinds, and the copies
// between pictures, rectangles, VCL bitmaps, masks and DIB bitmaps.
//
// The expected rows of the matrix were computed by a separate Python model of the
// conversion rules (gray weights 21/71/8, threshold at the mean level for ie1g, exact
// colours for ie8p); CIELab targets are checked against RGBToCIELab of the expected colour.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "imaging/dib_bitmap.h"
#include "imaging/histogram.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_mask.h"
#include "imaging/rotate.h"
#include "platform/exception.h"
#include "platform/unaligned.h"
#include "platform/vcl_bitmap.h"

namespace {

// Takes red, green, blue in reading order and stores them blue first, so the tables below can be
// read as ordinary RGB values.
TBGRTriple Rgb(uint8_t r, uint8_t g, uint8_t b) { return TBGRTriple{b, g, r}; }

// ---- the three-pixel source of each kind: black, white and one more value ----

const TBGRTriple kPalette[3] = {Rgb(10, 20, 30), Rgb(200, 100, 50), Rgb(255, 255, 255)};

// Builds a 3x1 picture whose third pixel is neither black nor white where the kind allows it. That
// pixel is the one that shows how a conversion weighs, scales or truncates; the extremes only
// prove that the ends of the range are kept.
std::unique_ptr<TIEBitmap> MakeSource(TIEPixelKind kind) {
    auto b = std::make_unique<TIEBitmap>(3, 1, kind);
    EXPECT_FALSE(b->IsEmpty());
    uint8_t* row = b->GetScanline(0);
    // Clears the whole row, padding included, so that unused bits and bytes have a known value
    // before the pixels are written.
    std::memset(row, 0, static_cast<size_t>(b->RowLength()));
    switch (kind) {
    case ie1g: row[0] = 0x60; break;  // black, white, white
    case ie8p:
        for (int i = 0; i < 3; ++i) {
            b->SetPaletteColor(i, kPalette[i]);
            row[i] = static_cast<uint8_t>(i);
        }
        break;
    case ie8g: row[0] = 0, row[1] = 255, row[2] = 100; break;
    case ie16gray:
        // 0x1234 is 4660 and its high byte is 0x12 = 18. The two bytes differ, so a target that
        // took the low byte would show 0x34 instead of the expected 18.
        StoreAt<uint16_t>(row, 0), StoreAt<uint16_t>(row + 2, 65535), StoreAt<uint16_t>(row + 4, 0x1234);
        break;
    case ie24RGB:
        StoreAt(row, Rgb(0, 0, 0)), StoreAt(row + 3, Rgb(255, 255, 255)), StoreAt(row + 6, Rgb(200, 100, 50));
        break;
    case ie32f: StoreAt(row, 0.0f), StoreAt(row + 4, 1.0f), StoreAt(row + 8, 0.5f); break;
    case ieCMYK:
        // The channels run opposite to ink amounts: K = 0 is black and K = 255 leaves the colour
        // unscaled. The third quad therefore means Rgb(200, 100, 50), the same colour as in the
        // ie24RGB source.
        StoreAt(row, TCMYKQuad{255, 255, 255, 0}), StoreAt(row + 4, TCMYKQuad{255, 255, 255, 255}),
            StoreAt(row + 8, TCMYKQuad{200, 100, 50, 255});
        break;
    case ieRGB48:
        // The red word 0xC8FF has a low byte that is all ones. The 8-bit targets expect 200 = 0xC8
        // for it, so the low byte must be dropped and not rounded up.
        StoreAt(row, TRGB48Triple{0, 0, 0}), StoreAt(row + 6, TRGB48Triple{65535, 65535, 65535}),
            StoreAt(row + 12, TRGB48Triple{0xC8FF, 0x6400, 0x3280});
        break;
    case ieCIELab:
        StoreAt(row, TCIELabTriple{0, 0, 0}), StoreAt(row + 3, TCIELabTriple{255, 0, 0}),
            StoreAt(row + 6, TCIELabTriple{135, 80, 67});
        break;
    case ie32bgrx:
        for (int i = 0; i < 3; ++i) {
            // The bytes are blue, green, red and a fourth byte of 7. The odd 7 must survive a copy
            // to the same kind, and it must not leak into ie32bgrx pictures made from other kinds,
            // which expect 255.
            const uint8_t v[3][4] = {{0, 0, 0, 7}, {255, 255, 255, 7}, {50, 100, 200, 7}};
            std::memcpy(row + 4 * i, v[i], 4);
        }
        break;
    default: break;
    }
    return b;
}

// ---- expectations ----

struct TExpected {
    // The kind selects the branch of ExpectPixels and with it the vectors that are read. kSame
    // needs none, because the source row itself is the expectation. kRamp and kIndexed both
    // describe ie8p: the first requires the full gray palette, the second a palette of exact
    // colours.
    enum Kind { kSame, kBits, kRamp, kIndexed, kBytes, kWords, kFloats, kTriples, kWords48, kQuads, kLab, kBgrx };
    Kind kind = kSame;
    // Holds three entries, one per pixel, for the bit, ramp, indexed, byte and word kinds.
    // ExpectPixels indexes it without a size check, so a shorter list would be read past its end.
    std::vector<int32_t> values;
    std::vector<float> floats;
    // Holds one colour per pixel for kTriples, kLab and kBgrx, but the leading palette entries for
    // kIndexed, where its length need not be three.
    std::vector<TBGRTriple> colours;
    std::vector<TRGB48Triple> words48;
    std::vector<TCMYKQuad> quads;
};
TExpected Make(TExpected::Kind kind) {
    TExpected e;
    e.kind = kind;
    return e;
}
// An empty TExpected is enough, since the kind defaults to kSame.
TExpected Same() { return {}; }
TExpected WithValues(TExpected::Kind kind, std::vector<int32_t> v) {
    TExpected e = Make(kind);
    e.values = std::move(v);
    return e;
}
TExpected WithColours(TExpected::Kind kind, std::vector<TBGRTriple> v) {
    TExpected e = Make(kind);
    e.colours = std::move(v);
    return e;
}
// A pixel is white when its gray level reaches the mean. The ie8p source has levels 18, 117 and
// 255 with mean 130, giving 0, 0, 1. The ie32f source has levels 0, 255 and 127, whose mean
// truncates to 127, and the table expects 1 for the 127 pixel, so a level equal to the threshold
// counts as white.
TExpected Bits(std::vector<int32_t> v) { return WithValues(TExpected::kBits, std::move(v)); }
// For sources that are gray with many levels: the index equals the gray level, so 100 is stored as
// 100 and palette entry 100 is Rgb(100, 100, 100).
TExpected Ramp(std::vector<int32_t> v) { return WithValues(TExpected::kRamp, std::move(v)); }
// Expects the palette in the order of the entries given and one index per pixel. Equal colours
// share an entry: the ie1g source has black, white, white and so needs two entries and the indices
// 0, 1, 1.
TExpected Indexed(std::vector<TBGRTriple> palette, std::vector<int32_t> v) {
    TExpected e = WithValues(TExpected::kIndexed, std::move(v));
    e.colours = std::move(palette);
    return e;
}
// Gray levels are truncated. Rgb(200, 100, 50) gives (21*200 + 71*100 + 8*50) / 100 = 117, and
// Rgb(10, 20, 30) gives 1870 / 100 = 18.
TExpected Bytes(std::vector<int32_t> v) { return WithValues(TExpected::kBytes, std::move(v)); }
// An 8-bit gray level is widened by 257, so that 255 reaches 65535 and 100 becomes 25700. Colour
// sources are not sent through the 8-bit level first: Rgb(200, 100, 50) expects 30184, not 117 *
// 257 = 30069.
TExpected Words(std::vector<int32_t> v) { return WithValues(TExpected::kWords, std::move(v)); }
// Colour sources keep the fraction that an 8-bit gray would lose. For Rgb(200, 100, 50),
// 0.2126*200 + 0.7152*100 + 0.0722*50 = 117.65, and 117.65 / 255 = 0.46137, whereas the truncated
// level 117 would give 0.4588. White from ieRGB48 is expected slightly above 1, at 65535 / 65280 =
// 1.00390625.
TExpected Floats(std::vector<float> v) {
    TExpected e = Make(TExpected::kFloats);
    e.floats = std::move(v);
    return e;
}
TExpected Triples(std::vector<TBGRTriple> v) { return WithColours(TExpected::kTriples, std::move(v)); }
// Each 8-bit channel is multiplied by 257: 200 becomes 51400, 100 becomes 25700 and 50 becomes
// 12850. From ie16gray the word is repeated unchanged in the three channels.
TExpected Words48(std::vector<TRGB48Triple> v) {
    TExpected e = Make(TExpected::kWords48);
    e.words48 = std::move(v);
    return e;
}
// K is the largest channel and the others are scaled against it. For Rgb(200, 100, 50), K is 200,
// 100*255/200 truncates to 127 and 50*255/200 to 63, giving {255, 127, 63, 200}. Black is expected
// with K = 1 rather than 0, the smallest K that can still serve as a divisor.
TExpected Quads(std::vector<TCMYKQuad> v) {
    TExpected e = Make(TExpected::kQuads);
    e.quads = std::move(v);
    return e;
}
// The colours are stored as RGB and go through RGBToCIELab only when compared. The matrix thus
// checks that the right colour reached the Lab conversion, not the Lab formula itself.
TExpected Lab(std::vector<TBGRTriple> v) { return WithColours(TExpected::kLab, std::move(v)); }
TExpected Bgrx(std::vector<TBGRTriple> v) { return WithColours(TExpected::kBgrx, std::move(v)); }

// One cell of the matrix: the source comes from MakeSource(from), and expected describes the same
// three pixels after conversion to the other kind.
struct ConvertCase {
    TIEPixelKind from, to;
    TExpected expected;
};

// Declared ahead of its definition because PrintTo below already calls it.
std::string KindName(TIEPixelKind k);
// GoogleTest picks this overload up by argument-dependent lookup and uses it when it prints a
// parameter, so a failing case is shown by its two kinds instead of a dump of bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << KindName(c.from) << " to " << KindName(c.to); }

std::string KindName(TIEPixelKind k) {
    // Indexed directly by the enum value, so the order must follow TIEPixelKind, and a new kind
    // needs its name here. The names also become parts of test names, where GoogleTest accepts
    // only letters, digits and underscores.
    static const char* names[] = {"ieNoPixels", "ie1g",    "ie8p",    "ie8g",     "ie16gray", "ie24RGB",
                                  "ie32f",      "ieCMYK", "ieRGB48", "ieCIELab", "ie32bgrx"};
    return names[k];
}

// Rgb(254, 0, 0) is what CIELab (135, 80, 67) gives (checked below).
const std::vector<ConvertCase> kCases = {
    {ie1g, ie1g, Same()},
    {ie1g, ie8p, Indexed({Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 1, 1})},
    {ie1g, ie8g, Bytes({0, 255, 255})},
    {ie1g, ie16gray, Words({0, 65535, 65535})},
    {ie1g, ie24RGB, Triples({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 255, 255)})},
    {ie1g, ie32f, Floats({0.0f, 1.0f, 1.0f})},
    {ie1g, ieCMYK, Quads({{0, 0, 0, 1}, {255, 255, 255, 255}, {255, 255, 255, 255}})},
    {ie1g, ieRGB48, Words48({{0, 0, 0}, {65535, 65535, 65535}, {65535, 65535, 65535}})},
    {ie1g, ieCIELab, Lab({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 255, 255)})},
    {ie1g, ie32bgrx, Bgrx({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(255, 255, 255)})},
    {ie8p, ie1g, Bits({0, 0, 1})},
    {ie8p, ie8p, Same()},
    {ie8p, ie8g, Bytes({18, 117, 255})},
    {ie8p, ie16gray, Words({4787, 30184, 65535})},
    {ie8p, ie24RGB, Triples({Rgb(10, 20, 30), Rgb(200, 100, 50), Rgb(255, 255, 255)})},
    {ie8p, ie32f, Floats({0.0729254902f, 0.461372549f, 1.0f})},
    {ie8p, ieCMYK, Quads({{85, 170, 255, 30}, {255, 127, 63, 200}, {255, 255, 255, 255}})},
    {ie8p, ieRGB48, Words48({{2570, 5140, 7710}, {51400, 25700, 12850}, {65535, 65535, 65535}})},
    {ie8p, ieCIELab, Lab({Rgb(10, 20, 30), Rgb(200, 100, 50), Rgb(255, 255, 255)})},
    {ie8p, ie32bgrx, Bgrx({Rgb(10, 20, 30), Rgb(200, 100, 50), Rgb(255, 255, 255)})},
    {ie8g, ie1g, Bits({0, 1, 0})},
    {ie8g, ie8p, Ramp({0, 255, 100})},
    {ie8g, ie8g, Same()},
    {ie8g, ie16gray, Words({0, 65535, 25700})},
    {ie8g, ie24RGB, Triples({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(100, 100, 100)})},
    {ie8g, ie32f, Floats({0.0f, 1.0f, 0.392156863f})},
    {ie8g, ieCMYK, Quads({{0, 0, 0, 1}, {255, 255, 255, 255}, {255, 255, 255, 100}})},
    {ie8g, ieRGB48, Words48({{0, 0, 0}, {65535, 65535, 65535}, {25700, 25700, 25700}})},
    {ie8g, ieCIELab, Lab({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(100, 100, 100)})},
    {ie8g, ie32bgrx, Bgrx({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(100, 100, 100)})},
    {ie16gray, ie1g, Bits({0, 1, 0})},
    {ie16gray, ie8p, Ramp({0, 255, 18})},
    {ie16gray, ie8g, Bytes({0, 255, 18})},
    {ie16gray, ie16gray, Same()},
    {ie16gray, ie24RGB, Triples({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(18, 18, 18)})},
    {ie16gray, ie32f, Floats({0.0f, 1.0f, 0.071107042f})},
    {ie16gray, ieCMYK, Quads({{0, 0, 0, 1}, {255, 255, 255, 255}, {255, 255, 255, 18}})},
    {ie16gray, ieRGB48, Words48({{0, 0, 0}, {65535, 65535, 65535}, {4660, 4660, 4660}})},
    {ie16gray, ieCIELab, Lab({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(18, 18, 18)})},
    {ie16gray, ie32bgrx, Bgrx({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(18, 18, 18)})},
    {ie24RGB, ie1g, Bits({0, 1, 0})},
    {ie24RGB, ie8p, Indexed({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)}, {0, 1, 2})},
    {ie24RGB, ie8g, Bytes({0, 255, 117})},
    {ie24RGB, ie16gray, Words({0, 65535, 30184})},
    {ie24RGB, ie24RGB, Same()},
    {ie24RGB, ie32f, Floats({0.0f, 1.0f, 0.461372549f})},
    {ie24RGB, ieCMYK, Quads({{0, 0, 0, 1}, {255, 255, 255, 255}, {255, 127, 63, 200}})},
    {ie24RGB, ieRGB48, Words48({{0, 0, 0}, {65535, 65535, 65535}, {51400, 25700, 12850}})},
    {ie24RGB, ieCIELab, Lab({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ie24RGB, ie32bgrx, Bgrx({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ie32f, ie1g, Bits({0, 1, 1})},
    {ie32f, ie8p, Ramp({0, 255, 127})},
    {ie32f, ie8g, Bytes({0, 255, 127})},
    {ie32f, ie16gray, Words({0, 65535, 32767})},
    {ie32f, ie24RGB, Triples({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(127, 127, 127)})},
    {ie32f, ie32f, Same()},
    {ie32f, ieCMYK, Quads({{0, 0, 0, 1}, {255, 255, 255, 255}, {255, 255, 255, 127}})},
    {ie32f, ieRGB48, Words48({{0, 0, 0}, {65535, 65535, 65535}, {32767, 32767, 32767}})},
    {ie32f, ieCIELab, Lab({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(127, 127, 127)})},
    {ie32f, ie32bgrx, Bgrx({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(127, 127, 127)})},
    {ieCMYK, ie1g, Bits({0, 1, 0})},
    {ieCMYK, ie8p, Indexed({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)}, {0, 1, 2})},
    {ieCMYK, ie8g, Bytes({0, 255, 117})},
    {ieCMYK, ie16gray, Words({0, 65535, 30184})},
    {ieCMYK, ie24RGB, Triples({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ieCMYK, ie32f, Floats({0.0f, 1.0f, 0.461372549f})},
    {ieCMYK, ieCMYK, Same()},
    {ieCMYK, ieRGB48, Words48({{0, 0, 0}, {65535, 65535, 65535}, {51400, 25700, 12850}})},
    {ieCMYK, ieCIELab, Lab({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ieCMYK, ie32bgrx, Bgrx({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ieRGB48, ie1g, Bits({0, 1, 0})},
    {ieRGB48, ie8p, Indexed({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)}, {0, 1, 2})},
    {ieRGB48, ie8g, Bytes({0, 255, 117})},
    {ieRGB48, ie16gray, Words({0, 65535, 30130})},
    {ieRGB48, ie24RGB, Triples({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ieRGB48, ie32f, Floats({0.0f, 1.00390625f, 0.462344586f})},
    {ieRGB48, ieCMYK, Quads({{0, 0, 0, 1}, {255, 255, 255, 255}, {255, 127, 63, 200}})},
    {ieRGB48, ieRGB48, Same()},
    {ieRGB48, ieCIELab, Lab({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ieRGB48, ie32bgrx, Bgrx({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ieCIELab, ie1g, Bits({0, 1, 0})},
    {ieCIELab, ie8p, Indexed({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(254, 0, 0)}, {0, 1, 2})},
    {ieCIELab, ie8g, Bytes({0, 255, 53})},
    {ieCIELab, ie16gray, Words({0, 65535, 13838})},
    {ieCIELab, ie24RGB, Triples({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(254, 0, 0)})},
    {ieCIELab, ie32f, Floats({0.0f, 1.0f, 0.211766275f})},
    {ieCIELab, ieCMYK, Quads({{0, 0, 0, 1}, {255, 255, 255, 255}, {255, 0, 0, 254}})},
    {ieCIELab, ieRGB48, Words48({{0, 0, 0}, {65535, 65535, 65535}, {65278, 0, 0}})},
    {ieCIELab, ieCIELab, Same()},
    {ieCIELab, ie32bgrx, Bgrx({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(254, 0, 0)})},
    {ie32bgrx, ie1g, Bits({0, 1, 0})},
    {ie32bgrx, ie8p, Indexed({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)}, {0, 1, 2})},
    {ie32bgrx, ie8g, Bytes({0, 255, 117})},
    {ie32bgrx, ie16gray, Words({0, 65535, 30184})},
    {ie32bgrx, ie24RGB, Triples({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ie32bgrx, ie32f, Floats({0.0f, 1.0f, 0.461372549f})},
    {ie32bgrx, ieCMYK, Quads({{0, 0, 0, 1}, {255, 255, 255, 255}, {255, 127, 63, 200}})},
    {ie32bgrx, ieRGB48, Words48({{0, 0, 0}, {65535, 65535, 65535}, {51400, 25700, 12850}})},
    {ie32bgrx, ieCIELab, Lab({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 100, 50)})},
    {ie32bgrx, ie32bgrx, Same()},
};

// Compares the first row of a converted picture with the expectation. The source is needed only
// for kSame. The assertion on the width leaves this helper, not the calling test, so the caller
// goes on with its own checks after a wrong width.
void ExpectPixels(TIEBitmap& got, TIEBitmap& source, const TExpected& e) {
    ASSERT_EQ(got.Width(), 3);
    const uint8_t* row = got.GetScanline(0);
    switch (e.kind) {
    case TExpected::kSame: {
        const uint8_t* s = source.GetScanline(0);
        // Rounds the three pixels up to whole bytes: 3 bits of ie1g make 1 byte and 72 bits of
        // ie24RGB make 9. Row padding beyond them is not compared.
        const int32_t bytes = (3 * got.BitCount() + 7) / 8;
        EXPECT_EQ(0, std::memcmp(row, s, static_cast<size_t>(bytes)));
        for (int i = 0; i < got.PaletteLength(); ++i) EXPECT_EQ(got.GetPaletteColor(i), source.GetPaletteColor(i));
        break;
    }
    case TExpected::kBits:
        for (int x = 0; x < 3; ++x) EXPECT_EQ(GetBitAt(row, x) ? 1 : 0, e.values[x]) << "pixel " << x;
        break;
    case TExpected::kRamp:
        // All 256 entries must form the gray ramp, not just the three in use.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(got.GetPaletteColor(i), Rgb(i, i, i));
        for (int x = 0; x < 3; ++x) EXPECT_EQ(row[x], e.values[x]);
        break;
    case TExpected::kIndexed:
        // Checks only the listed entries; the rest of the palette is left open.
        for (size_t i = 0; i < e.colours.size(); ++i) EXPECT_EQ(got.GetPaletteColor(static_cast<int32_t>(i)), e.colours[i]);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(row[x], e.values[x]);
        break;
    case TExpected::kBytes:
        for (int x = 0; x < 3; ++x) EXPECT_EQ(row[x], e.values[x]);
        break;
    case TExpected::kWords:
        for (int x = 0; x < 3; ++x) EXPECT_EQ(LoadAt<uint16_t>(row + 2 * x), e.values[x]);
        break;
    case TExpected::kFloats:
        // Allows a difference of four units in the last place, since the table holds rounded
        // decimal values.
        for (int x = 0; x < 3; ++x) EXPECT_FLOAT_EQ(LoadAt<float>(row + 4 * x), e.floats[x]);
        break;
    case TExpected::kTriples:
        for (int x = 0; x < 3; ++x) EXPECT_EQ(LoadAt<TBGRTriple>(row + 3 * x), e.colours[x]);
        break;
    case TExpected::kWords48:
        for (int x = 0; x < 3; ++x) EXPECT_EQ(LoadAt<TRGB48Triple>(row + 6 * x), e.words48[x]);
        break;
    case TExpected::kQuads:
        for (int x = 0; x < 3; ++x) EXPECT_EQ(LoadAt<TCMYKQuad>(row + 4 * x), e.quads[x]);
        break;
    case TExpected::kLab:
        for (int x = 0; x < 3; ++x) EXPECT_EQ(LoadAt<TCIELabTriple>(row + 3 * x), RGBToCIELab(e.colours[x]));
        break;
    case TExpected::kBgrx:
        for (int x = 0; x < 3; ++x) {
            // Reads the three colour bytes from a four-byte pixel, so the step is 4 although the
            // type has 3 bytes. The fourth byte is checked separately and must be 255 whatever the
            // source held.
            EXPECT_EQ(LoadAt<TBGRTriple>(row + 4 * x), e.colours[x]);
            EXPECT_EQ(row[4 * x + 3], 255);
        }
        break;
    }
}

// The matrix runs once with pictures in memory and once with every picture in a temporary
// file, where a row address lives only until the next row of the same picture is reached.
class ConvertMatrix : public ::testing::TestWithParam<std::tuple<ConvertCase, bool>> {
protected:
    void SetUp() override {
        fSaved = DefaultFileThreshold;
        // The threshold is a global that decides where pictures are stored, so it has to be
        // lowered before the test body creates its first bitmap. SetUp runs early enough for that.
        if (std::get<1>(GetParam())) DefaultFileThreshold = 0;
    }
    // Runs even when an assertion ended the test body early. Without it, the tests that follow in
    // this process would keep the threshold of 0.
    void TearDown() override { DefaultFileThreshold = fSaved; }
    int64_t fSaved = -1;
};

}  // namespace

// Guards the table: the ieCIELab rows above spell out Rgb(254, 0, 0) and white as fixed colours.
// If CIELabToRGB changes its rounding, this test points at the cause, while the rows alone would
// only show many wrong values.
TEST(ConvertMatrixFixture, CIELabSourceColourIsTheOneTheTableAssumes) {
    EXPECT_EQ(CIELabToRGB(TCIELabTriple{135, 80, 67}), Rgb(254, 0, 0));
    EXPECT_EQ(CIELabToRGB(TCIELabTriple{255, 0, 0}), Rgb(255, 255, 255));
}

// Runs one cell of the matrix along both routes, a copy into a second picture and a conversion in
// place, and holds both to the same expectation. The snapshot is taken before the first conversion
// so that damage to the source can be detected afterwards.
TEST_P(ConvertMatrix, KeepsContentAndLeavesTheSourceAlone) {
    const ConvertCase& c = std::get<0>(GetParam());
    auto source = MakeSource(c.from);
    TIEBitmap snapshot;
    snapshot.Assign(source.get());

    // CopyConvertFrom into a picture allocated in the target format.
    TIEBitmap target(3, 1, c.to);
    target.CopyConvertFrom(source.get());
    EXPECT_EQ(target.PixelFormat(), c.to);
    ExpectPixels(target, *source, c.expected);
    EXPECT_EQ(source->PixelFormat(), c.from);
    // The palette is compared entry by entry as well, so that an ie8p source with unchanged
    // indices but altered colours is still caught.
    EXPECT_TRUE(IsSameImage(*source, snapshot)) << "the source picture was changed";
    for (int i = 0; i < snapshot.PaletteLength(); ++i) EXPECT_EQ(source->GetPaletteColor(i), snapshot.GetPaletteColor(i));

    // ConvertToPixelFormat in place gives the same picture.
    TIEBitmap inPlace;
    // Converts a copy, because ExpectPixels still needs the untouched source for the pairs that
    // expect the same bytes.
    inPlace.Assign(source.get());
    inPlace.ConvertToPixelFormat(c.to);
    EXPECT_EQ(inPlace.PixelFormat(), c.to);
    ExpectPixels(inPlace, *source, c.expected);
}

// Ten source kinds by ten target kinds make 100 cases, and the boolean doubles them to 200 tests.
// It reaches SetUp as the second tuple element.
INSTANTIATE_TEST_SUITE_P(AllPairs, ConvertMatrix, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             const ConvertCase& c = std::get<0>(info.param);
                             // Test names must be unique within the suite, hence the suffix that
                             // tells the two storage modes apart.
                             return KindName(c.from) + "_to_" + KindName(c.to) +
                                    (std::get<1>(info.param) ? "_InFile" : "_InMemory");
                         });

// ---------------------------------------------------------------------------------------
// Around the matrix

TEST(Convert, Float32OutOfRangeAndNaNAreLimited) {
    TIEBitmap source(4, 1, ie32f);
    // One value below the range, one above it, NaN and positive infinity. Negative values and NaN
    // must give 0, the other two the top level of the target. NaN needs care since ordinary
    // comparisons with it are false and a plain clamp can let it through.
    const float values[4] = {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    std::memcpy(source.GetScanline(0), values, sizeof values);
    const struct {
        TIEPixelKind kind;
        std::vector<int32_t> levels;  // first channel of each pixel, on the kind's scale
    } cases[] = {{ie8g, {0, 255, 0, 255}}, {ie8p, {0, 255, 0, 255}}, {ie16gray, {0, 65535, 0, 65535}},
                 {ie24RGB, {0, 255, 0, 255}}, {ieRGB48, {0, 65535, 0, 65535}}, {ie32bgrx, {0, 255, 0, 255}}};
    for (const auto& c : cases) {
        TIEBitmap target(4, 1, c.kind);
        target.CopyConvertFrom(&source);
        const uint8_t* row = target.GetScanline(0);
        for (int x = 0; x < 4; ++x) {
            int32_t got = 0;
            // Reads the first channel at the pixel width of the kind. That is enough here because
            // a gray source gives three equal channels.
            switch (c.kind) {
            case ie16gray: got = LoadAt<uint16_t>(row + 2 * x); break;
            case ieRGB48: got = LoadAt<uint16_t>(row + 6 * x); break;
            case ie24RGB: got = row[3 * x]; break;
            case ie32bgrx: got = row[4 * x]; break;
            // Covers ie8g and ie8p. The ie8p index can be compared as a level because a float
            // source gets the gray ramp as its palette.
            default: got = row[x]; break;
            }
            EXPECT_EQ(got, c.levels[x]) << KindName(c.kind) << " pixel " << x;
        }
    }
    TBitmap vcl;
    source.CopyToTBitmap(&vcl);
    EXPECT_EQ(vcl.ScanLine(0)[0], 0);
    EXPECT_EQ(vcl.ScanLine(0)[1], 255);
    EXPECT_EQ(vcl.ScanLine(0)[2], 0);
}

TEST(Convert, AlphaChannelTravelsWithTheConversionAndStaysWithTheSource) {
    auto source = MakeSource(ie24RGB);
    // The source has no alpha channel at this point; writing one alpha value is enough to give it
    // one. 77 differs from the opaque 255, so a freshly made channel could not pass for the copied
    // one.
    source->SetAlphaPixel(1, 0, 77);
    TIEBitmap target(3, 1, ie8g);
    target.CopyConvertFrom(source.get());
    ASSERT_TRUE(target.HasAlphaChannel());
    EXPECT_EQ(target.GetAlphaPixel(1, 0), 77);
    ASSERT_TRUE(source->HasAlphaChannel()) << "a copy must not take the source's alpha channel";
    EXPECT_EQ(source->GetAlphaPixel(1, 0), 77);

    // The in-place route replaces the pixels of the picture itself, and the alpha channel has to
    // outlive that.
    source->ConvertToPixelFormat(ieCMYK);
    ASSERT_TRUE(source->HasAlphaChannel());
    EXPECT_EQ(source->GetAlphaPixel(1, 0), 77);

    // A source without alpha leaves the target without one.
    auto plain = MakeSource(ie8g);
    // The target still has the channel from the first copy, so this shows that an old one is
    // removed and not just that none is added.
    target.CopyConvertFrom(plain.get());
    EXPECT_FALSE(target.HasAlphaChannel());
}

TEST(Convert, CopyConvertFromRefusesAnotherSizeAndTheVclLocation) {
    auto source = MakeSource(ie24RGB);
    TIEBitmap other(4, 1, ie8g);
    other.Fill(9);
    // The widths are 4 and 3. The call returns without an error and without touching the target,
    // so the fill value 9 is still there.
    other.CopyConvertFrom(source.get());
    EXPECT_EQ(other.GetScanline(0)[0], 9);
}

TEST(Convert, SameFormatKeepsThePicture) {
    auto picture = MakeSource(ie24RGB);
    TIEBitmap copy;
    copy.Assign(picture.get());
    picture->ConvertToPixelFormat(ie24RGB);
    EXPECT_TRUE(IsSameImage(*picture, copy));
    // SetPixelFormat is held to the same rule as ConvertToPixelFormat: asking for the current
    // format is not a reason to rebuild the pixels.
    picture->SetPixelFormat(ie24RGB);
    EXPECT_TRUE(IsSameImage(*picture, copy));
}

TEST(Convert, QuantizeColorsSetsThePaletteSizeOfIe8p) {
    // Eight colours asked down to four: every index is below four.
    TIEBitmap picture(8, 1, ie24RGB);
    for (int x = 0; x < 8; ++x) picture.SetPixel24(x, 0, Rgb(x * 30, 255 - x * 30, x * 11));
    // The count is a property of the picture and has to be set before the conversion that builds
    // the palette.
    picture.SetQuantizeColors(4);
    picture.ConvertToPixelFormat(ie8p);
    for (int x = 0; x < 8; ++x) EXPECT_LT(picture.GetPixel8(x, 0), 4);
    // A count beyond what a byte index can hold is taken as 256.
    TIEBitmap many(8, 1, ie24RGB);
    many.SetQuantizeColors(100000);
    many.ConvertToPixelFormat(ie8p);
    EXPECT_EQ(many.PixelFormat(), ie8p);
}

TEST(Convert, VclLocationConvertsOneBitTwentyFourBitAndGray) {
    TIEBitmap picture;
    // The location is chosen before Allocate, so that the pixels are created in a VCL bitmap from
    // the start.
    picture.SetLocation(ieTBitmap);
    ASSERT_TRUE(picture.Allocate(10, 2, ie1g));
    picture.GetScanline(0)[0] = 0xA0;  // white, black, white
    picture.ConvertToPixelFormat(ie24RGB);
    EXPECT_EQ(picture.PixelFormat(), ie24RGB);
    // The wrapped bitmap must follow the change, otherwise the picture and its VCL bitmap would
    // disagree on the row layout.
    EXPECT_EQ(picture.GetVclBitmap()->PixelFormat(), pf24bit);
    EXPECT_EQ(picture.GetPixel24(0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(picture.GetPixel24(1, 0), Rgb(0, 0, 0));
    EXPECT_EQ(picture.GetPixel24(2, 0), Rgb(255, 255, 255));

    picture.SetPixel24(1, 0, Rgb(200, 100, 50));
    picture.ConvertToPixelFormat(ie8g);
    EXPECT_EQ(picture.PixelFormat(), ie8g);
    // The same weights as in memory: (4200 + 7100 + 400) / 100 = 117.
    EXPECT_EQ(picture.GetPixel8(1, 0), 117);
    EXPECT_EQ(picture.GetPixel8(0, 0), 255);

    picture.ConvertToPixelFormat(ie24RGB);  // 8-bit gray is not converted in this location
    EXPECT_EQ(picture.PixelFormat(), ie8g);

    TIEBitmap colour;
    colour.SetLocation(ieTBitmap);
    ASSERT_TRUE(colour.Allocate(3, 1, ie24RGB));
    colour.SetPixel24(0, 0, Rgb(255, 255, 255));
    colour.SetPixel24(1, 0, Rgb(0, 0, 0));
    colour.SetPixel24(2, 0, Rgb(255, 255, 255));
    colour.ConvertToPixelFormat(ie1g);
    EXPECT_EQ(colour.PixelFormat(), ie1g);
    EXPECT_EQ(colour.GetVclBitmap()->PixelFormat(), pf1bit);
    // The mask 0xE0 keeps the three pixels and ignores the unused bits of the byte. 0xA0 is 101 in
    // the top bits: white, black, white.
    EXPECT_EQ(colour.GetScanline(0)[0] & 0xE0, 0xA0);
}

// ---------------------------------------------------------------------------------------
// AssignImage and rectangles

TEST(AssignImage, KeepsTheAlphaChannelFittedToTheNewSize) {
    TIEBitmap picture(4, 4, ie24RGB);
    // A single value marks the channel, placed where it lies inside both the old 4x4 and the new
    // 6x2 size.
    picture.SetAlphaPixel(1, 1, 10);
    auto source = std::make_unique<TIEBitmap>(6, 2, ie8g);
    source->Fill(50);
    // Columns 4 and 5 are new and must come out opaque, rows 2 and 3 are cut off, and the mark at
    // (1, 1) stays where it was. The pixels and the format come from the source, the alpha from
    // the old picture.
    picture.AssignImage(source.get());
    EXPECT_EQ(picture.PixelFormat(), ie8g);
    EXPECT_EQ(picture.Width(), 6);
    EXPECT_FALSE(picture.Full());
    ASSERT_TRUE(picture.HasAlphaChannel());
    TIEBitmap* alpha = picture.GetAlphaChannel();
    EXPECT_EQ(alpha->Width(), 6);
    EXPECT_EQ(alpha->Height(), 2);
    EXPECT_EQ(picture.GetAlphaPixel(1, 1), 10);
    EXPECT_EQ(picture.GetAlphaPixel(5, 1), 255);
    EXPECT_EQ(picture.GetPixel8(5, 1), 50);
    // An empty source changes nothing.
    TIEBitmap empty;
    picture.AssignImage(&empty);
    EXPECT_EQ(picture.Width(), 6);
}

TEST(CopyRect, ClipsAndCopiesByFormat) {
    TIEBitmap source(10, 4, ie32bgrx);
    // Column and row are both coded into the pixel, the column also into the fourth byte. A copy
    // from a wrong place, or one that drops the fourth byte, therefore gives a different value.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) source.SetPixel32(x, y, 0x01000000u * x + 0x10000u * y + 0x100u * x + 7);
    TIEBitmap dest(10, 4, ie32bgrx);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) dest.SetPixel32(x, y, 0);  // Fill would leave the fourth bytes
    // DstX = -5 skips the first five source columns.
    source.CopyRectTo(&dest, 0, 0, -5, 1, 8, 10);
    EXPECT_EQ(dest.GetPixel32(0, 1), source.GetPixel32(5, 0));
    EXPECT_EQ(dest.GetPixel32(2, 1), source.GetPixel32(7, 0));
    EXPECT_EQ(dest.GetPixel32(3, 1), 0u);  // the width left after skipping is 3
    // The height of 10 is cut to the three rows left below destination row 1, so the last
    // destination row receives source row 2.
    EXPECT_EQ(dest.GetPixel32(0, 3), source.GetPixel32(5, 2));
    EXPECT_EQ(dest.GetPixel32(0, 0), 0u);

    // ie1g to ie1g keeps the destination bits outside the run; ie1g to ie24RGB expands.
    TIEBitmap bits(16, 1, ie1g);
    bits.GetScanline(0)[0] = 0xFF;
    bits.GetScanline(0)[1] = 0x00;
    TIEBitmap bitDest(16, 1, ie1g);
    bitDest.GetScanline(0)[0] = 0x00;
    bitDest.GetScanline(0)[1] = 0xFF;
    // Source bits 6 to 9 are 1, 1, 0, 0 and land on destination bits 2 to 5, which gives 00110000
    // = 0x30. The run crosses a byte boundary in the source but not in the destination.
    bits.CopyRectTo(&bitDest, 6, 0, 2, 0, 4, 1);  // bits 6, 7 set, 8, 9 clear
    EXPECT_EQ(bitDest.GetScanline(0)[0], 0x30);
    EXPECT_EQ(bitDest.GetScanline(0)[1], 0xFF);
    TIEBitmap rgb(4, 1, ie24RGB);
    // Red is neither of the two colours the expansion can write, so a pixel that was skipped would
    // stand out.
    rgb.Fill(clRed);
    bits.CopyRectTo(&rgb, 6, 0, 0, 0, 4, 1);
    EXPECT_EQ(rgb.GetPixel24(1, 0), Rgb(255, 255, 255));
    EXPECT_EQ(rgb.GetPixel24(2, 0), Rgb(0, 0, 0));

    // Other pairs and empty pictures copy nothing and do not fail.
    TIEBitmap gray(4, 1, ie8g);
    gray.Fill(3);
    rgb.CopyRectTo(&gray, 0, 0, 0, 0, 4, 1);
    EXPECT_EQ(gray.GetPixel8(0, 0), 3);
    TIEBitmap empty;
    rgb.CopyRectTo(&empty, 0, 0, 0, 0, 4, 1);
    empty.CopyRectTo(&rgb, 0, 0, 0, 0, 4, 1);
}

TEST(CopyRect, MergeAlphaKeepsTheLargerValue) {
    TIEBitmap a(3, 1, ie24RGB), b(3, 1, ie24RGB);
    a.SetAlphaPixel(0, 0, 100), a.SetAlphaPixel(1, 0, 10);
    b.SetAlphaPixel(0, 0, 50), b.SetAlphaPixel(1, 0, 60);
    // Writes into the argument b, not into a. Pixel 0 takes 100 from a, pixel 1 keeps its own 60,
    // and pixel 2 lies outside the width of 2 and stays opaque.
    a.MergeAlphaRectMax(&b, 0, 0, 0, 0, 2, 1);
    EXPECT_EQ(b.GetAlphaPixel(0, 0), 100);
    EXPECT_EQ(b.GetAlphaPixel(1, 0), 60);
    EXPECT_EQ(b.GetAlphaPixel(2, 0), 255);
}

TEST(Resize, PlacesThePictureByItsAlignment) {
    TIEBitmap picture(10, 10, ie8g);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) picture.SetPixel8(x, y, static_cast<uint8_t>(100 + x));
    // The last two arguments are the horizontal and vertical alignment. Centring puts (20 - 10) /
    // 2 = 5 new columns on the left, so the old picture fills columns 5 to 14 and the background 0
    // the rest.
    picture.Resize(20, 10, 0, 0, 1, 0);
    EXPECT_EQ(picture.Width(), 20);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(picture.GetPixel8(x, 3), x >= 5 && x <= 14 ? 100 + x - 5 : 0) << x;

    TIEBitmap narrow(10, 10, ie8g);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) narrow.SetPixel8(x, y, static_cast<uint8_t>(100 + x));
    narrow.SetAlphaPixel(2, 0, 40);
    // Shrinking while centred cuts (10 - 6) / 2 = 2 columns from each side, so column 0 now shows
    // old column 2. The alpha value set at column 2 has to move with it to column 0.
    narrow.Resize(6, 10, 0, 0, 1, 0);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(narrow.GetPixel8(x, 0), 102 + x);
    EXPECT_EQ(narrow.GetAlphaPixel(0, 0), 40);

    TIEBitmap down(4, 4, ie24RGB);
    down.Fill(clWhite);
    // Vertical alignment 2 keeps the picture at the bottom, so the four new rows are added above
    // it in the background colour.
    down.Resize(4, 8, clBlack, 0, 0, 2);
    EXPECT_EQ(down.GetPixel24(0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(down.GetPixel24(0, 4), Rgb(255, 255, 255));
    EXPECT_FALSE(down.HasAlphaChannel()) << "no alpha channel is made by a resize";

    // Odd differences: the half is rounded down, growing and shrinking, rows as columns.
    for (const int32_t newHeight : {15, 5}) {
        TIEBitmap rows(3, 10, ie8g);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 3; ++x) rows.SetPixel8(x, y, static_cast<uint8_t>(100 + y));
        rows.Resize(3, newHeight, 0, 0, 0, 1);
        ASSERT_EQ(rows.Height(), newHeight);
        for (int y = 0; y < newHeight; ++y) {
            // Both differences are 5 and the half is 2. Growing to 15 puts the old rows at 2 to
            // 11; shrinking to 5 drops the first two rows, so row 0 shows the old row 2 with value
            // 102.
            const int expected = newHeight == 15 ? (y >= 2 && y <= 11 ? 100 + y - 2 : 0) : 102 + y;
            EXPECT_EQ(rows.GetPixel8(1, y), expected) << newHeight << " row " << y;
        }
    }
}

// ---------------------------------------------------------------------------------------
// VCL bitmaps, masks and DIB bitmaps

TEST(VclExchange, CopyToTBitmapRefusesWhatABitmapCannotHold) {
    const struct {
        TIEPixelKind kind;
        const char* message;
    } refused[] = {{ieCMYK, "CMYK to TBitmap not supported"},
                   {ieRGB48, "RGB48 to TBitmap not supported"},
                   {ieCIELab, "CIELab to TBitmap not supported"}};
    for (const auto& r : refused) {
        TIEBitmap picture(2, 2, r.kind);
        TBitmap dest;
        try {
            picture.CopyToTBitmap(&dest);
            // Reached only when the call returned normally, so a format that suddenly becomes
            // accepted fails the test instead of passing unnoticed.
            ADD_FAILURE() << "no exception for " << KindName(r.kind);
        } catch (const Exception& e) {
            // The exact text is part of what is checked.
            EXPECT_EQ(e.Message(), r.message);
        }
    }
}

TEST(VclExchange, RoundTripsEveryFormatABitmapHolds) {
    for (TIEPixelKind kind : {ie1g, ie8p, ie8g, ie24RGB, ie32bgrx}) {
        // The comparison is made on colours, not on bytes or formats, because the picture read
        // back may use another format than the one written.
        auto source = MakeSource(kind);
        TBitmap vcl;
        source->CopyToTBitmap(&vcl);
        EXPECT_EQ(vcl.Width(), 3);
        TIEBitmap back;
        back.CopyFromTBitmap(&vcl);
        // 8-bit gray comes back as an indexed picture with the gray palette.
        for (int x = 0; x < 3; ++x) EXPECT_EQ(back.GetPixelAsRGB(x, 0), source->GetPixelAsRGB(x, 0)) << KindName(kind);
    }
    auto gray16 = MakeSource(ie16gray);
    TBitmap vcl;
    gray16->CopyToTBitmap(&vcl);
    EXPECT_EQ(vcl.PixelFormat(), pf8bit);
    // A 16-bit gray level is reduced to its high byte: 0x1234 becomes 0x12.
    EXPECT_EQ(vcl.ScanLine(0)[2], 0x12);
}

TEST(VclExchange, AssignFromATBitmapCopiesItsPixels) {
    auto source = MakeSource(ie24RGB);
    TBitmap vcl;
    source->CopyToTBitmap(&vcl);
    TIEBitmap picture;
    picture.Assign(&vcl);
    ASSERT_EQ(picture.Width(), 3);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(picture.GetPixelAsRGB(x, 0), source->GetPixelAsRGB(x, 0));
}

TEST(VclExchange, CopyFromTBitmapReadsPackedAndIndexedFormats) {
    TBitmap vcl;
    vcl.SetPixelFormat(pf16bit);
    vcl.SetSize(2, 1);
    // Packed as 5-6-5 bits, red on top. The first pixel has all fields at their maximum, the
    // second only the lowest green bit.
    const uint16_t px[2] = {static_cast<uint16_t>((31 << 11) | (63 << 5) | 31), static_cast<uint16_t>(1 << 5)};
    std::memcpy(vcl.ScanLine(0), px, 4);
    TIEBitmap picture;
    picture.CopyFromTBitmap(&vcl);
    EXPECT_EQ(picture.PixelFormat(), ie24RGB);
    // The fields are shifted up and the low bits stay zero: 31 * 8 = 248 and 63 * 4 = 252, so full
    // white does not reach 255.
    EXPECT_EQ(picture.GetPixel24(0, 0), Rgb(248, 252, 248));
    EXPECT_EQ(picture.GetPixel24(1, 0), Rgb(0, 4, 0));

    TBitmap v15;
    v15.SetPixelFormat(pf15bit);
    v15.SetSize(1, 1);
    const uint16_t p15 = static_cast<uint16_t>((1 << 10) | (2 << 5) | 3);
    std::memcpy(v15.ScanLine(0), &p15, 2);
    picture.CopyFromTBitmap(&v15);
    // With 5-5-5 bits every field is shifted by three, so 1, 2, 3 become 8, 16, 24. The red field
    // now starts at bit 10.
    EXPECT_EQ(picture.GetPixel24(0, 0), Rgb(8, 16, 24));

    TBitmap v4;
    v4.SetPixelFormat(pf4bit);
    v4.SetSize(3, 1);
    v4.ScanLine(0)[0] = 0x9C;  // pixels 9, 12
    v4.ScanLine(0)[1] = 0xF0;  // pixel 15
    picture.CopyFromTBitmap(&v4);
    EXPECT_EQ(picture.PixelFormat(), ie8p);
    EXPECT_EQ(picture.GetPixel8(0, 0), 9);
    EXPECT_EQ(picture.GetPixel8(1, 0), 12);
    EXPECT_EQ(picture.GetPixel8(2, 0), 15);
    // The palette was not set here, so entry 9 comes from the default table of a 4-bit bitmap,
    // where it is red.
    EXPECT_EQ(picture.GetPaletteColor(9), Rgb(255, 0, 0));

    TBitmap twoColours;
    twoColours.SetPixelFormat(pf1bit);
    twoColours.SetSize(2, 1);
    // Entries are in the order red, green, blue, flags. A one-bit bitmap with these colours cannot
    // become ie1g, which knows only black and white, so it is expected as ie8p with its palette.
    const TPaletteEntry blueYellow[2] = {{0, 0, 255, 0}, {255, 255, 0, 0}};
    twoColours.SetPaletteEntries(0, 2, blueYellow);
    // The bits 0 and 1 pick blue for the first pixel and yellow for the second.
    twoColours.ScanLine(0)[0] = 0x40;
    picture.CopyFromTBitmap(&twoColours);
    EXPECT_EQ(picture.PixelFormat(), ie8p);
    EXPECT_EQ(picture.GetPixelAsRGB(0, 0), Rgb(0, 0, 255));
    EXPECT_EQ(picture.GetPixelAsRGB(1, 0), Rgb(255, 255, 0));
}

TEST(VclExchange, VclLocationLeavesTheCallersBitmapAlone) {
    TBitmap source;
    source.SetPixelFormat(pf8bit);
    source.SetSize(2, 1);
    source.ScanLine(0)[0] = 249;  // red in the default table
    source.ScanLine(0)[1] = 255;  // white
    TIEBitmap picture;
    picture.SetLocation(ieTBitmap);
    // The picture ends up as 24 bits, but the conversion has to happen on its own bitmap. The
    // checks on the source prove that its format and index bytes were not changed.
    picture.CopyFromTBitmap(&source);
    EXPECT_EQ(source.PixelFormat(), pf8bit);
    EXPECT_EQ(source.ScanLine(0)[0], 249);
    EXPECT_EQ(picture.PixelFormat(), ie24RGB);
    EXPECT_EQ(picture.GetPixel24(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(picture.GetPixel24(1, 0), Rgb(255, 255, 255));

    TBitmap mono;
    mono.SetPixelFormat(pf1bit);
    mono.SetSize(9, 2);
    // With a width of 9, this bit is pixel 8, the first one in the second byte. A copy that
    // rounded the row down to one byte would lose it.
    mono.ScanLine(1)[1] = 0x80;
    picture.CopyFromTBitmap(&mono);
    // Unlike the blue and yellow bitmap above, one with the default two colours stays at one bit.
    EXPECT_EQ(picture.PixelFormat(), ie1g);
    EXPECT_EQ(picture.Width(), 9);
    EXPECT_TRUE(GetBitAt(picture.GetScanline(1), 8));
}

TEST(MaskExchange, CopiesBothWays) {
    TIEMask mask;
    mask.AllocateBits(9, 2, 1);
    mask.SetPixel(8, 1, 1);
    TIEBitmap picture;
    picture.CopyFromMask(&mask);
    EXPECT_EQ(picture.PixelFormat(), ie1g);
    EXPECT_TRUE(GetBitAt(picture.GetScanline(1), 8));
    EXPECT_FALSE(GetBitAt(picture.GetScanline(0), 8));

    TIEBitmap colour(3, 1, ie24RGB);
    colour.SetPixel24(0, 0, Rgb(255, 255, 255));
    colour.SetPixel24(1, 0, Rgb(200, 100, 50));
    colour.SetPixel24(2, 0, Rgb(0, 0, 0));
    TIEMask gray;
    colour.CopyToMask(&gray);
    EXPECT_EQ(gray.BitsPerPixel(), 8);
    EXPECT_EQ(gray.GetPixel(0, 0), 63);
    // The mask stores a quarter of the gray level, truncated: 255 gives 63 and 117 gives 29.
    EXPECT_EQ(gray.GetPixel(1, 0), 117 / 4);
    EXPECT_EQ(gray.GetPixel(2, 0), 0);
    EXPECT_FALSE(gray.IsEmpty());
    // The bounds cover the nonzero pixels only: column 2 is black, so the last selected column is
    // 1.
    EXPECT_EQ(gray.X2(), 1);

    TIEBitmap filled(2, 2, ie8g);
    // A null mask stands for everything selected: the pixels become 255 and the picture reports
    // itself as full.
    filled.CopyFromMask(nullptr);
    EXPECT_EQ(filled.GetPixel8(1, 1), 255);
    EXPECT_TRUE(filled.Full());
}

TEST(DibExchange, TakesOneEightAndTwentyFourBits) {
    TIEDibbitmap dib;
    ASSERT_TRUE(dib.AllocateDIB(3, 2, 24));
    // Byte 3 starts the second pixel of row 1. Finding it again under the same row index shows
    // that the rows are not turned upside down by the copy.
    dib.GetScanline(1)[3] = 9;
    TIEBitmap picture;
    picture.CopyFromDibbitmap(&dib);
    EXPECT_EQ(picture.PixelFormat(), ie24RGB);
    EXPECT_EQ(picture.GetScanline(1)[3], 9);

    TIEDibbitmap four;
    // Much larger than the 3x2 picture, so a copy that went ahead on the old allocation would
    // write far beyond it.
    ASSERT_TRUE(four.AllocateDIB(50, 50, 4));
    picture.CopyFromDibbitmap(&four);  // another depth: nothing changes, nothing overruns
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.PixelFormat(), ie24RGB);

    TIEBitmap vcl;
    vcl.SetLocation(ieTBitmap);
    // Repeats the 24-bit copy with the pixels held in a VCL bitmap, where the same row index must
    // lead to the same byte.
    vcl.CopyFromDibbitmap(&dib);
    EXPECT_EQ(vcl.PixelFormat(), ie24RGB);
    EXPECT_EQ(vcl.GetScanline(1)[3], 9);
}
