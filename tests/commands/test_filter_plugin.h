// The filter plug-in of the host's tests: what a test sets it to do, and what it saw. The
// test reaches both through TestFilterState, exported by the module beside its entry points
// (the host and the test open the same module, so they share one state).
#pragma once

#include <cstdint>
#include <vector>

#include "commands/filter_plugin_abi.h"

struct TestFilterRequest {
    FPRect Rect{};       // asked for input and output; an empty one ends the run
    int16_t LoPlane = 0;
    int16_t HiPlane = 2;
};

struct TestFilterSeen {
    FPRect InRect{};
    const uint8_t* InData = nullptr;
    int32_t InRowBytes = 0, InColumnBytes = 0, InPlaneBytes = 0;
    std::vector<uint8_t> Mask;     // the mask buffer's bytes when one was handed over
    std::vector<uint8_t> InBytes;  // the input's pixels, row after row, inside the picture
};

struct TestFilterConfig {
    // The requests in turn; when empty, the whole picture in bands of BandRows rows (all
    // of it in one request when 0), planes LoPlane .. HiPlane.
    std::vector<TestFilterRequest> Requests;
    int32_t BandRows = 0;
    int16_t LoPlane = 0, HiPlane = 2;
    int16_t PreDummy = 0, PostDummy = 0;
    FPFixed InputRate = 0x10000;
    bool AskMask = false;
    // A result code returned at one selector (-1: none).
    int16_t FailSelector = -1;
    int16_t FailCode = 0;
    // Calls abortProc after every request and stops with a cancel when it answers True.
    bool TestAbort = true;
    bool ReportProgress = true;
    // Milliseconds spent on every request (a slow plug-in).
    int32_t DelayMs = 0;
    // At the parameters selector: asks the colour services for a colour.
    bool AskColor = false;
    // What the plug-in keeps between calls: 0 nothing, 1 a handle of the host's suite,
    // 2 a number of its own.
    int32_t KeepData = 0;
    // Calls the buffer suite (space, an allocation of this many bytes) at prepare.
    int32_t AllocateAtPrepare = -1;
    // Draws the first request's input through displayPixels into this target.
    FPDisplayTarget* Display = nullptr;
};

struct TestFilterState {
    TestFilterConfig Config;
    std::vector<int16_t> Selectors;
    std::vector<TestFilterSeen> Seen;
    FPFilterRecord Record{};  // as it was at prepare
    int32_t Space = 0;
    uint16_t ControlWord = 0;  // x87, at prepare
    uint32_t Mxcsr = 0;
    FPErr AllocateResult = 0;
    int16_t Color[4] = {};
    FPErr ColorResult = 0;
    int32_t ColorInfoSize = 0;
    // The parameters value found at start (1 + the runs made with these parameters).
    int32_t ParametersValue = 0;
    std::vector<std::pair<int32_t, int32_t>> Progress;
};

extern "C" TestFilterState* TestFilterStateOf();
