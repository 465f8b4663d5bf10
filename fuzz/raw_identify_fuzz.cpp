// Runs the camera identification, which the format detector tries on every unknown file,
// over arbitrary bytes: every container parser, the make and model clean-up and the model
// table. It must end quickly, never read outside the input, and leave terminated texts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/raw/camera_identify.h"
#include "codecs/raw/camera_state.h"
#include "io/mem_stream.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool byExtension : {false, true}) {
        TIEMemStream stream(data, static_cast<int64_t>(size));
        TRawDecoderState st;
        st.input.Attach(&stream);
        st.by_extension = byExtension;
        st.four_colour_mode = size > 0 && (data[0] & 1) != 0;
        try {
            const bool refused = identify_camera(st);
            if (!refused && (st.make[0] == 0 || st.height <= 0 || st.loader == TRawLoader::None)) __builtin_trap();
        } catch (const Exception&) {
            // The decoder's own failures (memory for the Foveon strings) are exceptions.
        }
        if (std::memchr(st.make, 0, sizeof st.make) == nullptr || std::memchr(st.model, 0, sizeof st.model) == nullptr ||
            std::memchr(st.second_model, 0, sizeof st.second_model) == nullptr)
            __builtin_trap();
    }
    return 0;
}
