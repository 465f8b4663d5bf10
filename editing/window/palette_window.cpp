/*
 * Builds the frame shared by the floating palettes and runs its caption bar. The bar widget only
 * paints and forwards its mouse events; dragging and rolling are decided in the palette. Each
 * change of height, from the roll button or from outside, ends in resizeEvent, which lays out the
 * bar, the close button and the contents. FullClientHeight is the height to unroll to, and fSizing
 * tells the palette's own resizing from a foreign one. PrepareCaption belongs after the title,
 * font and size are set, because it copies all three.
 */
#include "editing/window/palette_window.h"

#include <QFontMetrics>
#include <algorithm>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include "platform/arith.h"
#include "platform/vcl_bitmap.h"

TPaletteWindow::TPaletteWindow(TFloatingWindowKind kind, QWidget* owner, int32_t width, int32_t designedClientHeight,
                               int32_t barHeight)
    : TFloatingWindow(kind, owner) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    Panel_Top = new QWidget(this);
    Panel_Top->setObjectName("Panel_Top");
    Panel_Top->setFixedHeight(barHeight);
    Panel_Top->setAutoFillBackground(true);
    Panel_MoveForm = new TCaptionBar(this, Panel_Top);
    Panel_MoveForm->setObjectName("Panel_MoveForm");
    SpeedButton_roll = new QToolButton(Panel_MoveForm);
    SpeedButton_roll->setObjectName("SpeedButton_roll");
    SpeedButton_roll->setGeometry(1, 2, 13, 13);
    SpeedButton_roll->setArrowType(Qt::UpArrow);
    SpeedButton_roll->setToolTip("Roll up / down");
    SpeedButton_Close = new QToolButton(Panel_MoveForm);
    SpeedButton_Close->setObjectName("SpeedButton_Close");
    SpeedButton_Close->setText("x");
    SpeedButton_Close->setToolTip("Close");
    ClientArea = new QWidget(this);
    ClientArea->setObjectName("ClientArea");
    connect(SpeedButton_roll, &QToolButton::clicked, this, &TPaletteWindow::SpeedButton_rollClick);
    connect(SpeedButton_Close, &QToolButton::clicked, this, &TPaletteWindow::SpeedButton_CloseClick);
    fSizing = true;
    resize(width, designedClientHeight);
    fSizing = false;
    FullClientHeight = designedClientHeight;
}

// Takes the present height as the full one, so the palette must be unrolled here. With
// reduceOnWideScreens a second call would start from the height that the first had already
// adjusted. A title changed afterwards does not reach CaptionText, which is what gets painted.
void TPaletteWindow::PrepareCaption(bool reduceOnWideScreens) {
    QFont bar = Panel_MoveForm->font();
    bar.setBold(true);
    CaptionFontSize = font().pointSize();
    // pointSize is -1 for a font sized in pixels; the bar then keeps its own size.
    if (CaptionFontSize > 0) bar.setPointSize(CaptionFontSize);
    Panel_MoveForm->setFont(bar);
    CaptionText = windowTitle();
    CaptionTextHeight = QFontMetrics(bar).height();
    Dragging = false;
    FullClientHeight = height();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (reduceOnWideScreens && screen) {
        FullClientHeight = PaletteFullClientHeight(FullClientHeight, screen->size().width());
        SetClientHeight(FullClientHeight);
    }
}

void TPaletteWindow::SetRollRule(int32_t margin, TRollTest test, bool doubleClickRolls) {
    fRollMargin = margin;
    fRollTest = test;
    fDoubleClickRolls = doubleClickRolls;
}

int32_t TPaletteWindow::RolledClientHeight() const { return Panel_Top->height() + fRollMargin; }

// A visible widget gets its resizeEvent before resize returns, so the flag is still up when that
// handler looks at it and FullClientHeight stays as it was.
void TPaletteWindow::SetClientHeight(int32_t h) {
    fSizing = true;
    resize(width(), h);
    fSizing = false;
}

void TPaletteWindow::RollUp() { SetClientHeight(RolledClientHeight()); }

void TPaletteWindow::RollDown() { SetClientHeight(FullClientHeight); }

void TPaletteWindow::SpeedButton_rollClick() {
    SetClientHeight(ToggledClientHeight(height(), FullClientHeight, RolledClientHeight(), fRollTest));
    // Read after the resize, since RolledUp compares the new height with the full one.
    SpeedButton_roll->setArrowType(RolledUp() ? Qt::DownArrow : Qt::UpArrow);
}

void TPaletteWindow::SpeedButton_CloseClick() { close(); }

void TPaletteWindow::Panel_MoveFormDblClick() {
    // Goes through the button's click, so a double click takes the same path as the roll button,
    // arrow included.
    if (fDoubleClickRolls) SpeedButton_roll->click();
}

void TPaletteWindow::Panel_MoveFormMouseDown(QPoint screen) {
    Dragging = true;
    DragLastX = screen.x();
    DragLastY = screen.y();
}

// Screen coordinates are needed because the window moves under the mouse. The last point is
// renewed after each step, so the next call measures from there and not from where the drag began.
void TPaletteWindow::Panel_MoveFormMouseMove(QPoint screen) {
    if (!Dragging) return;
    TPoint target = CaptionDragTarget(TPoint{x(), y()}, TPoint{screen.x(), screen.y()}, TPoint{DragLastX, DragLastY});
    if (OnWindowMoving) OnWindowMoving(this, target.X, target.Y);
    move(target.X, target.Y);
    DragLastX = screen.x();
    DragLastY = screen.y();
}

void TPaletteWindow::Panel_MoveFormMouseUp() { Dragging = false; }

void TPaletteWindow::Panel_MoveFormPaint(QPainter& painter) {
    painter.fillRect(Panel_MoveForm->rect(), palette().color(QPalette::Highlight).darker(140));
    QFont bold = Panel_MoveForm->font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette().color(QPalette::HighlightedText));
    // The caption starts 6 pixels right of the roll button: 1 + 13 + 6 = 20. A bar 20 pixels high
    // puts the text 2 pixels down.
    const int32_t textX = SpeedButton_roll->x() + SpeedButton_roll->width() + 6;
    const int32_t textY = Round(Panel_MoveForm->height() * 0.1L);
    painter.drawText(QRect(textX, textY, Panel_MoveForm->width() - textX, Panel_MoveForm->height() - textY),
                     Qt::AlignLeft | Qt::AlignTop, CaptionText);
}

// A hidden window gets this event only before it is shown, when fSizing is already down again. A
// rolled-up height still leaves FullClientHeight alone then, as it is not above the rolled height.
void TPaletteWindow::resizeEvent(QResizeEvent* event) {
    TFloatingWindow::resizeEvent(event);
    const int32_t bar = Panel_Top->height();
    Panel_Top->setGeometry(0, 0, width(), bar);
    Panel_MoveForm->setGeometry(0, 0, width(), bar);
    // 13 pixels of button and 2 free at the right edge make the 15.
    SpeedButton_Close->setGeometry(width() - 15, 2, 13, 13);
    // A size set from outside (the screen fitting) becomes the palette's full height.
    if (!fSizing && height() > RolledClientHeight()) FullClientHeight = height();
    // The contents keep the full height; a rolled palette just shows less of them.
    ClientArea->setGeometry(0, bar, width(), std::max(FullClientHeight - bar, 0));
}

TCaptionBar::TCaptionBar(TPaletteWindow* palette, QWidget* parent) : QWidget(parent), fPalette(palette) {}

void TCaptionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fPalette->Panel_MoveFormPaint(painter);
}

void TCaptionBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) fPalette->Panel_MoveFormMouseDown(event->globalPosition().toPoint());
}

void TCaptionBar::mouseMoveEvent(QMouseEvent* event) {
    fPalette->Panel_MoveFormMouseMove(event->globalPosition().toPoint());
}

// The release of either button ends a drag, though only the left one starts it.
void TCaptionBar::mouseReleaseEvent(QMouseEvent*) { fPalette->Panel_MoveFormMouseUp(); }

void TCaptionBar::mouseDoubleClickEvent(QMouseEvent*) { fPalette->Panel_MoveFormDblClick(); }

QImage PaletteImage(const TBitmap& bitmap) {
    if (bitmap.Width() < 1 || bitmap.Height() < 1) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
    // Copied row by row because QImage pads its rows to 4 bytes: a picture 5 pixels wide has 15
    // bytes of pixels in a row of 16. The image owns its copy and may outlive the bitmap.
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        std::copy_n(bitmap.ScanLine(y), 3 * static_cast<size_t>(bitmap.Width()), image.scanLine(y));
    return image;
}
