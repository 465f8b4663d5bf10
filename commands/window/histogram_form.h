// The Histogram window: a floating palette that shows the red, green, blue and luminance
// histograms of the composed picture through a curves control in display mode. It does not
// outlive a hide: the next showing creates it again at its stored place.
#pragma once

#include "editing/window/palette_window.h"

class TBitmap;
class TRGBCurves;

class THistogram_Form : public TPaletteWindow {
    Q_OBJECT
public:
    explicit THistogram_Form(QWidget* owner);
    TRGBCurves* RGBCurves1;
    // The histogram of the picture (24- or 32-bit; others are ignored).
    void ShowHistogramOf(const TBitmap& picture);
};
