/*
 * Works out how a zoomed picture sits in its area: which scroll bars are needed, what view remains
 * beside bars and rulers, and where the picture and scroll positions fall. ComputeViewLayout
 * settles the two bars together, since each takes room from the other direction, then lets
 * LayOutAxis handle each axis alone. QtScrollRange turns a resulting axis into the numbers a Qt
 * scroll bar takes.
 */
#include "shell/view_layout.h"

#include <algorithm>

#include "platform/arith.h"

namespace {

// Each pass can only flip a bar whose need differs; the needs settle within a few passes,
// and the cap keeps a pathological size from looping.
constexpr int kMaxLayoutPasses = 8;

struct TAxisResult {
    int32_t Offset = 0, VisiblePicture = 0, First = 0, Last = 0;
    TScrollAxis Scroll;
    int32_t Position = 0;
};

// Offset, First and Last are in view pixels, VisiblePicture and the scroll numbers in picture
// pixels. Unscrolled and centred, size 100 at zoom 2 in a view of 400 has spare 200, so Offset is
// 100 and Last is 299.
TAxisResult LayOutAxis(bool scrolled, int32_t view, int32_t size, double zoom, bool centered, int32_t spare,
                       int32_t position) {
    TAxisResult r;
    if (scrolled) {
        r.VisiblePicture = Round(view / zoom);
        r.First = 0;
        r.Last = view - 1;
        // The range runs half a picture past both ends: size 1000 gives -500 to 1500.
        r.Scroll.Min = -(size / 2);
        r.Scroll.Max = size + size / 2;
        r.Scroll.Page = std::min(Round(view / zoom), r.Scroll.Max - r.Scroll.Min);
        r.Scroll.SmallChange = std::max(1, Round(size / 50.0));
        r.Scroll.LargeChange = std::max(1, Round(size / 20.0));
        r.Position = std::clamp(position, r.Scroll.Min, r.Scroll.Max);
    } else {
        if (centered) r.Offset = spare / 2;
        r.VisiblePicture = size;
        r.First = r.Offset;
        r.Last = Round(size * zoom) + r.Offset - 1;
        r.Position = 0;
    }
    return r;
}

}  // namespace

TViewLayout ComputeViewLayout(const TViewLayoutInput& in) {
    TViewLayout out;
    const double z = in.Zoom;
    const long double wz = static_cast<long double>(in.PictureWidth) * z;
    const long double hz = static_cast<long double>(in.PictureHeight) * z;
    const int32_t ruler = in.RulersVisible ? in.RulerHeight : 0;
    const int32_t rulerSide = in.RulersVisible ? in.RulerWidth : 0;
    auto panel3Width = [&](bool vbar) { return rulerSide + (vbar ? in.VScrollBarWidth : 0); };
    auto panel6Height = [&](bool hbar) { return ruler + (hbar ? in.HScrollBarHeight : 0); };

    // First guess, from the panel as the bars stood.
    bool hbar = (in.AreaWidth - panel3Width(in.VScrollShown)) < wz;
    bool vbar = (in.AreaHeight - ruler) < hz;
    int32_t spareX = 0, spareY = 0;
    for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
        const int32_t vw = in.AreaWidth - panel3Width(vbar), vh = in.AreaHeight - panel6Height(hbar);
        spareX = Round(vw - wz);
        spareY = Round(vh - hz);
        const bool needX = spareX < 0, needY = spareY < 0;
        // Flips one bar per pass, because that changes the room for the other. In an 800 by 600
        // area with 20 pixel bars and no rulers, a 790 by 700 picture at zoom 1 first needs only
        // the vertical bar; that leaves 780, so the next flip adds the horizontal one.
        if (vbar != needY) vbar = needY;
        else if (hbar != needX) hbar = needX;
        else break;
    }
    out.ViewModeX = hbar;
    out.ViewModeY = vbar;
    out.Panel3Width = panel3Width(vbar);
    out.Panel6Height = panel6Height(hbar);
    out.PanelWidth = in.AreaWidth - out.Panel3Width;
    out.PanelHeight = in.AreaHeight;
    out.ViewWidth = out.PanelWidth;
    out.ViewHeight = out.PanelHeight - out.Panel6Height;
    // The spare space as the last pass saw it (equal to the final one unless the cap cut
    // the passes short).
    spareX = Round(out.ViewWidth - wz);
    spareY = Round(out.ViewHeight - hz);

    const TAxisResult x = LayOutAxis(hbar, out.ViewWidth, in.PictureWidth, z, in.Centered, spareX, in.ScrollX);
    const TAxisResult y = LayOutAxis(vbar, out.ViewHeight, in.PictureHeight, z, in.Centered, spareY, in.ScrollY);
    out.PictureOffsetX = x.Offset;
    out.PictureOffsetY = y.Offset;
    out.VisiblePictureWidth = x.VisiblePicture;
    out.VisiblePictureHeight = y.VisiblePicture;
    out.VisibleRect = {x.First, y.First, x.Last, y.Last};
    out.VisibleRectWidth = x.Last - x.First + 1;
    out.VisibleRectHeight = y.Last - y.First + 1;
    out.HScroll = x.Scroll;
    out.VScroll = y.Scroll;
    out.ScrollX = x.Position;
    out.ScrollY = y.Position;
    return out;
}

TQtScrollRange QtScrollRange(const TScrollAxis& axis) {
    TQtScrollRange r;
    r.Minimum = axis.Min;
    r.PageStep = std::max(1, axis.Page);
    // Qt's maximum is the highest position itself, so the page is taken off: Max 1500 with Page
    // 400 gives 1101. A page longer than the range yields Min.
    r.Maximum = std::max(axis.Min, axis.Max - axis.Page + 1);
    r.SingleStep = axis.SmallChange;
    return r;
}
