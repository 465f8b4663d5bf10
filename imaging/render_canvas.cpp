// The picture drawn on a Qt painter (the screen, a printer, an image). Kept apart from the
// renderers into pictures so that programs that only read and write pictures do not load the
// window system.
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/color_ops.h"
#include "imaging/dib_decode.h"
#include "imaging/ie_bitmap.h"
#include "imaging/pixel_rows.h"
#include "imaging/render.h"
#include "imaging/resample.h"
#include "imaging/resample_fast.h"
#include "platform/arith.h"
#include "platform/debug_log.h"

// ---------------------------------------------------------------------------------------
// Canvas output

namespace {

// The RGB32 image of a packed DIB (any layout the decoder reads), top row first.
QImage PackedDIBToQImage(const TPackedDIB& dib) {
    TIEBitmap decoded;
    if (DecodePackedDIB(dib, decoded, {}) == 0) return {};
    const int32_t w = decoded.Width(), h = decoded.Height();
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return {};
    std::vector<TBGRTriple> line(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        DecodeRowToBGR(decoded.PixelFormat(), decoded.GetScanline(y), line.data(), 0, w, nullptr, 0);
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int32_t x = 0; x < w; ++x)
            out[x] = 0xFF000000u | (uint32_t{line[x].rgbtRed} << 16) | (uint32_t{line[x].rgbtGreen} << 8) |
                     line[x].rgbtBlue;
    }
    return image;
}

// The part of the target rectangle that can show on the painter's device.
QRect VisiblePart(QPainter& canvas, const QRect& wanted) {
    QRect visible = wanted;
    if (QPaintDevice* device = canvas.device()) {
        bool invertible = false;
        const QTransform toLogical = canvas.combinedTransform().inverted(&invertible);
        if (invertible)
            visible &= toLogical.mapRect(QRectF(0, 0, device->width(), device->height())).toAlignedRect();
    }
    if (canvas.hasClipping()) visible &= canvas.clipBoundingRect().toAlignedRect();
    return visible;
}

// The Qt image a painter draws on, when drawing an opaque strip unscaled at a point would
// do nothing but store its pixels there: a 32-bit image of the raster engine at device pixel
// ratio 1, not shared with other images, a painter without clipping, at full opacity,
// composing source-over or source, and moved by whole pixels at most. Then the rows are
// rendered straight into the image and offset receives the translation.
QImage* DirectTarget(QPainter& canvas, QPoint& offset) {
    QPaintDevice* device = canvas.device();
    if (!device || device->devType() != QInternal::Image || !canvas.paintEngine() ||
        canvas.paintEngine()->type() != QPaintEngine::Raster)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (image->devicePixelRatio() != 1 || !image->isDetached() || canvas.hasClipping() || canvas.opacity() != 1)
        return nullptr;
    const QPainter::CompositionMode mode = canvas.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return nullptr;
    const QTransform t = canvas.combinedTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) ||
        std::abs(t.dx()) > 1e9 || std::abs(t.dy()) > 1e9)
        return nullptr;
    offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    return image;
}

std::array<uint8_t, 256> GammaTable(double gamma) {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = ClampToByte(Round(std::pow(i / 255.0, 1.0 / gamma) * 255));
    return t;
}

// Strips of the nearest-pixel canvas path: small enough to stay in the cache between
// rendering and drawing.
constexpr int64_t kCanvasStripBytes = 512 * 1024;

}  // namespace

int32_t CanvasStripHeight(int32_t width, int32_t height, int64_t fileThreshold, int32_t rowAlignment) {
    const int64_t rowLength = std::max<int64_t>(CalcRowLength(width, 24, rowAlignment), 1);
    int64_t strip = std::min<int64_t>(height, (fileThreshold / 4) / rowLength);
    strip = std::min<int64_t>(strip, 41943040 / rowLength);  // at most 40 MiB a strip
    return static_cast<int32_t>(std::max<int64_t>(strip, 1));
}

void PrintPict(QPainter& canvas, int32_t x, int32_t y, TIEBitmap& bitmap, int32_t srcX, int32_t srcY,
               int32_t stripWidth, int32_t stripHeight) {
    WriteDebugLog("PrintPict: calling _CopyBitmaptoDIBEx");
    TPackedDIB dib = _CopyBitmaptoDIBEx(bitmap, srcX, srcY, srcX + stripWidth, srcY + stripHeight, 200, 200);
    if (dib.size() < 40) return;
    int32_t w, h;
    std::memcpy(&w, dib.data() + 4, 4);
    std::memcpy(&h, dib.data() + 8, 4);
    WriteDebugLog("PrintPict: calling _DIBDrawTo");
    _DIBDrawTo(canvas, dib, 0, 0, w, h, x, y, w, h);
    WriteDebugLog("PrintPict: calling GlobalFree");
    TPackedDIB().swap(dib);
}

void _DIBDrawTo(QPainter& canvas, const TPackedDIB& dib, int32_t srcX, int32_t srcY, int32_t srcWidth,
                int32_t srcHeight, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight) {
    const QImage image = PackedDIBToQImage(dib);
    if (image.isNull()) return;
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(QRect(dstX, dstY, dstWidth, dstHeight), image, QRect(srcX, srcY, srcWidth, srcHeight));
    canvas.restore();
}

void TIEBitmap::DrawToCanvas(QPainter& canvas, int32_t x, int32_t y) {
    RenderToCanvas(canvas, x, y, Width(), Height(), rfNone, 0);
}

void TIEBitmap::RenderToCanvas(QPainter& canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                               TResampleFilter filter, double gamma) {
    WriteDebugLog("TIEBitmap.RenderToCanvas: begin");
    struct TLogEnd {
        ~TLogEnd() { WriteDebugLog("TIEBitmap.RenderToCanvas: end"); }
    } logEnd;
    if (IsEmpty() || width <= 0 || height <= 0) return;
    const TIEPixelKind kind = PixelFormat();
    const int32_t sw = Width(), sh = Height();

    if (filter != rfNone) {
        const int32_t strip = CanvasStripHeight(width, height, FileThreshold(), RowAlignment());
        WriteDebugLog("TIEBitmap.RenderToCanvas: stripHeight=" + std::to_string(strip));
        WriteDebugLog("TIEBitmap.RenderToCanvas: allocating " + std::to_string(width) + "x" + std::to_string(height));
        TIEBitmap scaled;
        if (kind == ie1g) {
            const bool projection = filter == rfProjectBW || filter == rfProjectWB;
            if (!scaled.Allocate(width, height, projection ? ie1g : ie24RGB)) return;
            WriteDebugLog("TIEBitmap.RenderToCanvas: _Resample1BitEx");
            _Resample1BitEx(*this, scaled, filter);
        } else if (kind == ie24RGB) {
            if (!scaled.Allocate(width, height, ie24RGB)) return;
            WriteDebugLog("TIEBitmap.RenderToCanvas: _ResampleEx");
            _ResampleEx(*this, scaled, filter, nullptr, nullptr);
        } else {
            if (!scaled.Allocate(width, height, kind)) return;
            WriteDebugLog("TIEBitmap.RenderToCanvas: _IEBmpStretchEx");
            _IEBmpStretchEx(*this, scaled, nullptr, nullptr);
        }
        if (scaled.PixelFormat() == ie24RGB && gamma != 1 && gamma > 0) {
            WriteDebugLog("TIEBitmap.RenderToCanvas: gamma");
            const auto table = GammaTable(gamma);
            const int64_t bytes = static_cast<int64_t>(width) * 3;
            TIEAccessScope access(scaled, AccessReadWrite);
            for (int32_t row = 0; row < height; ++row) {
                uint8_t* p = scaled.GetScanline(row);
                for (int64_t i = 0; i < bytes; ++i) p[i] = table[p[i]];
            }
        }
        for (int32_t top = 0; top < height; top += strip) {
            WriteDebugLog("TIEBitmap.RenderToCanvas: PrintPict y=" + std::to_string(top));
            PrintPict(canvas, x, y + top, scaled, 0, top, width, std::min(strip, height - top));
        }
        return;
    }
    WriteDebugLog("TIEBitmap.RenderToCanvas: filter=none, gamma=1, gamma=0");

    // To the nearest pixel: the row renderers fill strips of a Qt image at the target size,
    // only over the part the device can show, and each strip is drawn unscaled.
    const QRect visible = VisiblePart(canvas, QRect(x, y, width, height));
    if (visible.isEmpty()) return;
    // The renderers work in coordinates of the visible part; its column i is column
    // left + i of the picture drawn at width x height, which shows source column
    // Trunc((left + i) * sw / width).
    const int64_t left = static_cast<int64_t>(visible.left()) - x, top = static_cast<int64_t>(visible.top()) - y;
    const int32_t vw = visible.width(), vh = visible.height();
    const double RX = static_cast<double>(sw) / width, RY = static_cast<double>(sh) / height;
    std::vector<int32_t> xMap(static_cast<size_t>(vw)), yMap(static_cast<size_t>(vh));
    for (int32_t i = 0; i < vw; ++i) xMap[i] = ClampTo(Trunc((left + i) * static_cast<long double>(RX)), 0, sw - 1);
    for (int32_t i = 0; i < vh; ++i) yMap[i] = ClampTo(Trunc((top + i) * static_cast<long double>(RY)), 0, sh - 1);
    const bool withGamma = gamma != 1 && gamma > 0 && kind != ie1g && kind != ie8g && kind != ie8p;
    const auto gammaTable = withGamma ? GammaTable(gamma) : std::array<uint8_t, 256>{};

    QPoint offset;
    QImage* direct = DirectTarget(canvas, offset);
    const int32_t stripRows = direct ? vh : static_cast<int32_t>(std::clamp<int64_t>(
                                                 kCanvasStripBytes / (static_cast<int64_t>(vw) * 4), 1, vh));
    QImage strip;
    std::vector<uint8_t*> rows(static_cast<size_t>(stripRows));
    if (direct) {
        for (int32_t i = 0; i < vh; ++i) rows[i] = direct->scanLine(visible.top() + offset.y() + i) +
                                                   static_cast<int64_t>(visible.left() + offset.x()) * 4;
    } else {
        strip = QImage(vw, stripRows, QImage::Format_RGB32);
        if (strip.isNull()) return;
        for (int32_t i = 0; i < stripRows; ++i) rows[i] = strip.scanLine(i);
    }

    TIEAccessScope access(*this, AccessRead);
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int32_t first = 0; first < vh; first += stripRows) {
        const int32_t n = std::min(stripRows, vh - first);
        TIERenderTarget target;
        target.Width = vw;
        target.Height = n;
        target.PixelBytes = 4;
        target.Rows = rows.data();
        target.RowOrigin = first;
        target.ColumnOrigin = 0;
        target.OpaqueFourthByte = true;
        TIERenderRowsArgs a;
        a.Target = &target;
        a.FirstRow = first, a.LastRow = first + n - 1;
        a.FirstColumn = 0, a.LastColumn = vw - 1;
        a.XScale = Trunc(RX * 16384), a.YScale = Trunc(RY * 16384);
        a.XMap = xMap.data(), a.YMap = yMap.data();
        // Plain copies: a row mapping to the same source row as the one above is that row.
        a.ReuseRows = true;
        DispatchRows(*this, a, false);
        if (withGamma)
            for (int32_t i = 0; i < n; ++i) {
                uint8_t* p = rows[i];
                for (int32_t j = 0; j < vw; ++j, p += 4) p[0] = gammaTable[p[0]], p[1] = gammaTable[p[1]], p[2] = gammaTable[p[2]];
            }
        if (direct)
            continue;
        if (n == stripRows)
            canvas.drawImage(QPoint(visible.left(), visible.top() + first), strip);
        else
            canvas.drawImage(QPoint(visible.left(), visible.top() + first), strip, QRect(0, 0, vw, n));
    }
    canvas.restore();
}
