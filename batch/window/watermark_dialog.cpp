/*
 * Lets the user edit a watermark in a modal form and hands the result to the editor's drawing
 * code. While the dialog is built, values go from the settings store into Watermark1 and from
 * there into the controls; Ok sends them back the other way. The font also lives in FontDialog1,
 * which carries the size and style that have no control of their own. Ok stores the values first
 * and then calls OnApply while the dialog still exists. The drawing callback finds Watermark1
 * through the global BatchWatermarkDLG, so it has to run within that call.
 */
#include "batch/window/watermark_dialog.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "platform/arith.h"
#include "platform/ui.h"
#include "platform/widgets/frame_buttons.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/settings_store.h"

// Set by ShowWatermarkOptionsDialog and not by the constructor, so a dialog built directly stays
// unknown to the drawing callback.
TBatchWatermarkDLG* BatchWatermarkDLG = nullptr;

namespace {

// The index is also the menu item's tag. A further entry needs the constructor's loop and the
// bound in FileName1Click raised with it.
constexpr const char* kPlaceholders[3] = {"<<FileName>>", "<<FileDate>>", "<<ExifSummary>>"};

// The frame's anchor numbers (TL, TR, Center, BL, BR, T, B, R, L) as the watermark's anchors.
constexpr TWatermarkAlign kAlignOfAnchor[9] = {waTopLeft,    waTopRight,    waCenter,       waBottomLeft, waBottomRight,
                                               waTopCenter,  waBottomCenter, waCenterRight, waCenterLeft};

// Inverse of kAlignOfAnchor by linear search: waBottomCenter stands at index 6, so it gives anchor
// 6.
int32_t AnchorOfAlign(TWatermarkAlign align) {
    for (int32_t n = 0; n < 9; ++n)
        if (kAlignOfAnchor[n] == align) return n;
    return -1;  // wanone: the frame stays as it is
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The widgets are created with the dialog as parent, so Qt deletes them with it and the member
// pointers own nothing.
TBatchWatermarkDLG::TBatchWatermarkDLG(QWidget* parent) : QDialog(parent) {
    setObjectName("BatchWatermarkDLG");
    setWindowTitle("Batch Watermark Options");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    Line1 = new QLineEdit(this);
    Line1->setObjectName("Line1");
    Line1->setToolTip("Enter here the first line of text (can be empty)");
    Line2 = new QLineEdit(this);
    Line2->setObjectName("Line2");
    Line2->setToolTip("Enter here the second line of text (can be empty)");
    const auto presetButton = [this](const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip("Presets");
        b->setArrowType(Qt::DownArrow);
        b->setAutoRaise(true);
        return b;
    };
    Image1 = presetButton("Image1");
    Image2 = presetButton("Image2");
    PopupMenu_AutoCaptions = new QMenu(this);
    PopupMenu_AutoCaptions->setObjectName("PopupMenu_AutoCaptions");
    for (int32_t tag = 0; tag < 3; ++tag) {
        QAction* item = PopupMenu_AutoCaptions->addAction(kPlaceholders[tag]);
        item->setData(tag);
        // The tag is captured by value because the loop variable is gone by the time an item is
        // clicked.
        connect(item, &QAction::triggered, this, [this, tag] { FileName1Click(tag); });
    }

    Shape_Color = new QToolButton(this);
    Shape_Color->setObjectName("Shape_Color");
    Shape_Color->setFixedSize(40, 22);
    sFontComboBox1 = new QFontComboBox(this);
    sFontComboBox1->setObjectName("sFontComboBox1");
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText("..");
    SpeedButton1->setToolTip("Choose font size");
    SpinEdit_Amount = new QSpinBox(this);
    SpinEdit_Amount->setObjectName("SpinEdit_Amount");
    // The control counts opacity while the component stores transparence. ShowValues and
    // ReadControls convert with 100 minus the value, so this range also keeps the unsigned result
    // from wrapping.
    SpinEdit_Amount->setRange(0, 100);
    SpinEdit_Amount->setSingleStep(5);
    SpinEdit_Amount->setToolTip("Additional Transparence");
    CheckBox_Autosize = new QCheckBox("Autosize", this);
    CheckBox_Autosize->setObjectName("CheckBox_Autosize");
    CheckBox_Autosize->setToolTip("The Text size will be kept proportional to the picture size");
    CheckBox_Shadow = new QCheckBox("Drop Shadow", this);
    CheckBox_Shadow->setObjectName("CheckBox_Shadow");
    CheckBox_Shadow->setToolTip("The Watermark will have a shadow");
    Framebuttons1 = new TFrameButtons(this);
    Framebuttons1->setObjectName("Framebuttons1");
    Framebuttons1->setToolTip("Choose the location of the Watermark");
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");

    auto* lines = new QGridLayout;
    lines->addWidget(new QLabel("Line 1 Text:", this), 0, 0);
    lines->addWidget(Line1, 0, 1);
    lines->addWidget(Image1, 0, 2);
    lines->addWidget(new QLabel("Line 2 Text:", this), 1, 0);
    lines->addWidget(Line2, 1, 1);
    lines->addWidget(Image2, 1, 2);
    auto* options = new QGridLayout;
    options->addWidget(new QLabel("Color", this), 0, 0);
    options->addWidget(Shape_Color, 0, 1, Qt::AlignLeft);
    options->addWidget(new QLabel("Font", this), 1, 0);
    auto* font = new QHBoxLayout;
    font->addWidget(sFontComboBox1, 1);
    font->addWidget(SpeedButton1);
    options->addLayout(font, 1, 1);
    options->addWidget(new QLabel("Opacity", this), 2, 0);
    options->addWidget(SpinEdit_Amount, 2, 1, Qt::AlignLeft);
    options->addWidget(CheckBox_Autosize, 3, 1);
    options->addWidget(CheckBox_Shadow, 4, 1);
    auto* lower = new QHBoxLayout;
    lower->addLayout(options, 1);
    lower->addSpacing(12);
    lower->addWidget(Framebuttons1, 0, Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lines);
    layout->addLayout(lower);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(460, 300);

    connect(BitBtn1, &QPushButton::clicked, this, &TBatchWatermarkDLG::BitBtn1Click);
    // Cancel skips ReadControls and SaveSettings, so edits in the controls reach neither
    // Watermark1 nor the settings.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, &TBatchWatermarkDLG::SpeedButton1Click);
    connect(sFontComboBox1, &QFontComboBox::currentFontChanged, this, &TBatchWatermarkDLG::sFontComboBox1Change);
    // Typing a name counts as well as picking one from the list, hence the second signal on the
    // same slot.
    connect(sFontComboBox1, &QComboBox::editTextChanged, this, &TBatchWatermarkDLG::sFontComboBox1Change);
    connect(Image1, &QToolButton::clicked, this, &TBatchWatermarkDLG::Image1Click);
    connect(Image2, &QToolButton::clicked, this, &TBatchWatermarkDLG::Image2Click);
    connect(Shape_Color, &QToolButton::clicked, this, [this] {
        // The colour dialog works on a copy, so leaving it without a choice changes neither the
        // swatch nor the font.
        TColor colour = fShapeColor;
        if (!UserInterface().ColorDialog(colour)) return;
        SetShapeColor(colour);
        Shape_ColorChange();
    });

    // The component the dialog edits, as the dialog's design sets it up.
    Watermark1.SetAlignedto(waBottomCenter);
    Watermark1.SetBlendMode(wbwatercolor);
    Watermark1.SetDefaultscalewidth(640);
    Watermark1.SetDefaultscaleheight(480);
    Watermark1.SetYMarginPercent(1);
    Watermark1.SetXMarginPercent(1);
    Watermark1.SetMaxTotalHeightPercent(50);
    Watermark1.SetMaxTotalWidthPercent(90);
    Watermark1.SetShadowPercent(7);
    Watermark1.WatermarkFont().Name = "times New Roman";
    Watermark1.WatermarkFont().SetHeight(-21);
    Watermark1.SetWatermarkLines({"<<FileName>>", ""});

    // Has to come last: LoadSettings takes several of the values set above as its defaults, and
    // ShowValues writes into the controls created above.
    FormCreate();
}

TBatchWatermarkDLG::~TBatchWatermarkDLG() {
    // The comparison keeps the destruction of one instance from clearing the pointer to another
    // that is open.
    if (BatchWatermarkDLG == this) BatchWatermarkDLG = nullptr;
}

void TBatchWatermarkDLG::FormCreate() {
    // While this is set, sFontComboBox1Change returns at once, so filling the font list cannot
    // overwrite FontDialog1.Name.
    fCreating = true;
    AdjustFormToScreen(this, 800, 600, false, true, false);
    // The centre column of the frame stands in its middle, whatever the scaling did.
    Framebuttons1->adjustSize();
    QToolButton* centre = Framebuttons1->SpeedButton_Center;
    // Example: a frame 90 wide with a centre button 24 wide gives left = 33, which the top and
    // bottom buttons share.
    const int32_t left = (Framebuttons1->width() - centre->width()) / 2;
    centre->move(left, centre->y());
    Framebuttons1->SpeedButton_T->move(left, Framebuttons1->SpeedButton_T->y());
    Framebuttons1->SpeedButton_B->move(left, Framebuttons1->SpeedButton_B->y());
    // Clears the callback, so a caller has to assign OnApply after construction, as
    // ShowWatermarkOptionsDialog does.
    OnApply = nullptr;
    fTarget = Line1;
    // Without a stored section the constructor's values stand. Loading anyway would replace the
    // preset "<<FileName>>" line with an empty one, because the lines default to empty text there.
    if (RegSectionExists(kBatchWatermarkSection)) LoadSettings();
    ShowValues();
    fCreating = false;
}

void TBatchWatermarkDLG::SetShapeColor(TColor color) {
    // Keeps the low 24 bits, with red in the lowest byte: 0x1E0AC8 is red 200, green 10, blue 30.
    // FontDialog1 is not touched here; Shape_ColorChange does that.
    fShapeColor = color & 0xFFFFFF;
    QPixmap swatch(32, 14);
    swatch.fill(QColor(fShapeColor & 0xFF, (fShapeColor >> 8) & 0xFF, (fShapeColor >> 16) & 0xFF));
    // drawRect's outline reaches one pixel past the given width and height, so 31 x 13 puts the
    // border on the edge of the 32 x 14 swatch. The temporary painter ends with this statement,
    // before the pixmap is used for the icon.
    QPainter(&swatch).drawRect(0, 0, 31, 13);
    Shape_Color->setIcon(QIcon(swatch));
    Shape_Color->setIconSize(swatch.size());
}

void TBatchWatermarkDLG::ShowFontName(const std::string& name) {
    // The list shows the name as it is, also a face this desktop replaces by a look-alike,
    // so that the name survives a round through the dialog.
    const bool creating = fCreating;
    // The old flag is put back afterwards instead of being cleared, because FormCreate also comes
    // through here and needs it to stay set.
    fCreating = true;
    sFontComboBox1->setCurrentFont(QFont(Q(name)));
    // Must follow setCurrentFont, which may put a substitute's name into the edit field.
    sFontComboBox1->setEditText(Q(name));
    fCreating = creating;
}

// Copies from Watermark1 to the controls. A line missing from the component leaves its edit
// unchanged, and an alignment without an anchor leaves the frame unchanged.
void TBatchWatermarkDLG::ShowValues() {
    const std::vector<std::string>& lines = Watermark1.WatermarkLines();
    if (!lines.empty()) Line1->setText(Q(lines[0]));
    if (lines.size() > 1) Line2->setText(Q(lines[1]));
    const TFont& font = Watermark1.WatermarkFont();
    SetShapeColor(font.Color);
    // Transparence 30 is shown as opacity 70.
    SpinEdit_Amount->setValue(100 - static_cast<int32_t>(Watermark1.Transparence()));
    ShowFontName(font.Name);
    // Takes the whole font, so that size and style survive until ReadControls builds the font
    // again.
    FontDialog1 = font;
    CheckBox_Autosize->setChecked(Watermark1.Autoscale());
    CheckBox_Shadow->setChecked(Watermark1.Shadowmode() != wsnone);
    const int32_t anchor = AnchorOfAlign(Watermark1.Alignedto());
    if (anchor >= 0) Framebuttons1->SetAnchor(anchor);
}

void TBatchWatermarkDLG::ReadControls() {
    // This is a reference to the component's own list, so the assignments below change Watermark1
    // directly.
    std::vector<std::string>& lines = Watermark1.WatermarkLines();
    // Guarantees that indexes 0 and 1 exist; lines beyond the second are kept.
    if (lines.size() < 2) lines.resize(2);
    lines[0] = Line1->text().toStdString();
    lines[1] = Line2->text().toStdString();
    // Starts from FontDialog1 for size and style. The name and colour then come from what the form
    // shows.
    TFont font = FontDialog1;
    font.Name = sFontComboBox1->currentText().toStdString();
    font.Color = fShapeColor;
    Watermark1.SetWatermarkFont(font);
    Watermark1.SetTransparence(static_cast<uint32_t>(100 - SpinEdit_Amount->value()));
    Watermark1.SetAutoscale(CheckBox_Autosize->isChecked());
    Watermark1.SetShadowmode(CheckBox_Shadow->isChecked() ? wsbottomright : wsnone);
    // The table has nine entries, so an anchor above 8 keeps the present alignment.
    if (Framebuttons1->Anchor <= 8) Watermark1.SetAlignedto(kAlignOfAnchor[Framebuttons1->Anchor]);
}

// Stores what Watermark1 holds, not what the controls show, so ReadControls has to run before it.
void TBatchWatermarkDLG::SaveSettings() {
    const std::string s = kBatchWatermarkSection;
    const std::vector<std::string>& lines = Watermark1.WatermarkLines();
    if (!lines.empty()) RegWriteString(s, "Line1", lines[0]);
    if (lines.size() > 1) RegWriteString(s, "Line2", lines[1]);
    const TFont& font = Watermark1.WatermarkFont();
    RegWriteInteger(s, "Color", static_cast<int32_t>(font.Color));
    RegWriteInteger(s, "Transparence", static_cast<int32_t>(Watermark1.Transparence()));
    RegWriteString(s, "Font_name", font.Name);
    RegWriteInteger(s, "Font_size", font.Size());
    RegWriteInteger(s, "Font_options_bold", font.Style.Contains(fsBold) ? 1 : 0);
    RegWriteInteger(s, "Font_options_italic", font.Style.Contains(fsItalic) ? 1 : 0);
    RegWriteInteger(s, "Font_options_underline", font.Style.Contains(fsUnderline) ? 1 : 0);
    RegWriteInteger(s, "Font_options_strikeout", font.Style.Contains(fsStrikeOut) ? 1 : 0);
    RegWriteInteger(s, "Autosize", Watermark1.Autoscale() ? 1 : 0);
    // Only on or off is kept; LoadSettings turns on into wsbottomright.
    RegWriteInteger(s, "HasShadow", Watermark1.Shadowmode() != wsnone ? 1 : 0);
    RegWriteInteger(s, "AlignedTo", static_cast<int32_t>(Watermark1.Alignedto()));
    RegWriteFloat(s, "Margin_Percent", Watermark1.XMarginPercent());
}

// Fills Watermark1 only; ShowValues has to follow for the controls to show the result.
void TBatchWatermarkDLG::LoadSettings() {
    const std::string s = kBatchWatermarkSection;
    std::string line1, line2;
    RegReadString(s, "Line1", "", line1);
    RegReadString(s, "Line2", "", line2);
    Watermark1.SetWatermarkLines({line1, line2});
    // A reference to the component's font: the changes below take effect without SetWatermarkFont,
    // and its present values serve as defaults for missing entries.
    TFont& font = Watermark1.WatermarkFont();
    font.Color = static_cast<TColor>(RegReadInteger(s, "Color", static_cast<int32_t>(font.Color)));
    // Values edited outside the program stay in the ranges the controls offer.
    Watermark1.SetTransparence(static_cast<uint32_t>(
        std::clamp(RegReadInteger(s, "Transparence", static_cast<int32_t>(Watermark1.Transparence())), 0, 100)));
    RegReadString(s, "Font_name", font.Name, font.Name);
    const int32_t size = RegReadInteger(s, "Font_size", font.Size());
    // A stored size below 1 is ignored and the present size stays.
    if (size >= 1) font.SetSize(size);
    const std::pair<const char*, TFontStyle> styles[] = {{"Font_options_bold", fsBold},
                                                         {"Font_options_italic", fsItalic},
                                                         {"Font_options_underline", fsUnderline},
                                                         {"Font_options_strikeout", fsStrikeOut}};
    for (const auto& [name, style] : styles)
        if (RegReadInteger(s, name, 0) != 0) font.Style = font.Style + TFontStyles{style};
    Watermark1.SetAutoscale(RegReadInteger(s, "Autosize", Watermark1.Autoscale() ? 1 : 0) != 0);
    Watermark1.SetShadowmode(RegReadInteger(s, "HasShadow", 0) != 0 ? wsbottomright : wsnone);
    const int32_t align = RegReadInteger(s, "AlignedTo", static_cast<int32_t>(Watermark1.Alignedto()));
    // A stored anchor outside the nine and none keeps the current one.
    if (align >= wanone && align <= waTopRight) Watermark1.SetAlignedto(static_cast<TWatermarkAlign>(align));
    Watermark1.SetXMarginPercent(Round(RegReadFloat(s, "Margin_Percent", 1)));
    // One stored margin serves both directions, so the vertical one is copied after the horizontal
    // one is set.
    Watermark1.SetYMarginPercent(Watermark1.XMarginPercent());
}

// The order matters. SaveSettings needs the values ReadControls puts into Watermark1, and it must
// precede OnApply, because drawing replaces the placeholders in Watermark1 with their expanded
// text; saving later would store one picture's file name instead of "<<FileName>>".
void TBatchWatermarkDLG::BitBtn1Click() {
    ReadControls();
    SaveSettings();
    // Set ahead of accept() so that a handler asking for result() already sees Accepted.
    setResult(QDialog::Accepted);
    if (OnApply) OnApply(this);
    accept();
}

void TBatchWatermarkDLG::SpeedButton1Click() {
    std::string name = FontDialog1.Name;
    TFontStyles style = FontDialog1.Style;
    int32_t size = FontDialog1.Size();
    // The dialog edits local copies, so a false return leaves FontDialog1 as it was.
    if (!UserInterface().FontDialog(name, style, &size)) return;
    FontDialog1.Name = name;
    FontDialog1.Style = style;
    // A size of 0 or less keeps the previous one.
    if (size > 0) FontDialog1.SetSize(size);
    ShowFontName(FontDialog1.Name);
}

void TBatchWatermarkDLG::sFontComboBox1Change() {
    if (fCreating) return;
    // Reads the text and not the list's current font, so a typed name is kept literally.
    FontDialog1.Name = sFontComboBox1->currentText().toStdString();
}

void TBatchWatermarkDLG::Shape_ColorChange() { FontDialog1.Color = fShapeColor; }

// popup() returns at once, before an item is chosen. The caller therefore records fTarget, which
// is still there when FileName1Click runs.
void TBatchWatermarkDLG::PopUpPlaceholders(QToolButton* image) { PopupMenu_AutoCaptions->popup(image->mapToGlobal(QPoint(0, 0))); }

void TBatchWatermarkDLG::Image1Click() {
    fTarget = Line1;
    PopUpPlaceholders(Image1);
}

void TBatchWatermarkDLG::Image2Click() {
    fTarget = Line2;
    PopUpPlaceholders(Image2);
}

void TBatchWatermarkDLG::FileName1Click(int32_t tag) {
    if (tag < 0 || tag > 2 || !fTarget) return;
    // Replaces the whole line instead of inserting at the cursor: tag 1 leaves just
    // "<<FileDate>>".
    fTarget->setText(kPlaceholders[tag]);
}

bool ShowWatermarkOptionsDialog(QWidget* parent, const std::string& caption, std::function<void(QObject*)> onApply) {
    // One dialog at a time; it is released when it closes.
    std::unique_ptr<TBatchWatermarkDLG> dialog(new TBatchWatermarkDLG(parent));
    BatchWatermarkDLG = dialog.get();
    dialog->setWindowTitle(Q(caption));
    dialog->OnApply = std::move(onApply);

    TValueQuery query;
    query.Form = "TBatchWatermarkDLG";
    query.Caption = caption;
    // The order of these entries is fixed, since the answers are read back below by index 0 to 5.
    query.Values = {{"Opacity", 0, 100, 5, static_cast<double>(dialog->SpinEdit_Amount->value())},
                    {"Autosize", 0, 1, 1, dialog->CheckBox_Autosize->isChecked() ? 1.0 : 0.0},
                    {"Drop Shadow", 0, 1, 1, dialog->CheckBox_Shadow->isChecked() ? 1.0 : 0.0},
                    {"Location", 0, 8, 1, static_cast<double>(dialog->Framebuttons1->Anchor)},
                    {"Color", 0, 0xFFFFFF, 1, static_cast<double>(dialog->ShapeColor())},
                    {"Font size", 1, 1000, 1, static_cast<double>(dialog->FontDialog1.Size())}};
    query.HasText = true;
    query.TextPrompt = "Line 1 Text:";
    query.Text = dialog->Line1->text().toStdString() + "\n" + dialog->Line2->text().toStdString();
    bool shown = false;
    const auto showForm = [&](TValueQuery&) {
        // Records that the form was used, also when it ends with Cancel.
        shown = true;
        return dialog->exec() == QDialog::Accepted;
    };
    const bool ok = UserInterface().QueryValues(query, showForm);
    // If the form was shown, its Ok button has already run BitBtn1Click; running it again would
    // apply the watermark twice.
    if (ok && !shown) {
        // Answered without the form: the answers go into its controls and Ok runs as a click.
        TBatchWatermarkDLG& d = *dialog;
        const std::string text = query.Text;
        const size_t cut = text.find('\n');
        d.Line1->setText(Q(text.substr(0, cut)));
        d.Line2->setText(cut == std::string::npos ? QString() : Q(text.substr(cut + 1)));
        d.SpinEdit_Amount->setValue(static_cast<int32_t>(query.Values[0].Value));
        d.CheckBox_Autosize->setChecked(query.Values[1].Value != 0);
        d.CheckBox_Shadow->setChecked(query.Values[2].Value != 0);
        d.Framebuttons1->SetAnchor(static_cast<int32_t>(query.Values[3].Value));
        d.SetShapeColor(static_cast<TColor>(query.Values[4].Value));
        // SetShapeColor only updates the swatch and fShapeColor, so the font's colour is brought
        // in step here, as after a colour choice in the form.
        d.Shape_ColorChange();
        if (query.Values[5].Value >= 1) d.FontDialog1.SetSize(static_cast<int32_t>(query.Values[5].Value));
        d.BitBtn1Click();
    }
    BatchWatermarkDLG = nullptr;
    return ok;
}

// Registers two callbacks that meet through the open dialog: the first shows it and has Ok run the
// command, the second draws with its Watermark1. Both stay with the commands area, and the first
// keeps a pointer to the window, which must therefore outlive it.
void InstallWatermarkOptions(TMainWindowHub& window) {
    TMainWindowHub* editor = &window;
    window.CommandsArea().SetWatermarkOptions(
        [editor] {
            // The result can be ignored because the drawing is started by the callback, before
            // this returns.
            ShowWatermarkOptionsDialog(editor->Form(), "Watermark Options",
                                       [editor](QObject*) { editor->CommandsArea().RunQuickCommand(33); });
        },
        [](TBitmap& target, const std::function<std::string(const std::string&)>& expandLine) {
            // With no dialog open there is no watermark to draw, and the picture stays unchanged.
            if (!BatchWatermarkDLG) return;
            TWatermark& mark = BatchWatermarkDLG->Watermark1;
            mark.Bitmap = &target;
            std::vector<std::string>& lines = mark.WatermarkLines();
            // Expands in place, so Watermark1 holds the final text from here on; the placeholders
            // survive in the settings, which Ok stored earlier.
            for (size_t i = 0; i < lines.size() && i < 2; ++i) lines[i] = expandLine(lines[i]);
            mark.Render();
            // The bitmap is only borrowed for Render; clearing the pointer keeps the component
            // from referring to a picture that may be gone later.
            mark.Bitmap = nullptr;
        });
}
