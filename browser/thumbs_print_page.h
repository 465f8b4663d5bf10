// Contact sheets without a window: the pages of a browser's pictures, each a grid of square
// boxes holding the pictures at their natural print size or smaller, with caption lines
// under them and an optional soft shadow, rendered into a 24-bit bitmap at a resolution.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/number_text.h"

class TBitmap;
class TThumbEx;
class TPixovaneShellProcessor;

// Where the boxes of a page lie, for a page of W by H pixels.
struct TPrintPageLayout {
    int32_t Width = 0, Height = 0;
    int32_t LineHeight = 0, CaptionHeight = 0;
    int32_t MarginX = 0, MarginY = 0, GapX = 0, GapY = 0;
    int32_t CellSize = 0;
    int32_t X0 = 0, Y0 = 0;
};

class TThumbsPrintPage {
public:
    std::vector<TThumbEx*> Thumbs;
    int32_t Columns = 1, Rows = 1;
    bool Aborted = false;
    std::function<void(TThumbsPrintPage* sender, int32_t percent)> OnProgress;

    // The layout for a page of widthInches by heightInches at dpi with lines caption lines of
    // lineHeight pixels. CellSize 0 or less means the grid does not fit.
    TPrintPageLayout Layout(int32_t dpi, double widthInches, double heightInches, int32_t lineHeight,
                            int32_t lines) const;
    // Draws the page; false (the bitmap left as it is) for a page without pictures or with a
    // grid that leaves no room for a picture.
    bool Render(TBitmap& bitmap, int32_t dpi, double widthInches, double heightInches, uint32_t captionFlags);
};

// The natural print size of a picture's longer side at dpi: its pixels over its own
// resolution (at least 92 dots per inch); dpi 0 counts as 200.
int32_t NaturalPrintSize(int32_t pictureWidth, int32_t pictureHeight, int32_t pictureDpi, int32_t dpi);

class TPixovanePrintProcessor {
public:
    explicit TPixovanePrintProcessor(TPixovaneShellProcessor* shell);
    ~TPixovanePrintProcessor();

    int32_t Columns = 1, Rows = 1;
    int32_t MinYear = 1970;
    TDateTime ReferenceDate, RangeFrom, RangeTo;
    std::function<void(int32_t percent)> OnProgress;
    uint32_t CaptionFlags = 0;
    int32_t PageCount() const { return fPageCount; }
    int32_t FileCount() const { return fFileCount; }
    bool Stopped() const { return fStopped; }
    // The files collected whose thumbs are no longer shown: left off the pages.
    const std::vector<std::string>& Skipped() const { return fSkipped; }

    void PreparePages(int32_t rows, int32_t columns, int32_t scope, int32_t mode);
    // False for an index outside the prepared pages or a grid with no room for a picture.
    bool RenderPage(int32_t index, TBitmap& bitmap, int32_t dpi, double widthInches, double heightInches);
    // Renders every prepared page at 200 dpi and hands each to sendPage (with whether it is
    // the last one) until stopped. False when a grid has no room for pictures.
    bool PrintPages(double widthInches, double heightInches,
                    const std::function<void(TBitmap& page, bool last)>& sendPage);
    void Abort();

private:
    void BuildPages(int32_t scope, int32_t mode);
    TPixovaneShellProcessor* fShell;
    std::vector<std::unique_ptr<TThumbsPrintPage>> fPages;
    std::vector<std::string> fSkipped;
    int32_t fPageCount = 0, fFileCount = 0;
    bool fStopped = true;
};
