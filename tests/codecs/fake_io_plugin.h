// The fake input/output plug-in library of the host's tests: what the test sets it to
// answer, and what it saw. The test reaches both through FakePluginState, exported by the
// library beside its IEX_ entry points.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct FakePluginConfig {
    int32_t FormatCount = 1;
    int32_t Capabilities = 1 | 16;
    std::string FullName = "Fake format";
    std::string Extensions = "FAK;FK2";
    int32_t HostMetadata = 0;
    // The picture ExecuteRead answers: kind 1 .. 10 in the interface's row layout, made by
    // FakePixelByte; kind 0 hands Encoded as a file.
    int32_t Kind = 5;
    int32_t Width = 5;
    int32_t Height = 3;
    // When not 0, the size answered in place of the one the rows were made for.
    int32_t AnswerWidth = 0;
    int32_t AnswerHeight = 0;
    bool AnswerOriginalSize = false;
    std::vector<uint8_t> Encoded;
    bool NilData = false;
    // Added to the true byte length answered at the size id (negative: a block too short).
    int64_t SizeDelta = 0;
    // ExecuteWrite's result, and how many of the received bytes it writes.
    int32_t WriteResult = 1;
    int64_t WriteLimit = -1;
    // Each read waits inside its context until a second context is open, at most this long.
    int32_t WaitForPeerMicroseconds = 0;
    // A parameter ExecuteRead reads through the callback, and one it sets.
    std::string ReadParameterName = "RAW_EXTRAPARAMS";
    std::string SetParameterName;
    std::string SetParameterValue;
    // A picture ExecuteRead answers only when RAW_EXTRAPARAMS reads "-e" (the preview mode);
    // otherwise nil.
    bool PreviewOnlyWithE = false;
};

struct FakePluginState {
    FakePluginConfig Config;
    std::atomic<int32_t> OpenContexts{0};
    std::atomic<int32_t> MostOpenContexts{0};
    std::atomic<int32_t> Initializes{0};
    std::atomic<int32_t> Finalizes{0};
    std::atomic<int32_t> Reads{0};
    std::atomic<int32_t> ParamsOnlyReads{0};
    std::atomic<int32_t> Tries{0};
    std::vector<int32_t> InitializedFormats;
    std::vector<std::string> ParameterValues;  // what the read parameter gave, per read
    // The picture of the last ExecuteWrite.
    int32_t WrittenWidth = 0, WrittenHeight = 0, WrittenKind = 0;
    int64_t WrittenSize = 0;
    std::vector<uint8_t> WrittenRows;
    // What the last read saw of the stream's end: its size, the position two bytes before it
    // and those two bytes.
    int64_t SeenSize = 0, SeenPosition = 0;
    std::string SeenTail;
};

// The byte at offset i of row y of a picture width x ... in the interface's layout.
inline uint8_t FakePixelByte(int32_t y, int64_t i) { return static_cast<uint8_t>(i * 37 + y * 11 + 5); }

// The magic the fake's files start with.
inline constexpr char kFakeMagic[4] = {'F', 'A', 'K', 'E'};

extern "C" FakePluginState* FakePluginStateOf();
