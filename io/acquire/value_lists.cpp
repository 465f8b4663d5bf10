/*
 * Keeps the items of a list as one block of bytes, Count items of ItemSize bytes each, so that the
 * untyped base can resize, search and copy for both item types. Edits to the items raise
 * ChangedValues, whereas Clear drops the change bits and Assign takes over the source's.
 */
#include "io/acquire/value_lists.h"

#include <algorithm>
#include <cstddef>
#include <typeinfo>

void TIEList::SetCount(int32_t n) {
    n = std::max(n, 0);
    Data.resize(static_cast<size_t>(n) * ItemSize);
    Count = n;
    Changed |= ChangedValues;
}

void TIEList::Delete(int32_t index) {
    if (index < 0 || index >= Count) return;
    // With 8-byte items, index 2 removes bytes 16 to 23 and the later items move down.
    const auto at = Data.begin() + static_cast<std::ptrdiff_t>(index) * ItemSize;
    Data.erase(at, at + ItemSize);
    --Count;
    Changed |= ChangedValues;
}

void TIEList::Clear() {
    Count = 0;
    Data.clear();
    Changed = 0;
}

void TIEList::Assign(const TIEList* source) {
    if (source == nullptr) return;
    Count = source->Count;
    ItemSize = source->ItemSize;
    Changed = source->Changed;
    Data = source->Data;
}

int32_t TIEList::IndexOf(const void* item) const {
    for (int32_t i = 0; i < Count; ++i)
        if (std::memcmp(GetItemAddress(i), item, ItemSize) == 0) return i;
    return -1;
}

int32_t TIEList::AppendItem(const void* item) {
    // Growing may move the block, so item must not point into this list.
    SetCount(Count + 1);
    std::memcpy(GetItemAddress(Count - 1), item, ItemSize);
    return Count - 1;
}

void TIEList::SetItem(int32_t index, const void* item) {
    if (index < 0 || index >= Count) return;
    std::memcpy(GetItemAddress(index), item, ItemSize);
    Changed |= ChangedValues;
}

template <typename T>
void TIEValueList<T>::Assign(const TIEList* source) {
    if (source == nullptr) return;
    // The cast throws before anything is copied, so a source of the other item type leaves this
    // list as it was.
    const auto& same = dynamic_cast<const TIEValueList<T>&>(*source);
    TIEList::Assign(source);
    RangeMin = same.RangeMin;
    RangeMax = same.RangeMax;
    RangeStep = same.RangeStep;
    CurrentValue = same.CurrentValue;
}

template class TIEValueList<double>;
template class TIEValueList<int32_t>;
