// The composition at the size the view shows, for live changes of a layer's look (its
// opacity, blend mode, place or visibility) while the picture is shown reduced. The
// background and every visible image layer are reduced once to the view's scale and kept;
// each change then composes only those reduced pictures, which a frame can afford, while
// the full-size composition follows once the changes pause. What is shown at 100 % or
// larger, and every saved or measured picture, still comes from the full composition.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/geometry.h"
#include "platform/vcl_bitmap.h"

class TMemoryStream;

// Pictures smaller than this many pixels compose fully at every change: that is quick enough.
extern int64_t LivePreviewMinPixels;

class TViewComposition {
public:
    // Whether the project can be shown this way at zoom: reduced, large enough to need it,
    // and without visible text layers (their drawing has no reduced form).
    static bool Fits(double zoom);
    // The composition of the picture's rectangle source reduced to width x height (smooth:
    // bilinear, else nearest), from the kept reduced pictures where they still match; valid
    // until the next call. Null when there is nothing to show.
    const TBitmap* Compose(const TRect& source, int32_t width, int32_t height, bool smooth);
    // Makes the reduced pictures Compose would make, without composing them: done ahead of
    // the first live change while nothing else waits.
    void Prepare(const TRect& source, int32_t width, int32_t height, bool smooth);
    // Drops the reduced pictures (the layers' pixels may have changed).
    void Clear();
    bool Empty() const { return fBackground.Empty(); }

private:
    // The reduced background and layers for the rectangle source at width x height; false
    // when a layer cannot be reduced.
    bool Reduce(const TRect& source, int32_t width, int32_t height, bool smooth);
    struct TReducedLayer {
        const TMemoryStream* Stream = nullptr;  // the cache entry it was reduced from
        TBitmap Picture;                         // 32-bit, at the view's scale
        uint64_t Made = 0;                       // which reduction Picture is
    };
    // How image layer i is laid over the ones below it: two equal looks compose alike.
    struct TLook {
        bool Visible = false;
        int32_t Transparency = 0, BlendMode = 0, X = 0, Y = 0;
        uint64_t Made = 0;
        bool operator==(const TLook&) const = default;
    };
    TLook LookOf(int32_t i) const;
    void ComposeLayer(int32_t i, TBitmap& out) const;
    // Makes fBelow the background with the first count layers over it, from what it already
    // holds where that still matches.
    void ComposeBelow(int32_t count);
    TRect fSource{};
    int32_t fWidth = 0, fHeight = 0;
    bool fSmooth = false;
    int32_t fPictureWidth = 0, fPictureHeight = 0;
    TBitmap fBackground;  // 24-bit, width x height
    std::vector<std::unique_ptr<TReducedLayer>> fLayers;
    // A change of one layer's look leaves the layers below it as they were: their
    // composition is kept and each step composes only the changed layer and those above.
    TBitmap fBelow;                  // the background with the layers of fBelowLooks over it
    std::vector<TLook> fBelowLooks;  // layers 1.. in order
    std::vector<TLook> fLastLooks;   // every layer's look at the last composition
    TBitmap fComposed;               // made ahead, so that the first step finds its memory
    uint64_t fMade = 0;
};

// The reduced pictures of the current project's view while its layers are changed live.
TViewComposition& LiveViewComposition();

// The pixels of rectangle r of a 24-bit picture as 32-bit 0xFFRRGGBB words into target,
// which holds the rectangle from its top left corner on (rows stride bytes apart), as the
// screen takes them; on all cores. Pixels of r outside the picture are left as they are.
void ExpandRowsForScreen(const TBitmap& picture, const TRect& r, uint8_t* target, int64_t stride);
