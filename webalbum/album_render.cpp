/*
 * Renders the images of a web album: source pictures are loaded, corrected, turned, shrunk,
 * framed, shadowed and saved under the album folder. RenderPictures and RenderThumbnails walk the
 * working list, pass each unpublished item through Readable and then through their single-image
 * renderer, and save the result with SaveItemPicture. WriteOtherFolder produces the navigation
 * images, colour strips, background texture and presentation picture with the same helpers.
 * Sources that cannot be used and saves that fail are collected in RefusedSources, MissingSources
 * and SaveErrors so that the run goes on; a missing navigation image throws instead. PictureDone
 * and ThumbDone record by list index which items were rendered and saved in this run.
 */
#include "webalbum/album_render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "effects/bitmap_editor.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "imaging/render.h"
#include "imaging/resample.h"
#include "shell/services/utility_routines.h"
#include "io/editor/picture_loader.h"
#include "io/editor/picture_saver.h"
#include "io/imvora_io.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"
#include "webalbum/album_folder.h"
#include "webalbum/album_pages.h"
#include "webalbum/album_text.h"
#include "webalbum/linear_gradient.h"

namespace fs = std::filesystem;

namespace {

TRect Whole(const TBitmap& b) { return TRect{0, 0, b.Width(), b.Height()}; }

// Lends a bitmap to an image processor for one operation, with undo off. The destructor detaches
// the bitmap even when the operation throws; the bitmap must outlive this object.
struct TAttachedProc {
    TImvoraProc proc;
    explicit TAttachedProc(TBitmap& bitmap) {
        proc.SetAutoUndo(false);
        proc.SetAttachedBitmap(&bitmap);
    }
    ~TAttachedProc() { proc.SetAttachedBitmap(nullptr); }
};

// The error_code overload turns a failed lookup into false instead of an exception. Links are
// followed here, so a link to a regular file counts, unlike in IsPlainFile.
bool SourceExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Earlier content is lost. The 24-bit format set here is what SetPixel and Blit rely on when they
// step three bytes per pixel.
void FillWith(TBitmap& b, int32_t w, int32_t h, TColor colour) {
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    TCanvas& canvas = b.Canvas();
    canvas.Brush.Color = colour;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect(Whole(b));
}

// Points outside the bitmap are ignored, so the frame code can draw its edges without clipping.
// The bytes of a pixel lie in the order blue, green, red.
void SetPixel(TBitmap& b, int32_t x, int32_t y, TColor c) {
    if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return;
    uint8_t* p = b.ScanLine(y) + 3 * x;
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}

// The picture copied onto target at (x, y), clipped.
void Blit(TBitmap& target, const TBitmap& picture, int32_t x, int32_t y) {
    for (int32_t row = 0; row < picture.Height(); ++row) {
        const int32_t ty = y + row;
        if (ty < 0 || ty >= target.Height()) continue;
        // The visible columns of the picture. With x = -3, a picture 10 wide and a target 5 wide,
        // from is 3 and to is min(10, 8) = 8, so five pixels land in target columns 0 to 4.
        const int32_t from = std::max(0, -x), to = std::min(picture.Width(), target.Width() - x);
        if (from >= to) continue;
        std::memcpy(target.ScanLine(ty) + 3 * (x + from), picture.ScanLine(row) + 3 * from, 3 * size_t(to - from));
    }
}

// Shrinks the bitmap to fit a box of bw by bh and keeps its proportions; a picture that already
// fits is left untouched, never enlarged.
void FitInto(TBitmap& bitmap, int32_t bw, int32_t bh) {
    const int32_t w = std::max(1, bitmap.Width()), h = std::max(1, bitmap.Height());
    if (!(bw < w || bh < h)) return;
    // The side with the larger ratio has room to spare and is recomputed from the other. For 4000
    // by 3000 in a box of 800 by 800 the ratios are 0.2 and 0.267, so bh becomes 600.
    if (static_cast<double>(bh) / h > static_cast<double>(bw) / w)
        bh = Round(static_cast<long double>(h) / w * bw);
    else
        bw = Round(static_cast<long double>(w) / h * bh);
    TAttachedProc attached(bitmap);
    // A very long, thin picture can round to zero on its short side, hence the minimum of one
    // pixel.
    attached.proc.Resample(std::max(1, bw), std::max(1, bh), rfLanczos3);
}

// Adds the same amount to each channel and caps it at 255, so black raised by 80 gives 0x505050.
// There is no lower cap: by must not be negative.
TColor Raised(TColor c, int32_t by) {
    auto up = [by](int v) { return static_cast<uint32_t>(std::min(255, v + by)); };
    return up(GetRValue(c)) | (up(GetGValue(c)) << 8) | (up(GetBValue(c)) << 16);
}

int32_t Average(TColor c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3; }

}  // namespace

// A path counts as inside when either its written form or its form with links resolved lies below
// the folder. The second test catches a link elsewhere that leads into the folder. The folder
// itself is not inside, and an empty argument gives false.
bool WebPathLiesIn(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    const auto inside = [](const fs::path& p, const fs::path& f) {
        // The separator at the end keeps a folder "web" from matching a neighbour such as
        // "web2/a.jpg".
        const std::string a = p.string(), b = AddTrailingBackslash(f.string());
        return a.size() > b.size() && a.compare(0, b.size(), b) == 0;
    };
    if (inside(fs::path(path).lexically_normal(), fs::path(folder).lexically_normal())) return true;
    std::error_code ec, ec2;
    // weakly_canonical also accepts paths whose last parts do not exist yet; if either path cannot
    // be resolved, the answer stays false.
    const fs::path real = fs::weakly_canonical(path, ec), realFolder = fs::weakly_canonical(folder, ec2);
    return !ec && !ec2 && inside(real, realFolder);
}

// symlink_status looks at the entry itself, so a link is not plain even when it leads to a regular
// file.
bool IsPlainFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(fs::symlink_status(path, ec));
}

// Returns an empty string on success and otherwise the reason as text, which callers append to
// their own messages.
std::string CopyPlainFile(const std::string& source, const std::string& target) {
    // O_NOFOLLOW makes a link as the last path component fail with ELOOP. O_NONBLOCK keeps the
    // open from waiting for a writer when the path is a named pipe; the check below then rejects
    // it.
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return errno == ELOOP ? "it is a link, which is not followed" : std::strerror(errno);
    // Closes the source on each way out, including the early returns and an exception.
    struct TClose {
        int fd;
        ~TClose() { ::close(fd); }
    } closeIn{in};
    struct stat st {};
    // Tested on the open descriptor rather than the path, so the file checked is the file that is
    // read.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return "it is not a regular file";
    try {
        // A link where the copy goes is replaced itself, never the file it leads to.
        std::error_code ec;
        if (fs::is_symlink(target, ec)) fs::remove(target, ec);
        TReplacingFileStream out(target);
        std::vector<uint8_t> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            // A read interrupted by a signal has delivered nothing and is simply repeated.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::strerror(errno);
            if (got == 0) break;
            out.WriteBuffer(buffer.data(), got);
        }
        // Reached only after the source was read to its end; a read or write error leaves the
        // function before the commit.
        out.Commit();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Puts "_or" before the extension: "beach.jpg" gives "beach_or.jpg". The full-size copy thus sits
// beside the album picture without overwriting it.
std::string OriginalCopyName(const std::string& picturePath) {
    return WithoutExtension(picturePath) + "_or" + ExtractFileExt(picturePath);
}

// Leaves a non-empty 24-bit bitmap in any case: the picture, or a white square of 300 by 300 when
// the file is absent or raises an Exception. Callers that must tell a missing file apart have to
// test for it first.
void LoadSourcePicture(TBitmap& bitmap, const std::string& fileName) {
    if (SourceExists(fileName)) {
        try {
            // Loaded upright by its orientation, as Browse Pictures shows it.
            LoadPictureToBitmap(bitmap, fileName, "");
            // A picture that loads in another pixel format or comes out empty also falls through
            // to the white square.
            if (bitmap.PixelFormat() == pf24bit && !bitmap.Empty()) return;
        } catch (const Exception&) {
            // an unreadable picture stands in as a white square
        }
    }
    FillWith(bitmap, 300, 300, 0xFFFFFF);
}

void ApplyQuickFix(TBitmap& bitmap) { Tbitmapeditor().QuickFix(&bitmap, Whole(bitmap), false); }

// Codes 1 and 2 are quarter turns and swap width and height, 3 is a half turn, and any other value
// leaves the bitmap alone. Callers read the size only after this step.
void RotatePicture(TBitmap& bitmap, uint8_t rotation) {
    double angle = 0;
    switch (rotation) {
    case 1: angle = -90; break;
    case 2: angle = 90; break;
    case 3: angle = 180; break;
    default: return;
    }
    TAttachedProc attached(bitmap);
    attached.proc.Rotate(angle, false, 0, TImvoraProc::kBackgroundProperty);
}

// Adds a soft shadow over the given background colour while the bitmap keeps its width and height.
void ApplyDropShadow(TBitmap& bitmap, TColor colour) {
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    if (w < 1 || h < 1) return;
    // The shadow scales with the picture: for 800 by 600, 1400 * 0.024 / 2 is 16.8, so r is 17.
    const int32_t r = Round((w + h) * 0.024L / 2);
    TIEBitmap shadowed;
    shadowed.CopyFromTBitmap(&bitmap);
    {
        TImvoraProc proc;
        proc.SetAutoUndo(false);
        proc.SetAttachedIEBitmap(&shadowed);
        proc.AddSoftShadow(r * 1.4, r, r, true, clBlack, 100);
        proc.SetAttachedIEBitmap(nullptr);
    }
    // The pixels already live in shadowed, so the bitmap can be wiped to the background colour
    // that shows around the picture and through the shadow.
    FillWith(bitmap, w, h, colour);
    // The whole shadowed image, whatever its size now is, is scaled into w by h; this keeps the
    // outer size unchanged.
    shadowed.RenderToTBitmap(&bitmap, nullptr, nullptr, 0, 0, w, h, 0, 0, shadowed.Width(), shadowed.Height(), true,
                             false, 255, rfBilinear, true, roNormal);
}

// Refuses sources inside WorkFolder and notes each such path once in RefusedSources; an empty
// WorkFolder switches this test off. False therefore means refused or missing, and callers repeat
// the folder test to tell which.
bool TWebAlbumRenderer::Readable(const std::string& path) {
    if (!WorkFolder.empty() && WebPathLiesIn(path, WorkFolder)) {
        if (std::find(RefusedSources.begin(), RefusedSources.end(), path) == RefusedSources.end())
            RefusedSources.push_back(path);
        return false;
    }
    return SourceExists(path);
}

// Claims the target name before writing. A failed save is noted in SaveErrors and returned as
// false, so the caller can leave the item unmarked.
bool TWebAlbumRenderer::SaveItemPicture(TBitmap& bitmap, const std::string& fileName, int32_t quality,
                                        const TWebPicItem& item) {
    ClaimAlbumFile(fileName, fProject.Settings.AlbumFolder);
    const bool png = IsPngExt(ExtractFileExt(fileName));
    const TSaveStatus status = SavePictureByExtension(bitmap, fileName, quality, true, item.Dither != 0, false,
                                                      png && item.TrueColor ? 24 : 8, true);
    if (!status.Ok()) SaveErrors.push_back(FileNameOf(fileName) + ": " + status.Message);
    return status.Ok();
}

// On return, width and height hold the size after correction and turning but before shrinking,
// while bitmap holds the finished image. ok stays false when the source is missing or the
// full-size copy cannot be saved.
void TWebAlbumRenderer::RenderPicture(TWebPicList* list, int32_t index, TBitmap& bitmap, int32_t& width,
                                      int32_t& height, const std::string& sourcePath, int32_t maxWidth,
                                      int32_t maxHeight, uint8_t rotation, bool framed, bool& ok) {
    const TWebAlbumSettings& s = fProject.Settings;
    ok = false;
    if (!SourceExists(sourcePath)) return;
    int32_t bw = maxWidth, bh = maxHeight;
    if (framed) {
        // Four percent of the box is kept free for the frame: a side of 1000 leaves 960 for the
        // picture.
        bw = Round(bw * 0.96L);
        bh = Round(bh * 0.96L);
    }
    LoadSourcePicture(bitmap, sourcePath);
    // Without a list there is no item: index is not used, and correction, rotation and the
    // full-size copy are all skipped, even if rotation is not 0.
    TWebPicItem* item = list ? &list->at(static_cast<size_t>(index)) : nullptr;
    if (item) {
        if (item->QuickFix) ApplyQuickFix(bitmap);
        if (rotation != 0) RotatePicture(bitmap, rotation);
        // Saved at this point so that the copy is corrected and upright but still full size,
        // without frame or shadow.
        if (s.LinkOriginals && !SaveItemPicture(bitmap, OriginalCopyName(item->PicturePath), item->PictureQuality, *item))
            return;
    }
    width = bitmap.Width();
    height = bitmap.Height();
    FitInto(bitmap, bw, bh);
    // The frame's total extra width and height, shared by both sides, capped at 2 percent of the
    // longer box side. For screen size 3 and a box of 1000, m is 20 and the framed picture
    // measures at most 980; a box of 400 caps m at 8.
    int32_t m = s.ScreenSize == 0 ? 5 : s.ScreenSize == 1 ? 10 : s.ScreenSize == 2 ? 15 : 20;
    const int32_t box = std::max(maxWidth, maxHeight);
    if (m > 0.02L * box) m = Round(0.02L * box);
    if (framed) DrawPictureFrame(bitmap, bitmap.Width() + m, bitmap.Height() + m);
    if (s.PictureShadow) ApplyDropShadow(bitmap, s.BackColor);
    ok = true;
}

// Works like RenderPicture, but turns the picture even without a list and writes no full-size
// copy. width and height again receive the size before shrinking.
void TWebAlbumRenderer::RenderThumbnail(TWebPicList* list, int32_t index, TBitmap& bitmap, int32_t& width,
                                        int32_t& height, const std::string& sourcePath, int32_t boxWidth,
                                        int32_t boxHeight, uint8_t rotation, bool framed, bool& ok) {
    const TWebAlbumSettings& s = fProject.Settings;
    ok = false;
    if (!SourceExists(sourcePath)) return;
    int32_t bw = boxWidth, bh = boxHeight;
    if (framed) {
        bw = Round(bw * 0.9L);
        bh = Round(bh * 0.9L);
    }
    LoadSourcePicture(bitmap, sourcePath);
    if (list && list->at(static_cast<size_t>(index)).QuickFix) ApplyQuickFix(bitmap);
    if (rotation != 0) RotatePicture(bitmap, rotation);
    width = bitmap.Width();
    height = bitmap.Height();
    const int32_t w = std::max(1, width), h = std::max(1, height);
    // Compared with the box already reduced for the frame. With a framed box of 150 the limit is
    // 135: a picture 130 square stays as it is, one 140 square is shrunk and framed.
    if (bw >= w && bh >= h) {
        ok = true;  // a small picture stays as it is, without frame or shadow
        return;
    }
    FitInto(bitmap, bw, bh);
    // The frame fills the full box rather than hugging the picture, so framed thumbnails share the
    // size of their box whatever their proportions.
    if (framed) DrawThumbFrame(bitmap, boxWidth, boxHeight);
    if (s.ThumbShadow) ApplyDropShadow(bitmap, s.BackColor);
    ok = true;
}

// Replaces the bitmap by a frame of a by b with the picture centred on it. The gradient runs from
// the top left corner to the bottom right; a mode not listed in the switch goes from white to the
// font colour.
void TWebAlbumRenderer::DrawPictureFrame(TBitmap& bitmap, int32_t a, int32_t b) {
    const TWebAlbumSettings& s = fProject.Settings;
    TColor first = 0xFFFFFF, second = s.FontColor;
    switch (s.PictureFrameMode) {
    case 0: second = s.BackColor; break;
    case 2: first = s.FontColor; second = s.BackColor; break;
    case 3: first = s.BackColor; second = s.FontColor; break;
    default: break;
    }
    TBitmap frame;
    FillWith(frame, std::max(1, a), std::max(1, b), 0);
    FillLinearGradient(frame, Whole(frame), {0, 0}, {a - 1, b - 1}, first, second);
    Blit(frame, bitmap, (a - bitmap.Width()) / 2, (b - bitmap.Height()) / 2);
    // The frame's pixels move into the caller's bitmap, and the old ones are released with the
    // local variable.
    bitmap.Swap(frame);
}

void TWebAlbumRenderer::DrawThumbFrame(TBitmap& bitmap, int32_t a, int32_t b) {
    const TWebAlbumSettings& s = fProject.Settings;
    TColor nearC = 0xFFFFFF, farC = 0;
    switch (s.ThumbFrameMode) {
    case 0: farC = s.BackColor; break;
    case 1: farC = s.FontColor; break;
    case 2: nearC = s.FontColor; farC = s.BackColor; break;
    case 3: nearC = s.BackColor; farC = s.FontColor; break;
    default: break;
    }
    // Softens a steep gradient: if the far colour averages more than 160 below the near one, it is
    // lightened by 80. White to black thus becomes white to 0x505050.
    if (Average(farC) + 160 < Average(nearC)) farC = Raised(farC, 80);
    TBitmap frame;
    FillWith(frame, std::max(1, a), std::max(1, b), 0);
    FillLinearGradient(frame, Whole(frame), {0, 0}, {a - 1, b - 1}, nearC, farC);
    // Light on the top and left with dark on the bottom and right makes the outer edge look
    // raised.
    const TColor light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
    for (int32_t x = 0; x < a; ++x) {
        SetPixel(frame, x, 0, light);
        SetPixel(frame, x, b - 1, dark);
    }
    for (int32_t y = 0; y < b; ++y) {
        SetPixel(frame, 0, y, light);
        SetPixel(frame, a - 1, y, dark);
    }
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const int32_t x0 = (a - w) / 2, y0 = (b - h) / 2;
    Blit(frame, bitmap, x0, y0);
    // The same two colours, swapped, make the picture look sunk into the frame. These lines cover
    // the picture's own outermost pixels.
    for (int32_t x = 0; x < w; ++x) {
        SetPixel(frame, x0 + x, y0, dark);
        SetPixel(frame, x0 + x, y0 + h - 1, light);
    }
    for (int32_t y = 0; y < h; ++y) {
        SetPixel(frame, x0, y0 + y, dark);
        SetPixel(frame, x0 + w - 1, y0 + y, light);
    }
    bitmap.Swap(frame);
}

// Returns false only when the user aborts; files and marks made up to then remain. Published items
// are skipped and stay false in PictureDone.
bool TWebAlbumRenderer::RenderPictures(TWebPicList& work) {
    const TWebAlbumSettings& s = fProject.Settings;
    const int32_t count = static_cast<int32_t>(work.size());
    PictureDone.assign(work.size(), false);
    if (fCallbacks.ProgressRange) fCallbacks.ProgressRange(std::max(0, count - 1));
    for (int32_t i = 0; i < count; ++i) {
        fCallbacks.Pump();
        if (fCallbacks.Aborted()) return false;
        TWebPicItem& item = work[static_cast<size_t>(i)];
        if (item.Published) continue;
        if (!Readable(item.SourcePath)) {
            // A path inside the work folder is already in RefusedSources and must not be reported
            // as missing as well.
            if (!WebPathLiesIn(item.SourcePath, WorkFolder)) MissingSources.push_back(item.SourcePath);
        } else {
            TBitmap bitmap;
            bool ok = false;
            // Lets the item count as done only if none of its saves, the full-size copy included,
            // added an error.
            const size_t before = SaveErrors.size();
            // In this mode the picture is saved at full size, without frame or shadow, and its own
            // dimensions are recorded.
            if (s.FitToScreen) {
                LoadSourcePicture(bitmap, item.SourcePath);
                if (item.QuickFix) ApplyQuickFix(bitmap);
                if (item.Rotation != 0) RotatePicture(bitmap, item.Rotation);
                item.PictureWidth = bitmap.Width();
                item.PictureHeight = bitmap.Height();
                ok = !s.LinkOriginals ||
                     SaveItemPicture(bitmap, OriginalCopyName(item.PicturePath), item.PictureQuality, item);
            } else {
                int32_t width = 0, height = 0;
                RenderPicture(&work, i, bitmap, width, height, item.SourcePath, item.MaxWidth, item.MaxHeight,
                              item.Rotation, s.PictureFrame != 0, ok);
                item.PictureWidth = width;
                item.PictureHeight = height;
            }
            // The working list and the project's list share their index, so the sizes are copied
            // back to the same position; the test covers a working list that is longer.
            if (static_cast<size_t>(i) < fProject.Pictures.size()) {
                fProject.Pictures[static_cast<size_t>(i)].PictureWidth = item.PictureWidth;
                fProject.Pictures[static_cast<size_t>(i)].PictureHeight = item.PictureHeight;
            }
            if (ok && SaveItemPicture(bitmap, item.PicturePath, item.PictureQuality, item) &&
                SaveErrors.size() == before)
                PictureDone[static_cast<size_t>(i)] = true;
        }
        if (fCallbacks.ProgressPosition) fCallbacks.ProgressPosition(i + 1);
        fCallbacks.Pump();
    }
    if (fCallbacks.ProgressPosition) fCallbacks.ProgressPosition(0);
    return true;
}

// Follows the same loop as RenderPictures but keeps the measured size to itself, so the picture
// dimensions recorded there are not changed.
bool TWebAlbumRenderer::RenderThumbnails(TWebPicList& work) {
    const TWebAlbumSettings& s = fProject.Settings;
    const int32_t count = static_cast<int32_t>(work.size());
    ThumbDone.assign(work.size(), false);
    if (fCallbacks.ProgressRange) fCallbacks.ProgressRange(std::max(0, count - 1));
    for (int32_t i = 0; i < count; ++i) {
        fCallbacks.Pump();
        if (fCallbacks.Aborted()) return false;
        TWebPicItem& item = work[static_cast<size_t>(i)];
        if (item.Published) continue;
        if (Readable(item.ThumbSourcePath)) {
            TBitmap bitmap;
            bool ok = false;
            int32_t width = 0, height = 0;
            RenderThumbnail(&work, i, bitmap, width, height, item.ThumbSourcePath, item.ThumbBoxWidth,
                            item.ThumbBoxHeight, item.Rotation, s.ThumbFrame != 0, ok);
            if (ok && SaveItemPicture(bitmap, item.ThumbPath, item.ThumbQuality, item))
                ThumbDone[static_cast<size_t>(i)] = true;
        } else if (!WebPathLiesIn(item.ThumbSourcePath, WorkFolder) &&
                   std::find(MissingSources.begin(), MissingSources.end(), item.ThumbSourcePath) ==
                       MissingSources.end()) {
            MissingSources.push_back(item.ThumbSourcePath);
        }
        if (fCallbacks.ProgressPosition) fCallbacks.ProgressPosition(i + 1);
        fCallbacks.Pump();
    }
    if (fCallbacks.ProgressPosition) fCallbacks.ProgressPosition(0);
    return true;
}

void TWebAlbumRenderer::WriteOtherFolder() {
    const TWebAlbumSettings& s = fProject.Settings;
    const std::string source = fRepository + kWebPathTree.Other;
    const std::string target = s.AlbumFolder + kWebPathTree.Other;
    // The counterpart of SaveItemPicture for images that belong to no list item: it claims the
    // name, saves and notes a failure.
    auto save = [this, &s](TBitmap& b, const std::string& file, int32_t quality, bool progressive, bool dither,
                           bool transparent) {
        ClaimAlbumFile(file, s.AlbumFolder);
        const TSaveStatus status = SavePictureByExtension(b, file, quality, progressive, dither, transparent, 8, true);
        if (!status.Ok()) SaveErrors.push_back(FileNameOf(file) + ": " + status.Message);
    };
    const TColor tint = Raised(s.FontColor, 50);
    for (const char* name : {"back.gif", "forward.gif", "gotoend.gif", "gotofirst.gif", "stop.gif", "start.gif",
                             "gohome.gif", "bar.gif"}) {
        const std::string from = source + name;
        // bar.gif is the one optional image in this list; the absence of any other ends the method
        // with an exception, after the images before it have been written.
        if (std::string(name) == "bar.gif" && !SourceExists(from)) continue;
        if (!SourceExists(from)) throw EInOutError("The album image \"" + from + "\" is missing.");
        TBitmap b;
        LoadPictureToBitmap(b, from, "");
        Tbitmapeditor().TintWithColor(&b, Whole(b), tint, 255);
        save(b, target + name, 100, false, false, true);
    }
    // Copied byte for byte, without the tint given to the buttons above; a missing one is only
    // noted as an error.
    for (const char* name : {"play1.gif", "play2.gif"}) {
        if (!SourceExists(source + name)) {
            SaveErrors.push_back(std::string(name) + ": missing from " + source);
            continue;
        }
        ClaimAlbumFile(target + name, s.AlbumFolder);
        if (const std::string error = CopyPlainFile(source + name, target + name); !error.empty())
            SaveErrors.push_back(std::string(name) + ": " + error);
    }
    TBitmap colour;
    FillWith(colour, 100, 5, s.BackColor);
    save(colour, target + "colorbkground.gif", 80, true, true, false);
    FillWith(colour, 100, 5, s.FontColor);
    save(colour, target + "colorforeground.gif", 80, true, true, false);
    if (!s.TextureFile.empty() && Readable(s.TextureFile)) {
        const std::string copy = target + FileNameOf(s.TextureFile);
        std::error_code ec;
        std::string error;
        // The texture may already be the file in the album's own folder. Resolved paths are
        // compared, so a different spelling or a link to it is recognised and the file is not
        // copied onto itself.
        if (fs::weakly_canonical(s.TextureFile, ec) != fs::weakly_canonical(copy, ec)) {
            ClaimAlbumFile(copy, s.AlbumFolder);
            error = CopyPlainFile(s.TextureFile, copy);
        }
        if (!error.empty()) {
            SaveErrors.push_back(FileNameOf(copy) + ": " + error);
        } else if (s.TextureColored) {
            TBitmap b;
            // Colouring works on the copy and saves over it, so a texture chosen from elsewhere
            // keeps its original file.
            LoadSourcePicture(b, copy);
            Tbitmapeditor editor;
            editor.TintWithColor(&b, Whole(b), s.BackColor, 255);
            editor.BlendColor(&b, Whole(b), s.BackColor, 255, TBeBlendMode::SoftLight);
            save(b, copy, 100, false, false, true);
        }
    }
    if (!s.PresentationPicture.empty() && !Readable(s.PresentationPicture)) {
        if (!WebPathLiesIn(s.PresentationPicture, WorkFolder)) MissingSources.push_back(s.PresentationPicture);
    } else if (!s.PresentationPicture.empty()) {
        int32_t maxW, maxH;
        GetMaxPictureSize(s, maxW, maxH);
        TBitmap b;
        int32_t width = 0, height = 0;
        bool ok = false;
        // No list and index -1, so the picture is only fitted, framed and shadowed. The height
        // leaves room for the title: with a maximum of 600 and a title line of 20 it is 600 - 64 +
        // 50 = 586.
        RenderPicture(nullptr, -1, b, width, height, s.PresentationPicture, maxW,
                      maxH - Round(TitleLineHeight(s) * 3.2L) + 50, 0, s.PictureFrame != 0, ok);
        if (ok)
            save(b, target + WithExtension(FileNameOf(s.PresentationPicture), ".jpg"), 80, true, true, false);
        else
            MissingSources.push_back(s.PresentationPicture);
    }
}
