#include "io/acquire/scan_acquire.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "io/codec_progress.h"
#include "io/imvora_io.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/messages.h"

namespace {

// What the frames of one page must agree on, and how their rows go into the picture.
struct TPageLayout {
    int32_t width = 0;
    int32_t lines = 0;  // -1 until the data ends
    int32_t depth = 0;
    TIEPixelKind kind = ieNoPixels;
};

int32_t ChannelsOf(int32_t format) { return format == TScanFrame::RGB ? 3 : 1; }

// Checks what the device announces before a byte of it is trusted.
bool FrameAcceptable(const TScanFrame& f) {
    if (f.Format < TScanFrame::Gray || f.Format > TScanFrame::Blue) return false;
    if (f.Depth != 1 && f.Depth != 8 && f.Depth != 16) return false;
    if (f.Depth == 1 && f.Format != TScanFrame::Gray) return false;
    if (f.PixelsPerLine <= 0 || f.BytesPerLine <= 0) return false;
    const int64_t needed = (static_cast<int64_t>(f.PixelsPerLine) * ChannelsOf(f.Format) * f.Depth + 7) / 8;
    // Some padding at the end of a row is allowed, not an unbounded amount.
    if (f.BytesPerLine < needed || f.BytesPerLine > needed + 4096) return false;
    if (f.Lines == 0 || f.Lines < -1 || f.Lines > kMaxScanLines) return false;
    const int64_t rows = f.Lines < 0 ? 1 : f.Lines;
    return static_cast<int64_t>(f.PixelsPerLine) * rows <= kMaxScanPixels;
}

uint16_t Sample16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);  // host order, as the device hands it over
    return v;
}

// One row of a frame into row y of the picture.
void PutRow(const TScanFrame& f, const uint8_t* src, TIEBitmap& page, int32_t y) {
    uint8_t* dst = page.GetScanline(y);
    const int32_t w = f.PixelsPerLine;
    const TIEPixelKind kind = page.PixelFormat();
    if (f.Depth == 1) {
        // The device's 1 is black, the picture's 1 white.
        const int32_t bytes = (w + 7) / 8;
        for (int32_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
        if (w % 8 != 0) dst[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (w % 8));
        return;
    }
    if (f.Depth == 8 && f.Format == TScanFrame::RGB) {
        // The common colour scan: red and blue change places.
        CopySwapRB(dst, src, w);
        return;
    }
    const int32_t step = f.Depth / 8;
    auto sample = [&](int32_t i) -> uint8_t {
        return step == 1 ? src[i] : static_cast<uint8_t>(Sample16(src + static_cast<ptrdiff_t>(i) * 2) >> 8);
    };
    if (f.Format == TScanFrame::Gray) {
        if (kind == ie8g) {
            for (int32_t x = 0; x < w; ++x) dst[x] = sample(x);
        } else if (kind == ie16gray) {
            for (int32_t x = 0; x < w; ++x) {
                const uint16_t v = Sample16(src + static_cast<ptrdiff_t>(x) * 2);
                dst[2 * x] = static_cast<uint8_t>(v & 0xFF);
                dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            }
        } else {
            for (int32_t x = 0; x < w; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = sample(x);
        }
    } else if (f.Format == TScanFrame::RGB) {
        for (int32_t x = 0; x < w; ++x) {
            dst[3 * x] = sample(3 * x + 2);
            dst[3 * x + 1] = sample(3 * x + 1);
            dst[3 * x + 2] = sample(3 * x);
        }
    } else {
        // One colour of a three-pass scan: red, green or blue into its place of B, G, R.
        const int32_t at = f.Format == TScanFrame::Red ? 2 : f.Format == TScanFrame::Green ? 1 : 0;
        for (int32_t x = 0; x < w; ++x) dst[3 * x + at] = sample(x);
    }
}

// Why a device's status ended a page.
TIEAcquireError ErrorOf(TScanStatus s) {
    switch (s) {
    case TScanStatus::NoDocs: return ieaeNoDocuments;
    case TScanStatus::Jammed: return ieaeJammed;
    case TScanStatus::CoverOpen: return ieaeCoverOpen;
    case TScanStatus::DeviceBusy: return ieaeDeviceBusy;
    case TScanStatus::IoError: return ieaeIoError;
    case TScanStatus::NoMemory: return ieaeDeviceOutOfMemory;
    case TScanStatus::AccessDenied: return ieaeAccessDenied;
    case TScanStatus::Unsupported: return ieaeUnsupported;
    case TScanStatus::Invalid: return ieaeInvalid;
    default: return ieaeDeviceError;
    }
}

TIEPixelKind KindOf(const TScanFrame& f, bool native) {
    if (f.Format == TScanFrame::Gray && f.Depth == 1) return ie1g;
    if (native && f.Format == TScanFrame::Gray) return f.Depth == 16 ? ie16gray : ie8g;
    return ie24RGB;
}

}  // namespace

TScanPageResult ScanPage(TScanDevice& device, bool nativePixelFormat, const std::function<bool()>& aborted,
                         std::atomic<int32_t>& percent, TIEBitmap& page,
                         const std::function<void(const uint8_t* data, int32_t length)>& onData, TIEAcquireError* why) {
    auto fail = [&](TScanPageResult r, TIEAcquireError reason = ieaeNone) {
        device.Cancel();
        if (why != nullptr) *why = r == TScanPageResult::Failed ? reason : ieaeNone;
        return r;
    };
    auto failOn = [&](TScanStatus s) { return fail(TScanPageResult::Failed, ErrorOf(s)); };
    TPageLayout layout;
    bool first = true;
    for (;;) {
        const TScanStatus started = device.Start();
        if (started == TScanStatus::NoDocs && first) return fail(TScanPageResult::NoMoreDocuments);
        if (started == TScanStatus::Cancelled) return fail(TScanPageResult::Cancelled);
        if (started != TScanStatus::Good) return failOn(started);
        TScanFrame f;
        if (!device.GetFrame(f)) return fail(TScanPageResult::Failed, ieaeDeviceError);
        if (!FrameAcceptable(f)) return fail(TScanPageResult::Failed, ieaeBadData);
        if (first) {
            layout = {f.PixelsPerLine, f.Lines, f.Depth, KindOf(f, nativePixelFormat)};
            const int32_t rows = f.Lines < 0 ? std::min(f.PixelsPerLine, 1024) : f.Lines;
            if (!page.Allocate(f.PixelsPerLine, rows, layout.kind)) return fail(TScanPageResult::Failed, ieaeOutOfMemory);
        } else if (f.PixelsPerLine != layout.width || f.Depth != layout.depth || f.Lines != layout.lines ||
                   f.Format < TScanFrame::Red || layout.kind != ie24RGB) {
            // Later frames of a three-pass scan must match the first one.
            return fail(TScanPageResult::Failed, ieaeBadData);
        }
        // Read the frame in blocks of whole rows; never more than it announced.
        const int32_t blockRows = std::max(1, (1 << 16) / f.BytesPerLine);
        std::vector<uint8_t> block(static_cast<size_t>(f.BytesPerLine) * static_cast<size_t>(blockRows));
        const int32_t blockBytes = static_cast<int32_t>(block.size());
        int32_t filled = 0, y = 0, empty = 0;
        for (;;) {
            if (aborted()) return fail(TScanPageResult::Cancelled);
            const int32_t want = blockBytes - filled;
            int32_t got = 0;
            const TScanStatus s = device.Read(block.data() + filled, want, got);
            if (s == TScanStatus::Eof) break;
            if (s == TScanStatus::Cancelled) return fail(TScanPageResult::Cancelled);
            if (s != TScanStatus::Good) return failOn(s);
            if (got < 0 || got > want) return fail(TScanPageResult::Failed, ieaeBadData);
            if (got == 0) {
                // A device that keeps sending nothing has stopped.
                if (++empty > kMaxEmptyReads) return fail(TScanPageResult::Failed, ieaeDeviceError);
                continue;
            }
            empty = 0;
            if (onData) onData(block.data() + filled, got);
            filled += got;
            const int32_t rows = filled / f.BytesPerLine;
            if (f.Lines >= 0 && rows > f.Lines - y) return fail(TScanPageResult::Failed, ieaeBadData);  // more than announced
            if (y + rows > page.Height()) {
                const int64_t need = static_cast<int64_t>(y) + rows;
                if (need > kMaxScanLines || need * f.PixelsPerLine > kMaxScanPixels)
                    return fail(TScanPageResult::Failed, ieaeBadData);
                TIEBitmap grown;
                const int32_t height = static_cast<int32_t>(std::min<int64_t>(kMaxScanLines, std::max<int64_t>(need, 2 * y)));
                if (!grown.Allocate(f.PixelsPerLine, height, layout.kind)) return fail(TScanPageResult::Failed, ieaeOutOfMemory);
                const auto rowBytes = static_cast<size_t>(grown.RowLength());
                for (int32_t r = 0; r < y; ++r) std::memcpy(grown.GetScanline(r), page.GetScanline(r), rowBytes);
                page.Assign(&grown);
            }
            for (int32_t r = 0; r < rows; ++r) PutRow(f, block.data() + static_cast<ptrdiff_t>(r) * f.BytesPerLine, page, y++);
            const int32_t used = rows * f.BytesPerLine;
            if (used > 0 && used < filled) std::memmove(block.data(), block.data() + used, static_cast<size_t>(filled - used));
            filled -= used;
            if (f.Lines > 0) percent.store(static_cast<int32_t>(int64_t(y) * 100 / f.Lines), std::memory_order_release);
        }
        // A frame that ends early is not a picture; a frame of unknown length ends here.
        if (f.Lines >= 0 ? y != f.Lines : y == 0) return fail(TScanPageResult::Failed, ieaeBadData);
        if (f.Lines < 0) {
            if (!first && y != page.Height()) return fail(TScanPageResult::Failed, ieaeBadData);
            if (y != page.Height()) {
                TIEBitmap cut;
                if (!cut.Allocate(f.PixelsPerLine, y, layout.kind)) return fail(TScanPageResult::Failed, ieaeOutOfMemory);
                for (int32_t r = 0; r < y; ++r)
                    std::memcpy(cut.GetScanline(r), page.GetScanline(r), static_cast<size_t>(cut.RowLength()));
                page.Assign(&cut);
            }
        }
        first = false;
        if (f.LastFrame) return TScanPageResult::Done;
    }
}

bool TScannerAcquire::SelectSource(uint8_t api) {
    if (api != 0 && api != 1) return false;
    TWainParams.FillSourceList();
    if (!ChooseSource) return false;
    const std::string name = ChooseSource(TWainParams.SourceList);
    return !name.empty() && TWainParams.SelectSourceByName(name);
}

bool TScannerAcquire::Acquire(uint8_t api, TImvoraIO& io, TCodecProgress& progress) {
    if (api != 0 && api != 1) return false;
    TWainParams.LastError = ieaeNone;
    TWainParams.LastErrorText.clear();
    if (!TWainParams.CapsValid) TWainParams.ReadCapabilities();
    TScanDevice* device = TWainParams.SelectedDevice();
    if (device == nullptr) {
        TWainParams.FillSourceList();
        TWainParams.SetLastError(TWainParams.SourceList.empty() ? ieaeNoDevice : ieaeOpenFailed);
        return false;
    }
    TWainParams.SetCapabilities(*device);
    if (TWainParams.ShowSourceUI && SourceDialog) {
        const std::string name = TWainParams.GetSourceName(TWainParams.SourceIndex);
        bool scan = false;
        if (IsMainThread()) scan = SourceDialog(*device, name);
        else SendCall(ApplicationHandle, [&] { scan = SourceDialog(*device, name); });
        if (!scan) return false;
    }
    double dpiX = 0, dpiY = 0;
    if (!device->GetNumber("resolution", dpiX)) device->GetNumber("x-resolution", dpiX);
    if (!device->GetNumber("resolution", dpiY)) device->GetNumber("y-resolution", dpiY);
    const bool native = io.NativePixelFormat();
    bool acquired = false;
    // Each page is read on a thread of its own; this thread (often the main one) keeps its
    // events going, reports progress and passes the abort flag on.
    for (int32_t pageNo = 0;; ++pageNo) {
        TIEBitmap page;
        std::atomic<bool> abort{false}, done{false};
        std::atomic<int32_t> percent{0};
        TScanPageResult result = TScanPageResult::Failed;
        TIEAcquireError why = ieaeNone;
        // Each page's data replaces the one before in the dump, from its first byte on: the
        // start that finds the feeder empty is no page.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> dump(nullptr, std::fclose);
        std::function<void(const uint8_t*, int32_t)> onData;
        if (!RawDumpFileName.empty())
            onData = [&dump, this, opened = false](const uint8_t* data, int32_t length) mutable {
                if (!opened) {
                    opened = true;
                    dump.reset(std::fopen(RawDumpFileName.c_str(), "wb"));
                    if (!dump) WriteDebugLog("Scanner: the data cannot be written to " + RawDumpFileName);
                }
                if (dump) std::fwrite(data, 1, static_cast<size_t>(length), dump.get());
            };
        std::thread worker([&] {
            result = ScanPage(
                *device, native, [&] { return abort.load(std::memory_order_acquire) || io.Aborting(); }, percent, page,
                onData, &why);
            done.store(true, std::memory_order_release);
            // Wakes a main thread asleep in its wait, which would otherwise only notice the
            // end at its next look.
            PostCall(ApplicationHandle, [] {});
        });
        int32_t reported = -1;
        auto poll = [&] {
            if (io.Aborting()) abort.store(true, std::memory_order_release);
            const int32_t p = percent.load(std::memory_order_acquire);
            if (p != reported && progress.OnProgress) progress.OnProgress(progress.Sender, p);
            reported = p;
            return done.load(std::memory_order_acquire);
        };
        if (IsMainThread()) {
            WaitOnMainThread(poll);
        } else {
            while (!poll()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        worker.join();
        dump.reset();
        // A stop asked by the last progress report counts even when the page was already read.
        if (result == TScanPageResult::Failed) TWainParams.SetLastError(why);
        if (result == TScanPageResult::NoMoreDocuments && !acquired) TWainParams.SetLastError(ieaeNoDocuments);
        if (result != TScanPageResult::Done || io.Aborting()) break;
        TIOParamsVals& p = io.Params();
        const int32_t bits = page.PixelFormat() == ie1g ? 1 : page.PixelFormat() == ie16gray ? 16 : 8;
        p.BITSPERSAMPLE = bits;
        p.SAMPLESPERPIXEL = page.PixelFormat() == ie24RGB ? 3 : 1;
        p.SetDpiX(Round(dpiX));
        p.SetDpiY(Round(dpiY));
        p.WIDTH = p.ORIGINALWIDTH = page.Width();
        p.HEIGHT = p.ORIGINALHEIGHT = page.Height();
        TIOParamsVals* out = nullptr;
        io.HandleAcquiredBitmap(&page, out);
        acquired = true;
        // Only a feeder has more pages; it says so with "no documents" when it is empty.
        if (!TWainParams.Caps.FeederEnabled || SinglePage) break;
    }
    device->Cancel();
    return acquired;
}
