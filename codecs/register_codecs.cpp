/*
 * Calls the register function of each codec in turn. Those for TGA, headerless pixels and
 * metafiles store function pointers in the table that CodecRoutines() returns; each of these three
 * sets entries of its own, so their order among themselves does not matter.
 */
#include "codecs/register_codecs.h"

#include "codecs/bmp.h"
#include "codecs/dicom/dicom.h"
#include "codecs/gif.h"
#include "codecs/tiff/register_tiff.h"
#include "codecs/ico/ico.h"
#include "codecs/pcx/pcx.h"
#include "codecs/pdf/pdf_writer.h"
#include "codecs/pnm/pnm.h"
#include "codecs/pnm/wbmp.h"
#include "codecs/psd/psd.h"
#include "codecs/ps/ps_writer.h"
#include "codecs/raw/camera_raw.h"
#include "codecs/raw/metafile.h"
#include "codecs/raw/raw_pixels.h"
#include "codecs/tga/tga.h"

void RegisterAllCodecs() {
    RegisterBmpCodec();
    RegisterGifCodec();
    RegisterTiffCodec();
    RegisterIcoCodec();
    RegisterPcxCodec();
    RegisterTgaCodec();
    RegisterPnmCodec();
    RegisterWbmpCodec();
    RegisterPsdCodec();
    RegisterRawPixelCodec();
    RegisterCameraRawCodec();
    RegisterPostScriptWriter();
    RegisterPdfWriter();
    RegisterMetafileDetectors();
    RegisterDicomCodec();
}
