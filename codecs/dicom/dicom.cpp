/*
 * Decodes one frame of a DICOM stream into a bitmap and collects the data elements in front of it
 * as tags. DecodeDicomStream wraps the stream in a buffered reader, skips the preamble and runs
 * ReadElements, which walks the elements in file order and keeps those that describe the picture
 * in a TDICOMContext shared by the later steps. Transfer syntax, size and sample layout therefore
 * count only if they come before the pixel data element. There ReadPixelData picks the native,
 * JPEG or RLE reader, and grey pictures are finished by the window or inversion steps. Failures
 * set the abort flag and return, keeping what was filled so far.
 */
#include "codecs/dicom/dicom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "io/codec_routines.h"
#include "codecs/dicom/dicom_dictionary.h"
#include "codecs/dicom/dicom_lossless.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/ie_streams.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/mem_stream.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

namespace {

constexpr int32_t kBufferSize = 8192;
constexpr uint16_t kOpenReadDenyWrite = fmOpenRead | 0x0020;  // read only, others may not write
// Length of an element whose end is marked by a delimiter instead of a byte count; ReadElements
// reads no value for it and goes on with the elements inside.
constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;
// Undefined-length sequences and items open inside one another; real files nest a handful.
constexpr int32_t kMaxNesting = 64;

// The first UID switches the byte order, the second rules out explicit representations, and the
// other four select a reader for encapsulated frames. Any other UID is read as little-endian, and
// its pixel data is accepted only in native form.
constexpr char kExplicitBigEndian[] = "1.2.840.10008.1.2.2";
constexpr char kImplicitLittleEndian[] = "1.2.840.10008.1.2";
constexpr char kJpegBaseline[] = "1.2.840.10008.1.2.4.50";
constexpr char kJpegLossless[] = "1.2.840.10008.1.2.4.70";
constexpr char kJpegLosslessProcess14[] = "1.2.840.10008.1.2.4.57";
constexpr char kRle[] = "1.2.840.10008.1.2.5";

// The decoding context of one call.
struct TDICOMContext {
    // These pointers are borrowed for one call. Bitmap stays null when only the parameters are
    // wanted, so code that touches it must run only on the path that loads pixels.
    TIOParamsVals* Params = nullptr;
    TIEBitmap* Bitmap = nullptr;
    TCodecProgress* Progress = nullptr;
    TStream* Stream = nullptr;
    int64_t StreamSize = 0;
    // Turned off once the big-endian transfer syntax has been read; it then governs tags, lengths,
    // numbers and 16-bit samples outside group 2.
    bool LittleEndian = true;
    std::string TransferSyntax;
    int32_t SamplesPerPixel = 1;
    std::string PhotometricInterpretation;
    int32_t PlanarConfiguration = 0;
    int32_t NumberOfFrames = 1;
    int32_t PixelRepresentation = 0;
    int32_t Columns = 0;
    int32_t Rows = 0;
    // Zero means not given yet. Whichever of the two elements arrives first also fills the other,
    // so a file that names only one gets equal values.
    int32_t BitsAllocated = 0;
    int32_t BitsStored = 0;
    // -1 stands for absent, which is also what DecimalValue returns for text it can't read. The
    // window is applied only when both values differ from it.
    double WindowCentre = -1;
    double WindowWidth = -1;
    // These defaults leave the samples unchanged when the file has no rescale elements.
    double RescaleIntercept = 0;
    double RescaleSlope = 1;

    int64_t Position() { return Stream->Position(); }
    int64_t Left() { return StreamSize - Position(); }
    // The count is compared with the bytes left first, so a length that runs past the end fails
    // without moving the position. A short read is a failure too.
    bool ReadBytes(void* buffer, int64_t count) { return count <= Left() && Stream->Read(buffer, count) == count; }
    void Back(int64_t count) { Stream->Seek(-count, soCurrent); }
    void Abort() { Progress->Abort(); }
};

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

// Takes the bytes as little-endian whatever the file's order, so callers must swap the result
// themselves for big-endian data. On failure v keeps its old value.
bool ReadU16(TDICOMContext& c, uint16_t& v) {
    uint8_t b[2];
    if (!c.ReadBytes(b, 2)) return false;
    v = GetLE16(b);
    return true;
}

bool ReadU32(TDICOMContext& c, uint32_t& v) {
    uint8_t b[4];
    if (!c.ReadBytes(b, 4)) return false;
    v = GetLE32(b);
    return true;
}

// Reads a group and element pair in the file's byte order (the meta group 2 is always
// little-endian).
bool ReadTag(TDICOMContext& c, uint16_t& group, uint16_t& element) {
    if (!ReadU16(c, group) || !ReadU16(c, element)) return false;
    // The group is tested before any swap. The rest of the meta group still reads as 2 after the
    // syntax element has turned LittleEndian off, whereas a big-endian 0x0028 arrives as 0x2800
    // and is swapped back.
    if (!c.LittleEndian && group != 2) {
        group = Swap16(group);
        element = Swap16(element);
    }
    return true;
}

// Text of nothing but blanks gives an empty string. Zero bytes are not stripped, so they stay part
// of the result.
std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The first of the values of a decimal string as a real, "," or "." as the separator; -1
// when it is not a number.
double DecimalValue(const uint8_t* data, int32_t length) {
    if (data == nullptr) return -1;
    std::string_view all(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    // Values are separated by a backslash and only the first is used: "40\400" gives 40, and
    // "+1,5" becomes 1.5 after the next two steps.
    std::string text = Trimmed(all.substr(0, all.find('\\')));
    std::replace(text.begin(), text.end(), ',', '.');
    // std::from_chars does not accept a leading plus sign.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be used up, so "12abc" counts as no number instead of 12.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value)) return -1;
    return value;
}

// The 32-bit length forms of explicit representations (PS3.5 Table 7.1-1).
bool HasLongLength(const char* vr) {
    // After these letters come two reserved bytes and a 32-bit length; for other letters a 16-bit
    // length follows at once. Taking the wrong form would misplace every element after it.
    static constexpr const char* kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* l : kLong)
        if (vr[0] == l[0] && vr[1] == l[1]) return true;
    return false;
}

// Bytes in one number of the representation, with 1 for text, raw bytes and the rest. ReadElements
// uses it both to recognise an element that holds a single value and to assemble that value.
int32_t ValueSize(const char* vr) {
    const std::string v(vr, 2);
    if (v == "SS" || v == "US") return 2;
    if (v == "UL" || v == "SL" || v == "FL") return 4;
    if (v == "FD") return 8;
    return 1;
}

// ---- pixel processing ----

// The rescale, the window and the stretch of grey samples of kind T (8 or 16 bits), then
// the inversion of MONOCHROME1. Every distinct sample value maps to one output value, so the
// mapping is worked out once per value present and applied as a table.
template <typename T>
void ApplyWindowStep(TDICOMContext& c, TIEBitmap& bitmap, int64_t valuesPerRow) {
    // 256 table entries for 8-bit samples and 65536 for 16-bit ones, so any raw sample is a valid
    // index; kTop is 255 or 65535.
    constexpr int32_t kValues = 1 << (8 * sizeof(T));
    constexpr int64_t kTop = kValues - 1;
    const int32_t rows = bitmap.Height();
    // Only values that occur may influence the offset and the limits of the stretch; counting
    // absent ones would widen the range and flatten the contrast.
    std::vector<uint8_t> present(kValues, 0);
    for (int32_t y = 0; y < rows; ++y) {
        const T* row = reinterpret_cast<const T*>(bitmap.GetScanline(y));
        for (int64_t i = 0; i < valuesPerRow; ++i) present[row[i]] = 1;
    }
    const bool windowOn = c.WindowCentre != -1 && c.WindowWidth != -1;
    const double centre = c.WindowCentre, width = c.WindowWidth;
    // For centre 40 and width 400 the limits are 39.5 - 199.5 = -160 and 39.5 + 199.5 = 239.
    // Results up to -160 become black, those from 239 on become kTop, and the ones between rise
    // linearly.
    const double lower = Round64(centre - 0.5 - (width - 1) / 2);
    const double upper = Round64(centre - 0.5 + (width - 1) / 2);
    const bool threshold = windowOn && width <= 1;  // a width of 1 or less leaves no slope
    // Values beyond any 64-bit count are of no use and must not reach a rounding cast.
    constexpr double kLimit = 1e15;
    auto windowed = [&](int32_t raw) {
        // raw is the bit pattern that serves as table index. With signed samples it has to be
        // turned back into a number before the rescale: 0xFFFF in 16 bits counts as -1.
        const double v = c.PixelRepresentation == 1 ? static_cast<double>(static_cast<std::make_signed_t<T>>(raw))
                                                    : static_cast<double>(raw);
        double y = v * c.RescaleSlope + c.RescaleIntercept;
        // An extreme slope or intercept can overflow the product. Positive infinity goes to the
        // upper limit; negative infinity and NaN fail the comparison and go to the lower one.
        if (!std::isfinite(y)) y = y > 0 ? kLimit : -kLimit;
        y = std::clamp(y, -kLimit, kLimit);
        // This case must come before the sloped one, whose division by width - 1 would be a
        // division by zero at width 1.
        if (threshold) return y <= centre - 0.5 ? 0.0 : static_cast<double>(kTop);
        if (windowOn) {
            if (y <= lower) return 0.0;
            if (y < upper) return ((y - (centre - 0.5)) / (width - 1) + 0.5) * static_cast<double>(kTop);
            return static_cast<double>(kTop);
        }
        return y;
    };
    // Negative results are moved up by the most negative one of the whole frame.
    std::vector<double> y(kValues, 0);
    // Starting at 0 means that only negative results cause a shift. Results from -1000 to 500 give
    // an offset of 1000 and become 0 to 1500, while results from 20 to 90 stay where they are.
    double offset = 0;
    for (int32_t raw = 0; raw < kValues; ++raw)
        if (present[raw]) {
            y[raw] = windowed(raw);
            offset = std::max(offset, -y[raw]);
        }
    std::vector<int64_t> stored(kValues, 0);
    int64_t smallest = INT64_MAX, largest = INT64_MIN;
    for (int32_t raw = 0; raw < kValues; ++raw)
        if (present[raw]) {
            // Each term is at most 1e15 in size, so the sum fits easily in 64 bits and stays below
            // 2^53, up to which a double holds whole numbers exactly.
            stored[raw] = Round64(y[raw] + offset);
            smallest = std::min(smallest, stored[raw]);
            largest = std::max(largest, stored[raw]);
        }
    std::vector<T> table(kValues, 0);
    // The values present are spread over the full output range, with or without a window. With
    // 8-bit samples and stored values from 0 to 1500, a value of 300 becomes 300 / 1500 * 255 =
    // 51.
    for (int32_t raw = 0; raw < kValues; ++raw) {
        if (!present[raw]) continue;
        // A flat picture has nothing to stretch and keeps its values.
        table[raw] = static_cast<T>(largest > smallest
                                        ? Round64(static_cast<double>(stored[raw] - smallest) /
                                                  static_cast<double>(largest - smallest) * static_cast<double>(kTop))
                                        : std::clamp<int64_t>(stored[raw], 0, kTop));
    }
    // A second pass over the rows is needed because the table depends on the smallest and largest
    // value of the whole frame. Each sample is replaced in place, so the step must run only once
    // per picture.
    for (int32_t y2 = 0; y2 < rows; ++y2) {
        T* row = reinterpret_cast<T*>(bitmap.GetScanline(y2));
        for (int64_t i = 0; i < valuesPerRow; ++i) row[i] = table[row[i]];
    }
}

// In MONOCHROME1 the lowest value is shown as white, the reverse of the bitmap's grey scale.
// Flipping all bits equals subtracting from the top value: an 8-bit 10 becomes 245.
template <typename T>
void ApplyInversion(TDICOMContext& c, TIEBitmap& bitmap, int64_t valuesPerRow) {
    std::string photometric = Trimmed(c.PhotometricInterpretation);
    std::transform(photometric.begin(), photometric.end(), photometric.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    if (photometric != "MONOCHROME1") return;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        T* row = reinterpret_cast<T*>(bitmap.GetScanline(y));
        for (int64_t i = 0; i < valuesPerRow; ++i) row[i] = static_cast<T>(~row[i]);
    }
}

// The order matters: the rescale and window are defined on the samples as the file has them, so
// inverting first would feed them wrong values. T must have the width of the bitmap's grey
// samples, since the rows are reinterpreted as T.
template <typename T>
void WindowAndInvert(TDICOMContext& c, TIEBitmap& bitmap) {
    const int64_t values = static_cast<int64_t>(c.Columns) * c.SamplesPerPixel;
    ApplyWindowStep<T>(c, bitmap, values);
    ApplyInversion<T>(c, bitmap, values);
}

// Allocates the picture after the shared size check; false (abort flag set) when refused.
bool AllocatePicture(TDICOMContext& c, TIEPixelKind kind, int32_t bitsPerPixel, int64_t dataBytes,
                     int64_t pixelsPerByte) {
    // The check comes before Allocate so that refused dimensions cost no memory. The abort flag is
    // already set when this returns false, so callers simply return.
    if (!IEPictureSizeAcceptable({c.Columns, c.Rows, bitsPerPixel, 1}, dataBytes, pixelsPerByte) ||
        !c.Bitmap->Allocate(c.Columns, c.Rows, kind)) {
        c.Abort();
        return false;
    }
    return true;
}

// The layouts the readers of compressed data take: 1 sample of up to 16 bits, 3 of up to 8.
enum class TLayout { Gray8, Gray16, Rgb, Unsupported };

// The choice rests on the bits stored, not on those allocated: 12 bits in 16 give Gray16, 8 bits
// in 16 give Gray8. If the file states neither bit count, or a size of zero, the result is
// Unsupported.
TLayout LayoutOf(const TDICOMContext& c) {
    if (c.BitsStored < 1 || c.Columns <= 0 || c.Rows <= 0) return TLayout::Unsupported;
    if (c.SamplesPerPixel == 1) return c.BitsStored <= 8 ? TLayout::Gray8 : c.BitsStored <= 16 ? TLayout::Gray16 : TLayout::Unsupported;
    if (c.SamplesPerPixel == 3 && c.BitsStored <= 8) return TLayout::Rgb;
    return TLayout::Unsupported;
}

// Rows of samples (1 or 3 bytes, or 16-bit values) into the bitmap, top row first; three
// components come in red, green, blue order and are stored blue, green, red.
void StoreRows(TDICOMContext& c, const uint8_t* samples8, const uint16_t* samples16, TLayout layout) {
    // Only the buffer that belongs to the layout is read; the other may be empty or null. The
    // 64-bit column count keeps the offset y * columns from overflowing in large pictures.
    const int64_t columns = c.Columns;
    for (int32_t y = 0; y < c.Rows; ++y) {
        uint8_t* row = c.Bitmap->GetScanline(y);
        switch (layout) {
        case TLayout::Gray8: std::memcpy(row, samples8 + y * columns, static_cast<size_t>(columns)); break;
        case TLayout::Gray16:
            std::memcpy(row, samples16 + y * columns, static_cast<size_t>(columns) * 2);
            break;
        case TLayout::Rgb: {
            const uint8_t* in = samples8 + y * columns * 3;
            for (int64_t x = 0; x < columns; ++x) {
                row[x * 3] = in[x * 3 + 2];
                row[x * 3 + 1] = in[x * 3 + 1];
                row[x * 3 + 2] = in[x * 3];
            }
            break;
        }
        case TLayout::Unsupported: break;
        }
    }
}

// The layout must be the one the bitmap was allocated for, as it decides whether rows are walked
// as 8-bit or 16-bit samples.
void FinishGray(TDICOMContext& c, TLayout layout) {
    if (layout == TLayout::Gray16)
        WindowAndInvert<uint16_t>(c, *c.Bitmap);
    else
        WindowAndInvert<uint8_t>(c, *c.Bitmap);
}

void ReadLosslessJpeg(TDICOMContext& c, const std::vector<uint8_t>& fragment) {
    const TLayout layout = LayoutOf(c);
    if (layout == TLayout::Unsupported) return c.Abort();
    const int32_t bits = layout == TLayout::Gray8 ? 8 : layout == TLayout::Gray16 ? 16 : 24;
    if (!AllocatePicture(c, layout == TLayout::Gray8 ? ie8g : layout == TLayout::Gray16 ? ie16gray : ie24RGB, bits,
                         static_cast<int64_t>(fragment.size()), kPixelsPerByteUncompressed))
        return;
    const size_t count = static_cast<size_t>(c.Columns) * static_cast<size_t>(c.Rows) *
                         static_cast<size_t>(c.SamplesPerPixel);
    // The buffer that does not match the layout stays empty and is handed to the decoder as a null
    // pointer. Both start out zeroed, so samples the decoder does not reach are stored as 0.
    std::vector<uint8_t> samples8(layout == TLayout::Gray16 ? 0 : count);
    std::vector<uint16_t> samples16(layout == TLayout::Gray16 ? count : 0);
    const bool ok = DecodeDicomLosslessJpeg(fragment, {c.Rows, c.Columns, c.SamplesPerPixel},
                                            samples16.empty() ? nullptr : samples16.data(),
                                            samples8.empty() ? nullptr : samples8.data());
    // Rows are stored before the result is tested, so a damaged frame still leaves its decoded
    // part in the bitmap, though without windowing.
    StoreRows(c, samples8.data(), samples16.data(), layout);
    if (!ok) return c.Abort();
    if (layout != TLayout::Rgb) FinishGray(c, layout);
}

void ReadRle(TDICOMContext& c, const std::vector<uint8_t>& fragment) {
    const TLayout layout = LayoutOf(c);
    if (layout == TLayout::Unsupported) return c.Abort();
    // Every segment holds one byte of each pixel: a single grey plane, the high and low bytes of
    // 16-bit grey, or the red, green and blue planes.
    const int32_t segments = layout == TLayout::Gray8 ? 1 : layout == TLayout::Gray16 ? 2 : 3;
    // The header: the number of segments and 15 offsets from the start of the fragment.
    if (fragment.size() < 64) return c.Abort();
    auto word = [&](size_t i) { return GetLE32(fragment.data() + i * 4); };
    // Too few segments cannot fill the picture and are refused; surplus ones are accepted and
    // ignored.
    if (word(0) < static_cast<uint32_t>(segments)) return c.Abort();
    const int32_t bits = segments == 1 ? 8 : segments == 2 ? 16 : 24;
    if (!AllocatePicture(c, segments == 1 ? ie8g : segments == 2 ? ie16gray : ie24RGB, bits,
                         static_cast<int64_t>(fragment.size()), kPixelsPerByteRunLength))
        return;
    const size_t plane = static_cast<size_t>(c.Columns) * static_cast<size_t>(c.Rows);
    // Zero-filled, so a segment that is missing or ends early leaves black or partial values
    // instead of undefined ones.
    std::vector<uint8_t> planes(plane * static_cast<size_t>(segments), 0);
    bool complete = true;
    for (int32_t s = 0; s < segments; ++s) {
        const uint32_t offset = word(static_cast<size_t>(s) + 1);
        // An offset below 64 would point into the header itself, and one at or past the end has no
        // data. The other segments are still decoded, and the abort follows after the rows are
        // stored.
        if (offset < 64 || offset >= fragment.size()) {
            complete = false;
            continue;
        }
        // The input span runs to the end of the fragment, not to the next segment's offset; the
        // output span of exactly one plane limits how much is decoded.
        const std::span<const uint8_t> segment(fragment.data() + offset, fragment.size() - offset);
        if (DecodeDicomRleSegment(segment, std::span<uint8_t>(planes.data() + plane * s, plane)) < plane)
            complete = false;
    }
    const int64_t columns = c.Columns;
    for (int32_t y = 0; y < c.Rows; ++y) {
        uint8_t* row = c.Bitmap->GetScanline(y);
        const size_t at = static_cast<size_t>(y * columns);
        if (segments == 1) {
            std::memcpy(row, planes.data() + at, static_cast<size_t>(columns));
        } else if (segments == 2) {
            for (int64_t x = 0; x < columns; ++x) {
                // The first plane carries the high bytes. A sample of 300 has 0x01 there and 0x2C
                // in the second plane, and is stored as 2C 01, which a little-endian machine reads
                // back as 0x012C.
                row[x * 2] = planes[plane + at + x];  // low byte first
                row[x * 2 + 1] = planes[at + x];
            }
        } else {
            for (int64_t x = 0; x < columns; ++x) {
                // The planes come as red, green, blue while the bitmap keeps blue first, so the
                // third plane is stored first.
                row[x * 3] = planes[2 * plane + at + x];
                row[x * 3 + 1] = planes[plane + at + x];
                row[x * 3 + 2] = planes[at + x];
            }
        }
    }
    if (!complete) return c.Abort();
    FinishGray(c, layout == TLayout::Gray16 ? TLayout::Gray16 : TLayout::Gray8);
}

void ReadBaselineJpeg(TDICOMContext& c, const std::vector<uint8_t>& fragment) {
    TIEMemStream stream(fragment.data(), static_cast<int64_t>(fragment.size()));
    // The JPEG reader gets a parameter record of its own, which keeps its size and sample settings
    // from replacing those taken from the DICOM elements.
    TIOParamsVals scratch;
    TCodecProgress progress;
    // The flag is shared by pointer, so an abort raised by the JPEG reader is seen in c.Progress
    // below and by the caller.
    progress.AbortFlag = c.Progress->AbortFlag;
    TJpegReadFlags flags;
    flags.NativePixelFormat = true;  // grey stays one sample a pixel for the window step
    DecodeJpegStream(stream, nullptr, c.Bitmap, scratch, progress, flags);
    if (c.Progress->Aborting() || c.SamplesPerPixel != 1) return;
    // The window step takes its row length from the DICOM column count, so a JPEG of another size
    // or pixel format has to be refused here; otherwise rows could be overrun.
    if (c.Bitmap->PixelFormat() != ie8g || c.Bitmap->Width() != c.Columns || c.Bitmap->Height() != c.Rows)
        return c.Abort();
    WindowAndInvert<uint8_t>(c, *c.Bitmap);
}

// Native samples of the first frame.
void ReadNative(TDICOMContext& c) {
    const TLayout layout = LayoutOf(c);
    // A sample takes the whole bytes Bits Allocated gives it (a value of up to 8 bits may
    // sit in 16).
    const int32_t allocated = c.BitsAllocated <= 8 ? 8 : c.BitsAllocated <= 16 ? 16 : 0;
    if (layout == TLayout::Unsupported || (allocated != 8 && allocated != 16) || c.BitsStored > allocated ||
        (layout == TLayout::Rgb && allocated != 8))
        return c.Abort();
    const int64_t sampleBytes = allocated / 8;
    const int64_t rowValues = static_cast<int64_t>(c.Columns) * c.SamplesPerPixel;
    // Example: 512 columns of one 16-bit sample make 1024 bytes a row, and 512 rows make 524288
    // bytes. The whole frame must be present before the bitmap is allocated.
    const int64_t frameBytes = rowValues * sampleBytes * c.Rows;
    if (frameBytes > c.Left()) return c.Abort();
    if (!AllocatePicture(c, layout == TLayout::Gray8 ? ie8g : layout == TLayout::Gray16 ? ie16gray : ie24RGB,
                         layout == TLayout::Gray8 ? 8 : layout == TLayout::Gray16 ? 16 : 24, c.Left(), 1))
        return;
    TCodecRowProgress rowProgress(*c.Progress, c.Rows);
    // Samples of fewer than 8 bits are moved to the top of the byte to use its range: with 6 bits
    // stored the shift is 2 and 63 becomes 252. Sixteen-bit grey needs no shift because the window
    // step stretches it.
    const int32_t shift = layout == TLayout::Gray16 ? 0 : 8 - c.BitsStored;
    std::vector<uint8_t> in(static_cast<size_t>(rowValues * sampleBytes));
    // i counts samples, not bytes. The two-byte form also serves values of up to 8 bits that sit
    // in 16-bit units, and it is assembled in the file's byte order.
    auto sampleAt = [&](int64_t i) -> uint32_t {
        if (sampleBytes == 1) return in[i];
        const uint8_t* p = in.data() + i * 2;
        return c.LittleEndian ? static_cast<uint32_t>(p[0] | (p[1] << 8)) : static_cast<uint32_t>((p[0] << 8) | p[1]);
    };
    // Planar order only has a meaning for three components, so the setting is ignored for grey
    // pictures.
    const bool planar = layout == TLayout::Rgb && c.PlanarConfiguration == 1;
    if (planar) {
        // Three planes, red first: read the frame, then interleave.
        std::vector<uint8_t> frame(static_cast<size_t>(frameBytes));
        if (!c.ReadBytes(frame.data(), frameBytes)) return c.Abort();
        const int64_t plane = static_cast<int64_t>(c.Columns) * c.Rows;
        for (int32_t y = 0; y < c.Rows; ++y) {
            uint8_t* row = c.Bitmap->GetScanline(y);
            for (int64_t x = 0; x < c.Columns; ++x) {
                const int64_t at = static_cast<int64_t>(y) * c.Columns + x;
                // Blue is the third plane of the frame but the first byte of a bitmap pixel, hence
                // the reversed plane order.
                row[x * 3] = static_cast<uint8_t>(frame[2 * plane + at] << shift);
                row[x * 3 + 1] = static_cast<uint8_t>(frame[plane + at] << shift);
                row[x * 3 + 2] = static_cast<uint8_t>(frame[at] << shift);
            }
            if (!rowProgress.Next(y + 1)) return;
        }
        return;
    }
    for (int32_t y = 0; y < c.Rows; ++y) {
        if (!c.ReadBytes(in.data(), static_cast<int64_t>(in.size()))) return c.Abort();
        uint8_t* row = c.Bitmap->GetScanline(y);
        if (layout == TLayout::Gray16) {
            auto* out = reinterpret_cast<uint16_t*>(row);
            // Little-endian samples already have the memory layout of the platform and are copied
            // as a block; big-endian ones are assembled one by one.
            if (c.LittleEndian)
                std::memcpy(out, in.data(), in.size());
            else
                for (int64_t i = 0; i < rowValues; ++i) out[i] = static_cast<uint16_t>(sampleAt(i));
        } else if (layout == TLayout::Gray8) {
            // The mask drops the upper byte of a 16-bit unit before shifting, so stray bits there
            // do not reach the picture.
            for (int64_t i = 0; i < rowValues; ++i) row[i] = static_cast<uint8_t>((sampleAt(i) & 0xFF) << shift);
        } else {
            for (int64_t x = 0; x < c.Columns; ++x) {
                row[x * 3] = static_cast<uint8_t>(in[x * 3 + 2] << shift);
                row[x * 3 + 1] = static_cast<uint8_t>(in[x * 3 + 1] << shift);
                row[x * 3 + 2] = static_cast<uint8_t>(in[x * 3] << shift);
            }
        }
        // A stop request leaves the rows read so far as raw samples and skips the steps below,
        // which need the complete frame.
        if (!rowProgress.Next(y + 1)) return;
    }
    if (layout == TLayout::Gray16)
        WindowAndInvert<uint16_t>(c, *c.Bitmap);
    else if (layout == TLayout::Gray8)
        ApplyInversion<uint8_t>(c, *c.Bitmap, rowValues);
}

// This tag opens the offset table and each fragment of encapsulated pixel data, which is how
// ReadPixelData tells that form from native samples.
bool IsItemTag(uint16_t group, uint16_t element) { return group == 0xFFFE && element == 0xE000; }

// The pixel data element's value: one frame, native or encapsulated.
void ReadPixelData(TDICOMContext& c) {
    uint16_t group = 0, element = 0;
    // The first four bytes are read as a tag on trial. If they are no item tag they are the first
    // samples, and the stream goes back by four before the native reader starts.
    if (!ReadTag(c, group, element)) return c.Abort();
    const std::string& ts = c.TransferSyntax;
    const bool encapsulatedSyntax =
        ts == kJpegBaseline || ts == kJpegLossless || ts == kJpegLosslessProcess14 || ts == kRle;
    if (!IsItemTag(group, element)) {
        c.Back(4);
        if (encapsulatedSyntax) return c.Abort();
        return ReadNative(c);
    }
    // Encapsulated: the basic offset table, then the fragment of the frame.
    if (!encapsulatedSyntax) return c.Abort();
    uint32_t tableLength = 0;
    if (!ReadU32(c, tableLength)) return c.Abort();
    if (tableLength != 0) {
        // The table consists of 32-bit offsets, one per frame, so its length has to be a multiple
        // of 4. The bound by the bytes left comes before the vector is allocated.
        if (tableLength > c.Left() || tableLength % 4 != 0) return c.Abort();
        std::vector<uint8_t> table(tableLength);
        if (!c.ReadBytes(table.data(), tableLength)) return c.Abort();
        const int32_t frames = std::max(c.NumberOfFrames, 1);
        // The requested index is forced into the range of frames and written back, so the caller
        // learns which frame was loaded: index 7 of 5 frames becomes 4. With an empty table there
        // is no choice and the first fragment is taken.
        const int32_t index = std::clamp(c.Params->IMAGEINDEX(), 0, frames - 1);
        c.Params->SetImageIndex(index);
        if (static_cast<uint32_t>(index) >= tableLength / 4) return c.Abort();
        const uint32_t offset = GetLE32(table.data() + index * 4);
        if (offset > c.Left()) return c.Abort();
        // Offsets count from the first byte after the table, which is where the stream stands now,
        // so the seek is relative. It lands on the item tag of the frame's fragment.
        c.Stream->Seek(offset, soCurrent);
    }
    uint32_t fragmentLength = 0;
    if (!ReadTag(c, group, element) || !IsItemTag(group, element) || !ReadU32(c, fragmentLength) ||
        fragmentLength > c.Left())
        return c.Abort();
    std::vector<uint8_t> fragment(fragmentLength);
    if (!c.ReadBytes(fragment.data(), fragmentLength)) return c.Abort();
    if (ts == kJpegBaseline)
        ReadBaselineJpeg(c, fragment);
    else if (ts == kRle)
        ReadRle(c, fragment);
    else
        ReadLosslessJpeg(c, fragment);
}

// The elements of group 0028 that describe the picture.
void TakeImageElement(TDICOMContext& c, uint16_t element, int64_t number, const TIEDICOMTag& tag) {
    // number is 0 when the element was empty or held several values, so a size given that way ends
    // up as Unsupported in LayoutOf. The textual elements ignore number and parse the tag's bytes.
    const auto* data = tag.Data.get();
    switch (element) {
    case 0x0002: c.SamplesPerPixel = static_cast<int32_t>(number); break;
    case 0x0004:
        c.PhotometricInterpretation =
            data != nullptr ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(tag.Length)) : "";
        break;
    case 0x0006: c.PlanarConfiguration = static_cast<int32_t>(number); break;
    case 0x0008: {
        const std::string text =
            data != nullptr ? Trimmed(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(tag.Length)))
                            : "";
        int32_t frames = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), frames);
        // Text that is not entirely a whole number counts as one frame. Zero and negative counts
        // pass through, and ReadPixelData raises them to 1 for its own use.
        c.NumberOfFrames = ec == std::errc() && end == text.data() + text.size() && !text.empty() ? frames : 1;
        break;
    }
    case 0x0010: c.Rows = static_cast<int32_t>(number); break;
    case 0x0011: c.Columns = static_cast<int32_t>(number); break;
    case 0x0100:
        c.BitsAllocated = static_cast<int32_t>(number);
        if (c.BitsStored == 0) c.BitsStored = c.BitsAllocated;
        break;
    case 0x0101:
        c.BitsStored = static_cast<int32_t>(number);
        if (c.BitsAllocated == 0) c.BitsAllocated = c.BitsStored;
        break;
    case 0x0103: c.PixelRepresentation = static_cast<int32_t>(number); break;
    case 0x1050:
        c.WindowCentre = DecimalValue(data, tag.Length);
        if (c.WindowCentre == 0) c.WindowCentre = -1;
        break;
    case 0x1051: c.WindowWidth = DecimalValue(data, tag.Length); break;
    case 0x1052: c.RescaleIntercept = DecimalValue(data, tag.Length); break;
    case 0x1053: c.RescaleSlope = DecimalValue(data, tag.Length); break;
    default: break;
    }
}

// Called when the pixel data element is reached and before it is decoded, so the size is reported
// even for a count or when decoding then fails.
void WritePictureParams(TDICOMContext& c) {
    TIOParamsVals& p = *c.Params;
    p.BITSPERSAMPLE = c.BitsStored;
    p.SAMPLESPERPIXEL = c.SamplesPerPixel;
    p.WIDTH = c.Columns;
    p.HEIGHT = c.Rows;
    p.ORIGINALWIDTH = c.Columns;
    p.ORIGINALHEIGHT = c.Rows;
    p.SetImageCount(c.NumberOfFrames);
}

// The element loop; returns at the pixel data element (after reading it unless countOnly)
// or at the end of the stream.
void ReadElements(TDICOMContext& c, bool countOnly) {
    // Number of undefined-length sequences and items open at this point; 0 means that the element
    // belongs to the picture itself.
    int32_t nesting = 0;
    while (c.Left() > 0) {
        uint16_t group = 0, element = 0;
        if (!ReadTag(c, group, element)) return c.Abort();
        // The dictionary's representation serves implicit files, which carry none; the explicit
        // branch below replaces it with the letters in the file.
        std::string vr = DicomDictionaryVR(group, element);
        char letters[2];
        // These two bytes are either the representation's letters or the first half of a 32-bit
        // length; which of the two is decided next.
        if (!c.ReadBytes(letters, 2)) return c.Abort();
        // The meta group is always explicit; an implicit transfer syntax is never, whatever
        // two length bytes happen to look like.
        const bool upper = letters[0] >= 'A' && letters[0] <= 'Z' && letters[1] >= 'A' && letters[1] <= 'Z';
        // Without the syntax test, an implicit length of 21333 (0x5355) would pass for the letters
        // US. If no transfer syntax is given, each element is judged by its two bytes alone.
        const bool explicitVR = group == 2 || (upper && c.TransferSyntax != kImplicitLittleEndian);
        uint32_t length = 0;
        const bool swap = !c.LittleEndian && group != 2;
        if (explicitVR && vr != "!!") {
            vr.assign(letters, 2);
            if (HasLongLength(letters)) {
                uint16_t reserved;
                if (!ReadU16(c, reserved) || !ReadU32(c, length)) return c.Abort();
                if (swap) length = Swap32(length);
            } else {
                uint16_t shortLength;
                if (!ReadU16(c, shortLength)) return c.Abort();
                length = swap ? Swap16(shortLength) : shortLength;
            }
        } else {
            // The two bytes were part of the length, so they are read again as the start of the
            // 32-bit value.
            c.Back(2);
            if (!ReadU32(c, length)) return c.Abort();
            if (swap) length = Swap32(length);
        }

        // Pixel data inside an open sequence is not the main picture and is filed like any other
        // element.
        if (group == 0x7FE0 && element == 0x0010 && nesting == 0) {
            WritePictureParams(c);
            if (!countOnly) ReadPixelData(c);
            return;
        }
        // Sequences and items of undefined length: the elements inside follow as ordinary
        // elements; the delimiters close them.
        if (group == 0xFFFE && (element == 0xE00D || element == 0xE0DD)) {
            // An undefined-length sequence with one such item counts 1, 2, then 1 and 0 at the
            // delimiters. Stray delimiters must not push the count below zero, or the tests for
            // level 0 would fail from then on.
            nesting = std::max(nesting - 1, 0);
        } else if (length == kUndefinedLength) {
            if (++nesting > kMaxNesting) return c.Abort();
        }
        const int32_t valueSize = ValueSize(vr.c_str());
        std::unique_ptr<uint8_t[]> data;
        int64_t number = 0;
        int32_t stored = 0;
        // A sequence of known length is read whole as a single value, so its inner elements do not
        // appear in this loop. Empty elements keep null data and the number 0.
        if (length != kUndefinedLength && length > 0) {
            // Tested before the allocation, so a damaged length cannot demand gigabytes for a
            // small file.
            if (length > static_cast<uint64_t>(c.Left())) return c.Abort();
            data = std::make_unique<uint8_t[]>(static_cast<size_t>(length) + 1);
            if (!c.ReadBytes(data.get(), length)) return c.Abort();
            // The extra zero byte ends textual values, which the strlen on the transfer syntax
            // below relies on.
            data[length] = 0;
            stored = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
            // Only a single value becomes a number: a US element of 2 bytes does, one of 4 bytes
            // holds two values and leaves number at 0.
            if (length / static_cast<uint32_t>(valueSize) == 1 && (valueSize == 1 || valueSize == 2 || valueSize == 4)) {
                const uint8_t* p = data.get();
                uint32_t v = 0;
                // Builds the value from its lowest byte up, taking the bytes from the far end in
                // big-endian data: 02 00 gives 0x00 + (0x02 << 8) = 512.
                for (int32_t i = 0; i < valueSize; ++i) v |= static_cast<uint32_t>(p[swap ? valueSize - 1 - i : i]) << (8 * i);
                if (vr == "SS")
                    number = static_cast<int16_t>(v);
                else if (vr == "SL")
                    number = static_cast<int32_t>(v);
                else
                    number = v;
            }
        }
        // Ownership of the bytes moves to the tag list here, so from now on the value is reached
        // through the stored tag and no longer through data.
        const int32_t index = c.Params->DICOM_TAGS.AddTag(group, element, vr, std::move(data), stored);
        const TIEDICOMTag& tag = *c.Params->DICOM_TAGS.GetTag(index);
        if (group == 0x0002 && element == 0x0010) {
            c.TransferSyntax = tag.Data ? Trimmed(std::string_view(reinterpret_cast<const char*>(tag.Data.get()),
                                                                   std::strlen(reinterpret_cast<const char*>(tag.Data.get()))))
                                        : "";
            // UIDs are padded to even length with a zero byte.
            while (!c.TransferSyntax.empty() && c.TransferSyntax.back() == '\0') c.TransferSyntax.pop_back();
            // Takes effect with the next element; the remaining meta elements are exempted by the
            // group 2 tests.
            if (c.TransferSyntax == kExplicitBigEndian) c.LittleEndian = false;
        } else if (group == 0x0028 && nesting == 0) {
            TakeImageElement(c, element, number, tag);
        }
    }
    // The file ends without pixel data: a load has nothing to show.
    if (!countOnly) c.Abort();
}

}  // namespace

// Looks for the magic after the 128-byte preamble and puts the position back whatever the outcome.
// A stream too short for it gives false, as does one without a preamble, although
// DecodeDicomStream can read the latter.
bool IsDicomStream(TStream& stream) {
    const int64_t start = stream.Position();
    char magic[4] = {};
    bool result = false;
    if (stream.Seek(start + 128, soBeginning) == start + 128 && stream.Read(magic, 4) == 4)
        result = std::memcmp(magic, "DICM", 4) == 0;
    stream.SetPosition(start);
    return result;
}

void DecodeDicomStream(TStream& stream, TIOParamsVals& params, TIEBitmap* bitmap, bool countOnly,
                       TCodecProgress& progress) {
    TIEBufferedReadStream buffered(stream, true, kBufferSize);
    TDICOMContext c;
    c.Params = &params;
    c.Progress = &progress;
    c.Stream = &buffered;
    c.StreamSize = buffered.Size();
    // Without a bitmap there is nothing to decode into: the parameters are all there is.
    countOnly = countOnly || bitmap == nullptr;
    // A picture kept in a VCL bitmap cannot hold 16-bit grey: read into a picture of our own.
    std::unique_ptr<TIEBitmap> temporary;
    if (!countOnly && bitmap->Location() == ieTBitmap) {
        temporary = std::make_unique<TIEBitmap>();
        c.Bitmap = temporary.get();
    } else if (!countOnly) {
        c.Bitmap = bitmap;
    }

    // A stream without preamble and magic, or shorter than 132 bytes, is read again from the start
    // as a bare run of elements.
    char preamble[132];
    if (!(c.ReadBytes(preamble, 132) && std::memcmp(preamble + 128, "DICM", 4) == 0)) buffered.SetPosition(0);
    ReadElements(c, countOnly);

    if (temporary) {
        // Grey of 8 or 16 bits becomes 24-bit colour, which a VCL bitmap can hold; 1-bit and empty
        // pictures pass unchanged. This also runs after an abort, so a partly decoded picture
        // reaches the caller.
        if (temporary->PixelFormat() != ie1g && !temporary->IsEmpty()) temporary->ConvertToPixelFormat(ie24RGB);
        bitmap->Assign(temporary.get());
    }
    // Repeated here for streams that end or fail before the pixel data, where WritePictureParams
    // has not run; the count is then 1 unless the file gave another.
    params.SetImageCount(c.NumberOfFrames);
}

// Runs the decoder without a bitmap, which stops at the pixel data element, so no samples are
// read. The abort flag is local: a broken stream shows only as a count of 0, and the position is
// restored either way.
int32_t GetDicomImageCount(TStream& stream) {
    const int64_t start = stream.Position();
    TIOParamsVals params;
    bool aborted = false;
    TCodecProgress progress;
    progress.AbortFlag = &aborted;
    DecodeDicomStream(stream, params, nullptr, true, progress);
    stream.SetPosition(start);
    return aborted ? 0 : params.IMAGECOUNT;
}

int32_t GetDicomImageCountFromFile(const std::string& fileName) {
    TIEWideFileStream file(fileName, kOpenReadDenyWrite);
    return GetDicomImageCount(file);
}

// Both entries must be set before the input/output layer looks them up. Running it again just
// stores the same pointers.
void RegisterDicomCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.DecodeDicomStream = DecodeDicomStream;
    routines.IsDicomStream = IsDicomStream;
}
