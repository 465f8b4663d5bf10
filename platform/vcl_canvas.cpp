#include "platform/vcl_canvas.h"
#include "platform/vcl_font_qt.h"

#include <QFont>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/exception.h"
#include "platform/pixel_bits.h"
#include "platform/vcl_bitmap.h"

namespace {

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TRect Intersect(const TRect& a, const TRect& b) {
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// The QImage format that views a bitmap's own memory; Invalid for the indexed formats,
// which QPainter cannot draw on.
QImage::Format ViewFormat(TPixelFormat format) {
    switch (format) {
    case pf15bit: return QImage::Format_RGB555;
    case pf16bit: return QImage::Format_RGB16;
    case pf32bit: return QImage::Format_RGB32;
    case pf1bit:
    case pf4bit:
    case pf8bit: return QImage::Format_Invalid;
    default: return QImage::Format_BGR888;
    }
}

// The colour (0x00RRGGBB, as QRgb without alpha) a pixel value shows in a bitmap.
uint32_t RgbOfValue(const TBitmap& b, uint32_t v) {
    switch (b.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        const TPaletteEntry e = b.PaletteEntry(static_cast<int32_t>(v));
        return (uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue;
    }
    case pf15bit: {
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, bl = v & 31;
        return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (bl << 3 | bl >> 2);
    }
    case pf16bit: {
        const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, bl = v & 31;
        return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (bl << 3 | bl >> 2);
    }
    default: return v & 0xFFFFFF;
    }
}

// A copy of part of a bitmap as a 32-bit QImage, for the formats QPainter cannot view.
QImage CopyOut(const TBitmap& b, const TRect& r) {
    QImage image(r.Right - r.Left, r.Bottom - r.Top, QImage::Format_RGB32);
    const int32_t bits = TBitmap::BitsOf(b.PixelFormat());
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        const uint8_t* row = b.ScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y - r.Top));
        for (int32_t x = r.Left; x < r.Right; ++x) out[x - r.Left] = 0xFF000000u | RgbOfValue(b, ReadPixelBits(row, x, bits));
    }
    return image;
}

// Maps the drawn copy back; pixels whose colour did not change keep their value, so that
// an indexed picture loses nothing where nothing was drawn.
void CopyBack(TBitmap& b, const TRect& r, const QImage& before, const QImage& image) {
    const int32_t bits = TBitmap::BitsOf(b.PixelFormat());
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        uint8_t* row = b.ScanLine(y);
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y - r.Top));
        const auto* now = reinterpret_cast<const QRgb*>(image.constScanLine(y - r.Top));
        for (int32_t x = r.Left; x < r.Right; ++x) {
            const QRgb c = now[x - r.Left];
            if (c == was[x - r.Left]) continue;
            WritePixelBits(row, x, bits, b.PixelValueOf(RGB(qRed(c), qGreen(c), qBlue(c))));
        }
    }
}

}  // namespace

// In 64 bits: a size read from a file may be anything an int holds, and the height saturates.
int32_t TFont::Size() const {
    const int64_t h = fHeight < 0 ? -int64_t{fHeight} : int64_t{fHeight};
    return static_cast<int32_t>((h * 72 + 48) / 96);
}
void TFont::SetSize(int32_t points) {
    const int64_t height = -((int64_t{points} * 96 + 36) / 72);
    SetHeight(static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN + 1, INT32_MAX)));
}

void TFont::SetHandle(const TLogFont& record) {
    fHandle = record;
    fHasHandle = true;
    if (!record.lfFaceName.empty()) Name = record.lfFaceName;
    fHeight = record.lfHeight;
    Charset = record.lfCharSet;
    Style = {};
    if (record.lfWeight >= 600) Style = Style + TFontStyles{fsBold};
    if (record.lfItalic) Style = Style + TFontStyles{fsItalic};
    if (record.lfUnderline) Style = Style + TFontStyles{fsUnderline};
    if (record.lfStrikeOut) Style = Style + TFontStyles{fsStrikeOut};
}

namespace {

// Runs draw with a painter on the bitmap, limited to bounds (clipped to the picture). The
// painter's coordinates are the bitmap's.
void Paint(TBitmap& bitmap, TRect bounds, const std::function<void(QPainter&)>& draw) {
    bounds = Intersect(bounds, TRect{0, 0, bitmap.Width(), bitmap.Height()});
    if (IsEmpty(bounds)) return;
    const QImage::Format format = ViewFormat(bitmap.PixelFormat());
    if (format == QImage::Format_Invalid) {
        const QImage before = CopyOut(bitmap, bounds);
        QImage image = before.copy();
        {
            QPainter painter(&image);
            painter.translate(-bounds.Left, -bounds.Top);
            draw(painter);
        }
        CopyBack(bitmap, bounds, before, image);
        bitmap.Changed();
        return;
    }
    // A 32-bit pixel's 4th byte is not colour but the layer's transparency: QPainter would
    // write 255 into every pixel it touches. Drawn pixels get 0, as GDI gives them; the
    // others keep theirs. The bytes are zeroed first so that a drawn pixel shows as 255.
    const bool keepFourth = bitmap.PixelFormat() == pf32bit;
    std::vector<uint8_t> fourth;
    if (keepFourth) {
        fourth.reserve(static_cast<size_t>(bounds.Right - bounds.Left) * static_cast<size_t>(bounds.Bottom - bounds.Top));
        for (int32_t y = bounds.Top; y < bounds.Bottom; ++y) {
            uint8_t* row = bitmap.ScanLine(y);
            for (int32_t x = bounds.Left; x < bounds.Right; ++x) {
                fourth.push_back(row[4 * x + 3]);
                row[4 * x + 3] = 0;
            }
        }
    }
    {
        QImage view(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(), bitmap.RowLength(), format);
        QPainter painter(&view);
        painter.setClipRect(QRect(bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top));
        draw(painter);
    }
    if (keepFourth) {
        size_t i = 0;
        for (int32_t y = bounds.Top; y < bounds.Bottom; ++y) {
            uint8_t* row = bitmap.ScanLine(y);
            for (int32_t x = bounds.Left; x < bounds.Right; ++x, ++i) row[4 * x + 3] = row[4 * x + 3] == 0xFF ? 0 : fourth[i];
        }
    }
    bitmap.Changed();
}

int32_t PenWidth(const TPen& pen) { return std::max(pen.Width, 1); }

QPen MakePen(const TPen& pen) {
    if (pen.Style == psClear) return QPen(Qt::NoPen);
    QPen p(ToQColor(pen.Color));
    p.setWidth(PenWidth(pen));
    switch (pen.Style) {
    case psDash: p.setStyle(Qt::DashLine); break;
    case psDot: p.setStyle(Qt::DotLine); break;
    case psDashDot: p.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
    }
    // A one-pixel pen leaves out a line's end point, as GDI does; wider pens end round.
    p.setCapStyle(PenWidth(pen) == 1 ? Qt::FlatCap : Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

QBrush MakeBrush(const TBrush& brush) {
    const QColor color = ToQColor(brush.Color);
    switch (brush.Style) {
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(color, Qt::HorPattern);
    case bsVertical: return QBrush(color, Qt::VerPattern);
    case bsFDiagonal: return QBrush(color, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(color, Qt::BDiagPattern);
    case bsCross: return QBrush(color, Qt::CrossPattern);
    case bsDiagCross: return QBrush(color, Qt::DiagCrossPattern);
    default: return QBrush(color);
    }
}

// One channel of the pen (or brush) colour p combined with the picture's d by the pen mode.
uint8_t CombineChannel(TPenMode mode, uint8_t p, uint8_t d) {
    switch (mode) {
    case pmBlack: return 0;
    case pmWhite: return 255;
    case pmNop: return d;
    case pmNot: return static_cast<uint8_t>(~d);
    case pmCopy: return p;
    case pmNotCopy: return static_cast<uint8_t>(~p);
    case pmMergePenNot: return static_cast<uint8_t>(p | ~d);
    case pmMaskPenNot: return static_cast<uint8_t>(p & ~d);
    case pmMergeNotPen: return static_cast<uint8_t>(~p | d);
    case pmMaskNotPen: return static_cast<uint8_t>(~p & d);
    case pmMerge: return static_cast<uint8_t>(p | d);
    case pmNotMerge: return static_cast<uint8_t>(~(p | d));
    case pmMask: return static_cast<uint8_t>(p & d);
    case pmNotMask: return static_cast<uint8_t>(~(p & d));
    case pmXor: return static_cast<uint8_t>(p ^ d);
    case pmNotXor: return static_cast<uint8_t>(~(p ^ d));
    }
    return p;
}

// Runs draw (in the bitmap's coordinates) within bounds in the pen mode. pmCopy paints
// straight on the picture; the other modes paint the figure on a clear layer first and
// then combine each pixel the figure covers with the picture once, so that a pixel that
// both the fill and the outline touch is not inverted twice. An edge of 0 or more says the
// figure lies within that many pixels of the bounds' sides (an outline without a fill):
// the inside is then neither cleared nor read, which for an outline round the whole view
// is most of the work.
void PaintInMode(TBitmap& bitmap, TRect bounds, TPenMode mode, const std::function<void(QPainter&)>& draw,
                 int32_t edge = -1) {
    if (mode == pmNop) return;
    if (mode == pmCopy) {
        Paint(bitmap, bounds, draw);
        return;
    }
    bounds = Intersect(bounds, TRect{0, 0, bitmap.Width(), bitmap.Height()});
    if (IsEmpty(bounds)) return;
    // The layer is premultiplied, which the painter fills many times faster: the figure is
    // drawn without smoothing, so every pixel it covers is opaque and holds its colour as is.
    // An outline round the whole view is drawn this way at every redraw: the layer's memory
    // is kept for the next one up to the size of a large screen, as fresh memory of that size
    // costs more than the drawing.
    constexpr size_t kKeptLayerPixels = size_t{2560} * 1600;
    static thread_local std::vector<uint32_t> keptLayer;
    const int32_t layerWidth = bounds.Right - bounds.Left, layerHeight = bounds.Bottom - bounds.Top;
    const size_t layerPixels = static_cast<size_t>(layerWidth) * static_cast<size_t>(layerHeight);
    const QImage::Format layerFormat = QImage::Format_ARGB32_Premultiplied;
    std::vector<uint32_t> ownLayer;
    std::vector<uint32_t>& memory = layerPixels <= kKeptLayerPixels ? keptLayer : ownLayer;
    if (memory.size() < layerPixels) memory.resize(layerPixels);
    QImage layer(reinterpret_cast<uchar*>(memory.data()), layerWidth, layerHeight, 4 * layerWidth, layerFormat);
    // The columns of row y that the figure may cover: all of them, or the two side bands
    // when only the edge is drawn.
    const bool ring = edge >= 0 && layerWidth > 2 * edge && layerHeight > 2 * edge;
    const auto forEachSpan = [&](int32_t y, const auto& span) {
        if (!ring || y < edge || y >= layerHeight - edge) {
            span(0, layerWidth);
        } else {
            span(0, edge);
            span(layerWidth - edge, layerWidth);
        }
    };
    for (int32_t y = 0; y < layerHeight; ++y)
        forEachSpan(y, [&](int32_t x0, int32_t x1) {
            std::memset(memory.data() + static_cast<size_t>(y) * layerWidth + x0, 0, 4 * static_cast<size_t>(x1 - x0));
        });
    {
        QPainter lp(&layer);
        lp.translate(-bounds.Left, -bounds.Top);
        draw(lp);
    }
    const auto layerRow = [&](int32_t y) { return memory.data() + static_cast<size_t>(y) * layerWidth; };
    if (bitmap.PixelFormat() == pf24bit) {
        // Straight on the rows: a band across a large picture is drawn at every drag tick.
        for (int32_t y = 0; y < layerHeight; ++y) {
            const QRgb* row = layerRow(y);
            uint8_t* line = bitmap.ScanLine(bounds.Top + y) + 3 * static_cast<size_t>(bounds.Left);
            forEachSpan(y, [&](int32_t x0, int32_t x1) {
                uint8_t* out = line + 3 * static_cast<size_t>(x0);
                for (int32_t x = x0; x < x1; ++x, out += 3) {
                    if (qAlpha(row[x]) < 128) continue;
                    if (mode == pmNot) {
                        out[0] = static_cast<uint8_t>(~out[0]);
                        out[1] = static_cast<uint8_t>(~out[1]);
                        out[2] = static_cast<uint8_t>(~out[2]);
                        continue;
                    }
                    out[0] = CombineChannel(mode, static_cast<uint8_t>(qBlue(row[x])), out[0]);
                    out[1] = CombineChannel(mode, static_cast<uint8_t>(qGreen(row[x])), out[1]);
                    out[2] = CombineChannel(mode, static_cast<uint8_t>(qRed(row[x])), out[2]);
                }
            });
        }
        bitmap.Changed();
        return;
    }
    Paint(bitmap, bounds, [&](QPainter& p) {
        auto* target = static_cast<QImage*>(p.device());
        const QPoint shift = p.transform().map(QPoint(0, 0));
        for (int32_t y = 0; y < layerHeight; ++y) {
            const QRgb* row = layerRow(y);
            forEachSpan(y, [&](int32_t x0, int32_t x1) {
                for (int32_t x = x0; x < x1; ++x) {
                    if (qAlpha(row[x]) < 128) continue;
                    const QPoint at(bounds.Left + x + shift.x(), bounds.Top + y + shift.y());
                    const QRgb d = target->pixel(at);
                    const auto c = [&](int (*channel)(QRgb)) {
                        return CombineChannel(mode, static_cast<uint8_t>(channel(row[x])), static_cast<uint8_t>(channel(d)));
                    };
                    target->setPixel(at, qRgb(c(qRed), c(qGreen), c(qBlue)));
                }
            });
        }
    });
}

void SetBackground(QPainter& painter, const TCanvas& canvas) {
    painter.setBackgroundMode(canvas.BackgroundMode == bkSolid ? Qt::OpaqueMode : Qt::TransparentMode);
    painter.setBackground(QBrush(ToQColor(canvas.BackgroundColor)));
}

TRect Around(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t margin) {
    return {std::min(x1, x2) - margin, std::min(y1, y2) - margin, std::max(x1, x2) + margin + 1,
            std::max(y1, y2) + margin + 1};
}

TRect Around(const std::vector<TPoint>& points, int32_t margin) {
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TPoint& p : points) r = {std::min(r.Left, p.X), std::min(r.Top, p.Y), std::max(r.Right, p.X), std::max(r.Bottom, p.Y)};
    return Around(r.Left, r.Top, r.Right, r.Bottom, margin);
}

QPolygon ToPolygon(const std::vector<TPoint>& points) {
    QPolygon polygon;
    for (const TPoint& p : points) polygon << QPoint(p.X, p.Y);
    return polygon;
}

// Sets the pixel size so that a negative height is the character height (the em) and a
// positive one the whole cell, leading included.
void SetPixelHeight(QFont& f, int32_t height) {
    // Heights come from project files as well: beyond any screen they are cut to a size the
    // font engine can still handle.
    constexpr int64_t kLargest = 1 << 15;
    const int64_t h = std::min<int64_t>(kLargest, height < 0 ? -int64_t{height} : int64_t{height});
    f.setPixelSize(static_cast<int>(std::max<int64_t>(1, h)));
    if (height > 0) {
        const QFontMetrics m(f);
        if (m.height() > 0) f.setPixelSize(static_cast<int>(std::clamp<int64_t>(h * h / m.height(), 1, kLargest)));
    }
}

QFont MakeFont(const TFont& font) {
    // Fonts come from the application's font database; without one Qt would abort.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw ENotAvailable("Text can only be drawn in a program with a graphical application object");
    const TLogFont* record = font.Handle();
    if (!record) {
        // Faces that are not installed fall back through fontconfig.
        QFont f(QString::fromStdString(font.Name));
        f.setStyleStrategy(QFont::PreferDefault);
        SetPixelHeight(f, font.Height());
        f.setBold(font.Style.Contains(fsBold));
        f.setItalic(font.Style.Contains(fsItalic));
        f.setUnderline(font.Style.Contains(fsUnderline));
        f.setStrikeOut(font.Style.Contains(fsStrikeOut));
        return f;
    }
    QFont f(QString::fromStdString(record->lfFaceName.empty() ? font.Name : record->lfFaceName));
    f.setStyleStrategy(record->lfQuality == ANTIALIASED_QUALITY      ? QFont::PreferAntialias
                       : record->lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias
                                                                     : QFont::PreferDefault);
    SetPixelHeight(f, record->lfHeight == 0 ? kDefaultFontHeight : record->lfHeight);
    // Weight 0 lets the face choose; others are the usual 100..900 scale.
    if (record->lfWeight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(record->lfWeight, 1, 1000)));
    f.setItalic(record->lfItalic != 0);
    f.setUnderline(record->lfUnderline != 0);
    f.setStrikeOut(record->lfStrikeOut != 0);
    if (record->lfWidth != 0) {
        // A width stretches the glyphs to that average character width.
        const int32_t natural = QFontMetrics(f).averageCharWidth();
        if (natural > 0) {
            const double percent = 100.0 * std::abs(static_cast<double>(record->lfWidth)) / natural;
            f.setStretch(static_cast<int>(std::clamp(percent, 1.0, 4000.0) + 0.5));
        }
    }
    return f;
}

// Degrees clockwise on screen that the font turns its text by.
double ClockwiseDegrees(const TFont& font) {
    const TLogFont* record = font.Handle();
    return record ? -record->lfEscapement / 10.0 : 0.0;
}

}  // namespace

QFont QFontOf(const TFont& font) { return MakeFont(font); }

void TCanvas::LineTo(int32_t x, int32_t y) {
    if (Pen.Style != psClear) {
        const TPoint from = PenPos;
        PaintInMode(fBitmap, Around(from.X, from.Y, x, y, PenWidth(Pen)), Pen.Mode, [&](QPainter& p) {
            SetBackground(p, *this);
            p.setPen(MakePen(Pen));
            p.drawLine(from.X, from.Y, x, y);
        });
    }
    PenPos = {x, y};
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    if (points.size() < 2 || Pen.Style == psClear) return;
    PaintInMode(fBitmap, Around(points, PenWidth(Pen)), Pen.Mode, [&](QPainter& p) {
        SetBackground(p, *this);
        p.setPen(MakePen(Pen));
        p.drawPolyline(ToPolygon(points));
    });
}

namespace {
// A closed shape in the GDI way: the brush fills it, then the pen outlines it inside the
// box x1..x2-1, y1..y2-1.
void Shape(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
           const std::function<void(QPainter&, const QRect&)>& draw, bool onBoxSides) {
    const TPen& pen = canvas.Pen;
    const TBrush& brush = canvas.Brush;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1) return;
    // A rectangle without a fill is only its outline: it lies within the pen's width (and a
    // rounding pixel) of the box's sides.
    const int32_t edge = onBoxSides && brush.Style == bsClear ? (pen.Style == psClear ? 0 : PenWidth(pen)) + 2 : -1;
    PaintInMode(canvas.Bitmap(), TRect{x1, y1, x2, y2}, pen.Mode, [&](QPainter& p) {
        SetBackground(p, canvas);
        const int32_t w = pen.Style == psClear ? 0 : PenWidth(pen);
        // The outline of width w lies inside the box: its centre line is w/2 in from the edges.
        const QRect box(x1 + w / 2, y1 + w / 2, x2 - x1 - 1 - (w / 2) * 2, y2 - y1 - 1 - (w / 2) * 2);
        // The fill reaches the box's edge: its edge is stroked with the brush as well.
        const QBrush fill = MakeBrush(brush);
        p.setPen(brush.Style == bsClear ? QPen(Qt::NoPen) : QPen(fill, 1));
        p.setBrush(fill);
        if (brush.Style != bsClear) draw(p, box);
        if (w > 0) {
            p.setPen(MakePen(pen));
            p.setBrush(Qt::NoBrush);
            draw(p, box);
        }
    }, edge);
}
}  // namespace

void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Shape(*this, x1, y1, x2, y2, [](QPainter& p, const QRect& box) { p.drawRect(box); }, true);
}

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Shape(*this, x1, y1, x2, y2, [](QPainter& p, const QRect& box) { p.drawEllipse(box); }, false);
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
    if (points.size() < 2) return;
    PaintInMode(fBitmap, Around(points, PenWidth(Pen)), Pen.Mode, [&](QPainter& p) {
        SetBackground(p, *this);
        p.setBrush(MakeBrush(Brush));
        p.setPen(MakePen(Pen));
        p.drawPolygon(ToPolygon(points), Qt::OddEvenFill);
    });
}

void TCanvas::FillRect(const TRect& rect) {
    if (Brush.Style == bsClear) return;
    Paint(fBitmap, rect, [&](QPainter& p) {
        SetBackground(p, *this);
        p.fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top), MakeBrush(Brush));
    });
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    TBitmap& from = source.fBitmap;
    const int32_t dw = dest.Right - dest.Left, dh = dest.Bottom - dest.Top;
    const int32_t sw = sourceRect.Right - sourceRect.Left, sh = sourceRect.Bottom - sourceRect.Top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
    const int32_t bits = TBitmap::BitsOf(fBitmap.PixelFormat());
    if (dw == sw && dh == sh && dw > 0 && dh > 0 && from.PixelFormat() == fBitmap.PixelFormat() && bits >= 8) {
        // Same size and format: the bytes are copied as they are (all four of a 32-bit
        // pixel), clipped to both pictures. Rows are walked away from the overlap and each
        // row moves with memmove, so a copy onto itself is right in every direction.
        int32_t sx = sourceRect.Left, sy = sourceRect.Top, dx = dest.Left, dy = dest.Top, w = dw, h = dh;
        const auto clip = [&](int32_t& s, int32_t& d, int32_t& n, int32_t sLimit, int32_t dLimit) {
            const int32_t cut = std::max({0, -s, -d});
            s += cut, d += cut, n -= cut;
            n = std::min({n, sLimit - s, dLimit - d});
        };
        clip(sx, dx, w, from.Width(), fBitmap.Width());
        clip(sy, dy, h, from.Height(), fBitmap.Height());
        if (w <= 0 || h <= 0) return;
        const size_t pixelBytes = static_cast<size_t>(bits / 8);
        const bool upward = &from == &fBitmap && dy > sy;
        for (int32_t i = 0; i < h; ++i) {
            const int32_t row = upward ? h - 1 - i : i;
            std::memmove(fBitmap.ScanLine(dy + row) + static_cast<size_t>(dx) * pixelBytes,
                         from.ScanLine(sy + row) + static_cast<size_t>(sx) * pixelBytes, static_cast<size_t>(w) * pixelBytes);
        }
        fBitmap.Changed();
        return;
    }
    // Scaled or between formats: through a copy of the source part, so overlap cannot
    // matter; flipped rectangles mirror the picture as StretchBlt does.
    const TRect s{std::min(sourceRect.Left, sourceRect.Right), std::min(sourceRect.Top, sourceRect.Bottom),
                  std::max(sourceRect.Left, sourceRect.Right), std::max(sourceRect.Top, sourceRect.Bottom)};
    const TRect sClipped = Intersect(s, TRect{0, 0, from.Width(), from.Height()});
    QImage part(s.Right - s.Left, s.Bottom - s.Top, QImage::Format_RGB32);
    part.fill(Qt::black);
    if (!IsEmpty(sClipped)) {
        const QImage inside = CopyOut(from, sClipped);
        QPainter p(&part);
        p.drawImage(sClipped.Left - s.Left, sClipped.Top - s.Top, inside);
    }
    part = part.mirrored((sw < 0) != (dw < 0), (sh < 0) != (dh < 0));
    const TRect d{std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom), std::max(dest.Left, dest.Right),
                  std::max(dest.Top, dest.Bottom)};
    Paint(fBitmap, d, [&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top), part);
    });
}

void TCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
    const QFont font = MakeFont(Font);
    const QFontMetrics metrics(font);
    const QString s = QString::fromStdString(text);
    const int32_t w = metrics.horizontalAdvance(s);
    const int32_t h = metrics.height();
    const double degrees = ClockwiseDegrees(Font);
    // A turned text may reach any side of its top-left corner.
    const int32_t reach = w + 2 * h;
    const TRect bounds = degrees == 0.0 ? TRect{x - h, y, x + w + h, y + h} : TRect{x - reach, y - reach, x + reach, y + reach};
    Paint(fBitmap, bounds, [&](QPainter& p) {
        p.translate(x, y);
        if (degrees != 0.0) p.rotate(degrees);
        if (Brush.Style != bsClear) p.fillRect(QRect(0, 0, w, h), ToQColor(Brush.Color));
        p.setFont(font);
        p.setPen(ToQColor(Font.Color));
        p.drawText(QPoint(0, metrics.ascent()), s);
    });
    PenPos = {x + w, y};
}

int32_t TCanvas::TextWidth(const std::string& text) {
    return QFontMetrics(MakeFont(Font)).horizontalAdvance(QString::fromStdString(text));
}

int32_t TCanvas::TextHeight(const std::string&) { return QFontMetrics(MakeFont(Font)).height(); }

TColor TCanvas::Pixels(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= fBitmap.Width() || y >= fBitmap.Height()) return 0xFFFFFFFF;
    const uint32_t rgb = RgbOfValue(fBitmap, ReadPixelBits(fBitmap.ScanLine(y), x, TBitmap::BitsOf(fBitmap.PixelFormat())));
    return RGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
}

void TCanvas::SetPixels(int32_t x, int32_t y, TColor color) {
    if (x < 0 || y < 0 || x >= fBitmap.Width() || y >= fBitmap.Height()) return;
    WritePixelBits(fBitmap.ScanLine(y), x, TBitmap::BitsOf(fBitmap.PixelFormat()), fBitmap.PixelValueOf(color));
    fBitmap.Changed();
}
