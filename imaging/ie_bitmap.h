// TIEBitmap: the picture every reader, writer and processing routine works on, held in one
// memory block (or row fragments), in a temporary file one row at a time, or in a VCL
// bitmap. Rows are reached only through GetScanline (row 0 is the top row) or PinScanline.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imaging/file_buffer.h"
#include "imaging/ie_types.h"
#include "platform/colors.h"
#include "platform/object.h"

class QPainter;
class TBitmap;
class TStream;
struct TIERenderMaps;
struct TIERenderRowsArgs;
struct TRect;
enum TResampleFilter : uint8_t;
enum TRenderOperation : uint8_t;
class TIEDibbitmap;
class TIEMask;

// Test hook and process-wide default: when not -1, every new TIEBitmap takes this as its
// FileThreshold instead of the one computed from the physical memory. -1 at start-up.
extern int64_t DefaultFileThreshold;

// Test hook: when not -1, the largest pixel block a single allocation may take, so that the
// row-fragment path can be exercised without exhausting memory. -1 at start-up.
extern int64_t MaxPixelBlockSize;

// n bytes from the heap below 1 MiB, zero-filled pages from 1 MiB on; nullptr when memory
// cannot be had (never throws). Release with FreeMemOrGlobal.
void* AllocMemOrGlobal(int64_t n);
void FreeMemOrGlobal(void* block);

// The common surface of TIEBitmap and TIEDibbitmap.
class TIEBaseBitmap : public TObject {
public:
    TIEDataAccess Access() const { return fAccess; }
    void SetAccess(TIEDataAccess value) { fAccess = value; }

    virtual uint8_t* GetScanline(int32_t row) = 0;
    virtual int32_t GetBitCount() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetWidth() = 0;
    virtual TIEPixelKind GetPixelFormat() = 0;
    virtual int32_t GetRowLen() = 0;
    virtual TBGRTriple GetPaletteColor(int32_t index) = 0;
    virtual void SetPaletteColor(int32_t index, const TBGRTriple& colour) = 0;
    virtual int32_t GetPaletteLength() = 0;
    virtual bool Allocate(int32_t width, int32_t height, TIEPixelKind format) = 0;
    virtual void Assign(TObject* source) = 0;
    virtual void CopyPaletteTo(TIEBaseBitmap* dest) = 0;

protected:
    TIEDataAccess fAccess = AccessReadWrite;
};

// Sets a picture's Access for the life of the scope and restores it afterwards, also when
// an exception passes: copies make the source read-only and the target write-only.
class TIEAccessScope {
public:
    TIEAccessScope(TIEBaseBitmap& bitmap, TIEDataAccess access) : fBitmap(bitmap), fSaved(bitmap.Access()) {
        bitmap.SetAccess(access);
    }
    ~TIEAccessScope() { fBitmap.SetAccess(fSaved); }
    TIEAccessScope(const TIEAccessScope&) = delete;
    TIEAccessScope& operator=(const TIEAccessScope&) = delete;

private:
    TIEBaseBitmap& fBitmap;
    TIEDataAccess fSaved;
};

class TIEBitmap : public TIEBaseBitmap {
public:
    // An empty picture: ieNoPixels, Location ieInTempFile (the size rule picks memory or
    // file at allocation), FileThreshold from the physical memory or DefaultFileThreshold.
    TIEBitmap();
    // TIEBitmap() followed by Allocate.
    TIEBitmap(int32_t width, int32_t height, TIEPixelKind format);
    ~TIEBitmap() override;
    TIEBitmap(const TIEBitmap&) = delete;
    TIEBitmap& operator=(const TIEBitmap&) = delete;

    // An alpha channel: IsAlpha, ie8g of the given size filled with 255 (Full), in location
    // (ieTBitmap becomes ieInMemory).
    static std::unique_ptr<TIEBitmap> CreateAlpha(int32_t width, int32_t height, TIEStorageKind location);

    // ---- storage and allocation ----

    // Rebuilds the storage for the size and format unless neither changed and
    // ForceReallocate is off. Never throws: false leaves an empty picture (Width and Height
    // 0), e.g. for sizes whose row length does not fit 32 bits or formats a VCL bitmap
    // cannot hold.
    bool Allocate(int32_t width, int32_t height, TIEPixelKind format) override;
    // Frees pixels, palette, file, VCL bitmap, fragments; the alpha channel too when
    // withAlpha. PixelFormat and Location keep their values.
    void FreeImage(bool withAlpha);
    bool IsEmpty() const { return fWidth == 0 || fHeight == 0 || fRowLength == 0 || fBitCount == 0; }

    // Address of row (0 the top row). In ieInTempFile the row is read into a buffer (per
    // Access) and the address is valid until the next GetScanline, PinScanline or
    // UnmapAllRows of this picture; writes reach the file when the row is released. A row
    // that cannot be read or written back in full throws EInOutError (EReadError or
    // EWriteError). Elsewhere the address stays valid until the storage changes.
    uint8_t* GetScanline(int32_t row) override {
        if (fPixels) return fPixels + static_cast<int64_t>(fRowLength) * (fHeight - 1 - row);
        return GetScanlineSlow(row);
    }
    // A row address that stays valid until UnpinScanline(row) or UnmapAllRows, so that two
    // rows of one file-backed picture can be used at once.
    uint8_t* PinScanline(int32_t row);
    void UnpinScanline(int32_t row);
    // Releases every mapped row (writing back per the access of each mapping).
    void UnmapAllRows();

    int32_t GetWidth() override { return fLocation == ieTBitmap ? SyncedField(fWidth) : fWidth; }
    int32_t GetHeight() override { return fLocation == ieTBitmap ? SyncedField(fHeight) : fHeight; }
    int32_t GetBitCount() override { return fLocation == ieTBitmap ? SyncedField(fBitCount) : fBitCount; }
    int32_t GetChannelCount() { return fLocation == ieTBitmap ? SyncedField(fChannelCount) : fChannelCount; }
    int32_t GetRowLen() override { return fLocation == ieTBitmap ? SyncedField(fRowLength) : fRowLength; }
    TIEPixelKind GetPixelFormat() override {
        if (fLocation == ieTBitmap) SyncFromTBitmap();
        return fPixelFormat;
    }
    int32_t Width() { return GetWidth(); }
    int32_t Height() { return GetHeight(); }
    int32_t BitCount() { return GetBitCount(); }
    int32_t ChannelCount() { return GetChannelCount(); }
    int32_t RowLength() { return GetRowLen(); }
    TIEPixelKind PixelFormat() { return GetPixelFormat(); }

    // Hands every storage field to dest (freed first), which also takes this picture's file
    // store and pinned rows; this picture is left empty with its Location and IsAlpha.
    void MoveStorageTo(TIEBitmap& dest);

    TIEStorageKind Location() const { return fLocation; }
    // Where this picture's size rule puts pixels of size bytes, from its present Location.
    TIEStorageKind LocationFor(int64_t size) const;
    // Moves the pixels to another storage kind (the size rule may again pick memory or
    // file). When the new storage cannot be had the picture keeps its old storage.
    void SetLocation(TIEStorageKind kind);
    int32_t RowAlignment() const { return fRowAlignment; }
    // Re-lays an ieInMemory picture with rows aligned to bits; others keep their alignment.
    void SetBitAlignment(int32_t bits);
    // Resize keeping the top-left part (and the alpha channel's); new pixels are undefined.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);

    // ---- the VCL bitmap location ----

    // Moves the picture into a VCL bitmap and returns it (owned by this picture unless it
    // wraps the caller's); nullptr when the format cannot live in one (ie32f, ieCMYK,
    // ieRGB48, ieCIELab), the picture then staying where it was.
    TBitmap* GetVclBitmap();
    // Works on the caller's bitmap in place; the bitmap is never freed here.
    void EncapsulateTBitmap(TBitmap* bitmap, bool freeFirst);
    // Works on the caller's block of height bottom-up rows of CalcRowLength bytes; never freed here.
    void EncapsulateMemory(void* data, int32_t width, int32_t height, TIEPixelKind format, bool freeFirst);
    // Takes size and kind from the VCL bitmap after it was changed from outside.
    void SyncFromTBitmap();
    void BuildScanlineCache();
    void FreeScanlineCache();

    // Total physical memory in bytes (available memory when available).
    static uint64_t GetPhysicalMemory(bool available);

    // ---- fields exposed as properties ----

    bool Full() const { return fFull; }
    void SetFull(bool value) { fFull = value; }
    bool IsAlpha() const { return fIsAlpha; }
    void SetIsAlpha(bool value) { fIsAlpha = value; }
    bool WrapsVclBitmap() const { return fWrapsVclBitmap; }
    bool WrapsMemory() const { return fWrapsMemory; }
    int64_t FileThreshold() const { return fFileThreshold; }
    void SetFileThreshold(int64_t value) { fFileThreshold = value; }
    uint8_t DitherMode() const { return fDitherMode; }
    void SetDitherMode(uint8_t value) { fDitherMode = value; }
    int32_t QuantizeColors() const { return fQuantizeColors; }
    void SetQuantizeColors(int32_t value) { fQuantizeColors = value; }
    // 0 the heap, 1 zero-filled global memory, 2 heap below 1 MiB else global memory.
    uint8_t Allocator() const { return fAllocator; }
    void SetAllocator(uint8_t value) { fAllocator = value; }
    bool ForceReallocate() const { return fForceReallocate; }
    void SetForceReallocate(bool value) { fForceReallocate = value; }
    int32_t UndoTag() const { return fUndoTag; }
    void SetUndoTag(int32_t value) { fUndoTag = value; }
    double DisplayBlack() const { return fDisplayBlack; }
    void SetDisplayBlack(double value) { fDisplayBlack = value; }
    double DisplayWhite() const { return fDisplayWhite; }
    void SetDisplayWhite(double value) { fDisplayWhite = value; }
    int32_t ChannelOffset(int index) const { return fChannelOffsets[index & 3]; }
    void SetChannelOffset(int index, int32_t value) { fChannelOffsets[index & 3] = value; }
    uint8_t UseChannelOffsets() const { return fUseChannelOffsets; }
    void SetUseChannelOffsets(uint8_t value) { fUseChannelOffsets = value; }
    int32_t DisplayContrast() const { return fDisplayContrast; }
    void SetDisplayContrast(int32_t value) { fDisplayContrast = value; }
    int32_t FragmentCount() const { return fFragmentCount; }
    int32_t RowsPerFragment() const { return fRowsPerFragment; }
    // The temporary-file store of this picture; never null.
    TIEFileBuffer& FileStore() { return *fFileStore; }
    // The palette entries (PaletteLength of them), nullptr without a palette.
    TBGRTriple* Palette() { return fPalette.empty() ? nullptr : fPalette.data(); }

    // ---- alpha channel ----

    // The alpha channel, created fully opaque on first use; nullptr for an alpha channel.
    TIEBitmap* GetAlphaChannel();
    TIEBitmap* AlphaChannel() { return GetAlphaChannel(); }
    bool HasAlphaChannel() const { return fAlphaChannel != nullptr; }
    // Takes alpha as the alpha channel (marked IsAlpha); the previous one is freed.
    void ReplaceAlphaChannel(std::unique_ptr<TIEBitmap> alpha);
    // Gives up the alpha channel to the caller (nullptr when there is none).
    std::unique_ptr<TIEBitmap> DetachAlphaChannel();
    // Frees the alpha channel; with merge an ie24RGB picture is first blended onto
    // background by the alpha (255 keeps a pixel, 0 gives the background).
    void RemoveAlphaChannel(bool merge, TColor background);
    uint8_t GetAlphaPixel(int32_t x, int32_t y);
    void SetAlphaPixel(int32_t x, int32_t y, uint8_t value);

    // ---- fill ----

    void Fill(double value);
    void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double value);

    // ---- single pixels (x the column, y the row; no range checks) ----

    uint8_t GetPixel8(int32_t x, int32_t y) { return GetScanline(y)[x]; }
    void SetPixel8(int32_t x, int32_t y, uint8_t value);
    uint16_t GetPixel16(int32_t x, int32_t y);
    void SetPixel16(int32_t x, int32_t y, uint16_t value);
    float GetPixel32f(int32_t x, int32_t y);
    void SetPixel32f(int32_t x, int32_t y, float value);
    uint32_t GetPixel32(int32_t x, int32_t y);
    void SetPixel32(int32_t x, int32_t y, uint32_t value);
    TBGRTriple GetPixel24(int32_t x, int32_t y) { return *PixelAddress24(x, y); }
    void SetPixel24(int32_t x, int32_t y, const TBGRTriple& value) { *PixelAddress24(x, y) = value; }
    TBGRTriple* PixelAddress24(int32_t x, int32_t y) {
        return reinterpret_cast<TBGRTriple*>(GetScanline(y) + static_cast<int64_t>(x) * 3);
    }
    TRGB48Triple GetPixel48(int32_t x, int32_t y);
    void SetPixel48(int32_t x, int32_t y, const TRGB48Triple& value);
    // The pixel as blue, green, red whatever the format (black for ieNoPixels).
    TBGRTriple GetPixelAsRGB(int32_t x, int32_t y);

    // ---- palette ----

    // Entry index; black when index is outside the palette.
    TBGRTriple GetPaletteColor(int32_t index) override;
    void SetPaletteColor(int32_t index, const TBGRTriple& colour) override;
    int32_t GetPaletteLength() override { return static_cast<int32_t>(fPalette.size()); }
    int32_t PaletteLength() { return GetPaletteLength(); }
    // Passes the palette to the VCL bitmap of an ieTBitmap picture.
    void UpdateTBitmapPalette();

    // ---- whole-picture tests ----

    // Full becomes true when every pixel byte (row padding excluded) is 255.
    void SyncFullFlag();
    bool IsAllZero();
    bool IsGrayscale();

    // ---- copies ----

    // A copy of a TIEBitmap source: size, format, Full, row alignment, pixels, alpha channel,
    // palette and DitherMode. A nullptr or other source is ignored.
    void Assign(TObject* source) override;
    // Assign of a source that is given up: where this picture would hold the source's pixels
    // in plain memory just as the source does, it takes the source's storage over instead of
    // copying it, and the source is left empty; any other pair is copied.
    void AssignTaking(TIEBitmap& source);
    // Gives dest (a TIEBitmap) a copy of this palette.
    void CopyPaletteTo(TIEBaseBitmap* dest) override;

    // ---- conversion and copying ----

    // Fills this picture, already allocated at source's size in its own format, with
    // source's picture converted pixel by pixel, and gives it a copy of source's alpha
    // channel (or none). source itself never changes. Nothing happens when the sizes differ,
    // when source has no pixels or when this picture lives in a VCL bitmap.
    void CopyConvertFrom(TIEBitmap* source);
    // Changes the pixel format keeping the picture and its alpha channel. When the new
    // storage cannot be had the picture stays as it was. In the VCL bitmap location only
    // 1 bit to 24 bits, 24 bits to 1 bit and 24 bits to 8-bit gray convert the bitmap.
    void ConvertToPixelFormat(TIEPixelKind kind);
    // ConvertToPixelFormat unless kind is the current format.
    void SetPixelFormat(TIEPixelKind kind);
    // Like Assign, but keeps this picture's alpha channel (fitted to the new size), its row
    // alignment and its DitherMode, and clears Full. An empty source changes nothing.
    void AssignImage(TIEBitmap* source);
    // Copies a rectangle of this picture to dest at dstX, dstY, clipped to both pictures:
    // ie1g to ie1g bit runs, ie1g to ie24RGB black and white, equal formats whole pixels;
    // other pairs copy nothing.
    void CopyRectTo(TIEBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                    int32_t height);
    // Over the same clipped rectangle, each alpha value of dest becomes the larger of its own
    // and this picture's (both alpha channels are created when missing).
    void MergeAlphaRectMax(TIEBitmap* dest, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY, int32_t width,
                           int32_t height);
    // Copies the picture into a VCL bitmap. ieCMYK, ieRGB48 and ieCIELab throw Exception
    // ("CMYK to TBitmap not supported", "RGB48 to TBitmap not supported", "CIELab to TBitmap
    // not supported").
    void CopyToTBitmap(TBitmap* dest);
    // Takes the picture of a VCL bitmap; the caller's bitmap is never changed.
    void CopyFromTBitmap(TBitmap* source);
    // A 1-bit mask becomes ie1g and an 8-bit one ie8g, with the mask's Full; nullptr fills
    // the picture with 255.
    void CopyFromMask(TIEMask* mask);
    // ie1g and ie8g give a mask of their depth, ie24RGB an 8-bit mask of gray level div 4;
    // the mask's box is computed from its pixels. Other formats leave the mask alone.
    void CopyToMask(TIEMask* mask);
    // Takes the picture of a 1, 8 or 24-bit DIB bitmap; other depths change nothing.
    void CopyFromDibbitmap(TIEDibbitmap* source);
    // Canvas resize: the picture keeps its size and is placed by the alignments (0 left or
    // top, 1 centred, 2 right or bottom); new pixels take value, new alpha alphaValue.
    void Resize(int32_t newWidth, int32_t newHeight, double value, int32_t alphaValue, int32_t horizontalAlign,
                int32_t verticalAlign);
    // The steps of Resize: before the size changes, moves the part that stays to the top
    // left; after it, fills the new area and moves the old picture to its place.
    void ResizeShift(int32_t newWidth, int32_t newHeight, double value, int32_t horizontalAlign, int32_t verticalAlign);
    void ResizeFill(int32_t oldWidth, int32_t oldHeight, double value, int32_t horizontalAlign, int32_t verticalAlign);
    // Moves the rectangle x1..x2, y1..y2 (inclusive) to dstX, dstY (clipped) and fills the
    // rectangle it leaves with value.
    void MoveRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t dstX, int32_t dstY, double value);

    // ---- raw stream (raw_stream.cpp) ----

    // The whole picture as one private record that starts with "TIEBITMAPRAW": palette,
    // size, format, Full, QuantizeColors, the rendering settings, row alignment, the rows
    // with their padding and the alpha channel. Writes it at the stream's position and
    // returns the bytes written; a short write throws EWriteError.
    int64_t SaveToStream(TStream& stream);
    // The same record into buffer, which must hold RawStreamSize() bytes.
    int64_t SaveToStream(uint8_t* buffer);
    // Bytes of the record SaveToStream writes for this picture as it stands.
    int64_t RawStreamSize();
    // Reads a record from the stream's position (or from buffer). Every field is checked
    // against the data that follow: a wrong tag, an unknown version, a bad palette count,
    // pixel format, alignment, flag or size, a record cut short, or a picture that cannot
    // be allocated returns false with this picture unchanged.
    [[nodiscard]] bool LoadFromStream(TStream& stream);
    [[nodiscard]] bool LoadFromStream(std::span<const uint8_t> buffer);

    // ---- rendering (render.cpp) ----

    // Draws the picture scaled to width x height at x, y of a Qt paint device. Without a
    // filter each target pixel takes the nearest source pixel (the row renderers below,
    // value window and colour transform included); with one the picture is resampled first
    // and drawn in strips. A gamma above 0 and other than 1 is applied to 24-bit results.
    // Nothing is drawn for an empty picture or target size.
    void RenderToCanvas(QPainter& canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                        TResampleFilter filter, double gamma);
    // RenderToCanvas at the picture's own size, without filter or gamma.
    void DrawToCanvas(QPainter& canvas, int32_t x, int32_t y);
    // Draws the source rectangle into the destination rectangle of dest (an ie24RGB or
    // ie32bgrx picture; other formats are left alone), clipped to both pictures, scaled to
    // the nearest pixel or, with a filter, resampled first (ie1g and ie24RGB sources). The
    // source pixel is combined with the destination by operation and blended with
    // transparency (0..255) and, with useAlpha, the source's alpha channel. updateRect (right
    // and bottom inside) limits the rows and columns drawn; maps, when given, supply and
    // receive the index maps (kept for the next call when freeMaps is false). With
    // reuseRows a row that maps to the same source row as the one before is copied from it.
    void RenderToTIEBitmap(TIEBitmap* dest, TIERenderMaps* maps, const TRect* updateRect, int32_t dstX, int32_t dstY,
                           int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                           int32_t srcHeight, bool useAlpha, bool reuseRows, int32_t transparency,
                           TResampleFilter filter, bool freeMaps, TRenderOperation operation);
    // The same into a VCL bitmap (pf24bit or pf32bit), worked on in place.
    void RenderToTBitmap(TBitmap* dest, TIERenderMaps* maps, const TRect* updateRect, int32_t dstX, int32_t dstY,
                         int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                         int32_t srcHeight, bool useAlpha, bool reuseRows, int32_t transparency,
                         TResampleFilter filter, bool freeMaps, TRenderOperation operation);
    // The short forms: alpha on, no row reuse, maps of their own, the whole destination.
    void DrawToTBitmap(TBitmap* dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight, int32_t srcX,
                       int32_t srcY, int32_t srcWidth, int32_t srcHeight, int32_t transparency,
                       TResampleFilter filter, TRenderOperation operation);
    void DrawToTIEBitmap(TIEBitmap* dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                         int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, int32_t transparency,
                         TResampleFilter filter, TRenderOperation operation);
    // Copies the source rectangle scaled into dest's rectangle (an ie24RGB dest), with the
    // alpha: the source's mapped alpha values capped at alphaValue, or alphaValue itself when
    // the source has no partial alpha. With a filter and a size change the rectangle is
    // resampled first.
    void StretchRectTo(TIEBitmap* dest, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight,
                       int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, TResampleFilter filter,
                       uint8_t alphaValue);

    // The row renderers: one plain and one alpha-blending member per pixel format. Each
    // draws the rows args.FirstRow .. args.LastRow, columns args.FirstColumn ..
    // args.LastColumn of the target from this picture through the index maps.
    virtual void RenderRows24(const TIERenderRowsArgs& args);
    virtual void RenderRows24Alpha(const TIERenderRowsArgs& args);
    virtual void RenderRows32RGB(const TIERenderRowsArgs& args);
    virtual void RenderRows32RGBAlpha(const TIERenderRowsArgs& args);
    virtual void RenderRows1g(const TIERenderRowsArgs& args);
    virtual void RenderRows1gAlpha(const TIERenderRowsArgs& args);
    virtual void RenderRows8g(const TIERenderRowsArgs& args);
    virtual void RenderRows8gAlpha(const TIERenderRowsArgs& args);
    virtual void RenderRows8p(const TIERenderRowsArgs& args);
    virtual void RenderRows8pAlpha(const TIERenderRowsArgs& args);
    virtual void RenderRows16g(const TIERenderRowsArgs& args);
    virtual void RenderRows16gAlpha(const TIERenderRowsArgs& args);
    virtual void RenderRows32f(const TIERenderRowsArgs& args);
    virtual void RenderRows32fAlpha(const TIERenderRowsArgs& args);
    virtual void RenderRowsCMYK(const TIERenderRowsArgs& args);
    virtual void RenderRowsCMYKAlpha(const TIERenderRowsArgs& args);
    virtual void RenderRowsCIELab(const TIERenderRowsArgs& args);
    virtual void RenderRowsCIELabAlpha(const TIERenderRowsArgs& args);
    virtual void RenderRows48(const TIERenderRowsArgs& args);
    virtual void RenderRows48Alpha(const TIERenderRowsArgs& args);

private:
    // The pixel converters of CopyConvertFrom and ConvertToPixelFormat.
    friend struct TIEConversion;

public:

private:
    uint8_t* GetScanlineSlow(int32_t row);
    int32_t SyncedField(const int32_t& field) {
        SyncFromTBitmap();
        return field;
    }
    bool AllocateStorage();
    bool AllocateVclStorage(int64_t size);
    bool AllocAligned(int64_t size);
    void FreePixelBlock();
    bool AllocateFragments();
    void FreeFragments();
    bool AllocateTempFile(int64_t size);
    bool SetFormatFields(TIEPixelKind format);
    void ReleaseFileRow();
    void ResizeTo(int32_t width, int32_t height);
    // The whole-picture copies: src's size and pixel format with storage for them in this
    // picture's location (false, and nothing changed, when a VCL bitmap cannot hold src's
    // format; false with an empty picture when no storage is had), then src's rows.
    bool TakeLayoutOf(TIEBitmap& src, bool withAlpha, bool withRowAlignment);
    void CopyPixelsOf(TIEBitmap& src);
    // Rows of source into dest (both allocated), the smaller row length of each; a 16-bit
    // gray source going into 8-bit gray rows (the VCL location holds ie16gray as ie8g)
    // keeps the high byte of each word instead of the raw bytes.
    static void CopyRows(TIEBitmap& dest, TIEBitmap& source);

    std::unique_ptr<TIEFileBuffer> fFileStore;
    uint8_t* fFileRow = nullptr;  // row buffer of the last GetScanline in ieInTempFile
    int32_t fFileRowIndex = -1;
    TIEDataAccess fFileRowAccess = AccessNone;
    std::vector<TBGRTriple> fPalette;
    std::unique_ptr<TIEBitmap> fAlphaChannel;
    uint8_t* fPixels = nullptr;      // first row address base, 64-byte aligned; only for one in-memory block
    uint8_t* fPixelBlock = nullptr;  // as allocated
    TBitmap* fVclBitmap = nullptr;
    std::unique_ptr<TBitmap> fOwnedVclBitmap;
    std::vector<uint8_t*> fVclScanlines;
    struct TPinnedRows {
        std::vector<uint8_t*> buffers;
        std::vector<int32_t> rows;
    };
    std::unique_ptr<TPinnedRows> fPinned;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int32_t fBitCount = 0;
    int32_t fChannelCount = 0;
    int32_t fRowLength = 0;
    TIEPixelKind fPixelFormat = ieNoPixels;
    bool fIsAlpha = false;
    TIEStorageKind fLocation = ieInTempFile;
    bool fFull = false;
    bool fWrapsVclBitmap = false;
    bool fWrapsMemory = false;
    int64_t fFileThreshold = 0;
    uint8_t fDitherMode = 1;
    int32_t fQuantizeColors = 256;
    double fDisplayBlack = 0;
    double fDisplayWhite = 0;
    int32_t fChannelOffsets[4] = {0, 0, 0, 0};
    uint8_t fUseChannelOffsets = 0;
    int32_t fDisplayContrast = 0;
    int32_t fRowAlignment = 32;
    uint8_t fAllocator = 2;
    bool fForceReallocate = true;
    int32_t fUndoTag = 0;
    int32_t fFragmentCount = 0;
    int32_t fRowsPerFragment = 0;
    std::vector<uint8_t*> fFragments;
};
