// A floating palette: a frameless tool window that stays on top of the editor and draws its
// own caption bar, by which it is dragged, rolled up to the bar and closed (hidden). The
// Layers, Tools, Texture, Gradients and Histogram windows are palettes.
#pragma once

#include <QPoint>
#include <QString>

#include "editing/palette_geometry.h"
#include "shell/floating_windows.h"

class QImage;
class QToolButton;
class TBitmap;
class TCaptionBar;

// A 24-bit picture as a Qt image, for the palettes' previews; empty for an empty picture.
QImage PaletteImage(const TBitmap& bitmap);

class TPaletteWindow : public TFloatingWindow {
    Q_OBJECT
public:
    // The palette's contents go into ClientArea, below the caption bar of barHeight.
    TPaletteWindow(TFloatingWindowKind kind, QWidget* owner, int32_t width, int32_t designedClientHeight,
                   int32_t barHeight = 20);

    QWidget* Panel_Top;
    TCaptionBar* Panel_MoveForm;
    QToolButton* SpeedButton_roll;
    QToolButton* SpeedButton_Close;
    QWidget* ClientArea;

    int32_t FullClientHeight = 0;
    bool Dragging = false;
    int32_t DragLastX = 0, DragLastY = 0;
    QString CaptionText;
    int32_t CaptionTextHeight = 0;
    int32_t CaptionFontSize = 0;

    // Caption, font and the unrolled height; reduceOnWideScreens gives 96.5 % of the designed
    // height on a screen wider than 910 pixels.
    void PrepareCaption(bool reduceOnWideScreens);
    // The client height of the rolled-up palette and how the roll button decides.
    void SetRollRule(int32_t margin, TRollTest test, bool doubleClickRolls);
    int32_t RolledClientHeight() const;
    void RollUp();
    void RollDown();
    bool RolledUp() const { return height() != FullClientHeight; }

    void SpeedButton_rollClick();
    void SpeedButton_CloseClick();
    void Panel_MoveFormDblClick();
    // The caption-bar drag, with the mouse in screen coordinates.
    void Panel_MoveFormMouseDown(QPoint screen);
    void Panel_MoveFormMouseMove(QPoint screen);
    void Panel_MoveFormMouseUp();
    void Panel_MoveFormPaint(class QPainter& painter);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetClientHeight(int32_t h);
    int32_t fRollMargin = kRolledPaletteMargin;
    TRollTest fRollTest = TRollTest::FromFullHeight;
    bool fDoubleClickRolls = true;
    bool fSizing = false;  // the palette sets its own height: the full height stays
};

// The caption bar: paints the caption and hands its mouse to the palette.
class TCaptionBar : public QWidget {
    Q_OBJECT
public:
    explicit TCaptionBar(TPaletteWindow* palette, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TPaletteWindow* fPalette;
};
