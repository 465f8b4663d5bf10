/*
 * Builds, lays out and paints the thumbnail cells of a picture browser. TThumb reads a file's
 * facts, fills Buffer from the embedded EXIF thumbnail or a decode of the file, turns it upright,
 * shrinks it to BufferSize and works out the display size. TThumbEx adds captions, a check box, an
 * info button and two rotation buttons, whose rectangles UpdateLayout computes and both HitTest
 * and Draw use. Orientation records how Buffer was turned; Tag carries the same value just long
 * enough for MarkFromTag to derive the rotation mark. Captions are built separately from loading,
 * by BuildCaptions.
 */
#include "browser/thumb.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "browser/browser_shell.h"
#include "browser/browser_utils.h"
#include "imaging/ie_bitmap.h"
#include "imaging/imvora_proc.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/orientation.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/exception.h"
#include "shell/services/utility_routines.h"

namespace {

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// EXIF orientations 5 to 8 include a quarter turn, so width and height change places when the
// picture is shown upright.
bool TurnsSideways(int32_t orientation) { return orientation >= 5 && orientation <= 8; }

// The frame a wide pen draws around the rectangle (x1, y1)-(x2, y2): a band of the pen's
// width centred on the outline.
void DrawFrame(QPainter& painter, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, TColor color) {
    if (width <= 0) return;
    // Callers pass the item's edges moved in by half the width, which puts the band flush with the
    // border. With width 4 and an item 128 wide, x1 is 2 and x2 is 126, so the outer rectangle
    // runs from 0 to 127, both included.
    const int32_t half = width / 2;
    const QRect outer(QPoint(x1 - half, y1 - half), QPoint(x2 + half - 1, y2 + half - 1));
    const QRect inner = outer.adjusted(width, width, -width, -width);
    QRegion band(outer);
    // When the frame is thicker than the rectangle has room for, no inner part is left and the
    // whole outer rectangle is filled.
    if (inner.isValid()) band -= QRegion(inner);
    for (const QRect& r : band) painter.fillRect(r, ToQColor(color));
}

// Cuts the text at its first NUL, so padding after the end of an EXIF field does not get into
// captions or date parsing. Text without a NUL is returned whole.
std::string ExifText(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

// ---------------- TThumb ----------------

TThumb::TThumb() : Buffer(std::make_unique<TIEBitmap>()) {
    // Buffer exists from construction on, empty at first. The other methods use it without a null
    // check, so it must not be released.
    Buffer->Allocate(0, 0, ie24RGB);
    SelectedFrameColor = InvertColor(FrameColor);
}

TThumb::~TThumb() = default;

// Copies the pixels as well as the facts, so the two thumbs do not share a buffer. The layout
// numbers are copied, not recomputed. Tag and Selected are left as they were; TThumbEx::Assign
// takes Selected over itself.
void TThumb::Assign(const TThumb& source) {
    if (&source == this) return;
    IDString = source.IDString;
    ResampleFilter = source.ResampleFilter;
    DisplayFilter = source.DisplayFilter;
    Buffer->Assign(source.Buffer.get());
    FilePath = source.FilePath;
    FileExt = source.FileExt;
    FileName = source.FileName;
    ShortName = source.ShortName;
    FileDate = source.FileDate;
    ExifDate = source.ExifDate;
    XPTitle = source.XPTitle;
    XPAuthor = source.XPAuthor;
    XPComment = source.XPComment;
    FileSize = source.FileSize;
    PictureWidth = source.PictureWidth;
    PictureHeight = source.PictureHeight;
    PictureDpi = source.PictureDpi;
    ThumbSize = source.ThumbSize;
    BufferSize = source.BufferSize;
    BackColor = source.BackColor;
    FrameColor = source.FrameColor;
    SelectedFrameColor = source.SelectedFrameColor;
    FrameSize = source.FrameSize;
    ItemWidth = source.ItemWidth;
    ItemHeight = source.ItemHeight;
    BufferWidth = source.BufferWidth;
    BufferHeight = source.BufferHeight;
    DisplayWidth = source.DisplayWidth;
    DisplayHeight = source.DisplayHeight;
    Orientation = source.Orientation;
}

void TThumb::Clear() { Buffer->Allocate(0, 0, ie24RGB); }

void TThumb::SetFileName(const std::string& name) {
    FileName = name;
    const size_t slash = name.find_last_of('/');
    ShortName = slash == std::string::npos ? name : name.substr(slash + 1);
    FilePath = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const size_t dot = ShortName.rfind('.');
    FileExt = dot == std::string::npos ? std::string() : ShortName.substr(dot);
}

void TThumb::ChangeThumbSize(int32_t value) {
    ThumbSize = value;
    UpdateLayout();
}
void TThumb::ChangeBufferSize(int32_t value) {
    BufferSize = value;
    UpdateLayout();
}
void TThumb::ChangeFrameSize(int32_t value) {
    FrameSize = value;
    UpdateLayout();
}

// Fits the buffer into a square of ThumbSize by its longer side and never enlarges it. A 200 x 100
// buffer with ThumbSize 120 is shown at 120 x 60, while an 80 x 50 one keeps its size. The item
// itself is always a square of ThumbSize plus a frame on both sides.
void TThumb::UpdateLayout() {
    const int32_t bw = BufferWidth, bh = BufferHeight, t = ThumbSize;
    if (bh < bw && t < bw) {
        DisplayWidth = t;
        DisplayHeight = Round(static_cast<long double>(t) * bh / bw);
    } else if (bh >= bw && t < bh) {
        DisplayWidth = Round(static_cast<long double>(t) * bw / bh);
        DisplayHeight = t;
    } else {
        DisplayWidth = bw;
        DisplayHeight = bh;
    }
    ItemWidth = ItemHeight = 2 * FrameSize + t;
}

TDateTime TThumb::GetExifDate(TImvoraIO& io) {
    // A negative value marks a missing date; BuildCaptions takes only dates above 0 as known.
    if (!io.Params().EXIF_HASEXIF) return -2;
    return ExifDateToDateTime(ExifText(io.Params().EXIF_DATETIMEORIGINAL));
}

// Decodes FileName at about buffer size into a local bitmap and hands it to Buffer only on
// success. With getThumbnail the embedded preview is tried first, and the full picture is the
// fallback. Throws EReadError when neither gives pixels.
void TThumb::LoadBuffer(TImvoraIO& io, bool getThumbnail) {
    TIOParamsVals& p = io.Params();
    p.WIDTH = BufferSize;
    p.HEIGHT = BufferSize;
    p.JPEG_SCALE = 0;
    p.RAW_HALFSIZE = true;
    p.SetGetThumbnail(getThumbnail);
    // The buffer keeps what it had when the file cannot be read.
    TIEBitmap loaded;
    io.SetAttachedIEBitmap(&loaded);
    LoadPictureForBrowser(io, FileName);
    if (getThumbnail && (io.Aborting() || loaded.IsEmpty())) {
        p.SetGetThumbnail(false);
        // WIDTH and HEIGHT are also where a read reports the picture's size, so the request is
        // written again before the second try.
        p.WIDTH = BufferSize;
        p.HEIGHT = BufferSize;
        LoadPictureForBrowser(io, FileName);
    }
    // io belongs to the caller and outlives the local bitmap, so it must let go of the pointer
    // before this method returns or throws.
    io.SetAttachedIEBitmap(nullptr);
    if (io.Aborting() || loaded.IsEmpty()) throw EReadError("Not a picture that can be read: " + FileName);
    Buffer->AssignTaking(loaded);
}

// Fills in the names, size, date and IDString. Returns false, with nothing changed, for an empty
// name or anything but a regular file. If the size cannot be read the result is still true, but
// size, date and IDString keep their former values; if only the time fails, just IDString does.
bool TThumb::ReadFileFacts(const std::string& fileName) {
    std::error_code error;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error)) return false;
    SetFileName(fileName);
    const auto size = std::filesystem::file_size(fileName, error);
    if (!error) {
        const auto time = std::filesystem::last_write_time(fileName, error);
        FileSize = static_cast<int64_t>(size);
        FileDate = FileDateOf(fileName);
        if (!error) IDString = MakeFileIDString(FileName, FileSize, time);
    }
    return true;
}

// Reads the facts and parameters first, then picks the cheapest source for the buffer: the
// embedded EXIF thumbnail if its shape agrees with the picture, else a decode of the file. A name
// that is no regular file is ignored silently, while an unreadable picture throws EReadError after
// the names have already been set.
void TThumb::LoadFromFile(const std::string& fileName) {
    if (!ReadFileFacts(fileName)) return;
    TImvoraIO io;
    io.ReadParamsFromFile(fileName);
    // A camera RAW file whose sensor data the decoder cannot read may still carry the
    // camera's preview, which the thumbnail path below finds.
    const bool raw = IsRawFileExt(FileExt);
    if (io.Aborting() && !raw) throw EReadError("Not a picture that can be read: " + fileName);
    TIOParamsVals& p = io.Params();
    PictureWidth = p.WIDTH;
    PictureHeight = p.HEIGHT;
    PictureDpi = p.DPIX();
    int32_t orientation = 0;
    if (p.EXIF_HASEXIF) {
        ExifDate = GetExifDate(io);
        XPTitle = ExifText(p.EXIF_XPTITLE);
        XPAuthor = ExifText(p.EXIF_XPAUTHOR);
        XPComment = ExifText(p.EXIF_XPCOMMENT);
        orientation = p.EXIF_ORIENTATION();
    }
    // Orientation 1 means already upright and values outside the EXIF range mean nothing, so both
    // become 0, "no turn".
    if (orientation < 2 || orientation > 8) orientation = 0;
    Tag = 0;
    Orientation = 0;
    // RAW files leave here with Orientation and Tag at 0, so no turn is recorded for the buffer
    // and none is undone later.
    if (raw) {
        LoadBuffer(io, true);
        ResampleToBuffer(true);
        return;
    }
    // Without a size there is no aspect ratio to divide out, so the file is not decoded and the
    // present buffer is only brought to format and size.
    if (PictureWidth == 0 || PictureHeight == 0) {
        ResampleToBuffer(true);
        return;
    }
    // The buffer shows the picture as it looks: turned upright by its orientation, whichever
    // way it was made, and compared with the picture's upright size.
    if (TurnsSideways(orientation)) std::swap(PictureWidth, PictureHeight);
    const double pictureAspect = static_cast<double>(PictureWidth) / PictureHeight;
    bool fromThumbnail = false;
    if (p.EXIF_HASEXIF && p.EXIF_THUMBNAIL && !p.EXIF_THUMBNAIL->IsEmpty()) {
        TIEBitmap thumbnail;
        thumbnail.Assign(p.EXIF_THUMBNAIL.get());
        pixovane::ApplyExifOrientation(thumbnail, orientation);
        // A thumbnail of another shape would show the picture wrongly. For a 3000 x 2000 picture
        // (1.5), 160 x 120 (1.333) is turned down and the file decoded, while 160 x 107 (1.495) is
        // taken. The tiny addend keeps rounding from rejecting a difference right at the limit.
        if (std::abs(static_cast<double>(thumbnail.Width()) / thumbnail.Height() - pictureAspect) <= 0.08 + 1e-9) {
            Buffer->Assign(&thumbnail);
            fromThumbnail = true;
        }
    }
    if (!fromThumbnail) {
        LoadBuffer(io, false);
        pixovane::ApplyExifOrientation(*Buffer, orientation);
    }
    Orientation = orientation;
    // Tag is read once by TThumbEx::MarkFromTag, which resets it; Orientation stays, because
    // MarkedPicture needs it to undo the turn.
    Tag = orientation;
    ResampleToBuffer(true);
}

// Reads the size, resolution and EXIF texts again and leaves the buffer and the file names alone.
// The size is swapped to upright as in LoadFromFile, so it stays comparable with the buffer.
void TThumb::RefreshFileInfo(const std::string& fileName) {
    if (fileName.empty()) return;
    TImvoraIO io;
    io.ReadParamsFromFile(fileName);
    TIOParamsVals& p = io.Params();
    const int32_t orientation = p.EXIF_HASEXIF ? p.EXIF_ORIENTATION() : 0;
    PictureWidth = p.WIDTH;
    PictureHeight = p.HEIGHT;
    if (TurnsSideways(orientation)) std::swap(PictureWidth, PictureHeight);
    PictureDpi = p.DPIX();
    ExifDate = GetExifDate(io);
    if (p.EXIF_HASEXIF) {
        XPTitle = ExifText(p.EXIF_XPTITLE);
        XPAuthor = ExifText(p.EXIF_XPAUTHOR);
        XPComment = ExifText(p.EXIF_XPCOMMENT);
    }
}

// Takes a picture made elsewhere, shrunk to BufferSize; null is ignored. Names, dates and
// Orientation are not touched, and TThumbEx::TakeOrientationOf can supply the orientation
// afterwards.
void TThumb::AssignBitmap(TIEBitmap* bitmap) {
    if (!bitmap) return;
    Buffer->Assign(bitmap);
    ResampleToBuffer(true);
}

void TThumb::AssignPictureBitmap(TIEBitmap* bitmap) { AssignBitmap(bitmap); }

// Scales down only: with BufferSize 200, 4000 x 3000 becomes 200 x 150 and 150 x 90 stays. A very
// thin picture can round to 0 on its short side, as 1000 x 2 does with BufferSize 100, and
// ResampleToBuffer raises that to 1 for the resampling.
TThumbSize TThumb::BufferSizeFor(int32_t w, int32_t h) const {
    const int32_t b = BufferSize;
    if (w > b || h > b) {
        if (h >= w) return {Round(static_cast<long double>(w) * b / h), b};
        return {b, Round(static_cast<long double>(h) * b / w)};
    }
    return {w, h};
}

// Brings the buffer to 24-bit RGB and, if asked and not empty, down to the size BufferSizeFor
// gives. The new size and layout are set before resampling. A failure there is logged instead of
// thrown, so one bad thumbnail does not stop the caller.
void TThumb::ResampleToBuffer(bool resample) {
    if (resample && !Buffer->IsEmpty()) {
        Buffer->SetPixelFormat(ie24RGB);
        const TThumbSize size = BufferSizeFor(Buffer->Width(), Buffer->Height());
        BufferWidth = size.Width;
        BufferHeight = size.Height;
        UpdateLayout();
        if (size.Width == Buffer->Width() && size.Height == Buffer->Height()) return;
        try {
            TImvoraProc proc;
            proc.SetAttachedIEBitmap(Buffer.get());
            proc.Resample(std::max(1, size.Width), std::max(1, size.Height), ResampleFilter);
        } catch (const std::exception& e) {
            WriteDebugLog("Thumbnail of " + FileName + " not resampled: " + e.what());
        }
        return;
    }
    if (Buffer->IsEmpty())
        Buffer->Allocate(0, 0, ie24RGB);
    else
        Buffer->SetPixelFormat(ie24RGB);
}

// Paints the item off screen and copies it to the canvas in one go. An empty buffer draws nothing
// at all, not even the frame.
void TThumb::DrawTo(QPainter& canvas, int32_t x, int32_t y) {
    if (Buffer->IsEmpty()) return;
    QImage item(std::max(1, ItemWidth), std::max(1, ItemHeight), QImage::Format_RGB32);
    item.fill(ToQColor(BackColor));
    {
        // The painter lives in this inner block so that it has finished with the image before the
        // image is drawn.
        QPainter painter(&item);
        Buffer->RenderToCanvas(painter, (ItemWidth - DisplayWidth) / 2, (ItemHeight - DisplayHeight) / 2, DisplayWidth,
                               DisplayHeight, DisplayFilter, 1.0);
        const int32_t half = FrameSize / 2;
        DrawFrame(painter, half, half, ItemWidth - half, ItemHeight - half, FrameSize,
                  Selected ? SelectedFrameColor : FrameColor);
    }
    canvas.drawImage(x, y, item);
}

// ---------------- TThumbEx ----------------

TThumbEx::TThumbEx() = default;
TThumbEx::~TThumbEx() = default;

// Takes the base part from any thumb and the rest only when the source is a TThumbEx too. The
// states are copied directly, so no change callback fires, and the callbacks themselves are copied
// as well. The rectangles are not copied but worked out by the closing UpdateLayout, once all they
// depend on is in place.
void TThumbEx::Assign(const TThumb& source) {
    TThumb::Assign(source);
    const auto* ex = dynamic_cast<const TThumbEx*>(&source);
    if (!ex || ex == this) return;
    Loaded = ex->Loaded;
    ClickPoint = ex->ClickPoint;
    CheckedImage = ex->CheckedImage;
    UncheckedImage = ex->UncheckedImage;
    InfoImage = ex->InfoImage;
    RotateImage = ex->RotateImage;
    Options = ex->Options;
    CaptionLines = ex->CaptionLines;
    CaptionFont = ex->CaptionFont;
    CaptionFontColor = ex->CaptionFontColor;
    CaptionSettings = ex->CaptionSettings;
    CaptionHeight = ex->CaptionHeight;
    InFilter = ex->InFilter;
    Selected = ex->Selected;
    Checked = ex->Checked;
    RotationMark = ex->RotationMark;
    OnInFilterChange = ex->OnInFilterChange;
    OnSelectedChange = ex->OnSelectedChange;
    OnCheckedChange = ex->OnCheckedChange;
    OnMarkChange = ex->OnMarkChange;
    OnDrawPicture = ex->OnDrawPicture;
    OnDrawFrame = ex->OnDrawFrame;
    OnDrawCaption = ex->OnDrawCaption;
    UpdateLayout();
}

void TThumbEx::SetOptions(uint8_t flags) {
    Options = flags;
    UpdateLayout();
}
void TThumbEx::SetCaptionFont(const QFont* font) {
    // Only the pointer is kept, so the font must outlive this item and every item assigned from
    // it.
    CaptionFont = font;
    UpdateLayout();
}
void TThumbEx::SetImages(const TThumbImages& images) {
    CheckedImage = images.Checked;
    UncheckedImage = images.Unchecked;
    InfoImage = images.Info;
    RotateImage = images.Rotate;
    UpdateLayout();
}
// The lines hold the texts as they are now. LoadFromFile and RefreshFileInfo do not rebuild them,
// so BuildCaptions has to run again after the file's facts change.
void TThumbEx::SetCaptionSettings(TPVCaptionSettings settings) {
    CaptionSettings = settings;
    BuildCaptions();
    UpdateLayout();
}
// The callback fires on each call, even when the value stays the same; this goes for the setters
// below as well.
void TThumbEx::SetInFilter(bool value) {
    InFilter = value;
    if (OnInFilterChange) OnInFilterChange(this);
}
void TThumbEx::SetSelected(bool value) {
    Selected = value;
    if (OnSelectedChange) OnSelectedChange(this);
}
void TThumbEx::SetChecked(bool value) {
    Checked = value;
    if (OnCheckedChange) OnCheckedChange(this);
}
void TThumbEx::SetRotationMark(uint8_t value) {
    // Mark 1 means no turn; 0 belongs to the button in LeftRotateRect and 2 to the one in
    // RightRotateRect. Larger values are held to 2.
    RotationMark = std::min<uint8_t>(value, 2);
    if (OnMarkChange) OnMarkChange(this);
}

// Places the parts in a square cell of side c, with the captions below it. For FrameSize 4 and
// ThumbSize 120, c is 128 and the picture area runs from 4 to 124. The check box sits at the
// bottom left, the info button at the bottom right and the rotation buttons in the top corners.
// Parts switched off get an empty rectangle.
void TThumbEx::UpdateLayout() {
    TThumb::UpdateLayout();
    const int32_t f = FrameSize, t = ThumbSize, c = 2 * f + t;
    PictureArea = {f, f, f + t, f + t};
    CellRect = {0, 0, c, c};
    if ((Options & thoCheckBox) && CheckedImage)
        CheckRect = {f + 1, c - f - CheckedImage->height() - 2, f + CheckedImage->width(), c - f};
    else
        CheckRect = {};
    if ((Options & thoInfoButton) && InfoImage)
        InfoRect = {c - f - InfoImage->width() - 2, c - f - InfoImage->height() - 2, c - f, c - f};
    else
        InfoRect = {};
    // Each line takes twice the point size, so two lines at 9 points need 36 pixels. Draw steps
    // its lines by the same amount, and the two must agree. Qt reports -1 for a font sized in
    // pixels, hence the lower bound of 0.
    CaptionHeight = (Options & thoCaptions) && CaptionFont
                        ? CountCaptionLines(CaptionSettings) * 2 * std::max(0, CaptionFont->pointSize())
                        : 0;
    if (Options & thoRotateButtons) {
        // The buttons are square, as wide as the image strip is high, because Draw cuts the strip
        // into cells of ButtonWidth.
        ButtonHeight = ButtonWidth = RotateImage ? RotateImage->height() : 16;
    } else {
        ButtonHeight = 0;
        ButtonWidth = 16;
    }
    LeftRotateRect = {f, f, f + ButtonWidth, f + ButtonHeight};
    RightRotateRect = {c - f - ButtonWidth - 1, f, c - f - 1, f + ButtonHeight};
    // Captions start below the cell, or below the rotation buttons if those reach further down.
    const int32_t top = std::max(RightRotateRect.Bottom, c);
    CaptionRect = {0, top, c, top + CaptionHeight};
    // Must follow the check box, info and button sizes, which it reads to keep room for them. It
    // replaces the display size set by the base method, as the next lines replace the item height.
    FitPicture(Buffer->Width(), Buffer->Height());
    ItemHeight = top + CaptionHeight;
    ItemRect = {0, 0, c, ItemHeight};
}

void TThumbEx::LoadFromFile(const std::string& fileName) {
    TThumb::LoadFromFile(fileName);
    MarkFromTag();
}

// Turns the orientation left in Tag into a pending turn. Orientations other than 0, 6 and 8 leave
// the mark as it was when the buttons are shown; without buttons the mark is always 1.
void TThumbEx::MarkFromTag() {
    if (Options & thoRotateButtons) {
        // A buffer turned upright for a camera held sideways offers the turn that makes the
        // file itself upright.
        if (Tag == 6)
            SetRotationMark(0);
        else if (Tag == 8)
            SetRotationMark(2);
        else if (Tag == 0)
            SetRotationMark(1);
    } else {
        SetRotationMark(1);
    }
    // Cleared so that the same orientation is not applied a second time.
    Tag = 0;
}

// Sets orientation and mark for a buffer that did not come from LoadFromFile. The file is opened
// only if the buttons or the refresh need it; otherwise Orientation is 0 and the mark ends up as
// 1.
void TThumbEx::TakeOrientationOf(const std::string& fileName, bool refreshInfo) {
    if (refreshInfo || (Options & thoRotateButtons)) {
        TImvoraIO io;
        io.ReadParamsFromFile(fileName);
        const int32_t orientation = io.Params().EXIF_HASEXIF ? io.Params().EXIF_ORIENTATION() : 0;
        Orientation = orientation >= 2 && orientation <= 8 ? orientation : 0;
        if (refreshInfo) RefreshFileInfo(fileName);
    } else {
        Orientation = 0;
    }
    Tag = Orientation;
    MarkFromTag();
}

// The order of the tests is the order of the lines on screen. UpdateLayout reserves height through
// CountCaptionLines, so a new caption flag has to be counted there too.
void TThumbEx::BuildCaptions() {
    CaptionLines.clear();
    const TPVCaptionSettings s = CaptionSettings;
    if (s & cap_ShowFileName) CaptionLines.push_back(ShortName);
    if (s & cap_ShowDateTime) CaptionLines.push_back(ThumbDateText(FileDate));
    if (s & cap_ShowEXIFDateTime) CaptionLines.push_back(ExifDate > 0 ? ThumbDateText(ExifDate) : kUnknownThumbDate);
    if (s & cap_ShowEXIF_XPAuthor) CaptionLines.push_back(XPAuthor.empty() ? "????" : XPAuthor);
    if (s & cap_ShowEXIF_XPTitle) CaptionLines.push_back(XPTitle.empty() ? "????" : XPTitle);
    if (s & cap_ShowEXIF_XPComment) CaptionLines.push_back(XPComment.empty() ? "????" : XPComment);
    if (s & cap_ShowFileSize) {
        const double mb = static_cast<double>(FileSize) / 1048576.0;
        // Exactly 1048576 bytes is not above 1 and is therefore shown as 1024 Kb; 1572864 bytes
        // gives 1.5 Mb.
        if (mb > 1)
            CaptionLines.push_back(FormatDecimal1(mb) + " Mb");
        else
            CaptionLines.push_back(FormatDecimal1(static_cast<double>(FileSize) / 1024.0) + " Kb");
    }
    if (s & cap_ShowDimensions)
        CaptionLines.push_back(std::to_string(PictureWidth) + " X " + std::to_string(PictureHeight));
}

// Sets the display size and PictureRect for a picture of w x h, keeping it clear of the buttons
// along one axis only. With an empty picture PictureRect is the whole area and the display size
// stays as it was.
void TThumbEx::FitPicture(int32_t w, int32_t h) {
    PictureRect = PictureArea;
    if (w == 0 || h == 0) return;
    const int32_t t = ThumbSize;
    int32_t gx = 0, gy = 0;
    if (Options & thoInfoButton) {
        gx = std::max(gx, InfoRect.Right - InfoRect.Left + 2);
        gy = std::max(gy, InfoRect.Bottom - InfoRect.Top + 2);
    }
    if (Options & thoCheckBox) {
        gx = std::max(gx, CheckRect.Right - CheckRect.Left + 2);
        gy = std::max(gy, CheckRect.Bottom - CheckRect.Top + 2);
    }
    if (Options & thoRotateButtons) {
        gx = std::max(gx, ButtonWidth + 2);
        gy = std::max(gy, ButtonHeight + 2);
    }
    int32_t availW = std::min(t - 2 * gx + 1, BufferSize);
    int32_t availH = std::min(t - 2 * gy + 1, BufferSize);
    // The axis that limits the picture gets the full width or height, and the other keeps the
    // margins. With ThumbSize 120, only 16-pixel rotation buttons and a large enough BufferSize,
    // both margins are 18 and both limits 85. A 200 x 100 picture compares 0.85 with 0.425, so it
    // may use 121 across and 85 down, between the button rows.
    if (static_cast<double>(availH) / h >= static_cast<double>(availW) / w) {
        availW = t + 1;
        gx = 0;
    } else {
        availH = t + 1;
        gy = 0;
    }
    int32_t dw = w, dh = h;
    FitSizeInto(dw, dh, availW, availH);
    DisplayWidth = dw;
    DisplayHeight = dh;
    PictureRect = {PictureArea.Left + gx, PictureArea.Top + gy, PictureArea.Right - gx, PictureArea.Bottom - gy};
}

// The order of the tests decides when areas overlap: buttons lie over the picture, so the whole
// item is asked last. The right mouse button hits nothing.
int32_t TThumbEx::HitTest(bool rightButton, int32_t x, int32_t y) const {
    if (rightButton) return hitNone;
    const TPoint point{x, y};
    if ((Options & thoCaptions) && PointInRectInclusive(point, CaptionRect)) return hitCaption;
    if ((Options & thoCheckBox) && PointInRectInclusive(point, CheckRect)) return hitCheckBox;
    if ((Options & thoInfoButton) && PointInRectInclusive(point, InfoRect)) return hitInfo;
    if (Options & thoRotateButtons) {
        // Clicking the button whose turn is already pending asks to clear it, so each button works
        // as a toggle.
        if (PointInRectInclusive(point, LeftRotateRect)) return RotationMark != 0 ? hitMarkLeft : hitClearMark;
        if (PointInRectInclusive(point, RightRotateRect)) return RotationMark == 2 ? hitClearMark : hitMarkRight;
    }
    return PointInRectInclusive(point, ItemRect) ? hitPicture : hitNone;
}

// Tells whether the buffer still has the picture's shape; an unknown size counts as agreeing. A
// 1500 x 1000 picture with a 100 x 150 buffer gives 1.5 against 0.67 and fails, while 1.5 against
// 1.33 passes.
bool TThumbEx::IsBufferAspectOk() const {
    if (PictureWidth == 0 || PictureHeight == 0 || BufferWidth == 0 || BufferHeight == 0) return true;
    return std::abs(static_cast<double>(PictureWidth) / PictureHeight -
                    static_cast<double>(BufferWidth) / BufferHeight) < 0.2;
}

// Gives a copy of the buffer with the pending turn carried out; Buffer itself is not changed. Mark
// 1 returns the plain copy.
void TThumbEx::MarkedPicture(TIEBitmap& picture) const {
    picture.Assign(Buffer.get());
    if (RotationMark == 1 || picture.IsEmpty()) return;
    try {
        // Carrying out a mark turns the stored picture and clears its orientation: the
        // buffer, turned upright, goes back to the stored picture first.
        ApplyEXIFOrientation(picture, InverseEXIFOrientation(Orientation));
        TImvoraProc proc;
        proc.SetAttachedIEBitmap(&picture);
        proc.Rotate(RotationMark == 2 ? 90 : 270, false);
    } catch (const std::exception& e) {
        WriteDebugLog("Thumbnail of " + FileName + " not turned: " + e.what());
        // The copy may have been turned halfway when the error came, so it is taken afresh and
        // shown without the mark.
        picture.Assign(Buffer.get());
    }
}

// Shortens a caption until it is narrower than width - 4, then cuts further to make room for ".."
// and the text from the last dot on. If holiday_2019.jpeg is chopped to holiday_2019, six more
// characters go and the result is holida...jpeg. Text without a dot just ends in "..".
std::string TThumbEx::FitCaption(const std::string& full, const QFont& font, int32_t width) {
    const QFontMetrics metrics(font);
    QString text = QString::fromStdString(full);
    bool dropped = false;
    while (!text.isEmpty() && metrics.horizontalAdvance(text) >= width - 4) {
        text.chop(1);
        dropped = true;
    }
    if (!dropped) return full;
    const QString whole = QString::fromStdString(full);
    const int dot = whole.lastIndexOf('.');
    if (dot >= 0) {
        const QString ext = whole.mid(dot);
        // The bound of 0 covers an extension longer than what is left of the text.
        text.truncate(std::max<qsizetype>(0, text.size() - ext.size() - 1));
        return (text + ".." + ext).toStdString();
    }
    text.truncate(std::max<qsizetype>(0, text.size() - 2));
    return (text + "..").toStdString();
}

// Paints the whole item off screen, back to front, then copies it over. Each callback runs right
// after its own part and can paint over it, while later parts still cover what it drew. An empty
// buffer skips only the picture. Fast swaps DisplayFilter for linear filtering.
void TThumbEx::Draw(QPainter& canvas, int32_t x, int32_t y, bool fast) {
    QImage item(std::max(1, ItemWidth), std::max(1, ItemHeight), QImage::Format_RGB32);
    item.fill(ToQColor(BackColor));
    QPainter painter(&item);
    // 1. The picture, as carrying out its mark will leave the file.
    if (!Buffer->IsEmpty()) {
        TIEBitmap picture;
        MarkedPicture(picture);
        // Fitted again because a quarter turn swaps width and height, so the size worked out by
        // UpdateLayout for the unturned buffer may not hold.
        FitPicture(picture.Width(), picture.Height());
        int32_t w = picture.Width(), h = picture.Height();
        // The picture is scaled only if it exceeds the display size both ways; otherwise it is
        // drawn at its own size.
        if (!(w <= DisplayWidth || h <= DisplayHeight)) {
            w = DisplayWidth;
            h = DisplayHeight;
        }
        // Right counts as part of the area here: from 4 to 124 is 121 pixels, so a picture 100
        // wide starts at 4 + 10 = 14.
        const int32_t px = PictureRect.Left + ((PictureRect.Right + 1 - PictureRect.Left) - w) / 2;
        const int32_t py = PictureRect.Top + ((PictureRect.Bottom + 1 - PictureRect.Top) - h) / 2;
        picture.RenderToCanvas(painter, px, py, w, h, fast ? rfLinear : DisplayFilter, 1.0);
    }
    if (OnDrawPicture) OnDrawPicture(this, painter, PictureArea);
    // 3. The frame.
    const int32_t half = FrameSize / 2;
    DrawFrame(painter, CellRect.Left + half, CellRect.Top + half, CellRect.Right - half, CellRect.Bottom - half,
              FrameSize, Selected ? SelectedFrameColor : FrameColor);
    if (OnDrawFrame) OnDrawFrame(this, painter, CellRect);
    // 5. The check box.
    if ((Options & thoCheckBox) && CheckedImage && UncheckedImage)
        painter.drawImage(CheckRect.Left, CheckRect.Top, Checked ? *CheckedImage : *UncheckedImage);
    // 6. The captions.
    TColor inUse = BackColor;
    if ((Options & thoCaptions) && CaptionFont) {
        const QRect band(CaptionRect.Left, CaptionRect.Top, CaptionRect.Right - CaptionRect.Left,
                         CaptionRect.Bottom - CaptionRect.Top);
        if (Selected) {
            painter.fillRect(band, ToQColor(SelectedFrameColor));
            inUse = SelectedFrameColor;
        }
        painter.setFont(*CaptionFont);
        painter.setPen(ToQColor(CaptionFontColor));
        const QFontMetrics metrics(*CaptionFont);
        const int32_t lineStep = Round(2.0L * CaptionFont->pointSize());
        for (size_t i = 0; i < CaptionLines.size(); ++i) {
            const QString text = QString::fromStdString(FitCaption(CaptionLines[i], *CaptionFont, band.width()));
            const int32_t top = CaptionRect.Top + static_cast<int32_t>(i) * lineStep;
            const int32_t left = CaptionRect.Left + (band.width() - metrics.horizontalAdvance(text)) / 2;
            const QRect clip(QPoint(left, top), QPoint(CaptionRect.Right - 1, CaptionRect.Bottom - 1));
            // Lines that start below the caption band have nothing left to show and are skipped.
            if (!clip.isValid()) continue;
            painter.save();
            painter.setClipRect(clip);
            // Qt places text by its baseline, so the ascent is added to the top of the line. The
            // save and restore around it keep this line's clip from cutting the next line or the
            // buttons.
            painter.drawText(QPoint(left, top + metrics.ascent()), text);
            painter.restore();
        }
    }
    if (OnDrawCaption) OnDrawCaption(this, painter, CaptionRect);
    // 8. The rotation buttons, lit for the pending turn.
    if (Options & thoRotateButtons) {
        for (const TRect& r : {LeftRotateRect, RightRotateRect})
            painter.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), ToQColor(inUse));
        if (RotateImage) {
            // Cells in the strip: the left button uses cell 0, or 3 when its turn is pending, the
            // right one 2 or 5. With 16-pixel cells a pending left turn is read from x = 48, so
            // the strip needs six cells.
            const int32_t left = RotationMark == 0 ? 3 : 0, right = RotationMark == 2 ? 5 : 2;
            painter.drawImage(LeftRotateRect.Left, LeftRotateRect.Top, *RotateImage,
                              left * ButtonWidth, 0, ButtonWidth, ButtonHeight);
            painter.drawImage(RightRotateRect.Left, RightRotateRect.Top, *RotateImage,
                              right * ButtonWidth, 0, ButtonWidth, ButtonHeight);
        }
    }
    if ((Options & thoInfoButton) && InfoImage) painter.drawImage(InfoRect.Left, InfoRect.Top, *InfoImage);
    // Ends painting on the image before the image is drawn to the canvas, since the painter would
    // otherwise stay active until the method returns.
    painter.end();
    canvas.drawImage(x, y, item);
}
