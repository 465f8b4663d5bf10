/*
 * Counts caption lines as set bits: the default settings, 0b00000011, give 2.
 */
#include "browser/browser_defs.h"

#include <bit>

int CountCaptionLines(TPVCaptionSettings settings) {
    return std::popcount(settings);
}
