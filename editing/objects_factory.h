// The text objects of the "Objects Factory": a month calendar or lines of text drawn in a
// chosen font, and the object made from them (the colour half filled with one colour, the mask
// half the text black on white, so that only the letters belong to the object). Also the
// window's remembered settings. None of it needs a window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/colors.h"
#include "platform/font_styles.h"

class TBitmap;
class TCanvas;

// The cell texts of a month as a 7 x 7 grid, [row][column]: row 0 the day names from Sunday,
// rows 1 to 6 the weeks, the day numbers of the month in their weekday's column and empty
// cells before and after. A date the calendar cannot show (year 0) leaves the weeks empty.
using TCalendarCells = std::array<std::array<std::string, 7>, 7>;
TCalendarCells CalendarCells(int32_t year, int32_t month);

// The font of the factory's texts: the face, the three style boxes and the colour; the height
// comes with each call.
struct TFactoryFont {
    std::string Name = "Arial";
    TFontStyles Style;
    TColor Color = clBlack;
};

// Draws text at (x, y) with a font made from font's face and style, the given cell height in
// pixels and font's colour, on the canvas's current brush.
void DrawTextWithFont(TCanvas& canvas, const std::string& text, const TFactoryFont& font, int32_t height, int32_t y,
                      int32_t x);

// The month's cells in 7 columns of columnExtra + H + round(1.2 H) pixels and 7 rows of
// rowExtra + H + 4, on white (with preview, under grey squares of side 2 H). font.Color is
// the text colour.
void RenderCalendar(TBitmap& bitmap, const TCalendarCells& cells, const TFactoryFont& font, bool preview,
                    int32_t columnExtra, int32_t rowExtra, int32_t height);
// The lines one under the other every spacing + H pixels, on white (with preview, under grey
// squares), the picture 5 pixels wider than the widest line. Lines of no width at all leave the
// bitmap as it was; false then.
bool RenderMemo(TBitmap& bitmap, const std::vector<std::string>& lines, const TFactoryFont& font, bool preview,
                int32_t spacing, int32_t height);

// The object of a text picture (black text on white): the colour half filled with colour, the
// text picture as the mask half.
void MakeTextObject(const TBitmap& text, TColor colour, TBitmap& object);

// What the window remembers between runs, in the settings section "TCalendarform".
struct TFactorySettings {
    std::string FontName;
    int32_t FontSize = 20;
    bool Bold = false, Italic = false, Underline = false;
    TColor Color = clBlack;
    int32_t Page = 1;
};
extern const char kFactorySection[];  // "TCalendarform"
// Reads the settings only when their section exists; true then. The values missing from the
// section take the defaults of the settings (font name empty, font size 8, no styles) or, for
// colour and page, the values settings holds.
bool LoadFactorySettings(TFactorySettings& settings);
void SaveFactorySettings(const TFactorySettings& settings);
