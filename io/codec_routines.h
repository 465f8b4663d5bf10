// The readers, writers and detectors of the format codecs, as the input/output component
// calls them. The codecs sit above the input/output layer, so the component cannot call them
// by name: it calls them through this table, which the codecs fill with their routines when
// the program starts (before StartUpImagePack, which copies the LZW coders into the hooks).
//
// Until a routine is registered its slot answers "not available" in the way the codec
// contract reports failure: readers and writers set the abort flag of their progress record,
// detectors answer false, counts are 0, the CCITT set-up does nothing, and the LZW slots are
// empty (a program without them cannot read or write LZW data).
//
// Routines with several switches take them as one record of named flags, so that callers
// name what they set.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "io/lzw_hooks.h"
#include "io/codec_progress.h"
#include "io/io_param_types.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;
class TIELayer;
struct TPostScriptDocument;
struct TPdfDocument;

// The layers a Photoshop file is read into or written from; the list owns them.
using TIELayerList = std::vector<std::unique_ptr<TIELayer>>;

struct TTiffReadFlags {
    bool ExifThumbnail = false;    // refuse pages above 400 pixels, fill the buffer with 0 first
    bool IgnoreAlpha = false;      // make no alpha mask
    bool RelativeOffsets = false;  // file offsets count from the stream position at entry
    bool ParamsOnly = false;       // fill the parameters, decode no pixels
};
enum class TTiffWriteMode { NewFile, InsertPage };

struct TGifReadFlags {
    bool ParamsOnly = false;
    bool IgnoreTransparency = false;
    // An animation read frame after frame in one pass: the header is read as always, then
    // the blocks from offset ResumeAt on (0: right after the header), counting frames from
    // there. The walk stops right behind the wanted frame, where the next read resumes;
    // frameCount then counts the frames walked, and the file's comments and image count are
    // left to the read that walked the whole file.
    bool StopAfterFrame = false;
    int64_t ResumeAt = 0;
    // A frame read into an animation's composition (ComposedPixels >= 0): the pixels of the
    // frames composed before it, and what their data can decode to (GifLzwMostPixels). The
    // frame is refused before it is decoded when all of them together would hold more than
    // that and its own data can, and more than kFreePixels.
    int64_t ComposedPixels = -1;
    int64_t ComposedDataPixels = 0;
};
struct TBmpReadFlags {
    bool ParamsOnly = false;
    bool NoFileHeader = false;  // the stream starts at the information header
    bool IgnoreAlpha = false;
};
struct TIcoReadFlags {
    bool ParamsOnly = false;
    bool IgnoreAlpha = false;
};
struct TTgaReadFlags {
    bool ParamsOnly = false;
    bool IgnoreAlpha = false;
};

// The "not available" answers.
struct TCodecNotAvailable {
    static void Reader(TCodecProgress& progress) { progress.Abort(); }

    static void DecodeTiffStream(TIEBitmap*, TStream&, int32_t& pageCount, TTiffReadFlags, std::unique_ptr<TIEMask>&,
                                 TCodecProgress& progress, TIOParamsVals*) {
        pageCount = 0;
        Reader(progress);
    }
    static int32_t EncodeTiffStream(TStream&, TTiffWriteMode, TIEBitmap*, TCodecProgress& progress, TIOParamsVals&) {
        Reader(progress);
        return 0;
    }
    static void DecodeGifStream(TStream&, TIEBitmap*, int32_t& frameCount, TIOParamsVals&, TCodecProgress& progress,
                                TGifReadFlags, std::unique_ptr<TIEMask>&) {
        frameCount = 0;
        Reader(progress);
    }
    static int32_t DeleteGifFrame(const std::string&, int32_t, bool) { return 0; }
    static void DecodePcxStream(TStream&, TIEBitmap*, TIOParamsVals&, int64_t, TCodecProgress& progress, bool) {
        Reader(progress);
    }
    static void DecodeWithFlag(TStream&, TIEBitmap*, TIOParamsVals&, TCodecProgress& progress, bool) {
        Reader(progress);
    }
    static void Encode(TStream&, TIEBitmap*, TIOParamsVals&, TCodecProgress& progress) { Reader(progress); }
    static void DecodeBmpStream(TStream&, TIEBitmap*, int64_t, TIOParamsVals&, TCodecProgress& progress, TBmpReadFlags,
                                std::unique_ptr<TIEMask>&) {
        Reader(progress);
    }
    static void EncodeBmpStream(TStream&, TIEBitmap*, TIOParamsVals&, TCodecProgress& progress, bool) {
        Reader(progress);
    }
    static void DecodeIcoStream(TStream&, TIEBitmap*, TIOParamsVals&, TCodecProgress& progress, TIcoReadFlags,
                                std::unique_ptr<TIEMask>&) {
        Reader(progress);
    }
    static void EncodeIcoStream(TStream&, TIEBitmap*, TIOParamsVals&, TCodecProgress& progress,
                                std::span<const TIOIcoSize>, std::span<const int32_t>) {
        Reader(progress);
    }
    static void DecodeTgaStream(TStream&, TIEBitmap*, TIOParamsVals&, TCodecProgress& progress, TTgaReadFlags,
                                std::unique_ptr<TIEMask>&) {
        Reader(progress);
    }
    static void EncodeTgaStream(TStream&, TIEBitmap*, TIOParamsVals&, TCodecProgress& progress, const TIEMask*) {
        Reader(progress);
    }
    static void EncodeWbmpStream(TStream&, TIEBitmap*, TCodecProgress& progress) { Reader(progress); }
    static void DecodePsdStream(TStream&, TIEBitmap*, TIOParamsVals&, TCodecProgress& progress, bool, TIELayerList*) {
        Reader(progress);
    }
    static void EncodePsdStream(TStream&, TIOParamsVals&, TCodecProgress& progress, TIELayerList&, TIEBitmap*) {
        Reader(progress);
    }
    static void DecodeDicomStream(TStream&, TIOParamsVals&, TIEBitmap*, bool, TCodecProgress& progress) {
        Reader(progress);
    }
    static void DecodeCameraRawStream(TStream&, TIEBitmap*, TIOParamsVals&, bool, TCodecProgress& progress) {
        Reader(progress);
    }
    static bool ReadRawEmbeddedPreview(TStream&, TIOParamsVals&) { return false; }
    static void EndPostScriptDocument(std::unique_ptr<TPostScriptDocument>&, TStream&) {}
    static void EndPdfDocument(std::unique_ptr<TPdfDocument>&, TStream&, TIOParamsVals&) {}
    static bool Detect(TStream&) { return false; }
    static int32_t Count(TStream&) { return 0; }
    static void Nothing() {}
};

struct TCodecRoutines {
    // TIFF. DecodeTiffStream takes no parameters (nil) in page-count mode.
    void (*DecodeTiffStream)(TIEBitmap* bitmap, TStream& stream, int32_t& pageCount, TTiffReadFlags flags,
                             std::unique_ptr<TIEMask>& mask, TCodecProgress& progress,
                             TIOParamsVals* params) = TCodecNotAvailable::DecodeTiffStream;
    int32_t (*EncodeTiffStream)(TStream& stream, TTiffWriteMode mode, TIEBitmap* bitmap, TCodecProgress& progress,
                                TIOParamsVals& params) = TCodecNotAvailable::EncodeTiffStream;
    int32_t (*GetTiffPageCount)(TStream& stream) = TCodecNotAvailable::Count;
    bool (*IsTiffStream)(TStream& stream) = TCodecNotAvailable::Detect;
    bool (*IsRawTiffStream)(TStream& stream) = TCodecNotAvailable::Detect;

    // GIF
    void (*DecodeGifStream)(TStream& stream, TIEBitmap* bitmap, int32_t& frameCount, TIOParamsVals& params,
                            TCodecProgress& progress, TGifReadFlags flags,
                            std::unique_ptr<TIEMask>& mask) = TCodecNotAvailable::DecodeGifStream;
    void (*EncodeGifStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params,
                            TCodecProgress& progress) = TCodecNotAvailable::Encode;
    int32_t (*DeleteGifFrame)(const std::string& fileName, int32_t frameIndex,
                              bool save) = TCodecNotAvailable::DeleteGifFrame;

    // PCX and DCX
    void (*DecodePcxStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, int64_t blockSize,
                            TCodecProgress& progress, bool paramsOnly) = TCodecNotAvailable::DecodePcxStream;
    void (*EncodePcxStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params,
                            TCodecProgress& progress) = TCodecNotAvailable::Encode;
    void (*DecodeDcxStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                            bool paramsOnly) = TCodecNotAvailable::DecodeWithFlag;
    void (*InsertDcxPage)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params,
                          TCodecProgress& progress) = TCodecNotAvailable::Encode;
    int32_t (*GetDcxPageCount)(TStream& stream) = TCodecNotAvailable::Count;
    bool (*IsDcxStream)(TStream& stream) = TCodecNotAvailable::Detect;

    // BMP
    void (*DecodeBmpStream)(TStream& stream, TIEBitmap* bitmap, int64_t blockSize, TIOParamsVals& params,
                            TCodecProgress& progress, TBmpReadFlags flags,
                            std::unique_ptr<TIEMask>& mask) = TCodecNotAvailable::DecodeBmpStream;
    void (*EncodeBmpStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                            bool writeAlpha) = TCodecNotAvailable::EncodeBmpStream;

    // Icons and cursors
    void (*DecodeIcoStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                            TIcoReadFlags flags, std::unique_ptr<TIEMask>& mask) = TCodecNotAvailable::DecodeIcoStream;
    void (*DecodeCurStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                            TIcoReadFlags flags, std::unique_ptr<TIEMask>& mask) = TCodecNotAvailable::DecodeIcoStream;
    void (*EncodeIcoStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                            std::span<const TIOIcoSize> sizes,
                            std::span<const int32_t> bitCounts) = TCodecNotAvailable::EncodeIcoStream;
    int32_t (*GetIcoImageCount)(TStream& stream) = TCodecNotAvailable::Count;
    bool (*IsIcoStream)(TStream& stream) = TCodecNotAvailable::Detect;
    bool (*IsCurStream)(TStream& stream) = TCodecNotAvailable::Detect;

    // Targa
    void (*DecodeTgaStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                            TTgaReadFlags flags, std::unique_ptr<TIEMask>& mask) = TCodecNotAvailable::DecodeTgaStream;
    void (*EncodeTgaStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                            const TIEMask* alphaMask) = TCodecNotAvailable::EncodeTgaStream;
    bool (*IsTgaStream)(TStream& stream) = TCodecNotAvailable::Detect;

    // PBM, PGM, PPM and WBMP
    void (*DecodePxmStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                            bool paramsOnly) = TCodecNotAvailable::DecodeWithFlag;
    void (*EncodePxmStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params,
                            TCodecProgress& progress) = TCodecNotAvailable::Encode;
    bool (*IsPxmStream)(TStream& stream) = TCodecNotAvailable::Detect;
    void (*DecodeWbmpStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                             bool paramsOnly) = TCodecNotAvailable::DecodeWithFlag;
    void (*EncodeWbmpStream)(TStream& stream, TIEBitmap* bitmap,
                             TCodecProgress& progress) = TCodecNotAvailable::EncodeWbmpStream;

    // Photoshop. A nil bitmap reads the parameters only.
    void (*DecodePsdStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                            bool loadLayers, TIELayerList* layerList) = TCodecNotAvailable::DecodePsdStream;
    void (*EncodePsdStream)(TStream& stream, TIOParamsVals& params, TCodecProgress& progress, TIELayerList& layerList,
                            TIEBitmap* mergedBitmap) = TCodecNotAvailable::EncodePsdStream;
    bool (*IsPsdStream)(TStream& stream) = TCodecNotAvailable::Detect;

    // DICOM
    void (*DecodeDicomStream)(TStream& stream, TIOParamsVals& params, TIEBitmap* bitmap, bool countOnly,
                              TCodecProgress& progress) = TCodecNotAvailable::DecodeDicomStream;
    bool (*IsDicomStream)(TStream& stream) = TCodecNotAvailable::Detect;

    // Camera RAW and raw pixel data
    void (*DecodeCameraRawStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, bool paramsOnly,
                                  TCodecProgress& progress) = TCodecNotAvailable::DecodeCameraRawStream;
    bool (*IsCameraRawStream)(TStream& stream) = TCodecNotAvailable::Detect;
    bool (*ReadRawEmbeddedPreview)(TStream& stream, TIOParamsVals& params) = TCodecNotAvailable::ReadRawEmbeddedPreview;
    void (*DecodeRawPixelStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params,
                                 TCodecProgress& progress) = TCodecNotAvailable::Encode;

    // Metafile detection
    bool (*IsWmfStream)(TStream& stream) = TCodecNotAvailable::Detect;
    bool (*IsEmfStream)(TStream& stream) = TCodecNotAvailable::Detect;

    // PostScript and PDF. The End routines do nothing for a nil document and free it otherwise.
    void (*EncodePostScriptStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params,
                                   TCodecProgress& progress) = TCodecNotAvailable::Encode;
    void (*EndPostScriptDocument)(std::unique_ptr<TPostScriptDocument>& document,
                                  TStream& stream) = TCodecNotAvailable::EndPostScriptDocument;
    void (*EncodePdfStream)(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params,
                            TCodecProgress& progress) = TCodecNotAvailable::Encode;
    void (*EndPdfDocument)(std::unique_ptr<TPdfDocument>& document, TStream& stream,
                           TIOParamsVals& params) = TCodecNotAvailable::EndPdfDocument;

    // CCITT fax code trees, built at the image library's start-up and freed at its shut-down.
    void (*InitCcittCodeTrees)() = TCodecNotAvailable::Nothing;
    void (*FreeCcittCodeTrees)() = TCodecNotAvailable::Nothing;

    // The LZW coders; empty until registered.
    TGifLzwDecompressProc GifLzwDecompress = nullptr;
    TGifLzwCompressProc GifLzwCompress = nullptr;
    TTiffLzwDecompressProc TiffLzwDecompress = nullptr;
    TTiffLzwCompressProc TiffLzwCompress = nullptr;
};

// The table every caller goes through; the codecs fill it before the image library starts.
inline TCodecRoutines& CodecRoutines() {
    static TCodecRoutines routines;
    return routines;
}
