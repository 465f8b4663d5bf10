// Feeds arbitrary option values to the batch commands that take them (Resize, Crop, Add
// Drop Shadow, Add Watermark), run on a small picture. The run reads the values back from the
// settings within the dialogs' ranges, but the commands must hold for any value. Input:
// [command: 1 byte][width: 1][height: 1], then for each of the four lists a count byte
// (at most 16 entries) and entries [type: 1 byte][value]: type % 3 = 0 a 32-bit integer,
// 1 a double (8 bytes), 2 a text (length byte, then bytes). Exceptions are how a command
// refuses (the batch thread catches them); anything else is a fault.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "batch/batch_commands.h"
#include "batch/batch_script.h"
#include "fuzz/fuzz_support.h"
#include "platform/vcl_bitmap.h"

namespace {

void StartOnce() {
    static int argc = 1;
    static char name[] = "batch_options_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        StartUpCodecsOnce();
        // Pictures a command makes stay small enough for many runs a second.
        IESetPictureMemoryLimit(int64_t{1} << 20);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

template <class T>
T Take(const uint8_t*& data, size_t& size) {
    T v{};
    const size_t n = std::min(sizeof(T), size);
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOnce();
    static const char* const kNames[] = {"Resize", "Crop", "Add Drop Shadow", "Add Watermark"};
    const int32_t slot = IndexOfBatchCommand(kNames[Take<uint8_t>(data, size) % 4]);
    const int32_t w = 1 + Take<uint8_t>(data, size) % 64, h = 1 + Take<uint8_t>(data, size) % 64;
    TBatchParamsBGRA params;
    for (auto& list : params) {
        const int n = Take<uint8_t>(data, size) % 17;
        for (int i = 0; i < n && size > 0; ++i) {
            switch (Take<uint8_t>(data, size) % 3) {
            case 0: list.emplace_back(Take<int32_t>(data, size)); break;
            case 1: list.emplace_back(Take<double>(data, size)); break;
            default: {
                const size_t len = std::min<size_t>(Take<uint8_t>(data, size), size);
                list.emplace_back(std::string(reinterpret_cast<const char*>(data), len));
                data += len;
                size -= len;
            }
            }
        }
    }
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < 3 * w; ++x) picture.ScanLine(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
    TBatchSampleStats sample;
    try {
        BatchCommandProcs(slot)(sample, picture, params);
    } catch (const std::exception&) {
        return 0;
    }
    return 0;
}
