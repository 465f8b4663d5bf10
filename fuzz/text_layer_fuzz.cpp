// Feeds arbitrary text-layer values to the drawing of a text layer as an image layer's
// picture: font height and width, angle, wave amplitude and period (32 bits each,
// little-endian), then the text. Heights, widths and wave amplitudes beyond 400 are passed
// over. A text too large to be drawn is refused with EOutOfMemory before its picture is
// made; anything drawn has the sizes the values allow.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editing/document.h"
#include "editing/text_layer_commands.h"
#include "io/picture_size.h"
#include "platform/exception.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr int32_t kLargestSize = 400;

int32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t v = 0;
    if (size >= 4) {
        std::memcpy(&v, data, 4);
        data += 4;
        size -= 4;
    }
    return static_cast<int32_t>(v);
}

void StartGuiOnce() {
    static int argc = 1;
    static char name[] = "text_layer_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The layer's picture is checked against this limit before it is drawn; the drawing
        // itself is oversampled, up to about five times the pixels. A small limit keeps each
        // run to seconds under the fuzzer's instrumentation.
        IESetPictureMemoryLimit(int64_t{1} << 20);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartGuiOnce();
    const int32_t t = 1;
    TextLayerCount = 1;
    TextLayerFontName[t] = "DejaVu Sans";
    TextLayerFontHeight[t] = Take32(data, size);
    TextLayerFontWidth[t] = Take32(data, size);
    TextLayerAngle[t] = Take32(data, size);
    TextLayerWaveAmplitude[t] = Take32(data, size);
    TextLayerWavePeriod[t] = Take32(data, size);
    TextLayerColor[t] = static_cast<uint32_t>(Take32(data, size)) & 0xFFFFFF;
    TextLayerText[t] = std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
    // Drawing is linear in the picture's size, and a text a few thousand pixels high, drawn
    // oversampled and softened under the fuzzer's instrumentation, takes minutes: the fuzzer
    // would spend its time drawing instead of exploring. Larger sizes and their refusal are
    // covered by the text-layer tests.
    for (const int32_t v : {TextLayerFontHeight[t], TextLayerFontWidth[t], TextLayerWaveAmplitude[t]})
        if (v < -kLargestSize || v > kLargestSize) return 0;
    TBitmap picture;
    try {
        BuildTextLayerPicture(t, picture);
    } catch (const EOutOfMemory&) {
        return 0;
    }
    if (picture.PixelFormat() != pf24bit || picture.Width() < 2 || picture.Width() % 2 != 0 || picture.Height() < 1)
        std::abort();
    return 0;
}
