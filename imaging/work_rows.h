// Pieces shared by the geometric and colour operations: a table of row addresses that stay
// valid together (also for pictures kept in temporary files), the installation of a result
// picture in place of the original, and one pixel of a colour in any pixel format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/ie_types.h"
#include "platform/colors.h"

class TIEBitmap;

// Every row of a picture, addressable at once. In memory these are the rows themselves; for
// a file-backed picture each row is pinned (read per access, written back on Release), so
// the table costs a copy of the picture while it lives.
class TIERowTable {
public:
    TIERowTable(TIEBitmap& bitmap, TIEDataAccess access);
    ~TIERowTable();
    TIERowTable(const TIERowTable&) = delete;
    TIERowTable& operator=(const TIERowTable&) = delete;

    uint8_t* operator[](int32_t row) const { return fRows[static_cast<size_t>(row)]; }
    uint8_t* const* Rows() const { return fRows.data(); }
    // Writes pinned rows back (per the access given) and empties the table. A failed write
    // throws; the destructor only releases what a failure left behind.
    void Release();

private:
    TIEBitmap& fBitmap;
    TIEDataAccess fSavedAccess;
    std::vector<uint8_t*> fRows;
    bool fPinned = false;
};

// Makes picture hold result's pixels, as TIEBitmap::AssignImage does: the picture keeps its
// own alpha channel (fitted to the new size), its row alignment, its DitherMode and its
// location; Full is cleared. When nothing has to be converted the storage is handed over
// instead of copied, and result is left empty.
void InstallPicture(TIEBitmap& picture, TIEBitmap& result);

// The bytes of one pixel of colour in a byte-addressed pixel format (not ie1g): gray
// formats take the gray level, ie8p the nearest palette entry, ie32bgrx a fourth byte of 0.
// Returns the pixel size in bytes (0 for ie1g and ieNoPixels).
int32_t ColorToPixelBytes(TIEPixelKind kind, TColor colour, const TBGRTriple* palette, int32_t paletteLength,
                          uint8_t out[8]);
// The bit that stands for colour in an ie1g picture: white when red, green and blue are all
// above 0.
bool ColorToWhiteBit(TColor colour);

// True when the picture's rows lie in memory with the bottom row first (as in one block and
// in VCL bitmaps): a pass that treats each row alone runs fastest from the bottom row up,
// toward higher addresses. False for rows in a temporary file, which are read top down.
bool RowsRunUpward(TIEBitmap& bitmap);
