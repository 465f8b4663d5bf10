// The TIFF directory layer: chain walking, value readers in both byte orders, structured
// tags and maker notes. Files made by ImageMagick and libtiff's tools are checked against
// tiffdump's listing; hand-made structures cover what those tools never write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "codecs/tiff/tiff_directory.h"
#include "io/icc.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "io/tags_handler.h"
#include "platform/streams.h"
#include "tiff_test_util.h"

namespace {

using TEntry = TTiffBuilder::TEntry;

// One line of tiffdump's listing. The values stay as text, without the enclosing angle brackets,
// because how they are to be read depends on the type.
struct TDumpedTag {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::string values;  // as tiffdump prints them
};

// "tiffdump <file>": the tags of every directory.
std::vector<std::vector<TDumpedTag>> TiffDump(const std::string& file) {
    const std::vector<uint8_t> out = CommandOutput("tiffdump " + Quoted(file));
    std::istringstream lines(std::string(out.begin(), out.end()));
    std::vector<std::vector<TDumpedTag>> dirs;
    std::string line;
    while (std::getline(lines, line)) {
        // Suppressed "%*s" fields and "%n" do not add to sscanf's result, so a full match returns
        // 3. The separate test of at is needed because at stays 0 when the "<" is absent. For
        // "ImageWidth (256) SHORT (3) 1<7>" the fields are 256, 3 and 1, and at is 29, the index
        // just behind the "<". The line has 31 characters, so substr(29, 1) yields "7".
        unsigned tag = 0, type = 0, count = 0;
        int at = 0;
        // With a start position of 0, rfind can match at the beginning of the line and nowhere
        // else, so this is a prefix check. Tag lines before the first such heading are dropped, as
        // there is no directory to put them in.
        if (line.rfind("Directory ", 0) == 0) {
            dirs.emplace_back();
        } else if (!dirs.empty() && line.size() > 1 && line.back() == '>' &&
                   std::sscanf(line.c_str(), "%*s (%u) %*s (%u) %u<%n", &tag, &type, &count, &at) == 3 && at > 0) {
            dirs.back().push_back({static_cast<uint16_t>(tag), static_cast<uint16_t>(type), count,
                                   line.substr(static_cast<size_t>(at), line.size() - 1 - static_cast<size_t>(at))});
        }
    }
    return dirs;
}

// Reads numbers separated by white space and stops at the first token that is not one, so text or
// an ellipsis ends the list early without an error. Callers compare the size before they index the
// result.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

// Every tag tiffdump lists is found with its type and count, and its values read the same.
void ExpectDirectoryMatchesDump(const TTIFFDirectory& dir, const std::vector<TDumpedTag>& dumped) {
    // Equal counts matter as much as the lookups below: the loop finds what the dump lists, and
    // the count reveals entries that the dump does not have. A failed ASSERT leaves this function
    // but not the calling test.
    ASSERT_EQ(dir.EntryCount(), dumped.size());
    for (const TDumpedTag& t : dumped) {
        SCOPED_TRACE("tag " + std::to_string(t.tag));
        const int32_t i = dir.FindTiffTag(t.tag);
        ASSERT_GE(i, 0);
        const TTIFFDirEntry& e = dir.Entries[static_cast<size_t>(i)];
        EXPECT_EQ(e.DataType, t.type);
        EXPECT_EQ(e.DataNum, t.count);
        // A listing with an ellipsis has been shortened, so its values cannot be compared; type
        // and count have been checked by then.
        if (t.values.find("...") != std::string::npos) continue;
        const std::vector<double> expected = Numbers(t.values);
        switch (t.type) {
        case ttShort:
        case ttLong: {
            const std::vector<int32_t> got = dir.ReadTiffTagArray(t.tag);
            ASSERT_EQ(got.size(), expected.size());
            // Comparing int32_t with double is exact, since a double represents each 32-bit
            // integer without rounding.
            for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], expected[k]) << "value " << k;
            // The single-value reader must agree with the array reader. The fallback of -7 cannot
            // be mistaken for a value from the file, because the types handled here are unsigned.
            if (t.count == 1) {
                EXPECT_EQ(dir.GetTiffTagInteger(t.tag, -7), expected[0]);
            }
            break;
        }
        case ttRational:
            // The tolerance is relative, since the expected numbers come from printed decimals:
            // 150 may be off by 0.015, while 0 has to match exactly.
            for (size_t k = 0; k < expected.size(); ++k)
                EXPECT_NEAR(dir.GetTiffTagRationalAt(t.tag, static_cast<int32_t>(k)), expected[k], 1e-4 * expected[k]);
            break;
        case ttAscii: {
            // The listing shows a null byte as the two characters backslash and zero. They are cut
            // from the end in pairs, so "Doc name\0" becomes "Doc name", the form in which the
            // reader is expected to return it.
            std::string text = t.values;
            while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\0") == 0) text.resize(text.size() - 2);
            EXPECT_EQ(dir.GetTiffTagString(t.tag), text);
            break;
        }
        default: break;
        }
    }
}

class TiffTwins : public ::testing::TestWithParam<const char*> {};

// One two-page file (an RGB page with text, resolution and page-number tags, and a palette
// page) in the byte order of the parameter: "tiffcp -L" or "tiffcp -B".
TEST_P(TiffTwins, EveryTagReadsAsTiffdumpListsIt) {
    ASSERT_TOOL("tiffcp", "libtiff-tools");
    ASSERT_TOOL("convert", "imagemagick");
    TTestFolder folder;
    const std::string rgb = folder.File("rgb.tif"), pal = folder.File("pal.tif"), twin = folder.File("twin.tif");
    // The two resolutions differ, 150 against 75, so a reader that mixed up the horizontal and
    // vertical tags would fail the comparison.
    ASSERT_TRUE(RunCommand("convert -size 7x5 gradient:red-blue -depth 8 -density 150x75 -compress none " + Quoted(rgb)));
    ASSERT_TRUE(RunCommand("tiffset -s 269 'Doc name' " + Quoted(rgb) + " && tiffset -s 315 'An artist' " + Quoted(rgb)));
    ASSERT_TRUE(RunCommand("convert -size 16x3 gradient:black-white -colors 16 -type palette -depth 4 " + Quoted(pal)));
    ASSERT_TRUE(RunCommand(std::string("tiffcp ") + GetParam() + " " + Quoted(rgb) + " " + Quoted(pal) + " " + Quoted(twin)));
    const auto dumped = TiffDump(twin);
    ASSERT_EQ(dumped.size(), 2u);

    // The directory gets the address of this stream, so the stream is declared first and is
    // destroyed after it.
    TMemoryStream stream;
    stream.LoadFromFile(twin);
    TTIFFDirectory dir;
    dir.Stream = &stream;
    // Filled in by the header reader and then handed to each directory load. The walk starts again
    // from this offset for whichever page is asked for, so one header read serves both pages.
    uint32_t first = 0;
    ASSERT_TRUE(dir.ReadTiffHeader(first));
    EXPECT_EQ(dir.LittleEndian, std::string(GetParam()) == "-L");
    for (int32_t page = 0; page < 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        int32_t pageCount = 0;
        ASSERT_TRUE(dir.LoadTiffDirectory(page, first, pageCount));
        EXPECT_EQ(pageCount, 2);
        ExpectDirectoryMatchesDump(dir, dumped[static_cast<size_t>(page)]);
    }

    // The directory object holds one page at a time and the loop left page 1 in it, so page 0 has
    // to be loaded again before its tags are read.
    int32_t pageCount = 0;
    ASSERT_TRUE(dir.LoadTiffDirectory(0, first, pageCount));
    TTIFFVars vars;
    EXPECT_TRUE(ReadTiffBitsPerSample(dir, vars));
    EXPECT_EQ(vars.BitsPerSample, 8);
    EXPECT_EQ(dir.GetTiffTagArrayValue(297, 2), 0);  // beyond the count

    // The palette page: tiffdump's 16-bit values, high bytes taken.
    ASSERT_TRUE(dir.LoadTiffDirectory(1, first, pageCount));
    // The bit depth must be read before the colour map, because it sets the number of map entries.
    // It also replaces the 8 that the RGB page left in vars.
    ASSERT_TRUE(ReadTiffBitsPerSample(dir, vars));
    ReadTiffColorMap(dir, vars);
    const auto& palTags = dumped[1];
    const auto map = std::find_if(palTags.begin(), palTags.end(), [](const TDumpedTag& t) { return t.tag == 320; });
    ASSERT_NE(map, palTags.end());
    const std::vector<double> levels = Numbers(map->values);
    // A TIFF colour map stores its reds, then its greens, then its blues, not triples. With 4 bits
    // n is 16 and 48 levels are needed: entry i takes red from i, green from 16 + i and blue from
    // 32 + i. The shift by 8 turns 0xFFFF into 255.
    const size_t n = size_t{1} << vars.BitsPerSample;
    ASSERT_EQ(levels.size(), 3 * n);
    ASSERT_EQ(vars.ColorMapCount(), static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(vars.ColorMap[i].rgbtRed, static_cast<int>(levels[i]) >> 8);
        EXPECT_EQ(vars.ColorMap[i].rgbtGreen, static_cast<int>(levels[n + i]) >> 8);
        EXPECT_EQ(vars.ColorMap[i].rgbtBlue, static_cast<int>(levels[2 * n + i]) >> 8);
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TiffTwins, ::testing::Values("-L", "-B"));

// ---- hand-made structures, in both byte orders ----

class TiffHandMade : public ::testing::TestWithParam<bool> {
protected:
    // The parameter is true for little-endian files. Entry data made with this builder is in the
    // same byte order as the file that it builds.
    TTiffBuilder b{GetParam()};
    // The stream is constructed from a pointer into this buffer. The buffer is therefore a member
    // declared ahead of the stream, and Open fills it before it makes the new stream.
    std::vector<uint8_t> file;
    std::unique_ptr<TIEMemStream> stream;
    TTIFFDirectory dir;

    // Loads page 0 of the file (with junk bytes before the header when prefix > 0).
    void Open(std::vector<uint8_t> bytes, size_t prefix = 0) {
        // The filler 0xEE cannot pass for a header, which begins with "II" or "MM". Base then
        // tells the directory where the real header sits.
        file.assign(prefix, 0xEE);
        file.insert(file.end(), bytes.begin(), bytes.end());
        stream = std::make_unique<TIEMemStream>(file.data(), static_cast<int64_t>(file.size()));
        dir.Stream = stream.get();
        dir.Base = static_cast<int64_t>(prefix);
    }
    // Reads the header afresh and loads one page, which stays in dir for the checks that follow.
    // The return value is the page count, reported even when the wanted page does not exist; found
    // tells the two apart. A count of -1 would mean that the loader left it unset.
    int32_t Pages(int32_t pageIndex, bool* found = nullptr) {
        uint32_t first = 0;
        EXPECT_TRUE(dir.ReadTiffHeader(first));
        int32_t count = -1;
        const bool ok = dir.LoadTiffDirectory(pageIndex, first, count);
        if (found) *found = ok;
        return count;
    }
    TEntry Short(uint16_t tag, uint32_t v) { return {tag, ttShort, 1, b.U16({v})}; }
};

struct TChainCase {
    const char* name;
    int ifds;
    std::vector<int> next;  // see TTiffBuilder::Build
    uint32_t rawNext;
    int32_t pages;
};

TEST_P(TiffHandMade, ChainsEndAtTheirEndAtLoopsAndOutsideTheStream) {
    // A chain ends before a directory that was already visited, so 0, 1, 2, 3 and back to 1 counts
    // four pages. Offsets that cannot hold a directory end it as well: 4 lies within the eight
    // header bytes, and 0x80000010 is negative when read as a signed 32-bit number.
    const TChainCase cases[] = {
        {"three in a row", 3, {}, 0, 3},
        {"last points to itself", 3, {1, 2, 2}, 0, 3},
        {"cycle of two", 2, {1, 0}, 0, 2},
        {"cycle back to the second", 4, {1, 2, 3, 1}, 0, 4},
        {"next beyond the stream", 2, {1, -2}, 0x7FFFFFF0u, 2},
        {"negative next", 2, {1, -2}, 0x80000010u, 2},
        {"next inside the header", 1, {-2}, 4, 1},
    };
    for (const TChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTiffBuilder builder(GetParam());
        // Directory i carries the width 10 + i, which identifies the page that was loaded: page 2
        // must report 12.
        for (int i = 0; i < c.ifds; ++i) builder.AddIfd({{256, ttShort, 1, builder.U16({static_cast<uint32_t>(10 + i)})}});
        Open(builder.Build(c.next, c.rawNext));
        // The range runs one past both ends, so that a missing page is shown to give the full
        // count along with a failed load.
        for (int32_t page = -1; page <= c.pages; ++page) {
            bool found = false;
            EXPECT_EQ(Pages(page, &found), c.pages) << "page " << page;
            EXPECT_EQ(found, page >= 0 && page < c.pages);
            if (found) {
                EXPECT_EQ(dir.GetTiffTagInteger(256, 0), 10 + page);
            }
        }
    }
}

TEST_P(TiffHandMade, OffsetsCountFromTheHeaderWhereverItSits) {
    // Eight bytes do not fit the four-byte value field, so the text is stored elsewhere and
    // reached through an offset. The test thus covers value offsets as well as the links between
    // directories.
    b.AddIfd({Short(256, 5), {270, ttAscii, 8, {'p', 'r', 'e', 'f', 'i', 'x', 'd', 0}}});
    b.AddIfd({Short(256, 6)});
    Open(b.Build(), 37);
    EXPECT_EQ(Pages(1), 2);
    EXPECT_EQ(dir.GetTiffTagInteger(256, 0), 6);
    Pages(0);
    EXPECT_EQ(dir.GetTiffTagString(270), "prefixd");
}

TEST_P(TiffHandMade, CutStreamEndsTheWalkWithoutCountingTheCutDirectory) {
    b.AddIfd({Short(256, 1)});
    b.AddIfd({Short(256, 2), Short(257, 3)});
    std::vector<uint8_t> bytes = b.Build();
    // A directory with two entries takes 2 + 2 * 12 + 4 = 30 bytes. The six removed are the four
    // of the next offset and the last two of the entry for tag 257.
    bytes.resize(bytes.size() - 6);  // the second directory loses its next offset and part of an entry
    Open(bytes);
    bool found = false;
    // The count and the load result differ here: the count stays at 1 although page 1 is found and
    // partly loaded. Code that checks a page index against the count would therefore reject a page
    // that the loader accepts.
    EXPECT_EQ(Pages(1, &found), 1);
    EXPECT_TRUE(found);  // the whole entry that is there is loaded
    EXPECT_EQ(dir.EntryCount(), 1);
    EXPECT_EQ(dir.GetTiffTagInteger(256, 0), 2);
}

TEST_P(TiffHandMade, ValueReadersGiveTheSameValuesInBothByteOrders) {
    std::vector<uint8_t> rationals = b.U32({1, 0, 0xFFFFFFFFu, 1, 3, 4});
    // Five UTF-16 units, ten bytes: H, e with an acute accent, a surrogate pair and the
    // terminating null. The bytes are written by hand because the builder would put them in the
    // order of the file.
    std::vector<uint8_t> wide;
    // Windows texts are UTF-16 little-endian in files of either byte order.
    for (uint32_t u : {0x48u, 0xE9u, 0xD83Du, 0xDE00u, 0u}) wide.insert(wide.end(), {uint8_t(u), uint8_t(u >> 8)});
    // Values of up to four bytes sit in the entry itself and longer ones are reached by offset.
    // Two shorts (297) just fit, three (258) do not, so both ways of storage are read in both byte
    // orders.
    b.AddIfd({
        {256, ttShort, 1, b.U16({513})},
        {257, ttLong, 1, b.U32({70000})},
        {258, ttShort, 3, b.U16({8, 8, 8})},
        {259, ttByte, 1, {200}},
        {273, ttLong, 3, b.U32({100, 200, 0x80000000u})},
        {282, ttRational, 3, rationals},
        {297, ttShort, 2, b.U16({4, 7})},
        {269, ttAscii, 5, {'a', 'b', 'c', 0, 0}},
        {270, ttAscii, 2, {'x', 0}},
        {36864, ttUndefined, 4, {'0', '2', '2', '0'}},
        {40091, ttByte, 10, wide},
        {347, ttUndefined, 6, {1, 2, 3, 4, 5, 6}},
        {305, ttAscii, 0x100000, {}},          // a damaged count: not read
        {279, ttLong, 1000, b.U32({1, 2})},    // values beyond the stream
    });
    Open(b.Build());
    Pages(0);

    EXPECT_EQ(dir.GetTiffTagInteger(256, 0), 513);
    EXPECT_EQ(dir.GetTiffTagInteger(257, 0), 70000);
    EXPECT_EQ(dir.GetTiffTagInteger(259, 0), 200);
    EXPECT_EQ(dir.GetTiffTagInteger(999, -5), -5);
    EXPECT_EQ(dir.ReadTiffTagArray(258), (std::vector<int32_t>{8, 8, 8}));
    // Longs come back as signed 32-bit integers, so 0x80000000 turns into INT32_MIN.
    EXPECT_EQ(dir.ReadTiffTagArray(273), (std::vector<int32_t>{100, 200, INT32_MIN}));
    EXPECT_EQ(dir.ReadTiffTagArray(297), (std::vector<int32_t>{4, 7}));
    EXPECT_EQ(dir.ReadTiffTagArray(257), (std::vector<int32_t>{70000}));
    // The array reader gives all or nothing: 1000 longs need 4000 bytes, which the stream does not
    // have, so the result is empty. Reading one element of the same tag still works, as checked
    // below.
    EXPECT_TRUE(dir.ReadTiffTagArray(279).empty());
    EXPECT_TRUE(dir.ReadTiffTagArray(999).empty());
    EXPECT_EQ(dir.GetTiffTagArrayValue(258, 2), 8);
    EXPECT_EQ(dir.GetTiffTagArrayValue(258, 3), 0);
    EXPECT_EQ(dir.GetTiffTagArrayValue(273, -1), 0);
    EXPECT_EQ(dir.GetTiffTagArrayValue(279, 1), 2);  // what of the array is there still reads
    EXPECT_EQ(dir.GetTiffTagArrayValue(279, 5), 0);
    EXPECT_EQ(dir.GetTiffTagArrayValue(297, 1), 7);
    EXPECT_EQ(dir.GetTiffTagArrayValue(257, 0), 70000);

    // The first pair is 1/0 and reads as 1.0 instead of infinity. The second has the numerator
    // 0xFFFFFFFF, taken as signed, hence -1.0. An index past the count and a missing tag both give
    // 0.0.
    EXPECT_EQ(dir.GetTiffTagRational(282), 1.0);
    EXPECT_EQ(dir.GetTiffTagRationalAt(282, 1), -1.0);
    EXPECT_EQ(dir.GetTiffTagRationalAt(282, 2), 0.75);
    EXPECT_EQ(dir.GetTiffTagRationalAt(282, 3), 0.0);
    EXPECT_EQ(dir.GetTiffTagRational(283), 0.0);

    EXPECT_EQ(dir.GetTiffTagString(269), "abc");
    // This two-byte text keeps its null, unlike the five-byte one above, which ends before its
    // nulls. The explicit length is needed because a plain literal would stop at the null.
    EXPECT_EQ(dir.GetTiffTagString(270), std::string("x\0", 2));
    EXPECT_EQ(dir.GetTiffTagShortString(36864), "0220");
    // Each byte is written as its decimal code: the character 0 is 48 and 2 is 50.
    EXPECT_EQ(BytesToDottedString(dir.GetTiffTagShortString(36864)), "48.50.50.48");
    EXPECT_EQ(dir.GetTiffTagString(305), "");
    // The surrogate pair D83D DE00 is joined into the single code point U+1F600, which takes four
    // bytes in UTF-8.
    EXPECT_EQ(dir.GetTiffTagWideString(40091), "H\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(dir.ReadTiffTagBytes(347), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_P(TiffHandMade, BitsPerSampleMustAgree) {
    struct TCase {
        std::vector<TEntry> entries;
        bool ok;
        int32_t bits;
    };
    // Without tag 258 the depth is 1, the TIFF default. When the samples differ, as in 5, 6, 5,
    // the reader returns false but still stores the first value.
    const TCase cases[] = {
        {{}, true, 1},
        {{{258, ttShort, 1, b.U16({4})}}, true, 4},
        {{{258, ttShort, 3, b.U16({8, 8, 8})}}, true, 8},
        {{{258, ttShort, 3, b.U16({5, 6, 5})}}, false, 5},
        {{{258, ttShort, 4, b.U16({16, 16, 16, 16})}}, true, 16},
    };
    for (const TCase& c : cases) {
        TTiffBuilder builder(GetParam());
        // The case without entries gets an unrelated width tag, so that the directory is not empty
        // but still lacks tag 258.
        builder.AddIfd(c.entries.empty() ? std::vector<TEntry>{Short(256, 1)} : c.entries);
        Open(builder.Build());
        Pages(0);
        TTIFFVars vars;
        EXPECT_EQ(ReadTiffBitsPerSample(dir, vars), c.ok);
        EXPECT_EQ(vars.BitsPerSample, c.bits);
    }
}

TEST_P(TiffHandMade, ColourMapTakesEightBitLevelsAndNeedsItsFullCount) {
    struct TCase {
        const char* name;
        int32_t bits;
        std::vector<uint32_t> values;
        std::vector<TBGRTriple> expected;  // empty: no map
    };
    // One bit means two entries and so six values; the triples are listed blue, green, red. In the
    // first case the reds are 10 and 20, the greens 30 and 40, the blues 50 and 255, kept as they
    // are since none exceeds 255. In the second, larger values make the whole map 16-bit, so
    // 0x00FF gives 0 and not 255. Two bits would need twelve values, and six are refused.
    const TCase cases[] = {
        {"8-bit levels", 1, {10, 20, 30, 40, 50, 255}, {{50, 30, 10}, {255, 40, 20}}},
        {"16-bit levels", 1, {0x1000, 0xFFFF, 0x2000, 0x00FF, 0x3000, 0x0100}, {{0x30, 0x20, 0x10}, {0x01, 0x00, 0xFF}}},
        {"too few values", 2, {1, 2, 3, 4, 5, 6}, {}},
        {"too many values", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
        {"absurd bits", 31, {1, 2, 3, 4, 5, 6}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTiffBuilder builder(GetParam());
        std::vector<uint8_t> v;
        for (uint32_t x : c.values) builder.Put(v, x, 2);
        builder.AddIfd({{320, ttShort, static_cast<uint32_t>(c.values.size()), v}});
        Open(builder.Build());
        Pages(0);
        TTIFFVars vars;
        // The depth is set directly, as these directories have no tag 258. That also allows 31,
        // where the number of entries would be far beyond what the file holds.
        vars.BitsPerSample = c.bits;
        ReadTiffColorMap(dir, vars);
        EXPECT_EQ(vars.ColorMap, c.expected);
    }
}

TEST_P(TiffHandMade, TransferFunctionHoldsThreeCurvesOrOneForAll) {
    // At one bit a curve has two points, so these two values are one curve, which the reader
    // repeats for the three channels.
    b.AddIfd({{301, ttShort, 2, b.U16({5, 9})}});
    Open(b.Build());
    Pages(0);
    TTIFFVars vars;
    vars.BitsPerSample = 1;
    ReadTiffTransferFunction(dir, vars);
    EXPECT_EQ(vars.TransferFunction, (std::vector<uint16_t>{5, 9, 5, 9, 5, 9}));
    // Two bits need four points per curve, and two values are too few. vars still holds the curves
    // of the first call, so a count of 0 shows that a failed read empties them.
    vars.BitsPerSample = 2;
    ReadTiffTransferFunction(dir, vars);
    EXPECT_EQ(vars.TransferFunctionCount(), 0);
}

TEST_P(TiffHandMade, MetadataBlocksGoToTheParameters) {
    const std::string xmp = "<x:xmpmeta>zarvo</x:xmpmeta>";
    // One IPTC dataset: the marker 0x1C, record 2, dataset 5, a length of 4 and the text. The
    // length has its high byte first in files of either byte order, so the bytes are not passed
    // through the builder.
    const std::vector<uint8_t> iptc = {0x1C, 2, 5, 0, 4, 'T', 'i', 't', 'l'};
    b.AddIfd({{700, ttByte, static_cast<uint32_t>(xmp.size()), std::vector<uint8_t>(xmp.begin(), xmp.end())},
              {33723, ttUndefined, static_cast<uint32_t>(iptc.size()), iptc},
              {34675, ttUndefined, 200000, {1, 2, 3, 4, 5}}});  // a profile that claims more than the stream holds
    Open(b.Build());
    Pages(0);
    TIOParamsVals params;
    ReadTiffXmp(dir, params);
    EXPECT_EQ(params.XMP_INFO, xmp);
    ReadTiffIptc(dir, params);
    ASSERT_EQ(params.IPTC_INFO.GetCount(), 1);
    EXPECT_EQ(params.IPTC_INFO.GetDatasetNumber(0), 5);
    ReadTiffIccProfile(dir, &params);
    EXPECT_FALSE(params.GetInputICCProfile()->IsValid());
}

// A maker note of two entries: one inline, one with values elsewhere in the TIFF that move
// behind the copied table.
std::vector<uint8_t> MakerNote(const TTiffBuilder& b, uint32_t count, uint16_t secondType, uint32_t valueOffset) {
    std::vector<uint8_t> note;
    // The count is written as given while two entries always follow, which lets a caller make a
    // note that claims more entries than it has.
    b.Put(note, count, 2);
    for (uint32_t t : {1u, 2u}) {
        b.Put(note, t, 2);
        b.Put(note, t == 1 ? uint16_t{ttShort} : secondType, 2);
        b.Put(note, t == 1 ? 1 : 6, 4);
        // An entry whose value field is 0 is left out: the inline value is not.
        b.Put(note, t == 1 ? 0x1234 : valueOffset, 4);
    }
    b.Put(note, 0, 4);
    return note;
}

TEST_P(TiffHandMade, MakerNoteIsCopiedWithItsValues) {
    // The builder puts long values in tag order behind the one directory at 8: the maker
    // note first (14 + 24 bytes... laid out below), then the six-byte block.
    const std::vector<uint8_t> block = {'N', 'i', 'k', 'o', 'n', '!'};
    // The header takes 8 bytes and the directory 2 + 24 + 4, so the note starts at 38. It is 30
    // bytes long, which puts the block at 68. The second entry of the note holds that offset,
    // counted from the TIFF header and not from the note.
    const uint32_t noteAt = 8 + 2 + 2 * 12 + 4;
    const uint32_t noteSize = 2 + 2 * 12 + 4;
    b.AddIfd({{37500, ttUndefined, noteSize, MakerNote(b, 2, ttAscii, noteAt + noteSize)},
              {37501, ttUndefined, 6, block}});
    Open(b.Build());
    Pages(0);
    TIETagsHandler handler;
    ReadMakerNoteDirectory(dir, 37500, handler);
    ASSERT_EQ(handler.TagCount(), 2);
    // An entry is 12 bytes long, so this is the second one, with its value field at byte 8. Its
    // tag number is in the low byte first for both parameters: the copied table is little-endian
    // whatever the order of the file. The offset 68 has been rewritten to 26, behind the two count
    // bytes and both entries.
    const uint8_t* second = handler.Table() + 12;
    EXPECT_EQ(second[0], 2);
    uint32_t pos = 0;
    std::memcpy(&pos, second + 8, 4);
    EXPECT_EQ(pos, 2u + 2 * 12);  // the values follow the table
    ASSERT_GE(handler.Stream().Size(), int64_t{pos} + 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(handler.Stream().Memory()) + pos, 6), "Nikon!");
}

TEST_P(TiffHandMade, DamagedMakerNoteLeavesTheHandlerCleared) {
    struct TCase {
        const char* name;
        uint32_t count;
        uint16_t type;
    };
    // Each note is 30 bytes long and damaged in one respect. Three entries, for example, would
    // need 2 + 36 = 38 bytes.
    for (const TCase& c : {TCase{"257 entries", 257, ttAscii}, TCase{"type 13", 2, 13}, TCase{"count beyond data", 3, ttAscii}}) {
        SCOPED_TRACE(c.name);
        TTiffBuilder builder(GetParam());
        builder.AddIfd({{37500, ttUndefined, 30, MakerNote(builder, c.count, c.type, 0)}});
        Open(builder.Build());
        Pages(0);
        TIETagsHandler handler;
        // A valid little-endian note with one entry: tag 1, type 3, count 1, value 5. The length
        // is passed because the data contains nulls. ReloadTags has to follow the write for the
        // tag to be counted, and the count of 1 proves that there is something for the failed read
        // to clear.
        handler.Stream().WriteBuffer("\1\0\1\0\3\0\1\0\0\0\5\0\0\0", 14);  // an old note
        handler.ReloadTags();
        ASSERT_EQ(handler.TagCount(), 1);
        ReadMakerNoteDirectory(dir, 37500, handler);
        EXPECT_EQ(handler.TagCount(), 0);
        EXPECT_EQ(handler.Stream().Size(), 0);
    }
}

// The generator names the runs after the byte-order mark of the file, II for little-endian and MM
// for big-endian, instead of by number.
INSTANTIATE_TEST_SUITE_P(ByteOrders, TiffHandMade, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "II" : "MM"; });

TEST(TiffDottedStrings, RoundTrip) {
    // The length of 4 keeps the two trailing nulls, which a string built from the bare literal
    // would lose; they must appear as ".0.0" and come back as bytes.
    EXPECT_EQ(BytesToDottedString(std::string("\2\2\0\0", 4)), "2.2.0.0");
    EXPECT_EQ(DottedStringToBytes("2.2.0.0"), std::string("\2\2\0\0", 4));
    EXPECT_EQ(DottedStringToBytes(""), "");
}

}  // namespace
