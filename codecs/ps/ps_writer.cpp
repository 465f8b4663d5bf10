#include "codecs/ps/ps_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "io/codec_routines.h"
#include "codecs/page_data.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/encoders.h"
#include "io/io_helpers.h"
#include "io/io_params.h"
#include "platform/arith.h"
#include "platform/streams.h"

namespace {

constexpr int32_t kPagesFieldWidth = 6;
// The page's data are written whenever this much is ready.
constexpr int64_t kPageBufferReserve = 1048576;

std::string Int(int64_t value) { return std::to_string(value); }

// "%%Pages: " and the count left-aligned in its field, so that rewriting it keeps the length.
std::string PagesLine(int32_t count) {
    std::string n = Int(count);
    if (n.size() < static_cast<size_t>(kPagesFieldWidth)) n.append(kPagesFieldWidth - n.size(), ' ');
    return "%%Pages: " + n;
}

// DSC comment lines end at a line break and readers take them as 7-bit text: the title
// keeps its printable ASCII characters only.
std::string CommentText(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c >= 0x20 && c <= 0x7E) out += c;
    return out;
}

// "ddd mmm dd hh:nn:ss yyyy" with English names whatever the user's locale, as DSC readers
// expect them.
std::string CreationDate() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm t = LocalNow();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %04d", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12],
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return buffer;
}

void Line(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back('\r');
    out.push_back('\n');
}

void AppendASCII85(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes, int64_t& count) {
    const uint8_t* src = bytes.data();
    EncodeASCII85(src, static_cast<int64_t>(bytes.size()), out, count);
}

enum class TPageCoding { RunLength, Fax, Dct };

// "%%BeginData:", the byte count after at least six blanks in a field wide enough for any
// count, so that the line keeps its length when the count is filled in.
std::string BeginDataLine(int64_t bytes) { return "%%BeginData:" + PadLeftWithChar(Int(bytes), 26, ' ') + " ASCII Bytes"; }

}  // namespace

std::unique_ptr<TPostScriptDocument> BeginPostScriptDocument(TStream& stream, const TIOParamsVals& params) {
    auto document = std::make_unique<TPostScriptDocument>();
    WritePSLine(stream, "%!PS-Adobe-3.0");
    WritePSLine(stream, "%%Creator: Imvora by Brelmacot");
    WritePSLine(stream, "%%Title: " + CommentText(params.PS_TITLE));
    WritePSLine(stream, "%%CreationDate: " + CreationDate());
    WritePSLine(stream, "%%DocumentData: Clean7Bit");
    WritePSLine(stream, "%%LanguageLevel: 2");
    document->PagesLinePosition = stream.Position();
    WritePSLine(stream, PagesLine(0));
    WritePSLine(stream, "%%BoundingBox: 0 0 " + Int(params.PS_PAPERWIDTH - 1) + " " + Int(params.PS_PAPERHEIGHT - 1));
    WritePSLine(stream, "%%EndComments");
    WritePSLine(stream, "%%BeginProlog");
    WritePSLine(stream, "10 dict begin");
    WritePSLine(stream, "%%EndProlog");
    document->NextPagePosition = stream.Position();
    return document;
}

void AddPostScriptPage(TPostScriptDocument& document, TStream& stream, TIEBitmap& bitmap, TCodecProgress& progress,
                       TIOParamsVals& params) {
    // The page count so far, from the header's count field.
    stream.SetPosition(document.PagesLinePosition);
    char field[15] = {};
    const int64_t got = stream.Read(field, sizeof field);
    std::string digits = got >= 14 ? std::string(field + 9, 5) : std::string();
    digits.erase(0, digits.find_first_not_of(' '));
    digits.erase(digits.find_last_not_of(' ') + 1);
    int32_t n = 1;
    if (!digits.empty()) {
        int32_t value = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) n = value;
    }
    const int32_t page = n + 1;
    stream.SetPosition(document.PagesLinePosition);
    WritePSLine(stream, PagesLine(page));

    const bool bilevel = bitmap.PixelFormat() == ie1g;
    const int32_t w = bitmap.Width();
    const int32_t h = bitmap.Height();
    const int32_t paperWidth = params.PS_PAPERWIDTH;
    const int32_t paperHeight = params.PS_PAPERHEIGHT;
    int32_t newWidth = 1, newHeight = 1;
    FitInsideBox(w, h, paperWidth, paperHeight, newWidth, newHeight);

    TPageCoding coding = TPageCoding::RunLength;
    TFaxCoding fax = TFaxCoding::G4;
    if (bilevel) {
        if (params.PS_COMPRESSION != 0) {
            coding = TPageCoding::Fax;
            fax = params.PS_COMPRESSION == 1 ? TFaxCoding::G4 : TFaxCoding::G3TwoD;
        }
    } else if (params.PS_COMPRESSION == 3) {
        coding = TPageCoding::Dct;
    }
    params.BITSPERSAMPLE = bilevel ? 1 : 8;
    params.SAMPLESPERPIXEL = bilevel ? 1 : 3;

    std::vector<uint8_t> text;
    Line(text, "%%Page: " + Int(page) + " " + Int(page));
    Line(text, "0 " + Int(paperHeight) + " translate");
    Line(text, Int(newWidth) + " -" + Int(newHeight) + " scale");
    Line(text, Int(w) + " " + Int(h) + " " + Int(params.BITSPERSAMPLE));
    Line(text, "[ " + Int(w) + " 0 0 " + Int(h) + " 0 0 ]");

    // The JPEG file comes first: its component count goes into the page's operands.
    TJpegInMemory jpeg;
    if (coding == TPageCoding::Dct) jpeg = EncodeJpegToMemory(bitmap, params, progress);
    std::string op;
    if (!bilevel) {
        if (coding == TPageCoding::Dct) {
            Line(text, "currentfile /ASCII85Decode filter << >> /DCTDecode filter");
            // The components of the file as written, whatever colour space was asked for.
            Line(text, "false " + Int(jpeg.components != 0 ? jpeg.components : 3));
        } else {
            for (const char* name : {"rstr", "gstr", "bstr"}) Line(text, "/" + std::string(name) + " " + Int(w) + " string def");
            for (const char* name : {"rstr", "gstr", "bstr"})
                Line(text, "{currentfile /ASCII85Decode filter /RunLengthDecode filter " + std::string(name) +
                               " readstring pop}");
            Line(text, "true 3");
        }
        op = "colorimage";
    } else {
        if (coding == TPageCoding::Fax)
            Line(text, "currentfile /ASCII85Decode filter " + FaxDecodeParamsText(fax, w, h) + " /CCITTFaxDecode filter");
        else
            Line(text, "currentfile /ASCII85Decode filter /RunLengthDecode filter");
        op = "image";
    }
    stream.SetPosition(document.NextPagePosition);
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    // The data's size is known once it is written: its line is written with room for the
    // count and filled in afterwards.
    const int64_t beginDataAt = stream.Position();
    WritePSLine(stream, BeginDataLine(0));
    const int64_t dataStart = stream.Position();
    WritePSLine(stream, op);

    // The data go out in pieces of about a megabyte, so that a large page needs no copy of
    // its whole text in memory.
    std::vector<uint8_t> data;
    data.reserve(kPageBufferReserve);
    int64_t count = 0;
    const auto flush = [&](bool always) {
        if (always || static_cast<int64_t>(data.size()) >= kPageBufferReserve) {
            stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
            data.clear();
        }
    };
    const double factor = h > 0 ? 100.0 / h : 0;
    const TRowDone report = [&](int32_t row) {
        if (progress.OnProgress) progress.OnProgress(progress.Sender, Trunc(row * factor));
    };
    if (coding == TPageCoding::Dct) {
        AppendASCII85(data, jpeg.bytes, count);
    } else if (coding == TPageCoding::Fax) {
        AppendASCII85(data, FaxCodedRows(bitmap, fax, progress, report), count);
    } else if (bilevel) {
        const std::vector<uint8_t> rows = BilevelRows(bitmap, report);
        std::vector<uint8_t> packed;
        EncodeRunLength(rows.data(), static_cast<int64_t>(rows.size()), packed);
        AppendASCII85(data, packed, count);
    } else {
        TIEAccessScope access(bitmap, AccessRead);
        std::vector<uint8_t> channel(static_cast<size_t>(w));
        std::vector<uint8_t> packed;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = bitmap.GetScanline(y);
            for (int32_t c = 2; c >= 0; --c) {
                for (int32_t x = 0; x < w; ++x) channel[static_cast<size_t>(x)] = row[3 * x + c];
                packed.clear();
                EncodeRunLength(channel.data(), w, packed);
                AppendASCII85(data, packed, count);
            }
            flush(false);
            report(y);
        }
    }
    flush(true);
    const int64_t dataEnd = stream.Position();
    WritePSLine(stream, "%%EndData");
    WritePSLine(stream, "showpage");
    document.NextPagePosition = stream.Position();
    // The count covers every byte between its line and "%%EndData": the operator's line and
    // the data with their line breaks and end marks.
    stream.SetPosition(beginDataAt);
    WritePSLine(stream, BeginDataLine(dataEnd - dataStart));
    stream.SetPosition(document.NextPagePosition);
}

void EndPostScriptDocument(std::unique_ptr<TPostScriptDocument>& document, TStream& stream) {
    if (!document) return;
    stream.SetPosition(document->NextPagePosition);
    WritePSLine(stream, "%%Trailer");
    WritePSLine(stream, "end");
    WritePSLine(stream, "%%EOF");
    document.reset();
}

void EncodePostScriptStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    if (!PagePictureAcceptable(bitmap, progress)) return;
    std::unique_ptr<TPostScriptDocument> document = BeginPostScriptDocument(stream, params);
    AddPostScriptPage(*document, stream, *bitmap, progress, params);
    EndPostScriptDocument(document, stream);
}

void RegisterPostScriptWriter() {
    TCodecRoutines& routines = CodecRoutines();
    routines.EncodePostScriptStream = EncodePostScriptStream;
    routines.EndPostScriptDocument = EndPostScriptDocument;
}
