// What the Layers window does to the layer tables, without the window: the resize preview
// of the current layer from its unresized copy, the step of the size up-downs, storing the
// text-layer controls, renaming a layer together with its work file, and the checks of the
// numbers typed into the window's edits.
#pragma once

#include <cstdint>
#include <string>

// Set while a cell of the text-layer grid is being edited; menu shortcuts then type into
// the cell instead of running their commands.
extern bool EditingTextLayerCell;

// The texts the window shows.
extern const char kCannotRenameBackgroundText[];
extern const char kCannotEditBackgroundAlphaText[];
extern const char kLayerTooLargeText[];

// The edits' numbers: an optional sign and digits within the control's range. Anything else
// ("-", an empty field, letters) is not a number yet and stores nothing.
[[nodiscard]] bool ParseLayerEditValue(const std::string& text, int32_t minimum, int32_t maximum, int32_t& value);

// The increment of a size up-down before its next step: the step grows with the distance
// from where the button was pressed (1 at the press, 2 at 20, 6 at 100).
int32_t ResizeStepIncrement(int32_t position, int32_t startPosition);
// The other side of a resize that keeps the unresized copy's proportions.
int32_t KeptRatioSide(int32_t changedSide, int32_t copyChangedSide, int32_t copyOtherSide);
// The unresized copy of a layer, kept while a resize is previewed.
std::string UnresizedLayerFile();
// A resize of the current layer starts: its picture is kept as the unresized copy unless one
// is there already.
void BeginLayerResize();
// One preview step: the unresized copy, resized by nearest neighbour to width × height (the
// other side following the copy's proportions when keepRatio; widthChanged says which side
// the user moved), becomes the current layer; the resize is then pending. A size the
// memory cannot hold is refused with kLayerTooLargeText (false, the layer unchanged).
bool PreviewLayerResize(int32_t& width, int32_t& height, bool widthChanged, bool keepRatio);

// The text-layer controls of the Layers window.
struct TTextLayerPanel {
    int32_t Row = 0;  // the grid row: text layer Row + 1
    int32_t X = 0, Y = 0;
    int32_t Amount = 100;  // opacity in percent
    bool Visible = true;
    int32_t FontHeight = 1, FontWidth = 1, Angle = 0;
    std::string Text;  // the row's text cell
};
// Writes the controls into text layer Row + 1, which becomes current. True when the canvas
// is to be redrawn: the layer was current already and is visible or changed its visibility.
bool StoreTextLayerFromPanel(const TTextLayerPanel& panel);

// "Rename..": the layer takes the name (made unique) and its work file follows it; the file
// is moved first, and when that fails the layer keeps its old name and file (false).
bool RenameImageLayer(int32_t layer, const std::string& name);
