#include "shell/color_panel_widget.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "effects/blend_modes.h"
#include "shell/color_panel.h"

namespace {

QColor ToQ(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
constexpr int kSwatch = 14;

}  // namespace

TPaletteGrid::TPaletteGrid(int32_t columns, QWidget* parent) : QWidget(parent), fColumns(columns) {}

TColor TPaletteGrid::SelectedColor() const {
    return SelectedIndex >= 0 && SelectedIndex < static_cast<int32_t>(Colors.size()) ? Colors[SelectedIndex] : 0;
}

void TPaletteGrid::SetColorCount(int32_t count) {
    Colors.resize(static_cast<size_t>(std::clamp(count, kMinPaletteEntries, kMaxPaletteEntries)), kPaletteBlankColor);
    if (SelectedIndex >= static_cast<int32_t>(Colors.size())) SelectedIndex = -1;
    updateGeometry();
    update();
}

QSize TPaletteGrid::sizeHint() const {
    const int rows = (static_cast<int>(Colors.size()) + fColumns - 1) / fColumns;
    return QSize(fColumns * kSwatch + 1, std::max(1, rows) * kSwatch + 1);
}

int32_t TPaletteGrid::IndexAt(int32_t x, int32_t y) const {
    const int32_t count = static_cast<int32_t>(Colors.size());
    if (count == 0) return -1;
    const int32_t column = std::clamp(x / kSwatch, 0, fColumns - 1);
    const int32_t index = std::max(0, y / kSwatch) * fColumns + (x < 0 ? 0 : column);
    return std::clamp(index, 0, count - 1);
}

void TPaletteGrid::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    const int32_t index = IndexAt(event->position().toPoint().x(), event->position().toPoint().y());
    if (index < 0) return;
    SelectedIndex = index;
    update();
    if (OnMouseUp) OnMouseUp();
}

void TPaletteGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (size_t i = 0; i < Colors.size(); ++i) {
        const QRect r(static_cast<int>(i % fColumns) * kSwatch, static_cast<int>(i / fColumns) * kSwatch, kSwatch, kSwatch);
        painter.fillRect(r, ToQ(Colors[i]));
        painter.setPen(static_cast<int32_t>(i) == SelectedIndex ? Qt::white : QColor(90, 90, 90));
        painter.drawRect(r);
    }
}

TColorPanel::TColorPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheet_Color");
    auto* layout = new QVBoxLayout(this);
    Shape_Color = new QFrame(this);
    Shape_Color->setObjectName("Shape_Color");
    Shape_Color->setFrameShape(QFrame::Box);
    Shape_Color->setFixedSize(60, 30);
    Shape_Color->setAutoFillBackground(true);
    layout->addWidget(Shape_Color);
    PaletteGrid1 = new TPaletteGrid(8, this);
    PaletteGrid1->setObjectName("PaletteGrid1");
    PaletteGrid1->SetColorCount(32);
    layout->addWidget(PaletteGrid1);
    layout->addWidget(new QLabel("Recent Colors", this));
    PaletteGrid2 = new TPaletteGrid(8, this);
    PaletteGrid2->setObjectName("PaletteGrid2");
    PaletteGrid2->setToolTip("Recent Colors");
    PaletteGrid2->SetColorCount(16);
    layout->addWidget(PaletteGrid2);
    ComboBox_ColorBlendMode = new QComboBox(this);
    ComboBox_ColorBlendMode->setObjectName("ComboBox_ColorBlendMode");
    // The colour brushes blend in the modes that have a table, 0 .. 21.
    for (int i = 0; i <= 21; ++i) ComboBox_ColorBlendMode->addItem(QString::fromUtf8(kBlendModeNames[static_cast<size_t>(i)]));
    layout->addWidget(ComboBox_ColorBlendMode);
    layout->addStretch();
}

void TColorPanel::ShowCurrentColor(TColor c) {
    QPalette p = Shape_Color->palette();
    p.setColor(QPalette::Window, ToQ(c));
    Shape_Color->setPalette(p);
    Shape_Color->setToolTip(QString("R: %1 G: %2 B: %3").arg(GetRValue(c)).arg(GetGValue(c)).arg(GetBValue(c)));
}
