// The colour page of the side panel: the current colour, the colour wheel and the user
// palette on two pages, and the recent colours.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/palette_grid_layout.h"
#include "platform/colors.h"
#include "platform/vcl_bitmap.h"

class TDropDownComboBox;
class QFrame;
class QTabWidget;
class QToolButton;
class THSVColorWheel;

// A list of colours shown as a grid of square swatches, as large as the control allows; a
// click selects a swatch and tells the host, which decides what the colour is used for.
// The list reads and writes palette files (".zvl").
class TPaletteGrid : public QWidget {
    Q_OBJECT
public:
    // columns: how many swatches of the usual size the control is wide, for its size hint.
    TPaletteGrid(int32_t columns, QWidget* parent = nullptr);

    std::vector<TColor> Colors;
    int32_t SelectedIndex = -1;
    TColor SelectedColor = 0x007F7F7F;
    std::string SelectedColorText = "#7F7F7F";
    int32_t NumberOfColors() const { return static_cast<int32_t>(Colors.size()); }
    TColor BackColor() const { return fBackColor; }
    TColor Blankcolor() const { return fBlankcolor; }
    // The swatch picture's background and every swatch's outline.
    TColor Color() const { return fColor; }

    void SetBackColor(TColor c);
    void SetBlankcolor(TColor c);
    void SetColor(TColor c);
    // A negative count is ignored; new entries take the blank colour.
    void SetNumberOfColors(int32_t n);
    void ClearColors();
    void SetColors(const std::vector<TColor>& colors);
    void SetColorAt(int32_t index, TColor c);
    void AddColor(TColor c);
    void ReplaceSelectedColor(TColor c);
    void SetSelectedIndex(int32_t index);
    // The palette file: one line per entry. Writing throws the file error; loading a
    // missing file changes nothing, a damaged one throws EConvertError and changes nothing.
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);

    // The layout of the swatches at the control's size.
    TPaletteGridLayout Layout() const;
    // The off-screen picture of the swatches as the last paint drew it.
    const TBitmap& Bitmap() const { return *fBitmap; }
    // The entry a click at (x, y) would select; -1 without entries.
    int32_t IndexAt(int32_t x, int32_t y) const;
    QSize sizeHint() const override;
    // After a click has selected the swatch under the pointer: the button and where.
    std::function<void(Qt::MouseButton button, int32_t x, int32_t y)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawSwatches(const TPaletteGridLayout& layout);
    void Select(int32_t index);
    int32_t fColumns;
    TColor fBackColor;
    TColor fBlankcolor = 0x007F7F7F;
    TColor fColor;
    int32_t fClickX = 0, fClickY = 0;
    std::unique_ptr<TBitmap> fBitmap;
};

class TColorPanel : public QWidget {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* parent = nullptr);
    QFrame* Shape_Color;
    // Page 0 the colour wheel, page 1 the palette.
    QTabWidget* PageControl2;
    THSVColorWheel* HSVBox1;
    TPaletteGrid* PaletteGrid1;
    TPaletteGrid* PaletteGrid2;
    TDropDownComboBox* ComboBox_ColorBlendMode;
    // The fore- and background colours handed to filter plug-ins; a click asks for a colour.
    QToolButton* Shape_ColorPHP_Fore;
    QToolButton* Shape_ColorPHP_Back;
    // The colour box shows the colour, with its channels in its hint.
    void ShowCurrentColor(TColor c);
    static void ShowBoxColor(QToolButton* box, TColor c);
    static TColor BoxColor(const QToolButton* box);
};
