// Rescaling a picture with a chosen method and changing its canvas size at an anchor,
// without the "Resize.." dialog: the method suggested for a size, the printed size text and
// the picture operations themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TBitmap;

// The methods in the order of the dialog's list.
enum TResizeMethod : int32_t {
    rmNone, rmLinear, rmBilinear, rmBicubic, rmLanczos, rmQualityEnlargement, rmMitchell, rmBell, rmBSpline
};
inline constexpr int32_t kResizeMethodCount = 9;
extern const std::array<const char*, kResizeMethodCount> kResizeMethodCaptions;

// Where the picture stays when the canvas changes, in the order of the anchor frame.
enum class TResizeAnchor : int32_t { TopLeft, TopRight, Centre, BottomLeft, BottomRight, Top, Bottom, Right, Left };

// The method for a new size W x H of a w x h picture: enlarging takes the quality
// enlargement beyond 1.6 times both ways, else Lanczos; shrinking both ways takes Lanczos
// beyond 2.5 times, else Bicubic; anything else keeps current.
int32_t SuggestMethod(int32_t w, int32_t h, int32_t newWidth, int32_t newHeight, int32_t current);

enum TPrintUnit : int32_t { puMm, puCm, puInches };
// A resolution below 1 (pictures from the clipboard or the screen have none) counts as 300.
int32_t EffectiveDpi(int32_t dpi);
// The size of one axis in the unit at the resolution.
double PixelsToUnit(int32_t pixels, int32_t dpi, int32_t unit);
int32_t UnitToPixels(double value, int32_t dpi, int32_t unit);
// "10.00 x 15.00 cm", "254.0 x 127.0 mm", "1.00 x 2.00 \"".
std::string PrintedSizeText(int32_t width, int32_t height, int32_t dpiX, int32_t dpiY, int32_t unit);

// The picture rescaled to newWidth x newHeight with the method; 24-bit afterwards.
void RescalePicture(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, int32_t method);
// The canvas made newWidth x newHeight with the picture kept at the anchor; new areas white.
void ResizeCanvas(TBitmap& bitmap, int32_t newWidth, int32_t newHeight, TResizeAnchor anchor);
// Where the old picture's top-left corner lies on the new canvas.
void CanvasShift(int32_t w, int32_t h, int32_t newWidth, int32_t newHeight, TResizeAnchor anchor, int32_t& dx,
                 int32_t& dy);
