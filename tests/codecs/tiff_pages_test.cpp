// TIFF page counting and the two content tests of format detection, on a 5-page file that
// tiffcp joined (in both byte orders), on camera-like files that tifffile writes at test
// time (tests/codecs/scripts/tiff_detect_fixtures.py: DNG, TIFF/EP, CFA and linear-raw
// first IFDs) and on hand-made damaged headers and chains. Every answer is checked with the
// TIFF at the stream's start and inside a larger stream, with the position checked after.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <tuple>

#include "codecs/tiff/tiff_pages.h"
#include "io/codec_routines.h"
#include "io/format_detect.h"
#include "io/format_registry.h"
#include "io/mem_stream.h"
#include "io/tiff_field_types.h"
#include "platform/streams.h"
#include "tiff_test_util.h"

namespace {

using zt_test::RunRequired;

// The fixtures, made once for the suite.
class TDetectFixtures {
public:
    static const TDetectFixtures& Get() {
        static TDetectFixtures fixtures;
        return fixtures;
    }
    std::vector<uint8_t> Bytes(const std::string& name) const { return ReadFileBytes(fFolder.File(name)); }

private:
    TDetectFixtures() {
        std::string pages;
        for (int i = 1; i <= 5; ++i) {
            const std::string page = fFolder.File("page" + std::to_string(i) + ".tif");
            RunRequired("convert -size " + std::to_string(i + 2) + "x3 xc:red -depth 8 " + Quoted(page));
            pages += " " + Quoted(page);
        }
        RunRequired("tiffcp" + pages + " " + Quoted(fFolder.File("five.tif")));
        RunRequired("tiffcp -B" + pages + " " + Quoted(fFolder.File("five_be.tif")));
        RunRequired("convert -size 8x8 xc:blue " + Quoted(fFolder.File("picture.jpg")));
        RunRequired("/usr/bin/python3 " + Quoted(std::string(ZT_CODECS_SCRIPTS_DIR) + "/tiff_detect_fixtures.py") + " " +
                    Quoted(fFolder.File("")));
    }
    TTestFolder fFolder;
};

// The bytes behind some unrelated bytes, with more after them.
std::vector<uint8_t> Embedded(const std::vector<uint8_t>& bytes, size_t before) {
    std::vector<uint8_t> out(before, 0xA5);
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), 11, 0x5A);
    return out;
}

struct TAnswers {
    int32_t pages;
    bool tiff, raw;
    int32_t detected;
};

// Runs the three routines and the detector with the TIFF at position `before`; each must
// leave the position there.
TAnswers Ask(const std::vector<uint8_t>& tiff, size_t before) {
    const std::vector<uint8_t> bytes = before == 0 ? tiff : Embedded(tiff, before);
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    const auto at = static_cast<int64_t>(before);
    TAnswers a{};
    stream.SetPosition(at);
    a.pages = GetTiffPageCount(stream);
    EXPECT_EQ(stream.Position(), at) << "GetTiffPageCount";
    a.tiff = IsTiffStream(stream);
    EXPECT_EQ(stream.Position(), at) << "IsTiffStream";
    a.raw = IsRawTiffStream(stream);
    EXPECT_EQ(stream.Position(), at) << "IsRawTiffStream";
    a.detected = DetectStreamFormat(stream);
    EXPECT_EQ(stream.Position(), at) << "DetectStreamFormat";
    return a;
}

struct TFileCase {
    const char* file;
    int32_t pages;
    bool tiff, raw;
};

void PrintTo(const TFileCase& c, std::ostream* os) { *os << c.file; }

const TFileCase kFiles[] = {
    {"five.tif", 5, true, false},
    {"five_be.tif", 5, true, false},
    {"picture.jpg", 0, false, false},
    // A DNG's sensor data sits in a sub-IFD: its main chain is the preview alone.
    {"dng.tif", 1, true, true},
    {"cfa.tif", 1, true, true},
    {"linear_raw.tif", 1, true, true},
    {"ep_small.tif", 1, true, true},
    {"ep_small_be.tif", 1, true, true},
    {"ep_large.tif", 1, true, false},
    {"subifd_only.tif", 1, true, false},
};

class TiffDetectFiles : public ::testing::TestWithParam<TFileCase> {};

TEST_P(TiffDetectFiles, AnswerAlikeAtTheStartAndInsideALargerStream) {
    const TFileCase& c = GetParam();
    const std::vector<uint8_t> bytes = TDetectFixtures::Get().Bytes(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    for (size_t before : {size_t{0}, size_t{37}}) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(before));
        const TAnswers a = Ask(bytes, before);
        EXPECT_EQ(a.pages, c.pages);
        EXPECT_EQ(a.tiff, c.tiff);
        EXPECT_EQ(a.raw, c.raw);
        // The detector reports TIFF only for a TIFF that is no camera file.
        EXPECT_EQ(a.detected == ioTIFF, c.tiff && !c.raw) << a.detected;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TiffDetectFiles, ::testing::ValuesIn(kFiles),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

// The routines are the ones the detector reaches through the codec table.
TEST(TiffDetect, RoutinesAreRegistered) {
    const TCodecRoutines& codecs = CodecRoutines();
    EXPECT_EQ(codecs.GetTiffPageCount, &GetTiffPageCount);
    EXPECT_EQ(codecs.IsTiffStream, &IsTiffStream);
    EXPECT_EQ(codecs.IsRawTiffStream, &IsRawTiffStream);
}

// A big-endian header, two bytes (the first one given), then an IFD of ImageWidth and
// ImageLength: the byte after the header is the one the content test looks at.
std::vector<uint8_t> BigEndianWithByte8(uint8_t byte8) {
    std::vector<uint8_t> b = {'M', 'M', 0, 42, 0, 0, 0, 10, byte8, 0, 0, 2};
    for (uint16_t tag : {256, 257}) {
        const std::vector<uint8_t> entry = {uint8_t(tag >> 8), uint8_t(tag), 0, ttShort, 0, 0, 0, 1, 0, 4, 0, 0};
        b.insert(b.end(), entry.begin(), entry.end());
    }
    b.insert(b.end(), 4, 0);
    return b;
}

std::vector<uint8_t> OneIfd(std::vector<uint16_t> tags, bool littleEndian = true) {
    TTiffBuilder b(littleEndian);
    std::vector<TTiffBuilder::TEntry> entries;
    for (uint16_t tag : tags) entries.push_back({tag, ttShort, 1, b.U16({4})});
    b.AddIfd(entries);
    return b.Build();
}

struct THeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool tiff;
};

TEST(TiffDetect, HeaderAndFirstIfdDecideWhatIsATiff) {
    std::vector<uint8_t> farOffset = OneIfd({256, 257});
    farOffset[4] = 0xF0;  // the first IFD lies beyond the stream
    std::vector<uint8_t> wrongOrder = OneIfd({256, 257});
    wrongOrder[0] = 'I', wrongOrder[1] = 'M';
    const THeaderCase cases[] = {
        {"width and length", OneIfd({256, 257}), true},
        {"big endian", OneIfd({256, 257}, false), true},
        {"no ImageLength", OneIfd({256, 258}), false},
        {"no ImageWidth", OneIfd({257, 258}), false},
        {"MM then 0xBA", BigEndianWithByte8(0xBA), false},
        {"MM then 0xBB", BigEndianWithByte8(0xBB), true},
        {"first IFD beyond the end", farOffset, false},
        {"no byte order", wrongOrder, false},
        {"the header alone", {'I', 'I', 42, 0, 8, 0, 0, 0}, false},
        {"nothing", {}, false},
    };
    for (const THeaderCase& c : cases) {
        for (size_t before : {size_t{0}, size_t{5}}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(before));
            EXPECT_EQ(Ask(c.bytes, before).tiff, c.tiff);
        }
    }
}

TEST(TiffDetect, CameraTagsCountOnlyWithTheirTypeAndCount) {
    struct TCase {
        const char* name;
        std::vector<TTiffBuilder::TEntry> extra;
        bool raw;
    };
    TTiffBuilder le(true);
    const std::vector<TTiffBuilder::TEntry> size160 = {{256, ttShort, 1, le.U16({160})}, {257, ttShort, 1, le.U16({120})}};
    const TCase cases[] = {
        {"DNGVersion BYTE x 4", {{50706, ttByte, 4, {1, 4, 0, 0}}}, true},
        {"DNGVersion BYTE x 3", {{50706, ttByte, 3, {1, 4, 0}}}, false},
        {"DNGVersion SHORT x 2", {{50706, ttShort, 2, le.U16({1, 4})}}, false},
        {"Photometric CFA", {{262, ttShort, 1, le.U16({32803})}}, true},
        {"Photometric linear raw", {{262, ttShort, 1, le.U16({34892})}}, true},
        {"Photometric RGB", {{262, ttShort, 1, le.U16({2})}}, false},
        {"Photometric CFA as LONG", {{262, ttLong, 1, le.U32({32803})}}, false},
        {"TIFF/EP without SubIFDs", {{37398, ttByte, 4, {1, 0, 0, 0}}}, false},
        {"SubIFDs and TIFF/EP", {{330, ttLong, 1, le.U32({8})}, {37398, ttByte, 4, {1, 0, 0, 0}}}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TTiffBuilder::TEntry> entries = size160;
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        TTiffBuilder b(true);
        b.AddIfd(entries);
        EXPECT_EQ(Ask(b.Build(), 3).raw, c.raw);
    }
    // A missing size counts as 0, a huge one as huge.
    TTiffBuilder noSize(true);
    noSize.AddIfd({{330, ttLong, 1, le.U32({8})}, {37398, ttByte, 4, {1, 0, 0, 0}}});
    EXPECT_TRUE(Ask(noSize.Build(), 0).raw);
    TTiffBuilder huge(true);
    huge.AddIfd({{256, ttLong, 1, le.U32({0xFFFFFFF0u})},
                 {257, ttShort, 1, le.U16({120})},
                 {330, ttLong, 1, le.U32({8})},
                 {37398, ttByte, 4, {1, 0, 0, 0}}});
    EXPECT_FALSE(Ask(huge.Build(), 0).raw);
    // Below 200 in both directions: 199 is a thumbnail, 200 either way is not.
    for (const auto& [width, length, raw] :
         {std::tuple{199u, 199u, true}, std::tuple{200u, 199u, false}, std::tuple{199u, 200u, false}}) {
        TTiffBuilder b(true);
        b.AddIfd({{256, ttLong, 1, le.U32({width})},
                  {257, ttLong, 1, le.U32({length})},
                  {330, ttLong, 1, le.U32({8})},
                  {37398, ttByte, 4, {1, 0, 0, 0}}});
        EXPECT_EQ(Ask(b.Build(), 0).raw, raw) << width << " x " << length;
    }
}

TEST(TiffDetect, ChainsThatLoopEndTheCount) {
    TTiffBuilder b(true);
    for (int i = 0; i < 3; ++i) b.AddIfd({{256, ttShort, 1, b.U16({4})}, {257, ttShort, 1, b.U16({4})}});
    EXPECT_EQ(Ask(b.Build({1, 2, 0}), 9).pages, 3);  // the last page points back to the first
    EXPECT_EQ(Ask(b.Build({0}), 0).pages, 1);        // the first page points to itself
    EXPECT_EQ(Ask(b.Build({1, 2, 1}), 0).pages, 3);
    const TAnswers looped = Ask(b.Build({1, 2, 0}), 0);
    EXPECT_TRUE(looped.tiff);
    EXPECT_EQ(looped.detected, ioTIFF);
}

// A memory stream whose reads beyond a point raise, as a failing disk does.
class TFailingStream : public TMemoryStream {
public:
    explicit TFailingStream(const std::vector<uint8_t>& bytes, int64_t failFrom) : fFailFrom(failFrom) {
        Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    int64_t Read(void* buffer, int64_t count) override {
        if (Position() + count > fFailFrom) throw std::runtime_error("read error");
        return TMemoryStream::Read(buffer, count);
    }

private:
    int64_t fFailFrom;
};

TEST(TiffDetect, PositionIsKeptWhenAReadRaises) {
    const std::vector<uint8_t> bytes = Embedded(TDetectFixtures::Get().Bytes("five.tif"), 20);
    using TRoutine = int32_t (*)(TStream&);
    const TRoutine routines[] = {
        [](TStream& s) { return GetTiffPageCount(s); },
        [](TStream& s) { return int32_t{IsTiffStream(s)}; },
        [](TStream& s) { return int32_t{IsRawTiffStream(s)}; },
    };
    for (TRoutine routine : routines) {
        TFailingStream stream(bytes, 30);
        stream.SetPosition(20);
        EXPECT_THROW(routine(stream), std::runtime_error);
        EXPECT_EQ(stream.Position(), 20);
    }
}

}  // namespace
