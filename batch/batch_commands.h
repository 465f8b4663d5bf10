// The built-in batch commands: 39 slots of name, whole-picture procedure and the two flags,
// the entries of the main window's batch list, and the arithmetic of the commands that
// resize, crop and shadow the picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "batch/batch_script.h"
#include "platform/geometry.h"

inline constexpr int32_t kBatchCommandCount = 39;

struct TBatchCommandSlot {
    const char* Name;
    TBatchImageProc Proc;
    bool RequireSample;
    bool Synchronized;
};

// The table, in slot order.
const std::array<TBatchCommandSlot, kBatchCommandCount>& BatchCommands();
const char* BatchCommandNames(int32_t slot);
TBatchImageProc BatchCommandProcs(int32_t slot);
bool BatchCommandRequireSample(int32_t slot);
bool BatchCommandSynchronized(int32_t slot);

// The slot whose name equals name, case ignored; -1 when none.
int32_t IndexOfBatchCommand(const std::string& name);

// The batch list of the main window, in its order: 37 entries, one of them ("Apply Last PHP
// Plugin") handled by the window itself.
inline constexpr int32_t kBatchListCount = 37;
extern const std::array<const char*, kBatchListCount> kBatchListEntries;

// A library of every slot's command, as the batch run copies its commands from.
void FillBatchLibrary(TBatchScriptLibrary& library);

// "Resize": the picture's new size for the parameters [W, H, percent] and the mode.
struct TBatchResizeSize {
    int32_t Width, Height;
};
TBatchResizeSize BatchResizeSize(int32_t width, int32_t height, int32_t w, int32_t h, double percent, int32_t mode);
// "Crop": the rectangle kept (right and bottom exclusive), inside the picture.
TRect BatchCropRect(int32_t width, int32_t height, int32_t w, int32_t h, double percent, int32_t leftMargin,
                    int32_t topMargin, int32_t rightMargin, int32_t bottomMargin, int32_t mode);
// "Add Drop Shadow": the shadow's distance and its offsets by direction.
int32_t BatchShadowDistance(int32_t width, int32_t height, double sizePercent);
TPoint BatchShadowOffsets(int32_t distance, int32_t direction);

// The software text written into the EXIF data of saved JPEG files.
inline constexpr char kBatchSoftwareText[] = "Zarvo Trelvane v. 6.0.11 ";
// "SAVE TO FILE" keeps a PNG of at most this many colours as an 8-bit palette picture.
inline constexpr int32_t kBatchPaletteColours = 256;

// A parameter as a number, a text or a flag, whatever Variant kind it holds.
int32_t BatchParamInt(const TBatchparamArray& list, size_t index, int32_t fallback = 0);
double BatchParamFloat(const TBatchparamArray& list, size_t index, double fallback = 0);
std::string BatchParamString(const TBatchparamArray& list, size_t index);
