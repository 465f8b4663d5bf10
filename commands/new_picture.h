// A new picture made from nothing: a size in a unit with a resolution, or one of the fixed
// paper, card, screen and banner formats, as a white 24-bit picture with the guide lines
// some paper formats get. No window needed; the "New Picture" dialog gathers the values.
#pragma once

#include <array>
#include <cstdint>

class TBitmap;

enum class TNewPictureUnit : int32_t { Pixels = 0, Cm = 1, Inch = 2, Mm = 3 };

struct TNewPictureUnitInfo {
    const char* Name;  // shown under the size boxes
    double Minimum;
    double Maximum;
};
// By unit index: Pixels, Cm, Inch, mm.
extern const std::array<TNewPictureUnitInfo, 4> kNewPictureUnits;
// The unit's entry; any index out of the list counts as pixels.
const TNewPictureUnitInfo& NewPictureUnitInfo(int32_t unitIndex);

struct TNewPictureFormat {
    const char* Caption;
    double Width;   // centimetres for the paper formats, pixels for the others
    double Height;
    bool InPixels;
};
inline constexpr int32_t kNewPictureFormatCount = 22;
extern const std::array<TNewPictureFormat, kNewPictureFormatCount> kNewPictureFormats;
// Formats up to this index are paper formats measured at the chosen resolution.
inline constexpr int32_t kLastPaperFormat = 10;

// Pixels per unit at dpi: 1 for pixels (and any unknown index), dpi / 2.54 for cm, dpi for
// inches, dpi / 25.4 for mm.
double NewPicturePixelsPerUnit(int32_t unitIndex, double dpi);
// A size shown in one unit (lastPixelsPerUnit) shown in another (pixelsPerUnit): whole
// numbers for pixels, two decimals otherwise, halves to even.
double ConvertNewPictureValue(double value, double lastPixelsPerUnit, double pixelsPerUnit, int32_t newUnitIndex);
// Whether the resolution box matters: paper formats (also with no format chosen) and custom
// sizes in any unit but pixels.
bool NewPictureDpiVisible(bool predefined, int32_t unitIndex, int32_t formatIndex);

// What the dialog holds when OK is pressed.
struct TNewPictureRequest {
    bool Predefined = false;
    double Width = 800, Height = 600;  // in the unit
    int32_t Unit = 0;
    int32_t Format = 0;  // -1 (no choice) counts as A4
    int32_t DpiBox = 150;
};

struct TNewPictureSize {
    int32_t Width = 0, Height = 0;
    int32_t Dpi = 0;       // the new picture's resolution
    double PixelsPerCm = 1;  // c: pixels per unit of the format (cm) or of the custom unit
};

// The picture's size and resolution: custom sizes and paper formats at the resolution box,
// pixel formats at the screen's resolution.
TNewPictureSize NewPictureSize(const TNewPictureRequest& request, int32_t screenDpi);
// True when a picture of that size can be made on this machine.
bool NewPictureSizeAcceptable(const TNewPictureSize& size);
// The white 24-bit picture of that size, with the guide lines of its format.
void MakeNewPicture(TBitmap& bitmap, const TNewPictureRequest& request, const TNewPictureSize& size);
