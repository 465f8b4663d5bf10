// ICC profiles and the row converter. Transforms are checked against Little CMS's own
// colour calculator (transicc), which computes in floating point from the same profile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "io/icc.h"
#include "io/io_params.h"
#include "platform/streams.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/imaging/temp_folder.h"
#include "tests/io/icc_fixtures.h"

namespace {

using namespace icc_fixtures;

// The profiles of these tests, made once and kept in files for the calculator too.
struct TProfiles {
    // Members are initialised in declaration order, so the folder has to stay first: the path
    // members below call folder.File while they are being built.
    TTestFolder folder;
    std::vector<uint8_t> wide = WideRGBProfile(), cmyk = CMYKProfile(), gray = Gray22Profile(), lab = LabProfile();
    std::string widePath = folder.File("wide.icc"), cmykPath = folder.File("cmyk.icc"),
                grayPath = folder.File("gray.icc"), labPath = folder.File("lab.icc");
    // By the time the body runs, all four profiles and paths exist, so it just writes each profile
    // to its file. The tests load the bytes from memory while transicc reads the same bytes from
    // disk, so both sides work from identical profiles.
    TProfiles() {
        WriteFileBytes(widePath, wide);
        WriteFileBytes(cmykPath, cmyk);
        WriteFileBytes(grayPath, gray);
        WriteFileBytes(labPath, lab);
    }
};

// The static local is built on the first call and then shared by every test, which saves remaking
// the CMYK tables each time. Tests get a const reference and copy the bytes before damaging them.
const TProfiles& Profiles() {
    static const TProfiles profiles;
    return profiles;
}

void Load(TIEICC& icc, const std::vector<uint8_t>& bytes) {
    icc.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// transicc's answer for each input line (perceptual intent), its numbers as read.
std::vector<std::vector<double>> Calculator(const std::string& args, const std::string& lines) {
    // Each call overwrites the same input file. That works because the command's whole output is
    // collected before the function returns.
    const std::string input = Profiles().folder.File("input.txt");
    WriteFileBytes(input, std::vector<uint8_t>(lines.begin(), lines.end()));
    // The -n switch asks for terse output, bare numbers that can be parsed without stripping
    // channel names.
    const std::vector<uint8_t> out = CommandOutput("transicc -n -t0 " + args + " < " + Quoted(input));
    std::vector<std::vector<double>> rows;
    std::istringstream text(std::string(out.begin(), out.end()));
    // Lines that yield no number are dropped, so the row count equals the count of converted
    // colours and callers can use it as their pixel count.
    for (std::string line; std::getline(text, line);) {
        std::istringstream numbers(line);
        std::vector<double> row;
        // Reading a line stops at the first thing that is not a number; what came before it is
        // kept.
        for (double v; numbers >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

// The byte the converter gives for a channel the calculator puts at v on a scale of 0..top:
// the high byte of the 16-bit value.
int HighByte(double v, double top) {
    // For v = 18.132296 and top = 255 the 16-bit value is 4660, or 0x1234, and dividing by 256
    // gives 18.2, so the byte is 18. The full scale gives 65535 / 256 = 255.99 and floors to 255.
    // The clamp covers calculator results slightly outside the scale.
    return std::clamp(static_cast<int>(std::floor(v * 65535.0 / top / 256.0)), 0, 255);
}

// Gives the null a type, so the ConvertColorRow calls below say plainly that they pass no
// parameters and hence no profile.
TIOParamsVals* NoParams() { return nullptr; }

// Sets the global ApplyICCOnLoad switch for one scope. The destructor puts the former value back
// even when a failed ASSERT returns early, so one test cannot change the next, and nested scopes
// unwind in the right order.
class ApplyICCScope {
public:
    explicit ApplyICCScope(bool on) : fSaved(ApplyICCOnLoad) { ApplyICCOnLoad = on; }
    ~ApplyICCScope() { ApplyICCOnLoad = fSaved; }

private:
    bool fSaved;
};

}  // namespace

// ---- transforms against the calculator ----

struct TTransformCase {
    const char* name;
    const std::vector<uint8_t>* source;  // null: sRGB
    const std::vector<uint8_t>* target;  // null: sRGB
    TIEColorLayout inLayout;
    TIEColorLayout outLayout;
    // Pixels in inLayout byte order. Their number is not stored here: the test takes it from the
    // calculator's answer, so the row must hold one pixel for each line of calculatorInput.
    std::vector<uint8_t> row;
    std::string calculatorArgs;  // the profiles
    // One colour per line in the profile's own channel order and scale, whatever the byte order of
    // the row. The BGR case therefore stores 90, 200, 12 but asks the calculator for 12 200 90.
    std::string calculatorInput;
    double top;  // the calculator's output scale
    // The largest difference accepted per output byte; one step allows for rounding between the
    // floating-point calculator and the row transform.
    int tolerance = 1;
};

// Converts each row with TIEICC::Transform and compares it byte by byte with what transicc
// computes for the same colours, so the expected values do not come from the code under test.
TEST(IccTransform, MatchesTheLittleCMSCalculator) {
    const TProfiles& p = Profiles();
    // The quotes around *sRGB keep the shell from treating the asterisk as a file pattern; the
    // name selects transicc's built-in sRGB profile.
    const std::string wide = " -i" + Quoted(p.widePath) + " -o'*sRGB'";
    // Calculator inputs are the stored values rescaled. The 16-bit value 0x1234 is 4660, and 4660
    // / 257 = 18.132296 on the 0..255 scale; 0x8000 gives 32768 / 257 = 127.501946. A Lab
    // lightness byte of 128 becomes 128 x 100 / 255 = 50.196078, and an ink of 55 becomes 55 x 100
    // / 255 = 21.568627 percent.
    const std::vector<TTransformCase> cases = {
        {"RGB bytes", &p.wide, nullptr, iclRGB, iclBGR, {0, 0, 0, 255, 255, 255, 255, 0, 0, 12, 200, 90, 128, 64, 250},
         wide, "0 0 0\n255 255 255\n255 0 0\n12 200 90\n128 64 250\n", 255},
        {"BGR bytes", &p.wide, nullptr, iclBGR, iclBGR, {90, 200, 12, 250, 64, 128}, wide,
         "12 200 90\n128 64 250\n", 255},
        {"RGB48 little-endian", &p.wide, nullptr, iclRGB48, iclBGR, {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80},
         wide, "18.132296 255 127.501946\n", 255},
        {"RGB48 big-endian", &p.wide, nullptr, iclRGB48BigEndian, iclBGR, {0x12, 0x34, 0xFF, 0xFF, 0x80, 0x00},
         wide, "18.132296 255 127.501946\n", 255},
        // Stored CMYK is 255 - ink: 255, 0, 128, 200 are inks 0, 255, 127, 55 (the calculator's
        // inks are in percent).
        {"inverted CMYK", &p.cmyk, nullptr, iclCMYKInverted, iclBGR, {255, 0, 128, 200, 255, 255, 255, 255, 0, 0, 0, 0},
         "-i" + Quoted(p.cmykPath) + " -o'*sRGB'", "0 100 49.803922 21.568627\n0 0 0 0\n100 100 100 100\n", 255},
        {"gray", &p.gray, nullptr, iclGray, iclBGR, {0, 128, 255}, "-i" + Quoted(p.grayPath) + " -o'*sRGB'",
         "0\n128\n255\n", 255},
        // a and b are signed bytes: -40 is 0xD8.
        {"CIELab", &p.lab, nullptr, iclCIELab, iclBGR, {128, 0xD8, 30, 200, 20, 0xEC},
         "-i" + Quoted(p.labPath) + " -o'*sRGB'", "50.196078 -40 30\n78.431373 20 -20\n", 255,
         3},  // the transform samples the curved Lab to RGB mapping on a grid
    };
    for (const TTransformCase& c : cases) {
        SCOPED_TRACE(c.name);
        TIEICC source, target;
        Load(source, *c.source);
        target.LoadSRGB();
        ASSERT_TRUE(source.IsValid());
        const int channels = c.outLayout == iclCMYKInverted ? 4 : 3;
        const std::vector<std::vector<double>> expected = Calculator(c.calculatorArgs, c.calculatorInput);
        const int n = static_cast<int>(expected.size());
        // Without this check an empty answer would make the comparison loop run zero times and the
        // case would pass without testing anything.
        ASSERT_GT(n, 0) << "transicc gave nothing";
        const std::vector<uint8_t> rowBefore = c.row;
        // The buffer has exactly the size of n output pixels, so a memory checker can notice a
        // write beyond them, and the fill value makes bytes that were never written stand out.
        std::vector<uint8_t> out(static_cast<size_t>(channels * n), 0xAA);
        ASSERT_TRUE(source.Transform(target, c.inLayout, n, out.data(), c.row.data(), 0, 0, c.outLayout));
        EXPECT_EQ(c.row, rowBefore) << "the source row is only read";
        for (int i = 0; i < n; ++i) {
            // An ASSERT rather than an EXPECT, because the comparison below indexes three numbers
            // in this row.
            ASSERT_EQ(expected[i].size(), 3u);
            // Blue, green, red from the calculator's red, green, blue.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(out[3 * i + ch], HighByte(expected[i][2 - ch], c.top), c.tolerance) << "pixel " << i << " byte " << ch;
        }
    }
}

// The opposite direction, into the printer profile's ink tables. The layout stores 255 minus the
// ink, so the calculator's percentages are turned into bytes and then inverted: 0 percent gives
// 255 and 100 percent gives 0.
TEST(IccTransform, RGBToAPrinterProfileGivesStoredCMYK) {
    const TProfiles& p = Profiles();
    TIEICC srgb, printer;
    srgb.LoadSRGB();
    Load(printer, p.cmyk);
    // Pixels are blue first, so 40, 160, 20 is red 20, green 160, blue 40, which is how the
    // calculator's third line spells it.
    const uint8_t bgr[] = {0, 0, 255, 255, 255, 255, 40, 160, 20};  // red, white, a green
    const auto expected = Calculator("-i'*sRGB' -o" + Quoted(p.cmykPath), "255 0 0\n255 255 255\n20 160 40\n");
    ASSERT_EQ(expected.size(), 3u);
    uint8_t out[12];
    ASSERT_TRUE(srgb.Transform(printer, iclBGR, 3, out, bgr, 0, 0, iclCMYKInverted));
    for (int i = 0; i < 3; ++i)
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(out[4 * i + ch], 255 - HighByte(expected[i][ch], 100), 1) << "pixel " << i << " ink " << ch;
}

// A refused pair has to return false, keep no transform and write nothing. The same source objects
// serve several cases, so a transform left over from one case would also show up in the next.
TEST(IccTransform, RefusesPairsItCannotConvertAndLeavesTheRowAlone) {
    const TProfiles& p = Profiles();
    TIEICC wide, cmyk, srgb, empty;
    Load(wide, p.wide);
    Load(cmyk, p.cmyk);
    srgb.LoadSRGB();
    struct TCase {
        const char* name;
        TIEICC* source;
        TIEICC* target;
        TIEColorLayout in, out;
    } cases[] = {
        {"RGB profile on CMYK pixels", &wide, &srgb, iclCMYKInverted, iclBGR},
        {"CMYK profile on RGB pixels", &cmyk, &srgb, iclBGR, iclBGR},
        {"gray output", &wide, &srgb, iclBGR, iclGray},
        {"CIELab output", &wide, &srgb, iclBGR, iclCIELab},
        {"reserved plain CMYK", &cmyk, &srgb, iclCMYK, iclBGR},
        {"layout past the table", &wide, &srgb, static_cast<TIEColorLayout>(9), iclBGR},
        {"CMYK output toward sRGB", &wide, &srgb, iclBGR, iclCMYKInverted},
        {"target without a profile", &wide, &empty, iclBGR, iclBGR},
        {"source without a profile", &empty, &srgb, iclBGR, iclBGR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two pixels at four bytes each, enough for the CMYK layouts on either side; the
        // three-byte cases use the first six.
        uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t dest[8];
        std::memset(dest, 0x5A, sizeof dest);
        EXPECT_FALSE(c.source->Transform(*c.target, c.in, 2, dest, src, 0, 0, c.out));
        EXPECT_FALSE(c.source->HasTransform());
        for (uint8_t b : dest) EXPECT_EQ(b, 0x5A);
        // With no transform held there is nothing to release, so this call must not mark the
        // profile as applied. ConvertColorRow would otherwise stop using a profile that never
        // converted a pixel.
        c.source->FreeTransform();
        EXPECT_FALSE(c.source->Applied()) << "no transform was used";
    }
}

// Transform keeps what it built for later rows, so a change of target or of either layout must
// lead to a rebuild. The test alternates targets on one source object and compares results to
// catch a stale transform.
TEST(IccTransform, CachedTransformFollowsItsDestinationAndLayouts) {
    const TProfiles& p = Profiles();
    TIEICC wide, srgb, printer;
    Load(wide, p.wide);
    srgb.LoadSRGB();
    Load(printer, p.cmyk);
    const uint8_t green[3] = {0, 200, 0};
    uint8_t toSRGB[4], toPrinter[4], again[3];
    ASSERT_TRUE(srgb.Transform(srgb, iclBGR, 1, toSRGB, green, 0, 0, iclBGR));
    EXPECT_EQ(toSRGB[1], 200);  // sRGB onto itself
    // Same source, other destination and output layout: a new transform, not the cached one.
    ASSERT_TRUE(srgb.Transform(printer, iclBGR, 1, toPrinter, green, 0, 0, iclCMYKInverted));
    // The stored byte is 255 minus the ink, so a value below 200 means more than 55 of 255 cyan.
    EXPECT_LT(toPrinter[0], 200) << "a green takes cyan ink";
    ASSERT_TRUE(srgb.Transform(srgb, iclBGR, 1, again, green, 0, 0, iclBGR));
    EXPECT_EQ(std::vector<uint8_t>(again, again + 3), std::vector<uint8_t>(toSRGB, toSRGB + 3));
    // The input layout is part of the key: RGB order after BGR order.
    const uint8_t rgb[3] = {200, 0, 0};
    // The value 200 is red here because it comes first in RGB order, and it must land in byte 2 of
    // the BGR result. A transform left over from the BGR input would put it in byte 0 instead.
    ASSERT_TRUE(srgb.Transform(srgb, iclRGB, 1, again, rgb, 0, 0, iclBGR));
    EXPECT_EQ(again[2], 200);
    EXPECT_EQ(again[0], 0);
    // Swapping one cached transform for another must not count as finishing a picture;
    // FreeTransform is the step that sets the applied mark.
    EXPECT_FALSE(srgb.Applied()) << "a replaced transform was not released";
}

// Walks through the life of a profile: loaded, transform built, used, released, cleared. Applied
// becomes true when an existing transform is released, while the profile itself stays valid until
// Clear.
TEST(IccTransform, AppliedOnceReleasedAndClearedWithTheProfile) {
    TIEICC srgb, target;
    srgb.LoadSRGB();
    target.LoadSRGB();
    EXPECT_FALSE(srgb.HasTransform());
    srgb.FreeTransform();
    EXPECT_FALSE(srgb.Applied());
    uint8_t px[3] = {1, 2, 3};
    // A count of zero with null rows lets a caller find out whether the pair is convertible before
    // it has any pixels.
    ASSERT_TRUE(srgb.Transform(target, iclBGR, 0, nullptr, nullptr, 0, 0, iclBGR));  // builds only
    EXPECT_TRUE(srgb.HasTransform());
    ASSERT_TRUE(srgb.Transform(target, iclBGR, 1, px, px, 0, 0, iclBGR));  // in place
    EXPECT_EQ(px[2], 3);
    srgb.FreeTransform();
    EXPECT_FALSE(srgb.HasTransform());
    EXPECT_TRUE(srgb.Applied());
    EXPECT_TRUE(srgb.IsValid());
    srgb.Clear();
    EXPECT_FALSE(srgb.Applied());
    EXPECT_FALSE(srgb.IsValid());
}

// ---- the row converter ----

TEST(ConvertColorRow, ArithmeticConversions) {
    // Switching profiles off pins these cases to the plain formulas, whatever value the global
    // switch had before.
    ApplyICCScope off(false);
    // Expected values follow from integer arithmetic. Gray is (1050 + 7100 + 1600) / 100 = 97. For
    // red 100, green 50, blue 0, K is the largest channel, 100, and each other ink is channel x
    // 255 / K, so M is 50 x 255 / 100 = 127 after truncation.
    struct TCase {
        const char* name;
        TIEColorLayout in, out;
        std::vector<uint8_t> src, expected;
    } cases[] = {
        {"RGB to BGR", iclRGB, iclBGR, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"BGR to BGR", iclBGR, iclBGR, {1, 2, 3}, {1, 2, 3}},
        // Stored C 255, M 0, Y 128, K 255 is red 255, green 0, blue 128.
        {"inverted CMYK to BGR", iclCMYKInverted, iclBGR, {255, 0, 128, 255, 255, 255, 255, 0}, {128, 0, 255, 0, 0, 0}},
        // Red 100, green 50, blue 0 is C 255, M 127, Y 0, K 100; black is K 1.
        {"BGR to inverted CMYK", iclBGR, iclCMYKInverted, {0, 50, 100, 0, 0, 0}, {255, 127, 0, 100, 0, 0, 0, 1}},
        {"BGR to gray", iclBGR, iclGray, {200, 100, 50, 255, 255, 255}, {(50 * 21 + 100 * 71 + 200 * 8) / 100, 255}},
        {"RGB48 to BGR", iclRGB48, iclBGR, {0x34, 0x12, 0xFF, 0xAB, 0x00, 0x80}, {0x80, 0xAB, 0x12}},
        {"RGB48 big-endian to BGR", iclRGB48BigEndian, iclBGR, {0x12, 0x34, 0xAB, 0xFF, 0x80, 0x00}, {0x80, 0xAB, 0x12}},
        // JFIF: red = 128 + 1.402 x 127 limited to 255, green = 128 - 0.71414 x 127 = 37.3.
        {"YCbCr to BGR", iclYCbCr, iclBGR, {128, 128, 255, 0, 128, 128}, {128, 37, 255, 0, 0, 0}},
        {"CIELab to BGR", iclCIELab, iclBGR, {255, 0, 0, 0, 0, 0}, {255, 255, 255, 0, 0, 0}},
        {"BGR to CIELab", iclBGR, iclCIELab, {255, 255, 255}, {255, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> dest(c.expected.size(), 0xEE);
        // Source pixels take four bytes for inverted CMYK, six for the 16-bit layouts and three
        // otherwise. The range test relies on the RGB48 values being neighbours in the enum, and a
        // one-byte gray source would need its own branch here.
        const int n = static_cast<int>(c.src.size() / (c.in == iclCMYKInverted ? 4 : c.in >= iclRGB48 && c.in <= iclRGB48BigEndian ? 6 : 3));
        ConvertColorRow(c.src.data(), c.in, dest.data(), NoParams(), n, c.out);
        EXPECT_EQ(dest, c.expected);
    }
    // Pairs without a conversion leave the destination as it was.
    const uint8_t gray[2] = {10, 20};
    uint8_t dest[6] = {9, 9, 9, 9, 9, 9};
    ConvertColorRow(gray, iclGray, dest, NoParams(), 2, iclBGR);
    ConvertColorRow(gray, iclCMYKInverted, dest, NoParams(), 1, iclCIELab);
    for (uint8_t b : dest) EXPECT_EQ(b, 9);
}

// Follows the rules by which a row conversion picks between plain channel swapping and a profile:
// the switch, the applied mark, a transform already under way, and the order of embedded and
// default profiles.
TEST(ConvertColorRow, AppliesTheInputProfileOnlyWhileSwitchedOnAndNotYetApplied) {
    const TProfiles& p = Profiles();
    const uint8_t rgb[3] = {12, 200, 90};
    uint8_t arithmetic[3], managed[3];
    arithmetic[0] = 90, arithmetic[1] = 200, arithmetic[2] = 12;
    TIEICC wide, srgb;
    Load(wide, p.wide);
    srgb.LoadSRGB();
    // The reference result comes straight from the row transform, so the checks below test the
    // choice of path and not the colour arithmetic.
    ASSERT_TRUE(wide.Transform(srgb, iclRGB, 1, managed, rgb, 0, 0, iclBGR));
    wide.Clear();
    // If the managed and the plain result were equal, none of the later comparisons could tell
    // which path was taken.
    ASSERT_NE(std::vector<uint8_t>(managed, managed + 3), std::vector<uint8_t>(arithmetic, arithmetic + 3));

    // Each call converts the same RGB pixel into a fresh buffer, so differences between calls come
    // from the state held in params and from the global switch.
    const auto convert = [&](TIOParamsVals* params) {
        std::vector<uint8_t> out(3, 0);
        ConvertColorRow(rgb, iclRGB, out.data(), params, 1, iclBGR);
        return out;
    };
    const std::vector<uint8_t> plain(arithmetic, arithmetic + 3), converted(managed, managed + 3);

    TIOParamsVals params;
    Load(*params.GetInputICCProfile(), p.wide);
    {
        ApplyICCScope off(false);
        EXPECT_EQ(convert(&params), plain) << "switch off: the file's pixels stay as they are";
        EXPECT_TRUE(params.INPUTICCPROFILE()->IsValid()) << "and the profile stays with the picture";
    }
    // Created after the inner scope has ended, so it saves the original value of the switch and
    // stays in force for the rest of the test.
    ApplyICCScope on(true);
    EXPECT_EQ(convert(nullptr), plain) << "no parameters, no profile";
    EXPECT_EQ(convert(&params), converted);
    // The reader releases the transform at the end of the picture: the profile is applied.
    params.INPUTICCPROFILE()->FreeTransform();
    EXPECT_EQ(convert(&params), plain);

    // A picture under way when the switch goes off keeps its transform to its last row.
    Load(*params.GetInputICCProfile(), p.wide);
    // Loading the profile again starts a new picture: the applied mark from the previous one is
    // gone and the row is converted once more.
    EXPECT_EQ(convert(&params), converted);
    {
        ApplyICCScope off(false);
        EXPECT_EQ(convert(&params), converted);
        // Once the transform is released with the switch off, nothing starts a new one and the
        // rows come out plain.
        params.INPUTICCPROFILE()->FreeTransform();
        EXPECT_EQ(convert(&params), plain);
    }

    // Without an embedded profile, or with one the library refuses, the default input
    // profile takes its place.
    TIOParamsVals withDefault;
    Load(*withDefault.GetDefaultInputICCProfile(), p.wide);
    EXPECT_EQ(convert(&withDefault), converted);
    // The first four bytes are the big-endian size field of an ICC header: 1 x 256 + 44 = 300,
    // which matches the array. The rest is zero, so the rejection has to come from something other
    // than a wrong length.
    const uint8_t garbage[300] = {0, 0, 1, 44};
    withDefault.DEFAULTINPUTICCPROFILE()->FreeTransform();
    // The default profile was just released and so counts as applied; it must be loaded again
    // before it can stand in for the refused embedded one.
    Load(*withDefault.GetDefaultInputICCProfile(), p.wide);
    withDefault.GetInputICCProfile()->LoadFromBuffer(garbage, sizeof garbage);
    EXPECT_EQ(convert(&withDefault), converted);
    // A valid embedded profile wins over the default one.
    withDefault.DEFAULTINPUTICCPROFILE()->FreeTransform();
    Load(*withDefault.GetDefaultInputICCProfile(), p.wide);
    withDefault.GetInputICCProfile()->LoadSRGB();
    // The embedded sRGB profile leaves the colours as they are, while the wide default would have
    // changed them, so a plain result shows that the embedded profile was chosen.
    EXPECT_EQ(convert(&withDefault), plain);
}

TEST(ConvertColorRow, EmbeddedCMYKProfileConvertsCMYKRowsAndAMismatchFallsBack) {
    const TProfiles& p = Profiles();
    ApplyICCScope on(true);
    const uint8_t cmyk[8] = {255, 0, 128, 200, 10, 20, 30, 40};
    TIOParamsVals params;
    Load(*params.GetInputICCProfile(), p.cmyk);
    // The second pixel stores 10, 20, 30, 40, which are inks 245, 235, 225, 215; 245 x 100 / 255
    // gives the 96.078431 percent passed to the calculator.
    const auto expected = Calculator("-i" + Quoted(p.cmykPath) + " -o'*sRGB'",
                                     "0 100 49.803922 21.568627\n96.078431 92.156863 88.235294 84.313725\n");
    ASSERT_EQ(expected.size(), 2u);
    uint8_t out[6];
    ConvertColorRowProc(cmyk, iclCMYKInverted, out, &params, 2, iclBGR);
    for (int i = 0; i < 2; ++i)
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out[3 * i + ch], HighByte(expected[i][2 - ch], 255), 1);

    // An RGB profile inside a CMYK file: the arithmetic conversion, row after row.
    TIOParamsVals mismatch;
    Load(*mismatch.GetInputICCProfile(), p.wide);
    // Several rows, because the failed attempt on the first one must not leave a state that
    // changes the rows after it.
    for (int row = 0; row < 3; ++row) {
        ConvertColorRow(cmyk, iclCMYKInverted, out, &mismatch, 1, iclBGR);
        EXPECT_EQ(out[2], 200);  // red = C x K / 255
        // Blue is Y x K / 255 in whole numbers: 128 x 200 / 255 = 100.
        EXPECT_EQ(out[0], 128 * 200 / 255);
    }
}

// ---- whole bitmaps ----

TEST(IccConvertBitmap, CMYKPictureBecomesRGBKeepingItsAlpha) {
    const TProfiles& p = Profiles();
    for (const int64_t threshold : {int64_t{-1}, int64_t{0}}) {  // memory, then temporary file
        SCOPED_TRACE(threshold);
        TPrivateTempFolder folder;
        // Held by pointer so that it exists in the second pass alone. Locals are destroyed in
        // reverse order: the bitmap goes first, then the threshold is restored, then the folder
        // goes.
        std::unique_ptr<TFileThresholdScope> fileRows;
        if (threshold == 0) fileRows = std::make_unique<TFileThresholdScope>(0);
        TIEBitmap bitmap(3, 2, ieCMYK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Cyan varies with x (30, 70, 110) and magenta with y (200, 150), so swapped
                // columns or rows would show in the comparison.
                const uint8_t px[4] = {static_cast<uint8_t>(40 * x + 30), static_cast<uint8_t>(200 - 50 * y), 128, 230};
                std::memcpy(bitmap.GetScanline(y) + 4 * x, px, 4);
            }
        // One marked alpha value in the last pixel of the last row shows whether the alpha channel
        // survives the change of pixel format.
        bitmap.AlphaChannel()->GetScanline(1)[2] = 77;
        TIEICC printer, srgb;
        Load(printer, p.cmyk);
        srgb.LoadSRGB();
        // The expected rows: the same profile through the row transform.
        std::vector<uint8_t> expected[2];
        for (int y = 0; y < 2; ++y) {
            expected[y].resize(9);
            // The row is copied out first, twelve bytes for three CMYK pixels, so computing the
            // expected values does not touch the bitmap.
            const std::vector<uint8_t> row(bitmap.GetScanline(y), bitmap.GetScanline(y) + 12);
            ASSERT_TRUE(printer.Transform(srgb, iclCMYKInverted, 3, expected[y].data(), row.data(), 0, 0, iclBGR));
        }
        // Clearing and reloading drops the transform built for the expected rows, so ConvertBitmap
        // has to build its own and the Applied check below reflects its work alone.
        printer.Clear();
        Load(printer, p.cmyk);
        ASSERT_TRUE(printer.ConvertBitmap(bitmap, ie24RGB, srgb));
        EXPECT_EQ(bitmap.PixelFormat(), ie24RGB);
        EXPECT_TRUE(printer.Applied());
        // ConvertBitmap releases its transform at the end, which is what leaves the profile marked
        // as applied.
        EXPECT_FALSE(printer.HasTransform());
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(std::vector<uint8_t>(bitmap.GetScanline(y), bitmap.GetScanline(y) + 9), expected[y]) << "row " << y;
        ASSERT_TRUE(bitmap.HasAlphaChannel());
        EXPECT_EQ(bitmap.AlphaChannel()->GetScanline(1)[2], 77);
    }
}

TEST(IccConvertBitmap, RefusedConversionsLeaveThePictureUnchanged) {
    const TProfiles& p = Profiles();
    TIEICC wide, srgb;
    Load(wide, p.wide);
    srgb.LoadSRGB();
    struct TCase {
        const char* name;
        TIEPixelKind from, to;
    } cases[] = {
        {"1 bit", ie1g, ie24RGB},           {"palette", ie8p, ie24RGB},
        {"to 1 bit", ie24RGB, ie1g},        {"to 32 bits", ie24RGB, ie32bgrx},
        {"CMYK under an RGB profile", ieCMYK, ie24RGB},
        {"to gray, which no transform writes", ie24RGB, ie8g},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TIEBitmap bitmap(4, 3, c.from);
        // Marks a whole row with a known byte; together with the format and width checks it
        // reveals a bitmap that was reallocated or partly converted before the refusal.
        std::memset(bitmap.GetScanline(1), 0x3C, static_cast<size_t>(bitmap.GetRowLen()));
        EXPECT_FALSE(wide.ConvertBitmap(bitmap, c.to, srgb));
        EXPECT_EQ(bitmap.PixelFormat(), c.from);
        EXPECT_EQ(bitmap.Width(), 4);
        EXPECT_EQ(bitmap.GetScanline(1)[0], 0x3C);
        EXPECT_FALSE(wide.Applied());
    }
}

// ---- profile bytes ----

namespace {
// ICC files store their numbers with the most significant byte first. The caller must make sure
// that four bytes exist at the position.
void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    bytes[at] = static_cast<uint8_t>(v >> 24);
    bytes[at + 1] = static_cast<uint8_t>(v >> 16);
    bytes[at + 2] = static_cast<uint8_t>(v >> 8);
    bytes[at + 3] = static_cast<uint8_t>(v);
}

// Offset and size of the tag with this signature in the tag table; false when absent.
bool FindTag(const std::vector<uint8_t>& bytes, const char* signature, size_t& entry) {
    // The tag count follows the 128-byte header. Each table entry then takes twelve bytes, four
    // each for signature, offset and size, so entry 2 starts at 132 + 24 = 156.
    const uint32_t count = (bytes[128] << 24) | (bytes[129] << 16) | (bytes[130] << 8) | bytes[131];
    for (uint32_t i = 0; i < count; ++i) {
        entry = 132 + 12 * i;
        if (std::memcmp(bytes.data() + entry, signature, 4) == 0) return true;
    }
    // On failure entry holds the last position looked at, so callers have to check the result
    // before using it.
    return false;
}
}  // namespace

TEST(IccInfoTags, DescriptionAndCopyrightOfAVersion2Profile) {
    TIEICC icc;
    Load(icc, Profiles().wide);
    ASSERT_TRUE(icc.IsValid());
    EXPECT_EQ(icc.Description(), "Wide test RGB");
    EXPECT_EQ(icc.Copyright(), "No copyright, use freely");
    TIEICC copy;
    // Reads the texts from the copy as well, which shows that Assign carries over what Description
    // needs.
    copy.Assign(icc);
    EXPECT_EQ(copy.Description(), "Wide test RGB");
    icc.Clear();
    EXPECT_EQ(icc.Description(), "");
    EXPECT_EQ(icc.Copyright(), "");
}

TEST(IccInfoTags, ForgedTagTablesAreReadWithinTheProfile) {
    const std::vector<uint8_t>& good = Profiles().wide;
    // These are positions of entries in the tag table, not of the text itself: the offset field
    // lies at +4 and the size field at +8, which is where the forgeries write.
    size_t desc = 0, cprt = 0;
    ASSERT_TRUE(FindTag(good, "desc", desc));
    ASSERT_TRUE(FindTag(good, "cprt", cprt));
    const auto descOffset = [&](const std::vector<uint8_t>& b) {
        return static_cast<size_t>((b[desc + 4] << 24) | (b[desc + 5] << 16) | (b[desc + 6] << 8) | b[desc + 7]);
    };
    struct TCase {
        const char* name;
        // Captureless lambdas convert to this plain function pointer; each one alters a private
        // copy of the good profile in place.
        void (*forge)(std::vector<uint8_t>&, size_t desc, size_t cprt, size_t descAt);
        const char* description;  // what is read from the forged bytes; null: anything
    } cases[] = {
        {"tag count above 1000", [](std::vector<uint8_t>& b, size_t, size_t, size_t) { PutBigEndian(b, 128, 1001); }, ""},
        {"negative tag count", [](std::vector<uint8_t>& b, size_t, size_t, size_t) { PutBigEndian(b, 128, 0x80000000u); }, ""},
        {"tag table past the end",
         [](std::vector<uint8_t>& b, size_t, size_t, size_t) { PutBigEndian(b, 128, static_cast<uint32_t>(b.size() / 12)); },
         nullptr},
        {"tag running past the end",
         [](std::vector<uint8_t>& b, size_t d, size_t, size_t) {
             // The tag starts 20 bytes before the end and claims 100, so it would run 80 bytes
             // past the profile.
             PutBigEndian(b, d + 4, static_cast<uint32_t>(b.size() - 20));
             PutBigEndian(b, d + 8, 100);
         },
         ""},
        {"negative offset", [](std::vector<uint8_t>& b, size_t d, size_t, size_t) { PutBigEndian(b, d + 4, 0xFFFFFFF0u); }, ""},
        {"text without its zero, at the very end",
         [](std::vector<uint8_t>& b, size_t d, size_t, size_t) {
             // Appends a version 2 text tag of 17 bytes: signature, four reserved bytes, a length
             // of 5 and five letters with no zero after them. The table entry is pointed at it and
             // the size in the header is raised to match, so the text ends exactly where the
             // profile does.
             const size_t at = b.size();
             b.insert(b.end(), {'d', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 5, 'A', 'B', 'C', 'D', 'E'});
             PutBigEndian(b, d + 4, static_cast<uint32_t>(at));
             PutBigEndian(b, d + 8, 17);
             PutBigEndian(b, 0, static_cast<uint32_t>(b.size()));
         },
         "ABCDE"},
        {"tag shorter than its text offset",
         [](std::vector<uint8_t>& b, size_t d, size_t, size_t) { PutBigEndian(b, d + 8, 4); }, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.forge(bytes, desc, cprt, descOffset(good));
        TIEICC icc;
        Load(icc, bytes);  // must not read past the copy it keeps
        // For a null description, loading without a bad read is the whole check.
        if (c.description != nullptr) {
            EXPECT_EQ(icc.Description(), c.description);
        }
    }
}

TEST(IccProfileBytes, TruncatedAndDamagedProfilesNeverCrash) {
    // Every cut of each profile, then random damage: opening, reading the tags and
    // converting a row must stay within the bytes (the sanitizer build checks the reads).
    const TProfiles& p = Profiles();
    TIEICC srgb;
    srgb.LoadSRGB();
    // Twelve bytes are three pixels of the widest layout tried, four-byte CMYK; the BGR output
    // needs nine.
    const uint8_t row[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    uint8_t out[12];
    const auto exercise = [&](const std::vector<uint8_t>& bytes) {
        TIEICC icc;
        icc.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        if (!icc.IsValid()) return false;
        // The results are ignored on purpose: a profile cannot suit all three layouts, and a
        // refusal is as good an outcome as a conversion. What counts is that each attempt stays
        // within its memory.
        for (TIEColorLayout in : {iclBGR, iclCMYKInverted, iclGray}) icc.Transform(srgb, in, 3, out, row, 0, 0, iclBGR);
        return true;
    };
    for (const std::vector<uint8_t>* profile : {&p.wide, &p.cmyk, &p.gray}) {
        // Each cut of the header and the tag table, then two dozen through the tag data (a
        // transform from a CMYK table takes a tenth of a second to build).
        const size_t stride = std::max<size_t>(1, profile->size() / 24);
        // A cut inside the 128-byte header and the tag count leaves no profile to use.
        for (size_t length = 0; length < profile->size(); length += (length < 200 ? 1 : stride)) {
            const bool valid =
                exercise(std::vector<uint8_t>(profile->begin(), profile->begin() + static_cast<std::ptrdiff_t>(length)));
            // 132 is the 128-byte header plus the four-byte tag count. Longer cuts may or may not
            // be accepted, so nothing is claimed about them.
            if (length < 132) EXPECT_FALSE(valid) << length;
        }
        // The fixed seed makes every run damage the same bytes, so a failure can be repeated. It
        // is set anew for each profile, which keeps one profile's trials independent of the
        // others.
        std::mt19937 random(2115);
        for (int trial = 0; trial < 25; ++trial) {
            std::vector<uint8_t> bytes = *profile;
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips; ++f) {
                // Mostly the header and the tag table, where the offsets and sizes are.
                const size_t span = random() % 4 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 132 + 12 * 12);
                // Three times out of four the span is the first 132 + 144 = 276 bytes, room for
                // twelve table entries; otherwise the whole profile can be hit.
                bytes[random() % span] = static_cast<uint8_t>(random());
            }
            exercise(bytes);
        }
    }
}

TEST(IccProfileBytes, SavedWithOrWithoutTheirLength) {
    const std::vector<uint8_t>& wide = Profiles().wide;
    TIEICC icc;
    Load(icc, wide);
    TMemoryStream withLength, rawOnly;
    icc.SaveToStream(withLength, false);
    icc.SaveToStream(rawOnly, true);
    ASSERT_EQ(withLength.Size(), static_cast<int64_t>(wide.size()) + 4);
    const uint8_t* m = withLength.Memory();
    // The length prefix is stored least significant byte first, unlike the big-endian numbers
    // inside the profile, and it does not count its own four bytes.
    EXPECT_EQ(static_cast<size_t>(m[0] | (m[1] << 8) | (m[2] << 16) | (m[3] << 24)), wide.size());
    EXPECT_EQ(std::vector<uint8_t>(m + 4, m + 4 + wide.size()), wide);
    EXPECT_EQ(std::vector<uint8_t>(rawOnly.Memory(), rawOnly.Memory() + rawOnly.Size()), wide);
    TIEICC empty;
    TMemoryStream nothing;
    empty.SaveToStream(nothing, false);
    // An empty profile still writes its length field, so a reader of the prefixed form finds four
    // bytes with or without a profile.
    EXPECT_EQ(nothing.Size(), 4);
    EXPECT_EQ(nothing.Memory()[0], 0);
}

// ---- CMYK conversions ----

TEST(IccCMYK, PackedConversionsUseTheArithmeticWithoutTheProgramProfile) {
    EXPECT_TRUE(UseCMYKProfile);
    // The switch is on but no program profile can be had, so the conversions below must fall back
    // to the arithmetic.
    EXPECT_FALSE(EnsureCMYKProfile());
    TBGRTriple out;
    // C sits in the lowest byte and K in the highest. Red is 255 x 255 / 255 = 255, green is 0 and
    // blue is 128 x 255 / 255 = 128.
    CMYKToRGB(255u | (0u << 8) | (128u << 16) | (255u << 24), out);
    EXPECT_EQ(out, (TBGRTriple{128, 0, 255}));
    // Red 100, green 50, blue 0 packed blue first; C 255, M 127, Y 0, K 100 packed C first.
    EXPECT_EQ(RGBToCMYK(0u | (50u << 8) | (100u << 16)), 255u | (127u << 8) | (0u << 16) | (100u << 24));
    // Black comes out as K = 1 with the other inks at 0, so the packed value has a single bit set
    // in its top byte, the same result as in the row converter.
    EXPECT_EQ(RGBToCMYK(0u), 1u << 24);
}
