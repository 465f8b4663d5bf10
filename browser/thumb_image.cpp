/*
 * Turns a thumb's 24-bit buffer into a separate Qt image.
 */
#include "browser/thumb_image.h"

#include <cstring>

#include "imaging/ie_bitmap.h"

QImage ThumbBufferImage(TIEBitmap& buffer) {
    if (buffer.IsEmpty() || buffer.GetPixelFormat() != ie24RGB) return {};
    QImage image(buffer.Width(), buffer.Height(), QImage::Format_BGR888);
    if (image.isNull()) return {};
    // Rows are copied singly because QImage pads each line to four bytes: width 5 takes 16 bytes,
    // not 15.
    for (int32_t y = 0; y < buffer.Height(); ++y)
        std::memcpy(image.scanLine(y), buffer.GetScanline(y), static_cast<size_t>(buffer.Width()) * 3);
    return image;
}
