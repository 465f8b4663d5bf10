/*
 * Lets the user place text on the picture and see it before deciding what becomes of it. A
 * snapshot of the picture is kept in memory; a preview copies it back into BackgroundBitmap, draws
 * the text with the current settings and shows the result. Setting changes preview at once, while
 * typing goes through a timer. Apply keeps the drawn text in the background or moves it into the
 * current image layer, New Layer stores the settings as a text layer, and Cancel restores and
 * undoes. The handlers must finish with the snapshots before close(), because closeEvent frees
 * them.
 */
#include "editing/window/insert_text_form.h"

#include <vector>
#include "editing/window/up_down.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "editing/document.h"
#include "editing/layer_work_bitmap.h"
#include "editing/selection.h"
#include "editing/text_layer_undo.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "platform/streams.h"
#include "platform/ui.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"

TForm17* Form17 = nullptr;

namespace {

// LoadSettings and SaveSettings share this section, so a change here makes the stored settings
// unreachable.
constexpr char kSection[] = "TForm17";

QCheckBox* Check(QWidget* parent, const char* caption, const char* name, bool checked) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

}  // namespace

// Takes ownership of the snapshot. The stored settings are not read here but in showEvent, so the
// values given to the controls below serve as defaults for keys that were never saved.
TForm17::TForm17(TMainWindowHub& mainWindow, std::unique_ptr<TMemoryStream> preview, int32_t x, int32_t y)
    : QDialog(mainWindow.Form()), fMain(mainWindow), TextPreviewStream(std::move(preview)) {
    setObjectName("Form17");
    setWindowTitle("Insert text");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // Qt deletes a window closed with this attribute through deleteLater, so members stay usable
    // until control returns to the event loop. BitBtn1Click relies on that when it uses fMain
    // after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    SpinEdit_amount = NewUpDown(this, "SpinEdit_amount", 0, 100, 100);
    SpinEdit_angle = NewUpDown(this, "SpinEdit_angle", -180, 180, 0, 15);
    SpinEdit_X = NewUpDown(this, "SpinEdit_X", -10000, 10000, 50);
    SpinEdit_Y = NewUpDown(this, "SpinEdit_Y", -10000, 10000, 50);
    SpinEdit_height = NewUpDown(this, "SpinEdit_height", 0, 1000, 48);
    SpinEdit_width = NewUpDown(this, "SpinEdit_width", 0, 1000, 16);
    Edit_Text = new QLineEdit(this);
    Edit_Text->setObjectName("Edit_Text");
    sFontComboBox1 = new QComboBox(this);
    sFontComboBox1->setObjectName("sFontComboBox1");
    sFontComboBox1->addItems(QFontDatabase::families());
    CheckBox_bold = Check(this, "Bold", "CheckBox_bold", false);
    CheckBox_italic = Check(this, "Italic", "CheckBox_italic", false);
    CheckBox_underline = Check(this, "Underline", "CheckBox_underline", false);
    CheckBox_strikeout = Check(this, "Strikeout", "CheckBox_strikeout", false);
    CheckBox3 = Check(this, "Antialias", "CheckBox3", true);
    BitBtn2 = new QPushButton("Apply", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn4 = new QPushButton("New Layer", this);
    BitBtn4->setObjectName("BitBtn4");
    BitBtn1 = new QPushButton("Cancel", this);
    BitBtn1->setObjectName("BitBtn1");
    Timer_Writing = new QTimer(this);
    Timer_Writing->setObjectName("Timer_Writing");
    Timer_Writing->setInterval(1000);

    auto* fields = new QFormLayout;
    fields->addRow("Insert text :", Edit_Text);
    fields->addRow("Font", sFontComboBox1);
    auto* size = new QHBoxLayout;
    size->addWidget(SpinEdit_height);
    size->addWidget(SpinEdit_width);
    fields->addRow("Height / Width", size);
    auto* position = new QHBoxLayout;
    position->addWidget(SpinEdit_X);
    position->addWidget(SpinEdit_Y);
    fields->addRow("Position", position);
    fields->addRow("Angle", SpinEdit_angle);
    fields->addRow("Amount %", SpinEdit_amount);
    auto* styles = new QHBoxLayout;
    for (QCheckBox* box : {CheckBox_bold, CheckBox_italic, CheckBox_underline, CheckBox_strikeout, CheckBox3})
        styles->addWidget(box);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {BitBtn2, BitBtn4, BitBtn1}) buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(styles);
    layout->addLayout(buttons);
    // The text is typed first, and Tab goes down the window as it is laid out.
    const std::vector<QWidget*> order = {Edit_Text,      sFontComboBox1,     SpinEdit_height,    SpinEdit_width,
                                         SpinEdit_X,     SpinEdit_Y,         SpinEdit_angle,     SpinEdit_amount,
                                         CheckBox_bold,  CheckBox_italic,    CheckBox_underline, CheckBox_strikeout,
                                         CheckBox3,      BitBtn2,            BitBtn4,            BitBtn1};
    // Starts at 1 because a call links a widget to the one before it: i = 1 puts the font list
    // after the text field.
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    Edit_Text->setFocus();

    // Every setting but the text previews at once; typing previews at most once a second.
    for (QSpinBox* spin : {SpinEdit_amount, SpinEdit_angle, SpinEdit_X, SpinEdit_Y, SpinEdit_height, SpinEdit_width})
        connect(spin, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    for (QCheckBox* box : {CheckBox_bold, CheckBox_italic, CheckBox_underline, CheckBox_strikeout, CheckBox3})
        connect(box, &QCheckBox::toggled, this, [this] { UpdatePreview(); });
    connect(sFontComboBox1, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    connect(Edit_Text, &QLineEdit::textChanged, this, &TForm17::Edit_TextChange);
    connect(Edit_Text, &QLineEdit::editingFinished, Timer_Writing, &QTimer::stop);
    connect(Timer_Writing, &QTimer::timeout, this, &TForm17::Timer_WritingTimer);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm17::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm17::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm17::BitBtn1Click);

    // With an image layer current the text is written into it: the preview shows the
    // layers, with the current one over the others, and the text over them.
    fIntoLayer = LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= LayerCount;
    // The caller's snapshot moves to fBackgroundBefore and TextPreviewStream is refilled with the
    // composed layers. The two streams therefore exist side by side only while the text is meant
    // for a layer.
    if (fIntoLayer && TextPreviewStream) {
        fBackgroundBefore = std::move(TextPreviewStream);
        TextPreviewStream = std::make_unique<TMemoryStream>();
        try {
            TBitmap working;
            BuildLayerWorkingPicture(working);
            StoreBitmapInStream(working, *TextPreviewStream);
        } catch (const std::exception& e) {
            // A layer that cannot be read cannot take the text: the window works on the
            // background alone.
            MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
            fIntoLayer = false;
            // Moving the snapshot back leaves fBackgroundBefore empty, which makes
            // RestoreBackground fall back to TextPreviewStream.
            TextPreviewStream = std::move(fBackgroundBefore);
        }
    }

    // setValue emits valueChanged, which would render a preview before the window is shown. The
    // flag makes UpdatePreview return at once; showEvent draws the first preview.
    TextDialogLoading = true;
    SpinEdit_X->setValue(x);
    SpinEdit_Y->setValue(y);
    TextDialogLoading = false;
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Form17 = this;
}

TForm17::~TForm17() {
    // Deletion is deferred, so a newer window may already have registered itself; its pointer must
    // survive this destructor.
    if (Form17 == this) Form17 = nullptr;
}

// The current value of a control is the default for a missing key. The earlier state of
// TextDialogLoading is put back at the end, so a call from showEvent, which has raised the flag
// itself, does not lower it too soon.
void TForm17::LoadSettings() {
    const bool loading = TextDialogLoading;
    TextDialogLoading = true;
    SpinEdit_amount->setValue(RegReadInteger(kSection, "transparence", SpinEdit_amount->value()));
    SpinEdit_width->setValue(RegReadInteger(kSection, "width", SpinEdit_width->value()));
    SpinEdit_height->setValue(RegReadInteger(kSection, "height", SpinEdit_height->value()));
    SpinEdit_angle->setValue(RegReadInteger(kSection, "angle", SpinEdit_angle->value()));
    const int32_t last = sFontComboBox1->count() - 1;
    // findText gives -1 when the family is not installed, and max turns that into the first entry.
    int32_t font = RegReadInteger(kSection, "font", std::max(0, sFontComboBox1->findText("DejaVu Sans")));
    // The stored index may come from a longer font list: 40 with 30 families installed becomes 29.
    // With an empty list last is -1, and the inner max keeps the upper bound at 0 so that clamp
    // gets a valid range.
    sFontComboBox1->setCurrentIndex(std::clamp(font, 0, std::max(0, last)));
    CheckBox_bold->setChecked(RegReadBool(kSection, "bold", CheckBox_bold->isChecked()));
    CheckBox_italic->setChecked(RegReadBool(kSection, "italic", CheckBox_italic->isChecked()));
    CheckBox_underline->setChecked(RegReadBool(kSection, "underline", CheckBox_underline->isChecked()));
    CheckBox_strikeout->setChecked(RegReadBool(kSection, "strikeout", CheckBox_strikeout->isChecked()));
    CheckBox3->setChecked(RegReadBool(kSection, "antialias", CheckBox3->isChecked()));
    TextDialogLoading = loading;
}

// The text and its position are left out, since they belong to one use of the window. The font is
// kept as its index in the family list.
void TForm17::SaveSettings() {
    RegWriteInteger(kSection, "transparence", SpinEdit_amount->value());
    RegWriteInteger(kSection, "width", SpinEdit_width->value());
    RegWriteInteger(kSection, "height", SpinEdit_height->value());
    RegWriteInteger(kSection, "angle", SpinEdit_angle->value());
    RegWriteInteger(kSection, "font", sFontComboBox1->currentIndex());
    RegWriteBool(kSection, "bold", CheckBox_bold->isChecked());
    RegWriteBool(kSection, "italic", CheckBox_italic->isChecked());
    RegWriteBool(kSection, "underline", CheckBox_underline->isChecked());
    RegWriteBool(kSection, "strikeout", CheckBox_strikeout->isChecked());
    RegWriteBool(kSection, "antialias", CheckBox3->isChecked());
}

TTextLayerValues TForm17::Values() const {
    TTextLayerValues v;
    v.X = SpinEdit_X->value();
    v.Y = SpinEdit_Y->value();
    v.Amount = SpinEdit_amount->value();
    v.Angle = SpinEdit_angle->value();
    v.Text = Edit_Text->text().toStdString();
    v.FontName = sFontComboBox1->currentText().toStdString();
    TFontStyles style;
    if (CheckBox_bold->isChecked()) style = style + TFontStyles{fsBold};
    if (CheckBox_italic->isChecked()) style = style + TFontStyles{fsItalic};
    if (CheckBox_underline->isChecked()) style = style + TFontStyles{fsUnderline};
    if (CheckBox_strikeout->isChecked()) style = style + TFontStyles{fsStrikeOut};
    v.FontStyle = style;
    v.FontHeight = SpinEdit_height->value();
    v.FontWidth = SpinEdit_width->value();
    // The colour is read from the colours area at the moment of the call, so a preview or a new
    // layer takes whatever is current then.
    v.Color = fMain.ColorsArea().CurrentColor;
    return v;
}

// Puts back the picture without any text. When the text goes into a layer TextPreviewStream holds
// the composed layers, so fBackgroundBefore has to win; otherwise TextPreviewStream is the
// background itself. With neither stream it does nothing, hence the calls before close().
void TForm17::RestoreBackground() {
    TMemoryStream* before = fBackgroundBefore ? fBackgroundBefore.get() : TextPreviewStream.get();
    if (before) RestoreBitmapFromStream(BackgroundBitmap, *before);
}

void TForm17::RestorePreviewPicture() {
    if (TextPreviewStream) RestoreBitmapFromStream(BackgroundBitmap, *TextPreviewStream);
}

void TForm17::RenderInto(TBitmap& bitmap) const {
    const TTextLayerValues v = Values();
    // The renderer takes a transparency from 0 to 1, the window an amount in percent: 75 gives
    // (100 - 75) / 100.0 = 0.25. The floating divisor keeps the fraction.
    PixelLibrary().RenderText(bitmap, TextAntialias, CheckBox3->isChecked(), v.Text, v.FontName, v.FontStyle, v.Color,
                              v.X, v.Y, v.FontHeight, v.FontWidth, v.Angle, 0, 0, (100 - v.Amount) / 100.0);
}

void TForm17::UpdatePreview() {
    if (TextDialogLoading) return;
    THourglass hourglass;
    try {
        // Starting from the snapshot removes the text of the previous preview; without this,
        // successive previews would pile up in BackgroundBitmap.
        RestorePreviewPicture();
        RenderInto(BackgroundBitmap);
        fMain.CanvasView().RenderViewBuffer(false, BackgroundBitmap, false);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
}

void TForm17::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loading the settings changes many controls, and the flag folds their signals into the single
    // UpdatePreview at the end.
    TextDialogLoading = true;
    LoadSettings();
    QFont font = Edit_Text->font();
    font.setFamily(sFontComboBox1->currentText());
    Edit_Text->setFont(font);
    TextDialogLoading = false;
    UpdatePreview();
}

void TForm17::closeEvent(QCloseEvent* event) {
    Timer_Writing->stop();
    // From here on RestoreBackground and RestorePreviewPicture have nothing to copy, so the button
    // handlers restore before they close.
    TextPreviewStream.reset();
    fBackgroundBefore.reset();
    SaveSettings();
    QDialog::closeEvent(event);
}

void TForm17::Edit_TextChange() {
    // Starting a running timer begins its second anew, so the preview waits for a pause in the
    // typing.
    if (fTyping.Change(Edit_Text->text().toStdString())) Timer_Writing->start();
}

void TForm17::Timer_WritingTimer() {
    if (fTyping.Tick() == TTextTypingTimer::TTick::Stop) {
        Timer_Writing->stop();
        return;
    }
    UpdatePreview();
}

// Renders afresh instead of keeping the last preview, because text typed within the last second
// may not have been drawn yet.
void TForm17::BitBtn2Click() {
    try {
        RestorePreviewPicture();
        RenderInto(BackgroundBitmap);
        if (SelectionActive && TextPreviewStream) {
            // Outside the selection the picture keeps its colours.
            TBitmap before, mask;
            // The snapshot is read a second time because BackgroundBitmap already carries the
            // text; the blend needs the picture both without and with it.
            RestoreBitmapFromStream(before, *TextPreviewStream);
            mask.LoadFromFile(WorkDir + "maskobj.bmp");
            BlendIntoSelection(before, BackgroundBitmap, mask);
        }
        // Must come before the restore below, which overwrites the bitmap holding the rendered
        // text.
        if (fIntoLayer) PaintBackgroundIntoLayer();
        // The background itself takes the text only when no layer did.
        if (fIntoLayer) RestoreBackground();
    } catch (const std::exception& e) {
        // Nothing half-written: the picture stays as it was before the window.
        RestoreBackground();
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
    fMain.CanvasView().RedrawCanvas(false, false);
    close();
}

// The previewed text is first taken out of the background, since the new layer draws it from now
// on. The state of the text layers is captured before the layer is added, so that undo can return
// to it. If no layer is added, the window still closes with the background restored.
void TForm17::BitBtn4Click() {
    RestoreBackground();
    const TTextLayersState before = TakeTextLayersState();
    if (AddTextLayer(Values())) {
        TextLayersPageShown = true;
        // The step taken for the picture when the window opened now takes back the new layer.
        TurnNewestStepIntoTextLayersStep(before);
    }
    fMain.CanvasView().RedrawCanvas(false, false);
    close();
}

void TForm17::BitBtn1Click() {
    RestoreBackground();
    close();
    // The step recorded when the window was opened.
    fMain.EditingArea().Undo2Click();
}
