// The style switches of a font (a set in the VCL's terms).
#pragma once

#include <cstdint>

#include "platform/small_set.h"

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

using TFontStyles = TSmallSet<TFontStyle, uint8_t>;
