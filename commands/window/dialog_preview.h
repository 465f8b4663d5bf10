// What the image dialogs with a live preview share: the pictures they were opened on (full
// size and fitted to the preview box, with the transparency of a layer), the target those
// pictures belong to, the preview box with its two views, panning in the 100 % view, the
// colour picker's pixel, the unprocessed picture for "before", and the "Apply" chain that
// makes a result the picture the next step works on.
#pragma once

#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "commands/window/dialog_target.h"
#include "platform/colors.h"
#include "platform/vcl_bitmap.h"

class QDialog;
class QEvent;
class QFrame;
class QLabel;
class QMouseEvent;
class QObject;
class QPushButton;
class QToolButton;
class QWidget;
class TCallbackDialog;
class TMainWindowHub;
class TMemoryStream;

// What a mouse event of the preview picture was, once the view has panned by it.
enum class TPreviewMouseKind { None, Press, Move, Release };
struct TPreviewMouse {
    TPreviewMouseKind Kind = TPreviewMouseKind::None;
    QPoint At;              // on the shown picture
    bool PanEnded = false;  // a release that ended a pan
};

class TDialogPreview {
public:
    TDialogPreview();
    ~TDialogPreview();
    TDialogPreview(const TDialogPreview&) = delete;
    TDialogPreview& operator=(const TDialogPreview&) = delete;

    // The dialog's widgets: the preview box, the picture inside it and the fit-view button.
    QFrame* Box = nullptr;
    QLabel* Image = nullptr;
    QToolButton* FitButton = nullptr;

    // ---- the pictures ----
    // Takes the current target and fills the streams for the box's size (the transparency
    // streams only for a layer); with withSelection also the selection's picture when a
    // selection is active. False when the picture could not be read (the user has been told).
    bool Prepare(TMainWindowHub& owner, bool withSelection);
    bool Ready() const { return fReady; }
    TDialogTarget Target;
    int32_t FullWidth = 0, FullHeight = 0, PreviewWidth = 0, PreviewHeight = 0;
    TMemoryStream& Full() { return *fFull; }
    TMemoryStream& Preview() {
        if (fPreviewPending) SettlePreview();
        return *fPreview;
    }
    TMemoryStream& Result() { return *fResult; }
    TMemoryStream* FullAlpha() { return fFullAlpha.get(); }
    TMemoryStream* PreviewAlpha() { return fPreviewAlpha.get(); }
    const TBitmap* SelectionPicture() const { return fSelectionPicture.get(); }
    void DropSelectionPicture() { fSelectionPicture.reset(); }
    // True when the dialog works on an image layer that is still there.
    bool OnLayer() const;
    int32_t LayerX() const;
    int32_t LayerY() const;
    bool FitView() const;
    // The picture a run starts from, 24-bit: the full one for "Apply" and the 100 % view,
    // else the fitted one.
    void ReadSource(bool fullSize, TBitmap& picture);
    // The layer's transparency (grey, 255 transparent) at full size or fitted.
    void ReadAlpha(bool fullSize, TBitmap& alpha);
    static void ReadStream(TMemoryStream& stream, TBitmap& bitmap);
    static void WriteStream(TBitmap& bitmap, TMemoryStream& stream);

    // ---- the views ----
    // Makes the preview box "ScrollBox1" of the given size with the picture "Image1" in it,
    // whose events go to filter.
    void BuildBox(QWidget& parent, QObject& filter, int32_t width, int32_t height);
    int32_t ScrollX = 0, ScrollY = 0;
    bool Dragging = false;
    QPoint DragStart;
    // Puts the picture into the preview and sizes it; a picture handed over is kept as it is,
    // without a copy.
    void Show(const TBitmap& picture);
    void Show(TBitmap&& picture);
    const TBitmap& Shown() const { return fShown; }
    // In the fit view centred; in the 100 % view at minus the scroll offsets, each axis
    // centred where the picture is smaller than the box.
    void Place();
    // Centres the 100 % view on the picture.
    void CentreActualView();
    // Panning in the 100 % view: the press starts it, a move shifts the offsets (clamped so
    // the view stays inside the picture), the release ends it and returns true when one ran.
    void PanPress(const QMouseEvent& mouse);
    bool PanMove(const QMouseEvent& mouse);
    bool PanRelease();
    // An event of the picture: a press starts panning when canPan, a move pans while a pan
    // runs, a release ends it. The dialog adds its own part (picking, placing, a drawn line)
    // by what is returned; events other than the mouse's give None.
    TPreviewMouse FilterMouse(QEvent& event, bool canPan);
    // The colour under a point of the shown picture; false outside it.
    bool PixelAt(const QPoint& imagePoint, TColor& color) const;
    // Shows the picture as it was before this step: the full one in the 100 % view, else
    // the fitted one.
    void ShowUnprocessed();

    // ---- the "Apply" chain ----
    // The colour (and for a layer its transparency) becomes the picture the next step
    // starts from: the full streams take it as it is, the fitted streams resampled to the
    // preview size. Both fitted pictures get one size, so a compose never reads past one.
    void Chain(TBitmap& colour, TBitmap* alpha, TMainWindowHub& owner);

    // ---- "Ok" ----
    // Writes the last "Apply" result, a colour picture of the target's size, into the
    // target as one undo step (a layer keeps its transparency) and redraws the canvas.
    // False, after telling the user, when the target is no longer current.
    bool WriteColourResult(TMainWindowHub& owner);

private:
    bool fReady = false;
    // After "Apply" the fitted picture is made from the full one when first asked for: a
    // step followed by "Ok" or viewed at 100 % never needs it.
    bool fPreviewPending = false;
    int32_t fPendingBoxWidth = 0, fPendingBoxHeight = 0;  // the box at the time of the step
    void SettlePreview();
    std::unique_ptr<TMemoryStream> fFull, fPreview, fFullAlpha, fPreviewAlpha, fResult;
    std::unique_ptr<TBitmap> fSelectionPicture;
    TBitmap fShown;
};

// A preview dialog's frame: its caption, non-modal, above the main window.
void SetUpPreviewDialog(QDialog& dialog, const char* caption);
// The "Ok" of a preview dialog: disabled until the first "Apply", and looking so whatever
// the program's colours make of disabled buttons.
QPushButton* PreviewOkButton(QWidget* parent);
// The question asked before applied steps are dropped, or before "Ok" leaves a change shown
// in the preview unwritten: true when the user answers Yes (Enter keeps the dialog open).
bool ConfirmExitWithoutApplying();
// A button of a preview dialog's view row.
QToolButton* PreviewToolButton(QWidget* parent, const char* name, const char* text, const char* hint, bool checkable);

// Makes the dialog factory build Form on the main window for name.
void InstallPreviewDialogCreator(const char* name, TCallbackDialog* (*make)(TMainWindowHub& owner));
template <class Form>
void InstallPreviewDialogCreator(const char* name) {
    InstallPreviewDialogCreator(name, [](TMainWindowHub& owner) -> TCallbackDialog* { return new Form(&owner); });
}
QWidget* CreatePreviewDialog(TMainWindowHub& owner, const char* name);
// The open dialog, else a new one from the factory with its creator installed first. Nil
// when none could be made, or when its picture could not be read (the user has been told):
// then no dialog stays open on nothing.
template <class Form>
Form* OpenPreviewDialog(TMainWindowHub& owner, QPointer<Form>& form, const char* name, void (*install)()) {
    if (form) return form;
    install();
    form = qobject_cast<Form*>(CreatePreviewDialog(owner, name));
    if (form && !form->StreamsReady()) {
        form->deleteLater();
        form = nullptr;
    }
    return form;
}

// A colour box's colour, kept in its "Color" property and shown as its background.
TColor ColorBoxColor(const QWidget& box);
void SetColorBoxColor(QWidget& box, TColor color);
