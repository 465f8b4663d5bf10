/*
 * Does the arithmetic for editing a gradient's stops: finding bands on a strip, trading width
 * between neighbours, changing the list of stops and converting preview positions. PickStop
 * searches the edges StopEdges returns; for a drag, BeginStripDrag records the starting widths and
 * DragStrip works from that record at each mouse position. Colors, Widths and Amounts are parallel
 * lists indexed by stop. Widths are percentages, and the edits here move width between stops so
 * that their sum is kept. No state is held between calls.
 */
#include "editing/gradient_strip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/color_convert.h"
#include "platform/arith.h"

namespace {

constexpr int32_t kMaxStops = 50;

int32_t Count(const Tmultigradient& g) { return static_cast<int32_t>(g.Widths.size()); }

// The stop a band trades width with: the next one, or the previous one for the last stop.
int32_t NeighbourOf(const Tmultigradient& g, int32_t stop) { return stop == Count(g) - 1 ? stop - 1 : stop + 1; }

// Guards the edits that index, insert into or reverse the three lists together; with unequal
// lengths one index would no longer mean the same stop in each.
bool Consistent(const Tmultigradient& g) {
    return g.Colors.size() == g.Widths.size() && g.Amounts.size() == g.Widths.size();
}

}  // namespace

// Truncation losses pile up in the last band, whose edge is forced to the strip's end. Widths 33,
// 33, 34 on 150 pixels give 49, 98 and 150, so no pixel at the right is left without a stop.
std::vector<int32_t> StopEdges(const std::vector<int32_t>& widths, int32_t width) {
    std::vector<int32_t> edges(widths.size());
    int32_t edge = 0;
    for (size_t i = 0; i + 1 < widths.size(); ++i) {
        edge += Trunc(static_cast<long double>(width) * widths[i] / 100);
        edges[i] = edge;
    }
    if (!edges.empty()) edges.back() = width;
    return edges;
}

// Bands are half-open, so an x equal to an edge belongs to the next stop, and a band of zero
// pixels can't be picked.
int32_t PickStop(const std::vector<int32_t>& edges, int32_t x) {
    if (x < 0) return -1;
    for (size_t i = 0; i < edges.size(); ++i)
        if (x < edges[i]) return static_cast<int32_t>(i);
    return -1;
}

TStripDrag BeginStripDrag(const Tmultigradient& g, int32_t stop, int32_t x) {
    TStripDrag drag;
    drag.StartX = x;
    if (stop < 0 || stop >= Count(g) || Count(g) < 2) return drag;
    drag.StopWidth = g.Widths[stop];
    drag.NeighbourWidth = g.Widths[NeighbourOf(g, stop)];
    return drag;
}

bool DragStrip(Tmultigradient& g, int32_t stop, const TStripDrag& drag, int32_t x, int32_t width) {
    if (stop < 0 || stop >= Count(g) || Count(g) < 2 || width <= 0) return false;
    // The shift is measured from the mouse-down position, not from the last move, so rounding
    // doesn't build up. With widths 30 and 20 on a 200 pixel strip, 20 pixels to the right is 10
    // percent and gives 40 and 10.
    const int32_t d = Round(static_cast<long double>(x - drag.StartX) / width * 100);
    const bool last = stop == Count(g) - 1;
    // The last stop's movable boundary is its left one, so moving right shrinks it and the signs
    // swap.
    const int32_t own = last ? drag.StopWidth - d : drag.StopWidth + d;
    const int32_t other = last ? drag.NeighbourWidth + d : drag.NeighbourWidth - d;
    if (own <= 0 || other <= 0) return false;
    g.Widths[stop] = own;
    g.Widths[NeighbourOf(g, stop)] = other;
    return true;
}

int32_t SetStopWidth(Tmultigradient& g, int32_t stop, int32_t value) {
    if (stop < 0 || stop >= Count(g) || Count(g) < 2) return value;
    const int32_t n = NeighbourOf(g, stop);
    // The pair's sum is fixed. If it is 30 and 40 is asked for, the stop gets 29 and the neighbour
    // 1.
    const int32_t both = g.Widths[n] + g.Widths[stop];
    value = std::max(1, value);
    if (both - value < 1) value = both - 1;
    g.Widths[n] = both - value;
    g.Widths[stop] = value;
    return value;
}

bool InsertColor(Tmultigradient& g, int32_t a, const TBGRTriple& colour, int32_t& selected) {
    const int32_t count = Count(g);
    if (!Consistent(g) || a < 0 || a >= count || count >= kMaxStops) return false;
    const int32_t n = count + 1;
    g.Colors.insert(g.Colors.begin() + a + 1, colour);
    g.Widths.insert(g.Widths.begin() + a + 1, 0);
    g.Amounts.insert(g.Amounts.begin() + a + 1, 100);
    // With 3 stops the two old ones get 33 each and the new one 34. With 35 the share is 3 and the
    // others total 102, so three stops drop to 2 and the new one gets 1.
    const int32_t share = Round(100.0L / n);
    int32_t others = 0;
    for (int32_t j = 0; j < n; ++j)
        if (j != a + 1) {
            g.Widths[j] = share;
            others += share;
        }
    // From 35 stops on the shares add up to 100 or more: the first stops give one percent
    // each (a share is at least 2 up to 50 stops) until the new band has 1.
    for (int32_t j = 0; others > 99 && j < n; ++j)
        if (j != a + 1 && g.Widths[j] > 1) {
            --g.Widths[j];
            --others;
        }
    g.Widths[a + 1] = 100 - others;
    selected = a + 1;
    return true;
}

bool DeleteColor(Tmultigradient& g, int32_t a, int32_t& selected) {
    const int32_t count = Count(g);
    if (!Consistent(g) || count <= 2 || a < 0 || a >= count) return false;
    // After the erase, k is the stop that inherits the band: the previous one, or for a = 0 the
    // old second stop, which has moved to index 0. Both widths must be read before erasing.
    const int32_t k = std::max(0, a - 1);
    const int32_t b = a == 0 ? g.Widths[a + 1] : g.Widths[k];
    const int32_t c = g.Widths[a];
    g.Colors.erase(g.Colors.begin() + a);
    g.Widths.erase(g.Widths.begin() + a);
    g.Amounts.erase(g.Amounts.begin() + a);
    g.Widths[k] = b + c;
    selected = k;
    return true;
}

void InvertOrder(Tmultigradient& g) {
    if (!Consistent(g)) return;
    std::reverse(g.Colors.begin(), g.Colors.end());
    std::reverse(g.Amounts.begin(), g.Amounts.end());
}

bool MoveStopColor(Tmultigradient& g, int32_t& selected, int32_t direction) {
    const int32_t other = selected + direction;
    if (!Consistent(g) || selected < 0 || selected >= Count(g) || other < 0 || other >= Count(g)) return false;
    std::swap(g.Colors[selected], g.Colors[other]);
    selected = other;
    return true;
}

void ApplyHueSaturation(const Tmultigradient& saved, Tmultigradient& g, double hue, double saturation,
                        double luminosity) {
    // Restarting from saved keeps repeated slider moves from adding up.
    g = saved;
    for (TBGRTriple& c : g.Colors) {
        double h = 0, l = 0, s = 0;
        RgbToHls(c.rgbtRed / 255.0, c.rgbtGreen / 255.0, c.rgbtBlue / 255.0, h, l, s);
        h += hue;
        // One wrap is enough only for shifts of at most a full turn.
        if (h > 360) h -= 360;
        if (h < 0) h += 360;
        s = std::clamp(s + saturation / 100, 0.0, 1.0);
        l = std::clamp(l + luminosity / 100, 0.0, 1.0);
        double r = 0, gr = 0, b = 0;
        HlsToRgb(h, l, s, r, gr, b);
        c.rgbtRed = static_cast<uint8_t>(std::clamp(Round(255 * r), 0, 255));
        c.rgbtGreen = static_cast<uint8_t>(std::clamp(Round(255 * gr), 0, 255));
        c.rgbtBlue = static_cast<uint8_t>(std::clamp(Round(255 * b), 0, 255));
    }
}

double PreviewAngle(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t w2 = width / 2, h2 = height / 2;
    const double dx = x - w2, dy = y - h2;
    // Returning here also keeps the divisions below from dividing by zero.
    if (x == w2) return std::numbers::pi / 2;
    if (x > w2) return std::atan(dy / dx);
    // The left half needs the quadrant put back, since atan alone covers only the right half. In a
    // 100 by 100 box, (25, 75) gives pi - pi / 4.
    if (y >= h2) return std::numbers::pi - std::atan(dy / std::abs(dx));
    return std::atan(std::abs(dy) / std::abs(dx)) - std::numbers::pi;
}

TPoint PreviewCenter(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return {0, 0};
    return {Round(static_cast<long double>(x) / width * 100), Round(static_cast<long double>(y) / height * 100)};
}

int32_t AngleToDegrees(double angle) { return Round(angle / std::numbers::pi * 180); }
double DegreesToAngle(double degrees) { return degrees / 180 * std::numbers::pi; }
