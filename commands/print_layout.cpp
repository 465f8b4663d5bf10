/*
 * Converts between the units of the print dialog: picture pixels, preview pixels, device pixels
 * and millimetres. A TPrintSheet ties a printer page to the panel that shows it, and its Cx and Cy
 * are the factors between preview and device pixels that the placement functions use. Sizes of a
 * picture also take in the ratio of printer to picture resolution, with EffectivePictureDpi
 * standing in for a missing one. The functions keep no state between calls, so the metrics and the
 * panel size must belong to the same orientation.
 */
#include "commands/print_layout.h"

#include <algorithm>
#include <cstdio>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "platform/arith.h"
#include "shell/services/utility_routines.h"

namespace {

// Rounding that never overflows a 32-bit value, whatever a spin box or a printer reports.
int32_t SafeRound(long double v) { return ClampedRound(v, -1000000000, 1000000000); }

// A printer reporting zero resolution or an empty picture gives a length of 0 instead of infinity.
double SafeDiv(double a, double b) { return b == 0 ? 0 : a / b; }

}  // namespace

// A width of 2480 with an offset of 50 gives a PageWidth of 2380, between PrintableLeft 50 and
// PrintableRight 2430.
TPrinterMetrics TPrinterMetrics::Sheet(int32_t width, int32_t height, int32_t dpiX, int32_t dpiY, int32_t offsetX,
                                       int32_t offsetY) {
    TPrinterMetrics m;
    m.DpiX = dpiX;
    m.DpiY = dpiY;
    m.PhysicalWidth = width;
    m.PhysicalHeight = height;
    m.PageWidth = width - 2 * offsetX;
    m.PageHeight = height - 2 * offsetY;
    m.PrintableLeft = offsetX;
    m.PrintableTop = offsetY;
    m.PrintableRight = width - offsetX;
    m.PrintableBottom = height - offsetY;
    return m;
}

bool TFixedPrinterDevice::GetPrinterMetrics(TPrinterMetrics& metrics) const {
    if (!fAvailable) {
        // Leaves a square dummy sheet so that the panel still gets a shape; the other fields keep
        // what the caller had in them.
        metrics.PhysicalWidth = metrics.PhysicalHeight = 1000;
        return false;
    }
    metrics = fPortrait;
    // Swaps in the caller's copy only. fPortrait stays as given, so switching the orientation back
    // and forth does not add up.
    if (fLandscape) {
        std::swap(metrics.DpiX, metrics.DpiY);
        std::swap(metrics.PhysicalWidth, metrics.PhysicalHeight);
        std::swap(metrics.PageWidth, metrics.PageHeight);
        std::swap(metrics.PrintableLeft, metrics.PrintableTop);
        std::swap(metrics.PrintableRight, metrics.PrintableBottom);
    }
    return true;
}

bool TFixedPrinterDevice::PrintPicture(const TRect& printRect, const TPrintPicture& picture) {
    // The request is recorded even when the device is unavailable and false is returned.
    ++Jobs;
    PrintedRect = printRect;
    PrintedWidth = picture.Copy.Width();
    PrintedHeight = picture.Copy.Height();
    PrintedColumns = picture.Columns;
    PrintedRows = picture.Rows;
    return fAvailable;
}

int32_t EffectivePictureDpi(int32_t dpi) { return dpi < 1 ? 300 : dpi; }

// The lower limit of 1 prevents a division by zero. A sheet 2480 wide on a panel of 400 gives 6.2.
double TPrintSheet::Cx() const { return static_cast<double>(Metrics.PhysicalWidth) / std::max(1, PanelWidth); }
double TPrintSheet::Cy() const { return static_cast<double>(Metrics.PhysicalHeight) / std::max(1, PanelHeight); }

// The long side of the sheet gets areaHeight in both orientations, provided the metrics are
// already swapped for landscape. With an area of 500, a 2480 x 3508 sheet gives 353 x 500, and
// 3508 x 2480 gives 500 x 353.
void PrintPanelSize(const TPrinterMetrics& metrics, bool landscape, int32_t areaHeight, int32_t& width,
                    int32_t& height) {
    const double w = std::max(1, metrics.PhysicalWidth), h = std::max(1, metrics.PhysicalHeight);
    if (landscape) {
        width = areaHeight;
        height = SafeRound(h / w * areaHeight);
    } else {
        height = areaHeight;
        width = SafeRound(w / h * areaHeight);
    }
    width = std::max(1, width);
    height = std::max(1, height);
}

// Picture pixels become device pixels by the ratio of the resolutions, then preview pixels by c.
// 1200 pixels at 50 percent, c 6, on a 600 dpi printer from a 300 dpi picture: 600 / 6 * 600 / 300
// = 200.
int32_t PreviewLength(int32_t pixels, double scalePercent, double c, int32_t printerDpi, int32_t pictureDpi) {
    const long double s = scalePercent / 100.0L;
    return SafeRound(SafeDiv(static_cast<double>(pixels * s), c) * printerDpi / EffectivePictureDpi(pictureDpi));
}

// The scale does not resize Copy, which keeps the source's pixel size; it only decides how many
// copies fit the grid.
bool PreparePrintBitmap(const TBitmap& source, const TPrintSheet& sheet, double scalePercent, int32_t dpiX,
                        int32_t dpiY, bool multiple, bool correctGamma, TPrintPicture& target) {
    if (source.Empty()) return false;
    target.Copy.Assign(source);
    ConvertPixelFormat(target.Copy, pf24bit);
    target.Columns = target.Rows = 1;
    if (multiple) {
        const long double s = scalePercent / 100.0L;
        // e and f are the size of one copy in preview pixels, by PreviewLength's formula but
        // unrounded. A panel of 400 with e at 150 holds two columns, as the division is cut off,
        // not rounded.
        const long double e = SafeDiv(static_cast<double>(source.Width() * s), sheet.Cx()) * sheet.Metrics.DpiX /
                              EffectivePictureDpi(dpiX);
        const long double f = SafeDiv(static_cast<double>(source.Height() * s), sheet.Cy()) * sheet.Metrics.DpiY /
                              EffectivePictureDpi(dpiY);
        // A copy smaller than a preview pixel counts as one: the grid never outgrows the sheet.
        target.Columns = std::max(1, ClampedTrunc(sheet.PanelWidth / std::max(e, 1.0L), 1, sheet.PanelWidth));
        target.Rows = std::max(1, ClampedTrunc(sheet.PanelHeight / std::max(f, 1.0L), 1, sheet.PanelHeight));
    }
    if (correctGamma) {
        Tmypix pix;
        pix.ApplyChannelGamma(target.Copy, 0, 0, target.Copy.Width(), target.Copy.Height(), 1.8, 2.2, 2.2, 2.2);
    }
    return true;
}

TRect BevelRect(const TPrintSheet& sheet) {
    const TPrinterMetrics& m = sheet.Metrics;
    TRect r;
    r.Left = SafeRound(SafeRound(m.PrintableLeft) / sheet.Cx());
    r.Top = SafeRound(SafeRound(m.PrintableTop) / sheet.Cy());
    r.Right = SafeRound(m.PrintableRight / sheet.Cx());
    r.Bottom = SafeRound(m.PrintableBottom / sheet.Cy());
    return r;
}

// Preview positions count from the sheet's edge, the result from the printable area, so the margin
// is taken off and a picture inside it gets a negative Left. With Cx 6.2 and a margin of 50, left
// 20 gives 74. The size is rounded on its own, so moving the picture does not change it.
TRect UpdatePrintRect(const TPrintSheet& sheet, int32_t left, int32_t top, int32_t width, int32_t height) {
    const int32_t ox = SafeRound(sheet.Metrics.PrintableLeft), oy = SafeRound(sheet.Metrics.PrintableTop);
    TRect r;
    r.Left = SafeRound(left * sheet.Cx() - ox);
    r.Top = SafeRound(top * sheet.Cy() - oy);
    r.Right = SafeRound(width * sheet.Cx()) + r.Left;
    r.Bottom = SafeRound(height * sheet.Cy()) + r.Top;
    return r;
}

std::string PrintedSizeText(const TRect& printRect, const TPrinterMetrics& metrics) {
    char text[96];
    std::snprintf(text, sizeof text, "Width: %.1f mm   Height: %.1f mm",
                  static_cast<double>(PixelsToMm(printRect.Right - printRect.Left, metrics.DpiX)),
                  static_cast<double>(PixelsToMm(printRect.Bottom - printRect.Top, metrics.DpiY)));
    return text;
}

// 2480 x 3508 pixels at 300 dpi give "Paper: 210 X 297".
std::string PaperText(const TPrinterMetrics& metrics) {
    const int32_t w = SafeRound(SafeDiv(metrics.PhysicalWidth, metrics.DpiX) * 25.4);
    const int32_t h = SafeRound(SafeDiv(metrics.PhysicalHeight, metrics.DpiY) * 25.4);
    return "Paper: " + std::to_string(w) + " X " + std::to_string(h);
}

double FitToPage(const TPrintSheet& sheet, const TRect& bevel, int32_t bitmapWidth, int32_t bitmapHeight,
                 int32_t dpiX, int32_t dpiY) {
    const TPrinterMetrics& m = sheet.Metrics;
    const double rx = SafeDiv(bitmapWidth, bevel.Right - bevel.Left);
    const double ry = SafeDiv(bitmapHeight, bevel.Bottom - bevel.Top);
    double k;
    // The side with more picture pixels per frame pixel limits the scale. For 3000 x 2000 in a 400
    // x 500 frame, 7.5 beats 4, so the width decides: a PageWidth of 2400 at equal resolutions
    // gives 80 percent.
    if (ry >= rx)
        k = SafeDiv(static_cast<double>(m.PageHeight) * EffectivePictureDpi(dpiY),
                    static_cast<double>(bitmapHeight) * m.DpiY);
    else
        k = SafeDiv(static_cast<double>(m.PageWidth) * EffectivePictureDpi(dpiX),
                    static_cast<double>(bitmapWidth) * m.DpiX);
    // Also catches an empty picture, for which SafeDiv made k zero.
    if (ClampedTrunc(k * 100, -1, 1000000) <= 0) return 1;
    return k * 100;
}

int32_t MmToPreview(double mm, int32_t dpi, double c) { return SafeRound(SafeDiv(mm / 25.4 * dpi, c)); }

int32_t DeviceToMm(double devicePixels, int32_t dpi) { return SafeRound(SafeDiv(devicePixels * 25.4, dpi)); }

// Each edge is computed from the whole width, so neighbouring copies share it and no gap builds
// up: 100 pixels in 3 columns split at 33 and 66 and end at 100. The products are formed in 64
// bits because a width times a column number can exceed 32.
TRect CopyRect(const TRect& printRect, int32_t column, int32_t row, int32_t columns, int32_t rows) {
    const int64_t w = printRect.Right - printRect.Left, h = printRect.Bottom - printRect.Top;
    const int32_t c = std::max(1, columns), r = std::max(1, rows);
    TRect out;
    out.Left = printRect.Left + static_cast<int32_t>(w * column / c);
    out.Right = printRect.Left + static_cast<int32_t>(w * (column + 1) / c);
    out.Top = printRect.Top + static_cast<int32_t>(h * row / r);
    out.Bottom = printRect.Top + static_cast<int32_t>(h * (row + 1) / r);
    return out;
}
