/*
 * Prepares page pictures as byte buffers: raw bilevel rows, fax-coded rows or a complete JPEG
 * file. The row functions walk the picture from top to bottom under read access and call the
 * optional row callback after each row. The fax and JPEG paths code into a memory stream and copy
 * it out at the end, and the fax parameter text must be built with the same coding as the data.
 */
#include "codecs/page_data.h"

#include <algorithm>

#include "codecs/tiff/ccitt.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/jpeg_codec.h"
#include "platform/streams.h"

bool PagePictureAcceptable(TIEBitmap* bitmap, TCodecProgress& progress) {
    if (bitmap != nullptr && !bitmap->IsEmpty() &&
        (bitmap->PixelFormat() == ie1g || bitmap->PixelFormat() == ie24RGB))
        return true;
    progress.Abort();
    return false;
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

std::vector<uint8_t> BilevelRows(TIEBitmap& picture, const TRowDone& rowDone) {
    TIEAccessScope access(picture, AccessRead);
    // Rounds up to whole bytes: a width of 10 gives 17 / 8 = 2.
    const size_t rowBytes = (static_cast<size_t>(picture.Width()) + 7) / 8;
    std::vector<uint8_t> rows;
    rows.reserve(rowBytes * static_cast<size_t>(picture.Height()));
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.GetScanline(y);
        rows.insert(rows.end(), row, row + rowBytes);
        if (rowDone) rowDone(y);
    }
    return rows;
}

std::vector<uint8_t> FaxCodedRows(TIEBitmap& picture, TFaxCoding coding, TCodecProgress& progress,
                                  const TRowDone& rowDone) {
    bool localAbort = false;
    // The coder needs a flag to refer to, so a local one serves when the progress record has none.
    bool& abort = progress.AbortFlag != nullptr ? *progress.AbortFlag : localAbort;
    TMemoryStream coded;
    // These three carry the coder's state from row to row, so one set must serve the whole
    // picture.
    std::vector<uint8_t> reference;
    int32_t pendingBits = 0;
    uint8_t pendingByte = 0;
    const int32_t width = picture.Width();
    const auto code = [&](const uint8_t* row) {
        if (coding == TFaxCoding::G4)
            CcittEncodeG4Row(row, width, coded, 1, abort, reference, pendingBits, pendingByte);
        else
            CcittEncodeG3Row2D(row, width, coded, 1, abort, reference, pendingBits, pendingByte);
    };
    {
        TIEAccessScope access(picture, AccessRead);
        for (int32_t y = 0; y < picture.Height(); ++y) {
            code(picture.GetScanline(y));
            if (rowDone) rowDone(y);
        }
    }
    // The null row ends the coded data, so it must come after the last row and before the copy.
    code(nullptr);
    return std::vector<uint8_t>(coded.Memory(), coded.Memory() + coded.Size());
}

// At least 1 for Group 3, because a K of 0 would declare purely one-dimensional coding.
int32_t FaxK(TFaxCoding coding, int32_t rows) { return coding == TFaxCoding::G4 ? -1 : std::max(rows, 1); }

std::string FaxDecodeParamsText(TFaxCoding coding, int32_t columns, int32_t rows) {
    return "<< /K " + std::to_string(FaxK(coding, rows)) + " /BlackIs1 true /Columns " + std::to_string(columns) +
           " /Rows " + std::to_string(rows) +
           " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >>";
}

TJpegInMemory EncodeJpegToMemory(TIEBitmap& picture, TIOParamsVals& params, TCodecProgress& progress) {
    TMemoryStream jpeg;
    EncodeJpegStream(jpeg, &picture, params, progress);
    TJpegInMemory result;
    result.bytes.assign(jpeg.Memory(), jpeg.Memory() + jpeg.Size());
    // Read back from the coded bytes, so the count matches what the file itself declares.
    result.components = JpegComponentCount(result.bytes);
    return result;
}

int32_t JpegComponentCount(const std::vector<uint8_t>& jpeg) {
    // Marker segments from the start-of-image marker on, until the first frame header.
    size_t at = 2;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 0;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) return 0;
        const uint8_t marker = jpeg[at + 1];
        // Advancing one byte lets the second 0xFF be tried as the start of the marker.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        // C4, C8 and CC lie inside the frame range but are not frame headers.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Marker 2, length 2, precision 1, height 2 and width 2 bytes put the component count at
        // offset 9.
        if (frame) return at + 9 < jpeg.size() ? jpeg[at + 9] : 0;
        if (marker == 0xDA || marker == 0xD9 || length < 2) return 0;
        // The length counts its own two bytes but not the marker: 16 at offset 2 leads to 20.
        at += 2 + length;
    }
    return 0;
}
