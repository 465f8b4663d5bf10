/*
 * Fills the rows of a picture from headerless data, taking the layout from the parameters and the
 * pixel format from the picture. DecodeRawPixelStream skips the leading bytes, then uses
 * ReadInterleaved for pixels stored whole or ReadPlanar for one channel after another; both go
 * through ReadRow, which fills up a short row with zeros. Colour samples are exchanged in place
 * afterwards where the stored order differs from the picture's, and a reader's false result
 * becomes an abort at the very end.
 */
#include "codecs/raw/raw_pixels.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "io/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "platform/arith.h"
#include "platform/streams.h"

namespace {

// Reads count bytes; false (the rest zero) when the data ends first.
bool ReadRow(TStream& stream, uint8_t* dest, int64_t count) {
    // A negative result from Read counts as no bytes, so the whole row is cleared and memset never
    // gets a start before dest.
    const int64_t got = std::max<int64_t>(0, stream.Read(dest, count));
    if (got < count) std::memset(dest + got, 0, static_cast<size_t>(count - got));
    return got == count;
}

void Report(TCodecProgress& progress, int32_t percent) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
}

// Interleaved rows straight into the picture's rows.
bool ReadInterleaved(TStream& stream, TIEBitmap& bitmap, int32_t alignment, TCodecProgress& progress) {
    const int64_t stored = CalcRowLength(bitmap.Width(), bitmap.BitCount(), alignment);
    // A stored row may be longer or shorter than the picture's own: with 24 bytes stored and 20 in
    // the picture, 20 are read and 4 skipped, so the next read starts on a row boundary.
    const int64_t take = std::min<int64_t>(stored, bitmap.RowLength());
    const double factor = 100.0 / bitmap.Height();
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        if (!ReadRow(stream, bitmap.GetScanline(y), take)) return false;
        if (stored > take) stream.Seek(stored - take, soCurrent);
        Report(progress, Trunc(factor * y));
    }
    // If the seek over the last row's padding ended beyond the data, the picture counts as
    // incomplete.
    return stream.Position() <= stream.Size();
}

// One pass per channel, each with all rows of its channel, sampleBytes a sample.
bool ReadPlanar(TStream& stream, TIEBitmap& bitmap, int32_t channels, int32_t sampleBytes, int32_t alignment,
                TCodecProgress& progress) {
    const int32_t width = bitmap.Width();
    const int64_t stored = CalcRowLength(width, 8 * sampleBytes, alignment);
    std::vector<uint8_t> row(static_cast<size_t>(stored));
    const size_t pixelBytes = static_cast<size_t>(channels) * static_cast<size_t>(sampleBytes);
    bool complete = true;
    for (int32_t c = 0; c < channels; ++c) {
        Report(progress, 100 * c / channels);
        for (int32_t y = 0; y < bitmap.Height(); ++y) {
            // A short row only clears the flag; the loops go on, and ReadRow supplies zeros for
            // the samples the data no longer has.
            if (!ReadRow(stream, row.data(), stored)) complete = false;
            // Channel c starts c samples into the pixel and moves on by whole pixels: with 3
            // channels of 2 bytes, channel 1 fills bytes 2-3, 8-9, 14-15 and so on.
            uint8_t* dest = bitmap.GetScanline(y) + static_cast<size_t>(c) * sampleBytes;
            const uint8_t* s = row.data();
            for (int32_t x = 0; x < width; ++x, dest += pixelBytes, s += sampleBytes)
                std::memcpy(dest, s, static_cast<size_t>(sampleBytes));
        }
    }
    Report(progress, 100);
    return complete;
}

// Exchanges the first and third sample of every pixel.
template <class TSample>
void ExchangeFirstAndThird(TIEBitmap& bitmap) {
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        auto* p = reinterpret_cast<TSample*>(bitmap.GetScanline(y));
        for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) std::swap(p[0], p[2]);
    }
}

}  // namespace

void DecodeRawPixelStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress) {
    // The reader never allocates: an empty picture reads nothing.
    if (bitmap == nullptr || bitmap->IsEmpty()) return;
    const int32_t alignment = params.BMPRAW_ROWALIGN;
    // The alignment is in bits and has to make whole bytes; a bad value aborts before the stream
    // moves or a row changes.
    if (params.BMPRAW_HEADERSIZE < 0 || alignment <= 0 || alignment % 8 != 0) {
        progress.Abort();
        return;
    }
    progress.PercentStep = 100.0 / bitmap->Height();
    stream.Seek(params.BMPRAW_HEADERSIZE, soCurrent);
    const uint8_t planes = params.BMPRAW_PLANES;
    if (planes > 1) return;
    TIEAccessScope access(*bitmap, AccessReadWrite);
    bool complete = true;
    switch (bitmap->PixelFormat()) {
    case ie24RGB:
        complete = planes == 0 ? ReadInterleaved(stream, *bitmap, alignment, progress)
                               : ReadPlanar(stream, *bitmap, 3, 1, alignment, progress);
        // Stored red first; the picture holds blue first.
        if (params.BMPRAW_CHANNELORDER == 0) ExchangeFirstAndThird<uint8_t>(*bitmap);
        break;
    case ieCMYK:
        complete = planes == 0 ? ReadInterleaved(stream, *bitmap, alignment, progress)
                               : ReadPlanar(stream, *bitmap, 4, 1, alignment, progress);
        break;
    case ieRGB48:
        complete = planes == 0 ? ReadInterleaved(stream, *bitmap, alignment, progress)
                               : ReadPlanar(stream, *bitmap, 3, 2, alignment, progress);
        // The picture holds red first, like data of order 0; order 1 is blue first.
        if (params.BMPRAW_CHANNELORDER == 1) ExchangeFirstAndThird<uint16_t>(*bitmap);
        break;
    case ie1g:
    case ie8p:
    case ie8g:
    case ie16gray:
    case ie32f:
        complete = ReadInterleaved(stream, *bitmap, alignment, progress);  // one channel: nothing to be planar
        break;
    default: break;
    }
    if (!complete) progress.Abort();
}

void RegisterRawPixelCodec() { CodecRoutines().DecodeRawPixelStream = DecodeRawPixelStream; }
