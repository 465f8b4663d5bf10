#include "codecs/register_codecs.h"

#include "codecs/bmp.h"
#include "codecs/gif.h"
#include "codecs/tiff/register_tiff.h"
#include "codecs/ico/ico.h"
#include "codecs/pcx/pcx.h"

void RegisterAllCodecs() {
    RegisterBmpCodec();
    RegisterGifCodec();
    RegisterTiffCodec();
    RegisterIcoCodec();
    RegisterPcxCodec();
}
