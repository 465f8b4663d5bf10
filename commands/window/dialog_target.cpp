/*
 * Takes a snapshot of the project and the layer or background being edited, and later compares it
 * with a fresh one before results are written.
 */
#include "commands/window/dialog_target.h"

#include "editing/document.h"
#include "shell/editor_state.h"

const char kTargetChangedMessage[] =
    "The picture or layer this dialog was opened on is no longer the current one, or its size has changed: the "
    "changes cannot be written. Close the dialog and open it again on the picture you want to change.";

TDialogTarget TDialogTarget::Current() {
    TDialogTarget t;
    t.Project = CurrentProject;
    // Outside 1 to kLayerSlots the layer arrays are not indexed and the background's size is
    // taken.
    if (LayerCount > 0 && CurrentLayer > 0 && CurrentLayer <= kLayerSlots) {
        t.Layer = CurrentLayer;
        t.LayerName = LayerNames[CurrentLayer];
        t.Width = LayerWidth[CurrentLayer];
        t.Height = LayerHeight[CurrentLayer];
    } else {
        t.Width = BackgroundBitmap.Width();
        t.Height = BackgroundBitmap.Height();
    }
    return t;
}

bool TDialogTarget::StillCurrent() const {
    if (!PictureLoaded) return false;
    const TDialogTarget now = Current();
    // The name helps to detect a different layer of equal size in the same slot.
    return now.Project == Project && now.Layer == Layer && now.LayerName == LayerName && now.Width == Width &&
           now.Height == Height;
}
