// The Qt font a VCL font draws with, for windows that show their texts in a caller's font.
#pragma once

#include <QFont>

class TFont;

// Needs the graphical application object (its font database); raises ENotAvailable without.
QFont QFontOf(const TFont& font);
