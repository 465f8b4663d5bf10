/*
 * Keeps the owning list of thumbs and the pointer lists drawn from it in step. A state set on a
 * thumb comes back through the callbacks of Bind, and the handler adds the thumb's pointer to a
 * list or takes it out. The handlers ignore a thumb without an entry in fSerials, so Adopt must
 * come before a thumb announces its states. Deleting works the other way round: the pointers leave
 * their lists before the owner frees the thumb. Sorting reorders the owning list alone, so
 * ApplyFilter has to follow it.
 */
#include "browser/thumb_lists.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "browser/browser_utils.h"

namespace {

template <class T>
int32_t IndexIn(const std::vector<T*>& list, const TThumbEx* thumb) {
    const auto it = std::find(list.begin(), list.end(), thumb);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

template <class T>
void RemoveFrom(std::vector<T*>& list, const TThumbEx* thumb) {
    const auto it = std::find(list.begin(), list.end(), thumb);
    if (it != list.end()) list.erase(it);
}

int32_t CompareText(const std::string& a, const std::string& b) {
    return SignOf(QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive));
}

// Compares without subtracting, so a difference of two large 64-bit sizes can neither overflow nor
// be cut down to 32 bits.
template <class V>
int32_t CompareValues(V a, V b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Both directions of a key share one case and compare ascending; SortThumbs turns the result round
// for the descending types.
int32_t CompareThumbs(const TThumbEx& a, const TThumbEx& b, TPVSortType type) {
    switch (type) {
    case stNameA: case stNameD: return CompareText(a.ShortName, b.ShortName);
    case stDateA: case stDateD: return CompareValues(a.FileDate, b.FileDate);
    case stEXIFDateA: case stEXIFDateD: return CompareValues(a.ExifDate, b.ExifDate);
    case stSizeA: case stSizeD: return CompareValues(a.FileSize, b.FileSize);
    case stFolderA: case stFolderD: return CompareText(a.FilePath, b.FilePath);
    case stFileTypeA: case stFileTypeD: return CompareText(a.FileExt, b.FileExt);
    case stNameNaturalA: case stNameNaturalD: return SignOf(NaturalCompare(a.ShortName, b.ShortName, true));
    case stFolderNaturalA: case stFolderNaturalD: return SignOf(NaturalCompare(a.FilePath, b.FilePath, false));
    }
    return 0;
}

TThumbLists::TThumbLists() {
    Bind(Template);
}

TThumbLists::~TThumbLists() = default;

// The callbacks hold a plain pointer to these lists, so a bound thumb must not report a change
// after they are destroyed.
void TThumbLists::Bind(TThumbEx& t) {
    t.OnInFilterChange = [this](TThumbEx* x) { InFilterChanged(x); };
    t.OnSelectedChange = [this](TThumbEx* x) { SelectedChanged(x); };
    t.OnCheckedChange = [this](TThumbEx* x) { CheckedChanged(x); };
    t.OnMarkChange = [this](TThumbEx* x) { MarkChanged(x); };
}

int32_t TThumbLists::AllIndexOf(const TThumbEx* thumb) const {
    for (size_t i = 0; i < AllThumbs.size(); ++i)
        if (AllThumbs[i].get() == thumb) return static_cast<int32_t>(i);
    return -1;
}

// Looks the address up without following it, so a pointer to a deleted thumb may be asked about.
// Serials start at 1 and are not reused, even after Clear, so a new thumb at an old address gets
// another number.
uint64_t TThumbLists::SerialOf(const TThumbEx* thumb) const {
    const auto it = fSerials.find(thumb);
    return it == fSerials.end() ? 0 : it->second;
}

void TThumbLists::InFilterChanged(TThumbEx* t) {
    if (!fSerials.count(t)) return;
    const bool listed = IndexIn(VisibleThumbs, t) >= 0;
    if (t->InFilter && !listed) {
        // After the nearest earlier thumb that is visible, so both lists keep one order.
        int32_t at = 0;
        // With AllThumbs A B C D and A D visible, C entering the filter skips B, finds A at 0 and
        // goes in at 1, giving A C D. With no visible thumb before it, it goes to the front.
        for (int32_t a = AllIndexOf(t) - 1; a >= 0; --a) {
            const int32_t v = IndexIn(VisibleThumbs, AllThumbs[a].get());
            if (v >= 0) {
                at = v + 1;
                break;
            }
        }
        VisibleThumbs.insert(VisibleThumbs.begin() + at, t);
    } else if (!t->InFilter && listed) {
        RemoveFrom(VisibleThumbs, t);
    }
}

// The current thumb is the one selected last. Unselecting makes the latest of those still selected
// current: after selecting 2, 5 and 7, dropping 7 makes 5 current, and dropping the last one
// leaves -1.
void TThumbLists::SelectedChanged(TThumbEx* t) {
    if (!fSerials.count(t)) return;
    const bool listed = IndexIn(SelectedThumbs, t) >= 0;
    if (t->Selected && !listed) {
        SelectedThumbs.push_back(t);
        if (t->InFilter) CurrentIndex = IndexIn(VisibleThumbs, t);
    } else if (!t->Selected && listed) {
        RemoveFrom(SelectedThumbs, t);
        CurrentIndex = SelectedThumbs.empty() ? -1 : IndexIn(VisibleThumbs, SelectedThumbs.back());
    }
}

void TThumbLists::CheckedChanged(TThumbEx* t) {
    if (!fSerials.count(t)) return;
    const bool listed = IndexIn(CheckedThumbs, t) >= 0;
    if (t->Checked && !listed) CheckedThumbs.push_back(t);
    else if (!t->Checked && listed) RemoveFrom(CheckedThumbs, t);
}

// A mark of 1 means no pending turn. Going from one other mark to another keeps the thumb's place
// in the list.
void TThumbLists::MarkChanged(TThumbEx* t) {
    if (!fSerials.count(t)) return;
    const bool listed = IndexIn(MarkedThumbs, t) >= 0;
    if (t->RotationMark == 1) RemoveFrom(MarkedThumbs, t);
    else if (!listed) MarkedThumbs.push_back(t);
}

// The conversions answer -1 (or no thumb) outside a list; past that test each list is read
// through at(), so that a wrong bound throws instead of reading a pointer that is gone.
int32_t TThumbLists::VisibleIndexOfAll(int32_t all) const {
    if (all < 0 || all >= static_cast<int32_t>(AllThumbs.size())) return -1;
    return IndexIn(VisibleThumbs, AllThumbs.at(all).get());
}
int32_t TThumbLists::AllIndexOfVisible(int32_t v) const {
    if (v < 0 || v >= GetThumbCount()) return -1;
    return AllIndexOf(VisibleThumbs.at(v));
}
int32_t TThumbLists::SelectedIndexOfAll(int32_t all) const {
    if (all < 0 || all >= static_cast<int32_t>(AllThumbs.size())) return -1;
    return IndexIn(SelectedThumbs, AllThumbs.at(all).get());
}
int32_t TThumbLists::CheckedIndexOfAll(int32_t all) const {
    if (all < 0 || all >= static_cast<int32_t>(AllThumbs.size())) return -1;
    return IndexIn(CheckedThumbs, AllThumbs.at(all).get());
}
int32_t TThumbLists::MarkedIndexOfAll(int32_t all) const {
    if (all < 0 || all >= static_cast<int32_t>(AllThumbs.size())) return -1;
    return IndexIn(MarkedThumbs, AllThumbs.at(all).get());
}
int32_t TThumbLists::SelectedIndexOfVisible(int32_t v) const {
    if (v < 0 || v >= GetThumbCount()) return -1;
    return IndexIn(SelectedThumbs, VisibleThumbs.at(v));
}
int32_t TThumbLists::VisibleIndexOfSelected(int32_t s) const {
    if (s < 0 || s >= static_cast<int32_t>(SelectedThumbs.size())) return -1;
    return IndexIn(VisibleThumbs, SelectedThumbs.at(s));
}
int32_t TThumbLists::IndexOfThumb(const TThumbEx* t) const { return IndexIn(VisibleThumbs, t); }
TThumbEx* TThumbLists::GetThumb(int32_t v) const {
    return v >= 0 && v < GetThumbCount() ? VisibleThumbs.at(v) : nullptr;
}

// Joins the thumb to AllThumbs only; the caller must bring it into the other lists. The returned
// pointer stays valid when AllThumbs grows or is sorted, because the vector moves the owners and
// not the thumbs.
TThumbEx* TThumbLists::Adopt(std::unique_ptr<TThumbEx> thumb, int32_t position) {
    TThumbEx* t = thumb.get();
    fSerials[t] = fNextSerial++;
    if (position < 0 || position >= static_cast<int32_t>(AllThumbs.size()))
        AllThumbs.push_back(std::move(thumb));
    else
        AllThumbs.insert(AllThumbs.begin() + position, std::move(thumb));
    return t;
}

TThumbEx* TThumbLists::NewThumb(int32_t position) {
    auto thumb = std::make_unique<TThumbEx>();
    thumb->Assign(Template);
    // The states are written directly, not through the setters, so no handler runs for them; that
    // is why the thumb is put into CheckedThumbs by hand below.
    thumb->InFilter = false;
    thumb->Selected = false;
    thumb->Checked = true;
    thumb->RotationMark = 1;
    TThumbEx* t = Adopt(std::move(thumb), position);
    CheckedThumbs.push_back(t);
    return t;
}

// Edits the lists directly instead of unselecting through the setter, so no other selected thumb
// becomes current. DeleteThumb passes -1 for an unknown thumb, which the range test turns away.
void TThumbLists::DeleteThumbAt(int32_t all) {
    if (all < 0 || all >= static_cast<int32_t>(AllThumbs.size())) return;
    TThumbEx* t = AllThumbs[all].get();
    // Taken before the removals, since the index corrections below need the old position: with
    // index 1 deleted, a current index of 3 becomes 2.
    const int32_t visible = IndexIn(VisibleThumbs, t);
    if (IndexIn(SelectedThumbs, t) >= 0) {
        RemoveFrom(SelectedThumbs, t);
        if (visible >= 0 && visible == CurrentIndex) CurrentIndex = -1;
    }
    RemoveFrom(CheckedThumbs, t);
    RemoveFrom(MarkedThumbs, t);
    RemoveFrom(VisibleThumbs, t);
    // Visible indexes after the removed thumb move up by one.
    if (visible >= 0 && CurrentIndex > visible) --CurrentIndex;
    if (visible >= 0) {
        if (AnchorIndex > visible) --AnchorIndex;
        if (RangeEndIndex > visible) --RangeEndIndex;
    }
    fSerials.erase(t);
    // Must not outlive the thumb: a later thumb could get the same address and be taken for the
    // one being made.
    if (InProduction == t) InProduction = nullptr;
    AllThumbs.erase(AllThumbs.begin() + all);
}

void TThumbLists::Clear(bool forgetFolders) {
    VisibleThumbs.clear();
    SelectedThumbs.clear();
    CheckedThumbs.clear();
    MarkedThumbs.clear();
    fSerials.clear();
    InProduction = nullptr;
    AllThumbs.clear();
    CurrentIndex = AnchorIndex = RangeEndIndex = -1;
    if (forgetFolders) BrowsedFolders.clear();
}

int32_t TThumbLists::IndexOfFileName(const std::string& fileName) const {
    for (size_t i = 0; i < VisibleThumbs.size(); ++i)
        if (VisibleThumbs[i]->FileName == fileName) return static_cast<int32_t>(i);
    return -1;
}

// Only visible thumbs are searched; a missing name gives -1, which GetThumb turns into null.
TThumbEx* TThumbLists::FindThumb(const std::string& fileName) const {
    return GetThumb(IndexOfFileName(fileName));
}

// Searches all thumbs, also those filtered out, and the first with this name decides. The dates
// are floating point, so a tiny difference counts as equal, while the size must match exactly.
TThumbLists::TFound TThumbLists::FindExisting(const std::string& name, int64_t size, TDateTime date) const {
    for (size_t i = 0; i < AllThumbs.size(); ++i) {
        const TThumbEx& t = *AllThumbs[i];
        if (t.FileName != name) continue;
        // The same name with another time or another size is the same file, changed.
        const bool same = std::fabs(t.FileDate - date) <= 1e-10 && t.FileSize == size;
        return {static_cast<int32_t>(i), same ? 3 : 1};
    }
    return {};
}

void TThumbLists::AddBrowsedFolder(const std::string& folder) {
    if (std::find(BrowsedFolders.begin(), BrowsedFolders.end(), folder) == BrowsedFolders.end())
        BrowsedFolders.push_back(folder);
}

void TThumbLists::SelectThumb(int32_t i) {
    if (TThumbEx* t = GetThumb(i)) t->SetSelected(true);
}

void TThumbLists::UnselectThumb(int32_t i) {
    if (TThumbEx* t = GetThumb(i); t && t->Selected) t->SetSelected(false);
}

// The ends may come in either order: 5 and 2 select 2, 3, 4, 5, in that order. Indexes outside the
// visible list are skipped, as GetThumb gives null for them.
void TThumbLists::SelectRange(int32_t a, int32_t b) {
    for (int32_t i = std::min(a, b); i <= std::max(a, b); ++i) SelectThumb(i);
}

void TThumbLists::UnselectRange(int32_t a, int32_t b) {
    for (int32_t i = std::min(a, b); i <= std::max(a, b); ++i) UnselectThumb(i);
}

void TThumbLists::ClearSelection() {
    while (!SelectedThumbs.empty()) {
        TThumbEx* t = SelectedThumbs.back();
        t->SetSelected(false);
        // A thumb that is no longer bound to the lists still has to leave the list.
        if (!SelectedThumbs.empty() && SelectedThumbs.back() == t) SelectedThumbs.pop_back();
    }
    CurrentIndex = -1;
}

void TThumbLists::SelectAll() {
    for (int32_t i = 0; i < GetThumbCount(); ++i) SelectThumb(i);
}

void TThumbLists::CheckAll(bool checked) {
    // Walks a copy, so a notification that changes VisibleThumbs cannot upset the loop. Thumbs
    // outside the filter keep their check.
    for (TThumbEx* t : std::vector<TThumbEx*>(VisibleThumbs)) t->SetChecked(checked);
}

// A Shift click replaces the previous range: a plain click on 3 sets the anchor, Shift on 6
// selects 3 to 6, and Shift on 4 then leaves 3 to 4. With Ctrl held as well, only the old range is
// unselected and other selected thumbs stay. A click outside the list still clears the selection
// unless Ctrl is held.
void TThumbLists::SelectionClick(int32_t i) {
    const bool shiftSel = MultiSelect && ShiftHeld, ctrlSel = MultiSelect && CtrlHeld;
    if (!ctrlSel) ClearSelection();
    if (shiftSel) {
        if (AnchorIndex == -1) AnchorIndex = i;
        if (RangeEndIndex != -1) UnselectRange(AnchorIndex, RangeEndIndex);
        SelectRange(AnchorIndex, i);
        RangeEndIndex = i;
        return;
    }
    if (!ctrlSel) AnchorIndex = i;
    TThumbEx* t = GetThumb(i);
    if (!t) return;
    // Without Ctrl the selection was just cleared, so the thumb gets selected; unselecting serves
    // a Ctrl click on a selected thumb.
    if (!t->Selected) SelectThumb(i);
    else if (SelectedThumbs.size() > 1 || MultiSelect) UnselectThumb(i);
}

void TThumbLists::KeyReleased() {
    AnchorIndex = RangeEndIndex = -1;
    ShiftHeld = CtrlHeld = false;
}

void TThumbLists::SortThumbs(TPVSortType type) {
    // Relies on the enumerators alternating, ascending even and descending odd; a new sort type
    // must keep to that.
    const bool descending = (type % 2) == 1;
    std::stable_sort(AllThumbs.begin(), AllThumbs.end(),
                     [type, descending](const std::unique_ptr<TThumbEx>& a, const std::unique_ptr<TThumbEx>& b) {
                         const int32_t c = CompareThumbs(*a, *b, type);
                         // Descending tests for greater instead of reversing the sorted list, so
                         // equal thumbs keep their earlier order in both directions.
                         return descending ? c > 0 : c < 0;
                     });
}

void TThumbLists::ApplyFilter(const std::string& filter) {
    // Held as a pointer because the rebuild changes the indexes.
    TThumbEx* current = GetThumb(CurrentIndex);
    VisibleThumbs.clear();
    if (filter == "*.*") {
        for (auto& t : AllThumbs) {
            t->InFilter = true;
            VisibleThumbs.push_back(t.get());
        }
    } else {
        for (auto& t : AllThumbs) {
            const bool in = FileMatchesFilter(t->FileName, filter);
            // The list was just emptied, so the rebuild depends on this call reaching
            // InFilterChanged for every thumb that passes, also when its state stays the same.
            t->SetInFilter(in);
            if (!in && t->Selected) t->SetSelected(false);
        }
    }
    // Set last, because unselecting above moves CurrentIndex while VisibleThumbs is only half
    // built.
    CurrentIndex = current ? IndexIn(VisibleThumbs, current) : -1;
}

// Copies go in before the drop thumb in the order of selection, and only then do the sources go,
// so the drop position needs no correction. With A B C D E all visible, D then B selected and a
// drop on C, the list becomes A B D B C D E and, after a move, A D B C E.
bool TThumbLists::MoveSelectedThumbs(int32_t dropIndex, bool duplicate) {
    if (SelectedThumbs.empty() || dropIndex < 0) return false;
    const int32_t count = GetThumbCount();
    int32_t p = dropIndex >= count ? -1 : AllIndexOfVisible(dropIndex);
    // A copy of the list, since unselecting or deleting the sources changes SelectedThumbs.
    const std::vector<TThumbEx*> sources = SelectedThumbs;
    struct TCopy { TThumbEx* Thumb; bool InFilter, Checked; uint8_t Mark; };
    std::vector<TCopy> copies;
    for (size_t k = 0; k < sources.size(); ++k) {
        auto copy = std::make_unique<TThumbEx>();
        copy->Assign(*sources[k]);
        Bind(*copy);
        // The states are saved and then cleared, so that setting them again after Adopt is a
        // change the handlers can act on.
        const TCopy states{copy.get(), copy->InFilter, copy->Checked, copy->RotationMark};
        if (sources[k] == InProduction) copy->Loaded = false;
        // The copy joins the lists when it announces its states below.
        copy->InFilter = copy->Selected = copy->Checked = false;
        copy->RotationMark = 1;
        Adopt(std::move(copy), p < 0 ? -1 : p + static_cast<int32_t>(k));
        copies.push_back(states);
    }
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        if (duplicate) (*it)->SetSelected(false);
        else DeleteThumb(*it);
    }
    for (const TCopy& c : copies) {
        // The filter state goes first: SelectedChanged makes a thumb current only when it is in
        // the filter and finds its index in VisibleThumbs. The last visible copy thus ends up
        // current.
        c.Thumb->SetInFilter(c.InFilter);
        c.Thumb->SetChecked(c.Checked);
        c.Thumb->SetSelected(true);
        c.Thumb->SetRotationMark(c.Mark);
    }
    return true;
}

// The range is cut to the visible list, and a first beyond last gives an empty result. The caller
// gets its own list, which later state changes do not alter, but its pointers last only as long as
// the thumbs.
std::vector<TThumbEx*> TThumbLists::CollectThumbs(int32_t first, int32_t last, int32_t which) const {
    std::vector<TThumbEx*> list;
    for (int32_t i = std::max(0, first); i <= last && i < GetThumbCount(); ++i) {
        TThumbEx* t = VisibleThumbs[i];
        if (which == 2 || (which == 0 && t->Selected) || (which == 1 && t->Checked)) list.push_back(t);
    }
    return list;
}
