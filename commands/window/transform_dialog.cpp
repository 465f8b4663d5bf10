/*
 * Shows a non-modal dialog that previews one transformation at a time on the current layer or the
 * background. The controls set TransformId and the values that Settings gathers; RefreshPreview
 * then has RenderTransformation draw a preview into the view. Apply runs the same pipeline at full
 * size into View's result stream and chains the outcome, so the next transformation starts from
 * it. Ok reads that stream back and writes it into the picture after recording an undo step.
 * Updating is raised while code moves the controls, so that their handlers don't start renders,
 * and the view mode must be restored before the first preview.
 */
#include "commands/window/transform_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <cstring>

#include "commands/dialog_streams.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "platform/streams.h"
#include "platform/ui.h"
#include "platform/widgets/dialog_controls.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/settings_store.h"

QPointer<TForm35> Form35;

namespace {

constexpr int32_t kBoxWidth = 320, kBoxHeight = 380;
constexpr const char kSection[] = "TForm35";
constexpr const char kZoomed[] = "zoomed";

// Splits a double-width result into its colour (left) and transparency (right) halves.
void SplitPair(const TBitmap& pair, TBitmap& colour, TBitmap& mask) {
    // The halves are equal, so a pair 400 pixels wide gives two pictures of 200. With an odd width
    // the last column belongs to neither half.
    const int32_t w = pair.Width() / 2, h = pair.Height();
    for (TBitmap* b : {&colour, &mask}) {
        b->SetPixelFormat(pf24bit);
        b->SetSize(w, h);
    }
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(colour.ScanLine(y), pair.ScanLine(y), 3 * static_cast<size_t>(w));
        // Three bytes per pixel: with w = 200 the transparency half of each row starts at byte
        // 600.
        std::memcpy(mask.ScanLine(y), pair.ScanLine(y) + 3 * w, 3 * static_cast<size_t>(w));
    }
}

// The inverse of SplitPair. The colour picture sets the size; a mask of another width leaves the
// whole right half zero, and a mask that is too short leaves only the rows below it zero.
void JoinPair(const TBitmap& colour, const TBitmap& mask, TBitmap& pair) {
    const int32_t w = colour.Width(), h = colour.Height();
    pair.SetPixelFormat(pf24bit);
    pair.SetSize(2 * w, h);
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(pair.ScanLine(y), colour.ScanLine(y), 3 * static_cast<size_t>(w));
        uint8_t* right = pair.ScanLine(y) + 3 * w;
        if (y < mask.Height() && mask.Width() == w) std::memcpy(right, mask.ScanLine(y), 3 * static_cast<size_t>(w));
        else std::memset(right, 0, 3 * static_cast<size_t>(w));
    }
}

}  // namespace

TForm35::TForm35(TMainWindowHub* owner)
    : TCallbackDialog("TForm35", TDialogCallbacks::CloseAndShow, owner ? owner->Form() : nullptr), fOwner(owner) {
    SetUpPreviewDialog(*this, "Transformations");
    // The controls must exist before FormCreate, which hands the box, image and fit button to
    // View.
    BuildControls();
    FormCreate();
}

TForm35::~TForm35() = default;

void TForm35::BuildControls() {
    resize(720, 430);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setFixedWidth(130);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const TTransformNode& node : TransformTree()) {
        auto* item = new QTreeWidgetItem(TreeView1);
        item->setText(0, QString::fromUtf8(node.Text));
        // The node carries its transformation id, so clicks and SelectTreeNode go by the id and
        // not by the row's place in the tree.
        item->setData(0, Qt::UserRole, node.Id);
    }
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { TreeView1Click(item); });
    top->addWidget(TreeView1);

    auto* middle = new QVBoxLayout;
    auto* viewRow = new QHBoxLayout;
    const auto toolButton = [this](const char* name, const char* text, const char* hint) {
        return PreviewToolButton(this, name, text, hint, true);
    };
    SpeedButton1 = toolButton("SpeedButton1", "100%", "");
    SpeedButton2 = toolButton("SpeedButton2", "Fit", "");
    // A button group is exclusive by default: checking one view button releases the other, which
    // RestoreViewSettings relies on when it checks just one.
    auto* viewGroup = new QButtonGroup(this);
    viewGroup->addButton(SpeedButton1);
    viewGroup->addButton(SpeedButton2);
    SpeedButton1->setChecked(true);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    viewRow->addWidget(SpeedButton1);
    viewRow->addWidget(SpeedButton2);
    viewRow->addStretch();
    middle->addLayout(viewRow);
    // View creates the scroll box and the image label; ScrollBox1 and Image1 are second pointers
    // to the same widgets.
    View.BuildBox(*this, *this, kBoxWidth, kBoxHeight);
    ScrollBox1 = View.Box;
    Image1 = View.Image;
    middle->addWidget(ScrollBox1);
    middle->addStretch();
    top->addLayout(middle);

    auto* right = new QVBoxLayout;
    Panel1 = new QLabel(this);
    Panel1->setObjectName("Panel1");
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameShape(QFrame::Panel);
    QFont bold = Panel1->font();
    bold.setBold(true);
    Panel1->setFont(bold);
    right->addWidget(Panel1);
    Panel_Sliders = new QWidget(this);
    Panel_Sliders->setObjectName("Panel_Sliders");
    auto* sliders = new QVBoxLayout(Panel_Sliders);
    sliders->setContentsMargins(0, 0, 0, 0);
    for (int32_t i = 0; i < 4; ++i) {
        SliderRows[i] = new QWidget(Panel_Sliders);
        auto* row = new QGridLayout(SliderRows[i]);
        row->setContentsMargins(0, 0, 0, 0);
        Captions[i] = new QLabel(SliderRows[i]);
        Captions[i]->setObjectName(QString("Label%1").arg(i + 1));
        Captions[i]->setAlignment(Qt::AlignCenter);
        Sliders[i] = new TZvSlider(SliderRows[i]);
        Sliders[i]->setObjectName(QString("Slider%1").arg(i + 1));
        // Range and position are set before OnChange is assigned, because its handler uses a value
        // label that is created only further down. SetupTransformationPage later replaces this
        // range for the rows it shows.
        Sliders[i]->SetRange(-100, 100);
        Sliders[i]->SetPosition(0);
        // A slider acts when it is let go; keys and the wheel act at once. Its value shows
        // while it moves, so an angle can be aimed at.
        Sliders[i]->OnChange = [this, i] {
            if (!Sliders[i]->isSliderDown()) Slider1Change(i);
            else ValueLabels[i]->setText(SliderText(i));
        };
        // While a slider is dragged, OnChange only updates the label, so letting go is what starts
        // the render for the final position.
        connect(Sliders[i], &QSlider::sliderReleased, this, [this, i] { Slider1Change(i); });
        ValueLabels[i] = new QLabel("0", SliderRows[i]);
        ValueLabels[i]->setObjectName(QString("Label%1b").arg(i + 1));
        ValueLabels[i]->setFixedWidth(44);
        row->addWidget(Captions[i], 0, 0, 1, 2);
        row->addWidget(Sliders[i], 1, 0);
        row->addWidget(ValueLabels[i], 1, 1);
        sliders->addWidget(SliderRows[i]);
    }
    Panel_Options = new QWidget(Panel_Sliders);
    auto* options = new QHBoxLayout(Panel_Options);
    options->setContentsMargins(0, 0, 0, 0);
    CheckBox1 = new QCheckBox("Linked", Panel_Options);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);
    SpeedButton_Rotate_ToVert = new QToolButton(Panel_Options);
    SpeedButton_Rotate_ToVert->setObjectName("SpeedButton_Rotate_ToVert");
    SpeedButton_Rotate_ToVert->setText("Vertical");
    SpeedButton_Rotate_ToVert->setToolTip("Make this Line Vertical (please draw the line on the preview)");
    SpeedButton_Rotate_ToHorz = new QToolButton(Panel_Options);
    SpeedButton_Rotate_ToHorz->setObjectName("SpeedButton_Rotate_ToHorz");
    SpeedButton_Rotate_ToHorz->setText("Horizontal");
    SpeedButton_Rotate_ToHorz->setToolTip("Make this Line Horizontal (please draw the line on the preview)");
    for (QToolButton* b : {SpeedButton_Rotate_ToVert, SpeedButton_Rotate_ToHorz}) {
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, [this, b] { SpeedButtonRotateClick(b); });
    }
    Label_Bumping = new QLabel("Bumping", Panel_Options);
    UpDown1 = new QSpinBox(Panel_Options);
    UpDown1->setObjectName("UpDown1");
    UpDown1->setRange(0, 100);
    UpDown1->setSingleStep(5);
    UpDown1->setValue(10);
    // The spin box's own inner line edit, found as its child; it is not a separate control.
    Edit1 = UpDown1->findChild<QLineEdit*>();
    Edit1->setObjectName("Edit1");
    // Connected after the starting value is set, so building the dialog doesn't start a refresh.
    connect(UpDown1, &QSpinBox::valueChanged, this, [this] { RefreshPreview(); });
    Label_BackColor = new QLabel("Back Color", Panel_Options);
    Shape_Color = new QFrame(Panel_Options);
    Shape_Color->setObjectName("Shape_Color");
    Shape_Color->setFixedSize(36, 22);
    Shape_Color->setFrameShape(QFrame::Box);
    Shape_Color->setAutoFillBackground(true);
    Shape_Color->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal, so eventFilter watches for the mouse release. The frame also
    // holds the chosen colour itself: Settings reads it back from here.
    Shape_Color->installEventFilter(this);
    SetColorBoxColor(*Shape_Color, clWhite);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox1, SpeedButton_Rotate_ToVert, SpeedButton_Rotate_ToHorz,
                                                      Label_Bumping, UpDown1, Label_BackColor, Shape_Color})
        options->addWidget(w);
    options->addStretch();
    sliders->addWidget(Panel_Options);
    right->addWidget(Panel_Sliders);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    btnApply = new QPushButton("Apply", this);
    btnApply->setObjectName("btnApply");
    BitBtn2 = new QPushButton("Ok", this);
    BitBtn2->setObjectName("BitBtn2");
    // Ok stays off until an Apply has succeeded, as there is no result to write before that.
    BitBtn2->setEnabled(false);
    BitBtn1 = new QPushButton("Cancel", this);
    BitBtn1->setObjectName("BitBtn1");
    for (QPushButton* b : {btnApply, BitBtn2, BitBtn1}) {
        // Keeps Enter, pressed for example in the spin box, from triggering one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    right->addLayout(buttons);
    top->addLayout(right, 1);
}

void TForm35::FormCreate() {
    AdjustFormToScreen(this, 800, 600, false, true, false);
    // -1 means that no transformation is chosen yet; RefreshPreview and btnApplyClick do nothing
    // while it stands.
    TransformId = -1;
    Straighten = ButtonHeld = false;
    LineEnd = {-1000, 0};
    View.Box = ScrollBox1;
    View.Image = Image1;
    View.FitButton = SpeedButton2;
    // Prepare comes last, once View knows its box, image and fit button.
    View.Prepare(*fOwner, false);
}

void TForm35::RestoreViewSettings() {
    // The stored value is 1 for the fit view and 0 for 100%; with nothing stored the present
    // button state is the default. setChecked doesn't emit clicked, so no preview is rendered from
    // here.
    const bool zoomed = RegReadInteger(kSection, kZoomed, SpeedButton2->isChecked() ? 1 : 0) != 0;
    (zoomed ? SpeedButton2 : SpeedButton1)->setChecked(true);
}

// Marks the node with this id. Setting the current item doesn't emit itemClicked, so
// TreeView1Click isn't run on top of the caller's own refresh. An unknown id leaves the tree as it
// was.
void TForm35::SelectTreeNode(int32_t id) {
    for (int32_t i = 0; i < TreeView1->topLevelItemCount(); ++i)
        if (TreeView1->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id) {
            TreeView1->setCurrentItem(TreeView1->topLevelItem(i));
            return;
        }
}

void TForm35::ShowTransformation(int32_t id) {
    show();
    raise();
    // An id outside the list goes to the nearest valid one, so the page lookup below gets an index
    // from 0 to kTransformCount - 1. The page is set up before the refresh because new ranges can
    // move the slider positions that the render reads.
    TransformId = std::clamp(id, 0, kTransformCount - 1);
    SelectTreeNode(TransformId);
    SetupTransformationPage();
    RefreshPreview();
}

void TForm35::SetupTransformationPage() {
    // The former value is put back at the end rather than false, so a caller that already raised
    // Updating keeps it raised. Without the flag, a range that pushes a slider to its end could
    // start a render halfway through the set-up.
    const bool wasUpdating = Updating;
    Updating = true;
    const TTransformPage page = TransformPage(TransformId, View.OnLayer());
    Panel1->setText(QString::fromUtf8(TransformName(TransformId)));
    int32_t shown = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const TTransformSlider& s = page.Sliders[i];
        SliderRows[i]->setVisible(s.Visible);
        // A hidden row keeps its old range and position, and Settings still passes that position
        // on.
        if (!s.Visible) continue;
        ++shown;
        Captions[i]->setText(QString::fromUtf8(s.Caption));
        // A position outside the new range moves to its nearer end.
        Sliders[i]->SetRange(s.Min, s.Max);
    }
    CheckBox1->setVisible(page.Linked);
    SpeedButton_Rotate_ToVert->setVisible(page.Straighten);
    SpeedButton_Rotate_ToHorz->setVisible(page.Straighten);
    Label_Bumping->setVisible(page.Bumping);
    UpDown1->setVisible(page.Bumping);
    Label_BackColor->setVisible(page.BackColor);
    Shape_Color->setVisible(page.BackColor);
    const bool options = page.Linked || page.Straighten || page.Bumping || page.BackColor;
    Panel_Options->setVisible(options);
    Panel_Sliders->setVisible(shown > 0 || options);
    UpdateValueLabels();
    Updating = wasUpdating;
}

void TForm35::ResetSliders() {
    // Moving a slider can call Slider1Change, so raise Updating first, as btnApplyClick does;
    // otherwise one reset could render several times.
    for (TZvSlider* s : Sliders) s->SetPosition(0);
}

QString TForm35::SliderText(int32_t row) const {
    const int32_t v = Sliders[row]->Position();
    // The first rotation slider counts in tenths, so position 125 is shown as 12.5. Other sliders
    // show their plain position.
    if (TransformId == kRotateId && row == 0) return QString::number(v / 10.0, 'f', 1);
    return QString::number(v);
}

void TForm35::UpdateValueLabels() {
    for (int32_t i = 0; i < 4; ++i) ValueLabels[i]->setText(SliderText(i));
}

TTransformSettings TForm35::Settings() const {
    TTransformSettings s;
    // All four positions are taken whether their rows are visible or not; it is up to the
    // transformation which of them it uses.
    for (int32_t i = 0; i < 4; ++i) s.S[i] = Sliders[i]->Position();
    s.Bumping = UpDown1->value();
    s.BackColor = ColorBoxColor(*Shape_Color);
    return s;
}

void TForm35::RenderTransformation(bool fullSize, bool onLayer) {
    THourglass hourglass;
    TBitmap colour;
    View.ReadSource(fullSize, colour);
    const bool fit = !fullSize && View.FitView();
    // k is the scale of the picture just read against the full one: 600 pixels read from a width
    // of 3000 give 0.2. It goes to the transformation along with the settings. At full size, in
    // the 100% view or with no width known it is 1.
    const double k = fit && View.FullWidth > 0 ? static_cast<double>(colour.Width()) / View.FullWidth : 1;
    TBitmap mask;
    if (onLayer) {
        View.ReadAlpha(!fit, mask);
        // The compose reads both halves over one box.
        if (mask.Width() != colour.Width() || mask.Height() != colour.Height())
            PixelLibrary().ResizeBilinear24(mask, colour.Width(), colour.Height());
    }
    ::RenderTransformation(TransformId, Settings(), k, colour, onLayer ? &mask : nullptr);
    // For a layer the result is one picture of double width, colour left and transparency right,
    // which is the form btnApplyClick splits again. The background has no mask and stays single.
    TBitmap result;
    if (onLayer) JoinPair(colour, mask, result);
    else result.Assign(colour);
    // The full-size run ends here with its result in the stream; the preview on screen and
    // PreviewRuns are left alone.
    if (fullSize) {
        TDialogPreview::WriteStream(result, View.Result());
        return;
    }
    ++PreviewRuns;
    TBitmap shown;
    if (onLayer) {
        shown.SetPixelFormat(pf24bit);
        shown.SetSize(colour.Width(), colour.Height());
        // The layer is shown over a white ground with a checkerboard on it, so its transparent
        // parts can be seen.
        for (int32_t y = 0; y < shown.Height(); ++y) std::memset(shown.ScanLine(y), 255, 3 * static_cast<size_t>(shown.Width()));
        PixelLibrary().DrawCheckerboard(shown, 0, 0, shown.Width(), shown.Height(), -1);
        PixelLibrary().CompositeMaskedPair(shown, result, 0, 0, 0, 0, TBlendMode::Normal, true);
    } else {
        shown.Assign(result);
    }
    // A transformation can make the picture larger than the reduced source was, so the fit view
    // may need a second reduction. It is skipped when k is 1, as the picture was not reduced to
    // begin with.
    if (fit && k != 1 && (shown.Width() > ScrollBox1->width() || shown.Height() > ScrollBox1->height())) {
        const int32_t longest = ScrollBox1->width() - 5;
        int32_t w = longest, h = longest;
        // The longer side takes the box width less 5 and the other follows in proportion. In a box
        // 320 wide, 600 x 400 becomes 315 x 210. The product is formed in 64 bits so it can't
        // overflow, and a very thin picture keeps at least one pixel.
        if (shown.Width() >= shown.Height()) h = std::max(1, static_cast<int32_t>(int64_t{longest} * shown.Height() / shown.Width()));
        else w = std::max(1, static_cast<int32_t>(int64_t{longest} * shown.Width() / shown.Height()));
        PixelLibrary().ResizeBilinear24(shown, w, h);
    }
    View.Show(std::move(shown));
}

void TForm35::RefreshPreview() {
    UpdateValueLabels();
    // The labels above are brought up to date even when the render is held back.
    if (Updating || !View.Ready() || TransformId < 0) return;
    try {
        RenderTransformation(false, View.OnLayer());
    } catch (const std::exception& e) {
        // A failed render is reported and the earlier picture is placed again; the exception must
        // not leave through a Qt signal handler.
        MessageDlg(e.what(), mtError, {mbOK});
    }
    // A scroll offset beyond the picture starts again from its corner.
    if (View.ScrollX >= Image1->width()) View.ScrollX = 0;
    if (View.ScrollY >= Image1->height()) View.ScrollY = 0;
    View.Place();
}

void TForm35::TreeView1Click(QTreeWidgetItem* node) {
    if (!node || Updating) return;
    const int32_t id = node->data(0, Qt::UserRole).toInt();
    if (id < 0) return;
    TransformId = id;
    SetupTransformationPage();
    RefreshPreview();
}

void TForm35::Slider1Change(int32_t row) {
    if (Updating) return;
    const QString hint = SliderText(row);
    Sliders[row]->setToolTip(hint);
    // CheckBox1 is ticked from the start, so the id test is what keeps the sliders of other
    // transformations independent. For borders, setting one slider to 20 sets the other three to
    // 20 as well.
    if (TransformId == kAddBordersId && CheckBox1->isChecked()) {
        for (int32_t i = 0; i < 4; ++i) {
            if (i == row) continue;
            Sliders[i]->SetPosition(Sliders[row]->Position());
            Sliders[i]->setToolTip(hint);
        }
    }
    RefreshPreview();
}

void TForm35::Shape_ColorClick() {
    TColor c = ColorBoxColor(*Shape_Color);
    // c goes in as the present colour and comes back as the chosen one; cancelling leaves both the
    // box and the preview untouched.
    if (!UserInterface().ColorDialog(c)) return;
    SetColorBoxColor(*Shape_Color, c);
    RefreshPreview();
}

void TForm35::SpeedButton1Click() {
    if (SpeedButton1->isChecked()) RefreshPreview();
}

void TForm35::SpeedButton2Click() {
    if (!SpeedButton2->isChecked()) return;
    Image1->clear();
    RefreshPreview();
}

void TForm35::SpeedButtonRotateClick(QToolButton* button) {
    // These two buttons aren't in a group, since both may be up. Pressing one releases the other,
    // and clicking the pressed one again leaves the line mode.
    QToolButton* other = button == SpeedButton_Rotate_ToHorz ? SpeedButton_Rotate_ToVert : SpeedButton_Rotate_ToHorz;
    if (button->isChecked()) other->setChecked(false);
    Straighten = button->isChecked();
    Image1->setCursor(Straighten ? Qt::CrossCursor : Qt::PointingHandCursor);
    if (Straighten) {
        // The line has to be drawn on the unrotated picture, because the angle measured from it
        // replaces the slider's position and isn't added to it.
        Sliders[0]->SetPosition(0);
        RefreshPreview();
    }
}

void TForm35::DrawRubberBand(const QPoint& end) {
    // The line is drawn inverting over the picture as shown, so it stays visible on any
    // colour; the previous one goes with the picture it was drawn on.
    QPixmap canvas = fRubberBase;
    {
        // The inner block ends the painter before canvas is given to the label; a pixmap shouldn't
        // be handed on while it is still being painted.
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawLine(LineStart, end);
    }
    Image1->setPixmap(canvas);
}

bool TForm35::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Shape_Color && event->type() == QEvent::MouseButtonRelease) {
        Shape_ColorClick();
        return true;
    }
    if (watched != Image1) return TCallbackDialog::eventFilter(watched, event);
    // Dragging pans only in the 100% view and outside the line mode, where the same drag draws the
    // line instead.
    const TPreviewMouse mouse = View.FilterMouse(*event, !Straighten && !View.FitView());
    switch (mouse.Kind) {
    case TPreviewMouseKind::Press:
        LineStart = mouse.At;
        ButtonHeld = true;
        // Kept as the clean ground for the line: each move draws on a fresh copy, and the release
        // puts this picture back.
        if (Straighten) fRubberBase = Image1->pixmap();
        break;
    case TPreviewMouseKind::Move:
        if (Straighten && ButtonHeld) DrawRubberBand(mouse.At);
        break;
    case TPreviewMouseKind::Release: {
        // A release without a press seen here, for example when the button went down elsewhere,
        // must not count as a finished line.
        const bool wasHeld = ButtonHeld;
        ButtonHeld = false;
        if (Straighten && wasHeld) {
            if (!fRubberBase.isNull()) Image1->setPixmap(fRubberBase);
            LineEnd = mouse.At;
            const int32_t mode = SpeedButton_Rotate_ToVert->isChecked() ? 1 : 0;
            const double r = StraightenAngle(LineEnd.x(), LineEnd.y(), LineStart.x(), LineStart.y(), mode);
            // A steep line can ask for more than the slider allows, so the position is held within
            // its range.
            Sliders[0]->SetPosition(std::clamp(StraightenPosition(r), Sliders[0]->Min(), Sliders[0]->Max()));
            LineEnd = {-1000, 0};
            // The line mode serves for one line only: both buttons go up and the normal cursor
            // returns before the rotated preview is drawn.
            Straighten = false;
            SpeedButton_Rotate_ToVert->setChecked(false);
            SpeedButton_Rotate_ToHorz->setChecked(false);
            Image1->setCursor(Qt::PointingHandCursor);
            RefreshPreview();
        } else if (mouse.PanEnded) {
            RefreshPreview();
        }
        break;
    }
    case TPreviewMouseKind::None: break;
    }
    // The label still gets its mouse events; the filter only looks on.
    return false;
}

void TForm35::btnApplyClick() {
    if (!View.Ready() || TransformId < 0) return;
    // Read once, so that the render and the split below agree on whether the result is a
    // double-width pair.
    const bool onLayer = View.OnLayer();
    try {
        RenderTransformation(true, onLayer);
        TBitmap result;
        // What is chained is read back from the result stream, the same data that Ok will write.
        TDialogPreview::ReadStream(View.Result(), result);
        if (onLayer) {
            TBitmap colour, mask;
            SplitPair(result, colour, mask);
            View.Chain(colour, &mask, *fOwner);
        } else {
            View.Chain(result, nullptr, *fOwner);
        }
    } catch (const std::exception& e) {
        // Nothing was chained: the pictures and "Ok" are as they were.
        MessageDlg(e.what(), mtError, {mbOK});
        return;
    }
    ++ApplyCounter;
    // The chained picture already contains these settings. A rotation left on its slider would be
    // previewed a second time on top of itself, so the sliders go to zero, with their handlers
    // held off meanwhile.
    Updating = true;
    ResetSliders();
    Updating = false;
    SetupTransformationPage();
    BitBtn2->setEnabled(true);
}

void TForm35::BitBtn2Click() {
    if (ApplyCounter < 1) return;
    // The dialog is non-modal, so the user may have moved to another target since it was opened.
    // The result is then not written, and the dialog stays open with it.
    if (!View.Target.StillCurrent()) {
        MessageDlg(kTargetChangedMessage, mtWarning, {mbOK});
        return;
    }
    TBitmap result;
    // This is the outcome of the last Apply; settings changed after it aren't included.
    TDialogPreview::ReadStream(View.Result(), result);
    // The undo step has to be recorded before anything below overwrites the old pixels.
    SaveUndoStep(CurrentLayer);
    if (View.Target.OnLayer()) {
        const int32_t layer = View.Target.Layer;
        // The stored layer is a pair, so a result 800 pixels wide is a layer of 400.
        const int32_t w = result.Width() / 2, h = result.Height();
        SaveLayerBitmap(layer, result);
        LayerWidth[layer] = w;
        LayerHeight[layer] = h;
        SetLayerCacheState(false, layer, layer);
    } else {
        BackgroundBitmap.Assign(result);
        // The new background may have another size, so the geometry is set up again before the
        // canvas is redrawn.
        fOwner->ProjectsArea().InitPictureGeometry();
        SetLayerCacheState(false, 0, 0);
    }
    fOwner->CanvasView().RedrawCanvas(true, false);
    ApplyCounter = 0;
    close();
}

void TForm35::BitBtn1Click() { close(); }

void TForm35::closeEvent(QCloseEvent* event) {
    // Ok, Cancel and the window's own close button all pass through here, so the view mode is
    // remembered each time.
    RegWriteInteger(kSection, kZoomed, SpeedButton2->isChecked() ? 1 : 0);
    TCallbackDialog::closeEvent(event);
}

void InstallTransformDialogCreator() { InstallPreviewDialogCreator<TForm35>("TForm35"); }

void TCommandsArea::OpenTransformDialog(int32_t id) {
    if (!PictureLoaded) return;
    if (!OpenPreviewDialog(Hub(), Form35, "TForm35", InstallTransformDialogCreator)) return;
    TForm35& form = *Form35;
    form.Updating = true;
    // The remembered view comes before ShowTransformation, so the first preview is already
    // rendered in the right mode.
    form.RestoreViewSettings();
    form.Updating = false;
    form.ShowTransformation(id);
    QApplication::processEvents();
}
