// One batch command: a named operation with its parameters, lookup-table and per-pixel
// procedures per channel, whole-picture procedures, and the statistics of the picture it
// may need. A library holds the commands the batch run copies and executes in turn.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class TBitmap;

using TBatchVariant = std::variant<int32_t, double, std::string>;
using TBatchparamArray = std::vector<TBatchVariant>;
// Indexed like a pixel's bytes (0 blue, 1 green, 2 red, 3 alpha) for the channel passes;
// whole-picture procedures use them as four free lists.
using TBatchParamsBGRA = std::array<TBatchparamArray, 4>;

struct TBatchSampleStats {
    uint8_t LumLow = 0;
    uint8_t LumHigh = 255;
    uint8_t LumMean = 127;
    uint8_t ChannelLow[4] = {0, 0, 0, 0};
    uint8_t ChannelHigh[4] = {255, 255, 255, 255};
    uint8_t ChannelMean[4] = {127, 127, 127, 127};
};
static_assert(sizeof(TBatchSampleStats) == 15);

// Procedures are plain routines: none keeps state of its own.
using TBatchLutProc = uint8_t (*)(const TBatchparamArray& Params, const TBatchSampleStats& Sample, int32_t Value);
using TBatchPixelProc = uint8_t (*)(const TBatchparamArray& Params, const TBatchSampleStats& Sample, int32_t Pixel,
                                    uint8_t Average);
using TBatchImageProc = void (*)(TBatchSampleStats& Sample, TBitmap& Bitmap, const TBatchParamsBGRA& Params);

struct TBatchArea {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // Right and Bottom exclusive
};

class TBatchScript {
public:
    using TBatchProgressEvent = std::function<void(TBatchScript* Sender, int32_t per)>;

    int32_t Id = 0;  // slot in the built-in table; -1 for a name it does not know
    std::string Name;
    bool Synchronized = false;  // runs on the main thread during a batch run
    int32_t Enabled = 255;      // the channel passes do nothing while 0
    int32_t Nparams = 0;
    uint8_t SkipChannel[4] = {0, 0, 0, 0};
    TBatchLutProc LutProcs[4] = {nullptr, nullptr, nullptr, nullptr};
    TBatchPixelProc PixelProcs[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<TBatchImageProc> ImageProcs;
    bool RequireSample = false;
    TBatchSampleStats Sample;
    TBatchParamsBGRA Params;
    TBitmap* Bitmap = nullptr;  // not owned
    TBatchArea Area;
    TBatchProgressEvent OnProgress;

    // Copies everything but Enabled, SkipChannel and Sample.
    void Assign(const TBatchScript& Source);
    void SetParams(const TBatchParamsBGRA& params) { Params = params; }
    void SetBitmap(TBitmap* bitmap) { Bitmap = bitmap; }
    int32_t AddImageProc(TBatchImageProc proc);
    void ClearImageProcs() { ImageProcs.clear(); }

    // The sample statistics, the lookup-table pass, the per-pixel pass and the whole-picture
    // procedures, in that order; an exception leaves at once.
    void ExecuteScript();

    // The steps of ExecuteScript, open for tests.
    void ComputeSample();
    void RunLutPass();
    void RunPixelPass();
};

// Nearest-neighbour resize in place: target row y takes source row Trunc(y × h / th),
// column x source column Trunc(x × w / tw). Nothing for an empty picture or a side below 1.
void ResizeNearestInPlace(TBitmap& bitmap, int32_t width, int32_t height);

class TBatchScriptLibrary {
public:
    ~TBatchScriptLibrary() { Clear(); }
    std::vector<std::unique_ptr<TBatchScript>> Scripts;

    // Frees the commands from the last to the first.
    void Clear();
    // Appends a copy of each of source's commands, in order.
    void Assign(const TBatchScriptLibrary& Source);
    TBatchScript& AddScript(int32_t Id, const std::string& Name, TBatchImageProc Proc);
};
