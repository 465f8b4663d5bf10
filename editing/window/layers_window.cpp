/*
 * Shows the image layers and text layers of the document in a floating palette and writes the
 * user's changes back to the layer tables. RefreshFromTables copies tables to controls, the Store
 * methods copy controls to tables, and fFilling keeps the first direction from triggering the
 * second. List rows and layer numbers are tied together: an image row equals its layer number
 * because row 0 is the background, while text row r is layer r + 1. Text typed in the grid reaches
 * its layer through a timer and forms one undo step, and a size change locks the lists until it is
 * applied or dropped.
 */
#include "editing/window/layers_window.h"

#include "commands/window/alpha_editor_form.h"
#include "editing/window/up_down.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QPalette>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/layer_groups.h"
#include "editing/layers_panel.h"
#include "editing/text_layers.h"
#include "editing/tools.h"
#include "editing/window/canvas_tool_state.h"
#include "editing/window/zv_check_list_box.h"
#include "effects/pixel_access.h"
#include "platform/arith.h"
#include "platform/ui.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "editing/window/layers_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/value_queries.h"

// A QPointer becomes null by itself when the window is deleted, so the destructor does not reset
// it.
QPointer<TForm22> Form22;

namespace {

// The blend modes in the order of their numbers.
const char* const kBlendModeItems[] = {
    "Normal", "Average", "Difference", "Multiply", "Screen", "Overlay", "C.Overlay", "Hue", "Hue&Sat.",
    "HardLight", "SoftLight", "Dodge", "Burn", "Boost", "Reflect", "Glow", "Heat", "Freeze", "Stamp",
    "Additive", "Darker", "Lighter", "Colorize1", "Colorize2", "Colorize3"};

QToolButton* NewButton(QWidget* parent, const char* name, const char* text, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

// Red sits in the low byte and blue in the third: 0xFF8000 gives red 0, green 128, blue 255.
QColor ToQColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// ---- the size up-downs ----

TResizeUpDown::TResizeUpDown(TForm22* form, QWidget* parent) : QSpinBox(parent), fForm(form) {
    setRange(1, 30000);
    setValue(1);
    // Typing is off, so the user changes a size by stepping, and stepBy chooses how large a step
    // is.
    lineEdit()->setReadOnly(true);
}

// The increment is worked out again at each step from the current value and the value at the mouse
// press. It must be set before the base call, which multiplies steps by it.
void TResizeUpDown::stepBy(int steps) {
    setSingleStep(ResizeStepIncrement(value(), StartPosition));
    QSpinBox::stepBy(steps);
}

void TResizeUpDown::mousePressEvent(QMouseEvent* event) {
    // Runs before the base class because the base press already makes the first step:
    // StartPosition has to hold the size from before it.
    fForm->UpDown_LayerwidthMouseDown(this);
    QSpinBox::mousePressEvent(event);
}

void TResizeUpDown::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first so that its auto-repeat has stopped and the value is final when
    // the form previews the new size.
    QSpinBox::mouseReleaseEvent(event);
    fForm->UpDown_LayerwidthMouseUp(this);
}

// ---- the text cell editor ----

TTextCellDelegate::TTextCellDelegate(TForm22* form) : QStyledItemDelegate(form), fForm(form) {}

// Opens an editor for the text column only; font and colour are chosen in dialogs by
// Grid_TextLayersClick. The method also starts the form's editing state, and the destroyed handler
// below ends it.
QWidget* TTextCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    if (index.column() != 0) return nullptr;
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Captures the text layers before the first keystroke, so that undo goes back to the state
    // before the whole edit.
    fForm->Grid_TextLayersGetEditText(index.row());
    fForm->fCellEditor = editor;
    fForm->fEditorRow = index.row();
    // textEdited reports the user's typing but not setText, so filling the editor with the cell's
    // text does not count as a change.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        connect(line, &QLineEdit::textEdited, fForm,
                [form = fForm](const QString& text) { form->Grid_TextLayersSetEditText(text.toStdString()); });
    // However the editor goes (Enter, Escape, another cell, the window losing the focus),
    // the editing state ends with it, and the layer holds what the cell then shows.
    connect(editor, &QObject::destroyed, fForm, [form = fForm, row = index.row()] {
        // Cleared first, because StoreTextLayerFromPanel below would otherwise take
        // CommittedCellText instead of the text shown in the cell.
        form->fCellEditor = nullptr;
        form->fEditorRow = -1;
        form->Timer_Writing->stop();
        EditingTextLayerCell = false;
        const QTableWidgetItem* cell = form->Grid_TextLayers->item(row, 0);
        // The two differ when the timer had stored part of an edit that was then cancelled. With
        // "Hi" in the cell and "Hello" already stored, Escape leaves "Hi" in the cell, and the
        // layer is set back to it. The row test covers a layer removed in the meantime.
        if (cell && row < TextLayerCount && cell->text().toStdString() != TextLayerText[row + 1]) {
            // StoreTextLayerFromPanel works on the grid's current row, which may have moved to
            // another cell by now.
            form->Grid_TextLayers->setCurrentCell(row, 0);
            form->StoreTextLayerFromPanel();
        }
        // StoreTextLayerFromPanel takes no steps of its own while fCellEditBefore is set; this one
        // step stands for the whole edit. The exchange empties the member, so later changes record
        // their own steps again.
        if (form->fCellEditBefore) SaveTextLayersStep(*std::exchange(form->fCellEditBefore, std::nullopt));
    });
    return editor;
}

void TTextCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QStyledItemDelegate::setModelData(editor, model, index);
    // The base call has put the text into the cell; this passes the same text to the pending
    // state, as typing does.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) fForm->Grid_TextLayersSetEditText(line->text().toStdString());
}

// ---- the window ----

TForm22::TForm22(TMainWindowHub* owner)
    : TPaletteWindow(TFloatingWindowKind::Layers, owner->Form(), 236, 420), fMain(owner) {
    Form22 = this;
    auto* layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(2, 2, 2, 2);
    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);
    // The order matters: the texts page derives its font from ListBox1, which the images page
    // creates, and RefreshFromTables at the end touches controls of both pages.
    BuildImagesPage();
    BuildTextsPage();
    BuildMenus();
    Timer_LayerResizing = new QTimer(this);
    Timer_LayerResizing->setObjectName("Timer_LayerResizing");
    Timer_LayerResizing->setInterval(350);
    connect(Timer_LayerResizing, &QTimer::timeout, this, &TForm22::Timer_LayerResizingTimer);
    Timer_Writing = new QTimer(this);
    Timer_Writing->setObjectName("Timer_Writing");
    Timer_Writing->setInterval(1000);
    connect(Timer_Writing, &QTimer::timeout, this, &TForm22::Timer_WritingTimer);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        // The flag is set before the label and the canvas are refreshed, so that both see the page
        // now shown. Page 0 is Images, page 1 is Texts.
        TextLayersPageShown = page == 1;
        fMain->LayersArea().UpdateLayerLabel();
        if (PictureLoaded) fMain->CanvasView().RedrawCanvas(false, true);
    });
    PrepareCaption(true);
    // The grid has its width only once its page is laid out, which a hidden page may not be
    // until shown: the columns follow every size it takes.
    Grid_TextLayers->viewport()->installEventFilter(this);
    SizeTextColumns();
    RefreshFromTables();
}

TForm22::~TForm22() {
    // The editing state belongs to the grid's editor, which goes with the window; its
    // handlers must not reach this half-destroyed window.
    if (fCellEditor) disconnect(fCellEditor, nullptr, this, nullptr);
    EditingTextLayerCell = false;
}

// Builds the page from top to bottom and connects the signals last. The handlers that write to the
// tables test fFilling, since setting a position box or the slider from code emits the same signal
// as the user's hand.
void TForm22::BuildImagesPage() {
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, " Images");
    auto* page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(2, 2, 2, 2);
    page->setSpacing(2);

    Panel9 = new QWidget(TabSheet1);
    Panel9->setObjectName("Panel9");
    auto* top = new QHBoxLayout(Panel9);
    top->setContentsMargins(0, 0, 0, 0);
    ListBox1 = new TZVCheckListBox(Panel9);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(ListBox1, 1);
    Panel3 = new QWidget(Panel9);
    Panel3->setObjectName("Panel3");
    Panel3->setFixedSize(104, 84);
    Bevel2 = new QFrame(Panel3);
    Bevel2->setObjectName("Bevel2");
    Bevel2->setFrameShape(QFrame::Box);
    Bevel2->setGeometry(2, 2, kThumbnailBoxWidth, kThumbnailBoxHeight);
    Image1 = new QLabel(Panel3);
    Image1->setObjectName("Image1");
    top->addWidget(Panel3, 0, Qt::AlignTop);
    page->addWidget(Panel9, 1);

    auto* amountRow = new QHBoxLayout;
    EditAlphaButton = NewButton(TabSheet1, "EditAlphaButton", "α", "Enable/Disable Alpha Channel Editing");
    EditAlphaButton->setCheckable(true);
    amountRow->addWidget(EditAlphaButton);
    Slider_LayerAmount = new QSlider(Qt::Horizontal, TabSheet1);
    Slider_LayerAmount->setObjectName("Slider_LayerAmount");
    Slider_LayerAmount->setRange(0, 100);
    Slider_LayerAmount->setValue(100);
    amountRow->addWidget(Slider_LayerAmount, 1);
    page->addLayout(amountRow);

    Panel_ImageLayerBlend = new QWidget(TabSheet1);
    Panel_ImageLayerBlend->setObjectName("Panel_ImageLayerBlend");
    auto* blend = new QHBoxLayout(Panel_ImageLayerBlend);
    blend->setContentsMargins(0, 0, 0, 0);
    ComboBox2 = new QComboBox(Panel_ImageLayerBlend);
    ComboBox2->setObjectName("ComboBox2");
    for (const char* item : kBlendModeItems) ComboBox2->addItem(item);
    ComboBox2->setMaxVisibleItems(18);
    blend->addWidget(new QLabel("Blend:", Panel_ImageLayerBlend));
    blend->addWidget(ComboBox2, 1);
    page->addWidget(Panel_ImageLayerBlend);

    Panel_ImageLayerInfo = new QWidget(TabSheet1);
    Panel_ImageLayerInfo->setObjectName("Panel_ImageLayerInfo");
    auto* info = new QGridLayout(Panel_ImageLayerInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(2);
    UpDown1 = NewUpDown(Panel_ImageLayerInfo, "UpDown1", -10000, 10000, 0);
    UpDown2 = NewUpDown(Panel_ImageLayerInfo, "UpDown2", -10000, 10000, 0);
    // The size boxes have no valueChanged connection. Their mouse press and release drive the
    // resize, so holding an arrow previews once, on release, and not at each step.
    UpDown_Layerwidth = new TResizeUpDown(this, Panel_ImageLayerInfo);
    UpDown_Layerwidth->setObjectName("UpDown_Layerwidth");
    UpDown_LayerHeight = new TResizeUpDown(this, Panel_ImageLayerInfo);
    UpDown_LayerHeight->setObjectName("UpDown_LayerHeight");
    CheckBox_PreserveLayerRatio = new QCheckBox("Ratio", Panel_ImageLayerInfo);
    CheckBox_PreserveLayerRatio->setObjectName("CheckBox_PreserveLayerRatio");
    CheckBox_PreserveLayerRatio->setToolTip("Preserve Aspect Ratio");
    CheckBox_PreserveLayerRatio->setChecked(true);
    info->addWidget(new QLabel("X", Panel_ImageLayerInfo), 0, 0);
    info->addWidget(UpDown1, 0, 1);
    info->addWidget(new QLabel("Y", Panel_ImageLayerInfo), 0, 2);
    info->addWidget(UpDown2, 0, 3);
    info->addWidget(new QLabel("W", Panel_ImageLayerInfo), 1, 0);
    info->addWidget(UpDown_Layerwidth, 1, 1);
    info->addWidget(new QLabel("H", Panel_ImageLayerInfo), 1, 2);
    info->addWidget(UpDown_LayerHeight, 1, 3);
    info->addWidget(CheckBox_PreserveLayerRatio, 2, 0, 1, 2);
    button_applyresize = new QPushButton("Apply", Panel_ImageLayerInfo);
    button_applyresize->setObjectName("button_applyresize");
    button_applyresize->setToolTip("Apply the new size");
    // Stays hidden until UpDown_LayerwidthMouseUp has a previewed size to apply.
    button_applyresize->hide();
    SetApplyResizeColor(QColor(0, 0, 128));
    info->addWidget(button_applyresize, 2, 2, 1, 2);
    page->addWidget(Panel_ImageLayerInfo);

    Panel_ImageLayerCmds = new QWidget(TabSheet1);
    Panel_ImageLayerCmds->setObjectName("Panel_ImageLayerCmds");
    auto* cmds = new QHBoxLayout(Panel_ImageLayerCmds);
    cmds->setContentsMargins(0, 0, 0, 0);
    SpeedButton5 = NewButton(Panel_ImageLayerCmds, "SpeedButton5", "▲", "Move current layer up");
    SpeedButton6 = NewButton(Panel_ImageLayerCmds, "SpeedButton6", "▼", "Move current layer down");
    SpeedButton2 = NewButton(Panel_ImageLayerCmds, "SpeedButton2", "Merge", "Merge current Image Layer with Background");
    SpeedButton1 = NewButton(Panel_ImageLayerCmds, "SpeedButton1", "Delete", "Delete current Image Layer");
    for (QToolButton* b : {SpeedButton5, SpeedButton6, SpeedButton2, SpeedButton1}) cmds->addWidget(b);
    cmds->addStretch();
    page->addWidget(Panel_ImageLayerCmds);

    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (fFilling) return;
        const int row = ListBox1->row(item);
        // One signal reports both a click on the check box and a click on the name. If the box no
        // longer agrees with the table, the check was toggled: layer 2 visible but now unchecked
        // gives false != true. Row 0 has no table entry to compare with and counts as visible.
        const bool checkChanged = (item->checkState() == Qt::Checked) != (row == 0 || LayerVisible[row]);
        if (checkChanged)
            ListBox1ClickCheck(row);
        else
            ListBox1Click();
    });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { RenameLayer1Click(); });
    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1Popup();
        PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at));
    });
    for (QSpinBox* box : {UpDown1, UpDown2}) {
        connect(box, &QSpinBox::valueChanged, this, [this] {
            if (!fFilling) StoreImageLayerFromPanel();
        });
    }
    connect(Slider_LayerAmount, &QSlider::valueChanged, this, [this](int value) {
        // The tooltip follows the value even while the panel is being filled; storing does not.
        Slider_LayerAmount->setToolTip(QString::number(value));
        if (!fFilling) StoreImageLayerFromPanel();
    });
    // activated fires on the user's choice and not on setCurrentIndex, which ShowImageLayerValues
    // calls when another layer is shown.
    connect(ComboBox2, &QComboBox::activated, this, [this] {
        if (!fFilling) StoreImageLayerFromPanel();
    });
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm22::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm22::SpeedButton6Click);
    // Merge and Delete run the handlers of the layers area, as the context menu does. The main
    // form is the connection's context object, so the connection ends when that form goes.
    QObject::connect(SpeedButton2, &QToolButton::clicked, fMain->Form(),
                     std::bind_front(&TLayersArea::MergewithBackground1Click, &LayersArea()));
    QObject::connect(SpeedButton1, &QToolButton::clicked, fMain->Form(),
                     std::bind_front(&TLayersArea::Delete1Click, &LayersArea()));
    connect(EditAlphaButton, &QToolButton::clicked, this, &TForm22::EditAlphaButtonClick);
    QObject::connect(button_applyresize, &QPushButton::clicked, fMain->Form(),
                     std::bind_front(&TEditingArea::ApplyPendingLayerResize, &EditingArea()));
}

// The page pairs a narrow list of check boxes with the grid: a row of one stands for the same text
// layer as that row of the other. SyncTextLayerChecks keeps their rows, heights and scroll
// positions equal.
void TForm22::BuildTextsPage() {
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName("TabSheet2");
    PageControl1->addTab(TabSheet2, " Texts");
    auto* page = new QVBoxLayout(TabSheet2);
    page->setContentsMargins(2, 2, 2, 2);
    page->setSpacing(2);

    auto* lists = new QHBoxLayout;
    lists->setSpacing(0);
    CheckListBox1 = new TZVCheckListBox(TabSheet2);
    CheckListBox1->setObjectName("CheckListBox1");
    CheckListBox1->setFixedWidth(22);
    CheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid_TextLayers = new QTableWidget(0, 3, TabSheet2);
    Grid_TextLayers->setObjectName("Grid_TextLayers");
    Grid_TextLayers->horizontalHeader()->hide();
    Grid_TextLayers->verticalHeader()->hide();
    Grid_TextLayers->verticalHeader()->setDefaultSectionSize(20);
    // With the bar permanently present the viewport width, from which SizeTextColumns derives the
    // columns, does not change when rows begin to overflow.
    Grid_TextLayers->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Grid_TextLayers->setToolTip("Click on the cells to change text properties");
    Grid_TextLayers->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers cover the whole grid; the cell flags set in FillTextGrid and the delegate's
    // column test limit editing to the text column.
    Grid_TextLayers->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                     QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    Grid_TextLayers->setItemDelegate(new TTextCellDelegate(this));
    Grid_TextLayers->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont small = Grid_TextLayers->font();
    // pointSize() is -1 for a font sized in pixels, and setPointSize needs a value above 0. The
    // test leaves the font alone in such cases.
    if (ListBox1->font().pointSize() > 1) small.setPointSize(ListBox1->font().pointSize() - 1);
    Grid_TextLayers->setFont(small);
    lists->addWidget(CheckListBox1);
    lists->addWidget(Grid_TextLayers, 1);
    page->addLayout(lists, 1);

    Panel_TextLayerInfo = new QWidget(TabSheet2);
    Panel_TextLayerInfo->setObjectName("Panel_TextLayerInfo");
    // Off until a row is clicked: Grid_TextLayersClick enables this panel and the command row once
    // a text layer has been chosen.
    Panel_TextLayerInfo->setEnabled(false);
    auto* info = new QGridLayout(Panel_TextLayerInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(2);
    UpDown7 = NewUpDown(Panel_TextLayerInfo, "UpDown7", -10000, 10000, 0);
    UpDown8 = NewUpDown(Panel_TextLayerInfo, "UpDown8", -10000, 10000, 0);
    UpDown9 = NewUpDown(Panel_TextLayerInfo, "UpDown9", 0, 100, 100);
    UpDown9->setSuffix(" %");
    UpDown4 = NewUpDown(Panel_TextLayerInfo, "UpDown4", 0, 3000, 1);
    UpDown10 = NewUpDown(Panel_TextLayerInfo, "UpDown10", 1, 3000, 1);
    UpDown11 = NewUpDown(Panel_TextLayerInfo, "UpDown11", -180, 180, 0);
    const std::pair<const char*, QSpinBox*> cells[] = {{"X", UpDown7},     {"Y", UpDown8},     {"Amount", UpDown9},
                                                       {"Width", UpDown4}, {"Height", UpDown10}, {"Angle", UpDown11}};
    for (int i = 0; i < 6; ++i) {
        // A typed number counts when it is complete (Enter or leaving the box): "400" is
        // one change of the layer, not three.
        cells[i].second->setKeyboardTracking(false);
        // Two label and box pairs go on a row. Index 3, "Width", lands in row 3 / 2 = 1, with its
        // label in column 2 and its box in column 3.
        info->addWidget(new QLabel(cells[i].first, Panel_TextLayerInfo), i / 2, 2 * (i % 2));
        info->addWidget(cells[i].second, i / 2, 2 * (i % 2) + 1);
        connect(cells[i].second, &QSpinBox::valueChanged, this, [this] {
            if (!fFilling) StoreTextLayerFromPanel();
        });
    }
    page->addWidget(Panel_TextLayerInfo);

    Panel_TextLayerCmds = new QWidget(TabSheet2);
    Panel_TextLayerCmds->setObjectName("Panel_TextLayerCmds");
    Panel_TextLayerCmds->setEnabled(false);
    auto* cmds = new QHBoxLayout(Panel_TextLayerCmds);
    cmds->setContentsMargins(0, 0, 0, 0);
    SpeedButton7 = NewButton(Panel_TextLayerCmds, "SpeedButton7", "▲", "Move current layer up");
    SpeedButton8 = NewButton(Panel_TextLayerCmds, "SpeedButton8", "▼", "Move current layer down");
    SpeedButton12 = NewButton(Panel_TextLayerCmds, "SpeedButton12", "To Image",
                              "Create an Image Layer from current Text Layer");
    SpeedButton10 = NewButton(Panel_TextLayerCmds, "SpeedButton10", "Merge",
                              "Merge current Text Layer with the current Image Layer");
    SpeedButton9 = NewButton(Panel_TextLayerCmds, "SpeedButton9", "Delete", "Delete current Text Layer");
    for (QToolButton* b : {SpeedButton7, SpeedButton8, SpeedButton12, SpeedButton10, SpeedButton9}) cmds->addWidget(b);
    cmds->addStretch();
    page->addWidget(Panel_TextLayerCmds);

    connect(Grid_TextLayers, &QTableWidget::cellClicked, this, [this] { Grid_TextLayersClick(); });
    // The link runs from the grid to the check list, so the check boxes stay beside their texts
    // while the grid scrolls.
    connect(Grid_TextLayers->verticalScrollBar(), &QScrollBar::valueChanged, CheckListBox1->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(CheckListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (fFilling) return;
        const int row = CheckListBox1->row(item);
        // The clicked row becomes current first, because StoreTextLayerFromPanel reads the row to
        // store from the grid.
        Grid_TextLayers->setCurrentCell(row, 0);
        // A click beside the box leaves the check equal to the table, and nothing is stored. Row 0
        // of the list is text layer 1, hence row + 1.
        if ((item->checkState() == Qt::Checked) != TextLayerVisible[row + 1]) StoreTextLayerFromPanel();
    });
    connect(Grid_TextLayers, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu2Popup();
        PopupMenu2->popup(Grid_TextLayers->viewport()->mapToGlobal(at));
    });
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm22::SpeedButton7Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TForm22::SpeedButton8Click);
    QObject::connect(SpeedButton9, &QToolButton::clicked, fMain->Form(),
                     std::bind_front(&TLayersArea::Delete2Click, &LayersArea()));
    QObject::connect(SpeedButton12, &QToolButton::clicked, fMain->Form(),
                     std::bind_front(&TLayersArea::ConverttoImageLayer1Click, &LayersArea()));
    QObject::connect(SpeedButton10, &QToolButton::clicked, fMain->Form(),
                     std::bind_front(&TLayersArea::MergewithcurrentImageLayer1Click, &LayersArea()));
}

// Creates the two context menus. The object names given here are the keys by which PopupMenu1Popup
// finds its items, so a renamed item must be renamed there too.
void TForm22::BuildMenus() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    auto item = [this](QMenu* menu, const char* caption, const char* name, auto handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        // Decided at compile time from the handler's type: for a null handler the connect call in
        // the other branch is not compiled at all.
        if constexpr (std::is_same_v<decltype(handler), std::nullptr_t>)
            action->setEnabled(false);  // its command is not in the editor yet
        else
            QObject::connect(action, &QAction::triggered, this, handler);
        // The popup methods read this property and leave items without a command disabled,
        // whatever the layers would allow.
        action->setProperty("ztConnected", !std::is_same_v<decltype(handler), std::nullptr_t>);
        return action;
    };
    // A local copy lets the lambdas capture the pointer by value without also capturing the
    // window.
    TMainWindowHub* m = fMain;
    QMenu* create = PopupMenu1->addMenu("Create New Layer");
    create->setObjectName("CreateNewLayer1");
    item(create, "New Blank Layer..  (CTRL+L)", "CreateNewBlankLayer1", [m] { m->LayersArea().BlankLayer1Click(); });
    item(create, "New from Current Object (CTRL+V)", "CreateNewLayerfromcurrentObject1",
         [m] { m->LayersArea().FromCurrentObject1Click(); });
    item(create, "New Background Copy", "NewcopyingtheBackground1", [m] { m->LayersArea().FromBackground1Click(); });
    item(create, "New from Current Text Layer", "NewfromCurrentTextLayer1",
         [m] { m->LayersArea().FromCurrentTextLayer1Click(); });
    item(create, "New from any File..", "CreateNewLayerfromanyfile1", [m] { m->LayersArea().FromFile1Click(); });
    item(create, "New from Picture Frame file..", "CreateNewLayerfromFramefile1",
         [m] { m->LayersArea().FromZarvoFramefile1Click(); });
    item(create, "New from 32 bit PNG file..", "CreateNewLayerfromPNG32bit",
         [m] { m->LayersArea().From32bitPNGwithalphachannel1Click(); });
    item(PopupMenu1, "Rename..", "RenameLayer1", [this] { RenameLayer1Click(); });
    item(PopupMenu1, "Bring to Front", "BringtoFront1", [m] { m->LayersArea().BringtoFront1Click(); });
    item(PopupMenu1, "Send to Back", "SendtoBack1", [m] { m->LayersArea().SendtoBack1Click(); });
    QMenu* position = PopupMenu1->addMenu("Position");
    position->setObjectName("Position1");
    // The Layer menu's handlers: the same commands, whichever menu the click came from.
    const std::pair<const char*, void (TLayersArea::*)()> positions[] = {
        {"Center Horizontally", &TLayersArea::CenterHorizontally1Click},
        {"Center Vertically", &TLayersArea::CenterVertically1Click},
        {"Center", &TLayersArea::AlignCenter1Click},
        {"Align to Left", &TLayersArea::AlignLeft1Click},
        {"Align to Right", &TLayersArea::AlignRight1Click},
        {"Align to Top", &TLayersArea::AlignTop1Click},
        {"Align to Bottom", &TLayersArea::AlignBottom1Click}};
    for (const auto& [caption, handler] : positions) Hub().ConnectHandler(position->addAction(caption), handler);
    QMenu* group = PopupMenu1->addMenu("Group Position");
    group->setObjectName("GroupPosition1");
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(kGroupArrangements)); ++k) {
        QAction* arrange = group->addAction(kGroupArrangements[k].Caption);
        // The handler is shared by the whole submenu and learns the chosen arrangement from the
        // sender's Tag. It is the entry's index in kGroupArrangements, so the order of that table
        // sets the numbers.
        arrange->setProperty("Tag", k);
        Hub().ConnectHandler(arrange, &TLayersArea::Group_AligntotheLeft1Click);
    }
    item(PopupMenu1, "Merge with Background", "MergeCurrentLayerwithBackground1",
         [m] { m->LayersArea().MergewithBackground1Click(); });
    item(PopupMenu1, "Duplicate", "Duplicatelayer1", [m] { m->LayersArea().Duplicate1Click(); });
    item(PopupMenu1, "Copy to Object", "copytoobject2", [m] { m->LayersArea().CopytoObject1Click(); });
    item(PopupMenu1, "Delete", "DeleteLayer1", [m] { m->LayersArea().Delete1Click(); });
    item(PopupMenu1, "Define a Group ...", "GroupLayers1", [m] { m->LayersArea().grouplayers1Click(); });
    item(PopupMenu1, "Alpha Channel Editor..", "AlphaChannelEditor1", [this] { AlphaChannelEditor1Click(); });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    item(PopupMenu2, "Bring to Front", "BringtoFront2", [m] { m->LayersArea().BringtoFront2Click(); });
    item(PopupMenu2, "Send to Back", "SendtoBack2", [m] { m->LayersArea().SendtoBack2Click(); });
    item(PopupMenu2, "Duplicate", "Duplicate1", [m] { m->LayersArea().Duplicate2Click(); });
    item(PopupMenu2, "Convert to Image Layer", "ConverttoImageLayer1",
         [m] { m->LayersArea().ConverttoImageLayer1Click(); });
    item(PopupMenu2, "Merge With Current Image Layer", "MergeWithCurrentImageLayer1",
         [m] { m->LayersArea().MergewithcurrentImageLayer1Click(); });
    item(PopupMenu2, "Delete", "Delete1", [m] { m->LayersArea().Delete2Click(); });
}

// ---- showing the tables ----

void TForm22::RefreshFromTables() {
    // Rebuilding the list must not run the handlers that write back to the tables, which would
    // store half-filled controls into a layer.
    fFilling = true;
    ListBox1->clear();
    // The background takes row 0, which makes the row of an image layer equal to its number.
    ListBox1->AddChecked("Background", true);
    for (int32_t i = 1; i <= LayerCount; ++i) ListBox1->AddChecked(QString::fromStdString(LayerNames[i]), LayerVisible[i]);
    // A stale number still selects an existing row: CurrentLayer 5 with three layers selects row
    // 3, and a negative one selects the background.
    ListBox1->setCurrentRow(std::clamp(CurrentLayer, 0, LayerCount));
    // fFilling is a plain flag, not a counter. The methods called next raise and lower it
    // themselves, so code after them cannot count on it still being raised.
    fFilling = false;
    ShowImageLayerValues();
    FillTextGrid();
    // Loading a thumbnail for a hidden window would be wasted; showEvent draws it when the window
    // appears.
    if (isVisible()) ShowLayerPreview(CurrentLayer);
}

// Shows the values of the current image layer, or hides the controls when the background is
// current, since the background has no entry to edit.
void TForm22::ShowImageLayerValues() {
    fFilling = true;
    const int32_t i = CurrentLayer;
    if (i >= 1 && i <= LayerCount) {
        UpDown1->setValue(LayerX[i]);
        UpDown2->setValue(LayerY[i]);
        // The table keeps transparency while the slider shows its opposite: a transparency of 30
        // is shown as 70. StoreImageLayerFromPanel turns it back.
        Slider_LayerAmount->setValue(100 - LayerTransparency[i]);
        // A number outside the list, such as one read from elsewhere, selects the nearest item
        // instead of leaving the box without a choice.
        ComboBox2->setCurrentIndex(std::clamp(LayerBlendMode[i], 0, ComboBox2->count() - 1));
        int32_t w = LayerWidth[i], h = LayerHeight[i];
        GetLayerBitmapSize(i, w, h);
        UpDown_Layerwidth->setValue(w);
        UpDown_LayerHeight->setValue(h);
        EnableImageLayerControls();
    } else {
        DisableImageLayerControls();
    }
    fFilling = false;
}

// Layer 0 is the background and has a plain thumbnail. An image layer gives a double-width picture
// with the colours on the left and the transparency on the right, parted by a line.
void TForm22::ShowLayerPreview(int32_t layer) {
    TBitmap preview;
    try {
        LoadLayerThumbnail(true, layer, preview, Bevel2->height(), Bevel2->width());
    } catch (const std::exception&) {
        Image1->clear();  // a layer whose file cannot be read shows no preview
        return;
    }
    ConvertPixelFormat(preview, pf24bit);
    QImage image = PaletteImage(preview);
    if (!image.isNull() && layer > 0) {
        // The colour half and the transparency half of the double-width preview.
        QPainter painter(&image);
        // Width 0 is Qt's cosmetic pen, a line one pixel wide at any scale.
        painter.setPen(QPen(palette().color(QPalette::Button), 0));
        painter.drawLine(image.width() / 2, 0, image.width() / 2, image.height());
    }
    Image1->setPixmap(QPixmap::fromImage(image));
    Image1->resize(image.size());
    // Centres the picture in the panel: at a panel width of 104, an image 80 wide starts at x =
    // 12.
    Image1->move((Panel3->width() - image.width()) / 2, (Panel3->height() - image.height()) / 2);
}

// Existing items are reused and rows are added or dropped to match the number of text layers. The
// checks and value boxes are refreshed afterwards, so a caller needs this one call after text
// layers have moved.
void TForm22::FillTextGrid() {
    fFilling = true;
    Grid_TextLayers->setRowCount(TextLayerCount);
    for (int32_t r = 0; r < TextLayerCount; ++r) {
        const int32_t t = r + 1;
        // Creates the item on first use and returns it, so the caller can go on to set its flags
        // or background.
        const auto cell = [this, r](int column, const std::string& text) {
            QTableWidgetItem* item = Grid_TextLayers->item(r, column);
            if (!item) Grid_TextLayers->setItem(r, column, item = new QTableWidgetItem);
            item->setText(QString::fromStdString(text));
            return item;
        };
        cell(0, TextLayerText[t]);
        // Leaving out ItemIsEditable stops typing in the font cell; a click on it opens the font
        // dialog instead.
        cell(1, TextLayerFontName[t])->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        QTableWidgetItem* colour = cell(2, "T");
        colour->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        colour->setBackground(ToQColor(TextLayerColor[t]));
    }
    // Out-of-range numbers, such as 0 for no text layer, leave the grid's selection as it is.
    if (CurrentTextLayer >= 1 && CurrentTextLayer <= TextLayerCount) Grid_TextLayers->setCurrentCell(CurrentTextLayer - 1, 0);
    fFilling = false;
    // The flag is lowered first because both methods below raise and lower it on their own.
    SyncTextLayerChecks();
    ShowTextLayerValues();
}

void TForm22::SyncTextLayerChecks() {
    fFilling = true;
    // The rows are rebuilt only when their number changed; otherwise the existing boxes are just
    // set to the table's visibility.
    if (CheckListBox1->count() != TextLayerCount) {
        CheckListBox1->clear();
        for (int32_t r = 0; r < TextLayerCount; ++r) CheckListBox1->AddChecked("", false);
    }
    for (int32_t r = 0; r < TextLayerCount; ++r) {
        CheckListBox1->SetChecked(r, TextLayerVisible[r + 1]);
        // The height follows the grid's row, without which the check boxes would drift away from
        // their texts further down the list.
        if (QListWidgetItem* item = CheckListBox1->item(r)) item->setSizeHint(QSize(20, Grid_TextLayers->rowHeight(r)));
    }
    CheckListBox1->verticalScrollBar()->setValue(Grid_TextLayers->verticalScrollBar()->value());
    fFilling = false;
}

void TForm22::ShowTextLayerValues() {
    const int32_t t = CurrentTextLayer;
    // Leaves before fFilling is raised, so this early return cannot leave the flag standing.
    if (t < 1 || t > TextLayerCount) return;
    fFilling = true;
    UpDown10->setValue(TextLayerFontHeight[t]);
    UpDown4->setValue(TextLayerFontWidth[t]);
    UpDown7->setValue(TextLayerX[t]);
    UpDown8->setValue(TextLayerY[t]);
    UpDown9->setValue(100 - TextLayerTransparency[t]);
    UpDown11->setValue(TextLayerAngle[t]);
    fFilling = false;
}

void TForm22::DisableImageLayerControls() {
    for (QWidget* w : std::initializer_list<QWidget*>{Panel_ImageLayerInfo, Panel_ImageLayerCmds, Slider_LayerAmount,
                                                      Panel_ImageLayerBlend}) {
        w->setEnabled(false);
        w->setVisible(false);
    }
}

void TForm22::EnableImageLayerControls() {
    for (QWidget* w : std::initializer_list<QWidget*>{Panel_ImageLayerInfo, Panel_ImageLayerCmds, Slider_LayerAmount,
                                                      Panel_ImageLayerBlend}) {
        // While a resize is pending the command buttons stay off, since moving, merging or
        // deleting the layer would pull it from under the resize. The other panels are enabled
        // either way.
        w->setEnabled(LayerResizePending == 0 || w != Panel_ImageLayerCmds);
        w->setVisible(true);
    }
}

// ---- storing ----

void TForm22::CommitLayerChange() {
    // Has to precede the redraw, which should work from the changed tables and not from layers
    // composed earlier.
    SetLayerCacheState(false, -2, -2);
    if (PictureLoaded) fMain->CanvasView().RedrawCanvas(false, false);
}

// Writes the whole panel to the selected layer, whichever control changed. The controls must
// therefore already show that layer's values, which is why filling them is guarded by fFilling.
void TForm22::StoreImageLayerFromPanel() {
    const int32_t i = ListBox1->currentRow();
    // A list with one row holds just the background, and row 0 is the background in a longer list;
    // neither has values to store. The upper bound rejects a row the tables no longer have.
    if (ListBox1->count() < 2 || i < 1 || i > LayerCount) return;
    LayerX[i] = UpDown1->value();
    LayerY[i] = UpDown2->value();
    LayerTransparency[i] = 100 - Slider_LayerAmount->value();
    LayerVisible[i] = ListBox1->Checked(i);
    // A box without a choice reports -1, which is stored as mode 0, "Normal".
    LayerBlendMode[i] = std::max(0, ComboBox2->currentIndex());
    // These change only how the layers are laid over each other: the view may show them at
    // its own scale first.
    SetLayerCacheState(false, -2, -2);
    if (PictureLoaded) fMain->CanvasView().RedrawCanvasLive();
}

// Gathers the text page into one record and lets the table function of the same name apply it. It
// is the shared path for the value boxes, the visibility checks, the typing timer and the end of a
// cell edit.
void TForm22::StoreTextLayerFromPanel() {
    const int row = Grid_TextLayers->currentRow();
    if (row < 0 || row >= TextLayerCount) return;
    TTextLayerPanel panel;
    panel.Row = row;
    panel.X = UpDown7->value();
    panel.Y = UpDown8->value();
    panel.Amount = UpDown9->value();
    panel.Visible = CheckListBox1->Checked(row);
    panel.FontHeight = UpDown10->value();
    panel.FontWidth = UpDown4->value();
    panel.Angle = UpDown11->value();
    // While the cell is edited, the text committed from its editor is the cell's text.
    const QTableWidgetItem* cell = Grid_TextLayers->item(row, 0);
    panel.Text = fCellEditor && fEditorRow == row ? CommittedCellText
                                                  : (cell ? cell->text().toStdString() : std::string());
    // Must be captured before the call below alters the tables, or the undo step would hold the
    // new state.
    const TTextLayersState before = TakeTextLayersState();
    // The leading colons select the free function; without them the name would mean this method,
    // which takes no argument.
    if (::StoreTextLayerFromPanel(panel)) CommitLayerChange();
    // While a cell is edited, the step is taken when its editor closes.
    if (!fCellEditBefore) SaveTextLayersStep(before);
}

// Undoes the locks and the blinking button set up by the two mouse handlers. It also serves when a
// resize fails to start or yields no preview, so it must work whether or not the button was ever
// shown.
void TForm22::LayerResizeEnded() {
    // An enabled list also marks that no resize is under way: UpDown_LayerwidthMouseUp tests it.
    ListBox1->setEnabled(true);
    Panel9->setEnabled(true);
    Panel_ImageLayerCmds->setEnabled(true);
    TabSheet2->setEnabled(true);
    button_applyresize->hide();
    Timer_LayerResizing->stop();
    SetApplyResizeColor(QColor(0, 0, 128));
    UpDown_Layerwidth->setSingleStep(1);
    UpDown_LayerHeight->setSingleStep(1);
    // Reads the sizes back from the layer, so a size that was not applied disappears from the
    // boxes.
    ShowImageLayerValues();
    if (isVisible()) ShowLayerPreview(CurrentLayer);
}

// ---- handlers ----

void TForm22::showEvent(QShowEvent* event) {
    TPaletteWindow::showEvent(event);
    // Refreshes made while the window was hidden skipped the thumbnail, so it is drawn now.
    ShowLayerPreview(CurrentLayer);
}

bool TForm22::eventFilter(QObject* watched, QEvent* event) {
    // Watches the viewport and not the window, because the columns depend on the width left after
    // the frame and the scroll bar.
    if (watched == Grid_TextLayers->viewport() && event->type() == QEvent::Resize) SizeTextColumns();
    // The event is passed on, so the grid still handles its own resize.
    return TPaletteWindow::eventFilter(watched, event);
}

void TForm22::SizeTextColumns() {
    const int grid = Grid_TextLayers->viewport()->width();
    // The columns take about 51, 29 and 7 percent, the last with 12 pixels more for its colour
    // cell. A viewport 200 wide gives 102, 58 and 14 + 12 = 26.
    Grid_TextLayers->setColumnWidth(0, Round(grid * 0.51L));
    Grid_TextLayers->setColumnWidth(1, Round(grid * 0.29L));
    Grid_TextLayers->setColumnWidth(2, Round(grid * 0.07L) + 12);
}

void TForm22::changeEvent(QEvent* event) {
    TPaletteWindow::changeEvent(event);
    // The event comes both on gaining and on losing activation; just the loss ends a running edit.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
}

void TForm22::FormDeactivate() {
    Timer_Writing->stop();
    // Ending the editor commits its text.
    if (fCellEditor) {
        QAbstractItemDelegate* delegate = Grid_TextLayers->itemDelegate();
        // The commit must come before the close: it makes the view call setModelData, which copies
        // the typed text into the cell. Closing then destroys the editor, and the destroyed
        // handler stores the cell's text and records the undo step.
        emit delegate->commitData(fCellEditor);
        emit delegate->closeEditor(fCellEditor, QAbstractItemDelegate::NoHint);
    }
}

void TForm22::ListBox1Click() {
    if (!PictureLoaded) return;
    fMain->EditingArea().SelectImageLayer(ListBox1->currentRow());
}

// Changes the visibility of a layer without selecting it. The click has moved the list's current
// row, so the row is put back to CurrentLayer under fFilling. For the background nothing is stored
// and the view is merely refreshed.
void TForm22::ListBox1ClickCheck(int item) {
    if (item > 0 && item <= LayerCount) LayerVisible[item] = ListBox1->Checked(item);
    fFilling = true;
    ListBox1->setCurrentRow(CurrentLayer);
    fFilling = false;
    CommitLayerChange();
}

// Up means a higher number: layer 2 changes places with layer 3. The list is refilled before the
// redraw because names, checks and values have moved with the layers.
void TForm22::SpeedButton5Click() {
    SwapImageLayers(CurrentLayer, CurrentLayer + 1);
    RefreshFromTables();
    CommitLayerChange();
}

void TForm22::SpeedButton6Click() {
    // The counterpart of moving up: layer 3 changes places with layer 2.
    SwapImageLayers(CurrentLayer, CurrentLayer - 1);
    RefreshFromTables();
    CommitLayerChange();
}

// Begins a resize of the current layer. It notes the size from which the steps are measured and
// locks the lists and commands, so that the current layer cannot change under the resize. The size
// boxes sit in Panel_ImageLayerInfo, which stays enabled.
void TForm22::UpDown_LayerwidthMouseDown(TResizeUpDown* upDown) {
    if (CurrentLayer < 1 || CurrentLayer > LayerCount) return;
    ResizeStartPosition = upDown->value();
    upDown->StartPosition = ResizeStartPosition;
    for (QWidget* w : std::initializer_list<QWidget*>{ListBox1, Panel_ImageLayerCmds, Panel9, TabSheet2})
        w->setEnabled(false);
    try {
        BeginLayerResize();
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
        // Without this the controls locked above would stay off, as no resize has begun that could
        // end later.
        LayerResizeEnded();
    }
}

void TForm22::UpDown_LayerwidthMouseUp(TResizeUpDown* upDown) {
    // An enabled list means the press did not start a resize, or starting it failed, so there is
    // nothing to preview.
    if (CurrentLayer < 1 || CurrentLayer > LayerCount || ListBox1->isEnabled()) return;
    // The window stays on the screen horizontally.
    const int32_t room = parentWidget() && !isWindow() ? parentWidget()->width() : ScreenWidth();
    // Moves the window left just far enough: x 900 with width 236 reaches 1136, and with 1024
    // available it moves to 788.
    if (x() + width() > room) move(room - width(), y());
    UpDown_Layerwidth->setSingleStep(1);
    UpDown_LayerHeight->setSingleStep(1);
    int32_t w = UpDown_Layerwidth->value(), h = UpDown_LayerHeight->value();
    bool previewed = false;
    try {
        // The third argument tells which box was stepped, so that with the ratio preserved the
        // other size can follow from it. The boxes are set from w and h afterwards.
        previewed = PreviewLayerResize(w, h, upDown == UpDown_Layerwidth, CheckBox_PreserveLayerRatio->isChecked());
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK});
    }
    if (!previewed) {
        // With no preview and nothing pending the controls are unlocked. If an earlier preview is
        // still pending the locks stay, because that size still waits to be applied.
        if (!LayerResizePending) LayerResizeEnded();
        return;
    }
    fFilling = true;
    UpDown_Layerwidth->setValue(w);
    UpDown_LayerHeight->setValue(h);
    fFilling = false;
    button_applyresize->setEnabled(true);
    button_applyresize->show();
    // A further release during a pending resize leaves the running timer alone; restarting it
    // would delay the next blink.
    if (!Timer_LayerResizing->isActive()) Timer_LayerResizing->start();
    if (PictureLoaded) fMain->CanvasView().RedrawCanvas(false, false);
}

void TForm22::SetApplyResizeColor(QColor color) {
    QPalette p = button_applyresize->palette();
    p.setColor(QPalette::ButtonText, color);
    button_applyresize->setPalette(p);
}

void TForm22::Timer_LayerResizingTimer() {
    // Each channel becomes its complement: navy and light yellow in turn.
    const QColor c = button_applyresize->palette().color(QPalette::ButtonText);
    // Starting from (0, 0, 128) this gives (255, 255, 127), and the next tick gives (0, 0, 128)
    // again.
    SetApplyResizeColor(QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()));
}

int32_t TForm22::ScreenWidth() const {
    const QScreen* s = screen();
    // right() is the last column inside the screen, so a screen with columns 0 to 1919 has a width
    // of 1920. Without a screen 800 is assumed.
    return s ? s->geometry().right() + 1 : 800;
}

void TForm22::EditAlphaButtonClick() {
    const bool down = EditAlphaButton->isChecked();
    // Stored before the buttons are looked up, so the setting takes effect even when the early
    // return below skips them.
    ToolSettings.EditAlphaDown = down;
    // The deformer and the object stamp cannot work on a transparency: while it is edited
    // their buttons are off, and a press of either gives way to no tool.
    QToolButton* deform = fMain->ToolsArea().ToolButtons[kToolDeform];
    QToolButton* stamp = fMain->ToolsArea().ToolButtons[kToolObjectStamp];
    if (!deform || !stamp) return;
    if (down) {
        // Remembers whether one of the two tools was active; if another tool is in use, it stays
        // selected.
        const bool wasDown = deform->isChecked() || stamp->isChecked();
        deform->setEnabled(false);
        stamp->setEnabled(false);
        if (wasDown) fMain->ToolsArea().PressToolButton(kToolNone);
    } else {
        deform->setEnabled(true);
        stamp->setEnabled(true);
    }
}

// The background is refused with a message, while a number outside the tables is ignored silently.
// The query starts with the present name and returns the new one in the same record.
void TForm22::RenameLayer1Click() {
    if (CurrentLayer == 0) {
        MessageDlg(kCannotRenameBackgroundText, mtInformation, TMsgDlgButtons{mbOK});
        return;
    }
    if (CurrentLayer < 1 || CurrentLayer > LayerCount) return;
    TInputTextQueryOptions query{LayerNames[CurrentLayer], "Rename Layer :", "Enter New Name"};
    InputTextQuery(query);
    // The list is rebuilt only if the name was accepted; the layer is selected again in either
    // case.
    if (RenameImageLayer(CurrentLayer, query.Text)) RefreshFromTables();
    fMain->EditingArea().SelectImageLayer(CurrentLayer);
}

// Hands the current layer to the alpha editor as two bitmaps in memory: the full double-width
// picture and its colour half.
void TForm22::AlphaChannelEditor1Click() {
    if (LayerCount <= 0 || CurrentLayer <= 0) {
        MessageDlg(kCannotEditBackgroundAlphaText, mtInformation, TMsgDlgButtons{mbOK});
        return;
    }
    auto* editor = qobject_cast<TForm31*>(fMain->CommandsArea().GetDialogForm(nullptr, "TForm31"));
    // qobject_cast gives null when the form is missing or of another class, and then nothing is
    // opened.
    if (!editor) return;
    TBitmap split;
    LoadLayerBitmap(true, CurrentLayer, split);
    // The streams may still hold the layer of an earlier opening; clearing them keeps old bytes
    // out of the new bitmap.
    editor->FullLayerStream->Clear();
    split.SaveToStream(*editor->FullLayerStream);
    // The colour half alone.
    split.SetWidth(split.Width() / 2);
    editor->ColorHalfStream->Clear();
    split.SaveToStream(*editor->ColorHalfStream);
    // Target and streams are set before show(), so the editor has its data when it appears.
    editor->Target = TDialogTarget::Current();
    editor->show();
    editor->raise();
}

// Runs just before the menu opens and sets its items to suit the present layers and group.
void TForm22::PopupMenu1Popup() {
    auto set = [this](const char* name, bool on) {
        // A name that is not found is passed over without a message, so a misspelt one simply
        // leaves its item unchanged.
        if (auto* action = PopupMenu1->findChild<QAction*>(name); action && action->property("ztConnected").toBool())
            action->setEnabled(on);
    };
    const bool layer = CurrentLayer >= 1;
    set("GroupLayers1", LayerCount > 0);
    // Arranging needs at least one image layer and a group that is not empty.
    if (auto* group = PopupMenu1->findChild<QMenu*>("GroupPosition1")) group->setEnabled(LayerCount >= 1 && !CurrentGroup.empty());
    for (const char* name : {"RenameLayer1", "Duplicatelayer1", "MergeCurrentLayerwithBackground1", "DeleteLayer1",
                             "copytoobject2", "AlphaChannelEditor1"})
        set(name, layer);
    if (auto* position = PopupMenu1->findChild<QMenu*>("Position1")) position->setEnabled(layer);
}

void TForm22::PopupMenu2Popup() {
    for (QAction* action : PopupMenu2->actions())
        if (action->property("ztConnected").toBool()) action->setEnabled(TextLayerCount > 0);
}

// Makes the clicked row the current text layer and shows its values; column 1 then opens the font
// dialog and column 2 the colour dialog. A click in the text column just selects, since editing is
// started by the grid's own triggers.
void TForm22::Grid_TextLayersClick() {
    if (fFilling) return;
    Grid_TextLayers->horizontalScrollBar()->setValue(0);
    // While a cell editor is open the click is ignored, so CurrentTextLayer does not change in the
    // middle of an edit.
    if (TextLayerCount == 0 || fCellEditor) return;
    const int row = Grid_TextLayers->currentRow();
    if (row < 0 || row >= TextLayerCount) return;
    fFilling = true;
    CheckListBox1->setCurrentRow(row);
    fFilling = false;
    Panel_TextLayerInfo->setEnabled(true);
    Panel_TextLayerCmds->setEnabled(true);
    CurrentTextLayer = row + 1;
    // The value boxes must show the new layer before anything can be stored, because
    // StoreTextLayerFromPanel writes them as a whole.
    ShowTextLayerValues();
    if (Grid_TextLayers->currentColumn() == 1) {
        std::string face = TextLayerFontName[CurrentTextLayer];
        TFontStyles style = TextLayerFontStyle[CurrentTextLayer];
        if (UserInterface().FontDialog(face, style)) {
            // Captured only once the dialog has been accepted, so a cancelled dialog records no
            // step, and still before the tables change.
            const TTextLayersState before = TakeTextLayersState();
            Grid_TextLayers->item(row, 1)->setText(QString::fromStdString(face));
            TextLayerFontName[CurrentTextLayer] = face;
            TextLayerFontStyle[CurrentTextLayer] = style;
            SaveTextLayersStep(before);
            CommitLayerChange();
        }
    } else if (Grid_TextLayers->currentColumn() == 2) {
        uint32_t color = TextLayerColor[CurrentTextLayer];
        if (UserInterface().ColorDialog(color)) {
            const TTextLayersState before = TakeTextLayersState();
            TextLayerColor[CurrentTextLayer] = color;
            SaveTextLayersStep(before);
            Grid_TextLayers->item(row, 2)->setBackground(ToQColor(color));
            CommitLayerChange();
        }
    }
    fMain->LayersArea().UpdateLayerLabel();
    if (PictureLoaded) fMain->CanvasView().RedrawCanvas(false, true);
}

// Begins an edit with the committed and pending texts equal, which the timer takes as nothing to
// store. The snapshot taken here becomes the undo step when the editor closes.
void TForm22::Grid_TextLayersGetEditText(int row) {
    const QTableWidgetItem* cell = Grid_TextLayers->item(row, 0);
    CommittedCellText = cell ? cell->text().toStdString() : std::string();
    fCellEditBefore = TakeTextLayersState();
    PendingCellText = CommittedCellText;
    EditingTextLayerCell = true;
}

void TForm22::Grid_TextLayersSetEditText(const std::string& text) {
    // CommittedCellText is what the layer last received. With "Hi" committed, typing "Hix" starts
    // the timer, and deleting the x within the second stops it again, so the layer is not touched.
    if (text != CommittedCellText) {
        PendingCellText = text;
        Timer_Writing->start();  // restarts the second
    } else {
        PendingCellText = text;
        EditingTextLayerCell = false;
        Timer_Writing->stop();
    }
}

void TForm22::Timer_WritingTimer() {
    // The timer repeats, so the tick after a store finds both texts equal and stops it.
    if (PendingCellText == CommittedCellText) {
        Timer_Writing->stop();
        return;
    }
    // Must be updated before the store, which reads CommittedCellText while the editor is open.
    // The edit's snapshot is set then, so storing records no separate undo step.
    CommittedCellText = PendingCellText;
    StoreTextLayerFromPanel();
}

void TForm22::SpeedButton7Click() {
    const TTextLayersState before = TakeTextLayersState();
    // The topmost text layer has no neighbour above it, so the swap is left out there.
    if (CurrentTextLayer < TextLayerCount) SwapTextLayers(CurrentTextLayer, CurrentTextLayer + 1);
    SaveTextLayersStep(before);
    // Refills the rows, checks and value boxes, because the layers have changed places under them.
    FillTextGrid();
    CommitLayerChange();
}

void TForm22::SpeedButton8Click() {
    const TTextLayersState before = TakeTextLayersState();
    // Text layers are numbered from 1, so layer 1 has nothing below it to change places with.
    if (CurrentTextLayer > 1) SwapTextLayers(CurrentTextLayer, CurrentTextLayer - 1);
    SaveTextLayersStep(before);
    FillTextGrid();
    CommitLayerChange();
}
