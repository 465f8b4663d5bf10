// The GIF image class: a GIF picture held as its parsed structure (header with logical
// screen and global colour table, frames with their extensions, local colour tables and
// pixel indices), read from and written to GIF streams, made from bitmaps by colour
// reduction, drawn still or animated. The stream layout lives in gif_structure.cpp, the
// pixel coders in gif_coder.cpp, colour reduction in gif_reduce.*, frame rendering in
// gif_render.cpp and the animation painter in gif_painter.*.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphic.h"

// The palette entry flag of entries that must not be matched to other entries.
inline constexpr uint8_t kPC_NOCOLLAPSE = 4;
#include "platform/colors.h"
#include "platform/exception.h"
#include "platform/geometry.h"

class TBitmap;
class TCanvas;
class TStream;
class TGIFImage;
class TGIFSubImage;
class TGIFPainter;

// Every format and usage error of the GIF image library.
class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

// The library's texts.
namespace gif_text {
inline constexpr const char* kInvalidBitsPerPixel = "Invalid Bits Per Pixel value";
inline constexpr const char* kUnsupportedClass = "Object type not supported for operation";
inline constexpr const char* kWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* kHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* kNoColorTable = "No global or local color table defined";
inline constexpr const char* kUnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* kColorTableOverflow = "Color table overflow";
inline constexpr const char* kImageExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* kInvalidSignature = "Invalid GIF signature";
inline constexpr const char* kPrematureEnd = "Premature end of data";
inline constexpr const char* kColorTableEmpty = "Color table is empty";
inline constexpr const char* kUnknownExtension = "Unknown extension type";
inline constexpr const char* kInvalidIntroducer = "Invalid extension introducer";
inline constexpr const char* kExtensionMismatch = "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* kAppExtBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* kInvalidData = "Invalid GIF data";
inline constexpr const char* kInvalidColorIndex = "Invalid color index";
inline constexpr const char* kUnknownBlock = "Unknown GIF block type";
inline constexpr const char* kInvalidTrailer = "Invalid Image trailer";
inline constexpr const char* kBitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* kColorNotInTable = "Color not in color table";
inline constexpr const char* kInvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* kBitmapNotValid = "Bitmap image is not valid";
inline constexpr const char* kUnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* kLoading = "Loading...";
inline constexpr const char* kSaving = "Saving...";
inline constexpr const char* kCopying = "Copying...";
inline constexpr const char* kConverting = "Converting...";
inline constexpr const char* kRendering = "Rendering...";
}  // namespace gif_text

// Warnings go to the image's OnGifWarning with the item that found them; the library only
// reports severity 1.
using TGIFWarning = std::function<void(TObject* sender, int32_t severity, const std::string& message)>;

// A part of a GIF stream that belongs to an image.
class TGIFItem : public TObject {
public:
    explicit TGIFItem(TGIFImage* image) : fImage(image) {}
    TGIFImage* Image() const { return fImage; }
    // 1 for GIF87a, 2 for GIF89a.
    virtual int32_t RequiredVersion() const { return 1; }
    virtual void ReportWarning(const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;

protected:
    TGIFImage* fImage;
};

// A colour table: RGB triplets, at most 256, with a sorted flag. Colours are exchanged as
// TColor values (red in the low byte).
class TGIFColorMap : public TObject {
public:
    TGIFColorMap() = default;
    ~TGIFColorMap() override = default;
    void Assign(const TGIFColorMap& source);
    void Clear();

    int32_t Count() const { return fCount; }
    int32_t Capacity() const { return fCapacity; }
    bool Optimized() const { return fSorted; }
    void SetOptimized(bool value) { fSorted = value; }
    // 0 for no colours, else the smallest b (1..8) with 2^b >= Count().
    int32_t BitsPerPixel() const { return ColorTableBits(fCount); }
    static int32_t ColorTableBits(int32_t count);

    void ReserveColors(int32_t n);
    void SaveToStream(TStream& stream) const;
    void LoadColors(TStream& stream, int32_t n);
    int32_t FindColorIndex(TColor color) const;
    int32_t AddColor(TColor color);
    TColor GetColor(int32_t index);
    TColor ColorAt(int32_t index) const;  // no checks; index < Count()
    void SetColor(int32_t index, TColor color);
    void ImportPalette(const HPALETTE& palette);
    void ImportEntries(const TPaletteEntry* entries, int32_t count);
    HPALETTE ExportPalette() const;

    virtual void ReportWarning(const std::string& message) = 0;
    virtual void SortByUsage() = 0;
    virtual void ColorsChanged() = 0;

protected:
    // Renumbers pixels and table by descending use of the colours.
    void SortPixelsByUsage(TGIFSubImage& frame, bool cleanUp);
    std::vector<uint8_t> fColors;  // 3 bytes per entry, capacity entries
    int32_t fCount = 0;
    int32_t fCapacity = 0;
    bool fSorted = false;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFImage* image) : fImage(image) {}
    void ReportWarning(const std::string& message) override;
    void SortByUsage() override;
    void ColorsChanged() override;

private:
    TGIFImage* fImage;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* frame) : fFrame(frame) {}
    void ReportWarning(const std::string& message) override;
    void SortByUsage() override;
    void ColorsChanged() override;

private:
    TGIFSubImage* fFrame;
};

// The logical screen descriptor as stored in the stream.
struct TLogicalScreenDescriptor {
    uint16_t ScreenWidth = 0;
    uint16_t ScreenHeight = 0;
    uint8_t PackedFields = 0;
    uint8_t BackgroundColorIndex = 0;
    uint8_t AspectRatio = 0;
};

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* image);
    int32_t RequiredVersion() const override;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    void AssignTo(TGIFHeader& dest) const;
    void PrepareHeaderFlags();
    void Clear();

    TLogicalScreenDescriptor& Descriptor() { return fDescriptor; }
    const TLogicalScreenDescriptor& Descriptor() const { return fDescriptor; }
    TGIFGlobalColorMap& ColorMap() { return fColorMap; }
    const TGIFGlobalColorMap& ColorMap() const { return fColorMap; }
    TColor BackgroundColor();
    int32_t BitsPerPixel() const { return fColorMap.BitsPerPixel(); }
    int32_t ColorResolution() const { return fColorMap.BitsPerPixel() - 1; }

private:
    TLogicalScreenDescriptor fDescriptor;
    TGIFGlobalColorMap fColorMap;
};

// The image descriptor of a frame as stored in the stream.
struct TImageDescriptor {
    uint8_t Separator = ',';
    uint16_t Left = 0;
    uint16_t Top = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PackedFields = 0;
};

// The kinds of extension block the reader knows.
enum class TGIFExtensionKind { Text, GraphicControl, Comment, Application, UnknownApp, NSLoop };

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* frame);
    int32_t RequiredVersion() const override { return 2; }
    virtual uint8_t ExtensionLabel() const = 0;
    virtual TGIFExtensionKind Kind() const = 0;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    TGIFSubImage* Frame() const { return fFrame; }
    // A new extension of the kind for the frame.
    static std::unique_ptr<TGIFExtension> Create(TGIFExtensionKind kind, TGIFSubImage* frame);

protected:
    virtual void WriteBodyOf(TStream& stream) = 0;
    virtual void ReadBodyOf(TStream& stream) = 0;
    TGIFSubImage* fFrame;
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    explicit TGIFGraphicControlExtension(TGIFSubImage* frame);
    ~TGIFGraphicControlExtension() override;
    uint8_t ExtensionLabel() const override { return 0xF9; }
    TGIFExtensionKind Kind() const override { return TGIFExtensionKind::GraphicControl; }

    bool Transparent() const { return (fPackedFields & 1) != 0; }
    void SetTransparent(bool value);
    uint8_t TransparentColorIndex() const { return fTransparentColorIndex; }
    void SetTransparentColorIndex(int32_t index);
    uint16_t Delay() const { return fDelayTime; }
    void SetDelay(uint16_t value) { fDelayTime = value; }
    // Bits 4-2 of the flags: 0 none, 1 leave, 2 restore background, 3 restore previous.
    int32_t Disposal() const { return (fPackedFields >> 2) & 7; }
    void SetDisposal(int32_t method) { fPackedFields = static_cast<uint8_t>((fPackedFields & ~0x1C) | ((method & 7) << 2)); }
    void LoadFromStream(TStream& stream) override;

protected:
    void WriteBodyOf(TStream& stream) override;
    void ReadBodyOf(TStream&) override {}

private:
    uint8_t fBlockSize = 4;
    uint8_t fPackedFields = 0;
    uint16_t fDelayTime = 0;
    uint8_t fTransparentColorIndex = 0;
    uint8_t fTerminator = 0;
};

class TGIFTextExtension : public TGIFExtension {
public:
    explicit TGIFTextExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}
    uint8_t ExtensionLabel() const override { return 0x01; }
    TGIFExtensionKind Kind() const override { return TGIFExtensionKind::Text; }
    std::vector<std::string> Text;
    // Block size, grid left, top, width, height, cell width, height, foreground, background.
    uint8_t BlockSize = 12;
    uint16_t Left = 0, Top = 0, GridWidth = 0, GridHeight = 0;
    uint8_t CellWidth = 0, CellHeight = 0, TextFGColorIndex = 0, TextBGColorIndex = 0;

protected:
    void WriteBodyOf(TStream& stream) override;
    void ReadBodyOf(TStream& stream) override;
};

class TGIFCommentExtension : public TGIFExtension {
public:
    explicit TGIFCommentExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}
    uint8_t ExtensionLabel() const override { return 0xFE; }
    TGIFExtensionKind Kind() const override { return TGIFExtensionKind::Comment; }
    std::vector<std::string> Text;

protected:
    void WriteBodyOf(TStream& stream) override;
    void ReadBodyOf(TStream& stream) override;
};

// Block size 11, an 8-byte application identifier and a 3-byte authentication code, then a
// body that each subclass writes.
class TGIFApplicationExtension : public TGIFExtension {
public:
    explicit TGIFApplicationExtension(TGIFSubImage* frame) : TGIFExtension(frame) {}
    uint8_t ExtensionLabel() const override { return 0xFF; }
    std::array<uint8_t, 11> Identifier{};
    // Bytes of a block longer than 11 after the identifier, written back as they were read,
    // so that the blocks after them stay where they belong.
    std::vector<uint8_t> Extra;

protected:
    void WriteBodyOf(TStream& stream) override;
    void ReadBodyOf(TStream& stream) override;
    virtual void WriteBody(TStream& stream) = 0;
    virtual void ReadBody(TStream& stream) = 0;
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    explicit TGIFUnknownAppExtension(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {}
    TGIFExtensionKind Kind() const override { return TGIFExtensionKind::UnknownApp; }
    std::vector<std::vector<uint8_t>> Blocks;

protected:
    void WriteBody(TStream& stream) override;
    void ReadBody(TStream& stream) override;
};

// The Netscape loop extension ("NETSCAPE2.0", also read under "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage* frame);
    TGIFExtensionKind Kind() const override { return TGIFExtensionKind::NSLoop; }
    uint16_t Loops = 0;

protected:
    void WriteBody(TStream& stream) override;
    void ReadBody(TStream& stream) override;
};

// The extensions in front of a frame, in stream order.
class TGIFExtensionList {
public:
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TGIFExtension* Extension(int32_t i) const { return fItems[static_cast<size_t>(i)].get(); }
    void Add(std::unique_ptr<TGIFExtension> extension) { fItems.push_back(std::move(extension)); }
    void Delete(int32_t i) { fItems.erase(fItems.begin() + i); }
    void Clear() { fItems.clear(); }
    void SaveToStream(TStream& stream);
    void LoadFromStream(TStream& stream, TGIFSubImage* parent);

private:
    std::vector<std::unique_ptr<TGIFExtension>> fItems;
};

// One frame: descriptor, local colour table, extensions and one byte per pixel.
class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* image);
    ~TGIFSubImage() override;
    TGIFSubImage(const TGIFSubImage&) = delete;
    TGIFSubImage& operator=(const TGIFSubImage&) = delete;

    int32_t RequiredVersion() const override;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    void LoadFrameFile(const std::string& fileName);
    void Assign(const TGIFSubImage& source);
    void Assign(TBitmap& source);
    // The frame's bitmap into dest.
    void AssignTo(TBitmap& dest);

    void ClearFrame();
    bool IsEmptyFrame() const;
    void AllocatePixels();
    TGIFColorMap& ActiveColorTable();
    void PrepareDescriptor();

    int32_t Left() const { return fDescriptor.Left; }
    int32_t Top() const { return fDescriptor.Top; }
    int32_t Width() const { return fDescriptor.Width; }
    int32_t Height() const { return fDescriptor.Height; }
    void SetLeft(int32_t v) { fDescriptor.Left = static_cast<uint16_t>(v); }
    void SetTop(int32_t v) { fDescriptor.Top = static_cast<uint16_t>(v); }
    void SetWidth(int32_t v) { fDescriptor.Width = static_cast<uint16_t>(v); }
    void SetHeight(int32_t v) { fDescriptor.Height = static_cast<uint16_t>(v); }
    TRect BoundsRect() const { return {Left(), Top(), Left() + Width(), Top() + Height()}; }
    bool Interlaced() const { return (fDescriptor.PackedFields & 0x40) != 0; }
    void SetInterlaced(bool v) { fDescriptor.PackedFields = static_cast<uint8_t>(v ? fDescriptor.PackedFields | 0x40 : fDescriptor.PackedFields & ~0x40); }
    TImageDescriptor& Descriptor() { return fDescriptor; }

    uint8_t* Data() { return fData.data(); }
    const uint8_t* Data() const { return fData.data(); }
    int64_t DataSize() const { return static_cast<int64_t>(fData.size()); }
    TGIFLocalColorMap& ColorMap() { return fColorMap; }
    TGIFExtensionList& Extensions() { return fExtensions; }
    bool Transparent() const { return fTransparent; }
    TGIFGraphicControlExtension* GraphicControlExtension() const { return fGCE; }

    // The frame's palette (see GetPalette of the image) and its setter.
    HPALETTE GetPalette();
    void SetPalette(const HPALETTE& palette);

    // Pixel coding.
    void DecodePixels(TStream& stream);
    void EncodePixels(TStream& stream);

    // Rendering.
    TBitmap* GetFrameBitmap();
    bool HasBitmap() const { return fBitmap != nullptr; }
    bool HasMask();
    TBitmap* Mask() const { return fMask.get(); }
    void DrawFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent);
    void StretchDrawFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent);
    TRect ScaleFrameRect(const TRect& rect) const;
    void FreeBitmap();
    void FreeMask();

private:
    friend class TGIFGraphicControlExtension;
    friend class TGIFColorMap;
    friend class TGIFImageList;
    void ConvertBitmapToFrame(TBitmap& source);
    // The transparent index when a mask is to be built with the bitmap (-1: none); the
    // mask counts as built from here on.
    int32_t TakeMaskRequest();
    std::unique_ptr<TBitmap> RenderFrame();
    std::unique_ptr<TBitmap> RenderFrameDithered();
    void MakeMask(const std::vector<uint8_t>& maskRows, bool anyTransparent);
    void ReportProgress(TProgressStage stage, int32_t percent, bool redraw, const char* message);

    std::unique_ptr<TBitmap> fBitmap;
    HPALETTE fBitmapPalette;
    std::unique_ptr<TBitmap> fMask;
    bool fNeedMask = true;
    HPALETTE fPalette;
    std::vector<uint8_t> fData;
    TGIFLocalColorMap fColorMap;
    TImageDescriptor fDescriptor;
    TGIFExtensionList fExtensions;
    bool fTransparent = false;
    TGIFGraphicControlExtension* fGCE = nullptr;
    // While the frame list reads: the pixels of the frames read so far and the stream's size,
    // against which a frame's declared size is checked before its pixels are allocated.
    int64_t* fPixelBudget = nullptr;
    int64_t fStreamSize = -1;
};

// The frames of an image in stream order.
class TGIFImageList {
public:
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TGIFSubImage* SubImage(int32_t i) const { return fItems[static_cast<size_t>(i)].get(); }
    int32_t Add(std::unique_ptr<TGIFSubImage> frame) {
        fItems.push_back(std::move(frame));
        return Count() - 1;
    }
    void Delete(int32_t i) { fItems.erase(fItems.begin() + i); }
    void Clear() { fItems.clear(); }
    void SaveToStream(TStream& stream, TGIFImage& image);
    void LoadFromStream(TStream& stream, TGIFImage& image);

private:
    std::vector<std::unique_ptr<TGIFSubImage>> fItems;
};

// PaintOptions bits.
enum TGIFDrawOption : uint16_t {
    goAsync = 1 << 0,
    goTransparent = 1 << 1,
    goAnimate = 1 << 2,
    goLoop = 1 << 3,
    goLoopContinously = 1 << 4,
    goValidateCanvas = 1 << 5,
    goDirectDraw = 1 << 6,
    goClearOnLoop = 1 << 7,
    goTile = 1 << 8,
    goDither = 1 << 9,
    goAutoDither = 1 << 10,
};
using TGIFDrawOptions = uint16_t;

// Colour reduction methods of bitmaps with more than 8 bits per pixel.
enum TColorReduction : uint8_t {
    rmNone = 0,
    rmWindows20 = 1,
    rmWindows256 = 2,
    rmWindowsGray = 3,
    rmMonochrome = 4,
    rmGrayScale = 5,
    rmNetscape = 6,
    rmQuantize = 7,
    rmQuantizeWindows = 8,
};
enum TDitherMode : uint8_t { dmNearest = 0, dmFloydSteinberg = 1 };
enum TGIFCompression : uint8_t { gcLZW = 0, gcRLE = 1 };

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    void ClearImage();
    void SetReductionDepth(int32_t bits);
    int32_t ReductionDepth() const { return fReductionDepth; }
    // source: a TBitmap or a TGIFSubImage (taken over).
    int32_t AddFrame(TBitmap& source);
    int32_t AddFrame(std::unique_ptr<TGIFSubImage> frame);
    int32_t RequiredVersion() const;
    int32_t MaxColorResolution() const;
    int32_t MaxBitsPerPixel() const;
    bool ShouldDither() const;
    void ReportWarning(TObject* sender, int32_t severity, const std::string& message);

    bool Empty() const override { return fImages.Count() == 0; }
    int32_t Width() const override { return fHeader.Descriptor().ScreenWidth; }
    int32_t Height() const override { return fHeader.Descriptor().ScreenHeight; }
    void SetWidth(int32_t value) override;
    void SetHeight(int32_t value) override;
    bool Equals(const TGraphic* other) const override { return other == this; }
    void Draw(TCanvas& canvas, const TRect& rect) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    HPALETTE GetPalette() override;
    void SetPalette(const HPALETTE& palette) override;

    // Assign: another image, a bitmap, or nothing (clears).
    void Assign(const TGIFImage* source);
    void Assign(TBitmap& source);
    // A TBitmap receives the composite bitmap.
    void AssignTo(TBitmap& dest);

    // Clipboard: the GIF stream under the "GIF Image" format, beside a bitmap.
    void SaveToClipboardFormat(std::vector<uint8_t>& gifData, TBitmap& bitmap);
    void LoadFromClipboardFormat(const std::vector<uint8_t>* gifData, TBitmap* bitmap);

    TGIFHeader& Header() { return fHeader; }
    TGIFImageList& Images() { return fImages; }
    TGIFColorMap& GlobalColorMap() { return fHeader.ColorMap(); }
    bool PaletteModified() const { return fPaletteModified; }

    TBitmap* GetCompositeBitmap();
    TBitmap* NewCompositeBitmap();
    void FreeCompositeBitmap();
    TBitmap* CompositeBitmap() const { return fBitmap.get(); }

    // Animation (gif_painter.cpp).
    TGIFPainter* StartPainter(TGIFPainter** reference, TCanvas& canvas, TGIFDrawOptions options, const TRect& rect);
    void StopOwnPainter();
    void StopAllPainters();
    TGIFPainter* OwnPainter() const { return fPainter; }
    int32_t PainterCount();

    TGIFDrawOptions PaintOptions = goAsync | goTransparent | goAnimate | goLoop | goDither | goAutoDither;
    uint8_t ReductionMethod = rmNetscape;
    uint8_t DitherKind = dmNearest;
    uint8_t CodingMethod = gcLZW;
    int32_t PainterPriority = 0;
    int32_t AnimationSpeed = 100;
    TColor BackdropColor = clNone;
    TGIFWarning OnGifWarning;
    TNotifyEvent OnAnimationStart, OnFramePaint, OnAnimationRestart, OnAnimationEnd;

    // The progress notification of the graphic, open to the image's parts.
    void DoProgress(TObject* sender, TProgressStage stage, int32_t percent, bool redraw, const char* message) {
        Progress(sender, stage, static_cast<uint8_t>(percent), redraw, TRect{}, message);
    }
    void SetPaletteModified(bool value) { fPaletteModified = value; }

private:
    friend class TGIFPainter;
    friend class TGIFGlobalColorMap;
    void DrawComposite(TCanvas& canvas, const TRect& rect, bool tile);
    // Forgets the painters that have ended.
    void ReapPainters();

    bool fDrawing = false;
    bool fGettingPalette = false;
    TGIFImageList fImages;
    TGIFHeader fHeader;
    HPALETTE fGlobalPalette;
    std::unique_ptr<TBitmap> fBitmap;
    HPALETTE fBitmapPalette;
    std::recursive_mutex fPainterLock;
    std::vector<std::unique_ptr<TGIFPainter>> fPainters;
    TGIFPainter* fPainter = nullptr;
    int32_t fReductionDepth = 8;
    bool fPaletteModified = false;
};

// Whether the screen shows a palette (8 bits or fewer); never on this platform unless set.
extern bool PaletteDisplay;
// The clipboard format name and the file extension and description of the image class.
inline constexpr const char* kGIFClipboardFormatName = "GIF Image";
inline constexpr const char* kGIFFileExtension = "GIF";
inline constexpr const char* kGIFFileDescription = "GIF Image";
