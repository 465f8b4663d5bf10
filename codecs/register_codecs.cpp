#include "codecs/register_codecs.h"

#include "codecs/bmp.h"
#include "codecs/gif.h"

void RegisterAllCodecs() {
    RegisterBmpCodec();
    RegisterGifCodec();
}
