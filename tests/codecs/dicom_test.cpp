// The DICOM reader against dcmtk and pydicom: the files come from
// scripts/dicom_fixtures.py (dump2dcm, dcmconv +te/+tb/+ti, dcmcrle, dcmcjpeg +e1 and
// +el +sv 1..7, img2dcm, and pydicom for the window, sign, rescale, inversion and
// multi-frame files); the references are the samples of dcmdrle's and dcmdjpeg's output
// read by pydicom, dcmdump's element list, djpeg's decode and dcm2pnm's windowed picture.
#include <cmath>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "codecs/dicom/dicom.h"
#include "codecs/dicom/dicom_dictionary.h"
#include "codecs/dicom/dicom_lossless.h"
#include "format_fixtures.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/mem_stream.h"
#include "tests/shared_fixtures.h"

namespace {

struct TDicomRead {
    bool ok = false;
    std::unique_ptr<TIEBitmap> bitmap = std::make_unique<TIEBitmap>();
    std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>();
};

TDicomRead ReadDicom(const std::vector<uint8_t>& bytes, int32_t imageIndex = 0, bool countOnly = false) {
    TDicomRead r;
    r.params->SetImageIndex(imageIndex);
    r.ok = ReadBytes(bytes, [&](TStream& s, TCodecProgress& p) {
        DecodeDicomStream(s, *r.params, countOnly ? nullptr : r.bitmap.get(), countOnly, p);
    });
    return r;
}

// The samples of a picture as the fixtures store them: rows of little-endian 16-bit or
// 8-bit grey values, or red, green, blue bytes.
std::vector<uint8_t> SamplesOf(TIEBitmap& bitmap) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        switch (bitmap.PixelFormat()) {
        case ie16gray: out.insert(out.end(), row, row + bitmap.Width() * 2); break;
        case ie8g: out.insert(out.end(), row, row + bitmap.Width()); break;
        default:
            for (int32_t x = 0; x < bitmap.Width(); ++x) out.insert(out.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
        }
    }
    return out;
}

std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> w(bytes.size() / 2);
    std::memcpy(w.data(), bytes.data(), w.size() * 2);
    return w;
}

// The samples of a binary PGM or PPM as a tool writes it.
std::vector<uint8_t> PnmSamples(const std::vector<uint8_t>& pnm, int& width, int& height) {
    char kind = 0;
    int maxValue = 0, consumed = 0;
    if (pnm.size() < 3 || std::sscanf(reinterpret_cast<const char*>(pnm.data()), "P%c %d %d %d%n", &kind, &width,
                                       &height, &maxValue, &consumed) != 4)
        return {};
    return std::vector<uint8_t>(pnm.begin() + consumed + 1, pnm.end());
}

// Where the 2-byte value of a US element of an explicit little-endian file sits.
size_t UsValueAt(const std::vector<uint8_t>& file, uint16_t group, uint16_t element) {
    const uint8_t key[] = {static_cast<uint8_t>(group), static_cast<uint8_t>(group >> 8), static_cast<uint8_t>(element),
                           static_cast<uint8_t>(element >> 8), 'U', 'S', 2, 0};
    const auto at = std::search(file.begin(), file.end(), std::begin(key), std::end(key));
    return at == file.end() ? 0 : static_cast<size_t>(at - file.begin()) + 8;
}

// The JPEG stream inside the first fragment of a compressed file.
std::vector<uint8_t> JpegOf(const std::vector<uint8_t>& file) {
    const uint8_t soi[] = {0xFF, 0xD8, 0xFF};
    const uint8_t eoi[] = {0xFF, 0xD9};
    const auto start = std::search(file.begin(), file.end(), std::begin(soi), std::end(soi));
    const auto end = std::search(start, file.end(), std::begin(eoi), std::end(eoi));
    return end == file.end() ? std::vector<uint8_t>{} : std::vector<uint8_t>(start, end + 2);
}

class DicomFiles : public ::testing::Test {
protected:
    // Made once for every test process of the build; what the tools write goes into a folder
    // of this process.
    static void SetUpTestSuite() {
        if (!fFolder.empty() || !fError.empty()) return;
        try {
            zt_test::RequireToolOf("dcmdump");
            zt_test::RequireToolOf("convert");
            if (!RunCommand("/usr/bin/python3 -c 'import pydicom, numpy'"))
                throw std::runtime_error("pydicom is missing: install the Debian packages python3-pydicom python3-numpy");
            const std::string script = std::string(ZT_CODECS_SCRIPTS_DIR) + "/dicom_fixtures.py";
            fFolder = zt_test::SharedFixtureFolder(zt_test::ScriptKey(script), [&](const std::string& folder) {
                zt_test::RunRequired("/usr/bin/python3 " + Quoted(script) + " " + Quoted(folder));
            });
        } catch (const std::exception& e) {
            fError = e.what();
        }
    }
    void SetUp() override { ASSERT_TRUE(fError.empty()) << fError; }
    static std::string File(const std::string& name) { return fFolder + name; }
    static std::vector<uint8_t> Bytes(const std::string& name) { return ReadFileBytes(File(name)); }
    // dcm2pnm's 8-bit picture of a file with the given options.
    static std::vector<uint8_t> Dcm2pnm(const std::string& name, const std::string& options) {
        static TTestFolder output;
        int w = 0, h = 0;
        const std::string out = output.File(name + ".pgm");
        zt_test::RunRequired("dcm2pnm " + options + " " + Quoted(File(name)) + " " + Quoted(out));
        return PnmSamples(ReadFileBytes(out), w, h);
    }

    static inline std::string fFolder;
    static inline std::string fError;
};

TEST(DicomDictionary, GivesTheStandardRepresentationsAndMarksTheOthers) {
    struct Case {
        uint16_t group, element;
        const char* vr;
    } const cases[] = {
        {0x0002, 0x0010, "UI"}, {0x0010, 0x0010, "PN"}, {0x0028, 0x0010, "US"}, {0x0028, 0x1050, "DS"},
        {0x0008, 0x1140, "SQ"}, {0x0028, 0x0106, "xs"},  // US or SS
        {0x7FE0, 0x0010, "xs"},                          // OB or OW
        {0xFFFE, 0xE000, "!!"}, {0xFFFE, 0xE00D, "!!"}, {0xFFFE, 0xE0DD, "!!"},
        {0x0009, 0x0010, "xs"},  // private, not in the dictionary
        {0x0028, 0x0005, "US"},  // retired
        {0x0000, 0x0000, "UL"}, {0xFFFF, 0xFFFF, "xs"},
    };
    for (const Case& c : cases) EXPECT_EQ(DicomDictionaryVR(c.group, c.element), c.vr) << std::hex << c.group << "," << c.element;
}

TEST_F(DicomFiles, EveryTransferSyntaxGivesTheSourceSamples) {
    const std::vector<uint8_t> source = Bytes("base16.raw");
    std::vector<uint8_t> noPreamble = Bytes("el.dcm");
    noPreamble.erase(noPreamble.begin(), noPreamble.begin() + 132);
    for (const char* name : {"base16.dcm", "el.dcm", "eb.dcm", "il.dcm"}) {
        TDicomRead r = ReadDicom(Bytes(name));
        ASSERT_TRUE(r.ok) << name;
        ASSERT_EQ(r.bitmap->PixelFormat(), ie16gray) << name;
        EXPECT_EQ(SamplesOf(*r.bitmap), source) << name;
        EXPECT_EQ(r.params->WIDTH, 24);
        EXPECT_EQ(r.params->HEIGHT, 16);
        EXPECT_EQ(r.params->BITSPERSAMPLE, 16);
        EXPECT_EQ(r.params->SAMPLESPERPIXEL, 1);
        EXPECT_EQ(r.params->IMAGECOUNT, 1);
    }
    TDicomRead bare = ReadDicom(noPreamble);
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(SamplesOf(*bare.bitmap), source);
}

// dcmdump's elements as "gggg,eeee VR length" lines, pixel data left out (the reader keeps
// it out of the list). Where the dictionary leaves the representation to the context ("xs"
// in an implicit file) dcmdump names one; such lines compare on the tag and length.
std::vector<std::string> DcmdumpElements(const std::string& file) {
    const std::vector<uint8_t> out = CommandOutput("dcmdump +L " + Quoted(file));
    std::istringstream in(std::string(out.begin(), out.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 14 || line[0] != '(' || line.compare(0, 11, "(7fe0,0010)") == 0) continue;
        const size_t hash = line.rfind('#');
        const std::string length = line.substr(hash + 1, line.find(',', hash) - hash - 1);
        std::string tag = line.substr(1, 9);
        for (char& ch : tag) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        lines.push_back(tag + " " + line.substr(12, 2) + " " + std::to_string(std::stoi(length)));
    }
    return lines;
}

TEST_F(DicomFiles, TagListEqualsDcmdumpsElementList) {
    for (const char* name : {"el.dcm", "eb.dcm", "il.dcm"}) {
        TDicomRead r = ReadDicom(Bytes(name));
        ASSERT_TRUE(r.ok);
        std::vector<std::string> ours;
        for (int32_t i = 0; i < r.params->DICOM_TAGS.Count(); ++i) {
            const TIEDICOMTag* t = r.params->DICOM_TAGS.GetTag(i);
            char text[32];
            std::snprintf(text, sizeof text, "%04X,%04X %c%c %d", t->Group, t->Element, t->VR[0], t->VR[1], t->Length);
            ours.push_back(text);
            ASSERT_TRUE(t->Length == 0 || t->Data[t->Length] == 0) << "the value ends in a zero byte";
        }
        EXPECT_EQ(ours, DcmdumpElements(File(name))) << name;
    }
}

struct TCompressedCase {
    const char* name;
    TIEPixelKind kind;
};

class DicomCompressed : public DicomFiles, public ::testing::WithParamInterface<TCompressedCase> {};

// The sources span the whole sample range, so the window step (no window, a stretch from
// the smallest to the largest value) leaves the decoded samples as they are.
TEST_P(DicomCompressed, DecodesTheSamplesDcmtkDecompresses) {
    const TCompressedCase& c = GetParam();
    TDicomRead r = ReadDicom(Bytes(std::string(c.name) + ".dcm"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.bitmap->PixelFormat(), c.kind);
    const std::vector<uint8_t> reference = Bytes(std::string(c.name) + ".raw");
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(SamplesOf(*r.bitmap), reference);
}

const TCompressedCase kCompressed[] = {
    {"rle_base16", ie16gray}, {"rle_base8", ie8g},   {"rle_rgb", ie24RGB},    {"e1_base16", ie16gray},
    {"e1_base8", ie8g},       {"e1_rgb", ie24RGB},   {"sv1_base16", ie16gray}, {"sv2_base16", ie16gray},
    {"sv3_base16", ie16gray}, {"sv4_base16", ie16gray}, {"sv5_base16", ie16gray}, {"sv6_base16", ie16gray},
    {"sv7_base16", ie16gray}, {"sv1_base8", ie8g},   {"sv2_base8", ie8g},     {"sv3_base8", ie8g},
    {"sv4_base8", ie8g},      {"sv5_base8", ie8g},   {"sv6_base8", ie8g},     {"sv7_base8", ie8g},
};
INSTANTIATE_TEST_SUITE_P(RleAndLosslessJpeg, DicomCompressed, ::testing::ValuesIn(kCompressed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DicomFiles, BaselineJpegFromImg2dcmReadsAsDjpegDecodes) {
    for (const char* name : {"bl_gray", "bl_rgb"}) {
        TDicomRead r = ReadDicom(Bytes(std::string(name) + ".dcm"));
        ASSERT_TRUE(r.ok) << name;
        int w = 0, h = 0;
        const std::vector<uint8_t> djpeg =
            PnmSamples(CommandOutput("djpeg -pnm " + Quoted(File(std::string(name) + ".jpg"))), w, h);
        ASSERT_EQ(r.bitmap->Width(), w);
        ASSERT_EQ(r.bitmap->Height(), h);
        EXPECT_EQ(r.bitmap->PixelFormat(), std::string(name) == "bl_gray" ? ie8g : ie24RGB);
        EXPECT_EQ(SamplesOf(*r.bitmap), djpeg) << name;
    }
}

// The 16-bit window output against dcm2pnm's 8-bit one with the file's own window. Each
// fixture has samples below and above the window, so the stretch that follows the window
// step changes nothing, as in dcm2pnm.
TEST_F(DicomFiles, WindowRescaleSignAndInversionMatchDcm2pnm) {
    struct Case {
        const char* name;
        const char* options;
    } const cases[] = {
        {"win16.dcm", "+Wi 1"}, {"mono1.dcm", "+Wi 1"}, {"signed.dcm", "+Wi 1"}, {"rescaled.dcm", "+Wi 1"},
        // No window: the reader stretches the smallest to the largest value, as dcm2pnm's
        // min-max window does; the negative samples of this file must not wrap.
        {"signed_nowindow.dcm", "+Wm"},
    };
    for (const Case& c : cases) {
        TDicomRead r = ReadDicom(Bytes(c.name));
        ASSERT_TRUE(r.ok) << c.name;
        ASSERT_EQ(r.bitmap->PixelFormat(), ie16gray);
        const std::vector<uint16_t> ours = Words(SamplesOf(*r.bitmap));
        const std::vector<uint8_t> reference = Dcm2pnm(c.name, c.options);
        ASSERT_EQ(ours.size(), reference.size()) << c.name;
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<int>(std::lround(ours[i] / 257.0)) - reference[i]));
        EXPECT_LE(worst, 1) << c.name;
    }
    // Of several windows the first one is used.
    TDicomRead first = ReadDicom(Bytes("win16.dcm")), two = ReadDicom(Bytes("win16_two.dcm"));
    ASSERT_TRUE(first.ok && two.ok);
    EXPECT_EQ(SamplesOf(*two.bitmap), SamplesOf(*first.bitmap));
}

// The window step to the last unit against pydicom's samples put through the window
// formula (y <= lower: 0; y < upper: ((y - (centre - 0.5)) / (width - 1) + 0.5) x 65535;
// else 65535), then the stretch and the inversion: a centre taken without its half, or a
// width without its one, moves values by far more than dcm2pnm's 8-bit steps show.
TEST_F(DicomFiles, TheWindowFormulaHoldsToTheLastUnit) {
    const std::string script =
        "import sys, numpy as np, pydicom\n"
        "ds = pydicom.dcmread(sys.argv[1])\n"
        "first = lambda v: float(v[0]) if isinstance(v, pydicom.multival.MultiValue) else float(v)\n"
        "c = first(ds.WindowCenter); w = first(ds.WindowWidth)\n"
        "y = ds.pixel_array.astype(np.float64) * float(getattr(ds, 'RescaleSlope', 1)) + "
        "float(getattr(ds, 'RescaleIntercept', 0))\n"
        "lower = float(np.round(c - 0.5 - (w - 1) / 2)); upper = float(np.round(c - 0.5 + (w - 1) / 2))\n"
        "out = np.where(y <= lower, 0.0, np.where(y < upper, ((y - (c - 0.5)) / (w - 1) + 0.5) * 65535.0, 65535.0))\n"
        "stored = np.round(out + max(0.0, -out.min()))\n"
        "lo, hi = stored.min(), stored.max()\n"
        "v = np.round((stored - lo) / (hi - lo) * 65535.0) if hi > lo else np.clip(stored, 0, 65535)\n"
        "v = v.astype(np.uint16)\n"
        "if ds.PhotometricInterpretation == 'MONOCHROME1': v = np.invert(v)\n"
        "sys.stdout.buffer.write(v.astype('<u2').tobytes())\n";
    TTestFolder folder;
    WriteFileBytes(folder.File("window.py"), std::vector<uint8_t>(script.begin(), script.end()));
    for (const char* name : {"win16.dcm", "mono1.dcm", "signed.dcm", "rescaled.dcm"}) {
        TDicomRead r = ReadDicom(Bytes(name));
        ASSERT_TRUE(r.ok) << name;
        const std::vector<uint8_t> expected =
            CommandOutput("/usr/bin/python3 " + Quoted(folder.File("window.py")) + " " + Quoted(File(name)));
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(SamplesOf(*r.bitmap), expected) << name;
    }
}

TEST_F(DicomFiles, WindowOfWidthOneIsAThresholdAtTheCentre) {
    TDicomRead r = ReadDicom(Bytes("width1.dcm"));
    ASSERT_TRUE(r.ok);
    const std::vector<uint16_t> source = Words(Bytes("base16.raw"));
    const std::vector<uint16_t> ours = Words(SamplesOf(*r.bitmap));
    ASSERT_EQ(ours.size(), source.size());
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], source[i] <= 32767 ? 0 : 65535) << i;
}

// A window centre of 0 means no window: the full-range samples stay as they are.
TEST_F(DicomFiles, WindowCentreZeroMeansNoWindow) {
    TDicomRead r = ReadDicom(Bytes("centre0.dcm"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(SamplesOf(*r.bitmap), Bytes("base16.raw"));
}

TEST_F(DicomFiles, FlatPictureKeepsItsValues) {
    TDicomRead r = ReadDicom(Bytes("flat.dcm"));
    ASSERT_TRUE(r.ok);
    for (uint16_t v : Words(SamplesOf(*r.bitmap))) ASSERT_EQ(v, 1234);
}

// Native 8-bit data have no window step: a picture of 10 to 170 is not stretched.
TEST_F(DicomFiles, NativeEightBitSamplesAreNotStretched) {
    TDicomRead r = ReadDicom(Bytes("nowindow8.dcm"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.bitmap->PixelFormat(), ie8g);
    const std::vector<uint8_t> samples = SamplesOf(*r.bitmap);
    ASSERT_EQ(samples.size(), 24u * 16u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(samples[y * 24 + x], (x * 5 + y * 3) % 191 + 10);
}

// Bits Allocated 16 with Bits Stored 8: two bytes a sample in the file, 8-bit grey read.
TEST_F(DicomFiles, EightBitSamplesInSixteenAllocatedBitsRead) {
    TDicomRead r = ReadDicom(Bytes("stored8in16.dcm"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.bitmap->PixelFormat(), ie8g);
    EXPECT_EQ(SamplesOf(*r.bitmap), Bytes("base8.raw"));
}

TEST_F(DicomFiles, MultiFrameFilesGiveTheFrameOfImageIndex) {
    const std::vector<uint8_t> all = Bytes("mf.raw");
    const size_t frame = all.size() / 3;
    auto frameBytes = [&](size_t k) { return std::vector<uint8_t>(all.begin() + k * frame, all.begin() + (k + 1) * frame); };
    struct Case {
        const char* name;
        int32_t index, frame, indexAfter;
    } const cases[] = {
        {"mf_bot.dcm", 1, 1, 1},   {"mf_bot.dcm", 7, 2, 2},      // clamped to the last frame
        {"mf_nobot.dcm", 2, 0, 2},                                // no offsets: the first fragment
        {"mf_native.dcm", 2, 0, 2},                               // native data: the first frame
    };
    for (const Case& c : cases) {
        TDicomRead r = ReadDicom(Bytes(c.name), c.index);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(SamplesOf(*r.bitmap), frameBytes(static_cast<size_t>(c.frame))) << c.name << " " << c.index;
        EXPECT_EQ(r.params->IMAGEINDEX(), c.indexAfter) << c.name;
        EXPECT_EQ(r.params->IMAGECOUNT, 3);

        TDicomRead count = ReadDicom(Bytes(c.name), 0, true);
        EXPECT_TRUE(count.ok);
        EXPECT_TRUE(count.bitmap->IsEmpty());
        EXPECT_EQ(count.params->IMAGECOUNT, 3);
        TIEMemStream stream(Bytes(c.name).data(), 0);
        const std::vector<uint8_t> bytes = Bytes(c.name);
        TIEMemStream file(bytes.data(), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(GetDicomImageCount(file), 3);
        EXPECT_EQ(file.Position(), 0);
    }
    EXPECT_EQ(GetDicomImageCountFromFile(File("mf_bot.dcm")), 3);
    EXPECT_EQ(GetDicomImageCountFromFile(File("el.dcm")), 1);
}

TEST_F(DicomFiles, LosslessFrameOfAnotherSizeThanRowsAndColumnsIsRefused) {
    for (uint16_t rows : {8, 32}) {
        std::vector<uint8_t> file = Bytes("sv1_base16.dcm");
        const size_t at = UsValueAt(file, 0x0028, 0x0010);
        ASSERT_NE(at, 0u);
        file[at] = static_cast<uint8_t>(rows);
        EXPECT_FALSE(ReadDicom(file).ok) << rows;
    }
}

TEST_F(DicomFiles, LosslessDecoderIgnoresHuffmanTablesBeyondFourAndFailsOnShortData) {
    const std::vector<uint8_t> jpeg = JpegOf(Bytes("e1_base16.dcm"));
    ASSERT_GT(jpeg.size(), 100u);
    const std::vector<uint8_t> source = Bytes("base16.raw");
    std::vector<uint16_t> samples(24 * 16);
    ASSERT_TRUE(DecodeDicomLosslessJpeg(jpeg, {16, 24, 1}, samples.data(), nullptr));
    EXPECT_EQ(std::memcmp(samples.data(), source.data(), source.size()), 0);

    // Four more tables (one code each) after the file's own: the fifth is not kept.
    const uint8_t sos[] = {0xFF, 0xDA};
    std::vector<uint8_t> extra = {0xFF, 0xC4, 0, static_cast<uint8_t>(2 + 4 * 18)};
    for (int t = 0; t < 4; ++t) {
        extra.push_back(static_cast<uint8_t>(t));
        for (int l = 1; l <= 16; ++l) extra.push_back(l == 1 ? 1 : 0);
        extra.push_back(0);
    }
    std::vector<uint8_t> many = jpeg;
    const auto at = std::search(many.begin(), many.end(), std::begin(sos), std::end(sos));
    many.insert(at, extra.begin(), extra.end());
    std::fill(samples.begin(), samples.end(), 0);
    ASSERT_TRUE(DecodeDicomLosslessJpeg(many, {16, 24, 1}, samples.data(), nullptr));
    EXPECT_EQ(std::memcmp(samples.data(), source.data(), source.size()), 0);

    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    cut.insert(cut.end(), {0xFF, 0xD9});
    EXPECT_FALSE(DecodeDicomLosslessJpeg(cut, {16, 24, 1}, samples.data(), nullptr));
    EXPECT_FALSE(DecodeDicomLosslessJpeg(std::span(jpeg).first(31), {16, 24, 1}, samples.data(), nullptr));
    EXPECT_FALSE(DecodeDicomLosslessJpeg(jpeg, {16, 24, 1}, nullptr, reinterpret_cast<uint8_t*>(samples.data())))
        << "16-bit precision into 8-bit samples";
}

TEST(DicomRle, WritesNoMoreThanTheOutputHolds) {
    std::vector<uint8_t> out(6, 0xEE);
    // A run of 4, nothing (-128), a literal of 3 cut at the end of the 4 bytes wanted.
    const uint8_t segment[] = {0xFD, 7, 0x80, 2, 1, 2, 3, 0xFD, 9};
    EXPECT_EQ(DecodeDicomRleSegment(segment, std::span(out).first(5)), 5u);
    EXPECT_EQ(out, (std::vector<uint8_t>{7, 7, 7, 7, 1, 0xEE}));
    // A segment that ends early leaves the rest as it was.
    std::fill(out.begin(), out.end(), 0xEE);
    const uint8_t shortSegment[] = {0x01, 4};
    EXPECT_EQ(DecodeDicomRleSegment(shortSegment, out), 1u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 0xEE);
}

TEST_F(DicomFiles, BadFilesSetTheAbortFlag) {
    const std::vector<uint8_t> good = Bytes("el.dcm");
    // Samples per pixel 2 is no layout the reader has.
    std::vector<uint8_t> twoSamples = good;
    twoSamples[UsValueAt(good, 0x0028, 0x0002)] = 2;
    EXPECT_FALSE(ReadDicom(twoSamples).ok);
    // Bits stored 32.
    std::vector<uint8_t> wide = good;
    wide[UsValueAt(good, 0x0028, 0x0101)] = 32;
    EXPECT_FALSE(ReadDicom(wide).ok);
    // Cut inside the patient's name: its length reaches past the end.
    const uint8_t name[] = {'T', 'e', 's', 't', '^'};
    const auto at = std::search(good.begin(), good.end(), std::begin(name), std::end(name));
    const std::vector<uint8_t> cut(good.begin(), at + 2);
    EXPECT_FALSE(ReadDicom(cut).ok);
    EXPECT_FALSE(ReadDicom(cut, 0, true).ok);
    // Cut inside the pixel data.
    EXPECT_FALSE(ReadDicom(std::vector<uint8_t>(good.begin(), good.end() - 10)).ok);
}

TEST_F(DicomFiles, FileWithoutPixelDataFailsToLoadButCounts) {
    std::vector<uint8_t> file = Bytes("el.dcm");
    const uint8_t pixelTag[] = {0xE0, 0x7F, 0x10, 0x00};
    const auto at = std::search(file.begin(), file.end(), std::begin(pixelTag), std::end(pixelTag));
    ASSERT_NE(at, file.end());
    file.erase(at, file.end());
    TDicomRead r = ReadDicom(file);
    EXPECT_FALSE(r.ok);
    EXPECT_GT(r.params->DICOM_TAGS.Count(), 10);
    TDicomRead count = ReadDicom(file, 0, true);
    EXPECT_TRUE(count.ok);
    EXPECT_EQ(count.params->IMAGECOUNT, 1);
}

TEST(DicomNesting, DeeplyNestedSequencesAreRefused) {
    std::vector<uint8_t> file;
    auto sequence = [&] {  // (0008,1140) SQ of undefined length, then an item of undefined length
        file.insert(file.end(), {0x08, 0x00, 0x40, 0x11, 'S', 'Q', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
        file.insert(file.end(), {0xFE, 0xFF, 0x00, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF});
    };
    for (int i = 0; i < 10; ++i) sequence();
    file.insert(file.end(), {0x10, 0x00, 0x10, 0x00, 'P', 'N', 2, 0, 'A', 'B'});
    TDicomRead shallow = ReadDicom(file, 0, true);
    EXPECT_TRUE(shallow.ok);
    EXPECT_EQ(shallow.params->DICOM_TAGS.Count(), 21);
    for (int i = 0; i < 100; ++i) sequence();
    EXPECT_FALSE(ReadDicom(file, 0, true).ok);
}

TEST_F(DicomFiles, ComponentLoadsSetTheFormatAndKeepTheTags) {
    TImvoraIO io;
    io.LoadDicomFromFile(File("el.dcm"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, 28);
    EXPECT_EQ(io.Params().FILENAME, File("el.dcm"));
    EXPECT_GT(io.Params().DICOM_TAGS.Count(), 10);
    EXPECT_EQ(SamplesOf(*io.IEBitmap()), Bytes("base16.raw"));

    // By content, from a stream, and into a picture kept in a VCL bitmap (24-bit colour).
    const std::vector<uint8_t> bytes = Bytes("e1_base8.dcm");
    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    TImvoraIO viaStream;
    viaStream.IEBitmap()->SetLocation(ieTBitmap);
    viaStream.LoadFromStream(stream);
    ASSERT_FALSE(viaStream.Aborting());
    EXPECT_EQ(viaStream.Params().FILETYPE, 28);
    EXPECT_EQ(viaStream.IEBitmap()->PixelFormat(), ie24RGB);
    const std::vector<uint8_t> gray = Bytes("base8.raw");
    std::vector<uint8_t> rgb;
    for (uint8_t g : gray) rgb.insert(rgb.end(), {g, g, g});
    EXPECT_EQ(SamplesOf(*viaStream.IEBitmap()), rgb);
    // Count mode leaves the picture alone.
    TIEMemStream again(bytes.data(), static_cast<int64_t>(bytes.size()));
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    DecodeDicomStream(again, viaStream.Params(), viaStream.IEBitmap(), true, progress);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(SamplesOf(*viaStream.IEBitmap()), rgb);

    TImvoraIO missing;
    EXPECT_ANY_THROW(missing.LoadDicomFromFile(File("none.dcm")));
    EXPECT_TRUE(missing.Aborting());
}

}  // namespace
