// The picture a non-modal image dialog was opened on: the project, the background or the
// image layer (index and name), and its size. A dialog writes its result only into that
// target; when the user has switched project or layer, or the target's size has changed,
// the result no longer fits and is not written.
#pragma once

#include <cstdint>
#include <string>

struct TDialogTarget {
    int32_t Project = 0;
    int32_t Layer = 0;  // 0 for the background
    std::string LayerName;
    int32_t Width = 0, Height = 0;

    // The target as the dialog target rule gives it now: the background when there are no
    // image layers or the background is current, else the current layer.
    static TDialogTarget Current();
    bool OnLayer() const { return Layer > 0; }
    // True while the current target is still this one with the same size.
    bool StillCurrent() const;
};

// What a dialog says when its target is gone.
extern const char kTargetChangedMessage[];
