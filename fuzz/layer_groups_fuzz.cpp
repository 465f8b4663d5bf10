// Feeds arbitrary layer tables to the layer group's arrangements. The input gives the work
// area (four 32-bit values), then records of 17 bytes per layer: x, y, width and height
// (32 bits each, little-endian) and a byte whose low bit makes the layer a member; the last
// bytes choose the arrangements (1..13) and moves. No sum may overflow (the sanitizers
// watch), and every member ends within the positions a project may hold. An arrangement
// that moves the group saves an undo step of its first member, so each layer has its work
// file in a work folder of its own, as in an open project.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "editing/document.h"
#include "editing/layer_groups.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "io/editor/project_index.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"

namespace {

int32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t v = 0;
    if (size >= 4) {
        std::memcpy(&v, data, 4);
        data += 4;
        size -= 4;
    }
    return static_cast<int32_t>(v);
}

void MakeLayerFilesOnce() {
    static const bool made = [] {
        std::string pattern = "/tmp/layer_groups_fuzz.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        WorkDir = pattern + "/";
        TBitmap layer;
        layer.SetPixelFormat(pf24bit);
        layer.SetSize(2, 1);
        for (int32_t m = 1; m <= kMaxImageLayers; ++m) layer.SaveToFile(LayerFilePath(m));
        return true;
    }();
    (void)made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MakeLayerFilesOnce();
    WorkAreaLeft = Take32(data, size);
    WorkAreaTop = Take32(data, size);
    WorkAreaRight = Take32(data, size);
    WorkAreaBottom = Take32(data, size);
    CurrentGroup.clear();
    LayerCount = 0;
    while (size >= 17 && LayerCount < kMaxImageLayers) {
        const int32_t m = ++LayerCount;
        LayerX[m] = Take32(data, size);
        LayerY[m] = Take32(data, size);
        LayerWidth[m] = Take32(data, size);
        LayerHeight[m] = Take32(data, size);
        if (data[0] & 1) CurrentGroup.push_back(m);
        ++data;
        --size;
    }
    // A project is refused when it holds a place beyond what a project may hold, so the
    // arrangements only ever start from places inside it.
    const auto outside = [](int32_t v) { return v < -kMaxLayerPosition || v > kMaxLayerPosition; };
    bool held = !(outside(WorkAreaLeft) || outside(WorkAreaTop) || outside(WorkAreaRight) || outside(WorkAreaBottom));
    for (int32_t m = 1; m <= LayerCount; ++m) held = held && !outside(LayerX[m]) && !outside(LayerY[m]);
    if (!held) {
        CurrentGroup.clear();
        return 0;
    }
    for (; size > 0; ++data, --size) {
        const uint8_t op = data[0];
        if (op % 16 >= 1 && op % 16 <= 13) {
            ArrangeGroup(op % 16);
            for (int32_t m : GroupMembers())
                if (LayerX[m] < -kMaxLayerPosition || LayerX[m] > kMaxLayerPosition || LayerY[m] < -kMaxLayerPosition ||
                    LayerY[m] > kMaxLayerPosition)
                    std::abort();
        } else {
            MoveGroup(op & 0x80 ? INT32_MIN + op : INT32_MAX - op, op & 0x40 ? INT32_MAX : INT32_MIN);
        }
        (void)GroupLeft();
        (void)GroupRight();
        (void)GroupTop();
        (void)GroupBottom();
    }
    CurrentGroup.clear();
    WaitForUndoSaves();
    return 0;
}
