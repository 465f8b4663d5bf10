// The Photoshop writer: header, palette, image resources, the layer section with every
// layer's transparency and mask, and the merged picture, all planes PackBits coded.
//
// The document is put together in memory, where the lengths and byte counts that precede
// their data are filled in once the data is known, and goes to the stream in one write.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "codecs/packbits.h"
#include "codecs/psd/psd.h"
#include "codecs/psd/psd_format.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "io/codec_progress.h"
#include "io/icc.h"
#include "io/ie_layer.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_markers.h"
#include "platform/arith.h"
#include "platform/streams.h"

namespace {

// The document's bytes, with big-endian numbers and places to fill in later. The block
// grows by realloc, which moves large blocks by remapping their pages rather than copying
// them, and room reserved for a coded row is not cleared first.
class TPsdOutput {
public:
    TPsdOutput() = default;
    TPsdOutput(const TPsdOutput&) = delete;
    TPsdOutput& operator=(const TPsdOutput&) = delete;
    ~TPsdOutput() { std::free(fData); }

    int64_t Size() const { return static_cast<int64_t>(fSize); }
    const uint8_t* Data() const { return fData; }
    void Bytes(const void* p, size_t n) {
        std::memcpy(Reserve(n), p, n);
    }
    void U8(uint32_t v) { *Reserve(1) = static_cast<uint8_t>(v); }
    void U16(uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v);
    }
    void Zeros(size_t n) { std::memset(Reserve(n), 0, n); }
    void Patch16(int64_t at, uint32_t v) {
        fData[at] = static_cast<uint8_t>(v >> 8);
        fData[at + 1] = static_cast<uint8_t>(v);
    }
    void Patch32(int64_t at, uint32_t v) {
        Patch16(at, v >> 16);
        Patch16(at + 2, v);
    }
    // Room for n more bytes at the end, to be written through the pointer; Commit gives
    // back what was not used.
    uint8_t* Reserve(size_t n) {
        if (fSize + n > fCapacity) {
            const size_t capacity = std::max(fSize + n, fCapacity + fCapacity / 2 + 4096);
            void* grown = std::realloc(fData, capacity);
            if (grown == nullptr) throw std::bad_alloc();
            fData = static_cast<uint8_t*>(grown);
            fCapacity = capacity;
        }
        fSize += n;
        return fData + fSize - n;
    }
    void Commit(size_t unused) { fSize -= unused; }

private:
    uint8_t* fData = nullptr;
    size_t fSize = 0;
    size_t fCapacity = 0;
};

struct TPsdEncoder {
    TIOParamsVals& params;
    TCodecProgress& progress;
    int32_t mode = 0, depth = 8, channels = 0;
    TPsdOutput out;
    std::vector<uint8_t> row;    // one plane row in the file's layout
    std::vector<uint8_t> coded;  // that row PackBits coded

    TPsdEncoder(TIOParamsVals& p, TCodecProgress& pr) : params(p), progress(pr) {}

    void Progress(int32_t percent) const {
        if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
    }

    int64_t RowBytes(int32_t width) const { return PsdRowBytes(width, depth); }

    // Plane c of row y of bitmap, in the file's layout.
    void ColorRow(TIEBitmap& bitmap, int32_t y, int32_t c) {
        const int32_t width = bitmap.Width();
        const uint8_t* s = bitmap.GetScanline(y);
        uint8_t* d = row.data();
        const TIEPixelKind kind = bitmap.PixelFormat();
        if (depth == 1) {
            const int64_t n = RowBytes(width);
            for (int64_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(~s[i]);
            return;
        }
        const int32_t step = BitsOfPixelKind(kind) / depth;
        if (depth == 16) {
            const uint8_t* p = s + 2 * c;
            for (int32_t x = 0; x < width; ++x, p += 2 * step) {
                d[2 * x] = p[1];
                d[2 * x + 1] = p[0];
            }
            return;
        }
        const bool bgr = (kind == ie24RGB || kind == ie32bgrx) && c < 3;
        const uint8_t* p = s + (bgr ? 2 - c : c);
        const uint8_t offset = kind == ieCIELab && c > 0 ? 128 : 0;
        for (int32_t x = 0; x < width; ++x, p += step) d[x] = static_cast<uint8_t>(*p + offset);
    }

    // An 8-bit plane (alpha or mask) row in the file's layout.
    void GrayRow(TIEBitmap& gray, int32_t y, int32_t width) {
        const uint8_t* s = gray.GetScanline(y);
        uint8_t* d = row.data();
        if (depth == 16) {
            for (int32_t x = 0; x < width; ++x) d[2 * x] = d[2 * x + 1] = s[x];  // v x 257
        } else {
            std::memcpy(d, s, static_cast<size_t>(width));
        }
    }

    // Codes the row buffer's first n bytes to the output and returns the coded length.
    uint32_t PutRow(int64_t n) {
        const size_t worst = PackBitsWorstCase(static_cast<size_t>(n));
        uint8_t* at = out.Reserve(worst);
        const size_t length = PackBitsEncodeRow(row.data(), static_cast<size_t>(n), at);
        out.Commit(worst - length);
        return static_cast<uint32_t>(length);
    }

    // One plane of a layer: compression, its own count table, the rows; its length.
    template <class TFillRow>
    uint32_t PutLayerPlane(int32_t width, int32_t height, TFillRow&& fill) {
        const int64_t start = out.Size();
        out.U16(1);
        const int64_t table = out.Size();
        out.Zeros(static_cast<size_t>(height) * 2);
        const int64_t n = RowBytes(width);
        for (int32_t y = 0; y < height; ++y) {
            fill(y);
            out.Patch16(table + 2 * y, PutRow(n));
        }
        return static_cast<uint32_t>(out.Size() - start);
    }

    void PrepareRowBuffers(int64_t width) {
        const size_t n = static_cast<size_t>(std::max<int64_t>(width * 4, RowBytes(width))) + 8;
        if (row.size() < n) row.resize(n);
    }

    void WriteResources(TIEBitmap& merged);
    void WriteLayers(TIELayerList& list, TIEBitmap& merged);
    void WriteMerged(TIEBitmap& merged, bool reportProgress);
};

void PutResource(TPsdOutput& out, uint16_t id, const uint8_t* data, size_t length) {
    out.Bytes(kPsdResourceSignature, 4);
    out.U16(id);
    out.U16(0);  // empty name: its length byte and the byte that makes it even
    out.U32(static_cast<uint32_t>(length));
    out.Bytes(data, length);
    if ((length & 1) != 0) out.U8(0);
}

// The index whose pixels, and only they, are fully transparent; -1 when the alpha channel
// of the indexed picture says anything else (or there is none).
int32_t TransparentIndexOf(TIEBitmap& bitmap) {
    if (bitmap.PixelFormat() != ie8p || !bitmap.HasAlphaChannel()) return -1;
    TIEBitmap* alpha = bitmap.GetAlphaChannel();
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    int32_t index = -1;
    for (int32_t y = 0; y < height && index < 0; ++y) {
        const uint8_t* a = alpha->GetScanline(y);
        const uint8_t* p = bitmap.GetScanline(y);
        for (int32_t x = 0; x < width; ++x)
            if (a[x] == 0) {
                index = p[x];
                break;
            }
    }
    if (index < 0) return -1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = alpha->GetScanline(y);
        const uint8_t* p = bitmap.GetScanline(y);
        for (int32_t x = 0; x < width; ++x)
            if (a[x] != (p[x] == index ? 0 : 255)) return -1;
    }
    return index;
}

void TPsdEncoder::WriteResources(TIEBitmap& merged) {
    const int64_t lengthAt = out.Size();
    out.U32(0);

    uint8_t resolution[16] = {};
    const auto put32 = [](uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    };
    put32(resolution, static_cast<uint32_t>(params.DPIX()) << 16);
    resolution[5] = 1;
    resolution[7] = 1;
    put32(resolution + 8, static_cast<uint32_t>(params.DPIY()) << 16);
    resolution[13] = 1;
    resolution[15] = 1;
    PutResource(out, psdResResolution, resolution, sizeof resolution);

    const int32_t transparent = TransparentIndexOf(merged);
    if (transparent >= 0) {
        const uint8_t index[2] = {0, static_cast<uint8_t>(transparent)};
        PutResource(out, psdResTransparentIndex, index, 2);
    }
    if (params.IPTC_INFO.GetCount() > 0) {
        std::vector<uint8_t> iptc;
        params.IPTC_INFO.SaveToBuffer(iptc, false);
        PutResource(out, psdResIPTC, iptc.data(), iptc.size());
    }
    if (params.INPUTICCPROFILE() != nullptr && params.INPUTICCPROFILE()->RawLength() > 0) {
        const std::vector<uint8_t>& icc = params.INPUTICCPROFILE()->Raw();
        PutResource(out, psdResICCProfile, icc.data(), icc.size());
    }
    if (params.EXIF_THUMBNAIL && !params.EXIF_THUMBNAIL->IsEmpty()) {
        TIEBitmap& thumb = *params.EXIF_THUMBNAIL;
        TMemoryStream jpeg;
        const uint8_t head[kPsdThumbnailHeadSize] = {};
        jpeg.WriteBuffer(head, kPsdThumbnailHeadSize);
        TIOParamsVals jpegParams;
        bool jpegAbort = false;
        TCodecProgress jpegProgress;
        jpegProgress.AbortFlag = &jpegAbort;
        EncodeJpegStream(jpeg, &thumb, jpegParams, jpegProgress);
        if (!jpegAbort) {
            const uint32_t width = static_cast<uint32_t>(thumb.Width()), height = static_cast<uint32_t>(thumb.Height());
            // Rows of the uncompressed form are padded to 4 bytes, as readers of the head expect.
            const uint32_t widthBytes = (width * 3 + 3) & ~3u;
            uint8_t* h = jpeg.Memory();
            put32(h, 1);
            put32(h + 4, width);
            put32(h + 8, height);
            put32(h + 12, widthBytes);
            put32(h + 16, widthBytes * height);
            put32(h + 20, static_cast<uint32_t>(jpeg.Size() - kPsdThumbnailHeadSize));
            h[25] = 24;
            h[27] = 1;
            PutResource(out, psdResThumbnail, jpeg.Memory(), static_cast<size_t>(jpeg.Size()));
        }
    }
    if (!params.XMP_INFO.empty())
        PutResource(out, psdResXMP, reinterpret_cast<const uint8_t*>(params.XMP_INFO.data()), params.XMP_INFO.size());
    if ((out.Size() & 1) != 0) out.U8(0);
    out.Patch32(lengthAt, static_cast<uint32_t>(out.Size() - lengthAt - 4));
}

void TPsdEncoder::WriteLayers(TIELayerList& list, TIEBitmap& merged) {
    const int64_t sectionAt = out.Size();
    out.U32(0);
    const int64_t infoAt = out.Size();
    out.U32(0);

    // Without layers the picture itself is the one layer; it is not changed for that.
    TIELayerList temporary;
    TIELayerList& items = list.empty() ? temporary : list;
    if (list.empty()) temporary.push_back(std::make_unique<TIELayer>(&merged));

    struct TPlaced {
        TIELayer* layer;
        TIELayer* mask;
        std::vector<int64_t> lengthAt;  // where each channel entry's length lies
    };
    std::vector<TPlaced> placed;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->IsMask) continue;
        // Bitmap documents keep neither transparency nor masks: their planes are 1 bit deep.
        TIELayer* mask =
            depth != 1 && i + 1 < items.size() && items[i + 1]->IsMask ? items[i + 1].get() : nullptr;
        placed.push_back({items[i].get(), mask, {}});
    }
    out.U16(static_cast<uint32_t>(placed.size()));

    for (TPlaced& p : placed) {
        TIEBitmap& b = *p.layer->Bitmap();
        const int32_t x = p.layer->PosX, y = p.layer->PosY;
        out.U32(static_cast<uint32_t>(y));
        out.U32(static_cast<uint32_t>(x));
        out.U32(static_cast<uint32_t>(y + b.Height()));
        out.U32(static_cast<uint32_t>(x + b.Width()));
        const bool hasAlpha = depth != 1 && b.HasAlphaChannel();
        out.U16(static_cast<uint32_t>(channels + (hasAlpha ? 1 : 0) + (p.mask ? 1 : 0)));
        const auto entry = [&](int32_t id) {
            out.U16(static_cast<uint32_t>(id));
            p.lengthAt.push_back(out.Size());
            out.U32(0);
        };
        if (hasAlpha) entry(-1);
        for (int32_t c = 0; c < channels; ++c) entry(c);
        if (p.mask) entry(-2);
        out.Bytes("8BIMnorm", 8);
        out.U8(static_cast<uint32_t>(std::clamp(p.layer->Transparency, 0, 255)));
        out.U8(0);
        out.U8(p.layer->Visible ? 0 : 2);
        out.U8(0);
        const int64_t extraAt = out.Size();
        out.U32(0);
        int32_t maskPart = 4;
        if (p.mask) {
            TIEBitmap& m = *p.mask->Bitmap();
            out.U32(20);
            out.U32(static_cast<uint32_t>(p.mask->PosY));
            out.U32(static_cast<uint32_t>(p.mask->PosX));
            out.U32(static_cast<uint32_t>(p.mask->PosY + m.Height()));
            out.U32(static_cast<uint32_t>(p.mask->PosX + m.Width()));
            out.Zeros(4);  // default colour, flags, padding
            maskPart = 24;
        } else {
            out.U32(0);
        }
        out.U32(0);  // blending ranges
        const std::string name = p.layer->Name.substr(0, 255);
        out.U8(static_cast<uint32_t>(name.size()));
        out.Bytes(name.data(), name.size());
        for (int64_t total = maskPart + 5 + static_cast<int64_t>(name.size()); total % 4 != 0; ++total) out.U8(1);
        out.Patch32(extraAt, static_cast<uint32_t>(out.Size() - extraAt - 4));
    }

    for (size_t i = 0; i < placed.size(); ++i) {
        TPlaced& p = placed[i];
        TIEBitmap& b = *p.layer->Bitmap();
        const int32_t width = b.Width(), height = b.Height();
        PrepareRowBuffers(width);
        size_t entry = 0;
        if (depth != 1 && b.HasAlphaChannel()) {
            TIEBitmap& alpha = *b.GetAlphaChannel();
            out.Patch32(p.lengthAt[entry++], PutLayerPlane(width, height, [&](int32_t y) { GrayRow(alpha, y, width); }));
        }
        for (int32_t c = 0; c < channels; ++c)
            out.Patch32(p.lengthAt[entry++], PutLayerPlane(width, height, [&](int32_t y) { ColorRow(b, y, c); }));
        if (p.mask) {
            TIEBitmap& m = *p.mask->Bitmap();
            const int32_t mw = m.Width();
            PrepareRowBuffers(mw);
            out.Patch32(p.lengthAt[entry++], PutLayerPlane(mw, m.Height(), [&](int32_t y) { GrayRow(m, y, mw); }));
        }
        Progress(Trunc(static_cast<long double>(i) / static_cast<long double>(placed.size()) * 100));
    }

    out.Patch32(infoAt, static_cast<uint32_t>(out.Size() - infoAt - 4));
    out.U32(0);  // global layer mask information
    out.Patch32(sectionAt, static_cast<uint32_t>(out.Size() - sectionAt - 4));
}

void TPsdEncoder::WriteMerged(TIEBitmap& merged, bool reportProgress) {
    const int32_t width = merged.Width(), height = merged.Height();
    PrepareRowBuffers(width);
    out.U16(1);
    const int64_t table = out.Size();
    out.Zeros(static_cast<size_t>(channels) * static_cast<size_t>(height) * 2);
    const int64_t n = RowBytes(width);
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t y = 0; y < height; ++y) {
            ColorRow(merged, y, c);
            out.Patch16(table + 2 * (int64_t{c} * height + y), PutRow(n));
        }
        if (reportProgress) Progress(Trunc(static_cast<long double>(c) / channels * 100));
    }
}

// Brings the listed layers to the document's format and their display size, each with an
// alpha channel.
void PrepareLayers(TIELayerList& list, int32_t mode, int32_t depth) {
    const TIEPixelKind layerKind = PsdLayerPixelKind(mode, depth);
    for (auto& layer : list) {
        TIEBitmap& b = *layer->Bitmap();
        if (!layer->IsMask && layerKind != ieNoPixels) b.SetPixelFormat(layerKind);
        const int32_t w = layer->DisplayWidth(), h = layer->DisplayHeight();
        if (w != b.Width() || h != b.Height()) {
            TImvoraProc proc;
            proc.SetAttachedIEBitmap(&b);
            const TIEPixelKind kind = b.PixelFormat();
            proc.Resample(w, h, layer->UseResampleFilter ? layer->ResampleFilter : rfNone);
            b.SetPixelFormat(kind);
        }
        b.GetAlphaChannel();
    }
}

}  // namespace

void EncodePsdStream(TStream& stream, TIOParamsVals& params, TCodecProgress& progress, TIELayerList& layerList,
                     TIEBitmap* mergedBitmap) {
    TPsdEncoder e(params, progress);
    TIEBitmap* source = mergedBitmap;
    if (source == nullptr && !layerList.empty()) source = layerList.front()->Bitmap();
    if (source == nullptr || !PsdModeOfPixelKind(source->PixelFormat(), e.mode, e.depth, e.channels)) {
        progress.Abort();
        return;
    }
    PrepareLayers(layerList, e.mode, e.depth);
    if (mergedBitmap == nullptr || mergedBitmap->IsEmpty()) {
        progress.Abort();
        return;
    }
    TIEBitmap& merged = *mergedBitmap;

    e.out.Bytes(kPsdSignature, 4);
    e.out.U16(1);
    e.out.Zeros(6);
    e.out.U16(static_cast<uint32_t>(e.channels));
    e.out.U32(static_cast<uint32_t>(merged.Height()));
    e.out.U32(static_cast<uint32_t>(merged.Width()));
    e.out.U16(static_cast<uint32_t>(e.depth));
    e.out.U16(static_cast<uint32_t>(e.mode));

    if (merged.PixelFormat() == ie8p) {
        e.out.U32(kPsdPaletteSize);
        uint8_t palette[kPsdPaletteSize] = {};
        const int32_t entries = std::min(merged.PaletteLength(), 256);
        for (int32_t i = 0; i < entries; ++i) {
            const TBGRTriple c = merged.GetPaletteColor(i);
            palette[i] = c.rgbtRed;
            palette[256 + i] = c.rgbtGreen;
            palette[512 + i] = c.rgbtBlue;
        }
        e.out.Bytes(palette, kPsdPaletteSize);
    } else {
        e.out.U32(0);
    }
    e.WriteResources(merged);
    const bool hadLayers = !layerList.empty();
    e.WriteLayers(layerList, merged);
    e.WriteMerged(merged, hadLayers);
    stream.WriteBuffer(e.out.Data(), e.out.Size());
}
