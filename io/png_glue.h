// The glue between libpng and our streams that the PNG codec and the PNG graphic class
// share: libpng's errors jump back to the guard that made the call (the guard and the calls
// it runs hold nothing that needs destroying), reads stop where a chunk would run past the
// stream's end, and short writes set an abort flag.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>

#include "platform/streams.h"

void PngErrorJump(png_structp png, png_const_charp message);
void PngWarningIgnored(png_structp, png_const_charp);

template <class TCall>
[[nodiscard]] bool PngGuard(png_structp png, const TCall& call) {
    if (setjmp(png_jmpbuf(png))) return false;
    call();
    return true;
}

// The stream libpng reads from, and where its readable part ends (see ReadableEnd).
struct TPngReadSource {
    TStream* Stream;
    int64_t End;
};
void PngReadFromStream(png_structp png, png_bytep data, size_t length);

// libpng allocates a chunk other than image data at the length its header claims before
// reading it. A chunk whose data would run past the end of the stream is where reading
// must stop, so that its header is never read; a cut image data chunk is read as far as
// it goes. Returns that chunk's position, or the largest position when every chunk fits.
int64_t ReadableEnd(TStream& stream);

struct TPngWriteTarget {
    TStream* Stream;
    bool* AbortFlag;
};
// A short write sets the abort flag; later data is dropped.
void PngWriteToStream(png_structp png, png_bytep data, size_t length);
void PngFlushNothing(png_structp);

class TPngReadRecord {
public:
    TPngReadRecord();
    ~TPngReadRecord();
    TPngReadRecord(const TPngReadRecord&) = delete;
    TPngReadRecord& operator=(const TPngReadRecord&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

class TPngWriteRecord {
public:
    TPngWriteRecord();
    ~TPngWriteRecord();
    TPngWriteRecord(const TPngWriteRecord&) = delete;
    TPngWriteRecord& operator=(const TPngWriteRecord&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};
