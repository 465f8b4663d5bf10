#include "imaging/color_ops.h"

int32_t RGBToGrayLevel(const TBGRTriple& c) {
    return (c.rgbtRed * GrayWeightRed + c.rgbtGreen * GrayWeightGreen + c.rgbtBlue * GrayWeightBlue) / 100;
}

TBGRTriple ColorToTRGB(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return TBGRTriple{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)};
}

uint32_t ColorToBGRA(TColor c, uint8_t alpha) {
    const TColor rgb = ColorToRGB(c);
    return GetBValue(rgb) | (static_cast<uint32_t>(GetGValue(rgb)) << 8) | (static_cast<uint32_t>(GetRValue(rgb)) << 16) |
           (static_cast<uint32_t>(alpha) << 24);
}
