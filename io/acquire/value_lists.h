// The values a scanner offers for one of its settings: a list of values, a range and a
// current value, each with a change bit that tells the scanner layer what the caller
// altered and must be sent to the device before the next scan.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class TIEList {
public:
    // Change bits.
    static constexpr uint8_t ChangedValues = 1;
    static constexpr uint8_t ChangedRange = 2;
    static constexpr uint8_t ChangedCurrent = 4;

    virtual ~TIEList() = default;

    // Keeps the first min(Count, n) items; new items are zero (the block is ours, so they
    // need not stay uninitialised).
    virtual void SetCount(int32_t n);
    // An index outside 0..Count-1 is ignored.
    virtual void Delete(int32_t index);
    // Count 0, every change bit cleared.
    virtual void Clear();
    // Copies count, item size, change bits and items; nullptr is ignored.
    virtual void Assign(const TIEList* source);

    // The first item whose bytes equal item's, else -1.
    int32_t IndexOf(const void* item) const;
    int32_t AppendItem(const void* item);
    void* GetItemAddress(int32_t index) { return Data.data() + static_cast<size_t>(index) * ItemSize; }
    const void* GetItemAddress(int32_t index) const { return Data.data() + static_cast<size_t>(index) * ItemSize; }
    // Ignored outside 0..Count-1.
    void SetItem(int32_t index, const void* item);

    int32_t Count = 0;
    int32_t ItemSize = 0;
    uint8_t Changed = 0;

protected:
    std::vector<uint8_t> Data;
};

// Items, range and current value of one item type: 64-bit reals or 32-bit integers.
template <typename T>
class TIEValueList : public TIEList {
public:
    TIEValueList() { Clear(); }

    void Clear() override {
        TIEList::Clear();
        ItemSize = sizeof(T);
        RangeMin = RangeMax = RangeStep = CurrentValue = T{};
    }
    // The source must be a list of the same item type (std::bad_cast otherwise).
    void Assign(const TIEList* source) override;

    int32_t AddValue(T value) { return AppendItem(&value); }
    // Item index, for 0 <= index < Count (0 otherwise).
    T GetValue(int32_t index) const {
        T v{};
        if (index >= 0 && index < Count) std::memcpy(&v, GetItemAddress(index), sizeof(T));
        return v;
    }
    void SetValue(int32_t index, T value) { SetItem(index, &value); }
    // Reals compare bit for bit: -0.0 is not 0.0.
    int32_t IndexOfValue(T value) const { return IndexOf(&value); }
    void SetRangeMin(T value) { RangeMin = value, Changed |= ChangedRange; }
    void SetRangeMax(T value) { RangeMax = value, Changed |= ChangedRange; }
    void SetRangeStep(T value) { RangeStep = value, Changed |= ChangedRange; }
    // How a caller asks for a value: the scanner layer sends whatever carries a change bit.
    void SetCurrentValue(T value) { CurrentValue = value, Changed |= ChangedCurrent; }

    T RangeMin{}, RangeMax{}, RangeStep{}, CurrentValue{};
};

using TIEDoubleList = TIEValueList<double>;
using TIEIntegerList = TIEValueList<int32_t>;

extern template class TIEValueList<double>;
extern template class TIEValueList<int32_t>;
