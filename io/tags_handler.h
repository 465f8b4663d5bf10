// One TIFF-style tag directory held in memory (the EXIF MakerNote of a picture): a
// little-endian stream of a 16-bit entry count, the 12-byte entries and the values that do
// not fit in an entry, plus the entry table loaded from it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/streams.h"

class TIETagsHandler {
public:
    // Writers fill the stream directly (count, entries, values) and then call ReloadTags.
    TMemoryStream& Stream() { return fStream; }
    const TMemoryStream& Stream() const { return fStream; }

    // Loads the entry table from the stream. An empty stream changes nothing. A stream
    // whose count announces more entries than it holds is refused: the table becomes empty,
    // so that nobody walks entries that are not there.
    void ReloadTags();

    int32_t TagCount() const { return fCount; }
    // The loaded entries, 12 bytes each.
    const uint8_t* Table() const { return fTable.data(); }

    // Empties the stream and the entry table.
    void Clear();

    // Copies the other directory's stream and reloads the table.
    void Assign(const TIETagsHandler& source);

private:
    TMemoryStream fStream;
    std::vector<uint8_t> fTable;
    int32_t fCount = 0;
};
