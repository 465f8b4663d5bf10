/*
 * Writes one-page little-endian TIFF files from packed rows, and recodes the first page of an
 * existing TIFF with another compression. Both entry points feed a strip writer one row at a time:
 * its constructor puts out the header, Row codes and groups the rows into strips, and Finish,
 * called once at the end, adds the directory and points the header at it. When converting, each
 * input strip is read whole and its rows go to the writer as they are decoded, so the output's
 * strips need not match the input's.
 */
#include "tiff_strip_files.h"

#include <algorithm>
#include <memory>

#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/lzw.h"
#include "codecs/tiff/tiff_directory.h"
#include "platform/streams.h"

namespace {

// Low byte first, to match the "II" header: 0x0102 in two bytes goes out as 02 01.
void Put(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// Rows in, strips of about 8 KiB out, coded as they fill; the directory follows the strips.
class TStripWriter {
public:
    // fRowsPerStrip is computed from fRowBytes, so fRowBytes must stay declared before it: members
    // are initialised in declaration order. A 5000-pixel 1-bit row takes 625 bytes, giving 13 rows
    // a strip; a 6000-pixel RGB row takes 18000, where the division gives 0 and the outer max
    // makes it 1.
    TStripWriter(TStream& out, int32_t width, int32_t height, int32_t samples, int32_t bits, int32_t photometric,
                 int32_t compression)
        : fOut(out), fWidth(width), fHeight(height), fSamples(samples), fBits(bits), fPhotometric(photometric),
          fCompression(compression), fRowBytes((width * samples * bits + 7) / 8),
          fRowsPerStrip(std::max(1, 8192 / std::max(fRowBytes, 1))) {
        // The last four bytes are the directory's offset, unknown until the strips are written;
        // Finish fills them in.
        const uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
        fOut.WriteBuffer(header, 8);
    }

    void Row(const uint8_t* row) {
        if (fRowInStrip == 0) fStripStart = fOut.Position();
        switch (fCompression) {
        case 1: fOut.WriteBuffer(row, fRowBytes); break;
        case 5: TiffLzwCompress(row, fRowBytes, fOut, fLzw); break;
        default: CcittEncodeG4Row(row, fWidth, fOut, 1, fAbort, fReference, fBits4, fByte4); break;
        }
        ++fRowsDone;
        // The last strip may be short: 7000 rows at 13 a strip make 538 full strips and one of 6
        // rows.
        if (++fRowInStrip == fRowsPerStrip || fRowsDone == fHeight) EndStrip();
    }

    bool Finish() {
        // True only when fewer rows arrived than the height announced, since Row closes the final
        // strip itself.
        if (fRowInStrip > 0) EndStrip();
        std::vector<uint8_t> tail, arrays;
        const uint32_t ifd = static_cast<uint32_t>(fOut.Position());
        // Must equal the number of entry calls below, because the position of the arrays is
        // computed from it. TIFF also wants the entries in ascending tag order.
        const uint32_t entries = 10;
        // File position just past the directory: a 2-byte count, ten 12-byte entries and the
        // 4-byte link to the next directory, so ifd + 126.
        const uint32_t extra = ifd + 2 + entries * 12 + 4;
        const auto entry = [&](uint16_t tag, uint16_t type, const std::vector<uint32_t>& values) {
            const auto count = static_cast<uint32_t>(values.size());
            Put(tail, tag, 2);
            Put(tail, type, 2);
            Put(tail, count, 4);
            const int size = type == 3 ? 2 : 4;
            // Values of up to four bytes sit in the entry itself, padded with zeros. Longer ones
            // go to arrays and the entry holds their file offset: three 16-bit sample depths take
            // 6 bytes and go there, a single one stays inline.
            if (count * size <= 4) {
                std::vector<uint8_t> v;
                for (uint32_t x : values) Put(v, x, size);
                v.resize(4, 0);
                tail.insert(tail.end(), v.begin(), v.end());
            } else {
                Put(tail, extra + static_cast<uint32_t>(arrays.size()), 4);
                for (uint32_t x : values) Put(arrays, x, size);
            }
        };
        Put(tail, entries, 2);
        entry(256, 4, {static_cast<uint32_t>(fWidth)});
        entry(257, 4, {static_cast<uint32_t>(fHeight)});
        entry(258, 3, std::vector<uint32_t>(static_cast<size_t>(fSamples), static_cast<uint32_t>(fBits)));
        entry(259, 3, {static_cast<uint32_t>(fCompression)});
        entry(262, 3, {static_cast<uint32_t>(fPhotometric)});
        entry(273, 4, fOffsets);
        entry(277, 3, {static_cast<uint32_t>(fSamples)});
        entry(278, 4, {static_cast<uint32_t>(fRowsPerStrip)});
        entry(279, 4, fCounts);
        entry(284, 3, {1});
        // A zero link marks this as the last directory.
        Put(tail, 0, 4);
        tail.insert(tail.end(), arrays.begin(), arrays.end());
        fOut.WriteBuffer(tail.data(), static_cast<int64_t>(tail.size()));
        uint8_t at[4];
        for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(ifd >> (8 * i));
        // The offset field starts at byte 4 of the header, so the output stream must be seekable.
        fOut.Seek(4, soBeginning);
        fOut.WriteBuffer(at, 4);
        return !fAbort;
    }

private:
    // The closing calls with a null row have to come before the byte count is taken, as they can
    // still write coded data that belongs to this strip.
    void EndStrip() {
        if (fCompression == 5) TiffLzwCompress(nullptr, 0, fOut, fLzw);
        if (fCompression == 4) CcittEncodeG4Row(nullptr, fWidth, fOut, 1, fAbort, fReference, fBits4, fByte4);
        fOffsets.push_back(static_cast<uint32_t>(fStripStart));
        fCounts.push_back(static_cast<uint32_t>(fOut.Position() - fStripStart));
        fRowInStrip = 0;
    }

    // Not owned; the stream must outlive the writer.
    TStream& fOut;
    int32_t fWidth, fHeight, fSamples, fBits, fPhotometric, fCompression, fRowBytes, fRowsPerStrip;
    int32_t fRowInStrip = 0, fRowsDone = 0;
    int64_t fStripStart = 0;
    // One element per strip, with matching indexes; they become tags 273 and 279.
    std::vector<uint32_t> fOffsets, fCounts;
    TTiffLzwEncoderState* fLzw = nullptr;
    std::vector<uint8_t> fReference;
    int32_t fBits4 = 0;
    uint8_t fByte4 = 0;
    bool fAbort = false;
};

}  // namespace

// page.Pixels must hold Height rows of RowBytes() bytes each, without gaps.
bool WriteStripPage(const std::string& path, const TStripPage& page, int32_t compression) {
    TFileStream out(path, fmCreate);
    TStripWriter writer(out, page.Width, page.Height, page.Samples, page.Bits, page.Photometric, compression);
    for (int32_t y = 0; y < page.Height; ++y) writer.Row(page.Pixels.data() + static_cast<size_t>(y) * page.RowBytes());
    return writer.Finish();
}

bool ConvertStripPage(const std::string& input, const std::string& output, int32_t compression) {
    TFileStream in(input, fmOpenRead);
    TTIFFDirectory dir;
    dir.Stream = &in;
    uint32_t first = 0;
    int32_t pages = 0;
    if (!dir.ReadTiffHeader(first) || !dir.LoadTiffDirectory(0, first, pages)) return false;
    const int32_t width = dir.GetTiffTagInteger(256, 0), height = dir.GetTiffTagInteger(257, 0);
    // Only the first sample's depth is read, and it is applied to all samples.
    const int32_t samples = dir.GetTiffTagInteger(277, 1), bits = dir.GetTiffTagArrayValue(258, 0);
    const int32_t photometric = dir.GetTiffTagInteger(262, 2), source = dir.GetTiffTagInteger(259, 1);
    const int32_t fillOrder = dir.GetTiffTagInteger(266, 1);
    int32_t rowsPerStrip = dir.GetTiffTagInteger(278, height);
    // A missing or out-of-range value means a single strip holding the whole page.
    if (rowsPerStrip <= 0 || rowsPerStrip > height) rowsPerStrip = height;
    if (width <= 0 || height <= 0 || bits <= 0) return false;
    const std::vector<int32_t> offsets = dir.ReadTiffTagArray(273), sizes = dir.ReadTiffTagArray(279);
    const int32_t rowBytes = (width * samples * bits + 7) / 8;

    // Created only after the size checks, so an input they refuse leaves an existing output file
    // untouched.
    TFileStream out(output, fmCreate);
    TStripWriter writer(out, width, height, samples, bits, photometric, compression);
    std::vector<uint8_t> strip, row(static_cast<size_t>(rowBytes));
    TCcittReferenceLine reference;
    for (size_t s = 0; s < offsets.size() && s < sizes.size(); ++s) {
        // The last strip holds what is left: with 7000 rows at 13 a strip, strip 538 has 7000 -
        // 6994 = 6. Strips beyond the page's height end the loop.
        const int32_t rows = std::min(rowsPerStrip, height - static_cast<int32_t>(s) * rowsPerStrip);
        if (rows <= 0) break;
        strip.resize(static_cast<size_t>(sizes[s]));
        if (!dir.ReadAt(offsets[s], strip.data(), sizes[s])) return false;
        // Strips are coded independently, so the LZW state, the reference line and the bit
        // position all start afresh for each one.
        TTiffLzwDecoderState* state = nullptr;
        reference = {};
        int64_t bit = 0;
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* decoded = nullptr;
            switch (source) {
            case 1:
                decoded = strip.data() + static_cast<size_t>(r) * rowBytes;
                // The row must end inside the strip: the third row of 625 bytes needs at least
                // 1875.
                if (static_cast<int64_t>(r + 1) * rowBytes > sizes[s]) return false;
                break;
            case 5:
                decoded = TiffLzwDecompress(strip.data(), sizes[s], rowBytes, state, fillOrder);
                if (decoded == nullptr) return false;
                break;
            case 4:
                // The returned bit position is where the next row starts, as Group 4 rows are not
                // byte-aligned.
                bit = CcittDecode2DRow(row.data(), strip.data(), sizes[s], false, fillOrder, bit, reference, width);
                for (auto& b : row) b = static_cast<uint8_t>(~b);  // set bits black, as stored
                decoded = row.data();
                break;
            default: return false;
            }
            writer.Row(decoded);
        }
        if (source == 5) TiffLzwDecompress(nullptr, 0, rowBytes, state, fillOrder);
    }
    return writer.Finish();
}
