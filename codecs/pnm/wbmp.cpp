/*
 * Reads and writes one-bit pictures behind a header of four multi-byte integers: type, fixed
 * header, width and height. Pixel rows pass unchanged between the stream and ie1g scanlines, each
 * row filling whole bytes. The decoder fills the parameters before it touches the bitmap, so a
 * parameters-only call stops halfway. The encoder first settles the final picture, then writes its
 * header and rows. Both are reached through the table that RegisterWbmpCodec fills.
 */
#include "codecs/pnm/wbmp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "io/codec_routines.h"
#include "codecs/read_params.h"
#include "codecs/work_picture.h"
#include "imaging/ie_bitmap.h"
#include "imaging/ie_utils.h"
#include "imaging/resample_fast.h"
#include "io/codec_progress.h"
#include "io/io_params.h"
#include "io/io_startup.h"
#include "io/picture_size.h"
#include "platform/streams.h"

namespace {

// Limits the encoder only; the decoder takes larger sides.
constexpr int32_t kLargestSide = 255;

// A multi-byte integer: 7 bits a byte, most significant first, bit 7 set on all but the last
// byte; at most 4 bytes. False for a longer or cut-off one.
bool ReadMultiByte(TStream& stream, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = 0;
        if (stream.Read(&b, 1) != 1) return false;
        // The bytes 0x81 0x00 give 1, then 1 * 128 + 0 = 128. Four bytes carry 28 bits, so the
        // value stays below 2^28 and later fits an int32_t.
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

// Groups are split off lowest first and pushed in reverse: 300 leaves 0x2C and 0x02, written as
// 0x82 0x2C. The do loop gives zero its one byte.
void AppendMultiByte(std::vector<uint8_t>& out, uint32_t value) {
    // Five groups of 7 bits cover all 32 bits.
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<uint8_t>(bytes[--n] | 0x80));
    out.push_back(bytes[0]);
}

}  // namespace

void DecodeWbmpStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                      bool paramsOnly) {
    uint32_t type = 0, fixedHeader = 0, width = 0, height = 0;
    // The short-circuit keeps the reads in file order. Refusing a zero height here also protects
    // the division for PercentStep.
    if (!ReadMultiByte(stream, type) || !ReadMultiByte(stream, fixedHeader) || !ReadMultiByte(stream, width) ||
        !ReadMultiByte(stream, height) || type != 0 || fixedHeader != 0 || width == 0 || height == 0) {
        progress.Abort();
        return;
    }
    params.BITSPERSAMPLE = 1;
    params.SAMPLESPERPIXEL = 1;
    SetReadSize(params, static_cast<int32_t>(width), static_cast<int32_t>(height));
    params.COLORMAP.clear();
    if (paramsOnly || bitmap == nullptr) return;

    const TDeclaredPicture declared{width, height, 1, 1};
    // The declared size is weighed against the bytes left after the header before any picture
    // memory is taken.
    if (!IEPictureSizeAcceptable(declared, stream.Size() - stream.Position(), kPixelsPerByteUncompressed) ||
        !bitmap->Allocate(params.WIDTH, params.HEIGHT, ie1g)) {
        progress.Abort();
        return;
    }
    TIEAccessScope access(*bitmap, AccessWrite);
    // Rounds up to whole bytes: a width of 10 takes 2.
    const int64_t rowBytes = (static_cast<int64_t>(width) + 7) / 8;
    progress.PercentStep = 100.0 / height;
    for (int32_t y = 0; y < params.HEIGHT; ++y) {
        if (stream.Read(bitmap->GetScanline(y), rowBytes) != rowBytes) {
            progress.Abort();  // the file ends early: the rows read stay
            return;
        }
        if (progress.OnProgress) progress.OnProgress(progress.Sender, Trunc(y * progress.PercentStep));
    }
}

void EncodeWbmpStream(TStream& stream, TIEBitmap* bitmap, TCodecProgress& progress) {
    bool localAbort = false;
    // Without a caller's flag the local one stands in, so the writes below can take a reference
    // either way.
    bool& abort = progress.AbortFlag != nullptr ? *progress.AbortFlag : localAbort;
    if (bitmap == nullptr || bitmap->IsEmpty()) {
        abort = true;
        return;
    }
    TWorkPicture oneBit(*bitmap, ie1g);
    // Owns the reduced picture until the function ends, because pic points into it.
    std::unique_ptr<TIEBitmap> reduced;
    TIEBitmap* pic = &*oneBit;
    const int32_t w = pic->Width(), h = pic->Height();
    if (w > kLargestSide || h > kLargestSide) {
        // The longer side becomes 255, the shorter one in proportion (at least one pixel).
        const int32_t longer = std::max(w, h), shorter = std::min(w, h);
        // 1000 x 400 gives 400 * 255 / 1000 = 102, so 255 x 102. For 1000 x 2 the quotient is 0
        // and is raised to 1. The product is 64-bit so that it cannot overflow.
        const int32_t other = std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(shorter) * kLargestSide / longer));
        reduced = std::make_unique<TIEBitmap>(w >= h ? kLargestSide : other, w >= h ? other : kLargestSide, ie1g);
        _IEBmpStretchEx(*pic, *reduced, nullptr, nullptr);
        pic = reduced.get();
    }
    // The two zeros are the type and fixed header that the decoder insists on.
    std::vector<uint8_t> header{0, 0};
    AppendMultiByte(header, static_cast<uint32_t>(pic->Width()));
    AppendMultiByte(header, static_cast<uint32_t>(pic->Height()));
    SafeStreamWrite(stream, abort, header.data(), static_cast<int64_t>(header.size()));
    TIEAccessScope access(*pic, AccessRead);
    const int64_t rowBytes = (static_cast<int64_t>(pic->Width()) + 7) / 8;
    TCodecRowProgress report(progress, pic->Height(), true);
    for (int32_t y = 0; y < pic->Height(); ++y) {
        SafeStreamWrite(stream, abort, pic->GetScanline(y), rowBytes);
        (void)report.Next(y + 1);
    }
}

void RegisterWbmpCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.DecodeWbmpStream = DecodeWbmpStream;
    routines.EncodeWbmpStream = EncodeWbmpStream;
}
