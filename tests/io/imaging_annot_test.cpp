// TIFF annotation blocks (Wang marks of tag 32932): blocks built here byte by byte load into
// marks, marks save into the exact block layout and back, and damaged blocks (sizes that run
// past the end, a creation scale of 0) stop cleanly. The tests run without a screen, at 96
// pixels per inch.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "io/imaging_annot.h"
#include "io/io_params.h"
#include "platform/screen_info.h"

namespace {

// An annotation block written record by record.
class TBlock {
public:
    // Writes the 8 byte header: a zero, then the format. Any format other than 1 switches Named to
    // the older layout.
    explicit TBlock(int32_t format = 1) {
        I32(0);
        I32(format);
        fOlderLayout = format != 1;
    }
    // Appends the value low byte first, whatever the byte order of the machine: 164 becomes A4 00
    // 00 00 and -1 becomes four FF bytes. The cast to unsigned makes the shift plain for negative
    // values.
    TBlock& I32(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    TBlock& Raw(const std::vector<uint8_t>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // A named record is the type, the number 12 (8 name bytes and a 4 byte size), the name, the
    // data size and the data. Shorter names are padded with zeros, while one of eight letters such
    // as OiAnText has no terminator. sizeField replaces only the stored size and leaves the data
    // alone, which is how the tests build records whose size is wrong.
    TBlock& Named(int32_t type, const std::string& name, const std::vector<uint8_t>& data,
                  std::optional<int32_t> sizeField = std::nullopt) {
        I32(type).I32(12);
        std::vector<uint8_t> field(8, 0);
        std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), 8));
        Raw(field).I32(sizeField.value_or(static_cast<int32_t>(data.size())));
        // The older layout has four extra bytes between the size field and the data; neither the
        // 12 nor the size counts them.
        if (fOlderLayout) I32(0);
        return Raw(data);
    }
    // The terminating zero is part of the data, so the text "0" is stored as two bytes.
    TBlock& Text(int32_t type, const std::string& name, const std::string& text) {
        return Named(type, name, std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1));
    }
    // The size is always written as 164, so the caller has to pass exactly that many attribute
    // bytes.
    TBlock& Mark(const std::vector<uint8_t>& attributes) { return I32(5).I32(164).Raw(attributes); }
    TBlock& Defaults() { return Text(2, "OiGroup", "0").Text(2, "OiIndex", "1"); }

    std::vector<uint8_t> bytes;

private:
    bool fOlderLayout = false;
};

std::vector<uint8_t> Le32(std::initializer_list<int32_t> values) {
    TBlock b;
    // Drops the 8 header bytes the constructor wrote, leaving just the values.
    b.bytes.clear();
    for (int32_t v : values) b.I32(v);
    return b.bytes;
}

// 164 attribute bytes of a mark type, a font height and a recognisable filling.
std::vector<uint8_t> Attributes(int32_t type, int32_t fontHeight = 0) {
    std::vector<uint8_t> a(164);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::vector<uint8_t> t = Le32({type}), h = Le32({fontHeight});
    // The mark type lies at offset 0 and the font height at offset 48; both overwrite the filling,
    // whose other bytes reveal attributes that were lost or moved.
    std::copy(t.begin(), t.end(), a.begin());
    std::copy(h.begin(), h.end(), a.begin() + 48);
    return a;
}

// Four numbers come before the text, the third being the creation scale and the fourth the length
// without the terminating zero. "Hi" thus gives 16 + 3 = 19 bytes with a stored length of 2.
std::vector<uint8_t> TextBlockData(int32_t creationScale, const std::string& text) {
    std::vector<uint8_t> d = Le32({0, 1000, creationScale, static_cast<int32_t>(text.size())});
    d.insert(d.end(), text.c_str(), text.c_str() + text.size() + 1);
    return d;
}

void Load(TIEImagingAnnot& annot, const std::vector<uint8_t>& bytes) {
    annot.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The records of a saved block as (type, name) pairs, checking that each lies inside it.
std::vector<std::pair<int32_t, std::string>> Records(const std::vector<uint8_t>& b) {
    auto at32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    std::vector<std::pair<int32_t, std::string>> out;
    // Starts after the 8 byte header. The walk knows only the layout of format 1, without the four
    // extra bytes of the older one.
    size_t at = 8;
    while (at + 8 <= b.size()) {
        const int32_t type = at32(at);
        if (type == 5) {
            EXPECT_EQ(at32(at + 4), 164);
            out.push_back({5, ""});
            at += 8 + 164;
        } else {
            EXPECT_EQ(at32(at + 4), 12);
            // Going through c_str() cuts the name at its first padding zero; a name that fills all
            // eight bytes stays whole.
            out.push_back({type, std::string(reinterpret_cast<const char*>(b.data() + at + 8), 8).c_str()});
            // Type and 12 take 8 bytes, the name 8 and the size field 4, and that field at offset
            // 16 gives the data length. A text record for "Hi" therefore moves the walk on by 20 +
            // 19 = 39 bytes.
            at += 8 + 8 + 4 + static_cast<size_t>(at32(at + 16));
        }
    }
    // A size that leads past the end, or stray bytes after the last record, would make the two
    // differ.
    EXPECT_EQ(at, b.size());
    return out;
}

TEST(ImagingAnnot, TheScreenWithoutADisplayHas96PixelsPerInch) {
    // The expected numbers in the tests below rest on this value: a creation scale of 750 is 72000
    // / 96.
    EXPECT_EQ(ScreenPixelsPerInch(), (TPoint{96, 96}));
}

TEST(ImagingAnnot, DefaultBlocksAloneLoadNoMark) {
    TIEImagingAnnot annot;
    Load(annot, TBlock().Defaults().bytes);
    EXPECT_TRUE(annot.Objects.empty());
    // A mark of type 0 is no mark either, and nothing saves as nothing.
    Load(annot, TBlock().Defaults().Mark(Attributes(0)).bytes);
    EXPECT_TRUE(annot.Objects.empty());
    // Filled beforehand, so that an empty result proves the save clears what the vector held.
    std::vector<uint8_t> saved = {1, 2, 3};
    annot.SaveToBuffer(saved);
    EXPECT_TRUE(saved.empty());
}

TEST(ImagingAnnot, AHollowRectangleKeepsItsAttributesThroughLoadAndSave) {
    // Type 5 carries no text here, so its font height of 17 must come back unscaled along with the
    // other attribute bytes.
    const std::vector<uint8_t> attributes = Attributes(5, 17);
    TIEImagingAnnot annot;
    Load(annot, TBlock().Defaults().Mark(attributes).Text(6, "OiGroup", "0").Text(6, "OiIndex", "0").bytes);
    ASSERT_EQ(annot.Objects.size(), 1u);
    std::vector<uint8_t> saved;
    annot.SaveToBuffer(saved);
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {2, "OiGroup"}, {2, "OiIndex"}, {5, ""}, {6, "OiGroup"}, {6, "OiIndex"}};
    EXPECT_EQ(Records(saved), expected);
    TIEImagingAnnot again;
    Load(again, saved);
    ASSERT_EQ(again.Objects.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(again.Objects[0]->Attributes, again.Objects[0]->Attributes + 164), attributes);
}

// The whole block of one text mark, byte for byte.
TEST(ImagingAnnot, ATextMarkSavesInTheBlockLayout) {
    TIEImagingAnnot annot;
    auto mark = std::make_unique<TIEImagingObject>();
    const std::vector<uint8_t> attributes = Attributes(7, -16);
    std::copy(attributes.begin(), attributes.end(), mark->Attributes);
    mark->Text = "Hi";
    annot.Objects.push_back(std::move(mark));
    std::vector<uint8_t> saved;
    annot.SaveToBuffer(saved);
    // The saved creation scale is 72000 / 96 = 750, and the height -16 is written as it stands.
    // The default OiIndex is "1" while the one of the mark is "0".
    const std::vector<uint8_t> expected = TBlock()
                                              .Defaults()
                                              .Mark(attributes)
                                              .Named(6, "OiAnText", TextBlockData(750, "Hi"))
                                              .Text(6, "OiGroup", "0")
                                              .Text(6, "OiIndex", "0")
                                              .bytes;
    EXPECT_EQ(saved, expected);
}

TEST(ImagingAnnot, TextFontHeightFollowsTheCreationScale) {
    struct TCase {
        int32_t creationScale, height, expected;
    };
    // The height is scaled by (72000 / creationScale) / 96: for 375 that is 192 / 96 = 2, so 10
    // becomes 20, and a negative scale flips the sign. Both halves are needed, since rounding away
    // from zero would give -7 for -6.5 and cutting off would give -5 for -5.5.
    const TCase cases[] = {
        {750, -16, -16},  // made on a screen like this one
        {1500, -13, -6},  // 72000 / 1500 x -13 / 96 = -6.5, halves to even
        {1500, -11, -6},  // -5.5
        {375, 10, 20},
        {0, -16, -16},    // no scale: the height is kept
        {-750, 12, -12},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.creationScale);
        TIEImagingAnnot annot;
        Load(annot, TBlock().Mark(Attributes(7, c.height)).Named(6, "OiAnText", TextBlockData(c.creationScale, "note")).bytes);
        ASSERT_EQ(annot.Objects.size(), 1u);
        EXPECT_EQ(annot.Objects[0]->Text, "note");
        EXPECT_EQ(annot.Objects[0]->FontHeight(), c.expected);
    }
}

TEST(ImagingAnnot, MarksOfEveryKindRoundTrip) {
    TIEImagingAnnot annot;
    auto line = std::make_unique<TIEImagingObject>();
    line->SetMarkType(4);
    // A negative coordinate and one above 32767 show that points are kept as full 32 bit signed
    // numbers.
    line->Points = {{1, 2}, {-3, 40000}, {7, 8}};
    auto stamp = std::make_unique<TIEImagingObject>();
    stamp->SetMarkType(9);
    stamp->SetFontHeight(-21);
    stamp->Text = "APPROVED";
    auto image = std::make_unique<TIEImagingObject>();
    image->SetMarkType(1);
    image->Image = std::make_unique<TIEBitmap>();
    image->Image->Allocate(3, 2, ie24RGB);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 9; ++x) image->Image->GetScanline(y)[x] = static_cast<uint8_t>(y * 40 + x * 9);
    auto filled = std::make_unique<TIEImagingObject>();
    filled->SetMarkType(6);
    annot.Objects.push_back(std::move(line));
    annot.Objects.push_back(std::move(stamp));
    annot.Objects.push_back(std::move(image));
    annot.Objects.push_back(std::move(filled));
    std::vector<uint8_t> saved;
    annot.SaveToBuffer(saved);

    TIEImagingAnnot back;
    Load(back, saved);
    ASSERT_EQ(back.Objects.size(), 4u);
    EXPECT_EQ(back.Objects[0]->Points, annot.Objects[0]->Points);
    EXPECT_EQ(back.Objects[1]->Text, "APPROVED");
    // Loading rescales the height by the saved creation scale; saved and loaded on the same 96
    // pixel screen, the factor is 1 and -21 survives.
    EXPECT_EQ(back.Objects[1]->FontHeight(), -21);
    ASSERT_NE(back.Objects[2]->Image, nullptr);
    ASSERT_EQ(back.Objects[2]->Image->Width(), 3);
    ASSERT_EQ(back.Objects[2]->Image->Height(), 2);
    // Three pixels of 24 bits fill 9 bytes of a row; padding behind them is not compared.
    for (int32_t y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(back.Objects[2]->Image->GetScanline(y), annot.Objects[2]->Image->GetScanline(y), 9), 0);
    EXPECT_EQ(back.Objects[3]->MarkType(), 6);
    for (size_t i = 0; i < back.Objects.size(); ++i)
        EXPECT_EQ(std::memcmp(back.Objects[i]->Attributes, annot.Objects[i]->Attributes, 164), 0) << i;

    // The image's rotation record carries the screen's resolution, its DIB 200 dots per inch.
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {2, "OiGroup"}, {2, "OiIndex"}, {5, ""},         {6, "OiAnoDat"}, {6, "OiGroup"}, {6, "OiIndex"},
        {5, ""},        {6, "OiAnText"}, {6, "OiGroup"}, {6, "OiIndex"},  {5, ""},        {6, "OiAnoDat"},
        {6, "OiDIB"},   {6, "OiGroup"}, {6, "OiIndex"}, {5, ""},          {6, "OiGroup"}, {6, "OiIndex"}};
    EXPECT_EQ(Records(saved), expected);
    const std::vector<uint8_t> rotation = Le32({1, 1000, 96, 96, 96, 96, 0, 0, 0, 0, 0, 0, 0, 0});
    // Searched for rather than read at a fixed place, because its offset depends on the records of
    // the marks before it.
    EXPECT_NE(std::search(saved.begin(), saved.end(), rotation.begin(), rotation.end()), saved.end());
    const std::vector<uint8_t> dibHeader = Le32({40, 3, 2});
    const auto dib = std::search(saved.begin(), saved.end(), dibHeader.begin(), dibHeader.end());
    ASSERT_NE(dib, saved.end());
    int32_t pelsPerMetre = 0;
    // Offset 24 of a DIB header holds the horizontal resolution in pixels per metre: 200 / 0.0254
    // is about 7874. The bytes are copied because the place found need not be aligned for a 32 bit
    // number.
    std::memcpy(&pelsPerMetre, &*(dib + 24), 4);
    EXPECT_EQ(pelsPerMetre, 7874);
}

TEST(ImagingAnnot, LoadingTwiceAppendsTheMarksTwice) {
    const std::vector<uint8_t> block = TBlock().Defaults().Mark(Attributes(3)).Mark(Attributes(12)).bytes;
    TIEImagingAnnot annot;
    annot.SetChanged(true);
    Load(annot, block);
    EXPECT_FALSE(annot.Changed());
    Load(annot, block);
    // Loading adds to Objects instead of replacing them, so 2 and 3 are the marks of the second
    // load. Each load also leaves the changed flag cleared.
    ASSERT_EQ(annot.Objects.size(), 4u);
    EXPECT_EQ(annot.Objects[2]->MarkType(), 3);
    EXPECT_EQ(annot.Objects[3]->MarkType(), 12);
}

TEST(ImagingAnnot, NamedBlocksBelongToTheirMarkAndTheLastOfANameCounts) {
    TIEImagingAnnot annot;
    // Records of type 6 go to the mark before them, and a later one of the same name replaces the
    // earlier. The point data is two counts followed by x, y pairs, here 2 points.
    Load(annot, TBlock()
                    .Mark(Attributes(7))
                    .Named(6, "OiAnText", TextBlockData(750, "first"))
                    .Named(6, "OiAnText", TextBlockData(750, "second"))
                    .Mark(Attributes(8))
                    .Named(2, "OiAnText", TextBlockData(750, "default"))
                    .Mark(Attributes(3))
                    .Named(6, "OiAnoDat", Le32({2, 2, 5, 6, 7, 8}))
                    .bytes);
    ASSERT_EQ(annot.Objects.size(), 3u);
    EXPECT_EQ(annot.Objects[0]->Text, "second");
    EXPECT_EQ(annot.Objects[1]->Text, "");  // a default block belongs to no mark
    EXPECT_EQ(annot.Objects[2]->Points, (std::vector<TPoint>{{5, 6}, {7, 8}}));
}

TEST(ImagingAnnot, TheOlderLayoutHasFourMoreBytesPerNamedBlock) {
    TIEImagingAnnot annot;
    // Format 0 makes every named record four bytes longer. A reader that did not skip them would
    // be out of step from the first default record on and would miss the text.
    Load(annot, TBlock(0).Defaults().Mark(Attributes(10, -8)).Named(6, "OiAnText", TextBlockData(750, "old")).bytes);
    ASSERT_EQ(annot.Objects.size(), 1u);
    EXPECT_EQ(annot.Objects[0]->Text, "old");
}

// Whatever the cut, loading reads nothing outside the buffer and keeps the marks that were
// complete before it.
TEST(ImagingAnnot, ABlockCutAnywhereKeepsTheMarksBeforeTheCut) {
    const std::vector<uint8_t> full = TBlock()
                                          .Defaults()
                                          .Mark(Attributes(5))
                                          .Mark(Attributes(4))
                                          .Named(6, "OiAnoDat", Le32({1, 1, 9, 9}))
                                          .Mark(Attributes(7))
                                          .Named(6, "OiAnText", TextBlockData(750, "end"))
                                          .bytes;
    size_t lastCount = 0;
    for (size_t n = 0; n <= full.size(); ++n) {
        // Each cut is a vector of exactly n bytes, not a shorter length on the full block, so a
        // read past the cut leaves the allocation. At n = 0 the data pointer may be null.
        const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        TIEImagingAnnot annot;
        annot.LoadFromBuffer(cut.data(), static_cast<int64_t>(cut.size()));
        // One more byte may complete a mark but must never cost one, so the count can only grow
        // from cut to cut, up to the 3 marks of the full block.
        ASSERT_GE(annot.Objects.size(), lastCount) << n;
        ASSERT_LE(annot.Objects.size(), 3u) << n;
        lastCount = annot.Objects.size();
    }
    EXPECT_EQ(lastCount, 3u);
}

TEST(ImagingAnnot, SizesThatRunPastTheEndStopTheLoadAtThatRecord) {
    struct TCase {
        const char* name;
        int32_t sizeField, pointCount;
        size_t marks, points;
    };
    // A sizeField of -2 stands for the true size. A wrong block size ends the load there, so the
    // mark of type 9 is not reached and 2 marks remain. With a wrong point count the block itself
    // is sound, so all 3 load, and the points are limited to what fits: 16 bytes less 8 for the
    // counts leave one pair. 0x7FFFFFF0 is so near the 32 bit maximum that adding it to the offset
    // in 32 bits would overflow.
    const TCase cases[] = {
        {"block size past the end", 0x7FFFFFF0, 1, 2, 0},
        {"block size of -1", -1, 1, 2, 0},
        {"more points than the block holds", -2, 1000000, 3, 1},
        {"a negative point count", -2, -5, 3, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBlock b;
        b.Defaults().Mark(Attributes(5)).Mark(Attributes(3));
        const std::vector<uint8_t> points = Le32({c.pointCount, c.pointCount, 4, 4});
        b.Named(6, "OiAnoDat", points, c.sizeField == -2 ? std::nullopt : std::optional<int32_t>(c.sizeField));
        b.Mark(Attributes(9));
        TIEImagingAnnot annot;
        Load(annot, b.bytes);
        // Stopping at a bad block still finishes the mark it belongs to, without the block.
        ASSERT_EQ(annot.Objects.size(), c.marks);
        EXPECT_EQ(annot.Objects[1]->Points.size(), c.points);
    }
}

TEST(ImagingAnnot, AnImageMarkWhoseDibIsDamagedHasNoImage) {
    TIEImagingAnnot annot;
    // The header claims 100000 x 100000 pixels with 1 plane and 24 bits (0x0018 in the upper
    // half), but the data ends after 16 of its 40 bytes. The mark itself is kept, only without a
    // picture.
    Load(annot, TBlock().Mark(Attributes(1)).Named(6, "OiDIB", Le32({40, 100000, 100000, 0x00180001})).bytes);
    ASSERT_EQ(annot.Objects.size(), 1u);
    EXPECT_EQ(annot.Objects[0]->Image, nullptr);
}

// A run-length DIB of a blank 4096 x 4096 picture takes a few bytes (its end-of-bitmap
// code); the images of one block together go through the picture size check against the
// block's bytes, so repeating such a mark does not multiply the memory it claims.
TEST(ImagingAnnot, EmbeddedImagesOfOneBlockShareOneSizeAllowance) {
    // An 8 bit header with compression 1 (run-length), then 256 palette entries of 4 bytes and the
    // two byte end code: 40 + 1024 + 2 = 1066 bytes that claim 16777216 pixels.
    std::vector<uint8_t> dib = Le32({40, 4096, 4096, 0x00080001, 1, 0, 2835, 2835, 0, 0});
    dib.resize(dib.size() + 256 * 4, 0);
    dib.push_back(0);
    dib.push_back(1);  // end of bitmap
    TBlock b;
    for (int i = 0; i < 3; ++i) b.Mark(Attributes(1)).Named(6, "OiDIB", dib);
    TIEImagingAnnot annot;
    Load(annot, b.bytes);
    ASSERT_EQ(annot.Objects.size(), 3u);
    ASSERT_NE(annot.Objects[0]->Image, nullptr);
    EXPECT_EQ(annot.Objects[0]->Image->Width(), 4096);
    // The first picture uses up the allowance, so the later marks load without theirs; refusing a
    // picture does not stop the load or drop the mark.
    EXPECT_EQ(annot.Objects[1]->Image, nullptr);
    EXPECT_EQ(annot.Objects[2]->Image, nullptr);
}

TEST(ImagingAnnot, TheParametersCopyTheirMarks) {
    TIOParamsVals source;
    Load(*source.GetImagingAnnot(), TBlock().Mark(Attributes(7)).Named(6, "OiAnText", TextBlockData(750, "copied")).bytes);
    TIOParamsVals copy;
    copy.Assign(source);
    // Checked before use because IMAGINGANNOT can be null when the parameters hold no marks.
    ASSERT_NE(copy.IMAGINGANNOT(), nullptr);
    ASSERT_EQ(copy.IMAGINGANNOT()->Objects.size(), 1u);
    EXPECT_EQ(copy.IMAGINGANNOT()->Objects[0]->Text, "copied");
}

}  // namespace
