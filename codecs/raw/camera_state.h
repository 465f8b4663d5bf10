// The state of one camera-RAW identification or decode: the input, what the identification
// found (texts, offsets, geometry, colour filter pattern, loader, levels, multipliers and
// colour matrix), the bit reader and Huffman node pool, and the pixel array the loaders
// fill. One record a call; nothing outlives it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/codec_progress.h"
#include "platform/arith.h"
#include "platform/exception.h"

class TStream;

// A failure of the decoder itself (memory, decoder tables, embedded JPEG sizes). The texts
// are the decoder's own: ": Out of memory in name()", ": decoder table overflow",
// ": incorrect JPEG dimensions".
class ERawDecoderError : public Exception {
public:
    using Exception::Exception;
};

// Reads the RAW file a byte at a time through a buffer of its own, so that the bit readers
// cost no virtual call per byte. Bytes past the end of the stream read as 0 and are counted
// as missing, never taken from outside the buffer.
class TRawInput {
public:
    static constexpr int32_t kBufferSize = 8192;

    void Attach(TStream* stream);
    TStream* Stream() const { return fStream; }
    int64_t Size() const { return fSize; }
    int64_t Tell() const { return fBufferStart + fIndex; }
    // Any position, also beyond the end (reads there give nothing).
    void Seek(int64_t position);
    void Skip(int64_t count) { Seek(Tell() + count); }
    bool AtEnd() const { return Tell() >= fSize; }
    // The next byte, or -1 at the end of the stream.
    int GetByte() {
        if (fIndex < fFilled) return fBuffer[fIndex++];
        return Refill();
    }
    // Up to count bytes; the rest of dest is left as it was. Returns the bytes read.
    int64_t Read(void* dest, int64_t count);

private:
    int Refill();

    TStream* fStream = nullptr;
    int64_t fSize = 0;
    int64_t fBufferStart = 0;
    int32_t fFilled = 0;
    int32_t fIndex = 0;
    std::array<uint8_t, kBufferSize> fBuffer{};
};

// The pixel array: four 16-bit values a pixel. Its memory comes zeroed from the system (a
// mapping of its own), so that a large picture is not written twice (once with zeros, once
// by the loader).
class TRawPixels {
public:
    using TPixel = std::array<uint16_t, 4>;
    TRawPixels() = default;
    ~TRawPixels() { Clear(); }
    TRawPixels(const TRawPixels&) = delete;
    TRawPixels& operator=(const TRawPixels&) = delete;

    // Replaces the array with count zero pixels; false when the memory cannot be had.
    [[nodiscard]] bool Assign(size_t count);
    void Clear();
    size_t size() const { return fCount; }
    bool empty() const { return fCount == 0; }
    TPixel& operator[](size_t i) { return fData[i]; }
    const TPixel& operator[](size_t i) const { return fData[i]; }

private:
    TPixel* fData = nullptr;
    size_t fCount = 0;
};

// The sensor loaders the model table chooses from.
enum class TRawLoader : uint8_t {
    None,
    Canon600,
    CanonASeries,
    CanonCompressed,
    NikonCompressed,
    NikonUncompressed,
    NikonE2100,
    NikonE950,
    FujiS2Pro,
    FujiDiagonal,
    FujiF700,
    Unpacked,
    Packed12,
    OlympusInterlaced,
    EightBit,
    Casio10,
    Nucore,
    PhaseOne,
    Ixpress,
    Rollei,
    LosslessJpeg,
    KodakEasy,
    KodakDc40,
    KodakDc120Jpeg,
    KodakDc120,
    KodakCompressed,
    KodakYuv,
    Foveon,
    Sony,
};

// One node of the Huffman pool: a node whose branch 0 is empty (0) is a leaf. Node 0 is
// always a root, so 0 never names a child.
struct TRawHuffNode {
    int32_t branch[2] = {0, 0};
    int32_t leaf = 0;
};

inline constexpr int32_t kRawNodePoolSize = 2048;

struct TRawDecoderState {
    // Pixel array of work_height x work_width pixels, four 16-bit values a pixel (by colour).
    TRawPixels pixels;
    TRawInput input;
    uint16_t byte_order = 0x4949;
    char make[64] = {};
    char model[64] = {};
    char second_model[64] = {};
    int64_t raw_data_position = 0;
    int64_t curve_position = 0;
    int32_t curve_count = 0;
    int32_t compression_tag = 0;
    int32_t photometric_tag = 0;
    int32_t stored_height = 0, stored_width = 0;
    int32_t first_row = 0, first_column = 0;
    int32_t height = 0, width = 0;
    int32_t colour_count = 3;
    int32_t black_level = 0;
    int32_t white_level = 0x4000;
    int32_t work_height = 0, work_width = 0, half_size = 0;
    bool canon_file = false, cmy_sensor = false, foveon_sensor = false, matrix_in_use = false;
    int32_t border = 0;
    int32_t repeat_x = 1, repeat_y = 1;
    bool drop_stuffed_zero = false;
    uint32_t filter_pattern = 0;
    uint16_t canon_white_block[8][8] = {};
    TRawLoader loader = TRawLoader::None;
    // Arguments of the loaders that serve several cameras.
    int32_t unpacked_shift = 0;            // right shift (negative: left) of the unpacked loader
    bool unpacked_little_endian = false;
    int32_t fuji_row_values = 0, fuji_columns = 0, fuji_rows = 0;  // the diagonal Fuji loader
    int32_t canon_table_index = 0;         // CIFF entry 0x1835
    float gamma = 0.6f, brightness = 1.0f, red_factor = 1.0f, blue_factor = 1.0f;
    bool four_colour_mode = false, quick_interpolation = false, auto_balance = false, camera_balance = false;
    float stored_red = 0, stored_blue = 0;
    float multipliers[4] = {1, 1, 1, 1};
    float colour_matrix[3][4] = {};
    // Of the magnitudes after the colour conversion, in bins of 8; the output curve's white
    // point is taken from it.
    std::array<int32_t, 8192> magnitude_histogram{};
    // What this camera needs and the decoder does not have (the constants of its format);
    // empty when it can be loaded. The loaders refuse a camera with a reason.
    std::string unsupported;
    uint32_t bit_buffer = 0;
    int32_t bit_count = 0;
    int32_t leaf_counter = 0;
    std::array<TRawHuffNode, kRawNodePoolSize> node_pool{};
    int32_t second_tree = 0, next_free_node = 0;
    bool diagonal_layout = false;
    TCodecProgress progress;
    // The caller chose the RAW format by the file's extension: only then do the file sizes
    // of headerless cameras identify a file.
    bool by_extension = false;
    // Bytes the loader wanted past the end of the stream.
    int64_t missing_bytes = 0;
};

// Byte-order aware reads (little-endian when byte_order is "II").
uint16_t read_u16(TRawDecoderState& st);
uint32_t read_u32(TRawDecoderState& st);

// The colour index of a sensor site in the filter pattern.
inline int32_t FilterColour(const TRawDecoderState& st, int32_t row, int32_t col) {
    return static_cast<int32_t>(st.filter_pattern >> ((((row << 1) & 14) + (col & 1)) << 1) & 3);
}

// Stores a sensor site's value into its pixel (halved coordinates in half-size mode), in the
// entry of its colour; sites outside the visible area or the pixel array are dropped.
inline void StoreSite(TRawDecoderState& st, int32_t row, int32_t col, int32_t value) {
    if (row < 0 || col < 0 || row >= st.height || col >= st.width) return;
    const int64_t r = row >> st.half_size, c = col >> st.half_size;
    if (r >= st.work_height || c >= st.work_width) return;
    st.pixels[static_cast<size_t>(r * st.work_width + c)][FilterColour(st, row, col)] =
        static_cast<uint16_t>(ClampTo(value, 0, 65535));
}

// The progress of a loader: round(step x percentStep) percent to the caller's handler.
void ReportRawProgress(TRawDecoderState& st, double percent);

// Raises ": Out of memory in name()".
[[noreturn]] void RaiseRawOutOfMemory(const char* routine);
