// The print dialog's arithmetic on a fixed page: printed sizes, fitting, copies, gamma,
// positions in millimetres and the pictures that carry no resolution.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/print_layout.h"

namespace {

// A4 at 600 dpi with a printable area 100 device pixels in from every edge.
TPrinterMetrics A4() { return TPrinterMetrics::Sheet(4961, 7016, 600, 600, 100, 100); }

// The sheet as the dialog shows it upright in a 480 pixels high work area.
TPrintSheet Portrait() {
    TPrintSheet sheet;
    sheet.Metrics = A4();
    PrintPanelSize(sheet.Metrics, false, 480, sheet.PanelWidth, sheet.PanelHeight);
    return sheet;
}

// A flat picture, made in a bitmap that lives until the end of the test's statement.
const TBitmap& Picture(int32_t w, int32_t h, uint8_t value = 128, TBitmap&& b = TBitmap()) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < 3 * w; ++x) b.ScanLine(y)[x] = value;
    return b;
}

TEST(PrintLayout, APictureAt100PpiPrintsAtItsSizeInMillimetres) {
    const TPrintSheet sheet = Portrait();
    EXPECT_EQ(sheet.PanelWidth, 339);
    EXPECT_EQ(sheet.PanelHeight, 480);
    const int32_t w = PreviewLength(300, 100, sheet.Cx(), 600, 100);
    const int32_t h = PreviewLength(200, 100, sheet.Cy(), 600, 100);
    const TRect r = UpdatePrintRect(sheet, 20, 30, w, h);
    EXPECT_EQ(PrintedSizeText(r, sheet.Metrics), "Width: 76.2 mm   Height: 50.8 mm");
    // Relative to the printable area's origin.
    EXPECT_EQ(r.Left, std::lround(20 * sheet.Cx()) - 100);
    // 30 x 7016 / 480 - 100 = 338.5: halves round to even.
    EXPECT_EQ(r.Top, 338);
    EXPECT_EQ(PaperText(sheet.Metrics), "Paper: 210 X 297");
    // The printable frame on the sheet.
    const TRect bevel = BevelRect(sheet);
    EXPECT_EQ(bevel.Left, 7);
    EXPECT_EQ(bevel.Top, 7);
    EXPECT_EQ(bevel.Right, std::lround(4861 / sheet.Cx()));
}

TEST(PrintLayout, LandscapeExchangesTheSheetsSides) {
    TFixedPrinterDevice device(A4());
    device.SetLandscape(true);
    TPrintSheet sheet;
    ASSERT_TRUE(device.GetPrinterMetrics(sheet.Metrics));
    EXPECT_EQ(sheet.Metrics.PhysicalWidth, 7016);
    PrintPanelSize(sheet.Metrics, true, 480, sheet.PanelWidth, sheet.PanelHeight);
    EXPECT_EQ(sheet.PanelWidth, 480);
    EXPECT_EQ(sheet.PanelHeight, 339);
    TFixedPrinterDevice none(A4(), false);
    EXPECT_FALSE(none.GetPrinterMetrics(sheet.Metrics));
    EXPECT_EQ(sheet.Metrics.PhysicalWidth, 1000);
}

TEST(PrintLayout, FitFillsThePrintableSideAndNeverGoesBelowOnePercent) {
    const TPrintSheet sheet = Portrait();
    const TRect bevel = BevelRect(sheet);
    // A tall picture: the height decides, and fills the printable height exactly.
    const double k = FitToPage(sheet, bevel, 1000, 3000, 300, 300);
    EXPECT_DOUBLE_EQ(k, 6816.0 * 300 / (3000.0 * 600) * 100);
    // A wide one: the width.
    EXPECT_DOUBLE_EQ(FitToPage(sheet, bevel, 3000, 1000, 300, 300), 4761.0 * 300 / (3000.0 * 600) * 100);
    // Fitted under 1 %: 1.
    EXPECT_EQ(FitToPage(sheet, bevel, 10, 900000, 1, 1), 1);
    // A picture without a resolution counts as 300 ppi.
    EXPECT_DOUBLE_EQ(FitToPage(sheet, bevel, 1000, 3000, 0, 0), k);
    // Both sides in the bevel's own proportion: the height decides the tie, with its own resolution.
    const int32_t w = 10 * (bevel.Right - bevel.Left), h = 10 * (bevel.Bottom - bevel.Top);
    EXPECT_DOUBLE_EQ(FitToPage(sheet, bevel, w, h, 300, 150),
                     static_cast<double>(sheet.Metrics.PageHeight) * 150 / (static_cast<double>(h) * sheet.Metrics.DpiY) *
                         100);
}

TEST(PrintLayout, MultipleCopiesFillTheSheetWithoutOneBigPicture) {
    const TPrintSheet sheet = Portrait();
    TPrintPicture out;
    // 354 pixels at 100 ppi are 90 mm: two columns on a 210 mm sheet.
    ASSERT_TRUE(PreparePrintBitmap(Picture(354, 200), sheet, 100, 100, 100, true, false, out));
    EXPECT_EQ(out.Columns, 2);
    EXPECT_EQ(out.Copy.Width(), 354) << "one copy is kept, the grid is drawn copy by copy";
    EXPECT_EQ(out.Width(), 708);
    // A copy wider than the sheet: one column.
    ASSERT_TRUE(PreparePrintBitmap(Picture(1000, 200), sheet, 100, 100, 100, true, false, out));
    EXPECT_EQ(out.Columns, 1);
    // Copies of a pixel: never more than the sheet has preview pixels.
    ASSERT_TRUE(PreparePrintBitmap(Picture(6000, 4000), sheet, 1, 600, 600, true, false, out));
    EXPECT_LE(out.Columns, sheet.PanelWidth);
    EXPECT_LE(out.Rows, sheet.PanelHeight);
    EXPECT_GT(out.Columns, 1);
    // Without copies: one.
    ASSERT_TRUE(PreparePrintBitmap(Picture(354, 200), sheet, 100, 100, 100, false, false, out));
    EXPECT_EQ(out.Columns * out.Rows, 1);
    EXPECT_FALSE(PreparePrintBitmap(TBitmap(), sheet, 100, 100, 100, false, false, out));
}

TEST(PrintLayout, CorrectGammaRaisesEveryChannelToTwoPointTwoOverOnePointEight) {
    // python3: round(255 * (v / 255) ** (2.2 / 1.8))
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 0}, {1, 0}, {64, 47}, {128, 110}, {200, 189}, {255, 255}};
    for (auto [in, expected] : cases) {
        TPrintPicture out;
        ASSERT_TRUE(PreparePrintBitmap(Picture(2, 2, in), Portrait(), 100, 100, 100, false, true, out));
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(out.Copy.ScanLine(1)[x], expected) << int(in);
    }
}

TEST(PrintLayout, PositionsInMillimetresCountFromTheSheetsEdge) {
    const TPrintSheet sheet = Portrait();
    const int32_t left = MmToPreview(25, 600, sheet.Cx());
    const TRect r = UpdatePrintRect(sheet, left, 0, 10, 10);
    EXPECT_EQ(DeviceToMm(100 + r.Left, 600), 25);
    // Every whole millimetre survives the trip through the preview to within a preview pixel.
    for (int32_t mm = -40; mm <= 200; mm += 7) {
        const TRect p = UpdatePrintRect(sheet, MmToPreview(mm, 600, sheet.Cx()), 0, 1, 1);
        EXPECT_LE(std::abs(DeviceToMm(100 + p.Left, 600) - mm), 1) << mm;
    }
}

TEST(PrintLayout, PicturesWithoutAResolutionCountAs300) {
    EXPECT_EQ(EffectivePictureDpi(0), 300);
    EXPECT_EQ(EffectivePictureDpi(-5), 300);
    EXPECT_EQ(EffectivePictureDpi(1), 1);
    EXPECT_EQ(PreviewLength(300, 100, 10, 600, 0), PreviewLength(300, 100, 10, 600, 300));
}

TEST(PrintLayout, CopiesTileThePrintRectangleWithoutGapsOrOverlaps) {
    const TRect all{10, 20, 1010, 723};
    int64_t area = 0;
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 7; ++column) {
            const TRect r = CopyRect(all, column, row, 7, 3);
            area += int64_t(r.Right - r.Left) * (r.Bottom - r.Top);
            if (column == 6) {
                EXPECT_EQ(r.Right, 1010);
            }
            if (row == 2) {
                EXPECT_EQ(r.Bottom, 723);
            }
        }
    EXPECT_EQ(area, 1000 * 703);
}

}  // namespace
