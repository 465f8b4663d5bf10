/*
 * Builds PDF documents that show one picture on each page. A document is started with its catalog
 * and a resource dictionary shared by all pages; each added picture becomes an image object, a
 * short content stream that draws it and a page object. Ending the document adds the page tree and
 * the information dictionary, writes everything to the stream and destroys the document. The
 * single-picture encoder runs the same steps in one call, and since the picture cannot change in
 * between, raw colour rows are fetched from it only while the document is being written.
 */
#include "codecs/pdf/pdf_writer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "io/codec_routines.h"
#include "codecs/page_data.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/encoders.h"
#include "io/io_helpers.h"
#include "io/io_params.h"
#include "platform/streams.h"

namespace {

std::unique_ptr<TIEPDFObject> Name(const char* name) { return std::make_unique<TIEPDFNameObject>(name); }
std::unique_ptr<TIEPDFObject> Number(double value) { return std::make_unique<TIEPDFNumericObject>(value); }

// The image's data and the dictionary entries that say how to read it.
struct TImageData {
    // Stays empty when writeDeferred is set; AddImagePage then builds the stream object from the
    // function instead.
    std::vector<uint8_t> bytes;
    // Raw rows written straight from the picture when the document is written.
    int64_t deferredLength = 0;
    // Has to write exactly deferredLength bytes, as the stream object is told that length
    // beforehand.
    std::function<void(TStream&)> writeDeferred;
    // Left null for raw rows; the dictionary then gets no Filter entry.
    std::unique_ptr<TIEPDFObject> filter;
    std::unique_ptr<TIEPDFObject> decodeParms;
    const char* colorSpace = "DeviceRGB";
};

// Each row, colour rows turned into red-green-blue order, through the TIFF LZW encoder.
bool LzwCodedRows(TIEBitmap& picture, TTiffLzwCompressProc compress, std::vector<uint8_t>& out) {
    // The encoder is supplied through the parameters and may be absent; MakeImageData turns this
    // false into an abort.
    if (compress == nullptr) return false;
    const bool bilevel = picture.PixelFormat() == ie1g;
    const int32_t w = picture.Width();
    // Bilevel rows are rounded up to whole bytes; colour rows are taken without any padding at the
    // end of the scanline.
    const size_t rowBytes = bilevel ? (static_cast<size_t>(w) + 7) / 8 : 3 * static_cast<size_t>(w);
    std::vector<uint8_t> row(rowBytes);
    TMemoryStream coded;
    // Handed to every call below, which makes all rows one continuous LZW stream and not one for
    // each row.
    TTiffLzwEncoderState* state = nullptr;
    TIEAccessScope access(picture, AccessRead);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* src = picture.GetScanline(y);
        if (bilevel) {
            std::copy(src, src + rowBytes, row.begin());
        } else {
            for (int32_t x = 0; x < w; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        }
        compress(row.data(), static_cast<int32_t>(rowBytes), coded, state);
    }
    // The call without data ends the coding, so the result may be copied only after it.
    compress(nullptr, 0, coded, state);
    out.assign(coded.Memory(), coded.Memory() + coded.Size());
    return true;
}

// Writes the rows of an ie24RGB picture in red-green-blue order, in pieces of about a megabyte.
void WriteRgbRows(TIEBitmap& picture, TStream& stream) {
    const size_t rowBytes = 3 * static_cast<size_t>(picture.Width());
    // Whole rows only, and at least one even if a row is longer than a megabyte. At 1000 pixels a
    // row has 3000 bytes and 349 rows go into a piece. The inner max avoids a division by zero.
    const size_t rowsAtOnce = std::max<size_t>(1, 1048576 / std::max<size_t>(rowBytes, 1));
    std::vector<uint8_t> piece(rowBytes * rowsAtOnce);
    TIEAccessScope access(picture, AccessRead);
    size_t filled = 0;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* src = picture.GetScanline(y);
        uint8_t* dst = piece.data() + filled;
        for (size_t i = 0; i < rowBytes; i += 3) {
            dst[i] = src[i + 2];
            dst[i + 1] = src[i + 1];
            dst[i + 2] = src[i];
        }
        filled += rowBytes;
        // The piece is a whole multiple of a row, so filled reaches its size exactly and a row is
        // never split.
        if (filled == piece.size()) {
            stream.WriteBuffer(piece.data(), static_cast<int64_t>(filled));
            filled = 0;
        }
    }
    // The rows left over after the last full piece; the length is 0 when they came out even.
    stream.WriteBuffer(piece.data(), static_cast<int64_t>(filled));
}

std::vector<uint8_t> RgbRows(TIEBitmap& picture) {
    TMemoryStream rows;
    // Takes the full size at once, in 64-bit arithmetic, so the memory stream need not grow piece
    // by piece. Position 0 then lets the rows overwrite it from the start.
    rows.SetSize(3 * static_cast<int64_t>(picture.Width()) * picture.Height());
    rows.SetPosition(0);
    WriteRgbRows(picture, rows);
    return std::vector<uint8_t>(rows.Memory(), rows.Memory() + rows.Size());
}

// These entries tell a reader how the rows from FaxCodedRows are coded, so a change to that coder
// has to be matched here. With EndOfBlock false a reader stops after Rows rows and looks for no
// end pattern, which is why the true height must be given.
std::unique_ptr<TIEPDFDictionaryObject> FaxDecodeParms(TFaxCoding coding, int32_t columns, int32_t rows) {
    auto parms = std::make_unique<TIEPDFDictionaryObject>();
    parms->AddObject("K", Number(FaxK(coding, rows)));
    parms->AddObject("BlackIs1", std::make_unique<TIEPDFBooleanObject>(true));
    parms->AddObject("Columns", Number(columns));
    parms->AddObject("Rows", Number(rows));
    parms->AddObject("EndOfLine", std::make_unique<TIEPDFBooleanObject>(false));
    parms->AddObject("Uncompressed", std::make_unique<TIEPDFBooleanObject>(true));
    parms->AddObject("EncodedByteAlign", std::make_unique<TIEPDFBooleanObject>(false));
    parms->AddObject("EndOfBlock", std::make_unique<TIEPDFBooleanObject>(false));
    return parms;
}

// False when the picture cannot be coded as asked (no LZW encoder); the abort flag is then set.
// With pictureStays, raw colour rows are read from the picture when the document is
// written, which the caller guarantees to happen before the picture changes.
bool MakeImageData(TIEBitmap& bitmap, TIOParamsVals& params, uint8_t compression, TCodecProgress& progress,
                   bool pictureStays, TImageData& image) {
    const int32_t w = bitmap.Width();
    const int32_t h = bitmap.Height();
    // Each branch either fills image and returns, or, for LZW, sets the filter and leaves the
    // switch for the shared coding at the end. A bilevel picture with value 4 does not get here
    // from AddImagePage, which has already changed it to 3.
    if (bitmap.PixelFormat() == ie1g) {
        image.colorSpace = "DeviceGray";
        switch (compression) {
        case 1: {
            const std::vector<uint8_t> rows = BilevelRows(bitmap);
            EncodeRunLength(rows.data(), static_cast<int64_t>(rows.size()), image.bytes);
            auto filter = std::make_unique<TIEPDFArrayObject>();
            filter->Add(Name("RunLengthDecode"));
            image.filter = std::move(filter);
            return true;
        }
        case 2:
        case 3: {
            const TFaxCoding coding = compression == 2 ? TFaxCoding::G4 : TFaxCoding::G3TwoD;
            image.bytes = FaxCodedRows(bitmap, coding, progress);
            image.filter = Name("CCITTFaxDecode");
            image.decodeParms = FaxDecodeParms(coding, w, h);
            return true;
        }
        case 5:
            image.filter = Name("LZWDecode");
            break;
        default:  // 0, and values no coding has: the rows as they are
            image.bytes = BilevelRows(bitmap);
            return true;
        }
    } else {
        switch (compression) {
        case 4: {
            TJpegInMemory jpeg = EncodeJpegToMemory(bitmap, params, progress);
            image.bytes = std::move(jpeg.bytes);
            image.filter = Name("DCTDecode");
            // The colour space of the file as written, whatever colour space was asked for.
            image.colorSpace = jpeg.components == 1 ? "DeviceGray" : jpeg.components == 4 ? "DeviceCMYK" : "DeviceRGB";
            return true;
        }
        case 5:
            image.filter = Name("LZWDecode");
            break;
        // The bilevel codings 1 to 3 also land here for a colour picture, which is then stored as
        // raw rows with no filter.
        default:
            if (pictureStays) {
                image.deferredLength = 3 * static_cast<int64_t>(w) * h;
                // Captures the bitmap by reference and copies nothing, so the picture must still
                // exist, unchanged, when WritePDFObjects runs.
                image.writeDeferred = [&bitmap](TStream& stream) { WriteRgbRows(bitmap, stream); };
            } else {
                image.bytes = RgbRows(bitmap);
            }
            return true;
        }
    }
    if (!LzwCodedRows(bitmap, params.TIFF_LZWCOMPRESS, image.bytes)) {
        progress.Abort();
        return false;
    }
    return true;
}

std::string CreationDate() {
    const std::tm t = LocalNow();
    char buffer[64];
    // tm counts years from 1900 and months from 0, hence the additions. The padding with zeros
    // keeps every field at its fixed width.
    std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

}  // namespace

// Pure ASCII is returned as it is. Anything else becomes UTF-16 with the high byte first, behind
// the mark FE FF that tells a PDF reader so. The UTF-8 bytes C3 A9 (é) give 3 << 6 | 0x29 = 0xE9,
// and the result is FE FF 00 E9.
std::string PdfTextString(const std::string& utf8) {
    bool ascii = true;
    for (const char c : utf8)
        if (static_cast<uint8_t>(c) >= 0x80) ascii = false;
    if (ascii) return utf8;
    std::string out = "\xFE\xFF";
    const auto unit = [&out](uint32_t u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    };
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        // The number of bytes that follow the first one, read from its leading bits; -1 for a byte
        // that cannot start a character.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        uint32_t cp = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
        // All following bytes must lie inside the string, so a character cut off at the end is
        // invalid and nothing is read beyond it.
        bool valid = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code that needs 0, 1, 2 or 3 following bytes. C0 80 decodes to 0, which is
        // below 0x80, and is refused as an overlong form. The table is indexed only while valid
        // holds, so extra is not -1 there.
        static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (valid && (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            unit(0xFFFD);  // a byte that starts no character
            // Moves on by a single byte, so that a good character right behind a broken start is
            // still found.
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        // Codes above 16 bits are split into two surrogates. U+1F600 less 0x10000 is 0xF600; its
        // upper part 0x3D gives D83D, and its lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 | (cp >> 10));
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::unique_ptr<TPdfDocument> NewPdfDocument() {
    auto document = std::make_unique<TPdfDocument>();
    document->Catalog = CreatePDFCatalog(document->Objects);
    auto resources = std::make_unique<TIEPDFDictionaryObject>();
    auto procSet = std::make_unique<TIEPDFArrayObject>();
    procSet->Add(Name("PDF"));
    procSet->Add(Name("ImageB"));
    // Taken before the array is moved into the dictionary. The object itself stays where it is,
    // owned by the resources, so the pointer remains good for pages added later; the same holds
    // for XObjects.
    document->ProcSet = procSet.get();
    resources->AddObject("ProcSet", std::move(procSet));
    auto xObjects = std::make_unique<TIEPDFDictionaryObject>();
    document->XObjects = xObjects.get();
    resources->AddObject("XObject", std::move(xObjects));
    resources->Kept = true;
    document->Resources = AddPDFObject(document->Objects, std::move(resources));
    return document;
}

namespace {

void AddImagePage(TPdfDocument& document, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress,
                  bool pictureStays) {
    const bool bilevel = bitmap.PixelFormat() == ie1g;
    const int32_t w = bitmap.Width();
    const int32_t h = bitmap.Height();
    // Changes the caller's parameters to what the page is made from: 1 bit by 1 sample, or 8 bits
    // by 3.
    params.BITSPERSAMPLE = bilevel ? 1 : 8;
    params.SAMPLESPERPIXEL = bilevel ? 1 : 3;
    // JPEG cannot code bilevel pictures: they get Group 3 fax coding instead, for this
    // page only; the caller's parameters keep what was asked.
    uint8_t compression = params.PDF_COMPRESSION;
    if (bilevel && compression == 4) compression = 3;

    TImageData data;
    // Nothing has been added to the document yet, so a picture that cannot be coded leaves no
    // half-made page behind.
    if (!MakeImageData(bitmap, params, compression, progress, pictureStays, data)) return;
    auto image = data.writeDeferred
                     ? std::make_unique<TIEPDFStreamObject>(data.deferredLength, std::move(data.writeDeferred))
                     : std::make_unique<TIEPDFStreamObject>(std::move(data.bytes));
    TIEPDFDictionaryObject& dictionary = image->Dictionary();
    if (data.filter) dictionary.AddObject("Filter", std::move(data.filter));
    if (data.decodeParms) dictionary.AddObject("DecodeParms", std::move(data.decodeParms));
    dictionary.AddObject("ColorSpace", Name(data.colorSpace));
    // Readers that go by the procedure sets need /ImageC for a page in colour.
    if (std::string(data.colorSpace) != "DeviceGray" && !document.ColorProcSet && document.ProcSet) {
        document.ProcSet->Add(Name("ImageC"));
        // The procedure set is shared by all pages, so the name is added once, for the first page
        // that is not grey.
        document.ColorProcSet = true;
    }
    dictionary.AddObject("BitsPerComponent", Number(bilevel ? 1 : 8));
    // Put in at positions 0 and 1 so that they stand before the entries already added.
    dictionary.InsertObject(0, "Type", Name("XObject"));
    dictionary.InsertObject(1, "Subtype", Name("Image"));
    dictionary.AddObject("Width", Number(w));
    dictionary.AddObject("Height", Number(h));
    // Ownership passes to the document here; the returned pointer is kept because the object's
    // number is needed for the reference below.
    TIEPDFStreamObject* added = AddPDFObject(document.Objects, std::move(image));
    document.Images.push_back(added);
    // Counted after the image was added, so the first one is lm1. The list only grows here, which
    // keeps the names in the shared dictionary distinct.
    const std::string n = std::to_string(document.Images.size());

    int32_t newWidth = 1, newHeight = 1;
    FitInsideBox(w, h, params.PDF_PAPERWIDTH, params.PDF_PAPERHEIGHT, newWidth, newHeight);
    // An image fills a unit square, which cm scales to the fitted size. PDF measures from the
    // lower left corner, so the vertical offset moves the picture to the top of the paper: a
    // fitted height of 298 on paper 842 high gives 544.
    const std::string content = "q\n" + std::to_string(newWidth) + " 0 0 " + std::to_string(newHeight) + " 0 " +
                                std::to_string(params.PDF_PAPERHEIGHT - newHeight) + " cm\n/lm" + n + " Do\nQ";
    TIEPDFStreamObject* contents =
        AddPDFObject(document.Objects, std::make_unique<TIEPDFStreamObject>(content.data(), content.size()));
    document.Contents.push_back(contents);

    // The name must be the one the content stream draws with Do, or the page stays empty.
    document.XObjects->AddObject("lm" + n, std::make_unique<TIEPDFRefObject>(added->ObjectNumber, 0));

    auto mediaBox = std::make_unique<TIEPDFArrayObject>();
    for (const int32_t v : {0, 0, params.PDF_PAPERWIDTH, params.PDF_PAPERHEIGHT}) mediaBox->Add(Number(v));
    CreatePDFPage(document.Objects, document.Pages, document.Resources, std::move(mediaBox), contents->ObjectNumber);
}

}  // namespace

void AddPdfImagePage(TPdfDocument& document, TIEBitmap& bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    // The caller may change or free the bitmap before the document is ended, so raw rows are
    // copied at once.
    AddImagePage(document, bitmap, params, progress, false);
}

// Does nothing without a document. Otherwise the pointer is null afterwards, so ending the same
// document twice writes it once.
void EndPdfDocument(std::unique_ptr<TPdfDocument>& document, TStream& stream, TIOParamsVals& params) {
    if (!document) return;
    // Has to wait until the last page has been added, since it gathers document->Pages.
    CreatePDFPages(document->Objects, document->Pages);
    auto info = std::make_unique<TIEPDFDictionaryObject>();
    const std::pair<const char*, const std::string*> texts[] = {
        {"Title", &params.PDF_TITLE},     {"Author", &params.PDF_AUTHOR},   {"Subject", &params.PDF_SUBJECT},
        {"Keywords", &params.PDF_KEYWORDS}, {"Creator", &params.PDF_CREATOR}, {"Producer", &params.PDF_PRODUCER},
    };
    // Empty texts are left out altogether instead of being written as empty strings.
    for (const auto& [key, text] : texts)
        if (!text->empty()) info->AddObject(key, std::make_unique<TIEPDFStringObject>(PdfTextString(*text)));
    info->AddObject("CreationDate", std::make_unique<TIEPDFStringObject>(CreationDate()));
    // The information dictionary must be among the objects before they are written, as the trailer
    // refers to it.
    const TIEPDFDictionaryObject* added = AddPDFObject(document->Objects, std::move(info));
    WritePDFHeader(stream);
    WritePDFObjects(stream, document->Objects);
    WritePDFTrailer(stream, document->Objects, *added);
    document.reset();
}

void EncodePdfStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    if (!PagePictureAcceptable(bitmap, progress)) return;
    // Owned locally, so the early return below frees it before a single byte has reached the
    // stream.
    std::unique_ptr<TPdfDocument> document = NewPdfDocument();
    // The document is written before the picture can change.
    AddImagePage(*document, *bitmap, params, progress, true);
    // A page that could not be made leaves nothing to write.
    if (progress.Aborting()) return;
    EndPdfDocument(document, stream, params);
}

void RegisterPdfWriter() {
    TCodecRoutines& routines = CodecRoutines();
    routines.EncodePdfStream = EncodePdfStream;
    routines.EndPdfDocument = EndPdfDocument;
}
