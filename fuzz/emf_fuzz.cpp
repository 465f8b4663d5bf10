// Feeds arbitrary bytes to our player of EMF records, onto a small picture: every record
// size and parameter must be checked before use. The file's own size must come out of
// the header without overflow, and playback must leave the picture at its size.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(0xFF102030);
    PlayEnhancedMetafile(data, size, image);
    if (image.width() != 48 || image.height() != 32) __builtin_trap();
    TIEMetafile metafile;
    if (metafile.LoadFromBytes(std::vector<uint8_t>(data, data + size))) {
        if (metafile.Width() < 0 || metafile.Height() < 0) __builtin_trap();
    }
    return 0;
}
