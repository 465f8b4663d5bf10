// Other image layers' places and visibility kept with an undo step beside the step's own
// picture: a command that moves or hides several layers while it changes one picture
// (a merge hides its layer, a flatten hides the group, an arrangement moves every member)
// keeps them here, and Undo and Redo swap them with the current ones as they swap the
// picture.
#pragma once

#include <cstdint>
#include <vector>

struct TLayerPlace {
    int32_t Layer = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    bool Visible = true;
};

// Keeps the current places and visibility of those layers (the step's own layer aside,
// whose place the step holds already) with the newest step.
void KeepLayerPlacesWithStep(const std::vector<int32_t>& layers);
// The places kept with slot n (1..kUndoSlots); empty for any other n.
const std::vector<TLayerPlace>& LayerPlacesOfStep(int32_t slot);
// Layer numbers change under the steps: a deleted layer's places go (to = 0), the others
// follow their layers.
void RenumberLayerPlaces(int32_t from, int32_t to);
// No step keeps places any more (a new project, every layer deleted).
void ForgetLayerPlaces();
