// The index arithmetic shared by the undo ring and the selection-undo ring. Slots are
// numbered 1..Size() and reused in a circle; Index() is the slot that holds the step the
// next Undo restores (0 = before slot 1, the same as Size() once the ring has wrapped).
//
// Unlike a bare circular index, the ring counts how many steps behind and ahead of the
// index are still held, so that a new step discards everything Redo could reach, Undo
// stops at the oldest step still held (it never steps onto one that was overwritten or
// discarded), and Redo only reaches steps that an Undo left behind. Undo and Redo swap a
// slot with the current state, so after an Undo the same slot holds the state Redo brings
// back.
#pragma once

#include <algorithm>
#include <cstdint>

class TStepRing {
public:
    explicit TStepRing(int32_t size) : fSize(std::max(1, size)) {}

    int32_t Size() const { return fSize; }
    int32_t Index() const { return fIndex; }
    int32_t UndoSteps() const { return fUndoSteps; }
    int32_t RedoSteps() const { return fRedoSteps; }
    bool CanUndo() const { return fUndoSteps > 0; }
    bool CanRedo() const { return fRedoSteps > 0; }

    // Starts a step: the slot it goes into. The redo range is dropped; when the ring was
    // full the oldest step is overwritten.
    int32_t NewStep() {
        fIndex = Next(fIndex);
        fUndoSteps = std::min(fUndoSteps + 1, fSize);
        fRedoSteps = 0;
        return fIndex;
    }
    // The slot Undo restores, or 0 when none is held; the index then moves before it.
    int32_t Undo() {
        if (!CanUndo()) return 0;
        const int32_t slot = fIndex == 0 ? fSize : fIndex;
        fIndex = slot - 1;
        --fUndoSteps;
        ++fRedoSteps;
        return slot;
    }
    // The slot Redo restores, or 0 when none is held.
    int32_t Redo() {
        if (!CanRedo()) return 0;
        fIndex = Next(fIndex);
        --fRedoSteps;
        ++fUndoSteps;
        return fIndex;
    }
    // Forgets the newest step (one that could not be stored).
    void DropNewest() {
        if (!CanUndo()) return;
        fIndex = (fIndex == 0 ? fSize : fIndex) - 1;
        --fUndoSteps;
    }
    // Whether slot n currently holds a step that Undo or Redo can reach.
    bool Holds(int32_t n) const {
        if (n < 1 || n > fSize) return false;
        const int32_t current = fIndex == 0 ? fSize : fIndex;
        // Distance going back from the current slot (0 = the current slot itself).
        const int32_t back = (current - n + fSize) % fSize;
        if (back < fUndoSteps) return true;
        // Distance going forward (1 = the next slot; the current slot itself is fSize ahead,
        // which it is once a full ring has been undone to its oldest step).
        const int32_t ahead = (n - current - 1 + fSize) % fSize + 1;
        return ahead <= fRedoSteps;
    }
    // A new size keeps the steps of slots 1..Index() when they still fit; everything else
    // is dropped.
    void Resize(int32_t size) {
        fSize = std::max(1, size);
        fRedoSteps = 0;
        if (fIndex > fSize) {
            fIndex = 0;
            fUndoSteps = 0;
        } else {
            fUndoSteps = std::min(fUndoSteps, fIndex);
        }
    }
    // Back to an empty ring (a new project); Set restores a parked one.
    void Clear() { Set(fSize, 0, 0, 0); }
    void Set(int32_t size, int32_t index, int32_t undoSteps, int32_t redoSteps) {
        fSize = std::max(1, size);
        fIndex = std::clamp(index, 0, fSize);
        fUndoSteps = std::clamp(undoSteps, 0, fSize);
        fRedoSteps = std::clamp(redoSteps, 0, fSize - fUndoSteps);
    }

private:
    int32_t Next(int32_t index) const { return index < fSize ? index + 1 : 1; }

    int32_t fSize;
    int32_t fIndex = 0;
    int32_t fUndoSteps = 0;
    int32_t fRedoSteps = 0;
};
