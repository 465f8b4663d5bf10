/*
 * Turns a project's editor state into text lines and back. EnvironmentText writes each value at a
 * fixed line, counted from 0, and ParseEnvironment finds it again by that number alone, so the two
 * must change together. Reading demands the exact line count first, then checks each number
 * against a range, some of them taken from the picture and layer limits. TLines does this checked
 * reading, and the undo slots fill the lines from 30 to the end.
 */
#include "shell/environment_file.h"

#include <charconv>
#include <climits>
#include <vector>

#include "io/editor/project_index.h"
#include "platform/arith.h"

namespace {

constexpr int32_t kFirstSlotLine = 30;
constexpr int32_t kLastTool = 34;
constexpr int32_t kLastPaintMode = 32;
constexpr int32_t kLastLayerNumber = 62;  // 61: a slot of a deleted layer; 62: a step of the text layers

// A line end closes a line and opens no new one, so "a\r\nb\r\n" gives two lines, not three. Empty
// lines inside the text are kept, because dropping one would shift every later value.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Indexes its lines without a check, so it may be built only once the line count has been tested.
class TLines {
public:
    explicit TLines(std::vector<std::string> lines) : fLines(std::move(lines)) {}
    // The number on line n when it lies in lo..hi; fallback otherwise.
    int32_t Int(int32_t n, int64_t lo, int64_t hi, int32_t fallback) const {
        const std::string& text = fLines[static_cast<size_t>(n)];
        int64_t value = 0;
        const char* first = text.data();
        const char* last = first + text.size();
        // No blanks or plus sign are skipped and ptr must reach the end, so " 5" and "12x" both
        // give the fallback. Parsing in 64 bits makes 3000000000 fail the range test instead of
        // wrapping.
        const auto [ptr, ec] = std::from_chars(first, last, value);
        if (text.empty() || ec != std::errc{} || ptr != last || value < lo || value > hi) return fallback;
        return static_cast<int32_t>(value);
    }
    // "0" false, any other number true.
    bool Flag(int32_t n, bool fallback) const {
        // Marks a failed read. The accepted range starts one above it, so no accepted number can
        // be mistaken for the marker.
        const int32_t unset = INT32_MIN;
        const int32_t v = Int(n, INT32_MIN + 1LL, INT32_MAX, unset);
        return v == unset ? fallback : v != 0;
    }
    std::string Text(int32_t n) const { return UnescapeLineBreaks(fLines[static_cast<size_t>(n)]); }

private:
    std::vector<std::string> fLines;
};

void Put(std::string& out, const std::string& line) { AppendCrLfLine(out, line); }
// A literal 0 lands here and not in the string overload, since an integer conversion ranks above
// building a string from a null pointer.
void Put(std::string& out, int64_t value) { AppendCrLfLine(out, value); }

}  // namespace

std::string EnvironmentText(const TProjectEnvironment& e) {
    std::string out;
    Put(out, "Zarvo Environment Data file v.");
    Put(out, "6.0.11");
    Put(out, "609");
    Put(out, e.SelectionActive ? 1 : 0);
    Put(out, 0);
    Put(out, e.ProjectSaved ? 1 : 0);
    Put(out, e.UndoBufferSize);
    Put(out, e.UndoIndex);
    // A raw line break in a name would add a line, and the reader would then discard the whole
    // file.
    Put(out, EscapeLineBreaks(e.CurrentFileName));
    Put(out, EscapeLineBreaks(e.SourceFileName));
    Put(out, e.ZoomPercent);
    Put(out, e.ScrollX);
    Put(out, e.ScrollY);
    Put(out, e.WorkAreaLeft);
    Put(out, e.WorkAreaTop);
    Put(out, e.WorkAreaRight);
    Put(out, e.WorkAreaBottom);
    Put(out, e.SelectionUndoIndex);
    Put(out, e.CurrentLayer);
    Put(out, e.CurrentTextLayer);
    Put(out, e.LayersPage);
    Put(out, e.CurrentTool);
    Put(out, e.PaintMode);
    Put(out, e.DpiX);
    Put(out, e.DpiY);
    Put(out, e.ShowGrid ? 1 : 0);
    Put(out, e.ShowGuides ? 1 : 0);
    Put(out, e.SnapToGrid ? 1 : 0);
    Put(out, e.GridStepX);
    Put(out, e.GridStepY);
    for (const TEnvironmentSlot& slot : e.Slots) {
        Put(out, slot.Layer);
        Put(out, slot.Slot);
        Put(out, slot.Left);
        Put(out, slot.Top);
        Put(out, 0);  // no writer is busy once a project is parked
        Put(out, 0);
    }
    return out;
}

TProjectEnvironment ParseEnvironment(const std::string& text, const TProjectEnvironment& defaults,
                                     const TEnvironmentLimits& limits) {
    std::vector<std::string> lines = SplitLines(text);
    if (static_cast<int32_t>(lines.size()) != kEnvironmentLines) return defaults;
    const TLines in(std::move(lines));
    TProjectEnvironment e = defaults;
    const int32_t w = limits.PictureWidth, h = limits.PictureHeight;
    e.SelectionActive = in.Flag(3, defaults.SelectionActive);
    e.ProjectSaved = in.Flag(5, defaults.ProjectSaved);
    e.UndoBufferSize = in.Int(6, 1, kEnvironmentUndoSlots, defaults.UndoBufferSize);
    // Needs the buffer size read just above as its limit. With a size of 60, a stored index of 70
    // is refused, and a default of 80 is cut to 60.
    e.UndoIndex = in.Int(7, 0, e.UndoBufferSize, std::min(defaults.UndoIndex, e.UndoBufferSize));
    e.CurrentFileName = in.Text(8);
    e.SourceFileName = in.Text(9);
    e.ZoomPercent = in.Int(10, 1, 4000, defaults.ZoomPercent);
    // The view may lie up to half a picture outside: a width of 800 allows -400 to 1200.
    e.ScrollX = in.Int(11, -(w / 2), int64_t{w} + w / 2, defaults.ScrollX);
    e.ScrollY = in.Int(12, -(h / 2), int64_t{h} + h / 2, defaults.ScrollY);
    const int32_t left = in.Int(13, 0, w, -1), top = in.Int(14, 0, h, -1);
    const int32_t right = in.Int(15, 0, w, -1), bottom = in.Int(16, 0, h, -1);
    // The four edges are taken together or not at all, -1 marking a bad one. An empty area, such
    // as left and right both 100, keeps the default rectangle.
    if (left >= 0 && top >= 0 && right > left && bottom > top) {
        e.WorkAreaLeft = left;
        e.WorkAreaTop = top;
        e.WorkAreaRight = right;
        e.WorkAreaBottom = bottom;
    }
    e.SelectionUndoIndex = in.Int(17, 0, limits.SelectionUndoSteps, defaults.SelectionUndoIndex);
    e.CurrentLayer = in.Int(18, 0, limits.LayerCount, defaults.CurrentLayer);
    e.CurrentTextLayer = in.Int(19, 0, limits.TextLayerCount, defaults.CurrentTextLayer);
    e.LayersPage = in.Int(20, 0, 1, -1);
    e.CurrentTool = in.Int(21, 0, kLastTool, defaults.CurrentTool);
    e.PaintMode = in.Int(22, 0, kLastPaintMode, defaults.PaintMode);
    e.DpiX = in.Int(23, 0, INT32_MAX, defaults.DpiX);
    e.DpiY = in.Int(24, 0, INT32_MAX, defaults.DpiY);
    e.ShowGrid = in.Flag(25, defaults.ShowGrid);
    e.ShowGuides = in.Flag(26, defaults.ShowGuides);
    e.SnapToGrid = in.Flag(27, defaults.SnapToGrid);
    // The max keeps the range from being empty when the picture width is 0.
    e.GridStepX = in.Int(28, 1, std::max(1, w), defaults.GridStepX);
    e.GridStepY = in.Int(29, 1, std::max(1, h), defaults.GridStepY);
    for (int32_t k = 0; k < kEnvironmentUndoSlots; ++k) {
        const int32_t line = kFirstSlotLine + 6 * k;
        TEnvironmentSlot& slot = e.Slots[static_cast<size_t>(k)];
        // A bad slot value becomes 0 and does not fall back to the slot in defaults.
        slot.Layer = in.Int(line, 0, kLastLayerNumber, 0);
        slot.Slot = in.Int(line + 1, 0, kEnvironmentUndoSlots, 0);
        slot.Left = in.Int(line + 2, INT32_MIN, INT32_MAX, 0);
        slot.Top = in.Int(line + 3, INT32_MIN, INT32_MAX, 0);
    }
    return e;
}
