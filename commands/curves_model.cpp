/*
 * Turns edited point lists into 256-entry lookup tables and runs a picture's pixels through them,
 * and reads and writes the lists as text. Edits go to the working list fWork, and each successful
 * one is copied at once into the current channel's slot of fStored, so the two agree between
 * calls. GetChannelLUTs samples those lists, or calls the hooks when point editing is off, and
 * ApplyToArea builds fresh tables from it on each call. The histogram is separate state that the
 * curves neither read nor change.
 */
#include "commands/curves_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "imaging/parallel_rows.h"
#include "platform/vcl_bitmap.h"

namespace {

const TCurveDoublePointsarray kIdentityPoints{{0, 0}, {255, 255}};

// The weighted sums are written as the plain double expression so that they round exactly
// like the same expression anywhere else (halves to even).
inline int32_t RoundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

inline int32_t WeightedLuminance(int32_t r, int32_t g, int32_t b) { return RoundHalfEven(0.3 * r + 0.6 * g + 0.1 * b); }

// Returns 0 for the formats the callers do not handle; they test for it and leave without touching
// anything.
int32_t BytesPerPixel(const TBitmap& bitmap) {
    switch (bitmap.PixelFormat()) {
    case pf24bit: return 3;
    case pf32bit: return 4;
    default: return 0;
    }
}

std::string Trimmed(const std::string& s) {
    size_t from = 0, to = s.size();
    while (from < to && (s[from] == ' ' || s[from] == '\t' || s[from] == '\r')) ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t' || s[to - 1] == '\r')) --to;
    return s.substr(from, to - from);
}

// Succeeds only when the number takes up the whole text. from_chars does not accept a leading
// plus, so it is stepped over first.
bool ParseWhole(const std::string& text, double& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

bool ParseCount(const std::string& line, int32_t& count) {
    const std::string t = Trimmed(line);
    if (t.empty()) return false;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), count);
    return error == std::errc() && end == t.data() + t.size();
}

}

// With 15 digits the noise of binary fractions disappears: 0.1 + 0.2 is written as 0.3. A negative
// zero is written as plain 0.
std::string FormatCurveNumber(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (error != std::errc()) return "0";
    std::string s(buffer, end);
    if (s == "-0") s = "0";
    return s;
}

// "1,5" stops at the comma on the first try and is then read as 1.5, while "1,234.5" is refused
// because it holds both separators. from_chars also accepts "inf" and "nan", hence the finite
// test. After false, value may already hold a parsed prefix and must not be used.
bool ParseCurveNumber(const std::string& text, double& value) {
    const std::string t = Trimmed(text);
    if (ParseWhole(t, value)) return std::isfinite(value);
    std::string dotted = t;
    if (std::count(dotted.begin(), dotted.end(), ',') != 1 || dotted.find('.') != std::string::npos) return false;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    return ParseWhole(dotted, value) && std::isfinite(value);
}

TCurvesModel::TCurvesModel() { Reset(); }

// The display channel, the luminosity share, the hooks and the histogram keep their values.
void TCurvesModel::Reset() {
    fWork = kIdentityPoints;
    fStored.fill(kIdentityPoints);
    fChannel = 0;
}

void TCurvesModel::SetChannel(int32_t channel) {
    if (channel < 0 || channel > 4) return;
    // Must run before fChannel changes: Store picks its slot from fChannel, so afterwards it would
    // write the old channel's points over the new channel's list.
    Store();
    fChannel = channel;
    fDisplayChannel = channel;
    fWork = fStored[StoreIndex()];
}

bool TCurvesModel::PointExists(double x, double y) const {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    return std::any_of(fWork.begin(), fWork.end(), [&](const TCurveDoublePoint& p) {
        return std::fabs(static_cast<float>(p.X) - fx) < 0.01f && std::fabs(static_cast<float>(p.Y) - fy) < 0.01f;
    });
}

bool TCurvesModel::AddPoint(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y) || PointExists(x, y)) return false;
    // Inserting by x from the very first place keeps the list ordered even for a click left
    // of the first point, which the spline would otherwise drop.
    const auto at = std::find_if(fWork.begin(), fWork.end(), [&](const TCurveDoublePoint& p) { return p.X >= x; });
    // When no point has an x this large, find_if gives end() and the point is appended. Between
    // (0, 0) and (255, 255), an x of 128 lands at index 1.
    fWork.insert(at, TCurveDoublePoint{x, y});
    Store();
    return true;
}

// The point keeps its index and the list is not sorted again, so keeping x between the neighbours
// is up to the caller. The point being moved takes part in the PointExists test too: going from
// (100, 100) to (100.005, 100.005) is refused.
bool TCurvesModel::MovePoint(int32_t index, double x, double y) {
    if (index < 0 || index >= static_cast<int32_t>(fWork.size()) || PointExists(x, y)) return false;
    fWork[static_cast<size_t>(index)] = TCurveDoublePoint{x, y};
    Store();
    return true;
}

bool TCurvesModel::DeletePoint(int32_t index) {
    if (fWork.size() < 3 || index < 0 || index >= static_cast<int32_t>(fWork.size())) return false;
    fWork.erase(fWork.begin() + index);
    Store();
    return true;
}

void TCurvesModel::GetChannelLUTs(TCurveTables& tables) const {
    for (size_t c = 0; c < 4; ++c) {
        TCurveTable& table = tables[c];
        if (fPointEditing) {
            TCurveDSplinevector spline;
            BuildNaturalSpline(spline, c == StoreIndex() ? fWork : fStored[c]);
            for (int32_t i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(EvaluateSplineByte(spline, i));
        } else if (Hooks[c]) {
            for (int32_t i = 0; i < 256; ++i) {
                const double v = Hooks[c](i);
                // The inner clamp keeps the value within int32_t before the rounding cast, and the
                // outer one fits it to a byte: 300.7 becomes 301, then 255. NaN and both
                // infinities give 0.
                table[static_cast<size_t>(i)] =
                    static_cast<uint8_t>(std::isfinite(v) ? std::clamp(RoundHalfEven(std::clamp(v, -1e6, 1e6)), 0, 255) : 0);
            }
        } else {
            for (int32_t i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        }
    }
}

void TCurvesModel::ApplyToBitmap(TBitmap& bitmap) const { ApplyToArea(bitmap, 0, 0, bitmap.Width(), bitmap.Height()); }

void TCurvesModel::ApplyToArea(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    const int32_t bpp = BytesPerPixel(bitmap);
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, bitmap.Width()), bottom = std::min(bottom, bitmap.Height());
    // Covers an unsupported format as well as an area that, once clipped, has no pixel in the
    // picture.
    if (!bpp || bitmap.Empty() || left >= right || top >= bottom) return;
    TCurveTables t;
    GetChannelLUTs(t);
    const TCurveTable &master = t[0], &red = t[1], &green = t[2], &blue = t[3];
    const int32_t A = std::clamp(fLumAmount, 0, 100);
    const int32_t w = right - left;
    const int64_t rowBytes = static_cast<int64_t>(w) * bpp;
    if (A == 0) {
        // Without the luminosity share a channel is its own curve, then the master's: one
        // table per channel does both.
        TCurveTable b0, g0, r0;
        // If red maps 100 to 120 and the master maps 120 to 140, r0[100] is 140.
        for (size_t v = 0; v < 256; ++v) {
            b0[v] = master[blue[v]];
            g0[v] = master[green[v]];
            r0[v] = master[red[v]];
        }
        parallel_rows::ForEachBand(top, bottom, rowBytes, true, [&](int64_t y0, int64_t y1) {
            for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
                uint8_t* p = bitmap.ScanLine(y) + static_cast<int64_t>(left) * bpp;
                for (int32_t x = 0; x < w; ++x, p += bpp) {
                    // Pixels are stored blue, green, red; a fourth byte is stepped over by bpp and
                    // never written.
                    p[0] = b0[p[0]];
                    p[1] = g0[p[1]];
                    p[2] = r0[p[2]];
                }
            }
        });
        bitmap.Changed();
        return;
    }
    parallel_rows::ForEachBand(top, bottom, 4 * rowBytes, true, [&](int64_t y0, int64_t y1) {
        for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
            uint8_t* p = bitmap.ScanLine(y) + static_cast<int64_t>(left) * bpp;
            for (int32_t x = 0; x < w; ++x, p += bpp) {
                const int32_t r1 = red[p[2]], g1 = green[p[1]], b1 = blue[p[0]];
                const int32_t colour[3] = {master[static_cast<size_t>(b1)], master[static_cast<size_t>(g1)],
                                           master[static_cast<size_t>(r1)]};
                // The second candidate starts from the channel curves alone, without the master.
                // The master is applied to its luminance and all three channels are scaled by the
                // same ratio, which keeps their proportions. For red 200, green 100, blue 50, L is
                // 125; if the master maps 125 to 150, the ratio is 0.2 and the result is 240, 120,
                // 60.
                int32_t lum[3] = {b1, g1, r1};
                const int32_t L = WeightedLuminance(r1, g1, b1);
                const int32_t L2 = master[static_cast<size_t>(std::clamp(L, 0, 255))];
                if (L2 != L) {
                    // The floor of 0.0001 avoids dividing by zero when L is 0; a channel at 0
                    // still stays 0, since the ratio multiplies it.
                    const double ratio = static_cast<double>(L2 - L) / std::max(static_cast<double>(L), 0.0001);
                    for (int32_t& c : lum) {
                        const double v = c + c * ratio;
                        // One bound is enough on each side: a darkening ratio lies between -1 and
                        // 0, so the value cannot exceed c, and a brightening one cannot push it
                        // below 0.
                        c = L2 < L ? std::max(0, RoundHalfEven(v)) : RoundHalfEven(std::min(v, 255.0));
                    }
                }
                // Integer mix that drops the fraction: with A at 50, 150 and 121 give 13550 / 100,
                // stored as 135.
                for (int32_t c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((colour[c] * (100 - A) + lum[c] * A) / 100);
            }
        }
    });
    bitmap.Changed();
}

// For an unsupported format it returns before clearing, so the counts of an earlier picture stay
// in place.
void TCurvesModel::BuildHistogram(const TBitmap& bitmap) {
    const int32_t bpp = BytesPerPixel(bitmap);
    if (!bpp) return;
    for (auto& table : fCounts) table.fill(0);
    // The luminance's three products as the plain expression computes them, looked up.
    std::array<double, 256> lr, lg, lb;
    for (int32_t v = 0; v < 256; ++v) {
        lr[static_cast<size_t>(v)] = 0.3 * v;
        lg[static_cast<size_t>(v)] = 0.6 * v;
        lb[static_cast<size_t>(v)] = 0.1 * v;
    }
    const int32_t w = bitmap.Width();
    std::mutex merge;
    // Each band counts on its own; the counts are added up at the end.
    parallel_rows::ForEachBand(0, bitmap.Height(), static_cast<int64_t>(w) * bpp, true, [&](int64_t y0, int64_t y1) {
        std::array<std::array<int32_t, 256>, 4> counts{};
        for (int32_t y = static_cast<int32_t>(y0); y < y1; ++y) {
            const uint8_t* p = bitmap.ScanLine(y);
            for (int32_t x = 0; x < w; ++x, p += bpp) {
                ++counts[0][p[2]];
                ++counts[1][p[1]];
                ++counts[2][p[0]];
                // The weights add up to 1, so white gives 76.5 + 153 + 25.5 = 255 and the index
                // stays inside the table.
                ++counts[3][static_cast<size_t>(RoundHalfEven(lr[p[2]] + lg[p[1]] + lb[p[0]]))];
            }
        }
        // Bands may run at the same time, so adding to the shared fCounts needs the lock. It is
        // taken once per band, after its pixels are counted.
        const std::lock_guard<std::mutex> hold(merge);
        for (size_t c = 0; c < 4; ++c)
            for (size_t v = 0; v < 256; ++v) fCounts[c][v] += counts[c][v];
    });
    for (size_t c = 0; c < 4; ++c) {
        int64_t sum = 0;
        int32_t peak = 0;
        for (int32_t v : fCounts[c]) {
            sum += v;
            peak = std::max(peak, v);
        }
        fMaxima[c] = peak;
        // This is the average number of pixels per level, not an average brightness. The sum
        // equals the pixel count, so a 1024 by 768 picture gives 786432 / 256 = 3072 for all four
        // tables.
        fMeans[c] = static_cast<int32_t>(sum / 256);
    }
    fHistogramBuilt = true;
}

// After the two opening lines, each curve is a label, a point count, then x and y on lines of
// their own. Four untouched curves take 2 + 4 * 6 = 26 lines.
std::vector<std::string> TCurvesModel::SaveCurvesToList() const {
    static constexpr const char* kLabels[4] = {"RGB Points", "RED Points", "GREEN Points", "BLUE Points"};
    std::vector<std::string> lines{kCurveFileHeader, kCurveFileVersion};
    for (size_t c = 0; c < 4; ++c) {
        const TCurveDoublePointsarray& points = c == StoreIndex() ? fWork : fStored[c];
        lines.emplace_back(kLabels[c]);
        lines.push_back(std::to_string(points.size()));
        for (const TCurveDoublePoint& p : points) {
            lines.push_back(FormatCurveNumber(p.X));
            lines.push_back(FormatCurveNumber(p.Y));
        }
    }
    return lines;
}

TCurveLoadResult TCurvesModel::LoadCurvesFromList(const std::vector<std::string>& lines) {
    if (lines.size() < 2 || lines[0] != kCurveFileHeader || lines[1] != kCurveFileVersion) return TCurveLoadResult::NotCurves;
    // Everything is read into temporaries first: a damaged file must not leave some curves
    // replaced and others not.
    std::array<TCurveDoublePointsarray, 4> read;
    size_t at = 3;  // the master count; each label line before a count is not checked
    for (size_t c = 0; c < 4; ++c) {
        int32_t count = 0;
        if (at >= lines.size() || !ParseCount(lines[at], count) || count < 1 || count > kCurveFileMaxPoints)
            return TCurveLoadResult::Damaged;
        ++at;
        for (int32_t i = 0; i < count; ++i) {
            TCurveDoublePoint p;
            if (at + 1 >= lines.size() || !ParseCurveNumber(lines[at], p.X) || !ParseCurveNumber(lines[at + 1], p.Y))
                return TCurveLoadResult::Damaged;
            // Taken as a saved file holds them (15 digits): two x closer than that would be
            // saved as one, and the saved file could not be read back.
            if (!ParseCurveNumber(FormatCurveNumber(p.X), p.X) || !ParseCurveNumber(FormatCurveNumber(p.Y), p.Y))
                return TCurveLoadResult::Damaged;
            // Equal x values are refused as well as falling ones; the first point of a curve may
            // have any finite x.
            if (!read[c].empty() && !(p.X > read[c].back().X)) return TCurveLoadResult::Damaged;
            read[c].push_back(p);
            at += 2;
        }
        ++at;  // the next curve's label line
    }
    fStored = std::move(read);
    fChannel = 0;
    fDisplayChannel = 0;
    // Taken from fStored because read has just been moved from. Calling SetChannel(0) here instead
    // would first store the old working list over the loaded master curve.
    fWork = fStored[0];
    return TCurveLoadResult::Loaded;
}

// The last line gets its line end too.
std::string TCurvesModel::JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Accepts both LF and CR LF. A line end at the very end adds no empty line, but an empty line in
// the middle is kept, so "a\n\nb" gives three entries.
std::vector<std::string> TCurvesModel::SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}
