/*
 * Draws thumbnails in a captioned grid on white page bitmaps and splits the files a shell
 * processor collects into such pages for printing. PreparePages fixes the grid and has BuildPages
 * fill the page list; RenderPage and PrintPages only work on that list, so it must be built first.
 * Render measures the caption font before asking Layout for the cells, because the caption lines
 * take height away from the pictures. Progress travels up from a page through the processor's
 * callback, while an abort travels down as flags that the page and cell loops check between steps.
 */
#include "browser/thumbs_print_page.h"

#include <algorithm>
#include <cstring>

#include "browser/browser_utils.h"
#include "browser/shell_processor.h"
#include "browser/thumb.h"
#include "browser/thumb_lists.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "platform/arith.h"
#include "platform/font_styles.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

// The picture of a file as its thumbnail shows it: turned upright by its EXIF orientation.
void LoadUprightPicture(TIEBitmap& picture, const std::string& fileName) {
    TImvoraIO io;
    io.SetAttachedIEBitmap(&picture);
    LoadPictureForBrowser(io, fileName);
    if (io.Params().EXIF_HASEXIF) pixovane::ApplyExifOrientation(picture, io.Params().EXIF_ORIENTATION());
}

}  // namespace

// The length in dots of the picture's longer side at its own resolution, which is taken as at
// least 92. A 920 x 600 picture marked 72 dpi, printed at 200 dpi, gives 920 / 92 * 200 = 2000.
int32_t NaturalPrintSize(int32_t pictureWidth, int32_t pictureHeight, int32_t pictureDpi, int32_t dpi) {
    if (dpi == 0) dpi = 200;
    return Round(static_cast<long double>(std::max(pictureWidth, pictureHeight)) / std::max(92, pictureDpi) * dpi);
}

// Cells are square, sized by the tighter direction. For 10 x 10 inches at 100 dpi, 2 x 2 cells and
// one 20-dot caption line, the margins and GapX are 30 and GapY is 50; the width allows 470 - 30 =
// 440, the height 470 - 50 = 420, so CellSize is 420, X0 is 50 and Y0 is 10. CellSize can come out
// zero or negative, which the caller has to check.
TPrintPageLayout TThumbsPrintPage::Layout(int32_t dpi, double widthInches, double heightInches, int32_t lineHeight,
                                          int32_t lines) const {
    TPrintPageLayout l;
    l.Width = Round(static_cast<long double>(dpi) * widthInches);
    l.Height = Round(static_cast<long double>(dpi) * heightInches);
    l.LineHeight = lineHeight;
    l.CaptionHeight = lineHeight * lines;
    l.MarginX = l.GapX = Round(l.Width * 0.03L);
    l.MarginY = Round(l.Height * 0.03L);
    l.GapY = Round(l.Height * 0.03L) + l.CaptionHeight;
    const int32_t columns = std::max(Columns, 1), rows = std::max(Rows, 1);
    l.CellSize = std::min(Trunc(static_cast<long double>(l.Width - 2 * l.MarginX) / columns) - l.GapX,
                          Trunc(static_cast<long double>(l.Height - 2 * l.MarginY) / rows) - l.GapY);
    l.X0 = l.MarginX + (l.Width - columns * (l.CellSize + l.GapX)) / 2 - l.GapX;
    l.Y0 = l.MarginY + (l.Height - rows * (l.CellSize + l.GapY)) / 2 - l.GapY;
    return l;
}

namespace {

// Copies a 24-bit picture into the page at (x, y), clipped to the page.
void PutPicture(TIEBitmap& picture, TBitmap& page, int32_t x, int32_t y) {
    picture.SetPixelFormat(ie24RGB);
    const int32_t w = picture.Width(), h = picture.Height();
    for (int32_t row = 0; row < h; ++row) {
        const int32_t ty = y + row;
        if (ty < 0 || ty >= page.Height()) continue;
        const uint8_t* source = picture.GetScanline(row);
        uint8_t* target = page.ScanLine(ty);
        // Columns of the picture left of the page or past its right edge are dropped: at x = -5
        // copying starts at source column 5. The factor 3 is bytes a pixel, so the page must
        // already be 24-bit.
        const int32_t from = std::max(0, -x), to = std::min(w, page.Width() - x);
        if (to > from) std::memcpy(target + 3 * (x + from), source + 3 * from, 3 * static_cast<size_t>(to - from));
    }
}

}  // namespace

// The low three bytes of captionFlags turn on the name, date and size lines, and the top byte the
// shadow. False means no thumbs or no room, and is returned before the bitmap is resized; an
// aborted page still returns true.
bool TThumbsPrintPage::Render(TBitmap& bitmap, int32_t dpi, double widthInches, double heightInches,
                              uint32_t captionFlags) {
    if (Thumbs.empty()) return false;
    Aborted = false;
    const int32_t lines = ((captionFlags & 0xFF) ? 1 : 0) + ((captionFlags & 0xFF00) ? 1 : 0) +
                          ((captionFlags & 0xFF0000) ? 1 : 0);
    const int32_t height = Round(static_cast<long double>(dpi) * heightInches);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font.Name = "Arial";
    canvas.Font.Style = TFontStyles{fsBold};
    // The size follows the page height but stays at least 8: a page 4400 dots high gives 17.6,
    // rounded to 18.
    canvas.Font.SetSize(std::max(Round(height * 8 / 2000.0L), 8));
    const TPrintPageLayout l = Layout(dpi, widthInches, heightInches, canvas.TextHeight("I"), lines);
    // Too many rows or columns, or captions taller than the page: no room for a picture.
    if (l.CellSize <= 0) return false;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(l.Width, l.Height);
    canvas.Brush.Color = clWhite;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(TRect{0, 0, l.Width, l.Height});
    canvas.Brush.Style = bsClear;
    const int32_t s = l.CellSize;
    int32_t x = l.X0, y = l.Y0;
    const int32_t count = static_cast<int32_t>(Thumbs.size());
    for (int32_t k = 0; k < count; ++k) {
        // The cells not yet reached stay white, and listeners still get a closing 100 percent.
        if (Aborted) {
            if (OnProgress) OnProgress(this, 100);
            break;
        }
        TThumbEx& thumb = *Thumbs[k];
        // Capped at the cell, so a large picture is shrunk to fit while a small one keeps its
        // natural size.
        const int32_t n = std::min(NaturalPrintSize(thumb.PictureWidth, thumb.PictureHeight, thumb.PictureDpi, dpi), s);
        TIEBitmap picture;
        try {
            // The thumbnail's buffer is used only when the printed size does not exceed the buffer
            // size of the page's first thumb; otherwise the file is read again for its detail.
            if (n <= Thumbs.front()->BufferSize && thumb.IsBufferAspectOk() && thumb.Buffer)
                picture.Assign(thumb.Buffer.get());
            else
                LoadUprightPicture(picture, thumb.FileName);
        } catch (const std::exception&) {
            // A file that cannot be read leaves its picture space blank, but its captions are
            // still drawn and the page goes on.
            picture.Allocate(0, 0, ie24RGB);
        }
        if (!picture.IsEmpty() && n > 0) {
            // The longer side becomes n and the other follows the aspect ratio, never below 1: a
            // 3:2 picture with n = 400 becomes 400 x 267.
            const long double r = static_cast<long double>(picture.Width()) / picture.Height();
            const int32_t w = r > 1 ? n : std::max(1, Round(n * r));
            const int32_t h = r > 1 ? std::max(1, Round(n / r)) : n;
            TImvoraProc proc;
            proc.UseIEBitmap(&picture);
            proc.Resample(w, h, rfLanczos3);
            if (captionFlags & 0xFF000000u) {
                const int32_t shadow = Round(s * 0.03L);
                TIEBitmap shadowed;
                shadowed.Assign(&picture);
                TImvoraProc shade;
                shade.UseIEBitmap(&shadowed);
                shade.AddSoftShadow(shadow, shadow, shadow, true, clBlack, 100);
                shadowed.SetPixelFormat(ie24RGB);
                TImvoraProc fit;
                fit.UseIEBitmap(&shadowed);
                // Brings the shadowed copy back to w by h, so picture and shadow together stay
                // within the cell.
                fit.Resample(w, h, rfFastLinear);
                picture.Assign(&shadowed);
            }
            PutPicture(picture, bitmap, x + (s - picture.Width()) / 2, y + (s - picture.Height()) / 2);
        }
        // Captions start right under the cell and move down one LineHeight each, filling the
        // CaptionHeight that Layout added to GapY.
        int32_t textY = y + s;
        const auto caption = [&](const std::string& text) {
            canvas.TextOut(x + (s - canvas.TextWidth(text)) / 2, textY, text);
            textY += l.LineHeight;
        };
        if (captionFlags & 0xFF) caption(thumb.ShortName);
        if (captionFlags & 0xFF00) caption(DateTimeText(thumb.FileDate));
        if (captionFlags & 0xFF0000) caption(std::to_string(thumb.FileSize) + " bytes");
        if (OnProgress) OnProgress(this, Round(static_cast<long double>(k + 1) / count * 100));
        x += s + l.GapX;
        if ((k + 1) % std::max(Columns, 1) == 0) {
            x = l.X0;
            y += s + l.GapY;
        }
    }
    return true;
}

TPixovanePrintProcessor::TPixovanePrintProcessor(TPixovaneShellProcessor* shell) : fShell(shell) {
    if (fShell) {
        ReferenceDate = fShell->ReferenceDate;
        RangeFrom = fShell->RangeFrom;
        RangeTo = fShell->RangeTo;
    }
}

TPixovanePrintProcessor::~TPixovanePrintProcessor() = default;

void TPixovanePrintProcessor::PreparePages(int32_t rows, int32_t columns, int32_t scope, int32_t mode) {
    Rows = std::max(rows, 1);
    Columns = std::max(columns, 1);
    BuildPages(scope, mode);
}

// Pages hold plain pointers to the browser's thumbs, so those thumbs must outlive the pages or the
// pages be built again. Files without a thumb in the browser go to fSkipped but still count in
// fFileCount.
void TPixovanePrintProcessor::BuildPages(int32_t scope, int32_t mode) {
    std::vector<std::string> files;
    std::vector<TThumbEx*> thumbs;
    fSkipped.clear();
    if (fShell) {
        // Puts the shell's own date settings back on every way out, even when CollectFiles throws;
        // it must therefore be filled before they are overwritten below.
        struct Lend {
            TPixovaneShellProcessor& shell;
            int32_t minYear;
            TDateTime reference, from, to;
            ~Lend() {
                shell.MinYear = minYear;
                shell.ReferenceDate = reference;
                shell.RangeFrom = from;
                shell.RangeTo = to;
            }
        } lend{*fShell, fShell->MinYear, fShell->ReferenceDate, fShell->RangeFrom, fShell->RangeTo};
        fShell->MinYear = MinYear;
        fShell->ReferenceDate = ReferenceDate;
        fShell->RangeFrom = RangeFrom;
        fShell->RangeTo = RangeTo;
        fShell->CollectFiles(files, scope, mode);
        for (const std::string& file : files) {
            TThumbEx* thumb = fShell->Browser() ? fShell->Browser()->ThumbLists().FindThumb(file) : nullptr;
            if (thumb)
                thumbs.push_back(thumb);
            else
                fSkipped.push_back(file);
        }
    }
    fFileCount = static_cast<int32_t>(files.size());
    const int32_t perPage = Columns * Rows;
    const int32_t shown = static_cast<int32_t>(thumbs.size());
    // Rounds up: 13 thumbs at 6 a page give (13 + 5) / 6 = 3 pages, the last holding one. With no
    // thumbs there is still one empty page, which Render refuses.
    fPageCount = std::max((shown + perPage - 1) / perPage, 1);
    fPages.clear();
    for (int32_t p = 0; p < fPageCount; ++p) {
        auto page = std::make_unique<TThumbsPrintPage>();
        page->Columns = Columns;
        page->Rows = Rows;
        page->OnProgress = [this](TThumbsPrintPage*, int32_t percent) {
            if (OnProgress) OnProgress(percent);
        };
        for (int32_t i = p * perPage; i < std::min(shown, (p + 1) * perPage); ++i) page->Thumbs.push_back(thumbs[i]);
        fPages.push_back(std::move(page));
    }
}

bool TPixovanePrintProcessor::RenderPage(int32_t index, TBitmap& bitmap, int32_t dpi, double widthInches,
                                         double heightInches) {
    if (index < 0 || index >= static_cast<int32_t>(fPages.size())) return false;
    return fPages[index]->Render(bitmap, dpi, widthInches, heightInches, CaptionFlags);
}

// Sends pages in order at 200 dpi. An empty page is passed over, while a page with thumbs that
// cannot be rendered ends the run with false.
bool TPixovanePrintProcessor::PrintPages(double widthInches, double heightInches,
                                         const std::function<void(TBitmap& page, bool last)>& sendPage) {
    fStopped = false;
    // Leaves fStopped set however the run ends, also when sendPage throws.
    struct StopAtEnd {
        bool& stopped;
        ~StopAtEnd() { stopped = true; }
    } stopAtEnd{fStopped};
    bool ok = true;
    for (size_t i = 0; i < fPages.size() && !fStopped; ++i) {
        TBitmap page;
        if (!RenderPage(static_cast<int32_t>(i), page, 200, widthInches, heightInches)) {
            if (!fPages[i]->Thumbs.empty()) {
                ok = false;
                break;
            }
            continue;
        }
        // Read after rendering, so a page cut short by Abort is still sent and marked as the last.
        const bool last = i + 1 == fPages.size() || fStopped;
        sendPage(page, last);
    }
    return ok;
}

void TPixovanePrintProcessor::Abort() {
    fStopped = true;
    // The page being drawn notices its flag before its next cell; the others clear theirs when
    // rendered, so it is fStopped that keeps PrintPages from starting them.
    for (auto& page : fPages) page->Aborted = true;
}
