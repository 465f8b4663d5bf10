/*
 * Aligns, centres, spaces or flattens the layers listed in CurrentGroup by changing the document's
 * layer tables. ArrangeGroup invalidates the composed picture, then either merges the group into
 * its first member or lets Arrange compute new positions and records them as one undo step. The
 * group's edges come from sorting the members by a key and taking the first. The operations read
 * the group through GroupMembers, so a stale number in CurrentGroup never indexes the tables. The
 * functions at the end turn layer names into layers and back.
 */
#include "editing/layer_groups.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "editing/undo_places.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "io/editor/project_index.h"
#include "platform/arith.h"

// Kind is the case number in Arrange, so a new entry needs a case there and a larger array size in
// the header too.
const TGroupArrangement kGroupArrangements[13] = {
    {1, "Align to the Left"},          {2, "Align to the Right"},         {3, "Align to the top"},
    {4, "Align to the Bottom"},        {5, "Center Horizontally"},        {6, "Center Vertically"},
    {7, "Center"},                     {8, "Space Equally Horizontally"}, {9, "Space Equally Vertically"},
    {10, "Align Edges to Leftmost"},   {11, "Align Edges to Rightmost"},  {12, "Align Edges to Topmost"},
    {13, "Align Edges to Bottommost"},
};

// Returns a copy, so callers may change CurrentGroup afterwards. With LayerCount 6, a group of 2,
// 5 and 9 gives 2 and 5.
std::vector<int32_t> GroupMembers() {
    std::vector<int32_t> members;
    for (int32_t m : CurrentGroup)
        if (m >= 1 && m <= LayerCount && m <= kMaxImageLayers) members.push_back(m);
    return members;
}

namespace {

// Sums of positions and sizes are taken in 64 bits, and every position the group gets stays
// within what a project file may hold, so a saved project always reads back.
int32_t BoundedPosition(int64_t position) {
    return static_cast<int32_t>(std::clamp<int64_t>(position, -kMaxLayerPosition, kMaxLayerPosition));
}

int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Inclusive edge: a layer at 10 that is 5 wide ends at 14.
int64_t RightOf(int32_t m) { return int64_t{LayerX[m]} + LayerWidth[m] - 1; }
int64_t BottomOf(int32_t m) { return int64_t{LayerY[m]} + LayerHeight[m] - 1; }

// The value a member is sorted by; a smaller one comes first.
int64_t SortValue(int32_t m, int32_t key) {
    // Right and bottom edges are negated so that the farthest one sorts first. An unknown key
    // makes all members equal, so nothing is exchanged.
    switch (key) {
        case 2: return LayerX[m];
        case 3: return LayerY[m];
        case 4: return -(int64_t{LayerX[m]} + LayerWidth[m]);
        case 5: return -(int64_t{LayerY[m]} + LayerHeight[m]);
        default: return 0;
    }
}

// Returns 0 for an empty group, which cannot be mistaken for a member because members start at 1.
int32_t FirstBy(int32_t key) {
    std::vector<int32_t> sorted;
    SortGroup(GroupMembers(), sorted, key);
    return sorted.empty() ? 0 : sorted.front();
}

// The first and last members by left or top edge stay put, and those between get evenly stepped
// centres. With three members, outer centres at 10 and 50 give a step of 20, so a middle member of
// size 10 has its centre at 30 and starts at 25. Fewer than three leave nothing to space.
void SpaceEqually(bool horizontal) {
    std::vector<int32_t> sorted;
    SortGroup(GroupMembers(), sorted, horizontal ? 2 : 3);
    const int32_t count = static_cast<int32_t>(sorted.size());
    if (count < 3) return;
    int32_t* position = horizontal ? LayerX : LayerY;
    const int32_t* size = horizontal ? LayerWidth : LayerHeight;
    const int64_t c0 = position[sorted.front()] + int64_t{size[sorted.front()] / 2};
    const int64_t c1 = position[sorted.back()] + int64_t{size[sorted.back()] / 2};
    const double step = static_cast<double>(c1 - c0) / (count - 1);
    for (int32_t k = 1; k <= count - 2; ++k) {
        const int32_t m = sorted[static_cast<size_t>(k)];
        position[m] = BoundedPosition(c0 + Round64(k * step) - size[m] / 2);
    }
}

// Moves every member by (dx, dy), taken in 64 bits.
void MoveGroupBy(int64_t dx, int64_t dy) {
    // Each member is bounded separately, so one that reaches the position limit stops there while
    // the others move on.
    for (int32_t m : GroupMembers()) {
        LayerX[m] = BoundedPosition(LayerX[m] + dx);
        LayerY[m] = BoundedPosition(LayerY[m] + dy);
    }
}

int64_t GroupLeft64() {
    const int32_t m = FirstBy(2);
    return m ? LayerX[m] : 0;
}
int64_t GroupTop64() {
    const int32_t m = FirstBy(3);
    return m ? LayerY[m] : 0;
}
int64_t GroupRight64() {
    const int32_t m = FirstBy(4);
    return m ? RightOf(m) : 0;
}
int64_t GroupBottom64() {
    const int32_t m = FirstBy(5);
    return m ? BottomOf(m) : 0;
}

// Puts the middle of the group on the middle of the work area. For an area of 0 to 100 and a group
// covering 10 to 29, the shift is 50 - 10 - 9 = 31, and the group then covers 41 to 60.
void CenterHorizontally() {
    const int64_t l = WorkAreaLeft, r = WorkAreaRight, gl = GroupLeft64();
    MoveGroupBy((r - l) / 2 + l - gl - (GroupRight64() - gl) / 2, 0);
}

void CenterVertically() {
    const int64_t t = WorkAreaTop, b = WorkAreaBottom, gt = GroupTop64();
    MoveGroupBy(0, (b - t) / 2 + t - gt - (GroupBottom64() - gt) / 2);
}

void Arrange(int32_t kind, const std::vector<int32_t>& members);

// Merges the members, in group order, into a picture the size of the background, which replaces
// the first member's picture. The other members are hidden, not deleted. A group of fewer than two
// is left as it is.
void FlattenGroup() {
    const std::vector<int32_t> members = GroupMembers();
    if (members.size() < 2) return;
    const int32_t a = members.front();
    Tmypix& pix = PixelLibrary();
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(BackgroundBitmap.Width(), BackgroundBitmap.Height());
    // All four bytes of each pixel become 255, the transparency byte included, before the first
    // member is merged in.
    for (int32_t y = 0; y < picture.Height(); ++y) std::fill_n(picture.ScanLine(y), 4 * size_t(picture.Width()), 255);
    // The first member's picture and place are one step back, and with them the other
    // members as they showed, so that Undo brings the group back as it was.
    SaveUndoStep(a);
    KeepLayerPlacesWithStep(members);
    TBitmap layer;
    LoadLayerBitmap(false, a, layer);
    // The first member goes in at 100 with the normal blend mode; its own transparency and blend
    // settings are not used here and stay in the tables. The others use theirs: a transparency of
    // 30 is merged at 70.
    pix.MergeLayer32Into32(picture, layer, 0, 0, LayerX[a], LayerY[a], 100, TBlendMode::Normal);
    for (size_t k = 1; k < members.size(); ++k) {
        const int32_t b = members[k];
        LoadLayerBitmap(false, b, layer);
        pix.MergeLayer32Into32(picture, layer, 0, 0, LayerX[b], LayerY[b], 100 - LayerTransparency[b],
                               static_cast<TBlendMode>(LayerBlendMode[b]));
        LayerVisible[b] = false;
    }
    // The merged picture has the background's size and origin, so the layer has to move to 0, 0 to
    // show in the right place.
    LayerX[a] = LayerY[a] = 0;
    // Dropping the cached bitmap and thumbnail keeps later loads from returning the picture from
    // before the merge.
    SetLayerCacheState(false, a, a);
    SaveLayerBitmap(a, picture);
    LayerWidth[a] = picture.Width();
    LayerHeight[a] = picture.Height();
    CurrentLayer = a;
    if (LayerHooks.SyncLayerChecks) LayerHooks.SyncLayerChecks();
    if (LayerHooks.SelectImageLayer) LayerHooks.SelectImageLayer(a);
    CurrentGroup.clear();
}

}  // namespace

// After pass i, position i holds the smallest remaining value. An empty list never reaches size()
// - 1, which would wrap around.
void SortGroup(const std::vector<int32_t>& source, std::vector<int32_t>& sorted, int32_t key) {
    sorted = source;
    // Later positions are compared with position i from the last down; only a strict
    // comparison exchanges, so equal members keep their order.
    for (size_t i = 0; i < sorted.size(); ++i)
        for (size_t j = sorted.size() - 1; j > i; --j)
            if (SortValue(sorted[j], key) < SortValue(sorted[i], key)) std::swap(sorted[i], sorted[j]);
}

// An edge may lie beyond 32 bits when position and width are added, so the public bounds saturate
// instead of wrapping. An empty group gives 0.
int32_t GroupLeft() { return Saturated(GroupLeft64()); }
int32_t GroupTop() { return Saturated(GroupTop64()); }
int32_t GroupRight() { return Saturated(GroupRight64()); }
int32_t GroupBottom() { return Saturated(GroupBottom64()); }

// Stores no undo step and leaves the cache flags alone, unlike ArrangeGroup; a caller that needs
// either must see to it.
void MoveGroup(int32_t dx, int32_t dy) { MoveGroupBy(dx, dy); }

void ArrangeGroup(int32_t kind) {
    // Flattening changes pictures and visibility, so all cache entries up to LayerCount are
    // dropped. Moving layers leaves their pictures valid, so -2 touches only the flags.
    if (kind == 0)
        SetLayerCacheState(false, -1, -1);
    else
        SetLayerCacheState(false, -2, -2);
    const std::vector<int32_t> members = GroupMembers();
    if (members.empty()) return;
    if (kind == 0) {
        FlattenGroup();
        return;
    }
    std::vector<std::pair<int32_t, int32_t>> before;
    for (int32_t m : members) before.emplace_back(LayerX[m], LayerY[m]);
    Arrange(kind, members);
    // An arrangement that moved the group is one step back, with every member's place, so
    // that Undo never takes back an older move under it; one that moved nothing is no step.
    std::vector<std::pair<int32_t, int32_t>> after;
    for (int32_t m : members) after.emplace_back(LayerX[m], LayerY[m]);
    if (after == before) return;
    // The old places go back into the tables first because the undo step must record the group as
    // it was before the move; the new ones are applied again once it is stored.
    for (size_t k = 0; k < members.size(); ++k) std::tie(LayerX[members[k]], LayerY[members[k]]) = before[k];
    SaveUndoStep(members.front());
    KeepLayerPlacesWithStep(members);
    for (size_t k = 0; k < members.size(); ++k) std::tie(LayerX[members[k]], LayerY[members[k]]) = after[k];
}

namespace {

// Changes positions only, and ArrangeGroup finds out by comparison whether anything moved. An
// unknown kind therefore ends without an undo step.
void Arrange(int32_t kind, const std::vector<int32_t>& members) {
    const int64_t l = WorkAreaLeft, t = WorkAreaTop, r = WorkAreaRight, b = WorkAreaBottom;
    switch (kind) {
        case 1: MoveGroupBy(l - GroupLeft64(), 0); break;
        // The work area's right side is exclusive and the group's inclusive, hence the - 1: with a
        // right side of 100 and a group ending at 29, the shift is 70 and the group ends at 99.
        case 2: MoveGroupBy(r - GroupRight64() - 1, 0); break;
        case 3: MoveGroupBy(0, t - GroupTop64()); break;
        case 4: MoveGroupBy(0, b - GroupBottom64() - 1); break;
        case 5: CenterHorizontally(); break;
        case 6: CenterVertically(); break;
        case 7:
            CenterHorizontally();
            CenterVertically();
            break;
        case 8: SpaceEqually(true); break;
        case 9: SpaceEqually(false); break;
        case 10: {
            // The edge is measured once before the loop, so every member is set against the same
            // value while the positions change.
            const int64_t left = GroupLeft64();
            for (int32_t m : members) LayerX[m] = BoundedPosition(left);
            break;
        }
        case 11: {
            const int64_t right = GroupRight64();
            // With a right edge of 99, a member 20 wide goes to 80 and covers 80 to 99.
            for (int32_t m : members) LayerX[m] = BoundedPosition(right - LayerWidth[m] + 1);
            break;
        }
        case 12: {
            const int64_t top = GroupTop64();
            for (int32_t m : members) LayerY[m] = BoundedPosition(top);
            break;
        }
        case 13: {
            const int64_t bottom = GroupBottom64();
            for (int32_t m : members) LayerY[m] = BoundedPosition(bottom - LayerHeight[m] + 1);
            break;
        }
        default: break;
    }
}

}  // namespace

std::vector<std::string> GroupMemberNames() {
    std::vector<std::string> names;
    for (int32_t m : GroupMembers()) names.push_back(LayerNames[m]);
    return names;
}

std::vector<std::string> AvailableLayerNames() {
    const std::vector<int32_t> members = GroupMembers();
    std::vector<std::string> names;
    for (int32_t i = 1; i <= std::min(LayerCount, kMaxImageLayers); ++i)
        if (LayerVisible[i] && std::find(members.begin(), members.end(), i) == members.end())
            names.push_back(LayerNames[i]);
    return names;
}

// Layers sharing a listed name all join the group, and names that match no layer are ignored.
void StoreGroupFromNames(const std::vector<std::string>& names) {
    CurrentGroup.clear();
    for (int32_t i = 1; i <= std::min(LayerCount, kMaxImageLayers); ++i)
        if (std::find(names.begin(), names.end(), LayerNames[i]) != names.end()) CurrentGroup.push_back(i);
}

// When several layers have the name, the lowest number wins.
int32_t LayerByName(const std::string& name) {
    for (int32_t i = 1; i <= std::min(LayerCount, kMaxImageLayers); ++i)
        if (LayerNames[i] == name) return i;
    return 0;
}

void ClearCurrentGroup() { CurrentGroup.clear(); }
