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
    // out becomes the composition of the picture's rectangle source reduced to width x
    // height (smooth: bilinear, else nearest), from the kept reduced pictures where they
    // still match. False when there is nothing to show.
    bool Compose(const TRect& source, int32_t width, int32_t height, bool smooth, TBitmap& out);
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
    };
    TRect fSource{};
    int32_t fWidth = 0, fHeight = 0;
    bool fSmooth = false;
    int32_t fPictureWidth = 0, fPictureHeight = 0;
    TBitmap fBackground;  // 24-bit, width x height
    std::vector<std::unique_ptr<TReducedLayer>> fLayers;
};

// The reduced pictures of the current project's view while its layers are changed live.
TViewComposition& LiveViewComposition();
