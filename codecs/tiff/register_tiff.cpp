/*
 * Fills the TIFF entries of the one table CodecRoutines() returns with plain function addresses,
 * so callers holding only that table reach these routines; nothing is decoded or built here, and a
 * repeated call stores the same addresses again.
 */
#include "codecs/tiff/register_tiff.h"

#include "io/codec_routines.h"
#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/lzw.h"
#include "codecs/tiff/tiff_pages.h"
#include "codecs/tiff/tiff_reader.h"
#include "codecs/tiff/tiff_writer.h"

void RegisterTiffCodec() {
    TCodecRoutines& routines = CodecRoutines();
    routines.DecodeTiffStream = DecodeTiffStream;
    routines.EncodeTiffStream = EncodeTiffStream;
    routines.GetTiffPageCount = GetTiffPageCount;
    routines.IsTiffStream = IsTiffStream;
    routines.IsRawTiffStream = IsRawTiffStream;
    routines.TiffLzwDecompress = TiffLzwDecompress;
    routines.TiffLzwCompress = TiffLzwCompress;
    routines.InitCcittCodeTrees = InitCcittCodeTrees;
    routines.FreeCcittCodeTrees = FreeCcittCodeTrees;
}
