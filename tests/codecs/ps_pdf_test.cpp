// The PostScript and PDF writers, checked by independent readers: Ghostscript runs and
// renders the PostScript, qpdf checks the PDF structure, poppler (pdfinfo, pdfimages,
// pdftoppm) and mutool read the PDF. Every test runs under the de_DE.UTF-8 locale, whose
// decimal comma and day names must not reach the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "codecs/pdf/pdf_writer.h"
#include "codecs/ps/ps_writer.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"
#include "platform/streams.h"

namespace {

// Byte for byte, zero bytes included, so a position in the string is also an offset in the file.
// CheckPdfStructure and the %%BeginData test rely on that.
std::string TextOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string Output(const std::string& command) { return TextOf(CommandOutput(command)); }

// A colour picture whose every pixel differs from its neighbours.
std::unique_ptr<TIEBitmap> ColourPicture(int32_t w, int32_t h) {
    // TBGRTriple takes blue, green, red in that order. One step in x changes green by 9 and one
    // step in y changes blue by 13, so a swapped channel or a shifted row shows. The casts wrap
    // modulo 256: at x = 20, y = 12 red is 17 * 20 + 5 * 12 = 400, stored as 144.
    auto b = std::make_unique<TIEBitmap>(w, h, ie24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b->SetPixel24(x, y, TBGRTriple{static_cast<uint8_t>(40 + 13 * y), static_cast<uint8_t>(255 - 9 * x),
                                           static_cast<uint8_t>(17 * x + 5 * y)});
    return b;
}

// Row 0 has the remainders 0 3 6 2 5 1 4, so it starts white, white, black, white, black, white,
// black and repeats every 7 pixels, out of step with the 8 pixels of a byte. The x == 0 term makes
// the left column white even where the remainder says black, as at (0, 1), where it is 5.
bool BilevelWhite(int32_t x, int32_t y) { return (x * 3 + y * 5) % 7 < 4 || x == 0; }

std::unique_ptr<TIEBitmap> BilevelPicture(int32_t w, int32_t h) {
    auto b = std::make_unique<TIEBitmap>(w, h, ie1g);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = b->GetScanline(y);
        for (int32_t x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit: x = 10 lies in byte 1 under the mask 0x80 >>
            // 2 = 0x20.
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            // A set bit is white. Black pixels are cleared explicitly, so the picture does not
            // depend on what the row's memory held before.
            row[x / 8] = BilevelWhite(x, y) ? (row[x / 8] | bit) : (row[x / 8] & ~bit);
        }
    }
    return b;
}

// The picture scaled up k times into the top-left corner of a white page.
TRgbaPicture ExpectedPage(TIEBitmap& picture, int32_t k, int32_t pageWidth, int32_t pageHeight) {
    TRgbaPicture p;
    p.width = pageWidth;
    p.height = pageHeight;
    // The fill also sets alpha to 255. The loops below write just the three colour channels, so
    // the page stays opaque.
    p.rgba.assign(static_cast<size_t>(pageWidth) * pageHeight * 4, 255);
    for (int32_t y = 0; y < picture.Height() * k && y < pageHeight; ++y)
        for (int32_t x = 0; x < picture.Width() * k && x < pageWidth; ++x) {
            // Integer division repeats each source pixel k times both ways: with k = 3, page
            // columns 0 to 2 show source column 0 and columns 3 to 5 show column 1. The loop
            // bounds cut off whatever would fall outside the page.
            const TBGRTriple c = picture.GetPixelAsRGB(x / k, y / k);
            uint8_t* px = &p.rgba[(static_cast<size_t>(y) * pageWidth + x) * 4];
            px[0] = c.rgbtRed;
            px[1] = c.rgbtGreen;
            px[2] = c.rgbtBlue;
        }
    return p;
}

// Largest channel difference between two pictures of one size (256 when the sizes differ).
int MaxDifference(const TRgbaPicture& a, const TRgbaPicture& b) {
    // Two channels can differ by 255 at most, so 256 exceeds every tolerance used here and a wrong
    // size fails the comparison.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 256;
    int worst = 0;
    // Every fourth byte is alpha and is left out; it says nothing about the rendering.
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

// The tests share a pattern: Save writes a picture with chosen parameters and returns the path,
// then the file is read as text, checked by outside tools, or rendered and compared with
// ExpectedPage. The decimal comma locale is in force from SetUp to TearDown, so both the writing
// and the checks run under it.
class PsPdfTest : public ::testing::Test {
protected:
    void SetUp() override { fGerman.emplace(); }
    void TearDown() override { fGerman.reset(); }

    // Saves picture through the component (which keeps a copy of nothing: the picture is
    // attached) with the parameters set by setup.
    std::string Save(TIEBitmap& picture, const std::string& name, const std::function<void(TIOParamsVals&)>& setup = {}) {
        // The picture still belongs to the caller, and the writer works on that very object: a
        // pixel format it has to convert is changed in the caller's picture too. The extension in
        // name picks the writer.
        TImvoraIO io;
        io.SetAttachedIEBitmap(&picture);
        if (setup) setup(io.Params());
        const std::string file = fFolder.File(name);
        io.SaveToFile(file);
        // An EXPECT, because ASSERT macros cannot be used in a function that returns a value.
        // After a failed save the path is still returned, and the caller goes on with it.
        EXPECT_FALSE(io.Aborting()) << name;
        return file;
    }

    // Ghostscript's rendering at 72 dpi on a page of exactly the paper's size.
    TRgbaPicture RenderPs(const std::string& file, int32_t paperWidth, int32_t paperHeight) {
        // This first pass interprets the program without an output device; the second one draws
        // it.
        zt_test::RunRequired("gs -q -dSAFER -dBATCH -dNODISPLAY " + Quoted(file));
        const std::string png = file + ".png";
        // At 72 dpi one point is one pixel, so the PNG measures paperWidth by paperHeight and can
        // be compared with ExpectedPage directly. FIXEDMEDIA holds the page at that size.
        zt_test::RunRequired("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -dDEVICEWIDTHPOINTS=" +
                             std::to_string(paperWidth) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(paperHeight) +
                             " -dFIXEDMEDIA -sOutputFile=" + Quoted(png) + " " + Quoted(file));
        return ImageMagickDecode(png);
    }

    TRgbaPicture RenderPdf(const std::string& file) {
        // With -singlefile, pdftoppm adds no page number to the name, just ".ppm", which gives the
        // path read on the next line.
        zt_test::RunRequired("pdftoppm -r 72 -singlefile " + Quoted(file) + " " + Quoted(file + "-page"));
        return ImageMagickDecode(file + "-page.ppm");
    }

    // qpdf finds no fault, and its cross-reference listing names each object at the offset
    // where its "n 0 obj" line really starts.
    void CheckPdfStructure(const std::string& file) {
        zt_test::RunRequired("qpdf --check " + Quoted(file));
        const std::string xref = Output("qpdf --show-xref " + Quoted(file));
        const std::string bytes = TextOf(ReadFileBytes(file));
        std::smatch m;
        std::string rest = xref;
        int objects = 0;
        while (std::regex_search(rest, m, std::regex(R"((\d+)/0: uncompressed; offset = (\d+))"))) {
            const std::string head = m[1].str() + " 0 obj\n";
            // For object 3 the bytes at the listed offset must read "3 0 obj" and a line feed. An
            // offset beyond the end of the file makes substr throw, which fails the test as well.
            EXPECT_EQ(bytes.substr(std::stoul(m[2].str()), head.size()), head) << file;
            ++objects;
            // The match refers to characters inside rest, so its groups have to be read before
            // rest is replaced by what follows the match.
            rest = m.suffix();
        }
        // A document of one page has seven objects: catalogue, resources, image, page content,
        // page, page tree and information. The lower bound also catches a listing in which the
        // expression matched nothing, when the loop would have checked nothing.
        EXPECT_GE(objects, 7) << xref;
    }

    TTestFolder fFolder;

private:
    // Optional so that the locale can be switched in SetUp and put back in TearDown rather than
    // with the fixture's construction and destruction.
    std::optional<zt_test::TDecimalCommaLocale> fGerman;
};

// ---------------------------------------------------------------------------------------
// PostScript

TEST_F(PsPdfTest, PostScriptHeaderLinesAreExact) {
    auto picture = ColourPicture(1, 1);
    // The title mixes parentheses, a two-byte UTF-8 letter and a backslash. In the comment line
    // the parentheses and the backslash stand unescaped and the two bytes of the letter are gone,
    // in keeping with the Clean7Bit line.
    const std::string file = Save(*picture, "h.ps", [](TIOParamsVals& p) {
        p.PS_TITLE = "Ferien (1) \xC3\xBC\\ end";
        p.PS_PAPERWIDTH = 612;
        p.PS_PAPERHEIGHT = 792;
    });
    const std::string text = TextOf(ReadFileBytes(file));
    // The page count is padded with blanks to six characters, which lets a later count take its
    // place without moving the bytes after it. The bounding box ends one below the paper size: 612
    // x 792 gives 611 791. Day and month must be the English names although the locale is German.
    const std::regex header(
        "%!PS-Adobe-3\\.0\r\n"
        "%%Creator: Imvora by Brelmacot\r\n"
        "%%Title: Ferien \\(1\\) \\\\ end\r\n"
        "%%CreationDate: (Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\r\n"
        "%%DocumentData: Clean7Bit\r\n"
        "%%LanguageLevel: 2\r\n"
        "%%Pages: 1     \r\n"
        "%%BoundingBox: 0 0 611 791\r\n"
        "%%EndComments\r\n"
        "%%BeginProlog\r\n"
        "10 dict begin\r\n"
        "%%EndProlog\r\n"
        "%%Page: 1 1\r\n");
    // match_continuous ties the match to the first byte of the file; without it the header could
    // be preceded by anything.
    EXPECT_TRUE(std::regex_search(text, header, std::regex_constants::match_continuous)) << text.substr(0, 400);
    EXPECT_TRUE(text.ends_with("%%EndData\r\nshowpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n"));
}

// The field lines holds the exact text expected right after the %%Page line: the move to the
// paper's top, the scale, the picture's width, height and bits per sample, and the image matrix.
struct PlacementCase {
    int32_t w, h, paperW, paperH;
    const char* lines;
};
// The scale is the smaller of paper width / picture width and paper height / picture height. For
// 1190 x 842 on 595 x 842 it is min(0.5, 1) = 0.5, giving 595 x 421; for 30 x 300 on 200 x 100 it
// is min(6.67, 0.33), giving 10 x 100. PostScript counts y upwards from the bottom, so the origin
// moves to the paper's height and the vertical scale is negative.
const PlacementCase kPlacements[] = {
    {1, 1, 595, 842, "0 842 translate\r\n595 -595 scale\r\n1 1 8\r\n[ 1 0 0 1 0 0 ]\r\n"},
    {1190, 842, 595, 842, "0 842 translate\r\n595 -421 scale\r\n1190 842 8\r\n[ 1190 0 0 842 0 0 ]\r\n"},
    {30, 300, 200, 100, "0 100 translate\r\n10 -100 scale\r\n30 300 8\r\n[ 30 0 0 300 0 0 ]\r\n"},
};

TEST_F(PsPdfTest, PostScriptPageIsScaledToThePaperFromItsTopLeftCorner) {
    for (const PlacementCase& c : kPlacements) {
        auto picture = ColourPicture(c.w, c.h);
        const std::string file = Save(*picture, "p.ps", [&](TIOParamsVals& p) {
            p.PS_PAPERWIDTH = c.paperW;
            p.PS_PAPERHEIGHT = c.paperH;
            p.PS_COMPRESSION = 0;
        });
        const std::string text = TextOf(ReadFileBytes(file));
        // Searching for the %%Page line and the placement as one string also proves that nothing
        // stands between them.
        EXPECT_NE(text.find("%%Page: 1 1\r\n" + std::string(c.lines)), std::string::npos) << c.w << "x" << c.h;
    }
}

// The run-length colour page reads each channel row with its own procedure.
TEST_F(PsPdfTest, PostScriptColourRunLengthUsesThreeDataProcedures) {
    // Values 1 and 2 select the fax codings for a bilevel picture. Fax coding holds one bit per
    // pixel, so a colour picture gets the same run-length page as with 0.
    for (const uint8_t compression : {0, 1, 2}) {
        auto picture = ColourPicture(5, 2);
        const std::string file = Save(*picture, "c.ps", [&](TIOParamsVals& p) { p.PS_COMPRESSION = compression; });
        const std::string text = TextOf(ReadFileBytes(file));
        EXPECT_NE(text.find("[ 5 0 0 2 0 0 ]\r\n/rstr 5 string def\r\n/gstr 5 string def\r\n/bstr 5 string def\r\n"
                            "{currentfile /ASCII85Decode filter /RunLengthDecode filter rstr readstring pop}\r\n"
                            "{currentfile /ASCII85Decode filter /RunLengthDecode filter gstr readstring pop}\r\n"
                            "{currentfile /ASCII85Decode filter /RunLengthDecode filter bstr readstring pop}\r\n"
                            "true 3\r\n%%BeginData:"),
                  std::string::npos);
        EXPECT_EQ(text.find("CCITTFax"), std::string::npos);
        // Six blocks: three channels of two rows.
        size_t blocks = 0;
        // "~>" ends an ASCII85 block, and the tilde is not among the characters of that coding, so
        // encoded data cannot add to the count.
        for (size_t at = text.find("~>"); at != std::string::npos; at = text.find("~>", at + 1)) ++blocks;
        EXPECT_EQ(blocks, 6u);
    }
}

// %%BeginData counts every byte from the line after it up to "%%EndData".
TEST_F(PsPdfTest, PostScriptBeginDataCountsTheBytesThatFollow) {
    auto colour = ColourPicture(40, 30);
    auto bilevel = BilevelPicture(40, 30);
    // All four codings run for both pictures, which covers run-length, both fax codings and DCT,
    // and the fallbacks for colour with 1 and 2 and for bilevel with 3.
    for (TIEBitmap* picture : {colour.get(), bilevel.get()})
        for (const uint8_t compression : {0, 1, 2, 3}) {
            const std::string file = Save(*picture, "d.ps", [&](TIOParamsVals& p) { p.PS_COMPRESSION = compression; });
            const std::string text = TextOf(ReadFileBytes(file));
            std::smatch m;
            // The {6,} applies to the blank before it: at least six blanks must precede the
            // number.
            ASSERT_TRUE(std::regex_search(text, m, std::regex("%%BeginData: {6,}(\\d+) ASCII Bytes\r\n")));
            // Counting starts after the line end of the %%BeginData line and stops before the
            // first character of %%EndData, so neither of the two lines is part of the number.
            const size_t start = static_cast<size_t>(m.position(0) + m.length(0));
            const size_t end = text.find("%%EndData\r\n", start);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(std::stoul(m[1].str()), end - start) << int(compression);
        }
}

// The tolerance is the largest channel difference allowed; 0 asks for an exact rendering.
struct PsRenderCase {
    const char* name;
    bool bilevel;
    uint8_t compression;
    const char* filter;  // what the page must say it uses
    int tolerance;
};
// Value 3 means DCT for colour but falls back to the two-dimensional G3 coding for a bilevel
// picture. In the colour rows, "true 3" announces one data source per channel and "false 3" a
// single source with the channels interleaved. JPEG loses detail, hence the tolerance in the DCT
// row alone.
const PsRenderCase kPsRenders[] = {
    {"bilevel run-length", true, 0, "/RunLengthDecode filter\r\n%%BeginData", 0},
    {"bilevel G4", true, 1, "<< /K -1 /BlackIs1 true /Columns 21 /Rows 13 ", 0},
    {"bilevel G3 2-D", true, 2, "<< /K 13 /BlackIs1 true /Columns 21 /Rows 13 ", 0},
    {"bilevel with JPEG asked", true, 3, "<< /K 13 /BlackIs1 true /Columns 21 /Rows 13 ", 0},
    {"colour run-length", false, 0, "true 3\r\n", 0},
    {"colour DCT", false, 3, "<< >> /DCTDecode filter\r\nfalse 3\r\n", 24},
};

TEST_F(PsPdfTest, GhostscriptRendersEveryPostScriptVariantAtTheTopLeft) {
    // The scale is min(63 / 21, 60 / 13) = 3, a whole number, so each source pixel covers exactly
    // 3 x 3 page pixels and no rounding blurs the comparison. The picture takes 63 x 39; the 21
    // rows below it must stay white.
    constexpr int32_t k = 3, paperW = 63, paperH = 60;
    for (const PsRenderCase& c : kPsRenders) {
        SCOPED_TRACE(c.name);
        auto picture = c.bilevel ? BilevelPicture(21, 13) : ColourPicture(21, 13);
        int32_t bits = 0;
        const std::string file = Save(*picture, "r.ps", [&](TIOParamsVals& p) {
            p.PS_COMPRESSION = c.compression;
            p.PS_PAPERWIDTH = paperW;
            p.PS_PAPERHEIGHT = paperH;
            p.BITSPERSAMPLE = 8;  // the writer sets it from the picture
            p.JPEG_QUALITY = 95;
            p.JPEG_CROMASUBSAMPLING = 2;
            (void)bits;
        });
        const std::string text = TextOf(ReadFileBytes(file));
        EXPECT_NE(text.find(c.filter), std::string::npos);
        // Width, height and bits per sample as the image operator gets them: 1 bit for the bilevel
        // picture, 8 for colour, whatever BITSPERSAMPLE asked for.
        EXPECT_NE(text.find(c.bilevel ? "\r\n21 13 1\r\n" : "\r\n21 13 8\r\n"), std::string::npos);
        const TRgbaPicture rendered = RenderPs(file, paperW, paperH);
        EXPECT_LE(MaxDifference(rendered, ExpectedPage(*picture, k, paperW, paperH)), c.tolerance);
    }
}

TEST_F(PsPdfTest, PostScriptWriterSetsSampleLayoutFromThePicture) {
    auto bilevel = BilevelPicture(3, 3);
    TImvoraIO io;
    io.SetAttachedIEBitmap(bilevel.get());
    // Values that contradict the one-bit picture, so that the 1 and 1 found after saving can come
    // from nowhere but the writer.
    io.Params().BITSPERSAMPLE = 8;
    io.Params().SAMPLESPERPIXEL = 3;
    TMemoryStream s;
    io.SavePSToStream(s);
    EXPECT_EQ(io.Params().BITSPERSAMPLE, 1);
    EXPECT_EQ(io.Params().SAMPLESPERPIXEL, 1);
    EXPECT_EQ(io.Params().FILETYPE, ioPS);
}

// Pages added one after another: the count field keeps its length and the trailer follows
// the last page.
TEST_F(PsPdfTest, PostScriptDocumentCountsItsPages) {
    TMemoryStream s;
    TIOParamsVals params;
    TCodecProgress progress;
    std::unique_ptr<TPostScriptDocument> doc = BeginPostScriptDocument(s, params);
    auto picture = BilevelPicture(9, 4);
    // Twelve pages bring the count to two digits, where a field that grew with the number would
    // shift the rest of the header. Each page goes to the same stream that the document was begun
    // on.
    for (int i = 0; i < 12; ++i) AddPostScriptPage(*doc, s, *picture, progress, params);
    // The document is handed over by reference and is released here, which leaves doc null.
    EndPostScriptDocument(doc, s);
    EXPECT_EQ(doc, nullptr);
    std::unique_ptr<TPostScriptDocument> none;
    EndPostScriptDocument(none, s);  // nothing for a nil document
    const std::string text(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    // "12" and four blanks fill the same six characters as "1" and five blanks in a document of
    // one page.
    EXPECT_NE(text.find("\r\n%%Pages: 12    \r\n%%BoundingBox"), std::string::npos);
    EXPECT_NE(text.find("%%Page: 12 12\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("showpage\r\n%%Trailer\r\nend\r\n%%EOF\r\n"));
    const std::string file = fFolder.File("pages.ps");
    WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
    // The bbox device prints its boxes to the error output, hence 2>&1. It gives one
    // HiResBoundingBox line per page, so the number of matching lines is the number of pages
    // Ghostscript ran.
    EXPECT_EQ(Output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + Quoted(file) + " 2>&1 | grep -c HiResBoundingBox"),
              "12\n");
}

// ---------------------------------------------------------------------------------------
// PDF

TEST_F(PsPdfTest, PdfInformationShowsPaperAndTexts) {
    auto picture = ColourPicture(4, 4);
    const std::string file = Save(*picture, "i.pdf", [](TIOParamsVals& p) {
        p.PDF_PAPERWIDTH = 612;
        p.PDF_PAPERHEIGHT = 792;
        p.PDF_TITLE = "Urlaub (2) a\\b";
        // The literal is split before the last letter because "e" is a hexadecimal digit and would
        // otherwise be taken into the \x9F escape.
        p.PDF_AUTHOR = "J\xC3\xBCrgen Stra\xC3\x9F" "e";
        p.PDF_SUBJECT = "Subject";
        p.PDF_KEYWORDS = "k1, k2";
        p.PDF_CREATOR = "Creator";
        p.PDF_PRODUCER = "Producer";
    });
    CheckPdfStructure(file);
    const std::string info = Output("pdfinfo " + Quoted(file));
    // The column widths are those of pdfinfo's own listing, so the blanks in these strings must
    // stay as they are.
    EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           Urlaub (2) a\\b\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          J\xC3\xBCrgen Stra\xC3\x9F" "e\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Keywords:        k1, k2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Creator\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        Producer\n"), std::string::npos) << info;
    EXPECT_NE(info.find("CreationDate:"), std::string::npos) << info;
    const std::string bytes = TextOf(ReadFileBytes(file));
    // pdfinfo shows the title decoded; this looks at the raw bytes, where parentheses and the
    // backslash need a backslash in front inside a PDF string.
    EXPECT_NE(bytes.find("/Title (Urlaub \\(2\\) a\\\\b)"), std::string::npos);
}

TEST_F(PsPdfTest, PdfDictionariesAreInTheirOrder) {
    // Twice as wide as the default paper of 595 x 842, so that the scale is exactly 0.5 and the
    // placement has whole numbers.
    auto picture = BilevelPicture(1190, 842);
    const std::string file = Save(*picture, "o.pdf");
    CheckPdfStructure(file);
    const std::string trailer = Output("mutool show " + Quoted(file) + " trailer");
    // /Size is one more than the highest object number, 7. mutool lays out the dictionaries in its
    // own way, so the expressions allow any white space but insist on the order of the entries.
    EXPECT_TRUE(std::regex_search(trailer, std::regex(R"(<<\s*/Size 8\s*/Root 1 0 R\s*/Info 7 0 R\s*>>)"))) << trailer;
    const std::string image = Output("mutool show " + Quoted(file) + " 3");
    EXPECT_TRUE(std::regex_search(
        image, std::regex(R"(<<\s*/Type /XObject\s*/Subtype /Image\s*/Length \d+\s*/Filter /CCITTFaxDecode\s*)"
                          R"(/DecodeParms <<\s*/K -1\s*/BlackIs1 true\s*/Columns 1190\s*/Rows 842\s*/EndOfLine false\s*)"
                          R"(/Uncompressed true\s*/EncodedByteAlign false\s*/EndOfBlock false\s*>>\s*)"
                          R"(/ColorSpace /DeviceGray\s*/BitsPerComponent 1\s*/Width 1190\s*/Height 842\s*>>)")))
        << image;
    // With -b mutool prints the bare stream. The picture becomes 595 x 421, and PDF measures y
    // from the bottom of the page, so it is moved up by 842 - 421 = 421 to touch the top edge.
    const std::string content = Output("mutool show -b " + Quoted(file) + " 4");
    EXPECT_TRUE(content.ends_with("q\n595 0 0 421 0 421 cm\n/lm1 Do\nQ")) << content;
    // No texts were set, so the creation date, as 14 digits without a time zone, is the one entry;
    // an empty title or author must not appear.
    const std::string info = Output("mutool show " + Quoted(file) + " 7");
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(^7 0 obj\s*<<\s*/CreationDate \(D:\d{14}\)\s*>>)"))) << info;
    const std::string page = Output("mutool show " + Quoted(file) + " 5");
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(<<\s*/Type /Page\s*/Resources 2 0 R\s*/MediaBox \[\s*0 0 595 842\s*\]\s*/Contents 4 0 R\s*/Parent 6 0 R\s*>>)")))
        << page;
}

TEST_F(PsPdfTest, PdfProcedureSetsNameColourImagesOnlyWhenAPageIsInColour) {
    auto bilevel = BilevelPicture(8, 4);
    auto colour = ColourPicture(8, 4);
    struct Case {
        TIEBitmap* picture;
        const char* procSet;
    };
    // Both expressions include the closing bracket, so an /ImageC in the bilevel file fails the
    // first case.
    for (const Case c : {Case{bilevel.get(), R"(/ProcSet\s*\[\s*/PDF\s*/ImageB\s*\])"},
                         Case{colour.get(), R"(/ProcSet\s*\[\s*/PDF\s*/ImageB\s*/ImageC\s*\])"}}) {
        const std::string file = Save(*c.picture, "procset.pdf");
        const std::string resources = Output("mutool show " + Quoted(file) + " 2");
        EXPECT_TRUE(std::regex_search(resources, std::regex(c.procSet))) << resources;
    }
}

struct PdfImageCase {
    const char* name;
    bool bilevel;
    uint8_t compression;
    const char* list;  // pdfimages -list: type width height color comp bpc enc
    int tolerance;
};
// In the last column pdfimages says "image" for raw, run-length and LZW data alike, so this table
// cannot tell those apart; PdfFilterEntriesNameTheCoding does that for bilevel pictures. The
// fallbacks appear here too: JPEG for a bilevel picture turns into fax, and an unknown value is
// still readable.
const PdfImageCase kPdfImages[] = {
    {"bilevel raw", true, 0, "image      21    13  gray    1   1  image", 0},
    {"bilevel run-length", true, 1, "image      21    13  gray    1   1  image", 0},
    {"bilevel G4", true, 2, "image      21    13  gray    1   1  ccitt", 0},
    {"bilevel G3 2-D", true, 3, "image      21    13  gray    1   1  ccitt", 0},
    {"bilevel with JPEG asked", true, 4, "image      21    13  gray    1   1  ccitt", 0},
    {"bilevel LZW", true, 5, "image      21    13  gray    1   1  image", 0},
    {"bilevel unknown coding", true, 9, "image      21    13  gray    1   1  image", 0},
    {"colour raw", false, 0, "image      21    13  rgb     3   8  image", 0},
    {"colour default", false, 2, "image      21    13  rgb     3   8  image", 0},
    {"colour DCT", false, 4, "image      21    13  rgb     3   8  jpeg", 24},
    {"colour LZW", false, 5, "image      21    13  rgb     3   8  image", 0},
};

TEST_F(PsPdfTest, PdfImagesHaveTheirEncodingAndRenderExactly) {
    // Poppler smooths pictures enlarged less than four times: four times keeps the pixels sharp.
    constexpr int32_t k = 4, paperW = 100, paperH = 52;
    for (const PdfImageCase& c : kPdfImages) {
        SCOPED_TRACE(c.name);
        auto picture = c.bilevel ? BilevelPicture(21, 13) : ColourPicture(21, 13);
        const std::string file = Save(*picture, "x.pdf", [&](TIOParamsVals& p) {
            p.PDF_COMPRESSION = c.compression;
            p.PDF_PAPERWIDTH = paperW;
            p.PDF_PAPERHEIGHT = paperH;
            p.JPEG_QUALITY = 95;
            p.JPEG_CROMASUBSAMPLING = 2;
        });
        CheckPdfStructure(file);
        const std::string list = Output("pdfimages -list " + Quoted(file));
        EXPECT_NE(list.find(c.list), std::string::npos) << list;
        const TRgbaPicture rendered = RenderPdf(file);
        // The scale is min(100 / 21, 52 / 13) = 4, so the picture fills 84 x 52 and the 16 columns
        // to its right are white.
        TRgbaPicture expected = ExpectedPage(*picture, k, paperW, paperH);
        // Poppler paints images one device pixel wider than their edge: that column is
        // left out of the comparison.
        if (rendered.rgba.size() == expected.rgba.size())
            for (int32_t y = 0; y < paperH; ++y) {
                // Column 21 * 4 = 84 is the first one past the picture. Copying it from the
                // rendering makes it agree by definition, and the size check before it keeps the
                // index inside both pictures; a wrong size still fails through MaxDifference.
                const size_t at = (static_cast<size_t>(y) * paperW + 21 * k) * 4;
                std::copy_n(&rendered.rgba[at], 4, &expected.rgba[at]);
            }
        EXPECT_LE(MaxDifference(rendered, expected), c.tolerance) << SamePixels(rendered, expected).message();
        zt_test::RunRequired("gs -q -dSAFER -dBATCH -dNODISPLAY " + Quoted(file));
    }
}

TEST_F(PsPdfTest, PdfFilterEntriesNameTheCoding) {
    // Uncompressed, a row of 21 pixels takes 3 bytes, so 13 rows make /Length 39, and the unknown
    // value 9 gives the same plain data. Where /ColorSpace directly follows the filter or the
    // length, no decoding parameters were written.
    const std::pair<uint8_t, const char*> cases[] = {
        {1, "/Filter [/RunLengthDecode ]\n/ColorSpace"}, {3, "/Filter /CCITTFaxDecode\n/DecodeParms << /K 13\n/BlackIs1 true\n"},
        {5, "/Filter /LZWDecode\n/ColorSpace"},          {0, "/Length 39\n/ColorSpace /DeviceGray"},
        {9, "/Length 39\n/ColorSpace /DeviceGray"},
    };
    auto picture = BilevelPicture(21, 13);
    for (const auto& [compressionCase, entries] : cases) {
        const auto compression = compressionCase;  // a lambda cannot take a structured binding before clang 16
        const std::string file = Save(*picture, "f.pdf", [&](TIOParamsVals& p) { p.PDF_COMPRESSION = compression; });
        EXPECT_NE(TextOf(ReadFileBytes(file)).find(entries), std::string::npos) << int(compression);
    }
}

// A JPEG asked for a bilevel picture is fax coded for the page only; the colour space of
// a JPEG image is the one of the file written.
TEST_F(PsPdfTest, PdfDctAndBilevelFallbacksLeaveTheParametersAlone) {
    auto bilevel = BilevelPicture(8, 8);
    TImvoraIO io;
    io.SetAttachedIEBitmap(bilevel.get());
    io.Params().PDF_COMPRESSION = 4;
    io.SavePDFToFile(fFolder.File("b.pdf"));
    // The fallback to fax coding must not be stored back: the next picture saved with these
    // parameters may be in colour and is then still meant to become a JPEG.
    EXPECT_EQ(io.Params().PDF_COMPRESSION, 4);
    EXPECT_EQ(io.Params().FILETYPE, ioPDF);
    EXPECT_EQ(io.Params().FILENAME, fFolder.File("b.pdf"));

    auto colour = ColourPicture(16, 16);
    // Each JPEG_COLORSPACE value with the colour name, component count and bit depth that
    // pdfimages must report: 1, 3 or 4 components from the same RGB picture.
    const std::pair<uint8_t, const char*> spaces[] = {{1, "gray    1   8  jpeg"}, {2, "rgb     3   8  jpeg"},
                                                      {3, "cmyk    4   8  jpeg"}};
    for (const auto& [spaceCase, list] : spaces) {
        const uint8_t space = spaceCase;  // a lambda cannot take a structured binding before clang 16
        const std::string file = Save(*colour, "j.pdf", [&](TIOParamsVals& p) {
            p.PDF_COMPRESSION = 4;
            p.JPEG_COLORSPACE = space;
        });
        CheckPdfStructure(file);
        EXPECT_NE(Output("pdfimages -list " + Quoted(file)).find(list), std::string::npos) << int(space);
    }
}

// ---------------------------------------------------------------------------------------
// Pixel format, compression and paper together

// Ghostscript runs every file of the table in one session; qpdf and pdfimages read each PDF.
TEST_F(PsPdfTest, EveryFormatCompressionAndPaperGivesValidFiles) {
    struct Paper {
        int32_t w, h;
    };
    // One common size, the smallest one, and a very wide, flat one; with the sizes below they give
    // extreme ratios, such as 3000 x 2 pixels on a single point.
    const Paper papers[] = {{595, 842}, {1, 1}, {14400, 20}};
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {3000, 2}, {7, 1}};
    // (Other pixel formats reach the writers as ie24RGB.)
    const TIEPixelKind kinds[] = {ie1g, ie24RGB};
    std::string pdfs, pss, listedPdfs;
    int listable = 0;
    std::vector<std::string> grey;  // the PDFs of bilevel pictures
    int n = 0;
    // 2 kinds x 3 sizes x 3 papers x 6 compressions make 108 PDFs. PostScript takes the
    // compressions 0 to 3, so 72 files. The 595 paper accounts for 36 of the PDFs, the number the
    // listing has to reach.
    for (const TIEPixelKind kind : kinds)
        for (const auto& [w, h] : sizes)
            for (const Paper& paper : papers)
                for (uint8_t compression = 0; compression <= 5; ++compression) {
                    const std::string name = "t" + std::to_string(++n);
                    auto source = BilevelPicture(w, h);
                    TIEBitmap picture(w, h, kind);
                    // The colour variant holds the same black and white pixels as 24-bit RGB, so
                    // the two kinds differ in format and not in content.
                    picture.CopyConvertFrom(source.get());
                    const std::string pdf = Save(picture, name + ".pdf", [&](TIOParamsVals& p) {
                        p.PDF_COMPRESSION = compression;
                        p.PDF_PAPERWIDTH = paper.w;
                        p.PDF_PAPERHEIGHT = paper.h;
                    });
                    pdfs += " " + Quoted(pdf);
                    // The paper does not change the image object: pdfimages reads one paper's files.
                    if (paper.w == 595) {
                        listedPdfs += " " + Quoted(pdf);
                        ++listable;
                    }
                    // Kept without quotes, because the shell's echo prints the bare path and the
                    // lookup below compares it with that. The \S+ in the expression also needs a
                    // path without blanks.
                    if (kind == ie1g) grey.push_back(pdf);
                    if (compression > 3) continue;
                    pss += " " + Quoted(Save(picture, name + ".ps", [&](TIOParamsVals& p) {
                        p.PS_COMPRESSION = compression;
                        p.PS_PAPERWIDTH = paper.w;
                        p.PS_PAPERHEIGHT = paper.h;
                    }));
                }
    // One shell runs each tool over every file (the tool named first, so that a missing one
    // is reported by its package).
    zt_test::RunRequired("qpdf --version >/dev/null; for f in" + pdfs + "; do qpdf --check \"$f\" || exit 1; done");
    // tail -n +3 drops the two heading lines of each listing, so that the image line directly
    // follows the "==" line with the file's name.
    const std::string lists =
        Output("pdfimages -v 2>/dev/null; for f in" + listedPdfs + "; do echo \"== $f\"; pdfimages -list \"$f\" | tail -n +3; done");
    std::smatch m;
    std::string rest = lists;
    int listed = 0;
    while (std::regex_search(rest, m, std::regex("== (\\S+)\n *1 +0 image +\\d+ +\\d+ +(\\w+) +(\\d) +(\\d) "))) {
        const bool bilevel = std::find(grey.begin(), grey.end(), m[1].str()) != grey.end();
        // Colour name, components and bits joined together: "gray11" is grey with 1 component of 1
        // bit, "rgb38" is RGB with 3 components of 8 bits.
        EXPECT_EQ(m[2].str() + m[3].str() + m[4].str(), bilevel ? "gray11" : "rgb38") << m[1].str();
        ++listed;
        rest = m.suffix();
    }
    // A file whose listing has no image line does not match and is passed over by the loop;
    // comparing the counts brings it to light.
    EXPECT_EQ(listed, listable) << lists;
    zt_test::RunRequired("gs -q -dSAFER -dBATCH -dNOPAUSE -dNODISPLAY" + pss + pdfs);
}

// ---------------------------------------------------------------------------------------
// The component

TEST_F(PsPdfTest, SaveToFileReachesBothWritersByExtension) {
    auto picture = ColourPicture(3, 2);
    // The mixed case shows that the extension is compared without regard to case, and .EPS goes to
    // the PostScript writer.
    const std::pair<const char*, int32_t> cases[] = {{"a.ps", ioPS}, {"a.EPS", ioPS}, {"a.Pdf", ioPDF}};
    for (const auto& [name, type] : cases) {
        TImvoraIO io;
        io.SetAttachedIEBitmap(picture.get());
        io.SaveToFile(fFolder.File(name));
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(io.Params().FILETYPE, type) << name;
        EXPECT_EQ(io.Params().FILENAME, fFolder.File(name));
        const std::string head = TextOf(ReadFileBytes(fFolder.File(name))).substr(0, 5);
        EXPECT_EQ(head, type == ioPS ? "%!PS-" : "%PDF-");
    }
    TImvoraIO io;
    io.SetAttachedIEBitmap(picture.get());
    TMemoryStream s;
    // A stream has no name to take the format from, so it is passed in.
    io.SaveToStreamFormat(s, ioPDF);
    EXPECT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FILETYPE, ioPDF);
    EXPECT_GT(s.Size(), 100);
}

TEST_F(PsPdfTest, GreyPicturesAreSavedAsColourAndBilevelOnesStayOneBit) {
    auto grey = std::make_unique<TIEBitmap>(4, 4, ie8g);
    auto bilevel = BilevelPicture(4, 4);
    for (TIEBitmap* picture : {grey.get(), bilevel.get()}) {
        TImvoraIO io;
        io.SetAttachedIEBitmap(picture);
        // Read before saving, because the save converts the attached grey picture in place and the
        // old format would be lost.
        const bool wasBilevel = picture->PixelFormat() == ie1g;
        io.SavePDFToFile(fFolder.File("g.pdf"));
        EXPECT_EQ(picture->PixelFormat(), wasBilevel ? ie1g : ie24RGB);
        EXPECT_EQ(io.Params().BITSPERSAMPLE, wasBilevel ? 1 : 8);
        EXPECT_EQ(io.Params().SAMPLESPERPIXEL, wasBilevel ? 1 : 3);
    }
}

// A writer that cannot write its picture leaves the file that was there.
TEST_F(PsPdfTest, AbortedSaveLeavesTheExistingFileAlone) {
    const std::string file = fFolder.File("keep.pdf");
    WriteFileBytes(file, {'o', 'l', 'd'});
    auto picture = BilevelPicture(8, 8);
    TImvoraIO io;
    io.SetAttachedIEBitmap(picture.get());
    io.Params().PDF_COMPRESSION = 5;
    // Compression 5 is LZW, and its encoder is reached through this pointer; without one the
    // writer has to abort.
    io.Params().TIFF_LZWCOMPRESS = nullptr;  // no LZW encoder
    io.SavePDFToFile(file);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(TextOf(ReadFileBytes(file)), "old");
    // Exactly one name means that the failed save left no temporary file beside the old one.
    EXPECT_EQ(fFolder.Names().size(), 1u);

    // A component that was given no picture aborts too, and here, where no file existed, none may
    // appear.
    TImvoraIO empty;
    empty.SavePSToFile(fFolder.File("keep.ps"));
    EXPECT_TRUE(empty.Aborting());
    EXPECT_FALSE(std::filesystem::exists(fFolder.File("keep.ps")));
}

// A component holding multi-page documents open, as a multi-page saver would leave it.
class TOpenDocumentsIO : public TImvoraIO {
public:
    void OpenPS(const std::string& file, TIEBitmap& picture) {
        // The stream has to exist first, since beginning the document takes it as the target, and
        // each page is added to the same one.
        fPSStream = std::make_unique<TIEWideFileStream>(file, ieFileCreateMode);
        fPSDocument = BeginPostScriptDocument(*fPSStream, Params());
        TCodecProgress progress;
        AddPostScriptPage(*fPSDocument, *fPSStream, picture, progress, Params());
    }
    void OpenPDF(const std::string& file, TIEBitmap& picture) {
        // Neither the new document nor the added page is given the stream: the PDF is built up in
        // the document, and the file gets its content when ClosePDFFile runs.
        fPDFStream = std::make_unique<TIEWideFileStream>(file, ieFileCreateMode);
        fPDFDocument = NewPdfDocument();
        TCodecProgress progress;
        AddPdfImagePage(*fPDFDocument, picture, Params(), progress);
    }
    // True while any one of the four is left, so a close that released the document but kept its
    // stream still counts as open.
    bool Open() const { return fPSDocument || fPSStream || fPDFDocument || fPDFStream; }
};

TEST_F(PsPdfTest, CloseEndsOpenDocumentsAndDoesNothingWithoutOne) {
    TOpenDocumentsIO io;
    // With nothing open, both calls must return without touching anything.
    io.ClosePSFile();
    io.ClosePDFFile();
    EXPECT_FALSE(io.Open());
    auto picture = BilevelPicture(9, 9);
    io.OpenPS(fFolder.File("m.ps"), *picture);
    io.OpenPDF(fFolder.File("m.pdf"), *picture);
    io.ClosePSFile();
    io.ClosePDFFile();
    // Checked before the files are read: with the streams released, the files on disk are
    // complete.
    EXPECT_FALSE(io.Open());
    EXPECT_TRUE(TextOf(ReadFileBytes(fFolder.File("m.ps"))).ends_with("%%Trailer\r\nend\r\n%%EOF\r\n"));
    zt_test::RunRequired("gs -q -dSAFER -dBATCH -dNODISPLAY " + Quoted(fFolder.File("m.ps")));
    CheckPdfStructure(fFolder.File("m.pdf"));
}

}  // namespace
