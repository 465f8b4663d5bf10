// The Browse Pictures window's decisions that need no window: its stored settings with
// their ranges, the sort order of each entry of its sort list, and whether a paste moves
// the files or copies them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The thumbnail browser's sort orders.
enum class TPixovaneSortType {
    stNameA,
    stNameNaturalA,
    stNameNaturalD,
    stDateA,
    stDateD,
    stSizeA,
    stSizeD,
    stFileTypeA,
    stFileTypeD
};

// The sort list's entries, in order, and the sort each stands for (stNameA for none).
extern const char* const kSortByEntries[8];
TPixovaneSortType SortTypeOfIndex(int32_t index);

// The filter list's entries; the last stands for the camera RAW files.
extern const char* const kFilterEntries[8];

struct TBrowseSettings {
    std::string BrowseFolder;
    int32_t ThumbSize = 80;
    bool ShowRotate = false, ShowFilenames = true, ShowDates = true, ShowSizes = false;
    int32_t Sortby = 0;
    int32_t PanelThumbsWidth = 400;

    // Section "TBrowsePicturesform", each value with the field as its default; the sort
    // index into the list, the panel between 140 and windowWidth - 100, the thumb size
    // into the track bar's 76 to 150.
    void Load(int32_t windowWidth);
    void Save() const;
};

extern const char kBrowseSection[];
// The folder the window starts in when none is stored: the user's home.
std::string DefaultBrowseFolder();

// A paste moves the files only when this window cut them and the clipboard still holds
// exactly the list it cut; anything else on the clipboard is copied.
bool PasteMovesFiles(bool cutMode, const std::vector<std::string>& cutList,
                     const std::vector<std::string>& clipboard);

// The user's freedesktop Trash: $XDG_DATA_HOME/Trash (else ~/.local/share/Trash).
std::string HomeTrashFolder();
// Moves the file into the user's Trash with its ".trashinfo" record. False, and the file
// where it was, when the Trash is on another file system (removable or network folders)
// or the move fails: nothing is ever deleted for good.
bool MoveFileToTrash(const std::string& fileName);

// A file that "Rotate Marked Files" would rewrite: whether the program marked it from its
// EXIF orientation (the person did not), and the columns or rows at its edge that a JPEG turn
// without loss would cut off.
struct TMarkedTurn {
    std::string FileName;
    bool FromExif = false;
    int32_t LostColumns = 0, LostRows = 0;
};
// The question asked before the marked files are turned: how many files are rewritten, the
// ones the program marked, and the ones that would lose an edge.
std::string MarkedTurnsQuestion(const std::vector<TMarkedTurn>& turns);
// The question before the selected files go to the Trash, naming them.
std::string TrashQuestion(const std::vector<std::string>& files);
