#include "codecs/register_codecs.h"

#include "codecs/bmp.h"
#include "codecs/gif.h"
#include "codecs/tiff/register_tiff.h"

void RegisterAllCodecs() {
    RegisterBmpCodec();
    RegisterGifCodec();
    RegisterTiffCodec();
}
