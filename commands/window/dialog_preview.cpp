/*
 * Keeps the pictures of a live-preview dialog in memory streams and moves them between the
 * document, the preview box and the dialog's own processing. Prepare fills the streams from the
 * current target, so BuildBox must have made the box first. A dialog then reads its source bitmap
 * from a stream, processes it, and passes the outcome to Show and Place. Chain replaces the source
 * streams with an applied result, while WriteColourResult writes the result stream to the document
 * after checking the target again. The scroll offsets are shared by panning and placement, and
 * matter only in the 100 % view.
 */
#include "commands/window/dialog_preview.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <utility>

#include "commands/dialog_streams.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "platform/ui.h"
#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "shell/dialog_factory.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/canvas_view.h"
#include "shell/services/app_paths.h"

namespace {

// In the form a pixmap keeps (32 bits, opaque), so that the pixmap takes the image over
// instead of converting a copy: at 100 % the preview holds the whole picture.
QImage ImageOf(const TBitmap& bitmap) {
    // An empty bitmap gives a null QImage, so no pixels are requested for it.
    if (bitmap.Empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    // At 100 % this is the whole photo.
    CopyToOpaqueWords(bitmap, image.bits(), image.bytesPerLine());
    return image;
}

}  // namespace

void SetUpPreviewDialog(QDialog& dialog, const char* caption) {
    dialog.setWindowTitle(caption);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog.setModal(false);
}

QPushButton* PreviewOkButton(QWidget* parent) {
    auto* ok = new QPushButton("Ok", parent);
    ok->setObjectName("BitBtn2");
    ok->setEnabled(false);
    // The text of a disabled button is drawn a third of the way from the face to the text
    // colour, so a disabled Ok never reads like an enabled one.
    QPalette greyed = ok->palette();
    const QColor text = greyed.color(QPalette::Active, QPalette::ButtonText);
    const QColor face = greyed.color(QPalette::Active, QPalette::Button);
    // Each channel takes one part text to two parts face: text 0 on face 240 gives (0 + 480) / 3 =
    // 160.
    greyed.setColor(QPalette::Disabled, QPalette::ButtonText,
                    QColor((text.red() + 2 * face.red()) / 3, (text.green() + 2 * face.green()) / 3,
                           (text.blue() + 2 * face.blue()) / 3));
    ok->setPalette(greyed);
    return ok;
}

bool ConfirmExitWithoutApplying() {
    return MessageDlg("You have some changes pending: Are you sure you want to exit without applying?", mtConfirmation,
                      {mbYes, mbNo}, mbNo) == mrYes;
}

QToolButton* PreviewToolButton(QWidget* parent, const char* name, const char* text, const char* hint, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    // The hint is dereferenced, so a button without a tooltip passes an empty string, not null.
    if (*hint) b->setToolTip(hint);
    b->setCheckable(checkable);
    return b;
}

void InstallPreviewDialogCreator(const char* name, TCallbackDialog* (*make)(TMainWindowHub& owner)) {
    // The lambda holds make by value, so it stays usable after this function has returned.
    SetDialogCreator(name, [make](QWidget* parent) -> TCallbackDialog* {
        // A null parent, or one that is not the main window's hub, yields no dialog instead of a
        // bad cast.
        auto* owner = dynamic_cast<TMainWindowHub*>(parent);
        return owner ? make(*owner) : nullptr;
    });
}

QWidget* CreatePreviewDialog(TMainWindowHub& owner, const char* name) {
    return owner.CommandsArea().GetDialogForm(nullptr, name);
}

// These three streams exist from the start because Full, Preview and Result dereference them
// unchecked. The transparency streams stay null until Prepare runs on a layer.
TDialogPreview::TDialogPreview()
    : fFull(std::make_unique<TMemoryStream>()),
      fPreview(std::make_unique<TMemoryStream>()),
      fResult(std::make_unique<TMemoryStream>()) {}

TDialogPreview::~TDialogPreview() = default;

bool TDialogPreview::Prepare(TMainWindowHub& owner, bool withSelection) {
    // The target is recorded along with the reading of its pictures, so that StillCurrent later
    // compares against the state they came from.
    Target = TDialogTarget::Current();
    // A flag left by an earlier Chain would make Preview() replace the freshly read fitted
    // picture.
    fPreviewPending = false;
    if (Target.OnLayer()) {
        fFullAlpha = std::make_unique<TMemoryStream>();
        fPreviewAlpha = std::make_unique<TMemoryStream>();
    }
    fReady = owner.CommandsArea().PrepareDialogStreams(Box->width(), Box->height(), FullWidth, FullHeight, PreviewWidth,
                                                       PreviewHeight, fFull.get(), fPreview.get(), fFullAlpha.get(),
                                                       fPreviewAlpha.get());
    if (withSelection && SelectionActive) {
        fSelectionPicture = std::make_unique<TBitmap>();
        try {
            fSelectionPicture->LoadFromFile(WorkDir + "maskobj.bmp");
            // One byte per pixel is the form the fallback below builds too, so users of the
            // picture meet a single layout.
            if (fSelectionPicture->PixelFormat() != pf8bit) PixelLibrary().ToGray8(*fSelectionPicture);
        } catch (const std::exception&) {
            // Without the selection picture a step still keeps to the selection, with hard
            // edges: the picture is rebuilt from the mask (0 selected, 255 not).
            const int32_t w = SelectionMask.Width(), h = SelectionMask.Height();
            // Starts from a new bitmap, since the failed load may have left the first one half
            // filled.
            fSelectionPicture = std::make_unique<TBitmap>();
            fSelectionPicture->SetPixelFormat(pf8bit);
            PixelLibrary().SetGrayPalette(*fSelectionPicture);
            fSelectionPicture->SetSize(w, h);
            // The mask is indexed column first, the bitmap row first.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) fSelectionPicture->ScanLine(y)[x] = SelectionMask[x][y] ? 0 : 255;
        }
    }
    return fReady;
}

// Combines the live layer globals with the remembered target: once the layers are gone, the stored
// index is no longer used for the position lookups below.
bool TDialogPreview::OnLayer() const { return LayerCount > 0 && CurrentLayer >= 1 && Target.OnLayer(); }
// The leading :: is needed to reach the global array, which the method of the same name hides.
int32_t TDialogPreview::LayerX() const { return OnLayer() ? ::LayerX[Target.Layer] : 0; }
int32_t TDialogPreview::LayerY() const { return OnLayer() ? ::LayerY[Target.Layer] : 0; }
// A dialog without a fit button counts as being in the 100 % view.
bool TDialogPreview::FitView() const { return FitButton && FitButton->isChecked(); }

void TDialogPreview::ReadStream(TMemoryStream& stream, TBitmap& bitmap) {
    // Reading or writing leaves the position elsewhere, so each read rewinds first and the same
    // stream can be read repeatedly.
    stream.Seek(0, soBeginning);
    RestoreBitmapFromStream(bitmap, stream);
    if (bitmap.PixelFormat() != pf24bit) bitmap.SetPixelFormat(pf24bit);
}

void TDialogPreview::WriteStream(TBitmap& bitmap, TMemoryStream& stream) {
    // The stream keeps its memory for the next result: the store sizes it exactly.
    StoreBitmapInStream(bitmap, stream);
}

void TDialogPreview::ReadSource(bool fullSize, TBitmap& picture) {
    // Preview() is called only when the fitted picture is really wanted, because the call may
    // trigger the postponed resampling.
    ReadStream(fullSize || !FitView() ? *fFull : Preview(), picture);
}

void TDialogPreview::ReadAlpha(bool fullSize, TBitmap& alpha) {
    // Unlike ReadSource, this does not consult the view: fullSize alone picks the stream.
    TMemoryStream* stream = fullSize ? fFullAlpha.get() : fPreviewAlpha.get();
    if (!stream) throw std::runtime_error("The picture has no transparency");
    ReadStream(*stream, alpha);
}

void TDialogPreview::Show(const TBitmap& picture) {
    TBitmap copy;
    copy.Assign(picture);
    Show(std::move(copy));
}

void TDialogPreview::Show(TBitmap&& picture) {
    // Swapping avoids copying the pixels; the caller's bitmap is left with the previously shown
    // picture.
    fShown.Swap(picture);
    if (fShown.PixelFormat() != pf24bit) fShown.SetPixelFormat(pf24bit);
    Image->setPixmap(QPixmap::fromImage(ImageOf(fShown), Qt::NoFormatConversion));
    // The label has exactly the picture's size, so a mouse position on it is also a pixel position
    // for PixelAt. Moving it is left to Place.
    Image->resize(fShown.Width(), fShown.Height());
}

void TDialogPreview::Place() {
    const int32_t w = Image->width(), h = Image->height();
    const int32_t bw = Box->width(), bh = Box->height();
    if (FitView()) {
        Image->move((bw - w) / 2, (bh - h) / 2);
        return;
    }
    // With a 400 wide box, a 1000 wide picture at ScrollX 300 is moved to -300 and shows columns
    // 300 to 699; a 300 wide one is centred at 50.
    Image->move(w < bw ? (bw - w) / 2 : -ScrollX, h < bh ? (bh - h) / 2 : -ScrollY);
}

void TDialogPreview::CentreActualView() {
    // A 1000 wide picture in a 400 wide box gives 300, a smaller picture 0. Only the offsets
    // change here; Place applies them.
    ScrollX = std::max(0, (FullWidth - Box->width()) / 2);
    ScrollY = std::max(0, (FullHeight - Box->height()) / 2);
}

void TDialogPreview::PanPress(const QMouseEvent& mouse) {
    Dragging = true;
    // Global coordinates are used because the label itself moves during a pan, which would shift
    // positions measured on it.
    DragStart = mouse.globalPosition().toPoint();
}

bool TDialogPreview::PanMove(const QMouseEvent& mouse) {
    if (!Dragging) return false;
    const QPoint now = mouse.globalPosition().toPoint();
    // The largest offset still fills the box; it is 0 when the picture is smaller, which pins that
    // axis.
    const int32_t maxX = std::max(0, Image->width() - Box->width());
    const int32_t maxY = std::max(0, Image->height() - Box->height());
    // The picture follows the mouse: dragging right shows more of the left.
    ScrollX = std::clamp(ScrollX - (now.x() - DragStart.x()), 0, maxX);
    ScrollY = std::clamp(ScrollY - (now.y() - DragStart.y()), 0, maxY);
    // Each move counts only the distance since the last one, because ScrollX and ScrollY already
    // contain the earlier steps.
    DragStart = now;
    Place();
    return true;
}

bool TDialogPreview::PanRelease() {
    const bool was = Dragging;
    Dragging = false;
    return was;
}

TPreviewMouse TDialogPreview::FilterMouse(QEvent& event, bool canPan) {
    TPreviewMouse result;
    // Only mouse events are read as such; the picture gets paint and other events too.
    auto* mouse = dynamic_cast<QMouseEvent*>(&event);
    if (!mouse) return result;
    result.At = mouse->position().toPoint();
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        result.Kind = TPreviewMouseKind::Press;
        // Without canPan no pan starts, and the moves that follow leave the picture in place
        // because PanMove checks Dragging.
        if (canPan) PanPress(*mouse);
        break;
    case QEvent::MouseMove:
        result.Kind = TPreviewMouseKind::Move;
        PanMove(*mouse);
        break;
    case QEvent::MouseButtonRelease:
        result.Kind = TPreviewMouseKind::Release;
        result.PanEnded = PanRelease();
        break;
    // Other mouse events, such as a double click, keep the kind None but still carry their
    // position.
    default: break;
    }
    return result;
}

void TDialogPreview::BuildBox(QWidget& parent, QObject& filter, int32_t width, int32_t height) {
    Box = new QFrame(&parent);
    Box->setObjectName("ScrollBox1");
    Box->setFixedSize(width, height);
    Box->setAutoFillBackground(true);
    Image = new QLabel(Box);
    Image->setObjectName("Image1");
    Image->setCursor(Qt::PointingHandCursor);
    // The filter object receives the label's events and can hand them to FilterMouse.
    Image->installEventFilter(&filter);
}

bool TDialogPreview::PixelAt(const QPoint& p, TColor& color) const {
    if (p.x() < 0 || p.y() < 0 || p.x() >= fShown.Width() || p.y() >= fShown.Height()) return false;
    const uint8_t* q = fShown.ScanLine(p.y()) + 3 * p.x();
    // Rows store blue, green, red, while TColor has red in its low byte: the bytes 10, 20, 30
    // become 0x0A141E.
    color = static_cast<TColor>(q[2]) | static_cast<TColor>(q[1]) << 8 | static_cast<TColor>(q[0]) << 16;
    return true;
}

// Once Chain has run, the streams hold the applied result, so that is what appears here, not the
// picture the dialog was opened on.
void TDialogPreview::ShowUnprocessed() {
    TBitmap picture;
    ReadStream(FitView() ? Preview() : *fFull, picture);
    Show(std::move(picture));
    Place();
}

// New streams are built in locals first and moved into the members at the end, so an exception on
// the way leaves the old pictures whole and matching each other.
void TDialogPreview::Chain(TBitmap& colour, TBitmap* alpha, TMainWindowHub& owner) {
    const int32_t fullWidth = colour.Width(), fullHeight = colour.Height();
    std::unique_ptr<TMemoryStream> fullAlpha, previewAlpha;
    if (alpha && fFullAlpha) {
        fullAlpha = std::make_unique<TMemoryStream>();
        // The full transparency must be stored now, because the caller's alpha bitmap is resampled
        // in place further down.
        StoreBitmapInStream(*alpha, *fullAlpha);
    }
    // A 24-bit colour alone reads back from the full stream as it is: its fitted picture can
    // wait until it is wanted.
    const bool deferPreview = !fullAlpha && colour.PixelFormat() == pf24bit;
    TBitmap fitted;
    std::unique_ptr<TMemoryStream> preview;
    if (!deferPreview) {
        FitBitmapCopy(colour, PreviewMaxWidth, PreviewMaxHeight, fitted);
        preview = std::make_unique<TMemoryStream>();
        StoreBitmapInStream(fitted, *preview);
    }
    if (fullAlpha) {
        // The transparency is fitted to the very size of the colour, so the preview's
        // compose reads both over one box.
        owner.CommandsArea().ResampleToFit(*alpha, PreviewMaxWidth, PreviewMaxHeight);
        if (alpha->Width() != fitted.Width() || alpha->Height() != fitted.Height())
            PixelLibrary().ResizeBilinear24(*alpha, fitted.Width(), fitted.Height());
        previewAlpha = std::make_unique<TMemoryStream>();
        StoreBitmapInStream(*alpha, *previewAlpha);
    }
    // The full picture goes into the stream's own memory when it has the room, which its
    // last picture of the same size and form leaves: that store cannot fail, so it comes
    // last, when nothing else can.
    TMemoryStream head;
    colour.SaveHeaderToStream(head);
    // The picture fits in place only if header plus rows equal the present size exactly. The
    // product is 64-bit: 30000 rows of 90000 bytes would overflow 32 bits.
    const bool inPlace = fFull->Size() == head.Size() + colour.RowLength() * static_cast<int64_t>(colour.Height());
    std::unique_ptr<TMemoryStream> full;
    if (!inPlace) {
        full = std::make_unique<TMemoryStream>();
        StoreBitmapInStream(colour, *full);
    }
    if (inPlace) {
        StoreBitmapInStream(colour, *fFull);
    } else {
        fFull = std::move(full);
    }
    if (fullAlpha) {
        fFullAlpha = std::move(fullAlpha);
        fPreviewAlpha = std::move(previewAlpha);
    }
    FullWidth = fullWidth;
    FullHeight = fullHeight;
    // When postponed, PreviewWidth and PreviewHeight keep their earlier values until Preview() is
    // called.
    fPreviewPending = deferPreview;
    fPendingBoxWidth = PreviewMaxWidth;
    fPendingBoxHeight = PreviewMaxHeight;
    if (!deferPreview) {
        fPreview = std::move(preview);
        PreviewWidth = fitted.Width();
        PreviewHeight = fitted.Height();
    }
}

void TDialogPreview::SettlePreview() {
    TBitmap full, fitted;
    ReadStream(*fFull, full);
    // Uses the box stored by Chain, so the late picture gets the size it would have had at the
    // time of the step.
    FitBitmapCopy(full, fPendingBoxWidth, fPendingBoxHeight, fitted);
    auto preview = std::make_unique<TMemoryStream>();
    StoreBitmapInStream(fitted, *preview);
    fPreview = std::move(preview);
    PreviewWidth = fitted.Width();
    PreviewHeight = fitted.Height();
    // Cleared last: if the resampling or store throws, the next Preview() tries again.
    fPreviewPending = false;
}

bool TDialogPreview::WriteColourResult(TMainWindowHub& owner) {
    if (!Target.StillCurrent()) {
        MessageDlg(kTargetChangedMessage, mtWarning, {mbOK});
        return false;
    }
    TBitmap result;
    // Read before the undo step is saved, so a failing read changes neither the document nor the
    // undo history.
    ReadStream(*fResult, result);
    SaveUndoStep(CurrentLayer);
    if (!Target.OnLayer()) {
        BackgroundBitmap.Assign(result);
        SetLayerCacheState(false, 0, 0);
    } else {
        TBitmap layer;
        LoadLayerBitmap(true, Target.Layer, layer);
        // The colour half on the left takes the result; the transparency on the right stays.
        if (layer.PixelFormat() != pf24bit) layer.SetPixelFormat(pf24bit);
        // The stored layer is twice as wide as its picture: of 600 columns, 300 are colour, so at
        // most 900 bytes per row are copied. The minimums keep the copy inside both bitmaps.
        const int32_t w = std::min(result.Width(), layer.Width() / 2), h = std::min(result.Height(), layer.Height());
        for (int32_t y = 0; y < h; ++y) std::memcpy(layer.ScanLine(y), result.ScanLine(y), 3 * static_cast<size_t>(w));
        SaveLayerBitmap(Target.Layer, layer);
        SetLayerCacheState(false, Target.Layer, Target.Layer);
    }
    owner.CanvasView().RedrawCanvas(true, false);
    return true;
}

// A box whose property was never set gives 0, which is black.
TColor ColorBoxColor(const QWidget& box) { return box.property("Color").toUInt(); }

void SetColorBoxColor(QWidget& box, TColor color) {
    box.setProperty("Color", static_cast<uint>(color));
    QPalette p = box.palette();
    // Unpacks red from the low byte: 0x0A141E gives red 30, green 20, blue 10.
    p.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    box.setPalette(p);
}
