// Feeds arbitrary bytes to the GIF image class: the stream structure and the LZW decoder. An
// image that loads is saved with both coders and must load back with the same frames; its
// frames are rendered (plainly and dithered) and its composite bitmap built when small.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/gif/gif_image.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

namespace {

bool Load(TGIFImage& image, const uint8_t* data, size_t size) {
    TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    try {
        image.LoadFromStream(stream);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// The frames with pixels, in order. Frames that hold only extensions do not survive a round
// trip as frames of their own (their extensions join the next frame), so they are skipped.
std::vector<TGIFSubImage*> PixelFrames(TGIFImage& image) {
    std::vector<TGIFSubImage*> frames;
    for (int32_t i = 0; i < image.Images().Count(); ++i)
        if (!image.Images().SubImage(i)->IsEmptyFrame()) frames.push_back(image.Images().SubImage(i));
    return frames;
}

bool SameFrames(TGIFImage& a, TGIFImage& b) {
    const auto fa = PixelFrames(a), fb = PixelFrames(b);
    if (fa.size() != fb.size()) return false;
    for (size_t i = 0; i < fa.size(); ++i) {
        if (fa[i]->DataSize() != fb[i]->DataSize() || fa[i]->Width() != fb[i]->Width()) return false;
        for (int64_t k = 0; k < fa[i]->DataSize(); ++k)
            if (fa[i]->Data()[k] != fb[i]->Data()[k]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TGIFImage image;
    if (!Load(image, data, size)) return 0;
    // Big frames (the size check lets 16 M pixels through free) are loaded but not coded
    // again, to keep the run fast.
    int64_t total = 0;
    for (TGIFSubImage* frame : PixelFrames(image)) total += frame->DataSize();
    for (uint8_t coding : {gcLZW, gcRLE}) {
        if (total > (1 << 18)) break;
        image.CodingMethod = coding;
        TMemoryStream out;
        try {
            image.SaveToStream(out);
        } catch (const GIFException&) {
            // Frames with indices beyond their colour table cannot be written; nothing else.
            continue;
        }
        TGIFImage back;
        if (!Load(back, out.Memory(), static_cast<size_t>(out.Size())) || !SameFrames(image, back)) __builtin_trap();
    }
    int64_t pixels = 0;
    for (int32_t i = 0; i < image.Images().Count() && i < 4; ++i) {
        TGIFSubImage* frame = image.Images().SubImage(i);
        pixels += static_cast<int64_t>(frame->Width()) * frame->Height();
        if (pixels > (1 << 20)) break;
        try {
            image.PaintOptions = (i & 1) ? goDither : goTransparent;
            frame->FreeBitmap();
            frame->GetFrameBitmap();
            frame->HasMask();
        } catch (const GIFException&) {
            // A frame without any colour table has no palette to render with.
        }
    }
    if (static_cast<int64_t>(image.Width()) * image.Height() <= (1 << 20)) {
        try {
            image.GetCompositeBitmap();
        } catch (const GIFException&) {
            // No colour table at all.
        }
    }
    return 0;
}
