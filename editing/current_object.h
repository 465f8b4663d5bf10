// The current object's commands: Copy and Cut make it from the selection (or the work area),
// a new image layer is made from it, and it is exported as a 32-bit PNG or BMP. The object is
// WorkDir + "oggetto.bmp": colours left, the mask as grey right (0 = part of the object).
#pragma once

#include <cstdint>
#include <string>

class TBitmap;

extern const char kZeroDimensionText[];  // "One dimension of the selection to be copied is zero"
extern const char kNoObjectText[];       // "No Object is available in the clipboard"
extern const char kNot32BitPngText[];    // a 32-bit import without a picture

// The rectangle Copy takes: the selection's bounds within the work area, or the work area.
struct TObjectRect {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TObjectRect&) const = default;
};
TObjectRect ObjectSourceRect();

// Edit > Copy: the object from the composed picture (the background when the project has no
// layers) with the selection's mask, or a fully opaque one without a selection. colour gets
// the object's colour half for the clipboard. False, with nothing made, when the rectangle
// is empty (the caller shows kZeroDimensionText).
bool CopySelectionToObject(TBitmap& colour);
// The second half of Edit > Cut, after Copy: an undo step, then the selected part of the
// work area turns white on the background, or transparent on the current image layer.
void CutSelection();

// Where a layer made from the object is placed and how it is named.
enum class TObjectLayerSource {
    Menu,       // at (0, 0), named "newlayer"
    FromFile,   // at (0, 0), named as given (or "newlayer" without a name)
    TextLayer,  // where the current text layer is, named after its text
};
// The tool that moves layers, chosen after a new layer is made from the object.
constexpr uint8_t kMoveLayerTool = 2;
// Appends the object as an image layer and makes the move-layer tool current; false when there is no object (the caller shows
// kNoObjectText) or no room for another layer.
bool NewLayerFromObject(TObjectLayerSource source, const std::string& name);

// The object joined into a 32-bit picture (its mask as the transparency byte) and written as
// ".png" (RGBA) or ".bmp" (32-bit) by the name's extension; false without an object or for
// another extension, with nothing written.
bool ExportObjectAs32Bit(const std::string& fileName);
// A 32-bit PNG or BMP file as the object (and, for a wrong file, false: the caller shows
// kNot32BitPngText).
bool ImportObjectFrom32Bit(const std::string& fileName, bool png);
