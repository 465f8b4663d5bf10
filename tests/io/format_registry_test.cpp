/*
 * Tests the global list of file formats: its built-in entries, lookup by id and by extension,
 * registering and removing entries, and the GIF entry's link to its LZW hooks. The list is
 * searched from the front, so its order decides which of two matching entries is found. The
 * fixture rebuilds the list around each test, which lets the tests remove built-in entries freely.
 */
#include "io/format_registry.h"

#include <gtest/gtest.h>

#include "io/io_startup.h"
#include "platform/streams.h"
#include "tests/scoped_value.h"

namespace {

// Each test starts from and leaves behind the registry the start-up builds.
class FormatRegistry : public ::testing::Test {
protected:
    void SetUp() override { BuildFileFormatRegistry(); }
    void TearDown() override { BuildFileFormatRegistry(); }
};

// Leaves the routines unset and Internal at its default of false, so the result looks like an
// entry that came from outside.
std::unique_ptr<TIEFileFormatInfo> Entry(int32_t id, const std::string& name, const std::string& extensions) {
    auto info = std::make_unique<TIEFileFormatInfo>();
    info->FileType = id;
    info->FullName = name;
    info->Extensions = extensions;
    return info;
}

// The expected state of one registry entry. read and write say whether the routine is set;
// PostScript, for example, can be written but not read.
struct BuiltIn {
    int32_t id;
    const char* name;
    const char* extensions;
    uint16_t pages;
    bool read, write;
};

// The built-in table in registration order.
const BuiltIn kBuiltIn[] = {
    {1, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", 8, true, true},
    {2, "CompuServe Bitmap", "GIF", 16, true, true},
    {3, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", 4, true, true},
    {4, "PaintBrush", "PCX", 64, true, true},
    {5, "Windows Bitmap", "BMP;DIB;RLE", 32, true, true},
    {21, "Raw Bitmap", "", 0, true, true},
    {6, "Windows Icon", "ICO", 0, true, true},
    {7, "Windows Cursor", "CUR", 0, true, false},
    {8, "Portable Network Graphics", "PNG", 128, true, true},
    {28, "DICOM Bitmap", "DCM;DIC;DICOM", 0, true, false},
    {9, "Windows Metafile", "WMF", 0, true, false},
    {10, "Enhanced Windows Metafile", "EMF", 0, true, false},
    {11, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", 256, true, true},
    {12, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", 0, true, true},
    {16, "Wireless Bitmap", "WBMP", 0, true, true},
    {13, "JPEG2000", "JP2", 512, true, true},
    {14, "JPEG2000 Code Stream", "J2K;JPC;J2C", 512, true, true},
    {17, "PostScript Level 2", "PS;EPS", 0, false, true},
    {18, "Adobe PDF", "PDF", 0, false, true},
    {19, "Multipage PCX", "DCX", 0, true, true},
    {20, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", 0, true, false},
    {24, "Photoshop PSD", "PSD", 0, true, true},
    {25, "Vectorial objects", "IEV", 0, true, true},
    {26, "Layers", "LYR", 0, true, true},
    {27, "Layers and objects", "ALL", 0, true, true},
};

}  // namespace

TEST_F(FormatRegistry, BuiltInEntriesInTheirOrder) {
    // The loop below indexes both lists by the same number, so a difference in size has to stop
    // the test here.
    ASSERT_EQ(FileFormatRegistry.size(), std::size(kBuiltIn));
    for (size_t i = 0; i < std::size(kBuiltIn); ++i) {
        const TIEFileFormatInfo& e = *FileFormatRegistry[i];
        const BuiltIn& want = kBuiltIn[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(e.FileType, want.id);
        EXPECT_EQ(e.FullName, want.name);
        EXPECT_EQ(e.Extensions, want.extensions);
        EXPECT_EQ(e.DialogPages, want.pages);
        EXPECT_TRUE(e.Internal);
        EXPECT_EQ(static_cast<bool>(e.ReadRoutine), want.read);
        EXPECT_EQ(static_cast<bool>(e.WriteRoutine), want.write);
        // Calling an empty std::function would throw, so the test stops first if the routine is
        // unset.
        ASSERT_TRUE(e.TryRoutine);
        TMemoryStream empty;
        // An empty stream must be refused without an exception, also by formats that have no read
        // routine.
        EXPECT_FALSE(e.TryRoutine(empty, e.FileType));
    }
    // The gaps between the built-in ids, and 4096, which a later test gives to a plug-in.
    for (int32_t absent : {0, 15, 22, 23, 29, 4096}) EXPECT_EQ(FindFileFormatInfo(absent), nullptr) << absent;
}

TEST_F(FormatRegistry, ExtensionLookupIgnoresCaseAndTheDot) {
    for (const char* ext : {".JPG", "jpg", "Jpg", ".jpeg", "JIF"}) {
        ASSERT_NE(FindFileFormatByExtension(ext), nullptr) << ext;
        EXPECT_EQ(FindFileFormatByExtension(ext)->FileType, 3) << ext;
    }
    EXPECT_EQ(FindFileFormatByExtension(".nef")->FileType, 20);
    EXPECT_EQ(FindFileFormatByExtension("dicom")->FileType, 28);
    // One leading dot is dropped, so "..jpg" becomes ".jpg" and fails. Items must match as a
    // whole, which rules out "jp". An empty extension must not find the Raw Bitmap entry, whose
    // list is empty.
    for (const char* ext : {"jpeg2", "", ".", "jp", "..jpg"}) EXPECT_EQ(FindFileFormatByExtension(ext), nullptr) << ext;
}

TEST_F(FormatRegistry, ExtensionItemsByIndex) {
    EXPECT_EQ(GetFileFormatExtension(1, 0), "TIF");
    EXPECT_EQ(GetFileFormatExtension(1, 5), "XIF");
    // TIFF has six items at 0 to 5. An index outside them, or an unknown id, gives an empty string
    // instead of an error.
    EXPECT_EQ(GetFileFormatExtension(1, 6), "");
    EXPECT_EQ(GetFileFormatExtension(1, -1), "");
    EXPECT_EQ(GetFileFormatExtensionCount(1), 6);
    EXPECT_EQ(GetFileFormatExtensionCount(21), 0);
    EXPECT_EQ(GetFileFormatExtension(999, 0), "");
    EXPECT_EQ(GetFileFormatExtensionCount(999), 0);
    // An empty item ends the list for counting and lookup.
    RegisterFileFormat(Entry(5000, "Gappy", "AAA;;BBB"));
    // Counting stops at the empty second item, which leaves 1, yet access by index still reaches
    // BBB at 2. The lookup follows the count, so it does not find "bbb".
    EXPECT_EQ(GetFileFormatExtensionCount(5000), 1);
    EXPECT_EQ(GetFileFormatExtension(5000, 2), "BBB");
    EXPECT_EQ(FindFileFormatByExtension("bbb"), nullptr);
}

TEST_F(FormatRegistry, FirstEntryWinsAndUnregisterRemovesOnlyIt) {
    const size_t before = FileFormatRegistry.size();
    // New entries go to the end and the return value is their index, which equals the size before
    // the call.
    EXPECT_EQ(RegisterFileFormat(Entry(3, "Other JPEG", "JPG;XJP")), static_cast<int32_t>(before));
    EXPECT_EQ(FindFileFormatInfo(3)->FullName, "JPEG Bitmap");
    EXPECT_EQ(FindFileFormatByExtension("jpg")->FullName, "JPEG Bitmap");
    EXPECT_EQ(FindFileFormatByExtension("xjp")->FullName, "Other JPEG");
    // Removes the built-in entry and not the later one with the same id, which then becomes the
    // one found.
    UnregisterFileFormat(3);
    EXPECT_EQ(FileFormatRegistry.size(), before);
    EXPECT_EQ(FindFileFormatInfo(3)->FullName, "Other JPEG");
    UnregisterFileFormat(12345);
    EXPECT_EQ(FileFormatRegistry.size(), before);
    EXPECT_EQ(RegisterFileFormat(nullptr), -1);
}

TEST_F(FormatRegistry, CameraRawHandedToAPlugIn) {
    // The built-in entry stands in front and also lists NEF, so it must go first; otherwise the
    // lookup would still return it.
    UnregisterFileFormat(20);
    EXPECT_EQ(FindFileFormatInfo(20), nullptr);
    EXPECT_EQ(FindFileFormatByExtension("nef"), nullptr);
    auto plugin = Entry(4096, "Camera RAW (plug-in)", "NEF;ORF;DNG");
    bool read = false;
    plugin->ReadRoutine = [&](TStream&, TIEBitmap&, TIOParamsVals&, TCodecProgress&, bool) { read = true; };
    RegisterFileFormat(std::move(plugin));
    TIEFileFormatInfo* found = FindFileFormatByExtension(".NEF");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->FileType, 4096);
    EXPECT_FALSE(found->Internal);
}

TEST_F(FormatRegistry, GifEntryFollowsTheLzwHooks) {
    // These restore the hooks when the test body ends, which is before TearDown rebuilds the
    // registry, so the rebuild sees the original hooks.
    const zt_test::TScopedValue keepDecoder(GifLzwDecompressHook);
    const zt_test::TScopedValue keepEncoder(GifLzwCompressHook);
    GifLzwDecompressHook = nullptr;
    GifLzwCompressHook = [](TStream&, int32_t, int32_t, int32_t, const uint8_t*, bool) {};
    // Setting a hook does not change the entry by itself. This call brings the two routines in
    // line: without a decoder the read routine goes, without an encoder the write routine.
    UpdateGifFormatEntry();
    EXPECT_FALSE(FindFileFormatInfo(2)->ReadRoutine);
    EXPECT_TRUE(FindFileFormatInfo(2)->WriteRoutine);
    GifLzwDecompressHook = [](TStream&, int32_t, int32_t, bool, uint8_t*) {};
    GifLzwCompressHook = nullptr;
    UpdateGifFormatEntry();
    EXPECT_TRUE(FindFileFormatInfo(2)->ReadRoutine);
    EXPECT_FALSE(FindFileFormatInfo(2)->WriteRoutine);
    UnregisterFileFormat(2);
    // A removed GIF entry is not created again.
    UpdateGifFormatEntry();  // nothing to update
    EXPECT_EQ(FindFileFormatInfo(2), nullptr);
}
