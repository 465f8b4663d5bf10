// The browser's five lists of thumbs and the rules that keep them in step: every thumb in
// the order of the sort (AllThumbs, which owns them), those that pass the filter
// (VisibleThumbs, in the same order), the selected ones in the order of selection, the
// checked ones and those with a pending turn. Thumbs report their state changes here; the
// lists also sort, filter, select by the click rules, move or duplicate the selected thumbs
// to a drop position and merge a folder's files in. Main thread only, no window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/browser_defs.h"
#include "browser/thumb.h"

class TThumbLists {
public:
    TThumbLists();
    ~TThumbLists();
    TThumbLists(const TThumbLists&) = delete;
    TThumbLists& operator=(const TThumbLists&) = delete;

    std::vector<std::unique_ptr<TThumbEx>> AllThumbs;
    std::vector<TThumbEx*> VisibleThumbs, SelectedThumbs, CheckedThumbs, MarkedThumbs;
    // Every folder scanned so far, each once (exact names), in the order first seen.
    std::vector<std::string> BrowsedFolders;
    // The thumb every new thumb is assigned from; its notifications are bound to these lists.
    TThumbEx Template;
    int32_t CurrentIndex = -1;
    bool MultiSelect = false;
    bool ShiftHeld = false, CtrlHeld = false;
    int32_t AnchorIndex = -1, RangeEndIndex = -1;
    // The thumb whose thumbnail the loader is making now: a copy of it (a drag) still needs one.
    const TThumbEx* InProduction = nullptr;

    // Binds a thumb's notifications to these lists (the template's are bound at creation).
    void Bind(TThumbEx& thumb);

    // Notifications; each does nothing for a thumb not in AllThumbs.
    void InFilterChanged(TThumbEx* thumb);
    void SelectedChanged(TThumbEx* thumb);
    void CheckedChanged(TThumbEx* thumb);
    void MarkChanged(TThumbEx* thumb);

    int32_t AllIndexOf(const TThumbEx* thumb) const;
    // A number that names a thumb for as long as it is in the list; 0 when it is not.
    uint64_t SerialOf(const TThumbEx* thumb) const;

    // Index conversions: -1 outside the list or for a thumb not in the other list.
    int32_t VisibleIndexOfAll(int32_t all) const;
    int32_t AllIndexOfVisible(int32_t visible) const;
    int32_t SelectedIndexOfAll(int32_t all) const;
    int32_t CheckedIndexOfAll(int32_t all) const;
    int32_t MarkedIndexOfAll(int32_t all) const;
    int32_t SelectedIndexOfVisible(int32_t visible) const;
    int32_t VisibleIndexOfSelected(int32_t selected) const;
    int32_t IndexOfThumb(const TThumbEx* thumb) const;  // visible index
    TThumbEx* GetThumb(int32_t visible) const;
    int32_t GetThumbCount() const { return static_cast<int32_t>(VisibleThumbs.size()); }

    // A new thumb from the template, appended (position < 0 or past the end) or inserted at
    // position in AllThumbs; it is checked and not yet visible.
    TThumbEx* NewThumb(int32_t position);
    // Takes a thumb made elsewhere, appended or at position.
    TThumbEx* Adopt(std::unique_ptr<TThumbEx> thumb, int32_t position);
    void DeleteThumbAt(int32_t all);
    void DeleteThumb(TThumbEx* thumb) { DeleteThumbAt(AllIndexOf(thumb)); }
    void Clear(bool forgetFolders);

    // Visible index of the thumb with exactly this file name; -1 when none.
    int32_t IndexOfFileName(const std::string& fileName) const;
    TThumbEx* FindThumb(const std::string& fileName) const;
    // A thumb known by name: (its AllThumbs index, 3) unchanged, (index, 1) changed in date
    // or size; (-1, 0) when the file is new.
    struct TFound { int32_t Index = -1; int32_t Kind = 0; };
    TFound FindExisting(const std::string& fileName, int64_t size, TDateTime date) const;
    void AddBrowsedFolder(const std::string& folder);

    // Selection, on visible indexes.
    void SelectThumb(int32_t i);
    void UnselectThumb(int32_t i);
    void SelectRange(int32_t a, int32_t b);
    void UnselectRange(int32_t a, int32_t b);
    void ClearSelection();
    void SelectAll();
    void CheckAll(bool checked);
    // A click's selection rules (plain, Ctrl, Shift) on thumb i.
    void SelectionClick(int32_t i);
    // The key was let go: Shift ranges start again at the next plain click.
    void KeyReleased();

    // A stable sort of AllThumbs; VisibleThumbs is rebuilt by the next ApplyFilter.
    void SortThumbs(TPVSortType type);
    // Marks each thumb in or out of the filter and rebuilds VisibleThumbs; a selected thumb
    // filtered out is unselected; CurrentIndex follows its thumb.
    void ApplyFilter(const std::string& filter);
    // Copies the selected thumbs to visible drop position (the count for the end), then
    // unselects (duplicate) or deletes (move) the sources. False when nothing was done.
    bool MoveSelectedThumbs(int32_t dropIndex, bool duplicate);

    // The visible thumbs from first to last of one kind: 0 selected, 1 checked, 2 all.
    std::vector<TThumbEx*> CollectThumbs(int32_t first, int32_t last, int32_t which) const;

private:
    std::unordered_map<const TThumbEx*, uint64_t> fSerials;
    uint64_t fNextSerial = 1;
};

// -1, 0 or 1: the order of two thumbs by one sort key, ascending.
int32_t CompareThumbs(const TThumbEx& a, const TThumbEx& b, TPVSortType type);
