#include "codecs/tiff/register_tiff.h"

#include "io/codec_routines.h"
#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/lzw.h"

void RegisterTiffCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.TiffLzwDecompress = TiffLzwDecompress;
    routines.TiffLzwCompress = TiffLzwCompress;
    routines.InitCcittCodeTrees = InitCcittCodeTrees;
    routines.FreeCcittCodeTrees = FreeCcittCodeTrees;
}
