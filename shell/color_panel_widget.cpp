/*
 * Implements the swatch grid and builds the colour page that uses it twice. A grid keeps its
 * colours in a plain list; the setters change the list and ask for a repaint, and painting works
 * out the layout afresh from the current size, draws the swatches into an off-screen bitmap,
 * copies that to the screen and lays the selection marker on top. A mouse release uses the same
 * layout to find the swatch, selects it and only then calls the host. The panel itself arranges
 * the widgets and shows the colours it is given; it connects no handlers here.
 */
#include "shell/color_panel_widget.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QPainter>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/streams.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/vcl_canvas.h"
#include "platform/widgets/dialog_controls.h"
#include "platform/widgets/hsv_box.h"

#include "effects/blend_modes.h"
#include "shell/color_panel.h"

namespace {

// TColor holds red in its lowest byte, so 0x0000FF is red and the channels are taken out one by
// one. A system colour such as clBtnFace has to pass through ColorToRGB first, as paintEvent does.
QColor ToQ(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// Serves the size hint only; the swatches on screen get their size from LayoutPaletteGrid.
constexpr int kSwatch = 14;

}  // namespace

// The fixed size policy makes a layout keep the grid at its sizeHint, unless the owner sets
// another policy. The 100 by 100 size only holds until a layout or the owner resizes it.
TPaletteGrid::TPaletteGrid(int32_t columns, QWidget* parent)
    : QWidget(parent), fColumns(columns), fBackColor(clBtnFace), fColor(clBtnFace), fBitmap(std::make_unique<TBitmap>()) {
    fBitmap->SetPixelFormat(pf24bit);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(100, 100);
}

void TPaletteGrid::SetBackColor(TColor c) {
    fBackColor = c;
    update();
}

void TPaletteGrid::SetBlankcolor(TColor c) {
    fBlankcolor = c;
    update();
}

void TPaletteGrid::SetColor(TColor c) {
    fColor = c;
    update();
}

// Growing from 5 to 8 keeps the first five colours and adds three blank ones; shrinking drops the
// tail. SelectedIndex is not adjusted, so it may point past the end afterwards, which is why its
// users here test the range.
void TPaletteGrid::SetNumberOfColors(int32_t n) {
    if (n < 0) return;
    Colors.resize(static_cast<size_t>(n), fBlankcolor);
    updateGeometry();
    update();
}

void TPaletteGrid::ClearColors() {
    std::fill(Colors.begin(), Colors.end(), fBlankcolor);
    update();
}

// The selection is left alone: SelectedColor keeps the colour chosen from the previous list until
// the next Select.
void TPaletteGrid::SetColors(const std::vector<TColor>& colors) {
    Colors = colors;
    updateGeometry();
    update();
}

void TPaletteGrid::SetColorAt(int32_t index, TColor c) {
    if (index >= 0 && index < NumberOfColors()) Colors[static_cast<size_t>(index)] = c;
    update();
}

void TPaletteGrid::AddColor(TColor c) {
    Colors.push_back(c);
    updateGeometry();
    update();
}

// The selected colour and its text change even when no swatch is selected; the list changes only
// when SelectedIndex is in range.
void TPaletteGrid::ReplaceSelectedColor(TColor c) {
    SelectedColor = c;
    SelectedColorText = PaletteColorText(c);
    if (SelectedIndex >= 0 && SelectedIndex < NumberOfColors()) Colors[static_cast<size_t>(SelectedIndex)] = c;
    update();
}

// An index outside the list is stored as given, but SelectedColor and its text then keep their
// last values. It does not repaint, so callers follow it with update().
void TPaletteGrid::Select(int32_t index) {
    SelectedIndex = index;
    if (index >= 0 && index < NumberOfColors()) {
        SelectedColor = Colors[static_cast<size_t>(index)];
        SelectedColorText = PaletteColorText(SelectedColor);
    }
}

void TPaletteGrid::SetSelectedIndex(int32_t index) {
    // With 32 colours, 40 becomes 31 and -5 becomes -1. An empty list makes both bounds -1, so the
    // result is "nothing selected".
    Select(std::clamp(index, -1, NumberOfColors() - 1));
    update();
}

void TPaletteGrid::SaveToFile(const std::string& fileName) const {
    // The old file is replaced only by a complete new one.
    TReplacingFileStream out(fileName);
    const std::string text = PaletteGridFileText(Colors);
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    // Not reached when the write throws, so a failed save leaves the old palette in place.
    out.Commit();
}

void TPaletteGrid::LoadFromFile(const std::string& fileName) {
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be queried counts as a missing
    // file.
    if (!std::filesystem::exists(fileName, error)) return;
    // Reading and parsing finish before SetColors runs, so an exception from either leaves the
    // present colours untouched.
    SetColors(ParsePaletteGridFile(ReadRegularFile(fileName, kLargestTextFile)));
}

TPaletteGridLayout TPaletteGrid::Layout() const { return LayoutPaletteGrid(width(), height(), NumberOfColors()); }

int32_t TPaletteGrid::IndexAt(int32_t x, int32_t y) const {
    return PaletteGridIndexAt(Layout(), width(), height(), NumberOfColors(), x, y);
}

QSize TPaletteGrid::sizeHint() const {
    // Rounds up to whole rows, with at least one: at 8 columns, 32 colours need 4 rows and 33 need
    // 5. 32 colours therefore hint 113 by 57 pixels. fColumns must not be 0.
    const int rows = std::max(1, (NumberOfColors() + fColumns - 1) / fColumns);
    return QSize(fColumns * kSwatch + 1, rows * kSwatch + 1);
}

void TPaletteGrid::DrawSwatches(const TPaletteGridLayout& layout) {
    TBitmap& b = *fBitmap;
    b.SetPixelFormat(pf24bit);
    // A control squeezed to no width or height still gets a bitmap of one pixel each way.
    b.SetSize(std::max(1, width()), std::max(1, height()));
    TCanvas& canvas = b.Canvas();
    canvas.Brush.Style = bsSolid;
    canvas.Brush.Color = ColorToRGB(fColor);
    canvas.FillRect({0, 0, b.Width(), b.Height()});
    canvas.Pen.Style = psSolid;
    canvas.Pen.Mode = pmCopy;
    canvas.Pen.Width = 1;
    canvas.Pen.Color = ColorToRGB(fColor);
    // Cell j shows Colors[j], so the layout must have been made for the present number of colours.
    for (size_t j = 0; j < layout.Cells.size(); ++j) {
        const TRect& r = layout.Cells[j];
        canvas.Brush.Color = ColorToRGB(Colors[j]);
        canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    }
    canvas.Brush.Color = ColorToRGB(fColor);
    canvas.Pen.Color = clBlack;
}

void TPaletteGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQ(ColorToRGB(fBackColor)));
    if (NumberOfColors() <= 0) return;
    const TPaletteGridLayout layout = Layout();
    DrawSwatches(layout);
    const TBitmap& b = *fBitmap;
    // The 24-bit bitmap stores blue, green, red and Format_RGB888 wants red first, so the outer
    // bytes change places. Each row is fetched through its own scan line because rows may carry
    // padding.
    QImage image(b.Width(), b.Height(), QImage::Format_RGB888);
    for (int32_t y = 0; y < b.Height(); ++y) {
        const uint8_t* in = b.ScanLine(y);
        uint8_t* out = image.scanLine(y);
        for (int32_t x = 0; x < b.Width(); ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    painter.drawImage(layout.OffsetX, layout.OffsetY, image);
    if (SelectedIndex >= 0 && SelectedIndex < NumberOfColors()) {
        // The marker inverts what it covers, so it shows on any colour.
        const TRect m = PaletteGridMarker(layout, fClickX, fClickY);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel beyond the given width and height. For a marker from 0
        // to 14 the width passed is 13, which covers pixels 0 to 13 and stays inside.
        painter.drawRect(m.Left, m.Top, m.Right - m.Left - 1, m.Bottom - m.Top - 1);
    }
}

void TPaletteGrid::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (NumberOfColors() <= 0) return;
    const QPoint at = event->position().toPoint();
    const TPaletteGridLayout layout = Layout();
    // The marker is placed from a point relative to the swatch picture, so the offset comes off
    // here, while PaletteGridIndexAt below takes the control's own coordinates.
    fClickX = at.x() - layout.OffsetX;
    fClickY = at.y() - layout.OffsetY;
    Select(PaletteGridIndexAt(layout, width(), height(), NumberOfColors(), at.x(), at.y()));
    update();
    // Comes after Select, so the host can read SelectedIndex and SelectedColor of the swatch just
    // clicked. Every button selects, including one the host uses for a menu.
    if (OnMouseUp) OnMouseUp(event->button(), at.x(), at.y());
}

TColorPanel::TColorPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheet_Color");
    auto* layout = new QVBoxLayout(this);
    Shape_Color = new QFrame(this);
    Shape_Color->setObjectName("Shape_Color");
    Shape_Color->setFrameShape(QFrame::Box);
    Shape_Color->setFixedSize(60, 30);
    Shape_Color->setAutoFillBackground(true);
    // The plug-ins' two colours sit beside the current colour.
    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(4);
    colorRow->addWidget(Shape_Color);
    colorRow->addStretch();
    layout->addLayout(colorRow);
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName("PageControl2");
    PageControl2->setDocumentMode(true);
    // Made without a parent: the page's layout gives it to wheelPage, and addTab hands that page
    // to the tab widget, which then owns both.
    HSVBox1 = new THSVColorWheel;
    HSVBox1->setObjectName("HSVBox1");
    // As large as the page allows up to its usual size, so that a low window still fits.
    HSVBox1->setMinimumSize(32, 32);
    HSVBox1->setMaximumSize(124, 124);
    HSVBox1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    HSVBox1->setToolTip("Click or drag to choose the color, right click for the color options");
    auto* wheelPage = new QWidget;
    auto* wheelLayout = new QVBoxLayout(wheelPage);
    wheelLayout->setContentsMargins(0, 0, 0, 0);
    wheelLayout->addWidget(HSVBox1, 0, Qt::AlignHCenter);
    PaletteGrid1 = new TPaletteGrid(8);
    PaletteGrid1->setObjectName("PaletteGrid1");
    // The panel's grids clear to white, as the interface colours set them; until a palette
    // of the user's own is kept, the grid starts with the program's colours.
    PaletteGrid1->SetBlankcolor(kPaletteBlankColor);
    PaletteGrid1->SetColors(std::vector<TColor>(kDefaultPalette.begin(), kDefaultPalette.end()));
    PaletteGrid1->setToolTip("Double Click to use the selected color");
    // On its page it fills what the page has, as the wheel does.
    PaletteGrid1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    PaletteGrid1->setMinimumSize(32, 32);
    PageControl2->addTab(wheelPage, "Wheel");
    PageControl2->addTab(PaletteGrid1, "Palette");
    layout->addWidget(PageControl2);
    layout->addWidget(new QLabel("Recent Colors", this));
    PaletteGrid2 = new TPaletteGrid(8, this);
    PaletteGrid2->setObjectName("PaletteGrid2");
    PaletteGrid2->setToolTip("Recent Colors");
    // Has to come before SetNumberOfColors, because new entries take the blank colour in force at
    // that moment.
    PaletteGrid2->SetBlankcolor(kPaletteBlankColor);
    PaletteGrid2->SetNumberOfColors(kRecentColorCount);
    layout->addWidget(PaletteGrid2);
    // Names are added in order from 0, so a row's number is also its index in kBlendModeNames.
    ComboBox_ColorBlendMode = new TDropDownComboBox(this);
    ComboBox_ColorBlendMode->setObjectName("ComboBox_ColorBlendMode");
    // The colour brushes blend in the modes that have a table, 0 .. 21.
    for (int i = 0; i <= 21; ++i) ComboBox_ColorBlendMode->addItem(QString::fromUtf8(kBlendModeNames[static_cast<size_t>(i)]));
    layout->addWidget(ComboBox_ColorBlendMode);
    Shape_ColorPHP_Fore = new QToolButton(this);
    Shape_ColorPHP_Fore->setObjectName("Shape_ColorPHP_Fore");
    Shape_ColorPHP_Fore->setToolTip("Plugins Fore Color");
    Shape_ColorPHP_Back = new QToolButton(this);
    Shape_ColorPHP_Back->setObjectName("Shape_ColorPHP_Back");
    Shape_ColorPHP_Back->setToolTip("Plugins Back Color");
    for (QToolButton* box : {Shape_ColorPHP_Fore, Shape_ColorPHP_Back}) {
        box->setFixedSize(28, 20);
        box->setAutoRaise(false);
        // The stretch stays last: with the colour box and the stretch in the row the first button
        // goes in at 1, the second at 2, giving colour box, fore, back, stretch.
        colorRow->insertWidget(colorRow->count() - 1, box, 0, Qt::AlignBottom);
    }
    ShowBoxColor(Shape_ColorPHP_Fore, 0x000000);
    ShowBoxColor(Shape_ColorPHP_Back, 0xFFFFFF);
    layout->addStretch();
}

void TColorPanel::ShowBoxColor(QToolButton* box, TColor c) {
    // Drops the top byte, so the stored value holds just the three channels.
    c &= 0x00FFFFFF;
    // The colour is kept as a property so that BoxColor can read it back without parsing the style
    // sheet.
    box->setProperty("boxColor", static_cast<uint>(c));
    box->setStyleSheet(QString("QToolButton { background-color: %1; border: 1px solid black; }").arg(ToQ(c).name()));
}

// A box that was never given a colour has no such property and reads as 0, black.
TColor TColorPanel::BoxColor(const QToolButton* box) { return box->property("boxColor").toUInt(); }

// The colour shows through the Window role because the constructor turned on autoFillBackground
// for the box.
void TColorPanel::ShowCurrentColor(TColor c) {
    QPalette p = Shape_Color->palette();
    p.setColor(QPalette::Window, ToQ(c));
    Shape_Color->setPalette(p);
    Shape_Color->setToolTip(QString("R: %1 G: %2 B: %3").arg(GetRValue(c)).arg(GetGValue(c)).arg(GetBValue(c)));
}
