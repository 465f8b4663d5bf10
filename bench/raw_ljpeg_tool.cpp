// "zt_raw_ljpeg stream width height out": decodes a lossless JPEG sensor stream with the
// camera-RAW decoder's loader and writes the samples (16-bit, little-endian, row by row) to
// out, as one whole process, so that the benchmark can time it the same way as dcmtk's
// "dcmdjpeg in out". Exit status 1 when the stream cannot be read.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codecs/raw/camera_bits.h"
#include "codecs/raw/camera_loaders.h"
#include "platform/streams.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    try {
        TFileStream stream(argv[1], fmOpenRead);
        TRawDecoderState st;
        st.input.Attach(&stream);
        CopyText(st.make, sizeof st.make, "Canon");
        st.stored_width = st.width = std::atoi(argv[2]);
        st.stored_height = st.height = std::atoi(argv[3]);
        st.filter_pattern = 0x94949494;
        st.loader = TRawLoader::LosslessJpeg;
        if (!RunRawLoader(st)) return 1;
        FILE* out = std::fopen(argv[4], "wb");
        if (out == nullptr) return 1;
        std::vector<uint16_t> line(static_cast<size_t>(st.width));
        bool ok = true;
        for (int32_t row = 0; row < st.height && ok; ++row) {
            for (int32_t col = 0; col < st.width; ++col)
                line[static_cast<size_t>(col)] =
                    st.pixels[static_cast<size_t>(row) * st.width + col][FilterColour(st, row, col)];
            ok = std::fwrite(line.data(), 2, line.size(), out) == line.size();
        }
        return std::fclose(out) == 0 && ok ? 0 : 1;
    } catch (const std::exception&) {
        return 1;
    }
}
