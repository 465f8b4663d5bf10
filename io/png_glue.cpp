/*
 * Ties libpng's I/O and error callbacks to TStream and holds its read and write structs for a
 * scope. A failed read ends in png_error and the long jump, while a failed write only sets the
 * abort flag and lets libpng run on. ReadableEnd walks the chunk headers beforehand to find a
 * limit of the kind the read callback checks.
 */
#include "io/png_glue.h"

#include <cstring>
#include <exception>
#include <limits>

void PngErrorJump(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void PngWarningIgnored(png_structp, png_const_charp) {}

void PngReadFromStream(png_structp png, png_bytep data, size_t length) {
    auto* source = static_cast<TPngReadSource*>(png_get_io_ptr(png));
    bool complete = false;
    try {
        const auto count = static_cast<int64_t>(length);
        complete = source->Stream->Position() + count <= source->End &&
                   source->Stream->Read(data, count) == count;
    } catch (const std::exception&) {
        complete = false;
    }
    // Raised outside the try block, so the jump does not leave a handler with its exception still
    // alive.
    if (!complete) png_error(png, "short read");
}

int64_t ReadableEnd(TStream& stream) {
    int64_t end = std::numeric_limits<int64_t>::max();
    const int64_t start = stream.Position();
    const int64_t size = stream.Size();
    // Starts past the 8-byte signature; a chunk takes 12 bytes besides its data, so a 13-byte IHDR
    // at 8 puts the next header at 33.
    for (int64_t at = start + 8; at + 8 <= size;) {
        uint8_t header[8];
        stream.SetPosition(at);
        if (stream.Read(header, 8) != 8) break;
        const int64_t length = (int64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        if (std::memcmp(header + 4, "IEND", 4) == 0) break;
        if (at + 12 + length > size) {
            // A cut-off IDAT sets no limit, so its remaining bytes can still be read; another
            // cut-off chunk becomes unreadable from its header on.
            if (std::memcmp(header + 4, "IDAT", 4) != 0) end = at;
            break;
        }
        at += 12 + length;
    }
    stream.SetPosition(start);
    return end;
}

void PngWriteToStream(png_structp png, png_bytep data, size_t length) {
    auto* target = static_cast<TPngWriteTarget*>(png_get_io_ptr(png));
    // After one failure later output is dropped.
    if (*target->AbortFlag) return;
    bool complete = false;
    try {
        complete = target->Stream->Write(data, static_cast<int64_t>(length)) == static_cast<int64_t>(length);
    } catch (const std::exception&) {
        complete = false;
    }
    if (!complete) *target->AbortFlag = true;
}

void PngFlushNothing(png_structp) {}

TPngReadRecord::TPngReadRecord() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarningIgnored);
    if (png != nullptr) info = png_create_info_struct(png);
}

TPngReadRecord::~TPngReadRecord() {
    // Copes with either creation having failed.
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
}

TPngWriteRecord::TPngWriteRecord() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarningIgnored);
    if (png != nullptr) info = png_create_info_struct(png);
}

TPngWriteRecord::~TPngWriteRecord() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
}
