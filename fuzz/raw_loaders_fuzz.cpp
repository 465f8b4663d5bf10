// Runs each sensor loader on arbitrary sensor bytes for a fixed synthetic camera: the first
// byte chooses the loader (and a few switches), the rest is the file the loader reads from
// position 0. Loaders must stay inside their buffers and the pixel array and end when the
// data do.
#include <cstddef>
#include <cstdint>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_loaders.h"
#include "codecs/raw/camera_state.h"
#include "io/mem_stream.h"
#include "platform/exception.h"

namespace {

constexpr TRawLoader kLoaders[] = {
    TRawLoader::Canon600,       TRawLoader::CanonASeries,      TRawLoader::NikonCompressed, TRawLoader::NikonUncompressed,
    TRawLoader::NikonE2100,     TRawLoader::NikonE950,         TRawLoader::FujiS2Pro,       TRawLoader::FujiDiagonal,
    TRawLoader::FujiF700,       TRawLoader::Unpacked,          TRawLoader::Packed12,        TRawLoader::OlympusInterlaced,
    TRawLoader::EightBit,       TRawLoader::Casio10,           TRawLoader::Nucore,          TRawLoader::PhaseOne,
    TRawLoader::Ixpress,        TRawLoader::LosslessJpeg,      TRawLoader::KodakEasy,       TRawLoader::KodakDc120Jpeg,
    TRawLoader::KodakDc120,     TRawLoader::KodakCompressed,   TRawLoader::KodakYuv,        TRawLoader::Foveon,
};
constexpr size_t kLoaderCount = sizeof kLoaders / sizeof kLoaders[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t choice = data[0];
    TIEMemStream stream(data + 1, static_cast<int64_t>(size - 1));
    TRawDecoderState st;
    st.input.Attach(&stream);
    st.loader = kLoaders[choice % kLoaderCount];
    const bool kodak = st.loader >= TRawLoader::LosslessJpeg && (choice & 0x80) != 0;
    CopyText(st.make, sizeof st.make, kodak ? "KODAK" : "Fuzz");
    CopyText(st.model, sizeof st.model, (choice & 0x40) != 0 ? "E950" : "B2598");
    st.byte_order = (choice & 0x20) != 0 ? 0x4949 : 0x4D4D;
    st.half_size = (choice & 0x10) != 0 ? 1 : 0;
    st.stored_height = 30, st.stored_width = 48;
    st.height = 24, st.width = 32;
    st.first_row = 2, st.first_column = 3;
    st.filter_pattern = st.loader == TRawLoader::KodakYuv || st.loader == TRawLoader::Foveon ? 0 : 0x94949494;
    st.compression_tag = (choice & 0x40) != 0 ? 34713 : 1;
    st.photometric_tag = 32803;
    st.curve_position = (choice & 0x08) != 0 ? 4 : 0;
    st.curve_count = 300;
    st.fuji_row_values = 40, st.fuji_columns = 39, st.fuji_rows = 50;
    st.unpacked_shift = (choice & 0x04) != 0 ? -4 : 2;
    st.unpacked_little_endian = (choice & 0x02) != 0;
    st.raw_data_position = 0;
    try {
        if (!RunRawLoader(st)) __builtin_trap();  // every loader of the list is supported
    } catch (const Exception&) {
        // Decoder failures (tables, sizes, the DC120's JPEG) are exceptions by design.
    }
    return 0;
}
