/*
 * Runs the modeless filter dialog, from choosing a filter in a tree to writing the finished
 * picture back. The control handlers lead to UpdatePreview, which calls RunFilter; that gathers
 * the controls through Settings, lets the global RunFilter do the pixel work and hands the picture
 * to View. Apply takes the same path at full size and chains its result as the source for the next
 * filter, and OK then writes the chained result to the target. Updating mutes previews while
 * controls are being set, while ChangePending and ApplyCounter decide what closing has to ask.
 * Some filters also borrow a floating Gradients or Texture window, which must be handed back
 * before the dialog goes.
 */
#include "commands/window/filter_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <charconv>
#include <cmath>
#include <cstring>

#include "commands/dialog_streams.h"
#include "commands/filter_catalogue.h"
#include "editing/current_gradient.h"
#include "editing/texture_state.h"
#include "editing/window/gradient_form.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/retouch_mixers.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "io/editor/picture_loader.h"
#include "platform/arith.h"
#include "platform/streams.h"
#include "platform/widgets/dialog_controls.h"
#include "platform/widgets/hsv_box.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"

// A QPointer turns null by itself when the dialog is deleted, so a stale dialog can't be reached
// through it.
QPointer<TForm23> Form23;

// Button ids are given in list order from 0, so ItemIndex is the position in items. The list needs
// at least one entry, because button 0 is checked without a test.
TRadioGroup::TRadioGroup(const QString& title, std::initializer_list<const char*> items, QWidget* parent)
    : QGroupBox(title, parent), fButtons(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    int id = 0;
    for (const char* item : items) {
        auto* button = new QRadioButton(QString::fromUtf8(item), this);
        fButtons->addButton(button, id++);
        layout->addWidget(button);
    }
    fButtons->button(0)->setChecked(true);
    // idClicked comes from a user's click and not from setChecked, so SetItemIndex changes the
    // choice without calling OnClick.
    connect(fButtons, &QButtonGroup::idClicked, this, [this] {
        if (OnClick) OnClick();
    });
}

int32_t TRadioGroup::ItemIndex() const { return fButtons->checkedId(); }

// An index without a button leaves the present choice as it is.
void TRadioGroup::SetItemIndex(int32_t index) {
    if (QAbstractButton* b = fButtons->button(index)) b->setChecked(true);
}


namespace {

constexpr int32_t kClientWidth = 671, kClientHeight = 422;
constexpr int32_t kBoxWidth = 280, kBoxHeight = 380;
constexpr const char kSection[] = "TForm23";
constexpr const char kZoomed[] = "zoomed";

void WriteStream(TBitmap& bitmap, TMemoryStream& stream) { TDialogPreview::WriteStream(bitmap, stream); }

// Tells a finished number from a half-typed one: " 12 " passes after trimming, while an empty text
// or a lone "-" fails. The convolution cells use it to hold back a preview while the user is still
// typing.
bool IsInteger(const QString& text) {
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

// A QComboBox moves to its first entry when it is filled, so the index is set to -1 after the
// items are in, not before.
TZvComboBox* Combo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* box = new TZvComboBox(parent);
    box->setObjectName(name);
    for (const char* item : items) box->addItem(QString::fromUtf8(item));
    box->SetItemIndex(-1);
    return box;
}

// The same for lists kept elsewhere, such as the catalogue's items or a vector of captions. The
// texts are copied into QStrings, so the list may go away after the call.
TZvComboBox* Combo(QWidget* parent, const char* name, std::span<const char* const> items) {
    auto* box = new TZvComboBox(parent);
    box->setObjectName(name);
    for (const char* item : items) box->addItem(QString::fromUtf8(item));
    box->SetItemIndex(-1);
    return box;
}

}  // namespace

// BuildControls has to come first: FormCreate hands View the frame, the image label and the Fit
// button which it creates.
TForm23::TForm23(TMainWindowHub* owner)
    : TCallbackDialog("TForm23", TDialogCallbacks::CloseAndShow, owner ? owner->Form() : nullptr), fOwner(owner) {
    setWindowTitle("Filters/Effects");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setModal(false);
    BuildControls();
    FormCreate();
}

// The hooks capture this dialog, and the borrowed window is a child of one of its panels. Without
// the detach the hooks would outlive the dialog, and Qt would delete the window together with the
// panel.
TForm23::~TForm23() { DetachToolWindow(); }

void TForm23::BuildControls() {
    resize(kClientWidth, kClientHeight);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(4);

    // Left: the tree and the options every filter shares.
    auto* left = new QVBoxLayout;
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderLabel("Filters List");
    TreeView1->setFixedWidth(140);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QTreeWidgetItem* group = nullptr;
    for (const TFilterTreeNode& node : FilterTree()) {
        // A level 0 node opens a group and each node of another level hangs under the latest one,
        // so the order of FilterTree shapes the tree and a level 0 node has to come first.
        QTreeWidgetItem* item = node.Level == 0 ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(group);
        item->setText(0, QString::fromUtf8(node.Text));
        item->setData(0, Qt::UserRole, node.Index);  // the node's selected index
        if (node.Level == 0) group = item;
    }
    TreeView1->expandAll();
    // itemClicked answers the mouse and not setCurrentItem, so SelectTreeNode can mark a node
    // without setting up the page and running the filter a second time.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { TreeView1Click(item); });
    left->addWidget(TreeView1, 1);
    left->addWidget(new QLabel("Applying Method", this));
    ComboBox2 = Combo(this, "ComboBox2", ApplyingMethodItems());
    ComboBox2->OnChange = [this] { ComboBox2Change(); };
    left->addWidget(ComboBox2);
    auto* percentRow = new QHBoxLayout;
    UpDown1 = new QSpinBox(this);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setRange(0, 100);
    UpDown1->setSingleStep(2);
    UpDown1->setValue(50);
    // The spin box owns its inner editor; Edit1 is a pointer to it and must not be deleted or used
    // after UpDown1 is gone.
    Edit1 = UpDown1->findChild<QLineEdit*>();
    Edit1->setObjectName("Edit1");
    // No value signal is connected here. The event filter runs the preview when the mouse button
    // is released, so holding an arrow down doesn't run the filter at each step.
    UpDown1->installEventFilter(this);
    Label_Percent = new QLabel("Percent", this);
    percentRow->addWidget(UpDown1);
    percentRow->addWidget(Label_Percent);
    left->addLayout(percentRow);
    // The percentage takes part only with an applying method above index 0; ComboBox2Change shows
    // the row again.
    UpDown1->setVisible(false);
    Label_Percent->setVisible(false);
    left->addWidget(new QLabel("Channels", this));
    ComboBox7 = Combo(this, "ComboBox7", ChannelItems());
    ComboBox7->OnChange = [this] { UpdatePreview(); };
    left->addWidget(ComboBox7);
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox2, ComboBox7}) w->setFixedWidth(140);
    top->addLayout(left);

    // Middle: the view buttons and the preview.
    auto* middle = new QVBoxLayout;
    auto* viewRow = new QHBoxLayout;
    const auto toolButton = [this](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        if (*hint) b->setToolTip(hint);
        return b;
    };
    SpeedButton1 = toolButton("SpeedButton1", "100%", "");
    SpeedButton2 = toolButton("SpeedButton2", "Fit", "");
    for (QToolButton* b : {SpeedButton1, SpeedButton2}) b->setCheckable(true);
    auto* viewGroup = new QButtonGroup(this);
    // With an exclusive group, checking one view button unchecks the other. The rest of the code
    // can therefore ask SpeedButton2 alone whether the fit view is on.
    viewGroup->setExclusive(true);
    viewGroup->addButton(SpeedButton1);
    viewGroup->addButton(SpeedButton2);
    SpeedButton1->setChecked(true);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    PreviewBtn = toolButton("PreviewBtn", "Before/After", "Before/After Preview");
    // Pressed and released are used in place of clicked, so the unfiltered picture stays up for as
    // long as the button is held.
    connect(PreviewBtn, &QToolButton::pressed, this, [this] { PreviewBtnMouseDown(); });
    connect(PreviewBtn, &QToolButton::released, this, [this] { PreviewBtnMouseUp(); });
    viewRow->addWidget(SpeedButton1);
    viewRow->addWidget(SpeedButton2);
    viewRow->addStretch();
    viewRow->addWidget(PreviewBtn);
    middle->addLayout(viewRow);
    ScrollBox1 = new QFrame(this);
    ScrollBox1->setObjectName("ScrollBox1");
    // RunFilter passes this frame's width and height to FilterArea, so its size also bounds the
    // part of the picture that a preview works on.
    ScrollBox1->setFixedSize(kBoxWidth, kBoxHeight);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setAutoFillBackground(true);
    Image1 = new QLabel(ScrollBox1);
    Image1->setObjectName("Image1");
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);
    middle->addWidget(ScrollBox1);
    middle->addStretch();
    top->addLayout(middle);

    // Right: the filter's page, in a scroll area for the tall groups.
    auto* pageArea = new QScrollArea(this);
    pageArea->setWidgetResizable(true);
    pageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageArea->setMinimumWidth(235);
    auto* page = new QWidget(pageArea);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    label_FilterName = new QLabel(page);
    label_FilterName->setObjectName("label_FilterName");
    label_FilterName->setAlignment(Qt::AlignCenter);
    QFont bold = label_FilterName->font();
    bold.setBold(true);
    label_FilterName->setFont(bold);
    pageLayout->addWidget(label_FilterName);

    Panel_Sliders = new QWidget(page);
    Panel_Sliders->setObjectName("Panel_Sliders");
    auto* sliders = new QGridLayout(Panel_Sliders);
    sliders->setContentsMargins(0, 0, 0, 0);
    FSpinEdit1 = new QDoubleSpinBox(Panel_Sliders);
    FSpinEdit1->setObjectName("FSpinEdit1");
    FSpinEdit1->setRange(0.65, 40);
    FSpinEdit1->setSingleStep(0.05);
    FSpinEdit1->setValue(1.55);
    FSpinEdit2 = new QDoubleSpinBox(Panel_Sliders);
    FSpinEdit2->setObjectName("FSpinEdit2");
    FSpinEdit2->setRange(0, 100);
    FSpinEdit2->setSingleStep(0.25);
    FSpinEdit2->setValue(3.5);
    // Connected after the starting values are set: FSpinEditChange writes to ValueLabels, which
    // the loop below has yet to create.
    connect(FSpinEdit1, &QDoubleSpinBox::textChanged, this, [this] { FSpinEditChange(0); });
    connect(FSpinEdit2, &QDoubleSpinBox::textChanged, this, [this] { FSpinEditChange(1); });
    for (int32_t i = 0; i < 3; ++i) {
        Captions[i] = new QLabel(Panel_Sliders);
        Captions[i]->setObjectName(QString("Label%1").arg(i + 1));
        Captions[i]->setAlignment(Qt::AlignCenter);
        Sliders[i] = new TZvSlider(Panel_Sliders);
        Sliders[i]->setObjectName(QString("Slider%1").arg(i + 1));
        Sliders[i]->SetPosition(0);
        Sliders[i]->OnChange = [this, i] { SliderChange(i); };
        ValueLabels[i] = new QLabel("0", Panel_Sliders);
        ValueLabels[i]->setObjectName(QString("Label%1").arg(i + 15));
        ValueLabels[i]->setFixedWidth(36);
        sliders->addWidget(Captions[i], 2 * i, 0, 1, 2);
        sliders->addWidget(Sliders[i], 2 * i + 1, 0);
        sliders->addWidget(ValueLabels[i], 2 * i + 1, 1);
    }
    sliders->addWidget(FSpinEdit1, 1, 0);
    sliders->addWidget(FSpinEdit2, 3, 0);
    pageLayout->addWidget(Panel_Sliders);

    Panel_Apply = new QWidget(page);
    auto* applyRow = new QHBoxLayout(Panel_Apply);
    applyRow->setContentsMargins(0, 0, 0, 0);
    btnApply = new QPushButton("Apply", Panel_Apply);
    btnApply->setObjectName("btnApply");
    btnApply->setToolTip("Apply the Changes");
    BitBtn2 = PreviewOkButton(Panel_Apply);
    BitBtn1 = new QPushButton("Cancel", Panel_Apply);
    BitBtn1->setObjectName("BitBtn1");
    for (QPushButton* b : {btnApply, BitBtn2, BitBtn1}) {
        // In a QDialog an auto-default button is pressed by Enter; switched off, Enter in a number
        // field can't apply or cancel by accident.
        b->setAutoDefault(false);
        // Ignored lets the layout disregard the width of the captions, so the three buttons share
        // the row evenly.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        applyRow->addWidget(b);
    }
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    pageLayout->addWidget(Panel_Apply);

    // The colour group: box, wheel, picker and the options row.
    Groupbox_Color = new QGroupBox(page);
    Groupbox_Color->setObjectName("Groupbox_Color");
    auto* colorLayout = new QGridLayout(Groupbox_Color);
    Shape_Color = new QFrame(Groupbox_Color);
    Shape_Color->setObjectName("Shape_Color");
    Shape_Color->setFixedSize(40, 40);
    Shape_Color->setFrameShape(QFrame::Box);
    Shape_Color->setAutoFillBackground(true);
    // The chosen colour lives in this property, and Settings reads it from there. The frame's
    // palette only displays it, so code that changes the colour must set both.
    Shape_Color->setProperty("Color", static_cast<uint>(clRed));
    HSVBox1 = new THSVColorWheel(Groupbox_Color);
    HSVBox1->setObjectName("HSVBox1");
    HSVBox1->setFixedSize(100, 100);
    HSVBox1->OnChange = [this] { HSVBox1Change(); };
    button_picker = new QToolButton(Groupbox_Color);
    button_picker->setObjectName("button_picker");
    button_picker->setText("Pick");
    button_picker->setToolTip("Pick Color from Picture Preview");
    button_picker->setCheckable(true);
    // toggled also fires when code changes the button, which is why PickColorAt blocks its signals
    // while releasing it.
    connect(button_picker, &QToolButton::toggled, this, [this](bool down) { ButtonPickerClick(down); });
    colorLayout->addWidget(Shape_Color, 0, 0);
    colorLayout->addWidget(button_picker, 1, 0);
    colorLayout->addWidget(HSVBox1, 0, 1, 2, 1);
    Panel_ColorOptions = new QWidget(Groupbox_Color);
    auto* colorOptions = new QHBoxLayout(Panel_ColorOptions);
    colorOptions->setContentsMargins(0, 0, 0, 0);
    CB_PreserveLum = Combo(Panel_ColorOptions, "CB_PreserveLum", {"No Preserve", "Preserve lum. 1", "Preserve lum. 2 "});
    Label_Blend = new QLabel("Blend:", Panel_ColorOptions);
    CB_ColorBlendMode = Combo(Panel_ColorOptions, "CB_ColorBlendMode", BlendModeItems());
    colorOptions->addWidget(CB_PreserveLum);
    colorOptions->addWidget(Label_Blend);
    colorOptions->addWidget(CB_ColorBlendMode);
    colorLayout->addWidget(Panel_ColorOptions, 2, 0, 1, 2);
    pageLayout->addWidget(Groupbox_Color);

    // The options some filters share.
    Panel_Common_Options = new QWidget(page);
    auto* common = new QVBoxLayout(Panel_Common_Options);
    common->setContentsMargins(0, 0, 0, 0);
    CheckBox_Colored = new QCheckBox(kPopArtFxCaption, Panel_Common_Options);
    CheckBox_Colored->setObjectName("CheckBox_Colored");
    CB_FilterBlendMode = Combo(Panel_Common_Options, "CB_FilterBlendMode", BlendModeItems());
    CB_Colorize = Combo(Panel_Common_Options, "CB_Colorize",
                        {"Colorize HLS", "Colorize Overlay", "Colorize RGB 1", "Colorize RGB 2", "Colorize RGB 3",
                         "Colorize Softlight", "Colorize Burn", "Colorize Boost", "Colorize 4 colors"});
    // Filled by hand because its items are std::string, while Combo takes lists of C strings.
    CB_FilterSim = new TZvComboBox(Panel_Common_Options);
    CB_FilterSim->setObjectName("CB_FilterSim");
    for (const std::string& item : FilterSimItems()) CB_FilterSim->addItem(QString::fromStdString(item));
    CB_FilterSim->SetItemIndex(-1);
    CheckBox_BlackWhite = new QCheckBox("Black&White", Panel_Common_Options);
    CheckBox_BlackWhite->setObjectName("CheckBox_BlackWhite");
    CB_Sepia = Combo(Panel_Common_Options, "CB_Sepia", {"Sepia 1", "Sepia 2", "Sepia 3", "Sepia 4", "Sepia 5"});
    memoFilterSim = new QPlainTextEdit(Panel_Common_Options);
    memoFilterSim->setObjectName("memoFilterSim");
    memoFilterSim->setReadOnly(true);
    memoFilterSim->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox_Colored, CB_FilterBlendMode, CB_Colorize, CB_FilterSim,
                                                       CheckBox_BlackWhite, CB_Sepia, memoFilterSim})
        common->addWidget(w);
    pageLayout->addWidget(Panel_Common_Options);
    for (TZvComboBox* box : {CB_ColorBlendMode, CB_PreserveLum, CB_FilterBlendMode, CB_Colorize, CB_Sepia})
        box->OnChange = [this] { UpdatePreview(); };
    // activated is sent for a choice by the user and not for one made in code. HSVBox1Change can
    // thus move this list to entry 0 without causing a preview beside its own.
    connect(CB_FilterSim, &QComboBox::activated, this, [this] { UpdatePreview(); });
    for (QCheckBox* box : {CheckBox_BlackWhite, CheckBox_Colored})
        connect(box, &QCheckBox::clicked, this, [this] { UpdatePreview(); });

    // The extra options, one group at a time.
    Panel_ExtraOptions = new QWidget(page);
    auto* extra = new QVBoxLayout(Panel_ExtraOptions);
    extra->setContentsMargins(0, 0, 0, 0);
    rgNoise = new TRadioGroup("Noise Type :", {"Pixel Color Noise", "Pixel Mono Noise"}, Panel_ExtraOptions);
    rgRipple = new TRadioGroup("Ripple type :", {"Decreasing", "Increasing", "Random"}, Panel_ExtraOptions);
    rgButtonizeLightPosition =
        new TRadioGroup("Light Position", {"No Light", "T. Right", "T. Left", "B. Right", "B. Left"}, Panel_ExtraOptions);
    rgFrameLightPosition = new TRadioGroup("Light Position", {"Top Right", "Top Left"}, Panel_ExtraOptions);
    rgNoise->setObjectName("rgNoise");
    rgRipple->setObjectName("rgRipple");
    rgButtonizeLightPosition->setObjectName("rgButtonizeLightPosition");
    rgFrameLightPosition->setObjectName("rgFrameLightPosition");
    for (TRadioGroup* g : {rgNoise, rgRipple, rgButtonizeLightPosition, rgFrameLightPosition}) {
        g->OnClick = [this] { UpdatePreview(); };
        extra->addWidget(g);
    }

    GroupBox_Convolution = new QGroupBox("Preset Filters :", Panel_ExtraOptions);
    GroupBox_Convolution->setObjectName("GroupBox_Convolution");
    auto* conv = new QGridLayout(GroupBox_Convolution);
    conv->setSpacing(1);
    std::vector<const char*> presetNames;
    for (const TConvolutionPreset& p : ConvolutionPresets()) presetNames.push_back(p.Caption);
    // The entries keep the order of ConvolutionPresets, because ConvFiltersChange uses the chosen
    // index directly to look up the preset.
    ComboBox_ConvFilters = Combo(GroupBox_Convolution, "ComboBox_ConvFilters", presetNames);
    ComboBox_ConvFilters->OnChange = [this] { ConvFiltersChange(); };
    conv->addWidget(ComboBox_ConvFilters, 0, 0, 1, 5);
    for (int32_t i = 0; i < 25; ++i) {
        auto* spin = new QSpinBox(GroupBox_Convolution);
        spin->setObjectName(QString("UpDownF%1").arg(i + 1));
        spin->setRange(-100, 100);
        spin->setFixedWidth(40);
        spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // Two filters serve each cell: this one catches the mouse release after a click on the
        // arrows, and the one on the inner editor catches key releases.
        spin->installEventFilter(this);
        UpDownF[i] = spin;
        EditF[i] = spin->findChild<QLineEdit*>();
        EditF[i]->setObjectName(QString("EditF%1").arg(i + 1));
        EditF[i]->installEventFilter(this);
        conv->addWidget(spin, 1 + i / 5, i % 5);
    }
    BitBtn5 = new QPushButton("Reset", GroupBox_Convolution);
    BitBtn5->setObjectName("BitBtn5");
    BitBtn5->setAutoDefault(false);
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    conv->addWidget(BitBtn5, 6, 0, 1, 5);
    extra->addWidget(GroupBox_Convolution);

    GroupBox_TwistingMatrix = new QGroupBox("Color Twisting Matrix", Panel_ExtraOptions);
    GroupBox_TwistingMatrix->setObjectName("GroupBox_TwistingMatrix");
    auto* twist = new QGridLayout(GroupBox_TwistingMatrix);
    const char* rows[] = {"Red", "Green", "Blue"};
    for (int32_t i = 0; i < 9; ++i) {
        // The first cell of each row also adds the row's name in column 0, so the spin boxes start
        // at column 1.
        if (i % 3 == 0) twist->addWidget(new QLabel(rows[i / 3], GroupBox_TwistingMatrix), i / 3, 0);
        auto* spin = new QSpinBox(GroupBox_TwistingMatrix);
        spin->setObjectName(QString("UpDown%1").arg(i + 11));
        spin->setRange(-255, 255);
        // The cells 0, 4 and 8 form the diagonal of the 3 by 3 matrix and start at 255, the others
        // at 0. BitBtn4Click restores the same values, so the two places must agree.
        spin->setValue(i % 4 == 0 ? 255 : 0);
        spin->installEventFilter(this);
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
            // Only the spin box whose button is held gets past this line; a value that is typed or
            // set by code neither changes the step nor runs a preview here.
            if (fTwistingHeld != spin) return;
            // Holding the button speeds the steps up.
            spin->setSingleStep(Round(std::abs(spin->value() - TwistingStart) * 0.08L) + 1);
            if (CheckBox2->isChecked()) UpdatePreview();
        });
        UpDownTwist[i] = spin;
        twist->addWidget(spin, i / 3, 1 + i % 3);
    }
    BitBtn4 = new QPushButton("Reset", GroupBox_TwistingMatrix);
    BitBtn4->setObjectName("BitBtn4");
    BitBtn4->setAutoDefault(false);
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    CheckBox2 = new QCheckBox("Instant Preview", GroupBox_TwistingMatrix);
    CheckBox2->setObjectName("CheckBox2");
    twist->addWidget(BitBtn4, 3, 0, 1, 2);
    twist->addWidget(CheckBox2, 3, 2, 1, 2);
    extra->addWidget(GroupBox_TwistingMatrix);
    pageLayout->addWidget(Panel_ExtraOptions);

    Panel_AddOn = new QWidget(page);
    Panel_AddOn->setObjectName("Panel_AddOn");
    Panel_AddOn->setVisible(false);
    // Watched for resizes, so that a borrowed window is fitted again when the layout gives the
    // panel another width.
    Panel_AddOn->installEventFilter(this);
    pageLayout->addWidget(Panel_AddOn);
    pageLayout->addStretch();
    pageArea->setWidget(page);
    top->addWidget(pageArea, 1);

    // Fills the cells with the first preset's weights. The slider's own position is passed as the
    // divisor, so that value stays as it was. This needs the sliders, value labels and cells, so
    // it comes after they are built.
    LoadConvolutionGrid(ConvolutionPresets()[0].Weights, Sliders[0]->Position());
}

// Sets the starting state. FilterId stays at -1 until SetFilterId is called, and View gets its
// widgets before Prepare runs on it.
void TForm23::FormCreate() {
    AdjustFormToScreen(this, 800, 600, false, true, false);
    Updating = false;
    Dragging = false;
    ScrollX = ScrollY = 0;
    ApplyCounter = 0;
    FilterId = -1;
    View.Box = ScrollBox1;
    View.Image = Image1;
    View.FitButton = SpeedButton2;
    View.Prepare(*fOwner, true);
}

// Negative ids become 0. Only the id and the view's position change here; the controls and the
// preview follow in ShowFilter.
void TForm23::SetFilterId(int32_t id) {
    FilterId = std::max(0, id);
    View.CentreActualView();
}

// When nothing is stored, the present button state serves as the default and so stays. setChecked
// sends no clicked signal, so restoring the view starts no preview.
void TForm23::RestoreViewSettings() {
    const bool zoomed = RegReadInteger(kSection, kZoomed, SpeedButton2->isChecked() ? 1 : 0) != 0;
    (zoomed ? SpeedButton2 : SpeedButton1)->setChecked(true);
}

void TForm23::SelectTreeNode(int32_t id) {
    QTreeWidgetItemIterator it(TreeView1);
    // The iterator yields null at the end of the tree. An id that no node carries leaves the
    // current node unchanged.
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == id) {
            TreeView1->setCurrentItem(*it);
            return;
        }
}

// The page is set up before the preview runs, because Settings reads the sliders and their ranges
// depend on the filter.
void TForm23::ShowFilter() {
    show();
    raise();
    SelectTreeNode(FilterId);
    SetupFilterPage();
    UpdatePreview();
}

void TForm23::UpdateValueLabel(int32_t row) {
    ValueLabels[row]->setText(QString::number(Sliders[row]->Position()));
    Sliders[row]->setToolTip(QString::number(Sliders[row]->Position()));
}

// Rebuilds the right-hand page for FilterId. FilterPage gives the name, captions and visible rows,
// and FilterControls says which shared groups belong to the filter. It runs no filter itself, so
// callers follow it with UpdatePreview.
void TForm23::SetupFilterPage() {
    const int32_t id = FilterId;
    const TFilterPage& page = FilterPage(id);
    const TFilterControls controls = FilterControls(id);
    // 1. Sliders.
    for (int32_t i = 0; i < 3; ++i) {
        Sliders[i]->hide();
        Captions[i]->hide();
        ValueLabels[i]->hide();
    }
    FSpinEdit1->hide();
    FSpinEdit2->hide();
    Label_Blend->hide();
    label_FilterName->setText(QString::fromUtf8(page.Name));
    for (int32_t i = 0; i < 3; ++i) {
        Captions[i]->setText(QString::fromUtf8(page.Captions[i]));
        Captions[i]->setVisible(page.Visible[i]);
        // For a filter with spin edits the first two rows lose their sliders but keep captions and
        // value labels; a third row would still be a slider.
        const bool slider = page.Visible[i] && !(controls.SpinEdits && i < 2);
        Sliders[i]->setVisible(slider);
        ValueLabels[i]->setVisible(page.Visible[i]);
    }
    FSpinEdit1->setVisible(controls.SpinEdits);
    FSpinEdit2->setVisible(controls.SpinEdits);
    std::array<TSliderRange, 3> ranges;
    // Filter 5 takes its ranges, captions and visible rows from the current gradient, replacing
    // what the loop above has just set. For other ids, a false answer from FilterSliderRanges
    // leaves the old ranges in place.
    if (id == 5) {
        SetGradientPage();
    } else if (FilterSliderRanges(id, PictureWidth, PictureHeight, ranges)) {
        for (int32_t i = 0; i < 3; ++i) Sliders[i]->SetRange(ranges[i].Min, ranges[i].Max);
    }
    // The second slider of filter 42 goes back to 50 each time its page is set up, whatever the
    // previous filter left there.
    if (id == 42) Sliders[1]->SetPosition(50);
    for (int32_t i = 0; i < 3; ++i) UpdateValueLabel(i);
    // The first two labels were just filled from the hidden sliders, so they are written again
    // from the spin boxes, with two decimals: 3.5 shows as "3.50".
    if (controls.SpinEdits) {
        ValueLabels[0]->setText(QString::asprintf("%3.2f", FSpinEdit1->value()));
        ValueLabels[1]->setText(QString::asprintf("%3.2f", FSpinEdit2->value()));
    }
    Panel_Sliders->setVisible(page.Visible[0] || page.Visible[1] || page.Visible[2]);
    // Called for every filter, also those that need no tool window, since it is this call that
    // hands back the window of the filter shown before.
    EmbedToolWindow();
    // 2. Common options.
    Panel_Common_Options->setVisible(controls.CommonOptions);
    CheckBox_Colored->setVisible(controls.PopArtFx);
    CB_FilterBlendMode->setVisible(controls.FilterBlendMode);
    CB_Colorize->setVisible(controls.Colorize);
    CB_FilterSim->setVisible(controls.FilterSim);
    CheckBox_BlackWhite->setVisible(controls.FilterSim);
    CB_Sepia->setVisible(controls.Sepia);
    // 3. Colour group.
    Groupbox_Color->setVisible(controls.ColorGroup);
    Panel_ColorOptions->setVisible(controls.ColorOptionsRow);
    CB_PreserveLum->setVisible(controls.PreserveLum);
    CB_ColorBlendMode->setVisible(controls.ColorBlendMode);
    Label_Blend->setVisible(controls.ColorBlendMode);
    // 4. Extra options, one at a time; the photographic filter's note is hidden.
    using enum TExtraOptions;
    Panel_ExtraOptions->setVisible(controls.Extra != None);
    GroupBox_Convolution->setVisible(controls.Extra == Convolution);
    rgNoise->setVisible(controls.Extra == Noise);
    rgButtonizeLightPosition->setVisible(controls.Extra == Buttonize);
    rgRipple->setVisible(controls.Extra == Ripple);
    GroupBox_TwistingMatrix->setVisible(controls.Extra == Twisting);
    rgFrameLightPosition->setVisible(controls.Extra == FrameLight);
    memoFilterSim->setVisible(false);
    // 7. The threshold pages keep the minimum at or below the maximum.
    if (KeepsSliderOrder(id)) {
        // The positions kept from another filter may be in the wrong order for this one.
        // EnforceSliderOrder corrects the two copies, which are then written back to the sliders.
        int32_t s1 = Sliders[0]->Position(), s2 = Sliders[1]->Position();
        EnforceSliderOrder(s1, s2);
        Sliders[1]->SetPosition(s2);
        Sliders[0]->SetPosition(s1);
        UpdateValueLabel(0);
        UpdateValueLabel(1);
    }
}

// Takes a snapshot of all controls, hidden ones included, so values left over from another filter
// are in it too. The texture fields don't come from this dialog's controls but from the shared
// texture state.
TFilterSettings TForm23::Settings() const {
    TFilterSettings s;
    s.S1 = Sliders[0]->Position();
    s.S2 = Sliders[1]->Position();
    s.S3 = Sliders[2]->Position();
    s.Color = Shape_Color->property("Color").toUInt();
    s.Radius = FSpinEdit1->value();
    s.Amount = FSpinEdit2->value();
    for (int32_t i = 0; i < 25; ++i) s.Grid[i] = UpDownF[i]->value();
    for (int32_t i = 0; i < 9; ++i) s.Matrix[i] = UpDownTwist[i]->value();
    s.ApplyingMethod = ComboBox2->ItemIndex();
    s.Percent = UpDown1->value();
    s.Channels = ComboBox7->ItemIndex();
    s.ColorBlendMode = CB_ColorBlendMode->ItemIndex();
    s.PreserveLum = CB_PreserveLum->ItemIndex();
    s.FilterBlendMode = CB_FilterBlendMode->ItemIndex();
    s.Colorize = CB_Colorize->ItemIndex();
    s.Sepia = CB_Sepia->ItemIndex();
    s.FilterSim = CB_FilterSim->ItemIndex();
    s.BlackWhite = CheckBox_BlackWhite->isChecked();
    s.PopArtFx = CheckBox_Colored->isChecked();
    s.NoiseType = rgNoise->ItemIndex();
    s.RippleType = rgRipple->ItemIndex();
    s.ButtonizeLight = rgButtonizeLightPosition->ItemIndex();
    s.FrameLight = rgFrameLightPosition->ItemIndex();
    s.TextureFile = ActualTextureFile;
    s.TextureInverted = TextureInverted;
    s.TextureColored = TextureColored;
    s.TextureBlendMode = static_cast<int32_t>(TextureBlendMode);
    return s;
}

// Runs one filter, either for the preview or, with fullSize, for Apply. The id is a parameter
// because the before view passes kNoFilter while FilterId stays put. Exceptions go on to the
// caller, which reports them. fullResult is filled only in a full-size run.
void TForm23::RunFilter(int32_t id, bool fullSize, bool onLayer, int32_t layerX, int32_t layerY, TBitmap* fullResult) {
    // The wait cursor goes on every path, also when a filter throws.
    THourglass hourglass;
    const bool fitView = SpeedButton2->isChecked();
    TBitmap source;
    View.ReadSource(fullSize, source);
    // The scale to the target's size at the dialog's opening, which its streams hold.
    const double scale = Target.Width > 0 ? static_cast<double>(source.Width()) / Target.Width : 1;
    TFilterJob job;
    job.Id = id;
    job.Settings = Settings();
    // On the background the offsets are 0, so the work area and the layer share one origin.
    job.LayerX = onLayer ? layerX : 0;
    job.LayerY = onLayer ? layerY : 0;
    job.WorkArea = {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom};
    job.Area = FilterArea(fullSize ? TFilterView::Apply : fitView ? TFilterView::Fit : TFilterView::Actual,
                          source.Width(), source.Height(), scale, job.WorkArea, job.LayerX, job.LayerY, ScrollX, ScrollY,
                          ScrollBox1->width(), ScrollBox1->height());
    // The selection and the outcome are locals that the job merely points to, so the job must not
    // be kept beyond this call. The selection is passed only when one is active and its picture
    // exists.
    TFilterSelection selection{&SelectionMask, View.SelectionPicture()};
    if (SelectionActive && View.SelectionPicture()) job.Selection = &selection;
    TFilterOutcome outcome;
    job.Outcome = &outcome;
    TBitmap result;
    ::RunFilter(std::move(source), job, result);
    // The before view runs under another id, so it leaves the filter's note and colour alone.
    if (id == FilterId) ShowOutcome(outcome);
    // The gradient fill set the gradient's angle or centre from the sliders: the Gradients
    // window's preview shows them.
    if (id == 5)
        if (auto* gradients = qobject_cast<Tgradientform*>(
                fOwner->FloatingArea().FloatingWindow(TFloatingWindowKind::Gradients).data()))
            gradients->UpdatePreview();
    if (fullSize) {
        // The stream is written before the swap, because afterwards result holds whatever the
        // caller passed in. The conversion to 24 bits therefore affects the caller's bitmap and
        // not the stream.
        WriteStream(result, View.Result());
        if (fullResult) {
            fullResult->Swap(result);
            if (fullResult->PixelFormat() != pf24bit) fullResult->SetPixelFormat(pf24bit);
        }
        return;
    }
    ++PreviewRuns;
    // A layer preview is composed with the layer's alpha when View has both alpha forms. Which one
    // is read follows the area's scale, so that the alpha fits the pixels of the result.
    if (onLayer && View.FullAlpha() && View.PreviewAlpha()) {
        TBitmap alpha;
        View.ReadAlpha(job.Area.Scale == 1, alpha);
        ComposeLayerPreview(result, alpha, job.Area.Rect);
    }
    ShowPicture(result);
}

// Sets the property, the frame's fill and the wheel together, without running a preview. Red is in
// the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
void TForm23::SetColorQuietly(TColor color) {
    Shape_Color->setProperty("Color", static_cast<uint>(color));
    QPalette p = Shape_Color->palette();
    p.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    Shape_Color->setPalette(p);
    HSVBox1->SetSelectedColor(color);
}

// Serves filter 45 alone. When a stored photographic filter was chosen, its colour goes into the
// colour controls and its name and note into the memo; otherwise the memo is hidden.
void TForm23::ShowOutcome(const TFilterOutcome& outcome) {
    if (FilterId != 45) return;
    if (!outcome.PhotoFilterChosen) {
        memoFilterSim->setVisible(false);
        return;
    }
    // The list keeps the stored filter: setting the colour raises no change event.
    SetColorQuietly(outcome.PhotoFilterColor);
    memoFilterSim->setVisible(true);
    memoFilterSim->clear();
    memoFilterSim->appendPlainText(QString::fromStdString(outcome.PhotoFilterName + " : " + outcome.PhotoFilterColorName));
    memoFilterSim->appendPlainText(QString::fromStdString(outcome.PhotoFilterNote));
}

void TForm23::ShowPicture(TBitmap& picture) {
    View.Show(std::move(picture));
}

void TForm23::PlaceImage() { View.Place(); }

// For redraws that change no setting, such as another view or the end of a pan. UpdatePreview
// marks a change as pending, so the mark is put back afterwards; otherwise OK would ask about a
// change that nobody made.
void TForm23::RefreshView() {
    const bool pending = ChangePending;
    UpdatePreview();
    ChangePending = pending;
}

// The common end of the control handlers. While Updating is set it neither marks a change nor runs
// the filter. When View isn't ready the change is still marked, but nothing runs.
void TForm23::UpdatePreview() {
    if (!Updating) ChangePending = true;
    if (!Updating && View.Ready()) {
        // The layer path needs existing layers, a layer as the current picture and a target that
        // is a layer. If one of these fails, the offsets are 0 and the layer arrays aren't read.
        const bool onLayer = LayerCount > 0 && CurrentLayer >= 1 && Target.OnLayer();
        try {
            RunFilter(FilterId, false, onLayer, onLayer ? LayerX[Target.Layer] : 0, onLayer ? LayerY[Target.Layer] : 0);
        } catch (const std::exception& e) {
            MessageDlg(e.what(), mtError, {mbOK});
        }
    }
    // Reached on every path, also after an error or while muted, so the image is placed in its
    // frame even without a new result.
    PlaceImage();
}

void TForm23::ShowUnfiltered() {
    View.ShowUnprocessed();
}

void TForm23::TreeView1Click(QTreeWidgetItem* node) {
    if (!node || Updating) return;
    const int32_t index = node->data(0, Qt::UserRole).toInt();
    // A node with a negative index stands for no filter; clicking it leaves the page and the
    // preview as they are.
    if (index < 0) return;
    FilterId = index;
    SetupFilterPage();
    UpdatePreview();
}

void TForm23::SetGradientPage() {
    // The sliders show the current gradient's geometry: a linear gradient's angle in degrees,
    // a circular one's centre in percent. Setting them runs no preview.
    const bool linear = GradientType == Tgradienttype::gtlinear;
    // The old value is put back at the end in place of false, so a caller that has already muted
    // the dialog stays muted. Unmuted, a run in the middle could write half-set sliders back into
    // the gradient.
    const bool wasUpdating = Updating;
    Updating = true;
    label_FilterName->setText(linear ? "Linear Gradient" : "Circular Gradient");
    Captions[0]->setText(linear ? "- Angle +" : "- X center +");
    Captions[1]->setText("- Y center +");
    for (int32_t i = 0; i < 3; ++i) {
        const bool shown = i == 0 || (i == 1 && !linear);
        Captions[i]->setVisible(shown);
        Sliders[i]->setVisible(shown);
        ValueLabels[i]->setVisible(shown);
    }
    if (linear) {
        Sliders[0]->SetRange(-180, 180);
        // The angle is held in radians: 1.5708 becomes 90. The result is limited to the slider's
        // range of -180 to 180.
        Sliders[0]->SetPosition(ClampedRound(static_cast<long double>(GradientAngle) * 180 / 3.14159265358979323846L,
                                             -180, 180));
    } else {
        Sliders[0]->SetRange(0, 100);
        Sliders[1]->SetRange(0, 100);
        Sliders[0]->SetPosition(std::clamp(GradientCenter.X, 0, 100));
        Sliders[1]->SetPosition(std::clamp(GradientCenter.Y, 0, 100));
    }
    for (int32_t i = 0; i < 2; ++i) UpdateValueLabel(i);
    Panel_Sliders->setVisible(true);
    Updating = wasUpdating;
}

// On the pages that keep an order, moving one slider can push the other, so both positions are
// written back and both labels refreshed before the filter runs.
void TForm23::SliderChange(int32_t row) {
    if (KeepsSliderOrder(FilterId)) {
        int32_t s1 = Sliders[0]->Position(), s2 = Sliders[1]->Position();
        EnforceSliderOrder(s1, s2);
        Sliders[1]->SetPosition(s2);
        Sliders[0]->SetPosition(s1);
        UpdateValueLabel(0);
        UpdateValueLabel(1);
    }
    UpdateValueLabel(row);
    UpdatePreview();
}

void TForm23::ComboBox2Change() {
    // Index 0 and the unset index -1 both hide the percentage.
    const bool percent = ComboBox2->ItemIndex() > 0;
    UpDown1->setVisible(percent);
    Label_Percent->setVisible(percent);
    UpdatePreview();
}

// Fills the 25 cells with their signals blocked and puts the divisor in the first slider. It
// starts no preview on purpose, so callers run a single one after the whole grid is in place.
void TForm23::LoadConvolutionGrid(const std::array<int32_t, 25>& grid, int32_t divisor) {
    for (int32_t i = 0; i < 25; ++i) {
        const QSignalBlocker quiet(UpDownF[i]);
        UpDownF[i]->setValue(grid[i]);
    }
    Sliders[0]->SetPosition(divisor);
    UpdateValueLabel(0);
}

void TForm23::ConvFiltersChange() {
    // The cast to size_t would turn a negative index into a huge one, so the index used here has
    // to be that of an actual entry.
    const TConvolutionPreset& preset = ConvolutionPresets()[static_cast<size_t>(ComboBox_ConvFilters->EffectiveIndex())];
    LoadConvolutionGrid(preset.Weights, preset.Divisor);
    UpdatePreview();
}

// Loads the reset grid together with a divisor of 1, since weights and divisor only make sense as
// a pair.
void TForm23::BitBtn5Click() {
    LoadConvolutionGrid(ConvolutionResetGrid(), 1);
    UpdatePreview();
}

void TForm23::BitBtn4Click() {
    for (int32_t i = 0; i < 9; ++i) {
        // Blocked so that the nine changes send no signals; the one preview below covers them all.
        const QSignalBlocker quiet(UpDownTwist[i]);
        UpDownTwist[i]->setValue(i % 4 == 0 ? 255 : 0);
    }
    UpdatePreview();
}

// Answers each edit of the text, so it has to sort out unfinished input. A comma counts as a
// decimal point, so "2,5" is read as 2.5, and the whole text must be a number. An empty field
// returns at once, without a preview. The parsed number is just a test; the filter and the label
// use the spin box's own value.
void TForm23::FSpinEditChange(int32_t row) {
    QDoubleSpinBox* edit = row == 0 ? FSpinEdit1 : FSpinEdit2;
    double value = 0;
    const std::string text = edit->cleanText().trimmed().replace(',', '.').toStdString();
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return;
    UpdatePreview();
    ValueLabels[row]->setText(QString::asprintf("%3.2f", edit->value()));
}

// Does what SetColorQuietly does except for setting the wheel, which is where the colour came
// from.
void TForm23::HSVBox1Change() {
    const TColor c = HSVBox1->SelectedColor();
    Shape_Color->setProperty("Color", static_cast<uint>(c));
    QPalette p = Shape_Color->palette();
    p.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    Shape_Color->setPalette(p);
    // A colour picked by hand replaces the stored photographic filter. If the list kept its
    // choice, Settings would still pass it on, and ShowOutcome could put the stored colour back.
    if (FilterId == 45 && CB_FilterSim->ItemIndex() > 0) CB_FilterSim->SetItemIndex(0);
    UpdatePreview();
}

void TForm23::ShapeColorChange(TColor color) {
    SetColorQuietly(color);
    UpdatePreview();
}

void TForm23::SpeedButton1Click() {
    if (SpeedButton1->isChecked()) RefreshView();
}

void TForm23::SpeedButton2Click() {
    if (!SpeedButton2->isChecked()) return;
    Image1->clear();
    RefreshView();
}

// Runs kNoFilter through the same path as a real preview, so the unfiltered picture gets the same
// crop, scale and layer composition and can be compared directly. It doesn't mark a change as
// pending.
void TForm23::PreviewBtnMouseDown() {
    const bool onLayer = LayerCount > 0 && CurrentLayer >= 1 && Target.OnLayer();
    try {
        RunFilter(kNoFilter, false, onLayer, onLayer ? LayerX[Target.Layer] : 0, onLayer ? LayerY[Target.Layer] : 0);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, {mbOK});
    }
    PlaceImage();
}

// Runs the chosen filter again to replace the unfiltered picture, and keeps the pending mark as it
// was.
void TForm23::PreviewBtnMouseUp() { RefreshView(); }

void TForm23::ButtonPickerClick(bool down) {
    Picking = down;
    Image1->setCursor(down ? Qt::CrossCursor : Qt::PointingHandCursor);
    // The colour is to be sampled from the picture without the effect, so the unfiltered picture
    // is shown while picking.
    if (down) ShowUnfiltered();
}

// Ends the picking whether or not the point hit the picture; a point where PixelAt finds no pixel
// keeps the old colour. The last call brings the filtered preview back, with the new colour if
// there is one.
void TForm23::PickColorAt(const QPoint& imagePoint) {
    const bool wasDown = button_picker->isChecked();
    TColor c = 0;
    if (wasDown && View.PixelAt(imagePoint, c)) SetColorQuietly(c);
    Picking = false;
    Image1->setCursor(Qt::PointingHandCursor);
    {
        // Without the blocker, releasing the button would call ButtonPickerClick through toggled.
        const QSignalBlocker quiet(button_picker);
        button_picker->setChecked(false);
    }
    UpdatePreview();
}

void TForm23::btnApplyClick() {
    if (!View.Ready()) return;
    const bool onLayer = LayerCount > 0 && CurrentLayer >= 1 && Target.OnLayer();
    try {
        // The result becomes the picture the next filter works on, fitted for the preview.
        TBitmap result;
        RunFilter(FilterId, true, onLayer, onLayer ? LayerX[Target.Layer] : 0, onLayer ? LayerY[Target.Layer] : 0,
                  &result);
        // Reached only when the filter ran through, so a filter that throws doesn't replace the
        // source of the next one.
        View.Chain(result, nullptr, *fOwner);
    } catch (const std::exception& e) {
        // Nothing was chained: the streams are as they were.
        MessageDlg(e.what(), mtError, {mbOK});
        return;
    }
    // The count of applied filters is what lets OK write and makes Cancel ask. Clearing
    // ChangePending records that the present settings are part of the result.
    ++ApplyCounter;
    ChangePending = false;
    BitBtn2->setEnabled(true);
}

void TForm23::BitBtn2Click() {
    if (ApplyCounter < 1) return;
    // Ok writes what was applied: a change made after the last Apply is dropped only when
    // the user says so.
    if (ChangePending && !ConfirmExitWithoutApplying()) return;
    // When nothing could be written, the dialog stays open with its applied result and ModalResult
    // unchanged.
    if (!View.WriteColourResult(*fOwner)) return;
    // Set before close, because FormCloseQuery and FormClose both read it while the dialog is
    // closing.
    ModalResult = mrOk;
    close();
}

void TForm23::BitBtn1Click() {
    ModalResult = mrCancel;
    close();
}

// Escape arrives here and is treated as Cancel. QDialog's own close handling calls reject as well;
// fClosing marks that call, which has to reach QDialog to hide the window instead of starting
// another close.
void TForm23::reject() {
    if (fClosing) {
        QDialog::reject();
        return;
    }
    BitBtn1Click();
}

// Asks only when applied work would be lost. After OK, or with nothing applied, the dialog closes
// without a question.
bool TForm23::FormCloseQuery() {
    if (ModalResult == mrOk || ApplyCounter <= 0) return true;
    return ConfirmExitWithoutApplying();
}

void TForm23::FormClose() {
    DetachToolWindow();
    Panel_AddOn->hide();
    View.DropSelectionPicture();
    RegWriteInteger(kSection, kZoomed, SpeedButton2->isChecked() ? 1 : 0);
    // The callback is taken out before it is called, so a second close doesn't call it again, and
    // one that it sets itself is kept. It receives true only after OK.
    if (OnClosed) std::exchange(OnClosed, nullptr)(ModalResult == mrOk);
}

void TForm23::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        // The user chose to stay, so the result of this attempt is dropped and a later close
        // starts afresh.
        ModalResult = mrNone;
        event->ignore();
        return;
    }
    // The clean-up runs before the base class handles the event, so the tool window is back out of
    // the panel by the time the dialog goes.
    FormClose();
    fClosing = true;
    TCallbackDialog::closeEvent(event);
    fClosing = false;
}

bool TForm23::TwistingMouseDown() const { return fTwistingHeld != nullptr; }

// Watches the panel, the picture and the number fields. The branches for them return false, so the
// widgets still handle their events themselves; the rest goes to the base class.
bool TForm23::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == Panel_AddOn) {
        if (type == QEvent::Resize) FitEmbeddedToolWindow();
        return false;
    }
    if (watched == Image1) {
        // Only the mouse events below are read as such; the picture gets paint and other events too.
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (!mouse) return false;
        // Panning belongs to the 100% view, and a press while picking must not start it, since its
        // release is what picks the colour.
        if (type == QEvent::MouseButtonPress && !Picking && SpeedButton1->isChecked()) {
            View.PanPress(*mouse);
        } else if (type == QEvent::MouseMove && Dragging) {
            View.PanMove(*mouse);
        } else if (type == QEvent::MouseButtonRelease) {
            if (Picking) {
                PickColorAt(mouse->position().toPoint());
            } else if (Dragging) {
                Dragging = false;
                // A preview covers only the area around the scroll position, so the filter has to
                // run again for the part moved into view.
                RefreshView();
            }
        }
        return false;
    }
    if (type == QEvent::MouseButtonRelease && watched == UpDown1) {
        UpdatePreview();
        return false;
    }
    for (int32_t i = 0; i < 25; ++i) {
        if (watched == EditF[i] && type == QEvent::KeyRelease) {
            // Unfinished text such as a lone "-" starts no run; the next key release tests it
            // again.
            if (IsInteger(EditF[i]->text())) UpdatePreview();
            return false;
        }
        if (watched == UpDownF[i] && type == QEvent::MouseButtonRelease) {
            UpdatePreview();
            return false;
        }
    }
    for (QSpinBox* spin : UpDownTwist) {
        if (watched != spin) continue;
        if (type == QEvent::MouseButtonPress) {
            // An event filter sees the press before the spin box does. TwistingStart is therefore
            // the value before the first step, and that step already finds the box marked as held.
            fTwistingHeld = spin;
            TwistingStart = spin->value();
        } else if (type == QEvent::MouseButtonRelease) {
            fTwistingHeld = nullptr;
            // Takes back the enlarged step, so the next click moves by 1 again. The preview runs
            // here even when the instant preview is off.
            spin->setSingleStep(1);
            UpdatePreview();
        }
        return false;
    }
    return TCallbackDialog::eventFilter(watched, event);
}

void InstallFilterDialogCreator() { InstallPreviewDialogCreator<TForm23>("TForm23"); }

void TCommandsArea::OpenFilterDialog(int32_t id) {
    ColorsArea().AddRecentColor(ColorsArea().CurrentColor);
    // False means that no dialog is ready for use, so Form23 must not be dereferenced then.
    if (!OpenPreviewDialog(Hub(), Form23, "TForm23", InstallFilterDialogCreator)) return;
    TForm23& form = *Form23;
    form.SetFilterId(id);
    // Muted while the view and the colour are set, because ShapeColorChange ends in UpdatePreview.
    // The filter then runs once, in ShowFilter, and the setting up doesn't count as a change by
    // the user.
    form.Updating = true;
    form.RestoreViewSettings();
    form.ShapeColorChange(ColorsArea().CurrentColor);
    form.Updating = false;
    form.ShowFilter();
    QApplication::processEvents();
}

namespace {
// No id is in both lists, so EmbedToolWindow has one window at most to bring in. A new filter that
// needs one of these windows must be added here.
bool WantsGradientsWindow(int32_t id) { return id == 5 || id == 43; }
bool WantsTextureWindow(int32_t id) { return id == 9 || id == 24 || id == 25 || id == 44; }
}  // namespace

// Hands the borrowed window back and can be called when there is none. The hooks go first, so that
// nothing the window does on its way out calls back into this dialog.
void TForm23::DetachToolWindow() {
    GradientChangedDialogHook = nullptr;
    GradientGeometryDialogHook = nullptr;
    GradientTypeDialogHook = nullptr;
    TextureDialogHook = nullptr;
    if (QWidget* window = fEmbedded.data()) {
        // Cleared before the window is moved, so a resize of the panel in the meantime finds
        // nothing to fit.
        fEmbedded.clear();
        window->setProperty("tag", 0);
        window->hide();
        // Taking it out of the panel keeps Qt from deleting it along with the dialog.
        window->setParent(nullptr, Qt::Tool);
        window->close();
        fReleased = window;  // its release may still be pending
    }
    if (Panel_AddOn) Panel_AddOn->hide();
}

// A new gradient type changes which sliders are needed, so the whole page is set up again; a new
// angle, centre or colour needs just the slider values. Filter 43 uses the gradient too but has no
// such page, so it gets the preview alone.
void TForm23::GradientHook(bool wholePage) {
    if (FilterId == 5) {
        if (wholePage) SetupFilterPage();
        SetGradientPage();
    }
    UpdatePreview();
}

void TForm23::EmbedToolWindow() {
    const bool gradients = WantsGradientsWindow(FilterId);
    const bool texture = WantsTextureWindow(FilterId);
    const TFloatingWindowKind kind = gradients ? TFloatingWindowKind::Gradients : TFloatingWindowKind::Texture;
    if (fEmbedded && (gradients || texture)) {
        auto* floating = qobject_cast<TFloatingWindow*>(fEmbedded.data());
        // A window of the right kind that is still shown in the panel is kept, hooks included, so
        // moving between two texture filters doesn't rebuild it. In all other cases the old one is
        // detached first.
        if (floating && floating->Kind() == kind && floating->parentWidget() == Panel_AddOn && !floating->isHidden())
            return;  // already in place
    }
    DetachToolWindow();
    if (!gradients && !texture) return;
    // A reference to the floating area's own pointer: ShowFloatingWindow fills the same slot,
    // which is read again below.
    QPointer<TFloatingWindow>& slot = fOwner->FloatingArea().FloatingWindow(kind);
    // A window let go a moment ago is on its way out: build a fresh one instead.
    if (slot && slot.data() == fReleased.data()) slot = nullptr;
    if (!slot) fOwner->FloatingArea().ShowFloatingWindow(kind, TShowWindow::Show, TRestorePosition::Keep);
    TFloatingWindow* window = slot.data();
    if (!window) return;
    fEmbedded = window;
    if (gradients) {
        // A change of colours or geometry refreshes the sliders and the preview; a change of type
        // rebuilds the page.
        GradientChangedDialogHook = [this](QObject*) { GradientHook(false); };
        GradientGeometryDialogHook = [this](QObject*) { GradientHook(false); };
        GradientTypeDialogHook = [this](QObject*) { GradientHook(true); };
    } else {
        TextureDialogHook = [this](bool, bool, bool texture, bool settings) {
            if (texture || settings) UpdatePreview();
        };
    }
    Panel_AddOn->show();
    window->setProperty("tag", 99);
    window->OnWindowMoving = nullptr;  // the anchor strip's clamp is for floating windows only
    // setParent hides a widget, so the show below is needed even if the window was visible before.
    window->setParent(Panel_AddOn, Qt::Widget);
    window->adjustSize();
    // Noted before the panel can squeeze the window, so that its full width can be restored when
    // the panel grows.
    fEmbeddedWidth = window->width();
    window->show();
    // Leaves 2 pixels above the window, where FitEmbeddedToolWindow places it, and 2 below.
    Panel_AddOn->setFixedHeight(window->height() + 4);
    FitEmbeddedToolWindow();
}

void TForm23::FitEmbeddedToolWindow() {
    QWidget* window = fEmbedded.data();
    if (!window || window->parentWidget() != Panel_AddOn) return;
    // The panel follows the dialog's layout, which may settle after the window came in: the
    // window keeps its own width where the panel allows it, else takes the panel's width
    // (never below what its contents need), and stays centred.
    const int32_t panel = Panel_AddOn->width();
    // With an own width of 220, a panel of 235 gives 220 and a left edge of 7, and a panel of 200
    // gives 200 at 0. If the contents need 210 in that narrow panel, the width is 210 and the left
    // edge stays at 0 instead of going negative.
    const int32_t width = std::max(std::min(fEmbeddedWidth, panel), window->minimumSizeHint().width());
    if (width != window->width()) window->resize(width, window->height());
    window->move(std::max(0, (panel - width) / 2), 2);
}
