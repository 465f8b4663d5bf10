/*
 * Connects GIF image data in a stream to the LZW core. Decoding gathers the data sub-blocks first,
 * then runs their codes through a decoder whose output a writer places row by row. Encoding
 * compresses into a packet writer and closes the data with a zero byte.
 */
#include "codecs/gif_lzw.h"

#include <algorithm>
#include <memory>

#include "platform/streams.h"

namespace {
constexpr int32_t kPacketSize = 254;
}  // namespace

void GifLzwDecode(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t* indexBuffer) {
    const int64_t start = stream.Position();
    uint8_t codeSize = 0;
    if (stream.Read(&codeSize, 1) != 1 || codeSize < 2 || codeSize > 9) {
        stream.SetPosition(start);
        return;
    }
    const TGifSubBlocks blocks = ReadGifSubBlocks(stream);
    // The stream stays where the block reader left it, and the index buffer is untouched.
    if (blocks.data.empty()) return;
    TGifIndexWriter out(indexBuffer, width, height, interlaced);
    TGifCodeReader reader(blocks.data);
    const TGifDecodeEnd end = std::make_unique<TGifLzwDecoder>(codeSize)->Decode(
        reader, [&](const uint8_t* bytes, int32_t n) { out.Put(bytes, n); }, true);
    // A bad code stream is reported by putting the stream back; data that simply runs out
    // keeps what was decoded.
    if (end == TGifDecodeEnd::EndAfterClear || end == TGifDecodeEnd::CodeBeyondTable) stream.SetPosition(start);
}

void GifLzwEncode(TStream& stream, int32_t height, int32_t width, int32_t bitsPerPixel, const uint8_t* indexBuffer,
                  bool interlaced) {
    // A 1-bit image is coded with size 2, so its first codes are 3 bits wide.
    const int32_t codeSize = std::max(2, std::min(8, bitsPerPixel));
    const uint8_t sizeByte = static_cast<uint8_t>(codeSize);
    stream.Write(&sizeByte, 1);
    const int32_t pixelMask = (1 << codeSize) - 1;
    TGifCodeWriter writer(stream, codeSize + 1, kPacketSize);
    GifLzwCompress(writer, codeSize, width, height, interlaced, indexBuffer, 4096,
                   [pixelMask](uint8_t p) { return p & pixelMask; });
    // Pending codes must go out before the terminator.
    writer.Flush();
    const uint8_t terminator = 0;
    stream.Write(&terminator, 1);
}
