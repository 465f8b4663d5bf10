// The commands that make and change the selection: Select All, invert, feather, fill holes,
// fit to the work area, import from a picture, save and memory copies, and the colour tools
// (select by colour, the magic wand, moving the selection). Each works on the selection
// picture (WorkDir + "maskobj.bmp") and SelectionMask; the main window's handlers ask the
// user, call these and redraw.
#pragma once

#include <cstdint>
#include <string>

class TBitmap;

// The thresholds with which the commands here reload SelectionMask.
constexpr int32_t kFileSelectionThreshold = 254;    // a selection file or the memory copy
constexpr int32_t kImportSelectionThreshold = 250;  // a picture imported as a selection
constexpr int32_t kFitSelectionThreshold = 253;     // Fit to Work Area

// The selection modes of the mode box.
constexpr int32_t kSelectionReplace = 0;
constexpr int32_t kSelectionAdd = 1;
constexpr int32_t kSelectionSubtract = 2;

// The feather radius the query starts from and where it is kept.
constexpr const char* kFeatherSection = "general_settings";
constexpr const char* kFeatherValue = "selection_feather";
constexpr double kFeatherMin = 0.5, kFeatherMax = 100, kFeatherStep = 0.5, kFeatherDefault = 1;

std::string SelectionMemoryFile();  // WorkDir + "maskobj_mem.bmp"
bool SelectionPictureExists();

// Every cell of SelectionMask := 0; every cell of the work area := 1.
void ClearSelectionMask();
void SelectWorkArea();

// Select All: an undo step; the mask is cleared unless mode is "+"; the work area is
// selected and the selection picture rebuilt from the mask (soft values are lost); the work
// area becomes the whole picture.
void SelectAllWithinWorkArea(int32_t mode);

// The commands below do nothing and return false when the selection is not active or its
// picture is missing; otherwise they record an undo step first.
// v := 255 - v over the whole selection picture.
bool InvertSelectionCommand();
// The rectangle (left, top, right, bottom inclusive) a feather of radius r blurs: the mask's
// inclusive bounds widened by 2.5 r and rounded (halves to even), within the picture.
struct TFeatherRect {
    int32_t Left, Top, Right, Bottom;
    bool operator==(const TFeatherRect&) const = default;
};
TFeatherRect FeatherRect(int32_t left, int32_t top, int32_t right, int32_t bottom, double radius);
// Blurs the selection picture with radius r around the selection; r is kept as the next
// query's start. An empty mask blurs nothing.
bool ApplySelectionFeather(double radius);
// Closes the holes inside the selected parts.
bool FillSelectionHoles();
// The selected part of the selection picture stretched (Lanczos3) into the work area; the
// rest of the picture is not selected.
bool FitSelectionToWorkArea();

// A picture file as the selection: dark parts become selected. Larger pictures are
// resampled to the background's size; smaller ones keep theirs at the top-left, and the
// rest of the selection picture is not selected. blackAndWhite thresholds at 127, else the
// channels' mean is the grey. The caller records the undo step. Errors of the loader pass
// through, and the selection is then unchanged. The result is the size the picture had
// before it was padded: the frame that Transform Selection can stretch to the picture.
struct TSelectionFrame {
    int32_t Width = 0, Height = 0;
};
TSelectionFrame LoadPictureAsSelection(const std::string& fileName, bool blackAndWhite);
// A BMP file as the selection at the background's size (resampled with Lanczos3 when its
// size differs); keep also stores it as the selection picture.
void LoadSelectionFromFile(const std::string& fileName, bool keep);
// "Save to file..": the selection picture written under fileName; false when there is none.
bool SaveSelectionToFile(const std::string& fileName);
// Save and Load Selection from Memory; loading records an undo step; false without a file.
bool SaveSelectionToMemory();
bool LoadSelectionFromMemory();
// The selection as a picture for a new project: selected parts white, the rest black.
// False when there is no selection picture.
bool SelectionAsPicture(TBitmap& picture);

// Select by colour at (x, y) of the background: every work-area pixel whose channels all
// differ from the seed's by less than tolerance is selected (0 selects nothing). The mask is
// cleared first unless addMode. False, with nothing changed, for a seed outside the picture.
bool SelectByColor(int32_t x, int32_t y, int32_t tolerance, bool addMode);

// The magic wand: grows from the seed over 4-connected pixels of the work area whose channels
// are each within 150 × J of the seed's colour (J = tolerancePosition / 100; with
// limitLocally J falls linearly to 0 at 100 pixels from the seed). The mask is cleared first
// unless addMode. False, with nothing changed, for a seed outside the work area.
bool MagicWandSelect(int32_t x, int32_t y, int32_t tolerancePosition, bool limitLocally, bool addMode);

// Moves the mask and the selection picture by the drag vector (to - from); what moves in
// from outside is not selected.
void MoveSelection(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);
