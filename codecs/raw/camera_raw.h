// The camera-RAW reader: the reader of format id 20, its detector and the embedded-preview
// reader of CIFF files. The reader either hands back the picture the camera embedded in the
// file or runs the whole decoder: identification, the maker's loader and the colour
// pipeline, into a 24-bit (ie24RGB) or, with ISNATIVEPIXELFORMAT, 48-bit (ieRGB48) picture.
#pragma once

#include <string>

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

// Reads the RAW file that starts at position 0 of stream. The options are the RAW_* fields
// of params (RAW_HALFSIZE, RAW_GAMMA, RAW_BRIGHT, RAW_REDSCALE, RAW_BLUESCALE,
// RAW_USEAUTOWB, RAW_USECAMERAWB, RAW_FOURCOLORRGB, RAW_GETEXIFTHUMBNAIL,
// RAW_AUTOADJUSTCOLORS, ISNATIVEPIXELFORMAT); it writes RAW_CAMERA, the size, resolution,
// depth and the EXIF fields. paramsOnly fills the parameters without decoding. A file it
// does not recognise, one without sensor data, and the decoder's own failures (memory,
// decoder tables, embedded JPEG sizes) set the progress record's abort flag; nothing raises.
void DecodeCameraRawStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, bool paramsOnly,
                           TCodecProgress& progress);

// True when the camera is recognised (read from position 0); the stream is left at the
// position it had.
bool IsCameraRawStream(TStream& stream);

// The camera of a RAW file (read from position 0) that the reader recognises but cannot
// decode, because the format constants of its family are not part of this program (the
// Foveon colour curves, the Sony key stream, ...): its make and model. Empty for a camera it
// decodes, for a file it does not recognise and for one it cannot read. The stream is left
// at the position it had.
std::string UnsupportedRawCamera(TStream& stream);

// Loads the smallest JPEG embedded in a CIFF ("HEAPCCDR") file into the parameters' EXIF
// thumbnail bitmap (left empty when there is none) and stores the file's description, make,
// model, software, picture size and maker records. Reads from the stream's position.
// Returns whether a preview was loaded; callers may ignore it.
bool ReadRawEmbeddedPreview(TStream& stream, TIOParamsVals& params);

// Puts the three routines into the codec table (format id 20's reader and the detector).
void RegisterCameraRawCodec();
