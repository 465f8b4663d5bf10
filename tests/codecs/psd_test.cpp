// The Photoshop reader and writer against ImageMagick (fixtures by convert, reads by
// identify and convert), Pillow (PsdImagePlugin's layers) and exiftool, and hand-made
// documents from scripts/psd_fixtures.py for the layer, resource and damaged-data rules.
#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/packbits.h"
#include "codecs/psd/psd.h"
#include "format_fixtures.h"
#include "io/format_detect.h"
#include "io/format_registry.h"
#include "io/icc.h"
#include "io/ie_layer.h"
#include "io/imvora_io.h"
#include "io/jpeg_markers.h"
#include "tests/io/icc_fixtures.h"

namespace {

const std::string kPsdScript = std::string("/usr/bin/python3 ") + ZT_CODECS_SCRIPTS_DIR + "/psd_fixtures.py";

struct TPsdRead {
    bool ok = false;
    std::unique_ptr<TIEBitmap> bitmap = std::make_unique<TIEBitmap>();
    std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>();
    TIELayerList layers;
};

struct TReadOptions {
    bool native = false;
    bool loadLayers = false;
    bool withList = true;
    bool paramsOnly = false;
    bool thumbnail = false;
};

TPsdRead ReadPsd(const std::vector<uint8_t>& bytes, TReadOptions o = {}) {
    TPsdRead r;
    r.params->ISNATIVEPIXELFORMAT = o.native;
    r.params->GETTHUMBNAIL = o.thumbnail;
    r.ok = ReadBytes(bytes, [&](TStream& s, TCodecProgress& p) {
        DecodePsdStream(s, o.paramsOnly ? nullptr : r.bitmap.get(), *r.params, p, o.loadLayers,
                        o.withList ? &r.layers : nullptr);
    });
    return r;
}

std::vector<uint8_t> WritePsd(TIEBitmap& bitmap, TIOParamsVals& params, TIELayerList* layers = nullptr,
                              bool* aborted = nullptr) {
    TIELayerList none;
    return WriteBytes(
        [&](TStream& s, TCodecProgress& p) { EncodePsdStream(s, params, p, layers ? *layers : none, &bitmap); },
        aborted);
}

std::vector<uint8_t> Fixture(TTestFolder& dir, const std::string& name) {
    const std::string file = dir.File(name + ".psd");
    zt_test::RunRequired(kPsdScript + " " + name + " " + Quoted(file));
    return ReadFileBytes(file);
}

// The hand-made documents' sample rule (psd_fixtures.py).
uint8_t Sample(int32_t x, int32_t y, int32_t c) { return static_cast<uint8_t>((x * 31 + y * 17 + c * 70) % 256); }

uint16_t Be16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) { return uint32_t{Be16(b, at)} << 16 | Be16(b, at + 2); }

// Calls visit(id, data offset) for each image resource of a document, in file order.
template <class TVisit>
void ForEachResource(const std::vector<uint8_t>& b, TVisit&& visit) {
    size_t at = 26;
    at += 4 + Be32(b, at);
    const size_t end = at + 4 + Be32(b, at);
    at += 4;
    while (at + 12 <= end) {
        const size_t nameField = (b[at + 6] + 2) & ~size_t{1};
        const size_t length = Be32(b, at + 6 + nameField);
        visit(Be16(b, at + 4), at + 6 + nameField + 4);
        at += 6 + nameField + 4 + ((length + 1) & ~size_t{1});
    }
}

std::vector<uint16_t> ResourceIds(const std::vector<uint8_t>& b) {
    std::vector<uint16_t> ids;
    ForEachResource(b, [&](uint16_t id, size_t) { ids.push_back(id); });
    return ids;
}

// Where the data of the first resource of this id starts, 0 when there is none.
size_t ResourceData(const std::vector<uint8_t>& b, uint16_t id) {
    size_t found = 0;
    ForEachResource(b, [&](uint16_t each, size_t data) {
        if (each == id && found == 0) found = data;
    });
    return found;
}

// A w x h ie24RGB picture of many colours.
std::unique_ptr<TIEBitmap> Colourful(int32_t w, int32_t h) {
    auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) b->SetPixel24(x, y, {Sample(x, y, 2), Sample(x, y, 1), Sample(x, y, 0)});
    return b;
}

// ImageMagick's decode of one layer of a document ("convert x.psd[index] -depth 8 RGBA:-").
TRgbaPicture ImageMagickLayer(const std::string& file, int32_t index) {
    const std::string image = Quoted(file + "[" + std::to_string(index) + "]");
    TRgbaPicture p;
    const std::vector<uint8_t> size = CommandOutput("identify -format '%w %h' " + image);
    if (std::sscanf(std::string(size.begin(), size.end()).c_str(), "%d %d", &p.width, &p.height) != 2) return {};
    p.rgba = CommandOutput("convert " + image + " -depth 8 RGBA:-");
    return p;
}

int32_t MaxRgbDifference(const TRgbaPicture& a, const TRgbaPicture& b) {
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 1000;
    int32_t worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(int32_t{a.rgba[i]} - b.rgba[i]));
    return worst;
}

// ---- reading what ImageMagick writes ----

struct TMatrixCase {
    const char* name;
    const char* options;     // convert's options between the source and the PSD, or the hand-made fixture
    int32_t width;
    TIEPixelKind native;     // the buffer format the document reads into
    int32_t tolerance;       // against ImageMagick's own decode of the document
    bool handMade = false;   // options names a document of psd_fixtures.py
    bool pillow = false;     // ImageMagick cannot read the indexed documents it writes: Pillow decodes it
};

// Exact for bitmap, gray, indexed and RGB. 16-bit samples keep their high byte where
// ImageMagick rounds them to 8 bits (1 apart at most). CMYK goes to RGB by the image
// library's ink arithmetic (1 apart, 2 at 16 bits); Lab by the library's own Lab
// conversion, which differs from ImageMagick's by up to 20.
const TMatrixCase kMatrix[] = {
    {"RgbRle", "-type TrueColor -compress RLE", 23, ie24RGB, 0},
    {"RgbRaw", "-type TrueColor -compress None", 23, ie24RGB, 0},
    {"Rgb16", "-type TrueColor -depth 16 -compress RLE", 23, ieRGB48, 1},
    {"Gray", "-colorspace Gray -compress RLE", 23, ie8g, 0},
    {"Gray16", "-colorspace Gray -depth 16 -compress None", 23, ie16gray, 1},
    {"Palette", "-type Palette -compress RLE", 23, ie8p, 0, false, true},
    {"Bilevel", "-type Bilevel -depth 1", 13, ie1g, 0},
    {"Cmyk", "-colorspace CMYK -compress RLE", 23, ieCMYK, 1},
    {"Cmyk16", "-colorspace CMYK -depth 16 -compress RLE", 23, ieCMYK, 2},
    // ImageMagick writes no Lab documents (-colorspace Lab gives RGB ones).
    {"Lab", "lab", 23, ieCIELab, 20, true},
};

class PsdReadMatrix : public ::testing::TestWithParam<TMatrixCase> {};

TEST_P(PsdReadMatrix, MatchesImageMagick) {
    const TMatrixCase& c = GetParam();
    TTestFolder dir;
    const std::string png = dir.File("src.png"), psd = dir.File("x.psd");
    zt_test::RunRequired("convert -size " + std::to_string(c.width) + "x13 gradient:red-blue \\( -size " +
                         std::to_string(c.width) + "x13 gradient:yellow-black \\) -fx 'u*0.7+v*0.3' -depth 8 " + png);
    if (c.handMade)
        zt_test::RunRequired(kPsdScript + " " + c.options + " " + psd);
    else
        zt_test::RunRequired("convert " + png + " " + c.options + " " + psd);
    const std::vector<uint8_t> bytes = ReadFileBytes(psd);

    TPsdRead native = ReadPsd(bytes, {.native = true});
    ASSERT_TRUE(native.ok);
    EXPECT_EQ(native.bitmap->PixelFormat(), c.native);

    TPsdRead r = ReadPsd(bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bitmap->PixelFormat(), c.native == ie1g ? ie1g : ie24RGB);
    EXPECT_EQ(r.params->WIDTH, c.width);
    EXPECT_EQ(r.params->HEIGHT, 13);
    if (c.pillow) ASSERT_PILLOW();
    const TRgbaPicture expected = c.pillow ? PillowDecode(psd) : ImageMagickDecode(psd);
    ASSERT_EQ(expected.width, c.width);
    EXPECT_LE(MaxRgbDifference(PictureOf(*r.bitmap), expected), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(ModesAndDepths, PsdReadMatrix, ::testing::ValuesIn(kMatrix),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PsdRead, DetectsDocumentsAndRefusesBadHeaders) {
    TTestFolder dir;
    std::vector<uint8_t> bytes = Fixture(dir, "indexed");
    TIEMemStream good(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(IsPsdStream(good));
    EXPECT_EQ(good.Position(), 0);
    struct TDamage {
        size_t at;
        uint8_t value;
    };
    // version 2, 0 channels, 25 channels, depth 0, depth 17, mode 10
    for (const TDamage d : {TDamage{5, 2}, TDamage{13, 0}, TDamage{13, 25}, TDamage{23, 0}, TDamage{23, 17},
                            TDamage{25, 10}}) {
        std::vector<uint8_t> bad = bytes;
        bad[d.at] = d.value;
        TIEMemStream s(bad.data(), static_cast<int64_t>(bad.size()));
        EXPECT_FALSE(IsPsdStream(s)) << d.at;
        EXPECT_FALSE(ReadPsd(bad).ok) << d.at;
    }
}

// A document whose image resources begin with a JPEG thumbnail (resource 1036) holds the
// thumbnail's JPEG marker within the bytes the JPEG test searches: it is still the document.
TEST(PsdRead, ADocumentWithAJpegThumbnailOpensAsTheDocument) {
    TTestFolder dir;
    const std::string psd = dir.File("doc.psd");
    const std::string jpeg = dir.File("thumb.jpg");
    zt_test::RunRequired("convert -size 64x40 gradient:red-blue -type TrueColor " + Quoted(psd));
    zt_test::RunRequired("convert -size 16x10 xc:green " + Quoted(jpeg));
    std::vector<uint8_t> bytes = ReadFileBytes(psd);
    const std::vector<uint8_t> thumb = ReadFileBytes(jpeg);
    // 8BIM, id 1036, empty name, length, 28 bytes of thumbnail header, the JPEG (padded even).
    std::vector<uint8_t> resource = {'8', 'B', 'I', 'M', 0x04, 0x0C, 0, 0};
    const uint32_t length = static_cast<uint32_t>(28 + thumb.size());
    for (int shift : {24, 16, 8, 0}) resource.push_back(static_cast<uint8_t>(length >> shift));
    resource.insert(resource.end(), 28, 0);
    resource.insert(resource.end(), thumb.begin(), thumb.end());
    if (resource.size() % 2) resource.push_back(0);
    const size_t lengthField = 26 + 4 + Be32(bytes, 26);
    const uint32_t resources = Be32(bytes, lengthField) + static_cast<uint32_t>(resource.size());
    for (int i = 0; i < 4; ++i) bytes[lengthField + i] = static_cast<uint8_t>(resources >> (24 - 8 * i));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(lengthField + 4), resource.begin(), resource.end());
    WriteFileBytes(psd, bytes);
    ASSERT_LT(lengthField + 4 + 8 + 4 + 28, size_t{150});

    TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(DetectStreamFormat(stream), ioPSD);
    EXPECT_EQ(DetectFileFormat(psd, false), ioPSD);
    TImvoraIO io;
    io.LoadFromFile(psd);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IEBitmap()->Width(), 64);
    EXPECT_EQ(io.IEBitmap()->Height(), 40);
}

TEST(PsdRead, TruncatedDocumentsAbort) {
    TTestFolder dir;
    const std::vector<uint8_t> bytes = Fixture(dir, "layers");
    for (size_t cut : {size_t{10}, size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(ReadPsd(part).ok) << cut;
        // Layers read in full need nothing of the merged picture after them.
        if (cut < bytes.size() - 100) EXPECT_FALSE(ReadPsd(part, {.loadLayers = true}).ok) << cut;
    }
}

// Runs and literals that expand past the row, and counts larger than the row, fill the row
// and no more.
TEST(PsdRead, OverlongPackBitsRowsStopAtTheRowEnd) {
    TTestFolder dir;
    TPsdRead r = ReadPsd(Fixture(dir, "overlong-rows"), {.native = true});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.bitmap->PixelFormat(), ie8g);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(r.bitmap->GetPixel8(x, 0), 0x40);
        EXPECT_EQ(r.bitmap->GetPixel8(x, 1), x + 1);
    }
}

// Row lengths that cannot fill the declared rows (10000 x 10000 from two bytes a row) are
// refused before the picture is made; so is a table whose rows add up to more than the file.
TEST(PsdRead, PackBitsRowsThatCannotFillThePictureAreRefused) {
    const auto document = [](uint32_t side, uint16_t rowLength, size_t dataBytes) {
        std::vector<uint8_t> b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
        for (int i = 0; i < 2; ++i)
            for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(side >> shift));
        b.insert(b.end(), {0, 8, 0, 1});            // 8 bits, grey
        b.insert(b.end(), 12, 0);                   // no colour data, resources or layers
        b.insert(b.end(), {0, 1});                  // PackBits
        for (uint32_t r = 0; r < side; ++r) b.insert(b.end(), {static_cast<uint8_t>(rowLength >> 8), static_cast<uint8_t>(rowLength)});
        for (size_t i = 0; i < dataBytes / 2; ++i) b.insert(b.end(), {0x81, 0x40});  // 128 bytes of 0x40
        return b;
    };
    EXPECT_FALSE(ReadPsd(document(10000, 2, 20000)).ok);
    // Enough bytes for the size rule, but two-byte rows cannot fill rows of 10000 pixels.
    EXPECT_FALSE(ReadPsd(document(10000, 2, 70000)).ok) << "rows shorter than the picture's";
    EXPECT_FALSE(ReadPsd(document(100, 4, 100)).ok) << "rows adding up to more than the file";
    const TPsdRead fits = ReadPsd(document(100, 2, 200), {.native = true});
    ASSERT_TRUE(fits.ok);
    EXPECT_EQ(fits.bitmap->GetPixel8(99, 99), 0x40);
}

TEST(PsdRead, DocumentsOfModesWithoutPixelsAreRefused) {
    TTestFolder dir;
    std::vector<uint8_t> bytes = Fixture(dir, "indexed");
    bytes[25] = 7;  // multichannel
    EXPECT_FALSE(ReadPsd(bytes).ok);
    TPsdRead paramsOnly = ReadPsd(bytes, {.paramsOnly = true});
    EXPECT_TRUE(paramsOnly.ok);
    EXPECT_EQ(paramsOnly.params->WIDTH, 5);
}

TEST(PsdRead, OneBitRowsKeepTheirLastPartialByte) {
    TTestFolder dir;
    const std::string psd = dir.File("b.psd");
    zt_test::RunRequired("convert -size 13x5 pattern:checkerboard -type Bilevel -depth 1 " + psd);
    TPsdRead r = ReadPsd(ReadFileBytes(psd));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.bitmap->PixelFormat(), ie1g);
    EXPECT_EQ(MaxRgbDifference(PictureOf(*r.bitmap), ImageMagickDecode(psd)), 0);
}

// ---- layers and resources ----

TEST(PsdLayers, HandMadeLayersReadWithNamesPlacesMasksAndSkippedChannels) {
    TTestFolder dir;
    const std::vector<uint8_t> bytes = Fixture(dir, "layers");
    TPsdRead r = ReadPsd(bytes, {.native = true, .loadLayers = true});
    ASSERT_TRUE(r.ok);
    // The empty layer and its mask, the last two items, are gone.
    ASSERT_EQ(r.layers.size(), 3u);
    TIELayer& back = *r.layers[0];
    EXPECT_EQ(back.Name, "Background");
    EXPECT_TRUE(back.Visible);
    EXPECT_EQ(back.Transparency, 255);
    EXPECT_EQ(back.Bitmap()->GetAlphaChannel()->GetPixel8(3, 3), 200);
    const TBGRTriple p = back.Bitmap()->GetPixel24(5, 4);
    EXPECT_EQ(p, (TBGRTriple{Sample(5, 4, 2), Sample(5, 4, 1), Sample(5, 4, 0)}));

    // The 36-byte mask block and the user channel before the colours are stepped over.
    TIELayer& hidden = *r.layers[1];
    EXPECT_EQ(hidden.Name, "Hidden");
    EXPECT_FALSE(hidden.Visible);
    EXPECT_EQ(hidden.Transparency, 128);
    EXPECT_EQ(hidden.PosX, 2);
    EXPECT_EQ(hidden.PosY, 1);
    ASSERT_EQ(hidden.Bitmap()->Width(), 3);
    ASSERT_EQ(hidden.Bitmap()->Height(), 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(hidden.Bitmap()->GetPixel24(x, y), (TBGRTriple{Sample(x, y, 2), Sample(x, y, 1), Sample(x, y, 0)}));
    TIELayer& mask = *r.layers[2];
    EXPECT_TRUE(mask.IsMask);
    EXPECT_FALSE(mask.Visible);
    EXPECT_EQ(mask.PosX, 1);
    EXPECT_EQ(mask.PosY, 1);
    ASSERT_EQ(mask.Bitmap()->PixelFormat(), ie8g);
    ASSERT_EQ(mask.Bitmap()->Width(), 2);
    EXPECT_EQ(mask.Bitmap()->GetPixel8(1, 2), 229);

    // The merged picture follows the layer section.
    TPsdRead merged = ReadPsd(bytes, {.native = true});
    ASSERT_TRUE(merged.ok);
    EXPECT_TRUE(merged.layers.empty());  // three layers: not read without loadLayers
    EXPECT_EQ(merged.bitmap->GetPixel24(7, 5), (TBGRTriple{Sample(7, 5, 2), Sample(7, 5, 1), Sample(7, 5, 0)}));
}

TEST(PsdLayers, ImageMagickLayersMatchPillowAndIdentify) {
    TTestFolder dir;
    const std::string psd = dir.File("x.psd");
    zt_test::RunRequired("convert -size 23x13 gradient:red-blue -depth 8 " + dir.File("m.png"));
    zt_test::RunRequired("convert -size 10x7 gradient:green-yellow -alpha set -channel A -evaluate set 50% +channel "
                         "-depth 8 " + dir.File("l1.png"));
    zt_test::RunRequired("convert -size 5x4 gradient:orange-purple -depth 8 " + dir.File("l2.png"));
    zt_test::RunRequired("convert " + dir.File("m.png") + " -label One " + dir.File("l1.png") + " -label Two \\( " +
                         dir.File("l2.png") + " -repage +7+3 \\) -type TrueColorAlpha -compress RLE " + psd);
    ASSERT_PILLOW();
    // Pillow: name and box of every layer.
    const std::vector<uint8_t> pil = CommandOutput(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + psd +
        "'); print(';'.join('%s %d %d %d %d' % (n, b[0], b[1], b[2], b[3]) for n, m, b, t in im.layers))\"");
    const std::vector<uint8_t> ident = CommandOutput("identify -format '%w %h %X %Y;' " + Quoted(psd));

    TPsdRead r = ReadPsd(ReadFileBytes(psd), {.loadLayers = true});
    ASSERT_TRUE(r.ok);
    std::string ours, oursIdentify = std::to_string(r.params->WIDTH) + " " + std::to_string(r.params->HEIGHT) + " +0 +0;";
    for (const auto& layer : r.layers) {
        if (!ours.empty()) ours += ";";
        TIEBitmap& b = *layer->Bitmap();
        ours += layer->Name + " " + std::to_string(layer->PosX) + " " + std::to_string(layer->PosY) + " " +
                std::to_string(layer->PosX + b.Width()) + " " + std::to_string(layer->PosY + b.Height());
        oursIdentify += std::to_string(b.Width()) + " " + std::to_string(b.Height()) + " +" +
                        std::to_string(layer->PosX) + " +" + std::to_string(layer->PosY) + ";";
        EXPECT_TRUE(layer->Visible);
        EXPECT_EQ(layer->Transparency, 255);
    }
    EXPECT_EQ(ours + "\n", std::string(pil.begin(), pil.end()));
    EXPECT_EQ(oursIdentify, std::string(ident.begin(), ident.end()));
    // The first layer's pixels and half-transparent alpha as ImageMagick reads them.
    const TRgbaPicture layer1 = ImageMagickLayer(psd, 1);
    TIEBitmap& b1 = *r.layers[0]->Bitmap();
    std::unique_ptr<TIEMask> alpha = std::make_unique<TIEMask>();
    b1.GetAlphaChannel()->CopyToMask(alpha.get());
    EXPECT_EQ(PictureOf(b1, alpha.get()).rgba, layer1.rgba);
}

TEST(PsdLayers, OneLayerIsReadEvenWithoutLoadLayersAndANegativeCountReadsTheSame) {
    TTestFolder dir;
    const std::string psd = dir.File("one.psd");
    zt_test::RunRequired("convert -size 9x5 xc:red \\( -size 4x3 xc:blue -repage +2+1 \\) -type TrueColor " + psd);
    std::vector<uint8_t> bytes = ReadFileBytes(psd);
    TPsdRead r = ReadPsd(bytes);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.layers.size(), 1u);
    EXPECT_EQ(r.layers[0]->PosX, 2);
    EXPECT_FALSE(r.bitmap->IsEmpty());
    EXPECT_TRUE(ReadPsd(bytes, {.withList = false}).layers.empty());
}

TEST(PsdResources, NamedResourceResolutionAndTransparentIndex) {
    TTestFolder dir;
    TPsdRead r = ReadPsd(Fixture(dir, "indexed"), {.native = true});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.params->DPIX(), 150);
    EXPECT_EQ(r.params->DPIY(), 75);
    ASSERT_EQ(r.bitmap->PixelFormat(), ie8p);
    EXPECT_EQ(r.bitmap->GetPaletteColor(7), (TBGRTriple{255 - 7, 35, 21}));
    ASSERT_TRUE(r.bitmap->HasAlphaChannel());
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(r.bitmap->GetAlphaChannel()->GetPixel8(x, y), (x + y * 5) % 8 == 5 ? 0 : 255);
    // Without its colour table the indices read as grays.
    TPsdRead gray = ReadPsd(Fixture(dir, "indexed-nopalette"));
    ASSERT_TRUE(gray.ok);
    EXPECT_EQ(gray.bitmap->GetPixel24(3, 0), (TBGRTriple{3, 3, 3}));
}

// ---- writing ----

TEST(PsdWrite, ResourcesInOrderAndReadByExiftoolAndBack) {
    TTestFolder dir;
    std::unique_ptr<TIEBitmap> picture = Colourful(40, 30);
    TIOParamsVals params;
    params.SetDpiX(300);
    params.SetDpiY(200);
    const std::string caption = "A caption";
    params.IPTC_INFO.AddItem(2, 120, static_cast<int32_t>(caption.size()), reinterpret_cast<const uint8_t*>(caption.data()));
    params.XMP_INFO = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                      "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>image/vnd.adobe.photoshop"
                      "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::vector<uint8_t> icc = icc_fixtures::WideRGBProfile();
    ASSERT_FALSE(icc.empty());
    params.GetInputICCProfile()->LoadFromBuffer(icc.data(), static_cast<int64_t>(icc.size()));
    params.EXIF_THUMBNAIL = Colourful(15, 12);

    const std::vector<uint8_t> bytes = WritePsd(*picture, params);
    EXPECT_EQ(ResourceIds(bytes), (std::vector<uint16_t>{1005, 1028, 1039, 1036, 1060}));
    // The thumbnail's head: format 1, 15 x 12, rows padded to 48 bytes, 24 bits, 1 plane.
    const size_t head = ResourceData(bytes, 1036);
    ASSERT_NE(head, 0u);
    EXPECT_EQ(Be32(bytes, head), 1u);
    EXPECT_EQ(Be32(bytes, head + 4), 15u);
    EXPECT_EQ(Be32(bytes, head + 12), 48u);
    EXPECT_EQ(Be32(bytes, head + 16), 48u * 12);
    EXPECT_EQ(Be16(bytes, head + 24), 24);
    EXPECT_EQ(Be16(bytes, head + 26), 1);
    const std::string psd = dir.File("ours.psd");
    WriteFileBytes(psd, bytes);

    const std::vector<uint8_t> tags = CommandOutput("exiftool -a -G1 -s " + Quoted(psd));
    const std::string t(tags.begin(), tags.end());
    EXPECT_NE(t.find("XResolution                     : 300"), std::string::npos) << t;
    EXPECT_NE(t.find("YResolution                     : 200"), std::string::npos) << t;
    EXPECT_NE(t.find("Caption-Abstract                : A caption"), std::string::npos) << t;
    EXPECT_NE(t.find("[XMP-dc]        Format"), std::string::npos) << t;
    EXPECT_NE(t.find("[ICC_Profile]"), std::string::npos) << t;
    EXPECT_NE(t.find("PhotoshopThumbnail"), std::string::npos) << t;
    // The thumbnail exiftool extracts is a JPEG of the thumbnail's size.
    WriteFileBytes(dir.File("t.jpg"), CommandOutput("exiftool -b -PhotoshopThumbnail " + Quoted(psd)));
    const std::vector<uint8_t> size = CommandOutput("identify -format '%w %h' " + dir.File("t.jpg"));
    EXPECT_EQ(std::string(size.begin(), size.end()), "15 12");

    TPsdRead back = ReadPsd(bytes);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.params->DPIX(), 300);
    EXPECT_EQ(back.params->DPIY(), 200);
    const TIEIPTCInfoList& iptc = back.params->IPTC_INFO;
    const int32_t last = iptc.GetCount() - 1;  // after the record version
    ASSERT_GE(last, 0);
    EXPECT_EQ(iptc.GetDatasetNumber(last), 120);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(iptc.GetItemData(last)), iptc.GetItemLength(last)), caption);
    EXPECT_EQ(back.params->XMP_INFO, params.XMP_INFO);
    EXPECT_EQ(back.params->INPUTICCPROFILE()->Raw(), icc);
    ASSERT_TRUE(back.params->EXIF_THUMBNAIL);
    EXPECT_EQ(back.params->EXIF_THUMBNAIL->Width(), 15);
    // With GETTHUMBNAIL only the thumbnail is decoded.
    TPsdRead thumb = ReadPsd(bytes, {.thumbnail = true});
    ASSERT_TRUE(thumb.ok);
    EXPECT_EQ(thumb.bitmap->Width(), 15);
    EXPECT_TRUE(thumb.layers.empty());
}

TEST(PsdWrite, PictureWithoutLayersBecomesOneLayerWithItsAlpha) {
    TTestFolder dir;
    std::unique_ptr<TIEBitmap> picture = Colourful(21, 9);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 21; ++x) picture->GetAlphaChannel()->SetPixel8(x, y, static_cast<uint8_t>(x * 12));
    TIOParamsVals params;
    const std::string psd = dir.File("ours.psd");
    WriteFileBytes(psd, WritePsd(*picture, params));

    TPsdRead r = ReadPsd(ReadFileBytes(psd), {.loadLayers = true});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.layers.size(), 1u);
    TIEBitmap& layer = *r.layers[0]->Bitmap();
    EXPECT_EQ(PictureOf(layer).rgba, PictureOf(*picture).rgba);
    for (int32_t x = 0; x < 21; ++x) EXPECT_EQ(layer.GetAlphaChannel()->GetPixel8(x, 4), x * 12);
    // ImageMagick reads the layer with its alpha, Pillow the layer as RGBA.
    const TRgbaPicture im = ImageMagickLayer(psd, 1);
    std::unique_ptr<TIEMask> mask = std::make_unique<TIEMask>();
    picture->GetAlphaChannel()->CopyToMask(mask.get());
    EXPECT_EQ(im.rgba, PictureOf(*picture, mask.get()).rgba);
    ASSERT_PILLOW();
    const std::vector<uint8_t> pil = CommandOutput(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + psd + "'); print(im.layers[0][:3])\"");
    EXPECT_EQ(std::string(pil.begin(), pil.end()), "('', 'RGBA', (0, 0, 21, 9))\n");
    EXPECT_EQ(MaxRgbDifference(ImageMagickDecode(psd), PictureOf(*picture)), 0);
}

TEST(PsdWrite, LayersWithMasksOpacityAndVisibilityReadByOthers) {
    TTestFolder dir;
    std::unique_ptr<TIEBitmap> merged = Colourful(30, 20);
    TIELayerList layers;
    auto add = [&](int32_t w, int32_t h, int32_t x, int32_t y, const char* name, int32_t opacity, bool visible) {
        auto layer = std::make_unique<TIELayer>();
        layer->Bitmap()->Assign(Colourful(w, h).get());
        layer->PosX = x;
        layer->PosY = y;
        layer->Name = name;
        layer->Transparency = opacity;
        layer->Visible = visible;
        layers.push_back(std::move(layer));
    };
    add(30, 20, 0, 0, "Base", 255, true);
    add(8, 6, 4, 5, "Small", 100, false);
    auto mask = std::make_unique<TIELayer>();
    mask->IsMask = true;
    mask->Bitmap()->Allocate(8, 6, ie8g);
    mask->Bitmap()->Fill(77);
    mask->PosX = 4;
    mask->PosY = 5;
    layers.push_back(std::move(mask));
    add(5, 5, 20, 2, "Stretched", 255, true);
    layers.back()->Width = 10;  // shown twice as wide: written at that size

    TIOParamsVals params;
    const std::string psd = dir.File("ours.psd");
    const std::vector<uint8_t> written = WritePsd(*merged, params, &layers);
    WriteFileBytes(psd, written);
    // After each name, bytes of value 1 until mask part + 5 + name length is a multiple of 4:
    // 4 + 5 + 4, 24 + 5 + 5 (a mask follows "Small") and 4 + 5 + 9 bytes.
    for (const auto& [name, pads] : {std::pair<std::string, size_t>{"Base", 3}, {"Small", 2}, {"Stretched", 2}}) {
        const std::string needle = static_cast<char>(name.size()) + name;
        const auto at = std::search(written.begin(), written.end(), needle.begin(), needle.end());
        ASSERT_NE(at, written.end()) << name;
        const auto after = at + static_cast<ptrdiff_t>(needle.size());
        EXPECT_EQ(std::vector<uint8_t>(after, after + static_cast<ptrdiff_t>(pads + 1)),
                  [&] {
                      std::vector<uint8_t> v(pads, 1);
                      v.push_back(0);  // the next record or the channel data begins with 0
                      return v;
                  }())
            << name;
    }

    const std::vector<uint8_t> ident = CommandOutput("identify -format '%w %h %X %Y;' " + Quoted(psd));
    EXPECT_EQ(std::string(ident.begin(), ident.end()), "30 20 +0 +0;30 20 +0 +0;8 6 +4 +5;10 5 +20 +2;");

    TPsdRead r = ReadPsd(ReadFileBytes(psd), {.loadLayers = true});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.layers.size(), 4u);
    EXPECT_EQ(r.layers[1]->Transparency, 100);
    EXPECT_FALSE(r.layers[1]->Visible);
    EXPECT_TRUE(r.layers[2]->IsMask);
    EXPECT_EQ(r.layers[2]->PosX, 4);
    EXPECT_EQ(r.layers[2]->Bitmap()->GetPixel8(7, 5), 77);
    EXPECT_EQ(r.layers[3]->Name, "Stretched");
    EXPECT_EQ(r.layers[3]->Bitmap()->Width(), 10);

    // Pillow lists no layers of a document with layer masks: it reads the others' names and boxes.
    layers.erase(layers.begin() + 2);
    WriteFileBytes(psd, WritePsd(*merged, params, &layers));
    ASSERT_PILLOW();
    const std::vector<uint8_t> pil = CommandOutput(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + psd +
        "'); print(';'.join('%s %d %d %d %d' % (n, b[0], b[1], b[2], b[3]) for n, m, b, t in im.layers))\"");
    EXPECT_EQ(std::string(pil.begin(), pil.end()), "Base 0 0 30 20;Small 4 5 12 11;Stretched 20 2 30 7\n");
}

struct TRoundTripCase {
    const char* name;
    TIEPixelKind kind;
    int32_t mode, channels;
};

const TRoundTripCase kRoundTrips[] = {
    {"OneBit", ie1g, 0, 1},      {"Gray", ie8g, 1, 1},     {"Gray16", ie16gray, 1, 1}, {"Palette", ie8p, 2, 1},
    {"Rgb", ie24RGB, 3, 3},      {"Rgb48", ieRGB48, 3, 3}, {"Cmyk", ieCMYK, 4, 4},     {"Lab", ieCIELab, 9, 3},
    {"Bgrx", ie32bgrx, 3, 3},
};

class PsdRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// Every pixel format is written in its mode and reads back with the same samples (Lab keeps
// its signed a and b; a 1-bit picture of a width that is not a multiple of 8 every pixel).
TEST_P(PsdRoundTrip, KeepsEverySample) {
    const TRoundTripCase& c = GetParam();
    TIEBitmap picture(13, 7, c.kind);
    for (int32_t y = 0; y < 7; ++y) {
        uint8_t* row = picture.GetScanline(y);
        for (int32_t i = 0; i < picture.RowLength(); ++i) row[i] = Sample(i, y, 1);
    }
    if (c.kind == ie8p)
        for (int32_t i = 0; i < 256; ++i)
            picture.SetPaletteColor(i, {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});
    TIOParamsVals params;
    const std::vector<uint8_t> bytes = WritePsd(picture, params);
    EXPECT_EQ(Be16(bytes, 24), c.mode);
    EXPECT_EQ(Be16(bytes, 12), c.channels);
    // No transparency: no transparent index.
    EXPECT_EQ(ResourceIds(bytes), std::vector<uint16_t>{1005});
    TPsdRead r = ReadPsd(bytes, {.native = true});
    ASSERT_TRUE(r.ok);
    const TIEPixelKind expected = c.kind == ie32bgrx ? ie24RGB : c.kind;
    ASSERT_EQ(r.bitmap->PixelFormat(), expected);
    const int32_t rowBytes = (13 * BitsOfPixelKind(expected) + 7) / 8;
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x) {
            if (c.kind == ie32bgrx) {
                EXPECT_EQ(r.bitmap->GetPixel24(x, y), (TBGRTriple{Sample(4 * x, y, 1), Sample(4 * x + 1, y, 1),
                                                                   Sample(4 * x + 2, y, 1)}));
                continue;
            }
        }
    if (c.kind != ie32bgrx)
        for (int32_t y = 0; y < 7; ++y)
            EXPECT_EQ(std::memcmp(r.bitmap->GetScanline(y), picture.GetScanline(y), static_cast<size_t>(rowBytes)), 0) << y;
    if (c.kind == ie8p) EXPECT_EQ(r.bitmap->GetPaletteColor(200), picture.GetPaletteColor(200));
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, PsdRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Bitmap and indexed documents carry the layer section too. ImageMagick reads both the
// merged picture and the layer of bitmap documents (it refuses every indexed document, its
// own and hand-made ones without layers too); Pillow lists the layer of both and decodes
// the indexed one (it shows 1-bit documents inverted, ImageMagick's own as well).
TEST(PsdWrite, BitmapAndIndexedDocumentsAreReadByImageMagickAndPillow) {
    TTestFolder dir;
    ASSERT_PILLOW();
    for (TIEPixelKind kind : {ie1g, ie8p}) {
        TIEBitmap picture(11, 6, kind);
        for (int32_t y = 0; y < 6; ++y) {
            uint8_t* row = picture.GetScanline(y);
            for (int32_t i = 0; i < picture.RowLength(); ++i) row[i] = Sample(i, y, 0);
        }
        if (kind == ie8p)
            for (int32_t i = 0; i < 256; ++i)
                picture.SetPaletteColor(i, {static_cast<uint8_t>(i / 3), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)});
        TIOParamsVals params;
        const std::string psd = dir.File(kind == ie1g ? "bits.psd" : "indexed.psd");
        WriteFileBytes(psd, WritePsd(picture, params));
        const TRgbaPicture ours = PictureOf(picture);
        if (kind == ie1g) {
            const std::vector<uint8_t> ident = CommandOutput("identify -format '%w %h;' " + Quoted(psd));
            EXPECT_EQ(std::string(ident.begin(), ident.end()), "11 6;11 6;");
            EXPECT_EQ(MaxRgbDifference(ImageMagickDecode(psd), ours), 0);
            EXPECT_EQ(MaxRgbDifference(ImageMagickLayer(psd, 1), ours), 0);
        } else {
            EXPECT_EQ(MaxRgbDifference(PillowDecode(psd), ours), 0);
        }
        const std::vector<uint8_t> pil = CommandOutput("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                                                       psd + "'); print(len(im.layers), im.layers[0][2])\"");
        EXPECT_EQ(std::string(pil.begin(), pil.end()), "1 (0, 0, 11, 6)\n") << psd;
    }
}

TEST(PsdWrite, BitmapPlanesStoreBlackAsOneAndChannelZeroOfBgrxIsRed) {
    TIEBitmap bits(8, 1, ie1g);
    bits.GetScanline(0)[0] = 0xF0;  // four white, four black
    TIOParamsVals params;
    std::vector<uint8_t> bytes = WritePsd(bits, params);
    // The merged data: compression, one count, then the PackBits row: a literal of 1 byte.
    EXPECT_EQ(bytes[bytes.size() - 1], 0x0F);

    TIEBitmap bgrx(1, 1, ie32bgrx);
    const uint8_t pixel[4] = {10, 20, 30, 99};
    std::memcpy(bgrx.GetScanline(0), pixel, 4);
    bytes = WritePsd(bgrx, params);
    // Three planes of one byte each, red first; the fourth byte is not written.
    EXPECT_EQ(Be16(bytes, 12), 3);
    const std::vector<uint8_t> tail(bytes.end() - 6, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0, 30, 0, 20, 0, 10}));
}

TEST(PsdWrite, TransparentIndexIsWrittenOnlyWhenThePictureHasOne) {
    TIEBitmap picture(6, 2, ie8p);
    for (int32_t x = 0; x < 6; ++x) {
        picture.SetPixel8(x, 0, static_cast<uint8_t>(x));
        picture.SetPixel8(x, 1, static_cast<uint8_t>(x + 3));
    }
    TIOParamsVals params;
    for (int32_t x = 0; x < 6; ++x) {
        picture.GetAlphaChannel()->SetPixel8(x, 0, x == 4 ? 0 : 255);
        picture.GetAlphaChannel()->SetPixel8(x, 1, x == 1 ? 0 : 255);
    }
    std::vector<uint8_t> bytes = WritePsd(picture, params);
    EXPECT_EQ(ResourceIds(bytes), (std::vector<uint16_t>{1005, 1047}));
    TPsdRead r = ReadPsd(bytes, {.native = true, .withList = false});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bitmap->GetAlphaChannel()->GetPixel8(4, 0), 0);
    EXPECT_EQ(r.bitmap->GetAlphaChannel()->GetPixel8(1, 1), 0);
    EXPECT_EQ(r.bitmap->GetAlphaChannel()->GetPixel8(2, 1), 255);
    // Alpha that no single index explains gives no index.
    picture.GetAlphaChannel()->SetPixel8(0, 0, 0);
    EXPECT_EQ(ResourceIds(WritePsd(picture, params)), (std::vector<uint16_t>{1005}));
}

// ---- PackBits ----

struct TPackBitsCase {
    std::vector<uint8_t> row, coded;
};

TEST(PsdPackBits, RowsCodeAsTheWriterRulesSay) {
    std::vector<uint8_t> long129(129, 7), literal130(130);
    for (size_t i = 0; i < literal130.size(); ++i) literal130[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> coded130{127};
    coded130.insert(coded130.end(), literal130.begin(), literal130.begin() + 128);
    coded130.insert(coded130.end(), {1, 128, 129});
    const TPackBitsCase cases[] = {
        {{5, 5, 5}, {2, 5, 5, 5}},                      // three equal bytes stay a literal
        {{5, 5, 5, 5}, {0xFD, 5}},                      // four make a run
        {{1, 2, 9, 9, 9, 9, 9, 3}, {1, 1, 2, 0xFC, 9, 0, 3}},
        {long129, {0x81, 7, 0, 7}},                     // runs end at 128
        {literal130, coded130},                         // literals end at 128
        {{}, {}},
    };
    for (const TPackBitsCase& c : cases) {
        std::vector<uint8_t> out(PackBitsWorstCase(c.row.size()) + 1);
        out.resize(PackBitsEncodeRow(c.row.data(), c.row.size(), out.data()));
        EXPECT_EQ(out, c.coded);
        std::vector<uint8_t> back(c.row.size());
        EXPECT_EQ(PackBitsDecodeRow(c.coded.data(), c.coded.size(), back.data(), back.size()), c.row.size());
        EXPECT_EQ(back, c.row);
    }
}

// ---- the component ----

TEST(PsdImvoraIO, LoadsByContentAndSavesSafely) {
    TTestFolder dir;
    const std::string psd = dir.File("x.psd");
    zt_test::RunRequired("convert -size 9x5 xc:red \\( -size 4x3 xc:blue -alpha set -channel A -evaluate set 40% "
                         "+channel -repage +6+3 \\) -type TrueColorAlpha " + psd);
    TImvoraIO io;
    io.LoadFromFile(psd);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioPSD);
    TIEBitmap& b = *io.IEBitmap();
    ASSERT_EQ(b.Width(), 9);
    // The only layer lends its transparency where it stands; outside it the canvas is clear.
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.GetAlphaChannel()->GetPixel8(0, 0), 0);
    EXPECT_EQ(b.GetAlphaChannel()->GetPixel8(7, 4), 102);

    const std::string out = dir.File("out.psd");
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborting());
    TImvoraIO back;
    back.LoadFromFile(out);
    ASSERT_FALSE(back.Aborting());
    EXPECT_EQ(back.IEBitmap()->GetPixel24(1, 1), b.GetPixel24(1, 1));

    // A picture the writer refuses leaves the file as it was.
    const std::vector<uint8_t> before = ReadFileBytes(out);
    for (TIEPixelKind refused : {ie32f, ieNoPixels}) {
        TImvoraIO bad;
        if (refused == ie32f) bad.IEBitmap()->Allocate(4, 4, ie32f);
        bad.SaveToFile(out);
        EXPECT_TRUE(bad.Aborting());
        EXPECT_EQ(ReadFileBytes(out), before);
    }
    EXPECT_EQ(dir.Names().size(), 2u);
}

}  // namespace
