// Feeds arbitrary files to the reader of selection pictures (the mask files of the
// selection and its undo steps). Whatever the file, the result is an 8-bit picture of the
// background's size; pictures are limited as in the other readers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "editing/document.h"
#include "editing/selection.h"
#include "fuzz/fuzz_support.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartUpCodecsWithSmallPicturesOnce();
    if (BackgroundBitmap.Width() != 37) {
        BackgroundBitmap.SetPixelFormat(pf24bit);
        BackgroundBitmap.SetSize(37, 23);
    }
    TMemoryStream bytes;
    if (size > 0) bytes.WriteBuffer(data, static_cast<int64_t>(size));
    bytes.SetPosition(0);
    TBitmap picture;
    LoadSelectionPicture(bytes, picture);
    if (picture.PixelFormat() != pf8bit || picture.Width() != 37 || picture.Height() != 23) std::abort();
    return 0;
}
