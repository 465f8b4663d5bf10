// Mirroring of pictures and the reordering of their three colour channels.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/ie_progress.h"

class TIEBitmap;
class TObject;

enum TIEFlipDirection : uint8_t {
    fdHorizontal = 0,  // left and right exchange places
    fdVertical = 1,    // top and bottom exchange places
};

// Mirrors the picture in every pixel format (ie1g bit by bit; an ie8p picture keeps its
// palette), and its alpha channel with it.
void FlipIEBitmap(TIEBitmap& bitmap, TIEFlipDirection direction);

// order (upper-cased first) holds three of the letters B, G and R: letter k names the byte
// that byte k of each ie24RGB pixel takes ("B" byte 0, "G" byte 1, "R" byte 2): "RGB" swaps
// red and blue, "BGR" changes nothing. Other formats and orders that are not three such
// letters change nothing. Progress after each row: Trunc(row / height * 100), rows counted
// from 0.
void ReorderRGBChannels(TIEBitmap& bitmap, const std::string& order, TObject* sender,
                        const TIEProgressEvent& onProgress);
