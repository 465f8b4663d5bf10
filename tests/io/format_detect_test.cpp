// Content detection: every signature test in its order and with its size conditions, the
// codec detectors and registry try routines it consults, the stream position it restores,
// and the extension rules of file detection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "io/codec_routines.h"
#include "io/format_detect.h"
#include "io/format_registry.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/sysinfo.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A literal passed here ends at its first NUL, so signatures holding zero bytes are written as
// byte lists instead.
TBytes Text(const std::string& s) { return TBytes(s.begin(), s.end()); }
// Sets the exact total size, which lets a table row sit one byte below or above a size limit.
TBytes Padded(TBytes b, size_t size, uint8_t fill = 0) {
    b.resize(size, fill);
    return b;
}
TBytes Concat(TBytes a, const TBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs detection on an in-memory stream placed at the given offset. The position check is made
// here, so each test that goes through this helper also proves that detection restores the stream,
// whatever the answer was.
int32_t Detect(const TBytes& bytes, int64_t at = 0) {
    TMemoryStream stream;
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(at);
    const int32_t id = DetectStreamFormat(stream);
    EXPECT_EQ(stream.Position(), at) << "detection must leave the stream where it was";
    return id;
}

// One row of the signature table. sizeCondition marks the rows that are unknown merely because the
// stream is too short; they cannot be repeated behind a prefix, since the added bytes would lift
// the stream over the limit.
struct TDetectCase {
    const char* name;
    TBytes bytes;
    int32_t expected;
    // The size conditions count the whole stream: bytes in front change the answer.
    bool sizeCondition = false;
};

// Builds a minimal layers file: 12 letters, a zero byte, then the layer count in four bytes, 17
// bytes in all, filled with zeros to 25. Detection looks at the count too: with 0 layers the same
// bytes are unknown.
TBytes LayersFile(int32_t count) {
    TBytes b = Text("IMVORALAYERS");
    b.push_back(0);
    // Writes the lowest byte first, so a count of 2 becomes 2, 0, 0, 0.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(count >> (8 * i)));
    return Padded(b, 25);
}

// Size limits come in pairs that differ by one byte: a GIF start is accepted at 14 bytes and
// refused at 13, a PCX file at 129 and 128. The JPEG start is searched for rather than expected in
// front, and the pair at 149 and 150 fixes the last offset where it is found. In layersAndObjects
// the leading 29 is the 4 bytes of the number plus the 25 of the layers file, so it gives the
// offset where the objects begin.
const TDetectCase kCases[] = {
    {"jfifStreamHeader", Padded(Text("JFIF"), 13), ioJPEG},
    {"jfifHeaderNeedsMoreThan12Bytes", Padded(Text("JFIF"), 12), ioUnknown, true},
    {"gif", Padded(Text("GIF89a"), 14), ioGIF},
    {"gifNeedsMoreThan13Bytes", Padded(Text("GIF89a"), 13), ioUnknown, true},
    {"pcxStreamHeader", Padded(Text("PCX2"), 13), ioPCX},
    {"pcxOldStreamHeader", Padded(Text("PCX"), 5), ioPCX},
    {"bmp", Padded(Text("BM"), 15), ioBMP},
    {"bmpNeedsMoreThan14Bytes", Padded(Text("BM"), 14), ioUnknown, true},
    {"pcxFile", Padded({0x0A, 5}, 129), ioPCX},
    {"pcxFileNeedsMoreThan128Bytes", Padded({0x0A, 5}, 128), ioUnknown, true},
    {"pcxFileVersionAbove5", Padded({0x0A, 6}, 129), ioUnknown},
    {"tiffStreamHeader", Padded(Text("TIFF"), 13), ioTIFF},
    {"png", Padded({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 9), ioPNG},
    {"pngNeedsMoreThan8Bytes", TBytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, ioUnknown, true},
    {"jpegAtStart", TBytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, ioJPEG},
    {"jpegAtByte149", Concat(TBytes(149, 0x20), {0xFF, 0xD8, 0xFF}), ioJPEG},
    {"jpegAtByte150", Concat(TBytes(150, 0x20), {0xFF, 0xD8, 0xFF}), ioUnknown},
    {"jp2", TBytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0, 0}, ioJP2},
    {"j2k", TBytes{0xFF, 0x4F, 0xFF, 0x51, 0, 0x2F}, ioJ2K},
    {"avi", Padded(Concat(Text("RIFF...."), Text("AVI LIST")), 20), ioAVI},
    {"waveIsNoAvi", Padded(Concat(Text("RIFF...."), Text("WAVEfmt ")), 20), ioUnknown},
    {"vectorObjects", Text("IEV3"), ioIEV},
    {"vectorObjectsNewerThanKnown", Text("IEV9"), ioUnknown},
    {"layers", LayersFile(2), ioLYR},
    {"layersWithoutLayers", LayersFile(0), ioUnknown},
    {"layersAndObjects", Concat(Concat({29, 0, 0, 0}, LayersFile(1)), Text("IEV1")), ioALL},
    {"text", Text("just some words, nothing else at all"), ioUnknown},
    {"empty", TBytes{}, ioUnknown},
    // The order decides: a "BM" file whose bytes also hold a JPEG start is a BMP.
    {"firstTestWins", Concat(Padded(Text("BM"), 20), {0xFF, 0xD8, 0xFF}), ioBMP},
};

// GoogleTest finds this function through the type's namespace and prints the row name in failure
// messages instead of a dump of the struct's bytes.
void PrintTo(const TDetectCase& c, std::ostream* os) { *os << c.name; }

class Signatures : public ::testing::TestWithParam<TDetectCase> {};

TEST_P(Signatures, GiveTheirFormatId) {
    const TDetectCase& c = GetParam();
    EXPECT_EQ(Detect(c.bytes), c.expected);
    // The same bytes later in a stream: the tests read from the position, and the sizes
    // they need are those of the whole stream.
    if (!c.sizeCondition) {
        // Seven bytes in front and a start at 7 catch a test that reads from the beginning of the
        // stream instead of from its current position.
        EXPECT_EQ(Detect(Concat(Text("0123456"), c.bytes), 7), c.bytes.empty() ? ioUnknown : c.expected);
    }
}

// The row names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, Signatures, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream whose reads fail after its first count bytes.
class TFailingStream : public TMemoryStream {
public:
    explicit TFailingStream(int64_t goodBytes) : fGood(goodBytes) {}
    int64_t Read(void* buffer, int64_t count) override {
        // The check comes before the read, so a request that crosses the limit throws without
        // delivering a part. With 3 good bytes and the position at 1, two bytes can be read and
        // three cannot.
        if (Position() + count > fGood) throw EReadError("Stream read error");
        return TMemoryStream::Read(buffer, count);
    }

private:
    int64_t fGood;
};

TEST(FormatDetection, AStreamThatFailsGivesUnknownAndKeepsItsPosition) {
    TFailingStream stream(3);
    const TBytes bytes = Padded(Text("XY"), 300);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Starting at 1 rather than 0 tells a restored position from a stream that was merely rewound.
    // The exception must end inside detection and come out as ioUnknown.
    stream.SetPosition(1);
    EXPECT_EQ(DetectStreamFormat(stream), ioUnknown);
    EXPECT_EQ(stream.Position(), 1);
}

// The codec table and the registry are global: each test that changes them puts them back.
class CodecTableScope {
public:
    // Holds a full copy of the table and assigns it back in the destructor, so the table is also
    // restored when a failed ASSERT leaves the test early.
    CodecTableScope() : fSaved(CodecRoutines()) {}
    ~CodecTableScope() { CodecRoutines() = fSaved; }

private:
    TCodecRoutines fSaved;
};

// Reads from the current position and does not step back, so a detector built on it leaves the
// stream moved. A short read counts as no match.
bool StartsWith(TStream& s, const char* text) {
    const size_t n = std::strlen(text);
    std::string buffer(n, '\0');
    return s.Read(buffer.data(), static_cast<int64_t>(n)) == static_cast<int64_t>(n) && buffer == text;
}

TEST(FormatDetection, AsksTheCodecDetectorsAndCameraRawLast) {
    CodecTableScope scope;
    TCodecRoutines& codecs = CodecRoutines();
    // Detectors that move the stream: detection must put it back between the tests.
    codecs.IsTiffStream = [](TStream& s) { return StartsWith(s, "II*"); };
    // Skips 8 bytes from the start position before it looks for "RAW". When this routine says yes,
    // the TIFF answer is withdrawn and detection goes on.
    codecs.IsRawTiffStream = [](TStream& s) { return s.Seek(8, soCurrent) >= 0 && StartsWith(s, "RAW"); };
    codecs.IsIcoStream = [](TStream& s) { return StartsWith(s, "ICON"); };
    codecs.IsPsdStream = [](TStream& s) { return StartsWith(s, "8BPS"); };
    // Claims "II*" as well as "FUJI", so it competes with the TIFF detector for the same bytes and
    // the order of the two becomes visible.
    codecs.IsCameraRawStream = [](TStream& s) {
        char b[4] = {};
        return s.Read(b, 4) == 4 && (std::memcmp(b, "II*", 3) == 0 || std::memcmp(b, "FUJI", 4) == 0);
    };
    // Both the TIFF and the camera RAW detector would accept these bytes; TIFF is asked earlier
    // and wins.
    EXPECT_EQ(Detect(Padded(Text("II*"), 20)), ioTIFF);
    // "II*" and five filler bytes put "RAW" at offset 8, so the RAW check rejects TIFF and the
    // camera RAW detector claims the file at the end. The filler is 1 and not 0 because a zero
    // would end the literal.
    EXPECT_EQ(Detect(Padded(Text("II*\1\1\1\1\1RAW"), 20)), ioRAW);
    EXPECT_EQ(Detect(Padded(Text("ICON"), 20)), ioICO);
    EXPECT_EQ(Detect(Padded(Text("8BPS"), 20)), ioPSD);
    EXPECT_EQ(Detect(Padded(Text("FUJIFILM"), 20)), ioRAW);
    // A detector that raises counts as "unknown".
    codecs.IsIcoStream = [](TStream&) -> bool { throw EReadError("Stream read error"); };
    EXPECT_EQ(Detect(Padded(Text("ICON"), 20)), ioUnknown);
}

// Registers an entry for the life of the object and removes it again by id. Unregistering takes
// the first entry with that id, so the id must not be one that is already registered, or the wrong
// entry would go.
class RegistryEntryScope {
public:
    // The id is saved in the initializer, before the body moves the entry away; the destructor
    // could not get it from info any more.
    explicit RegistryEntryScope(std::unique_ptr<TIEFileFormatInfo> info) : fId(info->FileType) {
        RegisterFileFormat(std::move(info));
    }
    ~RegistryEntryScope() { UnregisterFileFormat(fId); }

private:
    int32_t fId;
};

std::unique_ptr<TIEFileFormatInfo> PlugInEntry(int32_t id, const char* extensions, const char* signature) {
    auto info = std::make_unique<TIEFileFormatInfo>();
    info->FileType = id;
    info->FullName = "Test plug-in";
    info->Extensions = extensions;
    const std::string sig = signature;
    // The signature is captured as a string of its own, so the routine does not depend on the
    // caller's pointer. The fileType condition makes the match fail unless detection passes a
    // positive id to the routine.
    info->TryRoutine = [sig](TStream& s, int32_t fileType) { return fileType > 0 && StartsWith(s, sig.c_str()); };
    return info;
}

TEST(FormatDetection, RegistryTryRoutinesComeAfterTheBuiltInTests) {
    RegistryEntryScope plugIn(PlugInEntry(ioPlugins + 7, "ZZP", "ZZPIC"));
    EXPECT_EQ(Detect(Padded(Text("ZZPIC"), 10)), ioPlugins + 7);
    EXPECT_EQ(Detect(Padded(Text("ZZPIC"), 20), 0), ioPlugins + 7);
    // A built-in signature in front wins.
    EXPECT_EQ(Detect(Concat(Padded(Text("BM"), 20), Text("ZZPIC"))), ioBMP);
}

// Codec detectors that record their calls: which ran, in which order, and whether each was
// called at the position detection started from. The ones in a set answer yes, and so may a
// plug-in's try routine, which detection asks after its own tests and before camera RAW.
enum TLoggedDetector { dTiff, dRawTiff, dDicom, dIco, dCur, dTga, dPxm, dDcx, dWmf, dEmf, dPsd, dCameraRaw, dTry };
using TYes = uint32_t;
// One bit per detector, so several can be told to say yes: dTiff, dRawTiff and dDicom together
// give 1 + 2 + 4 = 7.
constexpr TYes Yes(TLoggedDetector d) { return 1u << d; }
// Indexed by TLoggedDetector, so the names must stay in the order of the enumerators. That order
// is not the order of the calls: psd stands near the end here but is asked right after the TIFF
// test.
constexpr const char* kDetectorNames[] = {"tiff", "rawTiff", "dicom", "ico", "cur",       "tga", "pxm",
                                          "dcx",  "wmf",     "emf",   "psd", "cameraRaw", "try"};
struct TDetectorLog {
    std::vector<std::string> calls;
    int64_t expectedPosition = 0;
    bool movedStart = false;
    TYes yes = 0;
};
// Logged receives nothing but the stream, so all its instances reach their record through this one
// shared object.
TDetectorLog& DetectorLog() {
    static TDetectorLog log;
    return log;
}
// One function per detector, told apart by the template argument. It records its name, notes
// whether the stream stood at the expected start, and answers from the bit mask without looking at
// the data, so a row can combine any content with any answer.
template <TLoggedDetector D>
bool Logged(TStream& s) {
    TDetectorLog& log = DetectorLog();
    log.calls.push_back(kDetectorNames[D]);
    // The flag stays set once a detector was called from a wrong position; CallsFor checks it
    // after the whole run.
    if (s.Position() != log.expectedPosition) log.movedStart = true;
    s.Seek(3, soCurrent);  // a detector that forgets to step back
    return (log.yes & Yes(D)) != 0;
}

// The calls detection made on bytes placed 7 bytes into a stream, and its answer.
std::vector<std::string> CallsFor(const TBytes& bytes, int32_t& id, TYes yes) {
    TDetectorLog& log = DetectorLog();
    // Clears the calls of the previous row. The expected position and the mask must be set before
    // Detect runs, because the detectors read them while they are called.
    log = TDetectorLog{};
    // Matches the seven prefix characters and the start offset given to Detect; the three must
    // change together.
    log.expectedPosition = 7;
    log.yes = yes;
    id = Detect(Concat(Text("0123456"), bytes), 7);
    EXPECT_FALSE(log.movedStart) << "every test reads from where detection started";
    return log.calls;
}

TEST(FormatDetection, EveryTestInItsOrder) {
    CodecTableScope scope;
    TCodecRoutines& c = CodecRoutines();
    c.IsTiffStream = Logged<dTiff>;
    c.IsRawTiffStream = Logged<dRawTiff>;
    c.IsDicomStream = Logged<dDicom>;
    c.IsIcoStream = Logged<dIco>;
    c.IsCurStream = Logged<dCur>;
    c.IsTgaStream = Logged<dTga>;
    c.IsPxmStream = Logged<dPxm>;
    c.IsDcxStream = Logged<dDcx>;
    c.IsWmfStream = Logged<dWmf>;
    c.IsEmfStream = Logged<dEmf>;
    c.IsPsdStream = Logged<dPsd>;
    c.IsCameraRawStream = Logged<dCameraRaw>;
    auto plugIn = std::make_unique<TIEFileFormatInfo>();
    plugIn->FileType = ioPlugins + 21;
    plugIn->TryRoutine = [](TStream& s, int32_t) { return Logged<dTry>(s); };
    RegistryEntryScope registered(std::move(plugIn));
    using TCalls = std::vector<std::string>;
    // The call lists are prefixes of one sequence and state how far detection got. A test that
    // answers without a codec, such as the PNG signature or the JPEG search, shows up as the point
    // where the list stops.
    const TCalls untilPng = {"tiff"};
    const TCalls untilJpeg = {"tiff", "psd", "dicom", "ico", "cur", "tga", "pxm"};
    const TCalls untilViews = {"tiff", "psd", "dicom", "ico", "cur", "tga", "pxm", "dcx", "wmf", "emf"};
    TCalls untilRaw = untilViews;
    // The plug-in's try routine comes after the built-in tests, and camera RAW closes the list.
    untilRaw.push_back("try");
    TCalls all = untilRaw;
    all.push_back("cameraRaw");

    // The yes mask often names a detector that belongs after the expected winner: the jfif row
    // lets TIFF say yes, the jpeg row DCX. If the order slipped, the id would then change as well
    // as the call list.
    struct TCase {
        const char* name;
        TBytes bytes;
        TYes yes;
        int32_t expected;
        TCalls calls;
    };
    // Appended behind filler in the detector rows. If one of those detectors were asked after the
    // JPEG search, the answer would turn into ioJPEG.
    const TBytes jpegStart = {0xFF, 0xD8, 0xFF, 0xE0};
    // In rawTiffGoesOn both TIFF and its RAW check say yes, so TIFF is dropped, psd declines and
    // dicom takes the file: four calls. In the two EXIF rows the bytes FF D8 FF E1 bring the
    // camera RAW question forward; a no leads on to ioJPEG, while FF E0 in the same place skips
    // the question.
    const TCase cases[] = {
        // The header and signature tests of the component come before any codec detector.
        {"jfif", Padded(Text("JFIF"), 40), Yes(dTiff), ioJPEG, {}},
        {"gif", Padded(Text("GIF89a"), 40), Yes(dTiff), ioGIF, {}},
        {"pcx2", Padded(Text("PCX2"), 40), Yes(dTiff), ioPCX, {}},
        {"pcxOld", Padded(Text("PCX"), 40), Yes(dTiff), ioPCX, {}},
        {"bmp", Padded(Text("BM"), 40), Yes(dTiff), ioBMP, {}},
        {"pcxFile", Padded({0x0A, 3}, 200), Yes(dTiff), ioPCX, {}},
        {"tiffHeader", Padded(Text("TIFF"), 40), Yes(dDicom), ioTIFF, {}},
        // TIFF unless the RAW test claims it; then on to the next test.
        {"tiff", Padded(Text("x"), 40), Yes(dTiff), ioTIFF, {"tiff", "rawTiff"}},
        {"png", Concat(Padded({0x89, 0x50, 0x4E, 0x47}, 20), jpegStart), Yes(dDicom), ioPNG, untilPng},
        {"tiffBeforePng", Padded({0x89, 0x50, 0x4E, 0x47}, 20), Yes(dTiff), ioTIFF, {"tiff", "rawTiff"}},
        {"rawTiffGoesOn", Padded(Text("x"), 40), Yes(dTiff) | Yes(dRawTiff) | Yes(dDicom), ioDICOM,
         {"tiff", "rawTiff", "psd", "dicom"}},
        {"dicom", Concat(Padded(Text("x"), 20), jpegStart), Yes(dDicom), ioDICOM, {"tiff", "psd", "dicom"}},
        {"ico", Concat(Padded(Text("x"), 20), jpegStart), Yes(dIco), ioICO, {"tiff", "psd", "dicom", "ico"}},
        {"cur", Concat(Padded(Text("x"), 20), jpegStart), Yes(dCur), ioCUR, {"tiff", "psd", "dicom", "ico", "cur"}},
        {"tga", Concat(Padded(Text("x"), 20), jpegStart), Yes(dTga), ioTGA, {"tiff", "psd", "dicom", "ico", "cur", "tga"}},
        {"pxm", Concat(Padded(Text("x"), 20), jpegStart), Yes(dPxm), ioPXM, untilJpeg},
        {"jpeg", Concat(Padded(Text("x"), 20), jpegStart), Yes(dDcx), ioJPEG, untilJpeg},
        {"jp2", Padded({0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}, 40), Yes(dDcx), ioJP2, untilJpeg},
        {"jpegBeforeJp2", Concat(Padded({0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}, 40), jpegStart),
         0, ioJPEG, untilJpeg},
        {"j2k", Padded({0xFF, 0x4F, 0xFF, 0x51}, 40), Yes(dDcx), ioJ2K, untilJpeg},
        {"avi", Padded(Concat(Text("RIFF...."), Text("AVI ")), 40), Yes(dDcx), ioAVI, untilJpeg},
        {"dcx", Padded(Text("x"), 40), Yes(dDcx), ioDCX, {"tiff", "psd", "dicom", "ico", "cur", "tga", "pxm", "dcx"}},
        {"wmf", Padded(Text("x"), 40), Yes(dWmf), ioWMF, {"tiff", "psd", "dicom", "ico", "cur", "tga", "pxm", "dcx", "wmf"}},
        {"emf", Padded(Text("x"), 40), Yes(dEmf), ioEMF,
         {"tiff", "psd", "dicom", "ico", "cur", "tga", "pxm", "dcx", "wmf", "emf"}},
        // A Photoshop document by its signature, before the JPEG search finds its thumbnail.
        {"psd", Concat(Padded(Text("x"), 20), jpegStart), Yes(dPsd), ioPSD, {"tiff", "psd"}},
        {"vectorObjects", Text("IEV1"), Yes(dCameraRaw), ioIEV, untilViews},
        {"layers", LayersFile(1), Yes(dCameraRaw), ioLYR, untilViews},
        {"layersAndObjects", Concat(Concat({29, 0, 0, 0}, LayersFile(1)), Text("IEV1")), Yes(dCameraRaw), ioALL, untilViews},
        {"plugInBeforeCameraRaw", Padded(Text("x"), 40), Yes(dTry) | Yes(dCameraRaw), ioPlugins + 21, untilRaw},
        // A file that starts as a JPEG with an EXIF header is asked about first: a camera RAW
        // file of this kind (the Kodak DC120's) is told from a JPEG by the camera reader.
        {"cameraRawBehindExif", Padded({0xFF, 0xD8, 0xFF, 0xE1}, 40), Yes(dCameraRaw), ioRAW,
         {"tiff", "psd", "dicom", "ico", "cur", "tga", "pxm", "cameraRaw"}},
        {"jpegWithExif", Padded({0xFF, 0xD8, 0xFF, 0xE1}, 40), 0, ioJPEG,
         {"tiff", "psd", "dicom", "ico", "cur", "tga", "pxm", "cameraRaw"}},
        {"jpegWithoutExif", Padded({0xFF, 0xD8, 0xFF, 0xE0}, 40), Yes(dCameraRaw), ioJPEG, untilJpeg},
        {"cameraRawLast", Padded(Text("x"), 40), Yes(dCameraRaw), ioRAW, all},
        {"nothing", Padded(Text("x"), 40), 0, ioUnknown, all},
    };
    for (const TCase& t : cases) {
        int32_t id = -1;
        EXPECT_EQ(CallsFor(t.bytes, id, t.yes), t.calls) << t.name;
        // The id is filled in by CallsFor in the line above, so this check has to come second.
        EXPECT_EQ(id, t.expected) << t.name;
    }
}

// GoogleTest creates a new fixture object for each test, so the tests do not see one another's
// files.
class FileDetection : public ::testing::Test {
protected:
    FileDetection() {
        std::string pattern = SystemTempFolder() + "zt-detect-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer. The folder name is taken over when the call succeeds.
        if (::mkdtemp(pattern.data())) fFolder = pattern;
    }
    ~FileDetection() override {
        std::error_code ignored;
        // The overload with an error code does not throw for file system errors, which matters
        // inside a destructor.
        std::filesystem::remove_all(fFolder, ignored);
    }
    std::string Write(const std::string& name, const TBytes& bytes) {
        const std::string file = fFolder + "/" + name;
        // The unnamed stream closes at the end of the statement, so the content is on disk before
        // the returned path is used.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return file;
    }
    std::string fFolder;
};

const TBytes kPng = Padded({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 40);

TEST_F(FileDetection, ContentWinsUnlessTheExtensionIsChecked) {
    const std::string png = Write("picture.jpg", kPng);
    EXPECT_EQ(DetectFileFormat(png, false), ioPNG);
    // The flag asks for content and extension to agree. PNG data under .jpg then gives unknown
    // instead of either format, and so does an extension no format lists; upper and lower case
    // make no difference.
    EXPECT_EQ(DetectFileFormat(png, true), ioUnknown);
    EXPECT_EQ(DetectFileFormat(Write("picture.PNG", kPng), true), ioPNG);
    EXPECT_EQ(DetectFileFormat(Write("picture.unknown", kPng), true), ioUnknown);
    EXPECT_EQ(DetectFileFormat(Write("picture.unknown", kPng), false), ioPNG);
}

TEST_F(FileDetection, IconsAndCursorsShareTheirLayout) {
    CodecTableScope scope;
    CodecRoutines().IsIcoStream = [](TStream& s) { return StartsWith(s, "ICON"); };
    const std::string icon = Write("arrow.cur", Padded(Text("ICON"), 30));
    // The content test reports an icon for both kinds. With the check on, the .cur extension turns
    // that into a cursor instead of a mismatch; with it off, the content answer stands.
    EXPECT_EQ(DetectFileFormat(icon, true), ioCUR);
    EXPECT_EQ(DetectFileFormat(icon, false), ioICO);
}

TEST_F(FileDetection, CameraRawExtensionsAndPlugInExtensions) {
    CodecTableScope scope;
    CodecRoutines().IsTiffStream = [](TStream& s) { return StartsWith(s, "II*"); };
    // The same TIFF bytes give two answers: the .nef extension makes them camera RAW even with the
    // extension check off, while .tif leaves them TIFF.
    EXPECT_EQ(DetectFileFormat(Write("shot.nef", Padded(Text("II*"), 30)), false), ioRAW);
    EXPECT_EQ(DetectFileFormat(Write("shot.tif", Padded(Text("II*"), 30)), false), ioTIFF);
    // An extension of a format the component does not handle itself decides, whatever the content.
    RegistryEntryScope plugIn(PlugInEntry(ioPlugins + 3, "QQX;QQY", "never"));
    // The plug-in's signature does not occur in the PNG data, so this answer can come from its
    // extension list alone. The name uses the second item of that list, in lower case.
    EXPECT_EQ(DetectFileFormat(Write("scan.qqy", kPng), false), ioPlugins + 3);
    EXPECT_EQ(DetectFileFormat(Write("scan.qqy", kPng), true), ioPlugins + 3);
}

TEST_F(FileDetection, NoNameOrNoFileIsUnknown) {
    EXPECT_EQ(DetectFileFormat("", false), ioUnknown);
    // A known extension is not enough when the file cannot be opened.
    EXPECT_EQ(DetectFileFormat(fFolder + "/missing.png", false), ioUnknown);
    EXPECT_EQ(DetectFileFormat(fFolder, false), ioUnknown) << "a folder is no picture";
}

}  // namespace
