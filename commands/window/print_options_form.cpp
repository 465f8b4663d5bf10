/*
 * Builds the modal Print Options dialog and keeps its controls in step with the print option
 * fields. LoadSettings puts the stored options into the controls, ObserveSettings copies the
 * controls back after a change, and the destructor saves. A change of rows, columns or pick mode
 * also has the attached browser prepare its pages again, which gives the page count shown. Execute
 * asks through UserInterface, which either shows this form or supplies the answers itself; these
 * then pass through the same controls.
 */
#include "commands/window/print_options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "commands/window/filter_dialog.h"
#include "platform/ui.h"
#include "shell/screen_adjust_forms.h"

// The pointer becomes null by itself when the form is destroyed.
QPointer<TSI_PrintPrev_DLG_form> SI_PrintPrev_DLG_form;

namespace {

QLabel* Caption(const char* text, int x, int y, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QSpinBox* UpDown(int min, int max, int x, int y, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    // The range also limits values set from code: a stored resolution of 500 ends up as 400 in the
    // DPI box.
    box->setRange(min, max);
    box->setGeometry(x, y, 70, 26);
    // The number comes from the arrows only.
    if (auto* edit = box->findChild<QLineEdit*>()) edit->setReadOnly(true);
    return box;
}

}  // namespace

TSI_PrintPrev_DLG_form::TSI_PrintPrev_DLG_form(QWidget* parent) : QDialog(parent) {
    setObjectName("SI_PrintPrev_DLG_form");
    setWindowTitle("Print Options");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    // The controls have fixed positions and no layout, so the window must not be resized.
    setFixedSize(430, 330);

    Caption("Pick:", 12, 16, this);
    ComboBox_PickMode = new QComboBox(this);
    ComboBox_PickMode->addItems({"All", "Selected"});
    ComboBox_PickMode->setGeometry(60, 12, 120, 26);

    Panel_PrintSize = new QFrame(this);
    Panel_PrintSize->setFrameStyle(QFrame::StyledPanel);
    Panel_PrintSize->setGeometry(12, 48, 260, 120);
    Caption("Width", 10, 12, Panel_PrintSize);
    Edit_Width = new QDoubleSpinBox(Panel_PrintSize);
    // The lower limit keeps a print size from becoming zero.
    Edit_Width->setRange(0.01, 100);
    Edit_Width->setDecimals(2);
    Edit_Width->setGeometry(60, 8, 80, 26);
    Caption("Height", 10, 46, Panel_PrintSize);
    Edit_Height = new QDoubleSpinBox(Panel_PrintSize);
    Edit_Height->setRange(0.01, 100);
    Edit_Height->setDecimals(2);
    Edit_Height->setGeometry(60, 42, 80, 26);
    Radiogroup_UnitLength = new TRadioGroup("Unit Length", {"mm", "cm", "inch"}, Panel_PrintSize);
    Radiogroup_UnitLength->setGeometry(150, 4, 100, 100);

    Panel_DPI = new QFrame(this);
    Panel_DPI->setGeometry(280, 48, 140, 60);
    Caption("DPI", 8, 8, Panel_DPI);
    UpDown_DPI = UpDown(76, 400, 40, 4, Panel_DPI);

    Label_Pages = new QLabel(this);
    Label_Pages->setGeometry(280, 120, 150, 22);

    Caption("Rows", 12, 182, this);
    UpDown_Rows = UpDown(1, 50, 70, 178, this);
    Caption("Columns", 150, 182, this);
    UpDown_Cols = UpDown(1, 50, 220, 178, this);

    auto* layoutBox = new QGroupBox("Layout", this);
    layoutBox->setGeometry(12, 214, 406, 64);
    CheckBox_ShowFileName = new QCheckBox("Show Name", layoutBox);
    CheckBox_ShowFileName->setGeometry(10, 20, 100, 22);
    CheckBox_ShowDate = new QCheckBox("Show Date", layoutBox);
    CheckBox_ShowDate->setGeometry(110, 20, 100, 22);
    CheckBox_ShowSize = new QCheckBox("Show Size", layoutBox);
    CheckBox_ShowSize->setGeometry(210, 20, 90, 22);
    CheckBox_DropShadow = new QCheckBox("Drop Shadow", layoutBox);
    CheckBox_DropShadow->setGeometry(300, 20, 100, 22);

    Button_Print = new QPushButton("Print", this);
    Button_Print->setGeometry(226, 290, 90, 30);
    Button_Print->setDefault(true);
    btn_Close = new QPushButton("Cancel", this);
    btn_Close->setGeometry(326, 290, 90, 30);
    connect(Button_Print, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate: the defaults are the fields' own.
    LoadSettings();
    // Without a browser this does nothing; SetBrowser repeats the count when one is attached.
    UpdatePageCount();

    // The handlers are connected only after the first load, so filling the controls does not set
    // them off.
    auto observe = [this] { ObserveSettings(); };
    connect(Edit_Width, &QDoubleSpinBox::valueChanged, this, observe);
    connect(Edit_Height, &QDoubleSpinBox::valueChanged, this, observe);
    Radiogroup_UnitLength->OnClick = observe;
    connect(UpDown_DPI, &QSpinBox::valueChanged, this, observe);
    connect(UpDown_Rows, &QSpinBox::valueChanged, this, observe);
    connect(UpDown_Cols, &QSpinBox::valueChanged, this, observe);
    for (QCheckBox* box : {CheckBox_ShowFileName, CheckBox_ShowDate, CheckBox_ShowSize, CheckBox_DropShadow})
        connect(box, &QCheckBox::toggled, this, observe);
    // The pick list has a handler of its own, because ObserveSettings counts the pages again only
    // when rows or columns change.
    connect(ComboBox_PickMode, &QComboBox::currentIndexChanged, this, [this] { ComboBox_PickModeChange(); });
    ApplyInterfaceColor(this);
}

// Saving is tied to the end of the form and not to the Print button, so the fields' last values
// are stored whichever button closed it.
TSI_PrintPrev_DLG_form::~TSI_PrintPrev_DLG_form() { SaveSettings(); }

void TSI_PrintPrev_DLG_form::SetBrowser(TContactSheetPrinter* browser) {
    // The form only borrows the browser and does not delete it. Null is accepted: the page count
    // is then left as it is.
    Browser = browser;
    UpdatePageCount();
}

void TSI_PrintPrev_DLG_form::HideDpi() {
    Panel_DPI->hide();
    QWidget* parent = Panel_PrintSize->parentWidget();
    // Without the DPI panel beside it the size panel is centred: (430 - 260) / 2 puts it at 85.
    // The label below is placed by its current width, which UpdatePageCount fits to the text.
    Panel_PrintSize->move((parent->width() - Panel_PrintSize->width()) / 2, Panel_PrintSize->y());
    // The page count moves to the free corner beside the pick list.
    Label_Pages->move(parent->width() - Label_Pages->width() - 12, 16);
}

void TSI_PrintPrev_DLG_form::LoadSettings() {
    // On a later load the handlers are connected, and each setValue could call ObserveSettings.
    // The flag stops it there; otherwise it would copy controls not yet filled over the fields
    // just loaded.
    fPrintOptionsLoading = true;
    // The destructor clears the flag on every way out, an exception included. If the flag stayed
    // set, later changes by the user would be ignored.
    struct TClear {
        bool& flag;
        ~TClear() { flag = false; }
    } clear{fPrintOptionsLoading};
    TPrintOptions::LoadSettings();
    // A stored mode other than 0 (All) or 1 (Selected) leaves the list without a choice.
    ComboBox_PickMode->setCurrentIndex(PickMode < 2 ? PickMode : -1);
    Edit_Width->setValue(PrintWidth);
    Edit_Height->setValue(PrintHeight);
    UpDown_DPI->setValue(Dpi);
    Radiogroup_UnitLength->SetItemIndex(UnitLength);
    UpDown_Rows->setValue(NRows);
    UpDown_Cols->setValue(NCols);
    CheckBox_ShowFileName->setChecked(ShowName);
    CheckBox_ShowDate->setChecked(ShowDate);
    CheckBox_ShowSize->setChecked(ShowSize);
    CheckBox_DropShadow->setChecked(DropShadows);
}

void TSI_PrintPrev_DLG_form::ObserveSettings() {
    if (fPrintOptionsLoading) return;
    const int index = ComboBox_PickMode->currentIndex();
    // Without a choice the index is -1 and PickMode keeps its value; the unit below is treated the
    // same way.
    if (index >= 0 && index <= 2) PickMode = static_cast<uint8_t>(index);
    PrintWidth = Edit_Width->value();
    PrintHeight = Edit_Height->value();
    Dpi = UpDown_DPI->value();
    if (Radiogroup_UnitLength->ItemIndex() >= 0) UnitLength = static_cast<uint8_t>(Radiogroup_UnitLength->ItemIndex());
    // This call comes after width, height, DPI and unit have been stored, so that it finds the new
    // values.
    UpdateInches();
    // The comparison must come before the two assignments, or a change would never be seen.
    const bool gridChanged = UpDown_Rows->value() != NRows || UpDown_Cols->value() != NCols;
    NRows = UpDown_Rows->value();
    NCols = UpDown_Cols->value();
    ShowName = CheckBox_ShowFileName->isChecked();
    ShowDate = CheckBox_ShowDate->isChecked();
    ShowSize = CheckBox_ShowSize->isChecked();
    DropShadows = CheckBox_DropShadow->isChecked();
    if (gridChanged) UpdatePageCount();
}

void TSI_PrintPrev_DLG_form::UpdatePageCount() {
    if (!Browser) return;
    // The pages have to be prepared first; the count asked for next belongs to this grid and pick
    // mode.
    Browser->PreparePages(NRows, NCols, PickMode, 2);
    PageCount = Browser->PageCount();
    Label_Pages->setText(QString::fromUtf8("Total N° of Pages: ") + QString::number(PageCount));
    Label_Pages->adjustSize();
}

void TSI_PrintPrev_DLG_form::ComboBox_PickModeChange() {
    // This order matters: the new PickMode must be in its field before the pages are counted with
    // it.
    ObserveSettings();
    UpdatePageCount();
}

bool TSI_PrintPrev_DLG_form::Execute() {
    TValueQuery query;
    query.Form = "TSI_PrintPrev_DLG_form";
    query.Caption = "Print Options";
    query.Choices = {"All", "Selected"};
    query.ChoiceIndex = ComboBox_PickMode->currentIndex();
    // The answers are read back by position: 0 and 1 are the size, 2 the unit, 3 and 4 rows and
    // columns, 5 to 8 the check boxes. An entry added or moved here needs the same change in the
    // lines below.
    query.Values = {{"Width", 0.01, 100, 0.01, Edit_Width->value()},
                    {"Height", 0.01, 100, 0.01, Edit_Height->value()},
                    {"Unit Length", 0, 2, 1, static_cast<double>(Radiogroup_UnitLength->ItemIndex())},
                    {"Rows", 1, 50, 1, static_cast<double>(UpDown_Rows->value())},
                    {"Columns", 1, 50, 1, static_cast<double>(UpDown_Cols->value())},
                    {"Show Name", 0, 1, 1, static_cast<double>(CheckBox_ShowFileName->isChecked())},
                    {"Show Date", 0, 1, 1, static_cast<double>(CheckBox_ShowDate->isChecked())},
                    {"Show Size", 0, 1, 1, static_cast<double>(CheckBox_ShowSize->isChecked())},
                    {"Drop Shadow", 0, 1, 1, static_cast<double>(CheckBox_DropShadow->isChecked())}};
    // The program shows the form itself; its controls then already hold the answer.
    bool shown = false;
    // The callback notes that the form was really shown, which tells the two kinds of answer apart
    // afterwards.
    const auto showForm = [this, &shown](TValueQuery&) {
        shown = true;
        return exec() == QDialog::Accepted;
    };
    // False means the query was cancelled, and no answer is copied into the controls.
    if (!UserInterface().QueryValues(query, showForm)) return false;
    if (shown) return true;
    // A scripted answer goes through the controls, as the user's would.
    if (query.ChoiceIndex >= 0 && query.ChoiceIndex <= 1) ComboBox_PickMode->setCurrentIndex(query.ChoiceIndex);
    Edit_Width->setValue(query.Values[0].Value);
    Edit_Height->setValue(query.Values[1].Value);
    Radiogroup_UnitLength->SetItemIndex(static_cast<int32_t>(query.Values[2].Value));
    // Called directly, so the unit is stored whether or not SetItemIndex fires OnClick.
    ObserveSettings();
    // The spin box limits the answer to 1 to 50, so 80 becomes 50. If this changes the value, its
    // signal runs ObserveSettings, which stores it and counts the pages again.
    UpDown_Rows->setValue(static_cast<int>(query.Values[3].Value));
    UpDown_Cols->setValue(static_cast<int>(query.Values[4].Value));
    // For the check boxes, an answer other than 0 means ticked.
    CheckBox_ShowFileName->setChecked(query.Values[5].Value != 0);
    CheckBox_ShowDate->setChecked(query.Values[6].Value != 0);
    CheckBox_ShowSize->setChecked(query.Values[7].Value != 0);
    CheckBox_DropShadow->setChecked(query.Values[8].Value != 0);
    return true;
}
