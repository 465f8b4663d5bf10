/*
 * Pins down the typed value lists: what editing does to the items, and which change bits it
 * leaves. Bit 1 stands for the items, 2 for the range and 4 for the current value, and they add up
 * over several edits. One test runs a table of operations, each on a fresh list; the other follows
 * single lists through deletion, lookup and copying.
 */
#include "io/acquire/value_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

// Every list operation with the change bits it must leave, starting from a list holding
// 10, 20, 30 with no change bits.
TEST(ValueLists, OperationsAndChangeBits) {
    struct Case {
        const char* what;
        std::function<void(TIEIntegerList&)> op;
        int32_t count;
        uint8_t changed;
    };
    // Index 3 is just past the last item and must change nothing. Clear runs after two edits that
    // set 4 and 2, to show that it wipes earlier bits too.
    const Case cases[] = {
        {"SetCount grows", [](TIEIntegerList& l) { l.SetCount(5); }, 5, 1},
        {"SetCount shrinks", [](TIEIntegerList& l) { l.SetCount(1); }, 1, 1},
        {"Delete", [](TIEIntegerList& l) { l.Delete(1); }, 2, 1},
        {"Delete out of range", [](TIEIntegerList& l) { l.Delete(3); }, 3, 0},
        {"Delete negative", [](TIEIntegerList& l) { l.Delete(-1); }, 3, 0},
        {"AddValue", [](TIEIntegerList& l) { EXPECT_EQ(l.AddValue(7), 3); }, 4, 1},
        {"SetValue", [](TIEIntegerList& l) { l.SetValue(2, 5); }, 3, 1},
        {"SetValue out of range", [](TIEIntegerList& l) { l.SetValue(3, 5); }, 3, 0},
        {"SetRangeMin", [](TIEIntegerList& l) { l.SetRangeMin(1); }, 3, 2},
        {"SetRangeMax", [](TIEIntegerList& l) { l.SetRangeMax(1); }, 3, 2},
        {"SetRangeStep", [](TIEIntegerList& l) { l.SetRangeStep(1); }, 3, 2},
        {"SetCurrentValue", [](TIEIntegerList& l) { l.SetCurrentValue(20); }, 3, 4},
        {"Clear", [](TIEIntegerList& l) { l.SetCurrentValue(1), l.SetRangeMax(9), l.Clear(); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIEIntegerList l;
        l.AddValue(10), l.AddValue(20), l.AddValue(30);
        // The AddValue calls have set bit 1 themselves, which would hide what the operation
        // leaves.
        l.Changed = 0;
        c.op(l);
        EXPECT_EQ(l.Count, c.count);
        EXPECT_EQ(l.Changed, c.changed);
    }
}

TEST(ValueLists, ItemsRangeAndLookups) {
    TIEIntegerList l;
    EXPECT_EQ(l.ItemSize, 4);
    l.AddValue(10), l.AddValue(20), l.AddValue(30);
    l.Delete(1);
    EXPECT_EQ(l.GetValue(0), 10);
    EXPECT_EQ(l.GetValue(1), 30);
    EXPECT_EQ(l.IndexOfValue(30), 1);
    EXPECT_EQ(l.IndexOfValue(20), -1);

    TIEIntegerList only;
    only.AddValue(1);
    only.Changed = 0;
    only.Delete(0);
    EXPECT_EQ(only.Count, 0);
    EXPECT_EQ(only.Changed, 1);

    TIEIntegerList empty;
    // A current value need not be among the items, and setting it adds none.
    empty.SetCurrentValue(5);
    EXPECT_EQ(empty.Count, 0);
    EXPECT_EQ(empty.Changed, 4);
    EXPECT_EQ(empty.CurrentValue, 5);

    TIEDoubleList d;
    EXPECT_EQ(d.ItemSize, 8);
    d.AddValue(-0.0);
    EXPECT_EQ(d.IndexOfValue(0.0), -1);  // reals compare bit for bit
    EXPECT_EQ(d.IndexOfValue(-0.0), 0);
    d.SetRangeMin(1.5), d.SetRangeMax(9), d.SetRangeStep(0.5), d.SetCurrentValue(3);
    TIEDoubleList copy;
    copy.Assign(&d);
    EXPECT_EQ(copy.Count, 1);
    // The bits are copied along with the contents; the edits to d had set all three.
    EXPECT_EQ(copy.Changed, 1 | 2 | 4);
    EXPECT_EQ(copy.RangeMin, 1.5);
    EXPECT_EQ(copy.RangeMax, 9);
    EXPECT_EQ(copy.RangeStep, 0.5);
    EXPECT_EQ(copy.CurrentValue, 3);
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count, 1);
    // Both lists must hold the same item type: an integer list cannot be assigned to a double one.
    EXPECT_THROW(copy.Assign(&l), std::bad_cast);
}
