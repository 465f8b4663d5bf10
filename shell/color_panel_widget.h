// The colour page of the side panel: the current colour, the user palette and the recent
// colours. The palette grid here is a plain swatch grid; the full grid control, with its
// selection by mouse and its pop-up menu, comes with the colour tools.
#pragma once

#include <QWidget>
#include <vector>

#include "platform/colors.h"

class QComboBox;
class QFrame;

class TPaletteGrid : public QWidget {
    Q_OBJECT
public:
    TPaletteGrid(int32_t columns, QWidget* parent = nullptr);
    std::vector<TColor> Colors;
    int32_t SelectedIndex = -1;
    TColor SelectedColor() const;
    void SetColorCount(int32_t count);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t fColumns;
};

class TColorPanel : public QWidget {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* parent = nullptr);
    QFrame* Shape_Color;
    TPaletteGrid* PaletteGrid1;
    TPaletteGrid* PaletteGrid2;
    QComboBox* ComboBox_ColorBlendMode;
    void ShowCurrentColor(TColor c);
};
