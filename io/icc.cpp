#include "io/icc.h"

#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "io/io_params.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

std::atomic<bool> ApplyICCOnLoad = false;
bool UseCMYKProfile = true;
TConvertColorRowProc ConvertColorRowProc = ConvertColorRow;

namespace {

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

// The Little CMS pixel format of an input layout; 0 for layouts no transform reads.
cmsUInt32Number InputFormat(TIEColorLayout layout) {
    switch (layout) {
    case iclRGB: return TYPE_RGB_8;
    case iclBGR: return TYPE_BGR_8;
    case iclCMYKInverted: return TYPE_CMYK_8_REV;  // 255 - ink, expanded as 65535 - 257 x byte
    case iclCIELab: return TYPE_Lab_8;             // after moving a and b to the unsigned form
    case iclGray: return TYPE_GRAY_8;
    case iclRGB48: return kLittleEndianHost ? TYPE_RGB_16 : TYPE_RGB_16_SE;
    case iclRGB48BigEndian: return kLittleEndianHost ? TYPE_RGB_16_SE : TYPE_RGB_16;
    case iclYCbCr: return TYPE_YCbCr_8;
    default: return 0;
    }
}

// The transform writes 16-bit channels; the high byte of each becomes the output byte.
cmsUInt32Number OutputFormat(TIEColorLayout layout) {
    switch (layout) {
    case iclBGR: return TYPE_RGB_16;
    case iclCMYKInverted: return TYPE_CMYK_16;
    default: return 0;
    }
}

int OutputChannels(TIEColorLayout layout) { return layout == iclCMYKInverted ? 4 : 3; }

uint32_t BigEndian32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The zero-terminated text at [begin, end): up to the terminator or the end of the tag.
std::string TagText(const uint8_t* begin, const uint8_t* end) {
    if (begin >= end) return {};
    const uint8_t* zero = std::find(begin, end, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(begin), static_cast<size_t>(zero - begin));
}

}  // namespace

// ---- TIEICC ----

TIEICC::~TIEICC() { Close(); }

void TIEICC::DropTransform() {
    if (fTransform != nullptr) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(fTransform));
    fTransform = nullptr;
    fKey = TTransformKey{};
    fKeyBuilt = false;
}

void TIEICC::FreeTransform() {
    if (fTransform != nullptr) fApplied = true;
    DropTransform();
}

void TIEICC::Close() {
    FreeTransform();
    if (fProfile != nullptr) cmsCloseProfile(static_cast<cmsHPROFILE>(fProfile));
    fProfile = nullptr;
}

void TIEICC::Clear() {
    Close();
    fRaw.clear();
    fRaw.shrink_to_fit();
    fApplied = false;
    fCopyright.clear();
    fDescription.clear();
}

void TIEICC::OpenProfile() {
    Close();
    if (!fRaw.empty())
        fProfile = cmsOpenProfileFromMem(fRaw.data(), static_cast<cmsUInt32Number>(fRaw.size()));
    ReadInfoTags();
}

void TIEICC::LoadFromBuffer(const uint8_t* buffer, int64_t length) {
    Clear();
    // Little CMS takes sizes as 32-bit numbers; no profile comes near that.
    if (buffer == nullptr || length <= 0 || length > 0x7FFFFFFF) return;
    fRaw.assign(buffer, buffer + length);
    OpenProfile();
}

void TIEICC::Assign(const TIEICC& source) {
    if (&source == this) return;
    Clear();
    fRaw = source.fRaw;
    OpenProfile();
}

void TIEICC::LoadSRGB() {
    Clear();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb == nullptr) return;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(srgb, nullptr, &size) && size > 0) {
        fRaw.resize(size);
        if (!cmsSaveProfileToMem(srgb, fRaw.data(), &size)) fRaw.clear();
    }
    cmsCloseProfile(srgb);
    OpenProfile();
}

void TIEICC::SaveToStream(TStream& stream, bool rawOnly) const {
    if (!rawOnly) {
        const uint32_t length = static_cast<uint32_t>(fRaw.size());
        const uint8_t bytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
        stream.WriteBuffer(bytes, 4);
    }
    if (!fRaw.empty()) stream.WriteBuffer(fRaw.data(), static_cast<int64_t>(fRaw.size()));
}

void TIEICC::ReadInfoTags() {
    fCopyright.clear();
    fDescription.clear();
    const size_t length = fRaw.size();
    if (length < 132) return;  // a header of 128 bytes and the tag count
    const uint8_t* raw = fRaw.data();
    const uint32_t count = BigEndian32(raw + 128);
    if (count > 1000) return;  // also every count whose sign bit is set
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 132 + 12 * static_cast<size_t>(i);
        if (entry + 12 > length) return;
        const uint32_t signature = BigEndian32(raw + entry);
        const uint64_t offset = BigEndian32(raw + entry + 4);
        const uint64_t size = BigEndian32(raw + entry + 8);
        // The whole tag lies within the bytes, not only its start and its length.
        if (offset + size > length) return;
        const uint8_t* tag = raw + offset;
        const uint8_t* tagEnd = tag + size;
        std::string text;
        if (signature == 0x63707274 /* "cprt" */ && size < 1000) {
            text = TagText(tag + std::min<uint64_t>(8, size), tagEnd);
            if (text.size() < 1000) fCopyright = std::move(text);
        } else if (signature == 0x64657363 /* "desc" */ && size < 1000) {
            text = TagText(tag + std::min<uint64_t>(12, size), tagEnd);
            if (text.size() < 1000) fDescription = std::move(text);
        }
    }
}

bool TIEICC::Transform(TIEICC& destination, TIEColorLayout inLayout, int32_t n, void* dest, const void* src,
                       uint32_t flags, uint32_t intent, TIEColorLayout outLayout) {
    const TTransformKey key{inLayout, outLayout, intent, flags, &destination, destination.fProfile};
    if (!fKeyBuilt || !(key == fKey)) {
        // Replacing the transform is not releasing it: the profile is not applied yet.
        DropTransform();
        fKey = key;
        fKeyBuilt = true;
        const cmsUInt32Number inFormat = InputFormat(inLayout);
        const cmsUInt32Number outFormat = OutputFormat(outLayout);
        // A profile whose colour space differs from the layout's (an RGB profile on CMYK
        // pixels, say) gets no transform: Little CMS refuses the pair. The refusal is kept
        // with the key so that every row of such a picture does not try again.
        if (fProfile != nullptr && destination.fProfile != nullptr && inFormat != 0 && outFormat != 0)
            fTransform = cmsCreateTransform(static_cast<cmsHPROFILE>(fProfile), inFormat,
                                            static_cast<cmsHPROFILE>(destination.fProfile), outFormat,
                                            INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
    }
    if (fTransform == nullptr) return false;
    if (n <= 0) return true;
    if (dest == nullptr || src == nullptr) return false;

    const void* input = src;
    if (inLayout == iclCIELab) {
        // Our a and b are signed bytes; the library's are offset by 128.
        fLab.resize(3 * static_cast<size_t>(n));
        const uint8_t* s = static_cast<const uint8_t*>(src);
        for (size_t i = 0; i < fLab.size(); i += 3) {
            fLab[i] = s[i];
            fLab[i + 1] = static_cast<uint8_t>(s[i + 1] ^ 0x80);
            fLab[i + 2] = static_cast<uint8_t>(s[i + 2] ^ 0x80);
        }
        input = fLab.data();
    }
    const int channels = OutputChannels(outLayout);
    fWords.resize(static_cast<size_t>(channels) * static_cast<size_t>(n));
    cmsDoTransform(static_cast<cmsHTRANSFORM>(fTransform), input, fWords.data(), static_cast<cmsUInt32Number>(n));

    uint8_t* d = static_cast<uint8_t*>(dest);
    const uint16_t* w = fWords.data();
    if (outLayout == iclBGR) {
        for (int32_t i = 0; i < n; ++i, d += 3, w += 3) {
            d[0] = static_cast<uint8_t>(w[2] >> 8);
            d[1] = static_cast<uint8_t>(w[1] >> 8);
            d[2] = static_cast<uint8_t>(w[0] >> 8);
        }
    } else {
        for (int32_t i = 0; i < n; ++i, d += 4, w += 4)
            for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(255 - (w[c] >> 8));
    }
    return true;
}

namespace {
// The layout of a bitmap format for a transform; false for formats no transform handles.
bool LayoutOfPixelKind(TIEPixelKind kind, TIEColorLayout& layout) {
    switch (kind) {
    case ie8g: layout = iclGray; return true;
    case ie24RGB: layout = iclBGR; return true;
    case ieCMYK: layout = iclCMYKInverted; return true;
    case ieRGB48: layout = iclRGB48; return true;
    case ieCIELab: layout = iclCIELab; return true;
    default: return false;
    }
}
}  // namespace

bool TIEICC::ConvertBitmap(TIEBitmap& bitmap, TIEPixelKind targetFormat, TIEICC& destination) {
    TIEColorLayout inLayout, outLayout;
    if (!LayoutOfPixelKind(bitmap.PixelFormat(), inLayout) || !LayoutOfPixelKind(targetFormat, outLayout))
        return false;
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    if (width <= 0 || height <= 0) return false;
    // Ask for the transform before allocating: a pair that cannot be converted leaves the
    // picture as it was rather than replacing it with an unfilled one.
    if (!Transform(destination, inLayout, 0, nullptr, nullptr, 0, 0, outLayout)) return false;
    TIEBitmap converted;
    if (!converted.Allocate(width, height, targetFormat)) {
        DropTransform();
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = bitmap.GetScanline(y);
        Transform(destination, inLayout, width, converted.GetScanline(y), source, 0, 0, outLayout);
    }
    FreeTransform();
    bitmap.AssignImage(&converted);
    return true;
}

// ---- the program's CMYK profile ----

namespace {

// The compressed CMYK printer profile the program would carry. Its bytes are not ours to
// ship, so the pair is never usable and the CMYK conversions stay arithmetic.
std::span<const uint8_t> BuiltInCMYKProfile() { return {}; }

struct TCMYKProfilePair {
    std::mutex lock;  // the pair's transforms keep per-call buffers
    std::unique_ptr<TIEICC> cmyk;
    std::unique_ptr<TIEICC> srgb;
};

TCMYKProfilePair& CMYKPair() {
    static TCMYKProfilePair pair;
    return pair;
}

}  // namespace

bool EnsureCMYKProfile() {
    const std::span<const uint8_t> builtIn = BuiltInCMYKProfile();
    if (builtIn.empty()) return false;
    TCMYKProfilePair& pair = CMYKPair();
    std::lock_guard guard(pair.lock);
    if (pair.cmyk && pair.cmyk->IsValid() && pair.srgb && pair.srgb->IsValid()) return true;
    pair.cmyk = std::make_unique<TIEICC>();
    pair.cmyk->LoadFromBuffer(builtIn.data(), static_cast<int64_t>(builtIn.size()));
    if (!pair.cmyk->IsValid()) return false;
    pair.srgb = std::make_unique<TIEICC>();
    pair.srgb->LoadSRGB();
    uint8_t cmykSample[4] = {255, 255, 255, 255}, rgbSample[3] = {0, 0, 0};
    return pair.cmyk->Transform(*pair.srgb, iclCMYKInverted, 1, rgbSample, cmykSample, 0, 0, iclBGR) &&
           pair.srgb->Transform(*pair.cmyk, iclBGR, 1, cmykSample, rgbSample, 0, 0, iclCMYKInverted);
}

void FreeCMYKProfile() {
    TCMYKProfilePair& pair = CMYKPair();
    std::lock_guard guard(pair.lock);
    pair.cmyk.reset();
    pair.srgb.reset();
}

namespace {

// Four stored CMYK bytes to RGB and back: through the CMYK profile pair when it is usable,
// by arithmetic otherwise.
TBGRTriple CMYKBytesToRGB(const uint8_t* cmyk) {
    if (UseCMYKProfile && EnsureCMYKProfile()) {
        TCMYKProfilePair& pair = CMYKPair();
        std::lock_guard guard(pair.lock);
        TBGRTriple out;
        if (pair.cmyk->Transform(*pair.srgb, iclCMYKInverted, 1, &out, cmyk, 0, 0, iclBGR)) return out;
    }
    return CMYKToRGB(TCMYKQuad{cmyk[0], cmyk[1], cmyk[2], cmyk[3]});
}

void RGBToCMYKBytes(const TBGRTriple& colour, uint8_t* cmyk) {
    if (UseCMYKProfile && EnsureCMYKProfile()) {
        TCMYKProfilePair& pair = CMYKPair();
        std::lock_guard guard(pair.lock);
        if (pair.srgb->Transform(*pair.cmyk, iclBGR, 1, cmyk, &colour, 0, 0, iclCMYKInverted)) return;
    }
    const TCMYKQuad q = RGBToCMYK(colour);
    cmyk[0] = q.c, cmyk[1] = q.m, cmyk[2] = q.y, cmyk[3] = q.k;
}

}  // namespace

void CMYKToRGB(uint32_t cmyk, TBGRTriple& out) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(cmyk), static_cast<uint8_t>(cmyk >> 8),
                              static_cast<uint8_t>(cmyk >> 16), static_cast<uint8_t>(cmyk >> 24)};
    out = CMYKBytesToRGB(bytes);
}

uint32_t RGBToCMYK(uint32_t rgb) {
    const TBGRTriple colour{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)};
    uint8_t cmyk[4];
    RGBToCMYKBytes(colour, cmyk);
    return CreateCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
}

// ---- the row converter ----

namespace {

// The conversions without an input profile; CMYK goes through the profile pair when usable.
void ConvertRowArithmetic(const uint8_t* s, TIEColorLayout inLayout, uint8_t* d, int32_t n,
                          TIEColorLayout outLayout) {
    const size_t count = static_cast<size_t>(n);
    if (outLayout == iclBGR) {
        switch (inLayout) {
        case iclRGB: CopySwapRB(d, s, n); return;
        case iclBGR: std::memmove(d, s, 3 * count); return;
        case iclCMYKInverted:
            for (size_t i = 0; i < count; ++i) StoreAt(d + 3 * i, CMYKBytesToRGB(s + 4 * i));
            return;
        case iclCIELab:
            for (size_t i = 0; i < count; ++i) StoreAt(d + 3 * i, CIELabToRGB(LoadAt<TCIELabTriple>(s + 3 * i)));
            return;
        case iclRGB48:
        case iclRGB48BigEndian: {
            // The high byte of each channel: the second byte of a little-endian word, the first
            // of a big-endian one.
            const size_t high = inLayout == iclRGB48 ? 1 : 0;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* p = s + 6 * i + high;
                d[3 * i] = p[4];
                d[3 * i + 1] = p[2];
                d[3 * i + 2] = p[0];
            }
            return;
        }
        case iclYCbCr:
            for (size_t i = 0; i < count; ++i) {
                TBGRTriple c;
                YCbCrToRGB(&c, s[3 * i], s[3 * i + 1], s[3 * i + 2]);
                StoreAt(d + 3 * i, c);
            }
            return;
        default: return;
        }
    }
    if (inLayout != iclBGR) return;
    switch (outLayout) {
    case iclCMYKInverted:
        for (size_t i = 0; i < count; ++i) RGBToCMYKBytes(LoadAt<TBGRTriple>(s + 3 * i), d + 4 * i);
        return;
    case iclCIELab:
        for (size_t i = 0; i < count; ++i) StoreAt(d + 3 * i, RGBToCIELab(LoadAt<TBGRTriple>(s + 3 * i)));
        return;
    case iclGray:
        for (size_t i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(RGBToGrayLevel(LoadAt<TBGRTriple>(s + 3 * i)));
        return;
    default: return;
    }
}

}  // namespace

bool ApplyICCFor(const TIOParamsVals* params) {
    if (params != nullptr && params->ApplyICC >= 0) return params->ApplyICC != 0;
    return ApplyICCOnLoad;
}

void ConvertColorRow(const void* src, TIEColorLayout inLayout, void* dest, TIOParamsVals* params, int32_t n,
                     TIEColorLayout outLayout) {
    if (src == nullptr || dest == nullptr || n <= 0) return;
    if (params != nullptr) {
        TIEICC* source = params->INPUTICCPROFILE();
        TIEICC* fallback = params->DEFAULTINPUTICCPROFILE();
        if (fallback != nullptr && (source == nullptr || !source->IsValid())) source = fallback;
        if (source != nullptr && source->IsValid() && !source->Applied() && (ApplyICCFor(params) || source->HasTransform())) {
            TIEICC* output = params->GetOutputICCProfile();
            if (output->IsValid() && source->Transform(*output, inLayout, n, dest, src, 0, 0, outLayout)) return;
        }
    }
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dest);
    ConvertRowArithmetic(s, inLayout, d, n, outLayout);
}
