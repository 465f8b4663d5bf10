// Feeds arbitrary bytes to the WMF path: our checks of the placeable header and of every
// record, then libwmf playing what passed them onto a small picture. A crash inside libwmf
// is answered by a check of ours before it.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TIEMetafile metafile;
    if (!metafile.LoadFromBytes(std::vector<uint8_t>(data, data + size))) return 0;
    if (metafile.Width() < 0 || metafile.Height() < 0) __builtin_trap();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(0xFF030201);
    metafile.Play(image);
    if (image.width() != 40 || image.height() != 30) __builtin_trap();
    return 0;
}
