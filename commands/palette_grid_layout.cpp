/*
 * Fits square swatches into a control, maps clicks back to entries, and reads and writes the
 * colour list as text. LayoutPaletteGrid shrinks a trial size until the counted lines fit, then
 * records the cells; the hit test and the marker rely on that layout and must be given the one
 * made for the current width, height and count. The file functions are independent of the grid:
 * the writer and the parser agree on one decimal number per line, with system colours held in
 * memory with a high byte of 0xFF.
 */
#include "commands/palette_grid_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/arith.h"
#include "platform/exception.h"

namespace {

// The count pass along the filling axis: along is the length a line of swatches may take,
// the result the lines needed and the swatches in the first line.
void CountPass(int32_t along, int32_t size, int32_t count, int32_t& lines, int32_t& first) {
    int32_t p = 0;
    lines = 1;
    first = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A swatch longer than the whole line wraps even at the start, giving first = 0;
        // LayoutPaletteGrid then raises it to 1 and tries the full length.
        if (p + size > along) {
            ++lines;
            p = 0;
        }
        if (lines == 1) ++first;
        p += size;
    }
}

}  // namespace

TPaletteGridLayout LayoutPaletteGrid(int32_t width, int32_t height, int32_t count) {
    TPaletteGridLayout l;
    if (count <= 0 || width <= 0 || height <= 0) return l;
    // Starts from the side at which count squares would have the control's area, which is at or
    // near the largest possible size. For 100 x 50 and 10 entries that is sqrt(500), rounded to
    // 22.
    int32_t s = std::max(Round(std::sqrt(static_cast<long double>(width) * height / count)), 2);
    const bool landscape = width > height;
    // Along: the axis a line of swatches fills; across: the axis the lines stack on.
    const int32_t along = landscape ? width : height;
    const int32_t across = landscape ? height : width;
    int32_t lines = 0, first = 0;
    CountPass(along, s, count, lines, first);
    // At 22 a line of 100 holds 4 swatches, so 10 entries need 3 lines, and 66 is more than 50.
    // Asking for 5 per line gives 100 / 5 = 20, and 2 lines of 20 fit.
    while (lines * s > across) {
        int32_t next;
        if (lines > 1) {
            ++first;
            // One more swatch than fitted before has to go into each line, so the size drops on
            // every pass until it reaches 1, and the loop ends.
            next = std::max(1, along / first);
        } else {
            // A single line that is too thick only needs to be as thick as the control.
            next = across;
        }
        if (next == s && s == 1) break;  // cannot shrink further
        s = next;
        CountPass(along, s, count, lines, first);
    }
    l.CellWidth = l.CellHeight = s;
    // The drawing pass.
    int32_t p = 0, q = 0;
    lines = 1;
    first = 0;
    l.Cells.reserve(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
        // Must wrap by the same test as CountPass, or the cells would not match the size just
        // found.
        if (p + s > along) {
            ++lines;
            q += s;
            p = 0;
        }
        if (lines == 1) ++first;
        // Cells start at 0,0 without the centring offset. Portrait and square controls swap the
        // axes, so entries run down the columns.
        l.Cells.push_back(landscape ? TRect{p, q, p + s, q + s} : TRect{q, p, q + s, p + s});
        p += s;
    }
    l.Columns = landscape ? first : lines;
    l.Rows = landscape ? lines : first;
    // Centres the block: 2 rows of 20 in a height of 50 leave an OffsetY of 5.
    l.OffsetX = std::max(0, (width - l.Columns * s) / 2);
    if (l.OffsetX + l.Columns * s > width) l.OffsetX = 0;
    l.OffsetY = std::max(0, (height - l.Rows * s) / 2);
    if (l.OffsetY + l.Rows * s > height) l.OffsetY = 0;
    return l;
}

int32_t PaletteGridIndexAt(const TPaletteGridLayout& l, int32_t width, int32_t height, int32_t count, int32_t x,
                           int32_t y) {
    if (count <= 0 || l.CellWidth <= 0) return -1;
    const int32_t cx = x - l.OffsetX, cy = y - l.OffsetY;
    // The orientation test must agree with the one in LayoutPaletteGrid, where a square control
    // fills columns. With 100 x 50 and 10 entries, a click at (45, 30) is row 25 / 20 = 1 and
    // column 45 / 20 = 2, so entry 1 * 5 + 2 = 7.
    const int64_t index = height < width ? int64_t{cy / l.CellHeight} * l.Columns + cx / l.CellWidth
                                         : int64_t{cx / l.CellWidth} * l.Rows + cy / l.CellHeight;
    return static_cast<int32_t>(std::clamp<int64_t>(index, 0, count - 1));
}

TRect PaletteGridMarker(const TPaletteGridLayout& l, int32_t clickX, int32_t clickY) {
    if (l.CellWidth <= 0) return {};
    // The click is relative to the swatch area, so the offset is only added, after rounding down
    // to a cell edge: 45 with cells of 20 gives 40.
    const int32_t left = (clickX / l.CellWidth) * l.CellWidth + l.OffsetX;
    const int32_t top = (clickY / l.CellHeight) * l.CellHeight + l.OffsetY;
    return {left, top, left + l.CellWidth, top + l.CellHeight};
}

std::string PaletteColorText(TColor c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    // Red is in the lowest byte, so shifting upwards yields red, green, blue: 0x0000A5FF becomes
    // "#FFA500". The top byte is dropped.
    for (int shift : {0, 8, 16}) {
        const uint32_t v = (c >> shift) & 0xFF;
        text += digits[v >> 4];
        text += digits[v & 15];
    }
    return text;
}

std::string PaletteGridFileText(const std::vector<TColor>& entries) {
    std::string text;
    for (TColor c : entries) {
        // A system colour goes out with only its high bit set, as the files have it.
        const uint32_t stored = (c >> 24) == 0xFF ? (0x80000000u | (c & 0x00FFFFFFu)) : c;
        // The signed cast makes system colours negative: 0xFF00000F is stored as 0x8000000F and
        // written as -2147483633.
        text += std::to_string(static_cast<int32_t>(stored)) + "\r\n";
    }
    return text;
}

bool PaletteValueToColor(int64_t value, TColor& color) {
    // Signed and unsigned spellings of the same 32 bits both pass: -2147483633 and 2147483663 are
    // one colour.
    if (value < INT32_MIN || value > UINT32_MAX) return false;
    const auto bits = static_cast<uint32_t>(value);
    if ((bits & 0x80000000u) == 0) {
        color = bits;
        return true;
    }
    const uint32_t high = bits >> 24;
    if ((high != 0x80 && high != 0xFF) || (bits & 0x00FFFF00u) != 0) return false;
    // Both accepted spellings end with the high byte 0xFF, the form PaletteGridFileText looks for
    // when writing.
    color = 0xFF000000u | (bits & 0xFFu);
    return true;
}

std::vector<TColor> ParsePaletteGridFile(const std::string& text) {
    std::vector<TColor> entries;
    size_t start = 0;
    int32_t lineNumber = 0;
    // A final line break adds no entry, because start then equals the size. A blank line before
    // the end is an error, not skipped.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        line = first == std::string::npos ? "" : line.substr(first);
        int64_t value = 0;
        // from_chars skips no blanks, hence the trimming above, and stop must reach the end of the
        // line so that "12abc" is refused.
        const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        TColor c = 0;
        if (line.empty() || error != std::errc() || stop != line.data() + line.size() || !PaletteValueToColor(value, c))
            throw EConvertError("'" + line + "' is not a valid colour value (line " + std::to_string(lineNumber) + ")");
        entries.push_back(c);
    }
    return entries;
}
