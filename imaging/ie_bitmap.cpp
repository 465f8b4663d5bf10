// TIEBitmap: storage, allocation, row access and relocation, plus the whole-picture copy.
#include "imaging/ie_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "imaging/vcl_storage.h"
#include "platform/big_block.h"
#include "platform/exception.h"
#include "platform/sysinfo.h"
#include "platform/vcl_bitmap.h"

// Size in bytes above which a picture in memory goes to a temporary file; -1 lets the constructor
// derive it from physical memory. It is read at construction, so a later change does not reach
// existing pictures.
int64_t DefaultFileThreshold = -1;
// Upper limit in bytes for one block of pixel memory, tested by BlockAllowed; any negative value
// means no limit.
int64_t MaxPixelBlockSize = -1;

namespace {
constexpr int64_t kGlobalMemoryFrom = 1048576;    // AllocMemOrGlobal takes zeroed pages from here on
constexpr int64_t kMinFragmentBytes = 10485760;   // fragments below 10 MiB are not worth it after the first try
constexpr int64_t kThresholdWithoutMemoryInfo = 33554432;

bool BlockAllowed(int64_t size) { return size >= 0 && (MaxPixelBlockSize < 0 || size <= MaxPixelBlockSize); }

// Returns nullptr both for a refused size and for a failed allocation, so callers treat the two
// alike.
void* ZeroedBlock(int64_t size) {
    if (!BlockAllowed(size)) return nullptr;
    return std::calloc(1, static_cast<size_t>(size));
}

// nullptr means that a VCL bitmap may hold the format; otherwise the text becomes the exception
// thrown in AllocateVclStorage.
const char* VclRefusalMessage(TIEPixelKind kind) {
    switch (kind) {
    case ie32f: return "ie32f pixel format not allowed when Location=ieTBitmap";
    case ieCMYK: return "ieCMYK pixel format not allowed when Location=ieTBitmap";
    case ieRGB48: return "ieRGB48 pixel format not allowed when Location=ieTBitmap";
    case ieCIELab: return "ieCIELab pixel format not allowed when Location=ieTBitmap";
    default: return nullptr;
    }
}

// Entry i has to be the gray level i. A table with no entries passes too, so an 8-bit bitmap
// without a palette is taken as gray.
bool IsGrayColorTable(const TBitmap& bitmap) {
    for (int32_t i = 0; i < bitmap.PaletteLength(); ++i) {
        const TPaletteEntry e = bitmap.PaletteEntry(i);
        if (e.peRed != i || e.peGreen != i || e.peBlue != i) return false;
    }
    return true;
}

// An 8-bit alpha channel counts as ie8g whatever its colour table says, because its bytes are
// levels and not palette indexes.
TIEPixelKind KindOfVclBitmap(const TBitmap& bitmap, bool isAlpha) {
    switch (bitmap.PixelFormat()) {
    case pf1bit: return ie1g;
    case pf8bit: return isAlpha || IsGrayColorTable(bitmap) ? ie8g : ie8p;
    case pf32bit: return ie32bgrx;
    default: return ie24RGB;
    }
}

}  // namespace

// pfCustom stands for a format that a VCL bitmap cannot hold; TakeLayoutOf tests for it before it
// touches the target.
TPixelFormat VclFormatOf(TIEPixelKind kind) {
    switch (kind) {
    case ie1g: return pf1bit;
    case ie8p:
    case ie8g:
    case ie16gray: return pf8bit;  // 16-bit gray is held as 8-bit gray
    case ie24RGB: return pf24bit;
    case ie32bgrx: return pf32bit;
    default: return pfCustom;
    }
}

void SetGrayColorTable(TBitmap& bitmap) {
    TPaletteEntry entries[256];
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        entries[i] = TPaletteEntry{v, v, v, 0};
    }
    bitmap.SetPaletteEntries(0, 256, entries);
}


// Below 1 MiB the block comes from malloc and its contents are undefined; larger requests, and
// small ones that malloc fails, get zeroed memory. A request for 0 bytes is raised to 1, so
// nullptr means refusal or failure.
void* AllocMemOrGlobal(int64_t n) {
    if (n < 0) return nullptr;
    if (n < kGlobalMemoryFrom) {
        if (void* p = std::malloc(static_cast<size_t>(n > 0 ? n : 1))) return p;
    }
    return ZeroedBlock(n > 0 ? n : 1);
}

void FreeMemOrGlobal(void* block) { std::free(block); }

// ---------------------------------------------------------------------------------------
// Construction

TIEBitmap::TIEBitmap() : fFileStore(std::make_unique<TIEFileBuffer>()), fPinned(std::make_unique<TPinnedRows>()) {
    const uint64_t total = GetPhysicalMemory(false);
    // A picture may take about three quarters of physical memory before it moves to a file: 13 GiB
    // of memory gives a threshold of about 10 GiB. If the memory size is unknown, 32 MiB is used.
    fFileThreshold = total == 0 ? kThresholdWithoutMemoryInfo : static_cast<int64_t>(static_cast<long double>(total) / 1.3L);
    if (DefaultFileThreshold != -1) fFileThreshold = DefaultFileThreshold;
}

TIEBitmap::TIEBitmap(int32_t width, int32_t height, TIEPixelKind format) : TIEBitmap() { Allocate(width, height, format); }

TIEBitmap::~TIEBitmap() { FreeImage(true); }

uint64_t TIEBitmap::GetPhysicalMemory(bool available) { return PhysicalMemory(available); }

// An alpha channel is not kept in a VCL bitmap; that location is replaced by plain memory. It
// starts at 255 throughout. If the allocation fails, the returned object is still not null but
// holds no pixels.
std::unique_ptr<TIEBitmap> TIEBitmap::CreateAlpha(int32_t width, int32_t height, TIEStorageKind location) {
    auto alpha = std::make_unique<TIEBitmap>();
    alpha->fIsAlpha = true;
    alpha->fLocation = location == ieTBitmap ? ieInMemory : location;
    if (alpha->Allocate(width, height, ie8g)) alpha->Fill(255);
    return alpha;
}

// ---------------------------------------------------------------------------------------
// Allocation

bool TIEBitmap::Allocate(int32_t width, int32_t height, TIEPixelKind format) {
    // A request that matches the present picture keeps its storage and its pixels. Methods that
    // make the storage outdated set fForceReallocate to get past this test.
    if (!fForceReallocate && width == fWidth && height == fHeight && format == fPixelFormat) return true;
    const bool keepVclBitmap = fWrapsVclBitmap && fLocation == ieTBitmap;
    if (keepVclBitmap) {
        // The caller's bitmap is reused at the new size; only the alpha channel goes.
        fAlphaChannel.reset();
        fPalette.clear();
    } else {
        FreeImage(true);
    }
    fWidth = width;
    fHeight = height;
    fPixelFormat = format;
    const bool ok = AllocateStorage();
    if (!ok) {
        if (!keepVclBitmap) FreeImage(true);
        fPalette.clear();
        fWidth = fHeight = 0;
        fRowLength = 0;
        fPixelFormat = format;
    }
    fForceReallocate = false;
    return ok;
}

// Derives depth, channel count and row length from the format and fWidth, so fWidth must be set
// beforehand. At 24 bits a width of 800,000,000 needs 2,400,000,000 bytes per row, more than a
// 32-bit length can express, and is refused.
bool TIEBitmap::SetFormatFields(TIEPixelKind format) {
    fPixelFormat = format;
    fBitCount = BitsOfPixelKind(format);
    fChannelCount = ChannelsOfPixelKind(format);
    const int64_t rowLength = CalcRowLength(fWidth, fBitCount, fRowAlignment);
    // Rows must stay addressable with 32-bit lengths; larger requests are refused rather
    // than wrapped into a short row.
    if (rowLength <= 0 || rowLength > std::numeric_limits<int32_t>::max()) {
        fRowLength = 0;
        return false;
    }
    fRowLength = static_cast<int32_t>(rowLength);
    return true;
}

// Expects fWidth, fHeight and fPixelFormat to be set and older storage to be released. The
// location actually used may differ from the one asked for, so fLocation has to be read again
// afterwards.
bool TIEBitmap::AllocateStorage() {
    if (fWidth <= 0 || fHeight <= 0 || fPixelFormat == ieNoPixels || fPixelFormat >= IEPixelKindCount) return false;
    if (fPixelFormat == ie8p) {
        try {
            fPalette.assign(256, TBGRTriple{});
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (!SetFormatFields(fPixelFormat)) return false;
    // Multiplied in 64 bits: 40,000 bytes by 60,000 rows is 2,400,000,000, which would overflow a
    // 32-bit product.
    const int64_t size = static_cast<int64_t>(fRowLength) * fHeight;

    fLocation = LocationFor(size);

    // A failing file falls back to memory. Memory means one aligned block first, then fragments,
    // and at last the file. A VCL bitmap has no fallback, because whoever asked for it needs that
    // very object.
    if (fLocation == ieInTempFile && !AllocateTempFile(size)) fLocation = ieInMemory;
    if (fLocation == ieInMemory && !AllocAligned(size) && !AllocateFragments()) {
        fLocation = ieInTempFile;
        if (!AllocateTempFile(size)) return false;
    }
    if (fLocation == ieTBitmap && !AllocateVclStorage(size)) return false;
    fFull = false;
    return true;
}

// Uses the bitmap already attached, if there is one, and otherwise creates one that the picture
// owns. A total of 0 means that the memory size is unknown, and the size test is skipped.
bool TIEBitmap::AllocateVclStorage(int64_t size) {
    const uint64_t total = GetPhysicalMemory(false);
    if (total != 0 && static_cast<uint64_t>(size) > total) return false;
    try {
        if (const char* refusal = VclRefusalMessage(fPixelFormat)) throw Exception(refusal);
        if (!fVclBitmap) {
            fOwnedVclBitmap = std::make_unique<TBitmap>();
            fVclBitmap = fOwnedVclBitmap.get();
        }
        // Shrunk to a single pixel first, so that the change of format has next to nothing to
        // convert or allocate.
        fVclBitmap->SetSize(1, 1);
        fVclBitmap->SetPixelFormat(pfDevice);
        fVclBitmap->SetPixelFormat(VclFormatOf(fPixelFormat));
        // This switches fPixelFormat itself to ie8g, so the gray colour table below is set for
        // 16-bit pictures as well.
        if (fPixelFormat == ie16gray) SetFormatFields(ie8g);
        fVclBitmap->SetSize(fWidth, fHeight);
        if (fPixelFormat == ie8g) SetGrayColorTable(*fVclBitmap);
        // The bitmap lays out its own rows, so its row length replaces the one calculated from
        // fRowAlignment.
        fRowLength = fVclBitmap->RowLength();
        BuildScanlineCache();
        UpdateTBitmapPalette();  // the bitmap shows the (blank) palette of an indexed picture
        return true;
    } catch (const std::exception&) {
        // The refusal texts and a failing bitmap end here: allocation reports by its result.
        return false;
    }
}

// Allocates one block and places fPixels at the first 64-byte boundary inside it. fAllocator
// chooses between unzeroed memory (0), zeroed memory (1) and AllocMemOrGlobal, so callers cannot
// count on cleared pixels.
bool TIEBitmap::AllocAligned(int64_t size) {
    const int64_t total = size + 128;
    if (!BlockAllowed(total)) return false;
    void* block = nullptr;
    switch (fAllocator) {
    case 0: block = std::malloc(static_cast<size_t>(total)); break;
    case 1: block = ZeroedBlock(total); break;
    default: block = AllocMemOrGlobal(total); break;
    }
    if (!block) return false;
    // Large pictures are filled row after row right after they are allocated.
    AdviseHugePages(block, static_cast<size_t>(total));
    fPixelBlock = static_cast<uint8_t*>(block);
    const auto address = reinterpret_cast<uintptr_t>(block);
    // With an address that is 16 past a boundary the shift is 48; on a boundary the outer
    // remainder turns 64 into 0. The shift is at most 63, well within the 128 extra bytes.
    // fPixelBlock keeps the original address, the one that free needs.
    fPixels = fPixelBlock + ((64 - address % 64) % 64);
    return true;
}

// Memory handed in through EncapsulateMemory belongs to the caller and is merely forgotten here.
void TIEBitmap::FreePixelBlock() {
    if (!fWrapsMemory) std::free(fPixelBlock);
    fPixelBlock = nullptr;
    fPixels = nullptr;
}

// Splits the rows over several smaller blocks when one large block cannot be had. It starts with 4
// fragments and doubles their number after each failure. With 1000 rows of 1,000,000 bytes the
// fragments hold 250, 125, 63, 32 and 16 rows; at 128 fragments, 8 rows are below 10 MiB and the
// search ends.
bool TIEBitmap::AllocateFragments() {
    FreeFragments();
    int64_t count = 4;
    for (;;) {
        // Rounded up so that the fragments together cover every row; the last ones may have rows
        // to spare.
        const int64_t rowsPerFragment = (fHeight + count - 1) / count;
        const int64_t fragmentBytes = rowsPerFragment * fRowLength;
        if (fragmentBytes < kMinFragmentBytes && count > 4) return false;
        bool all = true;
        try {
            // Reserved before the first block is allocated, so push_back below cannot throw and
            // lose a block that is not yet in the list.
            fFragments.reserve(static_cast<size_t>(count));
            for (int64_t i = 0; i < count; ++i) {
                auto* block = static_cast<uint8_t*>(ZeroedBlock(fragmentBytes));
                if (!block) {
                    all = false;
                    break;
                }
                fFragments.push_back(block);
            }
        } catch (const std::bad_alloc&) {
            all = false;
        }
        if (all) {
            fFragmentCount = static_cast<int32_t>(count);
            fRowsPerFragment = static_cast<int32_t>(rowsPerFragment);
            return true;
        }
        // Gives back the fragments obtained in this round, so that the next round can use their
        // memory.
        FreeFragments();
        count *= 2;
        if (count >= fHeight) return false;
    }
}

void TIEBitmap::FreeFragments() {
    for (uint8_t* block : fFragments) std::free(block);
    fFragments.clear();
    fFragments.shrink_to_fit();
    fFragmentCount = 0;
    fRowsPerFragment = 0;
}

bool TIEBitmap::AllocateTempFile(int64_t size) { return fFileStore->AllocateFile("IMG", size); }

// Releases storage of every kind, whichever is in use. Format, location, alignment and the alpha
// mark survive, and Allocate relies on that when it calls this before building new storage.
// Without withAlpha the alpha channel stays attached.
void TIEBitmap::FreeImage(bool withAlpha) {
    if (withAlpha) fAlphaChannel.reset();
    fPalette.clear();
    fPalette.shrink_to_fit();
    // The file goes, so its mapped rows are dropped rather than written back.
    fFileRow = nullptr;
    fFileRowIndex = -1;
    fPinned->buffers.clear();
    fPinned->rows.clear();
    fFileStore->FreeFile();
    FreePixelBlock();
    if (!fWrapsVclBitmap) fOwnedVclBitmap.reset();
    fVclBitmap = nullptr;
    FreeScanlineCache();
    FreeFragments();
    fWidth = fHeight = fRowLength = fBitCount = fChannelCount = 0;
    fFull = false;
    // Reset last, because the steps above still read the wrap flags; with fWrapsMemory cleared too
    // soon, FreePixelBlock would free the caller's memory.
    fWrapsVclBitmap = false;
    fWrapsMemory = false;
}

// ---------------------------------------------------------------------------------------
// Row access

uint8_t* TIEBitmap::GetScanlineSlow(int32_t row) {
    if (row < 0) return nullptr;
    // For a VCL bitmap fHeight may be out of date, so its upper bound is tested further down,
    // after the cache has been brought up to date.
    if (fLocation != ieTBitmap && row >= fHeight) return nullptr;
    switch (fLocation) {
    case ieInMemory:
        if (fFragmentCount == 0) return nullptr;
        // With 125 rows per fragment, row 260 is row 10 of fragment 2.
        return fFragments[static_cast<size_t>(row / fRowsPerFragment)] +
               static_cast<int64_t>(row % fRowsPerFragment) * fRowLength;
    case ieInTempFile: {
        if (!fFileStore->IsAllocated()) return nullptr;
        // Unmapping a row that may have been written and mapping it again with the same
        // access gives the same bytes: keep the buffer instead of a write and a read.
        if (fFileRow && fFileRowIndex == row && fFileRowAccess == fAccess && (fAccess & AccessWrite)) return fFileRow;
        ReleaseFileRow();
        fFileRow = fFileStore->Map(fAccess, static_cast<int64_t>(row) * fRowLength, fRowLength);
        fFileRowIndex = row;
        fFileRowAccess = fAccess;
        return fFileRow;
    }
    case ieTBitmap:
        if (!fVclBitmap) return nullptr;
        // A bitmap resized or reformatted from outside has new rows: never hand out stale ones.
        if (static_cast<int32_t>(fVclScanlines.size()) != fVclBitmap->Height() ||
            (!fVclScanlines.empty() && fVclScanlines[0] != fVclBitmap->ScanLine(0)))
            SyncFromTBitmap();
        if (row >= static_cast<int32_t>(fVclScanlines.size())) return nullptr;
        return fVclScanlines[static_cast<size_t>(row)];
    }
    return nullptr;
}

// The members forget the buffer before Unmap is called, so an exception from there cannot lead to
// the same buffer being unmapped twice.
void TIEBitmap::ReleaseFileRow() {
    if (!fFileRow) return;
    uint8_t* buffer = fFileRow;
    fFileRow = nullptr;
    fFileRowIndex = -1;
    fFileStore->Unmap(buffer);
}

// Keeps a row valid while other rows are requested. Outside a file this is a plain GetScanline; in
// a file each pin maps a buffer of its own, which UnpinScanline or UnmapAllRows has to give back.
uint8_t* TIEBitmap::PinScanline(int32_t row) {
    if (fLocation != ieInTempFile) return GetScanline(row);
    if (row < 0 || row >= fHeight || !fFileStore->IsAllocated()) return nullptr;
    // The current row may be the one being pinned; releasing it first lets its changes reach the
    // file before the row is mapped again.
    ReleaseFileRow();
    uint8_t* buffer = fFileStore->Map(fAccess, static_cast<int64_t>(row) * fRowLength, fRowLength);
    try {
        fPinned->buffers.push_back(buffer);
        fPinned->rows.push_back(row);
    } catch (...) {
        // buffers and rows are parallel lists and must keep equal length; if the second push_back
        // throws, the entry from the first is taken back.
        if (fPinned->buffers.size() > fPinned->rows.size()) fPinned->buffers.pop_back();
        fFileStore->Unmap(buffer);
        throw;
    }
    return buffer;
}

// A row that is not pinned is ignored. A row pinned twice has two entries, and each call releases
// the earliest one left.
void TIEBitmap::UnpinScanline(int32_t row) {
    if (fLocation != ieInTempFile) return;
    auto& rows = fPinned->rows;
    const auto it = std::find(rows.begin(), rows.end(), row);
    if (it == rows.end()) return;
    const auto index = it - rows.begin();
    uint8_t* buffer = fPinned->buffers[static_cast<size_t>(index)];
    rows.erase(it);
    fPinned->buffers.erase(fPinned->buffers.begin() + index);
    fFileStore->Unmap(buffer);
}

// Releases the current row and all pinned ones, after which pointers to file rows are no longer
// valid. Each entry leaves the lists before its buffer is unmapped.
void TIEBitmap::UnmapAllRows() {
    ReleaseFileRow();
    while (!fPinned->buffers.empty()) {
        uint8_t* buffer = fPinned->buffers.back();
        fPinned->buffers.pop_back();
        fPinned->rows.pop_back();
        fFileStore->Unmap(buffer);
    }
}

// ---------------------------------------------------------------------------------------
// Moving and re-laying storage

void TIEBitmap::MoveStorageTo(TIEBitmap& dest) {
    if (&dest == this) return;
    // The replacements come first: should they fail, nothing has moved yet.
    auto newFileStore = std::make_unique<TIEFileBuffer>();
    auto newPinned = std::make_unique<TPinnedRows>();
    dest.FreeImage(true);
    dest.fWidth = fWidth;
    dest.fHeight = fHeight;
    dest.fBitCount = fBitCount;
    dest.fChannelCount = fChannelCount;
    dest.fRowLength = fRowLength;
    dest.fPixelFormat = fPixelFormat;
    dest.fPalette = std::move(fPalette);
    dest.fAlphaChannel = std::move(fAlphaChannel);
    dest.fIsAlpha = fIsAlpha;
    dest.fPixels = fPixels;
    dest.fPixelBlock = fPixelBlock;
    dest.fVclBitmap = fVclBitmap;
    dest.fOwnedVclBitmap = std::move(fOwnedVclBitmap);
    dest.fVclScanlines = std::move(fVclScanlines);
    dest.fLocation = fLocation;
    dest.fFull = fFull;
    dest.fWrapsVclBitmap = fWrapsVclBitmap;
    dest.fWrapsMemory = fWrapsMemory;
    dest.fFragments = std::move(fFragments);
    dest.fFragmentCount = fFragmentCount;
    dest.fRowsPerFragment = fRowsPerFragment;
    dest.fFileRow = fFileRow;
    dest.fFileRowIndex = fFileRowIndex;
    dest.fFileRowAccess = fFileRowAccess;
    dest.fFileStore = std::move(fFileStore);
    dest.fPinned = std::move(fPinned);
    dest.fDitherMode = fDitherMode;
    dest.fRowAlignment = fRowAlignment;
    dest.fAllocator = fAllocator;

    // Row access and FreeImage use both objects without a null test, so a picture must have them
    // even when it is empty.
    fFileStore = std::move(newFileStore);
    fPinned = std::move(newPinned);
    fPalette.clear();
    fVclScanlines.clear();
    fFragments.clear();
    // dest owns the block now; a pointer left behind would make this picture's destructor free it
    // a second time.
    fPixels = fPixelBlock = nullptr;
    fVclBitmap = nullptr;
    fFileRow = nullptr;
    fFileRowIndex = -1;
    fWidth = fHeight = fBitCount = fChannelCount = fRowLength = 0;
    fFragmentCount = fRowsPerFragment = 0;
    fPixelFormat = ieNoPixels;
    fFull = false;
    fWrapsVclBitmap = fWrapsMemory = false;
    fForceReallocate = true;
}

// Parks the old storage in a temporary picture, allocates storage of the new kind and copies the
// rows across; the old storage goes when parked is destroyed. LocationFor may still change memory
// to file or file to memory by size, so the result can differ from kind. An empty picture just
// notes the new location.
void TIEBitmap::SetLocation(TIEStorageKind kind) {
    if (kind == fLocation) return;
    fForceReallocate = true;
    TIEBitmap parked;
    MoveStorageTo(parked);
    fLocation = kind;
    if (!parked.IsEmpty()) {
        if (!Allocate(parked.fWidth, parked.fHeight, parked.fPixelFormat)) {
            // No storage of the new kind: the picture stays where it was rather than vanish.
            parked.MoveStorageTo(*this);
            fForceReallocate = true;
            return;
        }
        CopyRows(*this, parked);
        // Allocate has left a blank palette, so the colours must come back after it. The size test
        // skips formats that have no palette.
        if (!parked.fPalette.empty() && fPalette.size() == parked.fPalette.size()) fPalette = parked.fPalette;
        UpdateTBitmapPalette();
        fFull = parked.fFull;
    }
    fIsAlpha = parked.fIsAlpha;
    // The alpha channel waited in parked, because Allocate drops the one attached to this picture.
    fAlphaChannel = std::move(parked.fAlphaChannel);
}

// For a picture in memory the rows are laid out again: the old storage is parked, new storage is
// allocated with the new alignment, and CopyRows transfers as many bytes as both row lengths have
// in common.
void TIEBitmap::SetBitAlignment(int32_t bits) {
    if (bits == fRowAlignment) return;
    fForceReallocate = true;
    if (fLocation != ieInMemory) return;
    const int32_t oldAlignment = fRowAlignment;
    TIEBitmap parked;
    MoveStorageTo(parked);
    fRowAlignment = bits;
    if (!parked.IsEmpty()) {
        if (!Allocate(parked.fWidth, parked.fHeight, parked.fPixelFormat)) {
            // Brings back the old storage together with the row length that belongs to it; a new
            // alignment over old rows would give wrong row addresses.
            parked.MoveStorageTo(*this);
            fRowAlignment = oldAlignment;
            fForceReallocate = true;
            return;
        }
        CopyRows(*this, parked);
        fPalette = std::move(parked.fPalette);
        fFull = parked.fFull;
    }
    fAlphaChannel = std::move(parked.fAlphaChannel);
}

void TIEBitmap::SetWidth(int32_t width) {
    if (width == GetWidth()) return;
    ResizeTo(width, fHeight);
}

void TIEBitmap::SetHeight(int32_t height) {
    if (height == GetHeight()) return;
    ResizeTo(fWidth, height);
}

// Keeps the pixels that the old and new sizes share, counted from the top left corner. The alpha
// channel is resized first through its own setters, so that both pictures end up with the same
// size.
void TIEBitmap::ResizeTo(int32_t width, int32_t height) {
    if (fAlphaChannel) {
        if (width != fWidth) fAlphaChannel->SetWidth(width);
        if (height != fHeight) fAlphaChannel->SetHeight(height);
    }
    if (fLocation == ieTBitmap) {
        if (!fVclBitmap) {
            fOwnedVclBitmap = std::make_unique<TBitmap>();
            fVclBitmap = fOwnedVclBitmap.get();
            fWrapsVclBitmap = false;
        }
        fVclBitmap->SetSize(width, height);
        fWidth = fVclBitmap->Width();
        fHeight = fVclBitmap->Height();
        fRowLength = fVclBitmap->RowLength();
        BuildScanlineCache();
        return;
    }
    // Only a picture with a format and both sides holds pixels worth keeping.
    const bool hasPixels = fPixelFormat != ieNoPixels && (width != fWidth ? fHeight > 0 : fWidth > 0);
    if (!hasPixels) {
        fWidth = width;
        fHeight = height;
        return;
    }
    TIEBitmap parked;
    MoveStorageTo(parked);
    if (Allocate(width, height, parked.fPixelFormat)) {
        CopyRows(*this, parked);
        // An indexed picture keeps its colours: new storage starts with a blank palette.
        if (!parked.fPalette.empty() && fPalette.size() == parked.fPalette.size()) fPalette = parked.fPalette;
    }
    // Taken back after Allocate, which would have dropped it, and also when Allocate fails.
    fAlphaChannel = std::move(parked.fAlphaChannel);
    fFull = false;
}

// ---------------------------------------------------------------------------------------
// The VCL bitmap location

TBitmap* TIEBitmap::GetVclBitmap() {
    SetLocation(ieTBitmap);
    return fVclBitmap;
}

// Makes the picture work directly on the given bitmap, without a copy. A bitmap from outside still
// belongs to the caller and must outlive its use here. With nullptr the picture is just emptied.
void TIEBitmap::EncapsulateTBitmap(TBitmap* bitmap, bool freeFirst) {
    // Wrapping the bitmap this picture already owns keeps owning it.
    std::unique_ptr<TBitmap> own;
    // Ownership is taken out before FreeImage, which would otherwise destroy the very bitmap that
    // is about to be wrapped.
    if (bitmap && bitmap == fOwnedVclBitmap.get()) own = std::move(fOwnedVclBitmap);
    // Without freeFirst the alpha channel stays; the old pixels go either way, so that no
    // row address of the old storage survives.
    FreeImage(freeFirst);
    if (!bitmap) return;
    fWidth = bitmap->Width();
    fHeight = bitmap->Height();
    switch (bitmap->PixelFormat()) {
    case pf1bit: fPixelFormat = ie1g; break;
    case pf24bit: fPixelFormat = ie24RGB; break;
    case pf32bit: fPixelFormat = ie32bgrx; break;
    default: break;  // the next SyncFromTBitmap settles the kind
    }
    fBitCount = BitsOfPixelKind(fPixelFormat);
    fChannelCount = ChannelsOfPixelKind(fPixelFormat);
    fRowLength = bitmap->RowLength();
    fLocation = ieTBitmap;
    fVclBitmap = bitmap;
    fOwnedVclBitmap = std::move(own);
    // Set for a bitmap from outside. Allocate reads it to reuse that bitmap instead of replacing
    // it.
    fWrapsVclBitmap = fOwnedVclBitmap == nullptr;
    BuildScanlineCache();
}

// Makes the picture work on the caller's buffer, which it does not free. The buffer must hold
// height rows of the length that SetFormatFields calculates from fRowAlignment. With bad sides or
// an unusable row length the picture ends up empty.
void TIEBitmap::EncapsulateMemory(void* data, int32_t width, int32_t height, TIEPixelKind format, bool freeFirst) {
    FreeImage(freeFirst);
    if (!data) return;
    fWidth = width;
    fHeight = height;
    if (width <= 0 || height <= 0 || !SetFormatFields(format)) {
        fWidth = fHeight = 0;
        return;
    }
    fLocation = ieInMemory;
    fWrapsMemory = true;
    fPixelBlock = static_cast<uint8_t*>(data);
    // The rows start exactly at data; the 64-byte shift of AllocAligned is not applied to a
    // foreign buffer.
    fPixels = fPixelBlock;
}

// Takes over whatever was changed on the VCL bitmap from outside: size, format, row addresses and
// palette. The bitmap leads here, and the members of the picture follow it.
void TIEBitmap::SyncFromTBitmap() {
    if (!fVclBitmap) return;
    const TIEPixelKind kind = KindOfVclBitmap(*fVclBitmap, fIsAlpha);
    const int32_t width = fVclBitmap->Width();
    const int32_t height = fVclBitmap->Height();
    if (width != fWidth || height != fHeight || kind != fPixelFormat || fRowLength != fVclBitmap->RowLength()) {
        fWidth = width;
        fHeight = height;
        fPixelFormat = kind;
        fBitCount = BitsOfPixelKind(kind);
        fChannelCount = ChannelsOfPixelKind(kind);
        fRowLength = fVclBitmap->RowLength();
        if (fAlphaChannel && (fAlphaChannel->fWidth != width || fAlphaChannel->fHeight != height))
            fAlphaChannel->Allocate(width, height, ie8g);
        BuildScanlineCache();
    }
    // The rows can move in memory while size and format stay the same, so the address of the first
    // row is compared as well.
    if (height > 0 && (fVclScanlines.empty() || fVclScanlines[0] != fVclBitmap->ScanLine(0))) BuildScanlineCache();
    if (kind == ie8p) {
        // Taken straight into the palette: writing each entry back to the bitmap would
        // fire its change event 256 times on every size query.
        const int32_t n = fVclBitmap->PaletteLength();
        // At least 256 entries, so that any 8-bit index finds one even when the bitmap's own table
        // is shorter.
        fPalette.resize(static_cast<size_t>(std::max(n, 256)));
        for (int32_t i = 0; i < n; ++i) {
            const TPaletteEntry e = fVclBitmap->PaletteEntry(i);
            fPalette[static_cast<size_t>(i)] = TBGRTriple{e.peBlue, e.peGreen, e.peRed};
        }
    }
}

// Stores the address of each row, so that row access needs no call into the bitmap. It has to run
// again after each change of the bitmap's size or format, since the old addresses may then point
// to released memory.
void TIEBitmap::BuildScanlineCache() {
    FreeScanlineCache();
    if (!fVclBitmap) return;
    const int32_t height = fVclBitmap->Height();
    fVclScanlines.resize(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) fVclScanlines[static_cast<size_t>(y)] = fVclBitmap->ScanLine(y);
}

void TIEBitmap::FreeScanlineCache() {
    fVclScanlines.clear();
    fVclScanlines.shrink_to_fit();
}

// ---------------------------------------------------------------------------------------
// Whole-picture copy

void TIEBitmap::Assign(TObject* source) {
    fForceReallocate = true;
    if (auto* vcl = dynamic_cast<TBitmap*>(source)) {
        CopyFromTBitmap(vcl);
        return;
    }
    auto* src = dynamic_cast<TIEBitmap*>(source);
    if (!src || src == this) return;
    // The source bitmap may have been changed from outside; its size and format must be current
    // before they are copied.
    if (src->fLocation == ieTBitmap) src->SyncFromTBitmap();
    if (fLocation == ieTBitmap && src->IsEmpty()) return;
    if (!TakeLayoutOf(*src, true, true)) return;
    fFull = src->fFull;
    CopyPixelsOf(*src);
    // An alpha channel has no alpha of its own, and this test ends the recursion started by the
    // Assign below. The reset matters for a target in a VCL bitmap, where TakeLayoutOf leaves the
    // old alpha channel in place.
    if (!fIsAlpha) {
        if (src->fAlphaChannel)
            GetAlphaChannel()->Assign(src->fAlphaChannel.get());
        else
            fAlphaChannel.reset();
    }
    // Comes after TakeLayoutOf, which gives an indexed picture in memory or in a file a blank
    // palette.
    src->CopyPaletteTo(this);
    fDitherMode = src->fDitherMode;
}

// Moves the source's storage here when that gives the same picture as a copy, and copies
// otherwise. After a move the source is empty, after a copy it is unchanged, so callers must not
// depend on its contents.
void TIEBitmap::AssignTaking(TIEBitmap& source) {
    const int64_t size = static_cast<int64_t>(source.RowLength()) * source.Height();
    // Both pictures must own plain memory, and this picture's location and threshold must also
    // choose memory for that size. Wrapped storage is left out because it belongs to someone else
    // and must not change hands.
    const bool plain = &source != this && source.fLocation == ieInMemory && LocationFor(size) == ieInMemory &&
                       !source.fWrapsMemory && !fWrapsMemory && !source.fWrapsVclBitmap && !fWrapsVclBitmap &&
                       !source.fIsAlpha && !fIsAlpha && source.fAllocator == fAllocator;
    if (!plain) {
        Assign(&source);
        return;
    }
    source.MoveStorageTo(*this);
    fForceReallocate = false;
}

// Moves between memory and file by size; a VCL bitmap stays where it is. With a threshold of 32
// MiB a 40 MiB picture in memory goes to a file and a 10 MiB one in a file goes to memory. At
// exactly the threshold neither moves.
TIEStorageKind TIEBitmap::LocationFor(int64_t size) const {
    if (fLocation == ieInTempFile && size < fFileThreshold) return ieInMemory;
    if (fLocation == ieInMemory && size > fFileThreshold) return ieInTempFile;
    return fLocation;
}

// Gives this picture the size and format of src with fresh storage, but not its pixels. A 16-bit
// gray source becomes ie8g in a VCL bitmap, which CopyRows then has to narrow.
bool TIEBitmap::TakeLayoutOf(TIEBitmap& src, bool withAlpha, bool withRowAlignment) {
    if (fLocation == ieTBitmap) {
        const TPixelFormat vclFormat = VclFormatOf(src.fPixelFormat);
        // A format the VCL bitmap cannot hold leaves the picture as it was instead of
        // filling the bitmap with bytes of another layout.
        if (vclFormat == pfCustom) return false;
        try {
            if (!fVclBitmap) {
                fOwnedVclBitmap = std::make_unique<TBitmap>();
                fVclBitmap = fOwnedVclBitmap.get();
                fWrapsVclBitmap = false;
            }
            fVclBitmap->SetSize(1, 1);
            fVclBitmap->SetPixelFormat(vclFormat);
            fVclBitmap->SetSize(src.fWidth, src.fHeight);
        } catch (const std::bad_alloc&) {
            fWidth = fHeight = 0;
            return false;
        }
        fWidth = src.fWidth;
        fHeight = src.fHeight;
        if (withRowAlignment) fRowAlignment = src.fRowAlignment;
        SetFormatFields(src.fPixelFormat == ie16gray ? ie8g : src.fPixelFormat);
        if (fPixelFormat == ie8g) SetGrayColorTable(*fVclBitmap);
        fRowLength = fVclBitmap->RowLength();
        BuildScanlineCache();
        return true;
    }
    // Runs before the sides are set, since it resets them to 0.
    FreeImage(withAlpha);
    fWidth = src.fWidth;
    fHeight = src.fHeight;
    fPixelFormat = src.fPixelFormat;
    if (withRowAlignment) fRowAlignment = src.fRowAlignment;
    if (!AllocateStorage()) {
        fPalette.clear();
        fWidth = fHeight = fRowLength = 0;
        return false;
    }
    return true;
}

// Expects TakeLayoutOf to have run. The direct file copy needs equal row lengths, because it moves
// all rows as one run of bytes; other cases go row by row.
void TIEBitmap::CopyPixelsOf(TIEBitmap& src) {
    if (fLocation == ieInTempFile && src.fLocation == ieInTempFile && fRowLength == src.fRowLength &&
        fFileStore->IsAllocated() && src.fFileStore->IsAllocated()) {
        // File to file, without mapping a row; pending row writes reach the file first.
        src.UnmapAllRows();
        UnmapAllRows();
        src.fFileStore->CopyTo(*fFileStore, 0, static_cast<int64_t>(fRowLength) * fHeight);
    } else {
        CopyRows(*this, src);
    }
}

// Copies the rows and bytes that both pictures have, so sizes and alignments may differ. Apart
// from 16-bit to 8-bit gray, bytes are copied unconverted and the formats must agree. No pinning
// is needed, as the two rows belong to different pictures.
void TIEBitmap::CopyRows(TIEBitmap& dest, TIEBitmap& source) {
    TIEAccessScope readOnly(source, AccessRead);
    TIEAccessScope writeOnly(dest, AccessWrite);
    const int32_t rows = std::min(dest.GetHeight(), source.GetHeight());
    const int32_t width = std::min(dest.GetWidth(), source.GetWidth());
    const size_t bytes = static_cast<size_t>(std::min(dest.GetRowLen(), source.GetRowLen()));
    const bool narrowGray = source.fPixelFormat == ie16gray && dest.fPixelFormat == ie8g;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* s = source.GetScanline(y);
        uint8_t* d = dest.GetScanline(y);
        if (narrowGray) {
            // Keeps the high byte of each sample: 0x8040 becomes 0x80, which is 128.
            for (int32_t x = 0; x < width; ++x) d[x] = s[2 * x + 1];
        } else {
            std::memcpy(d, s, bytes);
        }
    }
}

// The target loses its old palette even when this picture has none, so no colours of an earlier
// picture remain. A target that is not a TIEBitmap, or is this picture, is left alone.
void TIEBitmap::CopyPaletteTo(TIEBaseBitmap* dest) {
    auto* d = dynamic_cast<TIEBitmap*>(dest);
    if (!d || d == this) return;
    d->fPalette.clear();
    d->fQuantizeColors = 256;
    if (!fPalette.empty()) {
        d->fPalette = fPalette;
        d->fQuantizeColors = fQuantizeColors;
        // If the target lives in a VCL bitmap, that bitmap has a colour table of its own, which
        // must follow the copied palette.
        d->UpdateTBitmapPalette();
    }
}
