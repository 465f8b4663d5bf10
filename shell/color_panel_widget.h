// The colour page of the side panel: the current colour, the user palette and the recent
// colours. The palette grid here is a plain swatch grid that selects the swatch clicked; the
// full grid control, with its pop-up menu, comes with the colour tools.
#pragma once

#include <QWidget>
#include <functional>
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
    // The swatch under the point, limited to the entries (a point past the last swatch gives
    // the last, one left of or above the swatches the first); -1 without entries.
    int32_t IndexAt(int32_t x, int32_t y) const;
    // After a click has selected the swatch under the pointer.
    std::function<void()> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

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
