// Photoshop documents: the detector, the reader of the merged picture (bitmap, gray,
// indexed, RGB, CMYK and Lab at 8 and 16 bits, plain or PackBits), its image resources and,
// on request, its layers; and the writer of a merged picture with its layers, their masks
// and the resources the parameters carry. They follow the codec routine contract: they
// start at the stream's position, and a bad file sets the progress record's abort flag,
// never raises.
#pragma once

#include "io/codec_routines.h"

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

// Reads 26 bytes and puts the stream back: true for the "8BPS" signature, version 1, 1 to
// 24 channels, a depth of 1 to 16 bits and a colour mode below 10.
bool IsPsdStream(TStream& stream);

// Reads the document at the stream's position. A nil bitmap fills only the parameters.
// The merged picture is read when layers are not wanted (or there is no list, or no layer
// came back); layers are read into layerList when loadLayers is set, and a document of one
// layer always hands that layer back when a list is given. The layers put into the list
// belong to the caller. Unless ISNATIVEPIXELFORMAT, pictures other than 1 bit come back as
// ie24RGB (through the file's colour profile when profiles are applied on load). With
// GETTHUMBNAIL and a thumbnail resource, the bitmap receives the thumbnail instead.
void DecodePsdStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress,
                     bool loadLayers, TIELayerList* layerList);

// Writes mergedBitmap with the layers of layerList (or, when the list is empty, the picture
// itself as the only layer) and the resources of params. The bitmaps of the listed layers
// are converted to the document's pixel format, resampled to their display size and given
// an alpha channel; the merged picture is not changed. ieNoPixels and ie32f pictures set
// the abort flag and write nothing.
void EncodePsdStream(TStream& stream, TIOParamsVals& params, TCodecProgress& progress, TIELayerList& layerList,
                     TIEBitmap* mergedBitmap);

void RegisterPsdCodec();
