// libwmf's bitmap device, kept apart from the rest of the metafile code (its headers' type
// macros clash with Qt's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The part of libwmf's device plane that the picture shows, in its device units.
struct TWmfFrame {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Plays a WMF file without placeable header (records already checked) onto pixels, 32 bits
// each (0xAARRGGBB, rows of stride pixels), stretched from frame (or, without one, from the
// records' drawn extent) to width x height. What the records leave undrawn keeps the
// pixels' first value.
void PlayWmfRecords(std::vector<uint8_t>& records, const TWmfFrame* frame, uint32_t* pixels, int width, int height,
                    size_t stride);
