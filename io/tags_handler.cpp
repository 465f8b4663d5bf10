/*
 * Keeps a byte stream and a table of entries copied out of it, so later writes to the stream show
 * in the table only after a reload.
 */
#include "io/tags_handler.h"

#include <cstring>

void TIETagsHandler::ReloadTags() {
    const int64_t size = fStream.Size();
    if (size == 0) return;
    fTable.clear();
    fCount = 0;
    if (size < 2) return;
    const uint8_t* p = fStream.Memory();
    const int32_t count = p[0] | (p[1] << 8);
    // Two entries need 2 + 2 * 12 = 26 bytes.
    if (2 + static_cast<int64_t>(count) * 12 > size) return;
    fTable.assign(p + 2, p + 2 + static_cast<size_t>(count) * 12);
    fCount = count;
}

void TIETagsHandler::Clear() {
    fStream.Clear();
    fTable.clear();
    fCount = 0;
}

void TIETagsHandler::Assign(const TIETagsHandler& source) {
    // Clearing the stream below would otherwise empty the source too.
    if (&source == this) return;
    fStream.Clear();
    const int64_t size = const_cast<TMemoryStream&>(source.fStream).Size();
    if (size > 0) fStream.WriteBuffer(source.fStream.Memory(), size);
    fStream.SetPosition(0);
    ReloadTags();
}
