// The Photoshop reader: header, colour mode data, image resources, the layer section and
// the merged picture.
//
// Every length, count and rectangle of the file is checked against the bytes that hold it
// before it is used. Planes are found by the lengths the layer records give them, so a
// channel the reader has no use for (a user mask, a spot channel) is stepped over rather
// than read into the next plane's place.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/packbits.h"
#include "codecs/psd/psd.h"
#include "codecs/psd/psd_format.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/icc.h"
#include "io/ie_layer.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_markers.h"
#include "io/mem_stream.h"
#include "io/picture_size.h"
#include "io/stream_byte_reader.h"
#include "platform/arith.h"
#include "platform/streams.h"

namespace {

// A structure that does not fit the file; the reader turns it into the abort flag.
struct TPsdBadFile {};

constexpr int32_t kMaxChannelsPerLayer = 56;
// The smallest layer record: rectangle, channel count, blend signature and key, opacity,
// clipping, flags, filler and the extra data length.
constexpr int64_t kMinLayerRecord = 16 + 2 + 4 + 4 + 4 + 4;
constexpr int32_t kMaskRecordSize = 20;

// Big-endian reads that fail as a bad file when the stream ends first.
class TPsdInput {
public:
    explicit TPsdInput(TStream& stream) : fStream(stream), fSize(stream.Size()) {}
    void Read(void* dest, int64_t count) {
        if (count > 0 && fStream.Read(dest, count) != count) throw TPsdBadFile{};
    }
    uint8_t U8() {
        uint8_t b;
        Read(&b, 1);
        return b;
    }
    uint16_t U16() {
        uint8_t b[2];
        Read(b, 2);
        return static_cast<uint16_t>(b[0] << 8 | b[1]);
    }
    uint32_t U32() {
        uint8_t b[4];
        Read(b, 4);
        return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    int64_t Position() { return fStream.Position(); }
    int64_t Size() const { return fSize; }
    int64_t Remaining() { return fSize - Position(); }
    // Positions outside the file are a bad file.
    void Seek(int64_t position) {
        if (position < 0 || position > fSize) throw TPsdBadFile{};
        fStream.SetPosition(position);
    }
    void Skip(int64_t count) { Seek(Position() + count); }
    TStream& Stream() { return fStream; }

private:
    TStream& fStream;
    int64_t fSize;
};

struct TPsdHeader {
    int32_t channels = 0, height = 0, width = 0, depth = 0, mode = 0;
};

bool ParseHeader(const uint8_t* b, TPsdHeader& h) {
    auto u16 = [&](int at) { return static_cast<int32_t>(b[at] << 8 | b[at + 1]); };
    auto u32 = [&](int at) { return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3]; };
    if (std::memcmp(b, kPsdSignature, 4) != 0 || u16(4) != 1) return false;
    h.channels = u16(12);
    h.depth = u16(22);
    h.mode = u16(24);
    const uint32_t height = u32(14), width = u32(18);
    if (h.channels < 1 || h.channels > 24 || h.depth < 1 || h.depth > 16 || h.mode >= 10) return false;
    if (height > 0x7FFFFFFF || width > 0x7FFFFFFF) return false;
    h.height = static_cast<int32_t>(height);
    h.width = static_cast<int32_t>(width);
    return true;
}

// Which part of a pixel a plane fills.
enum class TPlaneTarget { None, Color, Alpha };

// The reader's state for one call.
struct TPsdDecoder {
    TPsdInput in;
    TIOParamsVals& params;
    TCodecProgress& progress;
    TPsdHeader header;
    TIEPixelKind kind = ieNoPixels;
    std::vector<uint8_t> palette;  // 768 bytes: red, green and blue thirds
    int32_t transparentIndex = -1;
    bool loadLayers = false;
    bool thumbnailLoaded = false;
    bool iccRead = false;
    int64_t bytesAllocated = 0;  // picture memory this call has taken so far

    TPsdDecoder(TStream& stream, TIOParamsVals& p, TCodecProgress& pr) : in(stream), params(p), progress(pr) {}

    void Progress(int32_t percent) const {
        if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
    }

    // The plane a channel id fills in a picture of this mode and depth.
    TPlaneTarget TargetOf(int32_t id, int32_t mode, int32_t depth) const {
        if (id == -1) return depth == 1 ? TPlaneTarget::None : TPlaneTarget::Alpha;
        if (depth == 1) return mode == psdBitmap && id == 0 ? TPlaneTarget::Color : TPlaneTarget::None;
        switch (mode) {
        case psdGrayscale:
        case psdDuotone: return id == 0 ? TPlaneTarget::Color : id == 1 ? TPlaneTarget::Alpha : TPlaneTarget::None;
        case psdIndexed: return id == 0 && depth == 8 ? TPlaneTarget::Color : TPlaneTarget::None;
        case psdRGB:
        case psdLab: return id >= 0 && id < 3 ? TPlaneTarget::Color : id == 3 ? TPlaneTarget::Alpha : TPlaneTarget::None;
        case psdCMYK: return id >= 0 && id < 4 ? TPlaneTarget::Color : id == 4 ? TPlaneTarget::Alpha : TPlaneTarget::None;
        default: return TPlaneTarget::None;
        }
    }

    // A picture of the file's declared size, checked against the bytes that describe it and
    // against what this call has already taken.
    // Rows start cleared unless covered says every colour plane will fill them.
    bool Allocate(TIEBitmap& bitmap, int32_t width, int32_t height, TIEPixelKind format, int64_t dataBytes,
                  bool covered = false) {
        const TDeclaredPicture declared{width, height, BitsOfPixelKind(format) + 8, 1};
        if (!IEPictureSizeAcceptable(declared, dataBytes, kPixelsPerByteRunLength)) return false;
        const int64_t bytes = (int64_t{width} * BitsOfPixelKind(format) / 8 + int64_t{width}) * height;
        if (bytesAllocated + bytes > IEPictureMemoryLimit()) return false;
        if (!bitmap.Allocate(width, height, format)) return false;
        bytesAllocated += bytes;
        bitmap.RemoveAlphaChannel(false, 0);
        if (covered) return true;
        const int32_t rowBytes = bitmap.RowLength();
        for (int32_t y = 0; y < height; ++y) std::memset(bitmap.GetScanline(y), 0, static_cast<size_t>(rowBytes));
        return true;
    }

    void SetPalette(TIEBitmap& bitmap) const {
        for (int32_t i = 0; i < 256; ++i) {
            TBGRTriple c;
            if (palette.size() == static_cast<size_t>(kPsdPaletteSize)) {
                c.rgbtRed = palette[static_cast<size_t>(i)];
                c.rgbtGreen = palette[static_cast<size_t>(256 + i)];
                c.rgbtBlue = palette[static_cast<size_t>(512 + i)];
            } else {
                // No colour table: the indices read as a gray ramp rather than as black.
                c.rgbtRed = c.rgbtGreen = c.rgbtBlue = static_cast<uint8_t>(i);
            }
            bitmap.SetPaletteColor(i, c);
        }
    }

    // Stores one decoded plane row (rowBytes of the file's layout) into row y.
    void StoreRow(TIEBitmap& bitmap, int32_t y, int32_t id, TPlaneTarget target, int32_t mode, int32_t depth,
                  const uint8_t* row) const {
        const int32_t width = bitmap.Width();
        if (target == TPlaneTarget::Alpha) {
            uint8_t* a = bitmap.GetAlphaChannel()->GetScanline(y);
            if (depth == 16)
                for (int32_t x = 0; x < width; ++x) a[x] = row[2 * x];
            else
                std::memcpy(a, row, static_cast<size_t>(width));
            return;
        }
        uint8_t* d = bitmap.GetScanline(y);
        if (depth == 1) {
            const int64_t n = PsdRowBytes(width, 1);
            for (int64_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(~row[i]);
            return;
        }
        switch (mode) {
        case psdGrayscale:
        case psdDuotone:
        case psdIndexed:
            if (depth == 16)
                for (int32_t x = 0; x < width; ++x) {
                    d[2 * x] = row[2 * x + 1];
                    d[2 * x + 1] = row[2 * x];
                }
            else
                std::memcpy(d, row, static_cast<size_t>(width));
            if (mode == psdIndexed && transparentIndex >= 0) {
                uint8_t* a = bitmap.GetAlphaChannel()->GetScanline(y);
                for (int32_t x = 0; x < width; ++x) a[x] = row[x] == transparentIndex ? 0 : 255;
            }
            break;
        case psdRGB:
            if (depth == 16) {
                uint8_t* p = d + 2 * id;
                for (int32_t x = 0; x < width; ++x, p += 6) {
                    p[0] = row[2 * x + 1];
                    p[1] = row[2 * x];
                }
            } else {
                uint8_t* p = d + (2 - id);
                for (int32_t x = 0; x < width; ++x, p += 3) *p = row[x];
            }
            break;
        case psdCMYK:
        case psdLab: {
            const int32_t step = mode == psdCMYK ? 4 : 3;
            const int32_t stride = depth == 16 ? 2 : 1;
            const uint8_t offset = mode == psdLab && id > 0 ? 128 : 0;
            uint8_t* p = d + id;
            for (int32_t x = 0; x < width; ++x, p += step) *p = static_cast<uint8_t>(row[x * stride] - offset);
            break;
        }
        default: break;
        }
    }

    // Reads one plane of rows (compression 0 or 1) from the reader into bitmap, with counts
    // holding the coded length of each row for compression 1. A mask plane goes to an 8-bit
    // gray picture whatever the document's depth.
    void ReadPlane(TStreamByteReader& reader, TIEBitmap* bitmap, int32_t width, int32_t height, int32_t id,
                   TPlaneTarget target, int32_t mode, int32_t depth, int32_t compression, const uint16_t* counts,
                   bool mask) const {
        const int64_t rowBytes = PsdRowBytes(width, depth);
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 1);
        std::vector<uint8_t> coded(compression == 1 ? 65536 : 0);
        if (bitmap != nullptr && target == TPlaneTarget::Color && mode == psdIndexed && !mask) SetPalette(*bitmap);
        for (int32_t y = 0; y < height; ++y) {
            if (compression == 1) {
                const int64_t n = counts[y];
                if (reader.Read(coded.data(), n) != n) throw TPsdBadFile{};
                const size_t got = PackBitsDecodeRow(coded.data(), static_cast<size_t>(n), row.data(),
                                                     static_cast<size_t>(rowBytes));
                std::fill(row.begin() + static_cast<std::ptrdiff_t>(got), row.end(), uint8_t{0});
            } else if (reader.Read(row.data(), rowBytes) != rowBytes) {
                throw TPsdBadFile{};
            }
            if (bitmap == nullptr || target == TPlaneTarget::None) continue;
            if (mask) {
                uint8_t* d = bitmap->GetScanline(y);
                if (depth == 16)
                    for (int32_t x = 0; x < width; ++x) d[x] = row[2 * static_cast<size_t>(x)];
                else
                    std::memcpy(d, row.data(), static_cast<size_t>(width));
            } else {
                StoreRow(*bitmap, y, id, target, mode, depth, row.data());
            }
        }
    }

    // The coded length of each row, as many as the caller has checked the file holds.
    std::vector<uint16_t> ReadCountTable(int64_t rows) {
        std::vector<uint8_t> table(static_cast<size_t>(rows) * 2);
        in.Read(table.data(), rows * 2);
        std::vector<uint16_t> counts(static_cast<size_t>(rows));
        for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint16_t>(table[2 * i] << 8 | table[2 * i + 1]);
        return counts;
    }
    void ReadResources(TIEBitmap* bitmap);
    void HandleResource(uint16_t id, const std::vector<uint8_t>& data, TIEBitmap* bitmap);
    void ReadLayers(TIELayerList& list);
    void ReadMerged(TIEBitmap& bitmap);
};

void TPsdDecoder::HandleResource(uint16_t id, const std::vector<uint8_t>& data, TIEBitmap* bitmap) {
    const auto be32 = [&](size_t at) {
        return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
    };
    switch (id) {
    case psdResResolution:
        if (data.size() >= 12) {
            params.SetDpiX(static_cast<int32_t>(be32(0) >> 16));
            params.SetDpiY(static_cast<int32_t>(be32(8) >> 16));
        }
        break;
    case psdResIPTC: params.IPTC_INFO.LoadFromBuffer(data.data(), static_cast<int64_t>(data.size())); break;
    case psdResThumbnail: {
        if (data.size() <= static_cast<size_t>(kPsdThumbnailHeadSize)) break;
        if (!params.EXIF_THUMBNAIL) params.EXIF_THUMBNAIL = std::make_unique<TIEBitmap>();
        TIEMemStream jpeg(data.data() + kPsdThumbnailHeadSize,
                          static_cast<int64_t>(data.size()) - kPsdThumbnailHeadSize);
        TIOParamsVals jpegParams;
        bool jpegAbort = false;
        TCodecProgress jpegProgress;
        jpegProgress.AbortFlag = &jpegAbort;
        // A damaged thumbnail leaves what the JPEG reader made of it; the document still reads.
        DecodeJpegStream(jpeg, nullptr, params.EXIF_THUMBNAIL.get(), jpegParams, jpegProgress, TJpegReadFlags{});
        if (params.GETTHUMBNAIL && bitmap != nullptr) {
            bitmap->Assign(params.EXIF_THUMBNAIL.get());
            loadLayers = false;
            thumbnailLoaded = true;
        }
        break;
    }
    case psdResICCProfile:
        params.GetInputICCProfile()->LoadFromBuffer(data.data(), static_cast<int64_t>(data.size()));
        iccRead = true;
        break;
    case psdResTransparentIndex:
        if (data.size() >= 2) transparentIndex = data[0] << 8 | data[1];
        break;
    case psdResXMP: params.XMP_INFO.assign(reinterpret_cast<const char*>(data.data()), data.size()); break;
    default: break;
    }
}

void TPsdDecoder::ReadResources(TIEBitmap* bitmap) {
    const int64_t length = in.U32();
    const int64_t end = in.Position() + length;
    if (end > in.Size()) throw TPsdBadFile{};
    // A block is "8BIM", its id, its name as a length byte and the bytes padded to an even
    // total, the data length and the data padded to an even length. A block that does not
    // fit ends the list; the section's own length says where the next section starts.
    while (in.Position() + 12 <= end) {
        char signature[4];
        in.Read(signature, 4);
        if (std::memcmp(signature, kPsdResourceSignature, 4) != 0) break;
        const uint16_t id = in.U16();
        const int32_t nameLength = in.U8();
        const int32_t namePadded = (nameLength + 1 + 1) & ~1;
        if (in.Position() + namePadded - 1 + 4 > end) break;
        in.Skip(namePadded - 1);
        const int64_t dataLength = in.U32();
        if (in.Position() + dataLength > end) break;
        std::vector<uint8_t> data(static_cast<size_t>(dataLength));
        in.Read(data.data(), dataLength);
        HandleResource(id, data, bitmap);
        if ((dataLength & 1) != 0 && in.Position() < end) in.Skip(1);
    }
    in.Seek(end);
}

void TPsdDecoder::ReadLayers(TIELayerList& list) {
    const int64_t sectionLength = in.U32();
    const int64_t sectionStart = in.Position();
    const int64_t sectionEnd = sectionStart + sectionLength;
    if (sectionEnd > in.Size()) throw TPsdBadFile{};
    if (sectionLength < 6) {
        in.Seek(sectionEnd);
        return;
    }
    const int64_t infoLength = in.U32();
    const int64_t infoEnd = sectionStart + 4 + infoLength;
    if (infoEnd > sectionEnd) throw TPsdBadFile{};
    if (infoLength < 2) {
        in.Seek(sectionEnd);
        return;
    }
    const int32_t layerCount = std::abs(static_cast<int32_t>(static_cast<int16_t>(in.U16())));
    if (layerCount > 1 && !loadLayers) {
        in.Seek(sectionEnd);
        return;
    }
    if (int64_t{layerCount} * kMinLayerRecord > infoEnd - in.Position()) throw TPsdBadFile{};

    struct TChannel {
        int32_t id;
        int64_t length;
    };
    struct TRecord {
        int32_t top = 0, left = 0;
        int64_t width = 0, height = 0;
        std::vector<TChannel> channels;
        bool hasMask = false;
        int32_t maskTop = 0, maskLeft = 0;
        int64_t maskWidth = 0, maskHeight = 0;
        std::unique_ptr<TIELayer> layer, mask;
    };
    // A rectangle's sides; a negative extent or one beyond 32 bits is a bad file.
    const auto extent = [](int32_t from, int32_t to) {
        const int64_t e = int64_t{to} - from;
        if (e < 0 || e > 0x7FFFFFFF) throw TPsdBadFile{};
        return e;
    };
    std::vector<TRecord> records(static_cast<size_t>(layerCount));
    for (TRecord& r : records) {
        r.top = in.S32();
        r.left = in.S32();
        const int32_t bottom = in.S32(), right = in.S32();
        r.height = extent(r.top, bottom);
        r.width = extent(r.left, right);
        const int32_t channelCount = in.U16();
        if (channelCount > kMaxChannelsPerLayer) throw TPsdBadFile{};
        for (int32_t c = 0; c < channelCount; ++c) {
            const int32_t id = static_cast<int16_t>(in.U16());
            const int64_t length = in.U32();
            r.channels.push_back({id, length});
        }
        in.Skip(4);  // blend-mode signature
        in.Skip(4);  // blend-mode key
        r.layer = std::make_unique<TIELayer>();
        TIELayer& layer = *r.layer;
        layer.Transparency = in.U8();
        layer.Clip = in.U8() == 0;
        layer.Visible = (in.U8() & 2) == 0;
        in.Skip(1);
        layer.PosX = r.left;
        layer.PosY = r.top;
        const int64_t extraLength = in.U32();
        const int64_t extraEnd = in.Position() + extraLength;
        if (extraEnd > infoEnd) throw TPsdBadFile{};
        const int64_t maskLength = in.U32();
        const int64_t maskEnd = in.Position() + maskLength;
        if (maskEnd > extraEnd) throw TPsdBadFile{};
        if (maskLength >= kMaskRecordSize) {
            r.maskTop = in.S32();
            r.maskLeft = in.S32();
            const int32_t maskBottom = in.S32(), maskRight = in.S32();
            r.maskHeight = extent(r.maskTop, maskBottom);
            r.maskWidth = extent(r.maskLeft, maskRight);
            r.hasMask = true;
        }
        // Longer mask blocks (the user and vector mask pair) are stepped over by their length.
        in.Seek(maskEnd);
        const int64_t rangesLength = in.U32();
        if (in.Position() + rangesLength > extraEnd) throw TPsdBadFile{};
        in.Skip(rangesLength);
        if (in.Position() < extraEnd) {
            const int32_t nameLength = in.U8();
            if (in.Position() + nameLength > extraEnd) throw TPsdBadFile{};
            layer.Name.resize(static_cast<size_t>(nameLength));
            in.Read(layer.Name.data(), nameLength);
        }
        in.Seek(extraEnd);
    }

    // The channel data, record by record, each plane where the one before it ended.
    const int64_t dataBytes = sectionEnd - in.Position();
    for (size_t i = 0; i < records.size(); ++i) {
        TRecord& r = records[i];
        int64_t recordBytes = 0;
        for (const TChannel& ch : r.channels) recordBytes += ch.length;
        for (const TChannel& ch : r.channels) {
            const int64_t planeStart = in.Position();
            const int64_t planeEnd = planeStart + ch.length;
            if (planeEnd > sectionEnd) throw TPsdBadFile{};
            const bool isMask = ch.id == -2;
            const int64_t width = isMask ? r.maskWidth : r.width;
            const int64_t height = isMask ? r.maskHeight : r.height;
            const TPlaneTarget target = isMask ? TPlaneTarget::Color : TargetOf(ch.id, header.mode, header.depth);
            const bool wanted = ch.length >= 2 && width > 0 && height > 0 && target != TPlaneTarget::None &&
                                (!isMask || r.hasMask) && kind != ieNoPixels;
            if (wanted) {
                const int32_t compression = in.U16();
                if (compression == 0 || compression == 1) {
                    TIEBitmap* bitmap = nullptr;
                    if (isMask) {
                        if (!r.mask) {
                            r.mask = std::make_unique<TIELayer>();
                            r.mask->IsMask = true;
                            r.mask->Visible = false;
                            r.mask->PosX = r.maskLeft;
                            r.mask->PosY = r.maskTop;
                            if (!Allocate(*r.mask->Bitmap(), static_cast<int32_t>(width), static_cast<int32_t>(height),
                                          ie8g, ch.length))
                                throw TPsdBadFile{};
                        }
                        bitmap = r.mask->Bitmap();
                    } else {
                        bitmap = r.layer->Bitmap();
                        if (bitmap->IsEmpty() &&
                            !Allocate(*bitmap, static_cast<int32_t>(width), static_cast<int32_t>(height), kind,
                                      std::min(recordBytes, dataBytes)))
                            throw TPsdBadFile{};
                    }
                    const int32_t rows = static_cast<int32_t>(height);
                    std::vector<uint16_t> counts;
                    if (compression == 1) {
                        if (int64_t{rows} * 2 > planeEnd - in.Position()) throw TPsdBadFile{};
                        counts = ReadCountTable(rows);
                    }
                    TStreamByteReader reader(in.Stream(), planeEnd);
                    ReadPlane(reader, bitmap, static_cast<int32_t>(width), rows, isMask ? 0 : ch.id, target,
                              isMask ? psdGrayscale : header.mode, header.depth, compression,
                              counts.empty() ? nullptr : counts.data(), isMask);
                }
                // Planes of other codings are left empty.
            }
            in.Seek(planeEnd);
        }
        Progress(Trunc(static_cast<long double>(i) / layerCount * 100));
    }
    in.Seek(sectionEnd);

    // Layers without pixels go, each with the mask that belongs to it; so do layers none of
    // whose planes could be read (codings other than raw and PackBits).
    for (TRecord& r : records) {
        if (r.layer->Bitmap()->IsEmpty()) continue;
        list.push_back(std::move(r.layer));
        if (r.mask) list.push_back(std::move(r.mask));
    }
}

void TPsdDecoder::ReadMerged(TIEBitmap& bitmap) {
    const int32_t compression = in.U16();
    const TPsdHeader& h = header;
    if (compression != 0 && compression != 1) throw TPsdBadFile{};
    const int64_t rows = int64_t{h.channels} * h.height;
    if (compression == 1 && rows * 2 > in.Remaining()) throw TPsdBadFile{};
    std::vector<uint16_t> counts;
    if (compression == 1) {
        // The row lengths come before the rows: data that cannot fill the declared rows (a
        // PackBits pair gives at most 128 bytes) is refused before the picture is made.
        counts = ReadCountTable(rows);
        const int64_t rowBytes = (int64_t{h.width} * h.depth + 7) / 8;
        int64_t total = 0;
        for (const uint16_t n : counts) {
            if (int64_t{n} * 64 < rowBytes) throw TPsdBadFile{};
            total += n;
        }
        if (total > in.Remaining()) throw TPsdBadFile{};
    }
    if (!Allocate(bitmap, h.width, h.height, kind, in.Remaining(), h.channels >= ChannelsOfPixelKind(kind)))
        throw TPsdBadFile{};
    TStreamByteReader reader(in.Stream());
    for (int32_t c = 0; c < h.channels; ++c) {
        const uint16_t* planeCounts =
            counts.empty() ? nullptr : counts.data() + static_cast<size_t>(c) * static_cast<size_t>(h.height);
        ReadPlane(reader, &bitmap, h.width, h.height, c, TargetOf(c, h.mode, h.depth), h.mode, h.depth, compression,
                  planeCounts, false);
        Progress(Trunc(static_cast<long double>(c + 1) / h.channels * 100));
    }
    reader.Release();
}

// Brings a loaded picture to 24 bits unless the caller keeps the file's own format.
void ConvertToRGB(TIEBitmap& bitmap) {
    if (bitmap.IsEmpty() || bitmap.PixelFormat() == ie1g) return;
    bitmap.SetPixelFormat(ie24RGB);
}

}  // namespace

bool IsPsdStream(TStream& stream) {
    const int64_t position = stream.Position();
    uint8_t b[kPsdHeaderSize];
    const bool got = stream.Read(b, kPsdHeaderSize) == kPsdHeaderSize;
    stream.SetPosition(position);
    TPsdHeader header;
    return got && ParseHeader(b, header);
}

void DecodePsdStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool loadLayers, TIELayerList* layerList) {
    TPsdDecoder d(stream, params, progress);
    d.loadLayers = loadLayers;
    d.Progress(0);
    uint8_t headerBytes[kPsdHeaderSize];
    if (stream.Read(headerBytes, kPsdHeaderSize) != kPsdHeaderSize || !ParseHeader(headerBytes, d.header)) {
        progress.Abort();
        return;
    }
    const TPsdHeader& h = d.header;
    d.kind = PsdPixelKindOf(h.mode, h.depth);

    // A caller's picture that lives in a VCL bitmap cannot take every format the file may
    // have: decode into a picture of our own and hand the result over at the end.
    std::unique_ptr<TIEBitmap> temporary;
    TIEBitmap* target = bitmap;
    if (bitmap != nullptr && bitmap->Location() == ieTBitmap) {
        temporary = std::make_unique<TIEBitmap>();
        target = temporary.get();
    }

    params.WIDTH = params.ORIGINALWIDTH = h.width;
    params.HEIGHT = params.ORIGINALHEIGHT = h.height;
    params.BITSPERSAMPLE = h.depth;
    params.SAMPLESPERPIXEL = h.channels;
    params.SetDpiX(96);
    params.SetDpiY(96);

    try {
        const int64_t colorDataLength = d.in.U32();
        if (colorDataLength > d.in.Remaining()) throw TPsdBadFile{};
        if (colorDataLength == kPsdPaletteSize) {
            d.palette.resize(kPsdPaletteSize);
            d.in.Read(d.palette.data(), kPsdPaletteSize);
        } else {
            d.in.Skip(colorDataLength);
        }
        d.ReadResources(target);
        if (layerList != nullptr && !(params.GETTHUMBNAIL && d.thumbnailLoaded)) {
            d.ReadLayers(*layerList);
        } else {
            d.in.Skip(d.in.U32());
        }
        const bool wantMerged = !d.loadLayers || layerList == nullptr || layerList->empty();
        if (target != nullptr && wantMerged && !(params.GETTHUMBNAIL && d.thumbnailLoaded)) {
            // A document whose mode and depth we cannot show is a failed load, not an empty picture.
            if (d.kind == ieNoPixels) throw TPsdBadFile{};
            d.ReadMerged(*target);
        }
    } catch (const TPsdBadFile&) {
        progress.Abort();
    }

    if (!params.ISNATIVEPIXELFORMAT) {
        if (layerList != nullptr)
            for (auto& layer : *layerList)
                if (!layer->IsMask) ConvertToRGB(*layer->Bitmap());
        if (target != nullptr && !target->IsEmpty() && target->PixelFormat() != ie1g) {
            TIEICC* input = params.INPUTICCPROFILE();
            bool converted = false;
            if (d.iccRead && input != nullptr && ApplyICCFor(&params) && input->IsValid() && !input->Applied()) {
                TIEICC* output = params.GetOutputICCProfile();
                if (output->IsValid()) converted = input->ConvertBitmap(*target, ie24RGB, *output);
            }
            if (!converted) ConvertToRGB(*target);
        }
    }
    if (temporary) bitmap->Assign(temporary.get());
}

void RegisterPsdCodec() {
    TCodecRoutines& codecs = CodecRoutines();
    codecs.DecodePsdStream = DecodePsdStream;
    codecs.EncodePsdStream = EncodePsdStream;
    codecs.IsPsdStream = IsPsdStream;
}
