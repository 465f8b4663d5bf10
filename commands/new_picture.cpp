/*
 * Turns the choices for a new picture into pixel dimensions and then into a white bitmap.
 * NewPictureSize comes first and fixes width, height, resolution and scale factor.
 * NewPictureSizeAcceptable judges that result, and MakeNewPicture needs the same request together
 * with that size, because it places guide lines with the stored factor. The unit and format tables
 * are addressed by plain index, so their order is shared with the switch, the range tests and the
 * guide line cases.
 */
#include "commands/new_picture.h"

#include <algorithm>
#include <cmath>

#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

// The order must match TNewPictureUnit and the cases in NewPicturePixelsPerUnit, since they share
// one index.
const std::array<TNewPictureUnitInfo, 4> kNewPictureUnits = {{
    {"pixels", 1, 9000},
    {"cm", 0.1, 100},
    {"inch", 0.01, 50},
    {"mm", 1, 1000},
}};

// Entries 0 to 10 are in centimetres and must stay first, because kLastPaperFormat splits the list
// there. MakeNewPicture also picks guide lines by the indexes 4, 6 and 7. Sizes come from the
// numbers, not from the caption.
const std::array<TNewPictureFormat, kNewPictureFormatCount> kNewPictureFormats = {{
    {"A4 Document  (21 cm  X 30 cm )", 21, 29.7, false},
    {"Small Card (10 cm X 15 cm ) [3:2 format]", 10, 15, false},
    {"Big Card (13 cm X 18 cm) [4:3 format]", 13, 18, false},
    {"Panorama Photo Card (16 cm x 9 cm) [16:9 format]", 16, 9, false},
    {"Musiccassette Cover (9,4 cm X 10,1 cm )", 9.4, 10.1, false},
    {"CD Front Cover (12,5 cm X 12 cm )", 12.5, 12, false},
    {"CD Back Cover (15.2 cm X 12 cm )", 15.2, 11.9, false},
    {"CD Disk Label", 11.7, 11.7, false},
    {"Business Card (8.5 cm x 5.5 cm)", 8.5, 5.5, false},
    {"Greetings Card (4'' x 6'')", 10.16, 15.24, false},
    {"Greetings Card (5'' x 7'')", 12.7, 17.78, false},
    {"640 X 480 pixels", 640, 480, true},
    {"800 X 600 pixels", 800, 600, true},
    {"1024 X 768 pixels", 1024, 768, true},
    {"Internet Banner 468 X 60 pixels", 468, 60, true},
    {"Internet Banner 234 X 60 pixels", 234, 60, true},
    {"Internet Micro Banner", 88, 31, true},
    {"Internet Vertical Banner", 120, 240, true},
    {"Internet Advertise Button Big", 120, 90, true},
    {"Internet Advertise Button Small", 120, 60, true},
    {"Internet Square Advertise Box", 125, 125, true},
    {"Windows 32X32 Icon", 32, 32, true},
}};

const TNewPictureUnitInfo& NewPictureUnitInfo(int32_t unitIndex) {
    return unitIndex >= 0 && unitIndex < 4 ? kNewPictureUnits[static_cast<size_t>(unitIndex)] : kNewPictureUnits[0];
}

double NewPicturePixelsPerUnit(int32_t unitIndex, double dpi) {
    switch (unitIndex) {
        case 1: return dpi / 2.54;
        case 2: return dpi;
        case 3: return dpi / 25.4;
        default: return 1;
    }
}

double ConvertNewPictureValue(double value, double lastPixelsPerUnit, double pixelsPerUnit, int32_t newUnitIndex) {
    // The negated test turns away NaN as well as zero and negative factors; the value then stays
    // unchanged.
    if (!(pixelsPerUnit > 0)) return value;
    // The value goes to pixels and from there into the new unit: 21 cm at 150 dpi is 21 * 59.055 /
    // 150 = 8.2677, which the last line rounds to 8.27 inches.
    const long double v = static_cast<long double>(value) * lastPixelsPerUnit / pixelsPerUnit;
    if (newUnitIndex <= 0 || newUnitIndex > 3) return Round(v);
    return static_cast<double>(Round64(v * 100.0L)) / 100.0;
}

namespace {

// An index outside the list counts as paper because NewPictureSize then falls back to entry 0,
// which is in centimetres.
bool IsPaperFormat(int32_t formatIndex) { return formatIndex < 0 || formatIndex > kNewPictureFormatCount - 1 || formatIndex <= kLastPaperFormat; }

}  // namespace

bool NewPictureDpiVisible(bool predefined, int32_t unitIndex, int32_t formatIndex) {
    if (predefined) return IsPaperFormat(formatIndex);
    return unitIndex >= 1 && unitIndex <= 3;
}

TNewPictureSize NewPictureSize(const TNewPictureRequest& request, int32_t screenDpi) {
    TNewPictureSize size;
    if (!request.Predefined) {
        size.Dpi = request.DpiBox;
        const double c = NewPicturePixelsPerUnit(request.Unit, request.DpiBox);
        size.PixelsPerCm = c;
        // 10 cm at 150 dpi gives 590.55 and so 591 pixels. The clamp keeps huge products within
        // int32_t, and a tiny or negative size ends as 0, which NewPictureSizeAcceptable refuses.
        size.Width = ClampedRound(static_cast<long double>(request.Width) * c, 0, 1 << 30);
        size.Height = ClampedRound(static_cast<long double>(request.Height) * c, 0, 1 << 30);
        return size;
    }
    // No format chosen counts as A4.
    const int32_t index = request.Format >= 0 && request.Format < kNewPictureFormatCount ? request.Format : 0;
    const TNewPictureFormat& format = kNewPictureFormats[static_cast<size_t>(index)];
    double c = 1;
    if (format.InPixels) {
        size.Dpi = screenDpi;
    } else {
        size.Dpi = request.DpiBox;
        // A4 at 150 dpi: c is 59.055, so 21 x 29.7 cm becomes 1240 x 1754 pixels. Pixel formats
        // keep c at 1 and so their exact size.
        c = request.DpiBox / 2.54;
    }
    size.PixelsPerCm = c;
    size.Width = Round(static_cast<long double>(format.Width) * c);
    size.Height = Round(static_cast<long double>(format.Height) * c);
    return size;
}

bool NewPictureSizeAcceptable(const TNewPictureSize& size) {
    return size.Width > 0 && size.Height > 0 && IEPictureSizeAcceptable({size.Width, size.Height, 24, 1}, -1, 1);
}

void MakeNewPicture(TBitmap& bitmap, const TNewPictureRequest& request, const TNewPictureSize& size) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(size.Width, size.Height);
    for (int32_t y = 0; y < size.Height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        std::fill(row, row + static_cast<size_t>(size.Width) * 3, uint8_t{255});
    }
    if (!request.Predefined) return;
    const int32_t format = request.Format >= 0 && request.Format < kNewPictureFormatCount ? request.Format : 0;
    // Custom sizes, A4 and the pixel formats stay plain white. Past this line the format is
    // measured in centimetres, so c really is pixels per centimetre.
    if (format < 1 || format > kLastPaperFormat) return;
    const double c = size.PixelsPerCm;
    const int32_t w = size.Width, h = size.Height;
    TCanvas& canvas = bitmap.Canvas();
    // A clear brush makes Rectangle and Ellipse draw outlines only, leaving the white inside.
    canvas.Brush.Style = bsClear;
    canvas.Pen.Width = 1;
    canvas.Pen.Mode = pmCopy;
    canvas.Pen.Style = psDashDot;
    canvas.Pen.Color = 0x00D2D2D2;  // RGB(210, 210, 210)
    canvas.Rectangle(0, 0, w, h);
    const auto verticalLine = [&](int32_t x) {
        canvas.MoveTo(x, 0);
        canvas.LineTo(x, h);
    };
    if (format == 4 || format == 6) {
        canvas.Pen.Color = 0x00E6E6E6;  // RGB(230, 230, 230)
        if (format == 4) {
            verticalLine(Round(1.5L * c));
            verticalLine(Round(2.8L * c));
        } else {
            // The two lines lie equally far from the left and right edges: at 150 dpi the width is
            // 898 and 0.7 cm is 41 pixels, so they stand at 41 and 857.
            verticalLine(Round(0.7L * c));
            verticalLine(w - Round(0.7L * c));
        }
    }
    if (format == 7) {
        canvas.Pen.Style = psSolid;
        canvas.Pen.Color = 0x00D2D2D2;
        // Both circles share the centre of the picture. At 150 dpi the label is 691 pixels wide,
        // cx is 345 and the radii are 118 and 345, so the outer circle just fits.
        const int32_t cx = w / 2, cy = h / 2;
        for (const long double radius : {2.0L, 5.842L}) {
            const int32_t r = Round(radius * c);
            canvas.Ellipse(cx - r, cy - r, cx + r, cy + r);
        }
    }
}
