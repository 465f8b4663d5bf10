/*
 * Turns a month calendar or lines of text into the current object. Changes in the controls lead to
 * RenderPreview, which draws a fresh bitmap for the preview label, while BitBtn1Click draws the
 * same content again in black, has MakeTextObject apply the colour and stores the result.
 * FactoryCreating and FactoryLoading keep the preview still while code, not the user, sets the
 * controls. Settings are read at each show that the program causes and written when the window
 * closes.
 */
#include "editing/window/objects_factory_form.h"
#include "editing/window/up_down.h"

#include <QDate>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "editing/editor_helpers.h"
#include "editing/window/palette_window.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "platform/widgets/hsv_box.h"
#include "shell/window_hub.h"
#include "shell/screen_adjust_forms.h"

namespace {

QCheckBox* Check(QWidget* parent, const char* caption, const char* name) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // In a QDialog push buttons are auto-default, so without this Enter in a spin box could click
    // one of them.
    button->setAutoDefault(false);
    return button;
}

TFileDialog TextFileDialog() {
    TFileDialog dialog;
    dialog.DefaultExt = "txt";
    dialog.Filter = "text files|*.txt";
    return dialog;
}

// A TColor holds red in its lowest byte: 0x0000FF gives red 255, green 0, blue 0.
QColor ToQColor(TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

}  // namespace

void InstallObjectsFactoryCreator() {
    // The window needs a TMainWindowHub as its parent. For a null parent or another kind of widget
    // the cast gives null, and no window is made.
    SetDialogCreator("TCalendarform", [](QWidget* parent) -> TCallbackDialog* {
        auto* owner = dynamic_cast<TMainWindowHub*>(parent);
        return owner ? new TCalendarform(owner) : nullptr;
    });
}

TCalendarform::TCalendarform(TMainWindowHub* owner)
    : TCallbackDialog("TCalendarform", TDialogCallbacks::CloseAndShow, owner ? owner->Form() : nullptr),
      fOwner(owner),
      fPreview(std::make_unique<TBitmap>()) {
    setWindowTitle("Objects Factory : Calendar , Memo objects");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    OpenDialog1 = TextFileDialog();
    SaveDialog1 = TextFileDialog();
    SaveDialog1.OverwritePrompt = true;

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    auto* calendarPage = new QWidget;
    calendarPage->setObjectName("TabSheet1");
    Calendar1 = new QTableWidget(7, 7, calendarPage);
    Calendar1->setObjectName("Calendar1");
    Calendar1->horizontalHeader()->hide();
    Calendar1->verticalHeader()->hide();
    Calendar1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Calendar1->setSelectionMode(QAbstractItemView::NoSelection);
    Calendar1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Calendar1->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    UpDown1 = NewUpDown(calendarPage, "UpDown1", -10000, 10000, 2000);
    UpDown2 = NewUpDown(calendarPage, "UpDown2", 1, 12, 1);
    auto* calendarGrid = new QGridLayout(calendarPage);
    calendarGrid->addWidget(new QLabel("Year", calendarPage), 0, 0);
    calendarGrid->addWidget(UpDown1, 0, 1);
    calendarGrid->addWidget(new QLabel("Month", calendarPage), 0, 2);
    calendarGrid->addWidget(UpDown2, 0, 3);
    calendarGrid->addWidget(Calendar1, 1, 0, 1, 4);
    PageControl1->addTab(calendarPage, "Calendar");

    auto* memoPage = new QWidget;
    memoPage->setObjectName("TabSheet2");
    Memo1 = new QPlainTextEdit(memoPage);
    Memo1->setObjectName("Memo1");
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    BitBtn2 = Button(memoPage, "Load..", "BitBtn2");
    BitBtn2->setToolTip("Load from Text file..");
    BitBtn3 = Button(memoPage, "Save..", "BitBtn3");
    BitBtn3->setToolTip("Save to Text file..");
    auto* memoGrid = new QGridLayout(memoPage);
    memoGrid->addWidget(Memo1, 0, 0, 1, 2);
    memoGrid->addWidget(BitBtn2, 1, 0);
    memoGrid->addWidget(BitBtn3, 1, 1);
    PageControl1->addTab(memoPage, "Memo");
    // The memo page is chosen before currentChanged is connected, so no handler runs here.
    // LoadSettings may pick the other page later.
    PageControl1->setCurrentIndex(1);

    auto* fontBox = new QGroupBox("Font Type", this);
    FontComboBox1 = new QFontComboBox(fontBox);
    FontComboBox1->setObjectName("FontComboBox1");
    CheckBox1 = Check(fontBox, "Bold", "CheckBox1");
    CheckBox2 = Check(fontBox, "Italic", "CheckBox2");
    CheckBox3 = Check(fontBox, "Underline", "CheckBox3");
    UpDown3 = NewUpDown(fontBox, "UpDown3", 1, 1000, 20);
    UpDown4 = NewUpDown(fontBox, "UpDown4", 1, 10, 1);
    Shape_Color = Button(fontBox, "", "Shape_Color");
    Shape_Color->setFixedSize(48, 24);
    HSVBox1 = new THSVColorWheel(fontBox);
    HSVBox1->setObjectName("HSVBox1");
    HSVBox1->setFixedSize(100, 100);
    auto* fontGrid = new QGridLayout(fontBox);
    fontGrid->addWidget(FontComboBox1, 0, 0, 1, 3);
    fontGrid->addWidget(CheckBox1, 1, 0);
    fontGrid->addWidget(CheckBox2, 1, 1);
    fontGrid->addWidget(CheckBox3, 1, 2);
    fontGrid->addWidget(new QLabel("Font Size", fontBox), 2, 0);
    fontGrid->addWidget(UpDown3, 2, 1);
    fontGrid->addWidget(new QLabel("Line Spacing", fontBox), 3, 0);
    fontGrid->addWidget(UpDown4, 3, 1);
    fontGrid->addWidget(new QLabel("Colour", fontBox), 4, 0);
    fontGrid->addWidget(Shape_Color, 4, 1, Qt::AlignTop);
    fontGrid->addWidget(HSVBox1, 4, 2);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(Image1);
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(300, 200);
    BitBtn1 = Button(this, "Create object", "BitBtn1");
    BitBtn4 = Button(this, "Cancel", "BitBtn4");

    auto* grid = new QGridLayout(this);
    grid->addWidget(PageControl1, 0, 0);
    grid->addWidget(fontBox, 0, 1);
    grid->addWidget(new QLabel("Anteprima :", this), 1, 0, 1, 2);
    grid->addWidget(scroll, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn4);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // The signals are connected only now that all the controls exist. The handlers read controls
    // of both pages and of the font box, and those pointers have no value until the code above has
    // set them.
    const auto preview = [this] { RenderPreview(); };
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        UpdateCreateButton();
        RenderPreview();
    });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        UpdateCreateButton();
        RenderPreview();
    });
    connect(FontComboBox1, &QFontComboBox::currentFontChanged, this, preview);
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3}) connect(box, &QCheckBox::toggled, this, preview);
    connect(UpDown3, &QSpinBox::valueChanged, this, preview);
    connect(UpDown4, &QSpinBox::valueChanged, this, preview);
    connect(UpDown1, &QSpinBox::valueChanged, this, &TCalendarform::UpdateCalendar);
    connect(UpDown2, &QSpinBox::valueChanged, this, &TCalendarform::UpdateCalendar);
    connect(Shape_Color, &QPushButton::clicked, this, &TCalendarform::Shape_ColorClick);
    HSVBox1->OnChange = [this] { HSVBox1Click(); };
    connect(BitBtn1, &QPushButton::clicked, this, &TCalendarform::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TCalendarform::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TCalendarform::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::close);
    FormCreate();
}

// Both flags are set, so the RenderPreview calls that the setters cause return at once.
// FactoryCreating stays set afterwards, which holds the first drawing back until the window is
// shown.
void TCalendarform::FormCreate() {
    FactoryCreating = true;
    FactoryLoading = true;
    AdjustFormToScreen(this, 800, 600, false, true, false);
    // The calendar opens on the month it is now.
    const QDate today = QDate::currentDate();
    UpDown1->setValue(today.year());
    UpDown2->setValue(today.month());
    FontComboBox1->setCurrentFont(QFont("Arial"));
    SetObjectColor(clBlack);
    // valueChanged fires only when a value really changes. If the boxes already held this year and
    // month, the table would stay empty without this direct call.
    UpdateCalendar();
    UpdateCreateButton();
    FactoryLoading = false;
}

// A spontaneous event comes from the window system, for instance when a minimised window is
// restored. It must not reload the settings, as that would undo what the user has changed since
// the window opened.
void TCalendarform::showEvent(QShowEvent* event) {
    if (event->spontaneous()) {
        TCallbackDialog::showEvent(event);
        return;
    }
    // Cleared before FormShow, whose RenderPreview call would otherwise draw nothing.
    FactoryCreating = false;
    // The dialog factory's show callback brings back the memo's text.
    FactoryLoading = true;
    TCallbackDialog::showEvent(event);
    FactoryLoading = false;
    FormShow();
}

// LoadSettings stays quiet while it sets the controls, so the preview is drawn once here with all
// the settings in place instead of once for each control.
void TCalendarform::FormShow() {
    LoadSettings();
    UpdateCreateButton();
    RenderPreview();
}

// Closing by the window frame arrives here and a dialog result arrives in done(). One closing can
// pass through both, so SaveSettings has to bear being called twice.
void TCalendarform::closeEvent(QCloseEvent* event) {
    SaveSettings();
    TCallbackDialog::closeEvent(event);
}

void TCalendarform::done(int result) {
    SaveSettings();
    TCallbackDialog::done(result);
}

// Colour and page start from their present values, and the controls are left alone when
// LoadFactorySettings returns false. The end clears FactoryLoading whatever it was before, so a
// caller that still needs the flag must set it again.
void TCalendarform::LoadSettings() {
    TFactorySettings settings;
    settings.Color = fColor;
    settings.Page = PageControl1->currentIndex();
    FactoryLoading = true;
    if (LoadFactorySettings(settings)) {
        FontComboBox1->setCurrentFont(QFont(QString::fromStdString(settings.FontName)));
        UpDown3->setValue(settings.FontSize);
        CheckBox1->setChecked(settings.Bold);
        CheckBox2->setChecked(settings.Italic);
        CheckBox3->setChecked(settings.Underline);
        SetObjectColor(settings.Color);
        // With two tabs only 0 and 1 are accepted; a stored 2 or -1 leaves the present page open.
        if (settings.Page >= 0 && settings.Page < PageControl1->count()) PageControl1->setCurrentIndex(settings.Page);
    }
    FactoryLoading = false;
}

void TCalendarform::SaveSettings() {
    // The flag is not reset, so one window object writes its settings at most once, with the
    // values of its first closing.
    if (fSettingsSaved) return;
    fSettingsSaved = true;
    TFactorySettings settings;
    settings.FontName = FontComboBox1->currentFont().family().toStdString();
    settings.FontSize = UpDown3->value();
    settings.Bold = CheckBox1->isChecked();
    settings.Italic = CheckBox2->isChecked();
    settings.Underline = CheckBox3->isChecked();
    settings.Color = fColor;
    settings.Page = PageControl1->currentIndex();
    SaveFactorySettings(settings);
}

// The mask drops the top byte and keeps the three colour bytes. For 0x0000FF the button's style
// becomes "background-color: #ff0000". fColor is set first because the preview at the end draws
// with it.
void TCalendarform::SetObjectColor(TColor color) {
    fColor = color & 0xFFFFFF;
    Shape_Color->setStyleSheet(QString("background-color: %1").arg(ToQColor(fColor).name()));
    // The wheel follows quietly.
    HSVBox1->SetSelectedColor(fColor);
    RenderPreview();
}

// The colour goes back to the wheel through SetObjectColor. That call must not raise OnChange
// again, or the two would call each other without end.
void TCalendarform::HSVBox1Click() { SetObjectColor(HSVBox1->SelectedColor()); }

// The colour is a parameter because the preview wants the object colour and the final object wants
// black. The size is not part of the result; callers pass UpDown3's value to the renderers
// themselves.
TFactoryFont TCalendarform::CurrentFont(TColor color) const {
    TFactoryFont font;
    font.Name = FontComboBox1->currentFont().family().toStdString();
    if (CheckBox1->isChecked()) font.Style = font.Style + TFontStyles{fsBold};
    if (CheckBox2->isChecked()) font.Style = font.Style + TFontStyles{fsItalic};
    if (CheckBox3->isChecked()) font.Style = font.Style + TFontStyles{fsUnderline};
    font.Color = color;
    return font;
}

std::vector<std::string> TCalendarform::MemoLines() const {
    const QString text = Memo1->toPlainText();
    // Splitting an empty string would give one empty line, so empty text is answered with no lines
    // here. Blank lines inside the text are kept: "a\n\nb" gives "a", "" and "b".
    if (text.isEmpty()) return {};
    std::vector<std::string> lines;
    for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    return lines;
}

// The bitmap exists from construction on, though nothing is drawn in it before the first show. The
// next RenderPreview replaces it, so the reference must not be kept across one.
const TBitmap& TCalendarform::PreviewBitmap() const { return *fPreview; }

void TCalendarform::UpdateCalendar() {
    const TCalendarCells cells = CalendarCells(UpDown1->value(), UpDown2->value());
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 7; ++column) {
            // setItem takes ownership of the new item and deletes the one that was in the cell, so
            // the table can be refilled for each month without a clean-up.
            auto* item = new QTableWidgetItem(QString::fromStdString(cells[row][column]));
            item->setTextAlignment(Qt::AlignCenter);
            Calendar1->setItem(row, column, item);
        }
    RenderPreview();
}

// Only an entirely empty memo counts as no text; a single space or line break is enough to enable
// the button.
void TCalendarform::UpdateCreateButton() {
    BitBtn1->setEnabled(PageControl1->currentIndex() == 0 || !Memo1->toPlainText().isEmpty());
}

void TCalendarform::RenderPreview() {
    if (FactoryCreating || FactoryLoading) return;
    // Each drawing starts on a new 100 x 100 bitmap, so nothing of the previous preview shows
    // through. RenderMemo's result is not looked at here, unlike in BitBtn1Click.
    fPreview = std::make_unique<TBitmap>();
    fPreview->SetPixelFormat(pf24bit);
    fPreview->SetSize(100, 100);
    const TFactoryFont font = CurrentFont(fColor);
    if (PageControl1->currentIndex() == 1)
        RenderMemo(*fPreview, MemoLines(), font, true, UpDown4->value(), UpDown3->value());
    else
        RenderCalendar(*fPreview, CalendarCells(UpDown1->value(), UpDown2->value()), font, true, 0, 4,
                       UpDown3->value());
    Image1->setPixmap(QPixmap::fromImage(PaletteImage(*fPreview)));
}

void TCalendarform::Shape_ColorClick() {
    // The dialog works on a copy, so cancelling leaves fColor as it was and a choice goes through
    // SetObjectColor, which also updates the button, wheel and preview.
    uint32_t color = fColor;
    if (UserInterface().ColorDialog(color)) SetObjectColor(color);
}

// The text is drawn in black whatever colour is chosen; MakeTextObject receives fColor separately.
// When RenderMemo returns false, nothing is stored and the window stays open.
void TCalendarform::BitBtn1Click() {
    TBitmap text;
    const TFactoryFont black = CurrentFont(clBlack);
    if (PageControl1->currentIndex() == 1) {
        if (!RenderMemo(text, MemoLines(), black, false, UpDown4->value(), UpDown3->value())) return;
    } else {
        RenderCalendar(text, CalendarCells(UpDown1->value(), UpDown2->value()), black, false, 0, 4, UpDown3->value());
    }
    TBitmap object;
    MakeTextObject(text, fColor, object);
    SaveObjectBitmap(object);
    close();
}

void TCalendarform::BitBtn2Click() {
    if (!UserInterface().OpenFileDialog(OpenDialog1)) return;
    std::string text;
    try {
        // An EInOutError is shown to the user and leaves the memo untouched, since the text is
        // replaced only after the whole file was read.
        text = ReadRegularFile(OpenDialog1.FileName, kLargestTextFile);
    } catch (const EInOutError& error) {
        MessageDlg(error.what(), mtError, TMsgDlgButtons{mbOK});
        return;
    }
    std::istringstream in(text);
    QStringList lines;
    std::string line;
    // Lines may end in "\n" or "\r\n", and both load alike. A line break at the end of the file
    // adds no empty line, so "a\r\n" loads as the one line "a" and a file written by BitBtn3Click
    // comes back with the same number of lines.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines << QString::fromStdString(line);
    }
    // This raises textChanged, which updates the create button and the preview.
    Memo1->setPlainText(lines.join('\n'));
}

void TCalendarform::BitBtn3Click() {
    if (!UserInterface().SaveFileDialog(SaveDialog1)) return;
    // Binary mode keeps the "\r\n" below as written; in text mode Windows would turn it into
    // "\r\r\n". A file that cannot be opened leaves the stream failed, so the test after the loop
    // reports that too.
    std::ofstream out(SaveDialog1.FileName, std::ios::binary | std::ios::trunc);
    for (const std::string& line : MemoLines()) out << line << "\r\n";
    if (!out) MessageDlg("Cannot write file \"" + SaveDialog1.FileName + "\"", mtError, TMsgDlgButtons{mbOK});
}
