/*
 * Draws a month grid or lines of text into a 24-bit picture and turns such a picture into an
 * object twice as wide. Both renderers size and whiten the bitmap, lay down the optional preview
 * squares and then draw the texts with a clear brush; that order matters, since each step paints
 * over the one before. The text picture then goes to MakeTextObject as the mask. The settings
 * functions stand apart and share only their section name and keys.
 */
#include "editing/objects_factory.h"

#include <QDate>
#include <algorithm>
#include <cstring>

#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"
#include "shell/services/settings_store.h"

// Loading and saving both use this name; changing it would leave settings saved earlier unread.
const char kFactorySection[] = "TCalendarform";

namespace {

// Sunday comes first to match the column arithmetic in CalendarCells.
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// A 24-bit picture of the size, all white.
void WhitePicture(TBitmap& bitmap, int32_t width, int32_t height) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    // Filled row by row over the pixels alone, so nothing depends on row padding or on the order
    // of rows in memory.
    for (int32_t y = 0; y < height; ++y) std::memset(bitmap.ScanLine(y), 255, 3 * static_cast<size_t>(width));
}

// The grey squares behind a preview, and a brush that leaves them showing between the letters.
void PreviewBackground(TBitmap& bitmap, bool preview, int32_t height) {
    if (preview) Tmypix().DrawCheckerboard(bitmap, 0, 0, bitmap.Width(), bitmap.Height(), 2 * height);
    bitmap.Canvas().Brush.Style = bsClear;
}

// A positive lfHeight asks for a cell height, where a negative one would mean the character
// height. The record holds no colour, so that is set on the font separately.
void ApplyFont(TCanvas& canvas, const TFactoryFont& font, int32_t height) {
    TLogFont record;
    record.lfHeight = height;
    record.lfWeight = font.Style.Contains(fsBold) ? FW_BOLD : 0;
    record.lfItalic = font.Style.Contains(fsItalic) ? 1 : 0;
    record.lfUnderline = font.Style.Contains(fsUnderline) ? 1 : 0;
    record.lfStrikeOut = font.Style.Contains(fsStrikeOut) ? 1 : 0;
    record.lfCharSet = DEFAULT_CHARSET;
    record.lfOutPrecision = OUT_RASTER_PRECIS;
    record.lfQuality = 1;
    record.lfFaceName = font.Name;
    canvas.Font.SetHandle(record);
    canvas.Font.Color = font.Color;
}

}  // namespace

TCalendarCells CalendarCells(int32_t year, int32_t month) {
    TCalendarCells cells;
    for (int32_t column = 0; column < 7; ++column) cells[0][column] = kDayNames[column];
    // A month outside 1 to 12 is clamped, so 13 shows December.
    const QDate first(year, std::clamp(month, 1, 12), 1);
    if (!first.isValid()) return cells;
    // QDate counts Monday as 1 and Sunday as 7, so the remainder makes Sunday 0. For a month that
    // starts on a Wednesday offset is 1 - 3 = -2: columns 0 to 2 of the first week give -2 to 0
    // and stay empty, column 3 gives day 1. Six weeks suffice, as a 31-day month starting on
    // Saturday ends in cell 37 of 42.
    const int32_t offset = 1 - first.dayOfWeek() % 7;  // Sunday first
    const int32_t days = first.daysInMonth();
    for (int32_t row = 1; row < 7; ++row)
        for (int32_t column = 0; column < 7; ++column) {
            const int32_t day = offset + column + (row - 1) * 7;
            if (day >= 1 && day <= days) cells[row][column] = std::to_string(day);
        }
    return cells;
}

// Note that y comes before x in the parameters. The font is set anew on each call, so nothing
// carries over from an earlier text.
void DrawTextWithFont(TCanvas& canvas, const std::string& text, const TFactoryFont& font, int32_t height, int32_t y,
                      int32_t x) {
    ApplyFont(canvas, font, height);
    canvas.TextOut(x, y, text);
}

void RenderCalendar(TBitmap& bitmap, const TCalendarCells& cells, const TFactoryFont& font, bool preview,
                    int32_t columnExtra, int32_t rowExtra, int32_t height) {
    // With a height of 20 and no extras a column is 20 + 24 = 44 pixels wide and a row 24 high,
    // which makes the picture 308 x 168.
    const int32_t columnStep = columnExtra + height + Round(1.2L * height);
    const int32_t rowStep = rowExtra + height + 4;
    WhitePicture(bitmap, 7 * columnStep, 7 * rowStep);
    PreviewBackground(bitmap, preview, height);
    TCanvas& canvas = bitmap.Canvas();
    for (int32_t row = 0; row < 7; ++row)
        for (int32_t column = 0; column < 7; ++column)
            if (!cells[row][column].empty())
                DrawTextWithFont(canvas, cells[row][column], font, height, rowStep * row, columnStep * column + 4);
}

bool RenderMemo(TBitmap& bitmap, const std::vector<std::string>& lines, const TFactoryFont& font, bool preview,
                int32_t spacing, int32_t height) {
    // The widths are measured on a scratch canvas: the bitmap keeps its picture when there is
    // no text.
    TBitmap scratch;
    scratch.SetPixelFormat(pf24bit);
    scratch.SetSize(1, 1);
    // The same font setup as for drawing, so that the measured widths match the drawn text.
    ApplyFont(scratch.Canvas(), font, height);
    int32_t width = 0;
    for (const std::string& line : lines) width = std::max(width, scratch.Canvas().TextWidth(line));
    if (width <= 0) return false;
    // With a height of 20, a spacing of 5 and three lines, the lines start at 0, 25 and 50 in a
    // picture 75 high.
    const int32_t step = spacing + height;
    WhitePicture(bitmap, width + 5, step * static_cast<int32_t>(lines.size()));
    PreviewBackground(bitmap, preview, height);
    for (size_t k = 0; k < lines.size(); ++k)
        DrawTextWithFont(bitmap.Canvas(), lines[k], font, height, step * static_cast<int32_t>(k), 0);
    return true;
}

// The text picture must be 24-bit, since its rows are copied as raw bytes, and must not be object
// itself, which is resized before text is read.
void MakeTextObject(const TBitmap& text, TColor colour, TBitmap& object) {
    const int32_t w = text.Width(), h = text.Height();
    object.SetPixelFormat(pf24bit);
    object.SetSize(2 * w, h);
    // A TColor holds red in its lowest byte while a 24-bit row stores blue first; 0x0000FF thus
    // gives blue 0, green 0, red 255. The top byte of the colour is ignored.
    const uint8_t blue = static_cast<uint8_t>(colour >> 16), green = static_cast<uint8_t>(colour >> 8),
                  red = static_cast<uint8_t>(colour);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* out = object.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            out[3 * x] = blue;
            out[3 * x + 1] = green;
            out[3 * x + 2] = red;
        }
        std::memcpy(out + 3 * static_cast<size_t>(w), text.ScanLine(y), 3 * static_cast<size_t>(w));
    }
}

bool LoadFactorySettings(TFactorySettings& settings) {
    if (!RegSectionExists(kFactorySection)) return false;
    RegReadString(kFactorySection, "Font_name", "", settings.FontName);
    // The 8 applies when the section exists without this value; with no section at all the
    // caller's size stays.
    settings.FontSize = RegReadInteger(kFactorySection, "Font_size", 8);
    settings.Bold = RegReadInteger(kFactorySection, "Font_options_bold", 0) == 1;
    settings.Italic = RegReadInteger(kFactorySection, "Font_options_italic", 0) == 1;
    settings.Underline = RegReadInteger(kFactorySection, "Font_options_underline", 0) == 1;
    settings.Color = static_cast<TColor>(
        RegReadInteger(kFactorySection, "Font_color", static_cast<int32_t>(settings.Color)));
    settings.Page = RegReadInteger(kFactorySection, "Page", settings.Page);
    return true;
}

// Keys and the 1 or 0 for the styles must match LoadFactorySettings, which takes only 1 as set.
void SaveFactorySettings(const TFactorySettings& settings) {
    RegWriteString(kFactorySection, "Font_name", settings.FontName);
    RegWriteInteger(kFactorySection, "Font_size", settings.FontSize);
    RegWriteInteger(kFactorySection, "Font_options_bold", settings.Bold ? 1 : 0);
    RegWriteInteger(kFactorySection, "Font_options_italic", settings.Italic ? 1 : 0);
    RegWriteInteger(kFactorySection, "Font_options_underline", settings.Underline ? 1 : 0);
    RegWriteInteger(kFactorySection, "Font_color", static_cast<int32_t>(settings.Color));
    RegWriteInteger(kFactorySection, "Page", settings.Page);
}
