// The layer group: one set of image layers (CurrentGroup, in ascending layer order) that is
// aligned, centred, spaced or flattened as a whole. Members that name no existing layer are
// skipped by everything here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The group's arrangements, kind 1..13 in the order of the "Grouped Position" menu; kind 0 is
// "Flatten Group".
struct TGroupArrangement {
    int32_t Kind;
    const char* Caption;
};
extern const TGroupArrangement kGroupArrangements[13];

// The members that name existing layers (1..LayerCount), in group order.
std::vector<int32_t> GroupMembers();
// The group's bounds; right and bottom inclusive.
int32_t GroupLeft();
int32_t GroupTop();
int32_t GroupRight();
int32_t GroupBottom();
// sorted := source ordered by key (2 left edge, 3 top edge, 4 right edge descending, 5 bottom
// edge descending); equal members keep their order.
void SortGroup(const std::vector<int32_t>& source, std::vector<int32_t>& sorted, int32_t key);
void MoveGroup(int32_t dx, int32_t dy);
// Arranges the group (1..13, no undo step) or flattens it (0, one undo step of its first
// member).
void ArrangeGroup(int32_t kind);
// The "Group Layers" dialog's lists: the names of the members in group order, and of every
// visible layer that is not a member.
std::vector<std::string> GroupMemberNames();
std::vector<std::string> AvailableLayerNames();
// The group becomes the layers whose names are in the list, in ascending layer order.
void StoreGroupFromNames(const std::vector<std::string>& names);
// The layer of that name (exact comparison), 0 when none has it.
int32_t LayerByName(const std::string& name);
// Forgets the group (a new project, a project switch, "Delete All !").
void ClearCurrentGroup();
