// The arithmetic of the "Print Picture" dialog without a window: the printer's page in
// device pixels, the sheet drawn to scale in the dialog (preview pixels), the picture
// prepared for printing with its copies and gamma, and where it lands on the page.
#pragma once

#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "platform/vcl_bitmap.h"

constexpr float MmPerInch = 25.4f;

// The page of the printer: resolution, the physical sheet and the printable rectangle, all
// in device pixels. The printable rectangle assumes equal margins on opposite sides.
struct TPrinterMetrics {
    int32_t DpiX = 0, DpiY = 0;
    int32_t PhysicalWidth = 1000, PhysicalHeight = 1000;
    int32_t PageWidth = 0, PageHeight = 0;  // the printable area's size
    double PrintableLeft = 0, PrintableTop = 0, PrintableRight = 0, PrintableBottom = 0;

    // A sheet of width x height device pixels at dpi with the printable area offset by
    // offsetX, offsetY on every side.
    static TPrinterMetrics Sheet(int32_t width, int32_t height, int32_t dpiX, int32_t dpiY, int32_t offsetX,
                                 int32_t offsetY);
};

// What prints: the prepared picture (one copy, gamma applied) and the grid of copies. The
// grid is never built as one bitmap; each copy is drawn on its own.
struct TPrintPicture {
    TBitmap Copy;
    int32_t Columns = 1, Rows = 1;
    int32_t Width() const { return Copy.Width() * Columns; }
    int32_t Height() const { return Copy.Height() * Rows; }
};

// The printer the dialog prints on. The program's is a QPrinter (a real printer, or a PDF
// file); tests of the arithmetic use a fixed page.
class TPrinterDevice {
public:
    virtual ~TPrinterDevice() = default;
    // False when no printer is set up.
    virtual bool PrinterAvailable() const = 0;
    virtual void SetLandscape(bool landscape) = 0;
    virtual bool Landscape() const = 0;
    // False when the printer cannot tell (then nothing that needs them happens).
    virtual bool GetPrinterMetrics(TPrinterMetrics& metrics) const = 0;
    // One page with the copies of picture in printRect (device pixels from the printable
    // area's origin). The job is always ended, also when drawing fails; false then.
    virtual bool PrintPicture(const TRect& printRect, const TPrintPicture& picture) = 0;
    // The name the print job (and a PDF's title) carries: the picture's file name.
    std::string DocumentName;
};

// A page of fixed metrics; a landscape choice exchanges the sides. Prints nothing, but
// remembers what it was asked to print.
class TFixedPrinterDevice : public TPrinterDevice {
public:
    explicit TFixedPrinterDevice(const TPrinterMetrics& portrait, bool available = true)
        : fPortrait(portrait), fAvailable(available) {}
    bool PrinterAvailable() const override { return fAvailable; }
    void SetLandscape(bool landscape) override { fLandscape = landscape; }
    bool Landscape() const override { return fLandscape; }
    bool GetPrinterMetrics(TPrinterMetrics& metrics) const override;
    bool PrintPicture(const TRect& printRect, const TPrintPicture& picture) override;
    TRect PrintedRect;
    int32_t PrintedWidth = 0, PrintedHeight = 0, PrintedColumns = 0, PrintedRows = 0, Jobs = 0;

private:
    TPrinterMetrics fPortrait;
    bool fAvailable;
    bool fLandscape = false;
};

// The picture's resolution as the print arithmetic uses it: pictures from the clipboard or
// the screen carry none, and count as 300.
int32_t EffectivePictureDpi(int32_t dpi);

// The sheet in the dialog: the panel's size in preview pixels and the printer's page.
struct TPrintSheet {
    TPrinterMetrics Metrics;
    int32_t PanelWidth = 1, PanelHeight = 1;
    double Cx() const;  // device pixels per preview pixel
    double Cy() const;
};

// The panel's size for the orientation, from the work area's height.
void PrintPanelSize(const TPrinterMetrics& metrics, bool landscape, int32_t areaHeight, int32_t& width,
                    int32_t& height);

// The picture to print: source at scale percent, copies filling the sheet with multiple,
// every channel through the 2.2 / 1.8 gamma with correctGamma. False (target untouched)
// when the source is empty.
bool PreparePrintBitmap(const TBitmap& source, const TPrintSheet& sheet, double scalePercent, int32_t dpiX,
                        int32_t dpiY, bool multiple, bool correctGamma, TPrintPicture& target);

// The preview's size of w x h picture pixels on the sheet.
int32_t PreviewLength(int32_t pixels, double scalePercent, double c, int32_t printerDpi, int32_t pictureDpi);
// The printable area's frame on the sheet, in preview pixels.
TRect BevelRect(const TPrintSheet& sheet);
// Where the preview image at left, top of width x height lands on the page.
TRect UpdatePrintRect(const TPrintSheet& sheet, int32_t left, int32_t top, int32_t width, int32_t height);
// The status text of the printed size.
std::string PrintedSizeText(const TRect& printRect, const TPrinterMetrics& metrics);
// "Paper: W X H" in whole millimetres.
std::string PaperText(const TPrinterMetrics& metrics);
// The scale in percent at which the picture fills the printable area (never below 1).
double FitToPage(const TPrintSheet& sheet, const TRect& bevel, int32_t bitmapWidth, int32_t bitmapHeight,
                 int32_t dpiX, int32_t dpiY);
// Millimetres from the sheet's edge to a preview position and back.
int32_t MmToPreview(double mm, int32_t dpi, double c);
// Device pixels from the sheet's edge in whole millimetres.
int32_t DeviceToMm(double devicePixels, int32_t dpi);
// The device rectangle of copy column, row within the whole print rectangle.
TRect CopyRect(const TRect& printRect, int32_t column, int32_t row, int32_t columns, int32_t rows);
