// A small plug-in library for the host's tests. It answers what FakePluginState's Config
// says, counts its open contexts (at most one at a time per format unless the format asks
// for no lock), and keeps what it was given.
//
// Built three times: as it is; with FAKE_EXPORT_CDECL (it also exports IEX_UseCDECL); and
// with FAKE_WITHOUT_SETINFO (one entry point missing).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "io/io_plugin_abi.h"
#include "tests/codecs/fake_io_plugin.h"

// Serves reads and writes through a handle that IEX_Initialize allocates and IEX_Finalize frees.
// IEX_SetCallBacks must come before the Execute calls, which use the host's callbacks unchecked. A
// read pulls the input through those callbacks and leaves its answers in the Context, where
// IEX_GetInfo hands out their addresses. A write takes its picture from IEX_SetInfo, then
// IEX_ExecuteWrite records it and sends it to the host. What the test sets and inspects is in
// gState, which all contexts share.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

FakePluginState gState;
// Guards the two lists and the Seen fields of gState. Config is read without it, so it must not
// change while an entry point runs.
std::mutex gListLock;

struct Context {
    int32_t FormatIndex = 0;
    IEXCallbacks Host{};

    // Answers.
    int32_t Width = 0, Height = 0, Kind = 0, OriginalWidth = 0, OriginalHeight = 0;
    // Copied from Config when the context is made, so a later change there does not reach an open
    // context.
    int32_t Capabilities = 0, HostMetadata = 0, FormatCount = 0;
    int64_t DataSize = 0;
    std::vector<uint8_t> Data;
    bool HasData = false;
    std::string FullName, Extensions;

    // Handed over for a write.
    const uint8_t* WriteRows = nullptr;
    int64_t WriteSize = 0;
    int32_t WriteWidth = 0, WriteHeight = 0, WriteKind = 0;
};

// Returns as soon as two contexts are open, or at the deadline. If the host lets in one at a time,
// the whole wait passes. With a wait of 0 the loop body does not run.
void WaitForPeer() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(gState.Config.WaitForPeerMicroseconds);
    while (gState.OpenContexts < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Bits per pixel of a kind, 24 for kind 5. Kinds outside the table give 0, which makes the rows
// empty.
int32_t BitsOfKind(int32_t kind) {
    constexpr int32_t kBits[] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
    return kind >= 0 && kind <= 10 ? kBits[kind] : 0;
}

// Rewinds first, so the result does not depend on earlier reads. A short read fails on its count
// before the bytes are compared.
bool StartsWithMagic(Context& c) {
    char magic[4] = {};
    c.Host.SetPosition(0, c.Host.UserData);
    return c.Host.Read(magic, 4, c.Host.UserData) == 4 && std::memcmp(magic, kFakeMagic, 4) == 0;
}

}  // namespace

FAKE_EXPORT FakePluginState* FakePluginStateOf() { return &gState; }

FAKE_EXPORT IEXContext IEX_Initialize(int32_t formatIndex) {
    const int32_t open = ++gState.OpenContexts;
    int32_t most = gState.MostOpenContexts.load();
    // Raises the maximum without a lock. A failed exchange reloads most, so a thread holding 2
    // stops once another has stored 3.
    while (open > most && !gState.MostOpenContexts.compare_exchange_weak(most, open)) {
    }
    ++gState.Initializes;
    {
        std::lock_guard<std::mutex> lock(gListLock);
        gState.InitializedFormats.push_back(formatIndex);
    }
    auto* c = new Context;
    c->FormatIndex = formatIndex;
    const FakePluginConfig& config = gState.Config;
    c->Capabilities = config.Capabilities;
    c->HostMetadata = config.HostMetadata;
    c->FormatCount = config.FormatCount;
    // The index makes the name tell formats apart: index 1 gives "Fake format 1" by default.
    c->FullName = config.FullName + " " + std::to_string(formatIndex);
    c->Extensions = config.Extensions;
    return reinterpret_cast<IEXContext>(c);
}

FAKE_EXPORT void IEX_Finalize(IEXContext context) {
    delete reinterpret_cast<Context*>(context);
    --gState.OpenContexts;
    ++gState.Finalizes;
}

FAKE_EXPORT void IEX_SetCallBacks(IEXContext context, IEXProgressCallback progress, IEXReadCallback read,
                                  IEXWriteCallback write, IEXSetPositionCallback setPosition,
                                  IEXGetPositionCallback getPosition, IEXGetSizeCallback getSize,
                                  IEXGetParameterCallback getParameter, IEXSetParameterCallback setParameter,
                                  void* userData) {
    // Filled by position, so the order here must match the members of IEXCallbacks.
    reinterpret_cast<Context*>(context)->Host = {progress,    read,    write,        setPosition, getPosition,
                                                 getSize,     getParameter, setParameter, userData};
}

// Answers point into the context and die with it in IEX_Finalize. DataSize is 8 bytes wide, the
// other numbers 4.
FAKE_EXPORT void* IEX_GetInfo(IEXContext context, int32_t infoId) {
    auto* c = reinterpret_cast<Context*>(context);
    switch (infoId) {
    case IEX_INFO_WIDTH: return &c->Width;
    case IEX_INFO_HEIGHT: return &c->Height;
    case IEX_INFO_PIXELKIND: return &c->Kind;
    case IEX_INFO_DATA: return c->HasData ? c->Data.data() : nullptr;
    case IEX_INFO_DATASIZE: return &c->DataSize;
    case IEX_INFO_ORIGINALWIDTH: return gState.Config.AnswerOriginalSize ? &c->OriginalWidth : nullptr;
    case IEX_INFO_ORIGINALHEIGHT: return &c->OriginalHeight;
    case IEX_INFO_CAPABILITIES: return &c->Capabilities;
    case IEX_INFO_FULLNAME: return c->FullName.data();
    case IEX_INFO_EXTENSIONS: return c->Extensions.data();
    case IEX_INFO_HOSTMETADATA: return &c->HostMetadata;
    case IEX_INFO_FORMATCOUNT: return &c->FormatCount;
    default: return nullptr;
    }
}

#ifndef FAKE_WITHOUT_SETINFO
FAKE_EXPORT void IEX_SetInfo(IEXContext context, int32_t infoId, void* value) {
    auto* c = reinterpret_cast<Context*>(context);
    switch (infoId) {
    case IEX_INFO_WIDTH: std::memcpy(&c->WriteWidth, value, 4); break;
    case IEX_INFO_HEIGHT: std::memcpy(&c->WriteHeight, value, 4); break;
    case IEX_INFO_PIXELKIND: std::memcpy(&c->WriteKind, value, 4); break;
    case IEX_INFO_DATASIZE: std::memcpy(&c->WriteSize, value, 8); break;
    // Only the pointer is kept, so the rows must stay alive until IEX_ExecuteWrite has run.
    case IEX_INFO_DATA: c->WriteRows = static_cast<const uint8_t*>(value); break;
    default: break;
    }
}
#endif

FAKE_EXPORT int32_t IEX_ExecuteRead(IEXContext context, int32_t paramsOnly) {
    auto* c = reinterpret_cast<Context*>(context);
    const FakePluginConfig& config = gState.Config;
    ++gState.Reads;
    if (paramsOnly == -1) ++gState.ParamsOnlyReads;
    WaitForPeer();
    // The non-zero filling makes strlen depend on the terminator the callback writes, so leftover
    // bytes show up in the recorded value.
    std::string value(IEX_PARAMETER_CAPACITY, '\x7f');
    c->Host.GetParameter(config.ReadParameterName.c_str(), value.data(), c->Host.UserData);
    value.resize(std::strlen(value.c_str()));
    {
        std::lock_guard<std::mutex> lock(gListLock);
        gState.ParameterValues.push_back(value);
    }
    if (!config.SetParameterName.empty())
        c->Host.SetParameter(config.SetParameterName.c_str(), config.SetParameterValue.c_str(), c->Host.UserData);
    if (!StartsWithMagic(*c)) return 0;
    {
        // The lock is held across host callbacks, so these must not call an entry point that takes
        // it. For a stream of 10 bytes the position seen is 8.
        std::lock_guard<std::mutex> lock(gListLock);
        gState.SeenSize = c->Host.GetSize(c->Host.UserData);
        c->Host.SetPosition(gState.SeenSize - 2, c->Host.UserData);
        gState.SeenPosition = c->Host.GetPosition(c->Host.UserData);
        char tail[2] = {};
        const int64_t got = c->Host.Read(tail, 2, c->Host.UserData);
        // The clamp keeps a negative count from a failed read from becoming a huge length.
        gState.SeenTail.assign(tail, static_cast<size_t>(std::clamp<int64_t>(got, 0, 2)));
    }

    // Only the reported size changes; the rows below are still built from Config's Width and
    // Height.
    c->Width = config.AnswerWidth != 0 ? config.AnswerWidth : config.Width;
    c->Height = config.AnswerHeight != 0 ? config.AnswerHeight : config.Height;
    c->Kind = config.Kind;
    c->OriginalWidth = config.Width * 2;
    c->OriginalHeight = config.Height * 2;
    c->Host.Progress(50, c->Host.UserData);
    if (paramsOnly == -1 || config.NilData) return 1;
    // Parameter-only reads have already returned 1 above, so this refuses full reads only.
    if (config.PreviewOnlyWithE && value != "-e") return 0;
    if (config.Kind == 0) {
        c->Data = config.Encoded;
    } else {
        // Rows are rounded up to whole bytes without further padding: 5 pixels of kind 5 take 15
        // bytes, 5 of kind 1 take 1.
        const int64_t rowLen = (int64_t{config.Width} * BitsOfKind(config.Kind) + 7) / 8;
        c->Data.resize(static_cast<size_t>(rowLen * config.Height));
        for (int32_t y = 0; y < config.Height; ++y)
            for (int64_t i = 0; i < rowLen; ++i) c->Data[y * rowLen + i] = FakePixelByte(y, i);
    }
    c->HasData = true;
    // A SizeDelta of -1 reports 44 for a block of 45 bytes; the block itself keeps its length.
    c->DataSize = static_cast<int64_t>(c->Data.size()) + config.SizeDelta;
    c->Host.Progress(100, c->Host.UserData);
    return 1;
}

FAKE_EXPORT int32_t IEX_ExecuteWrite(IEXContext context) {
    auto* c = reinterpret_cast<Context*>(context);
    gState.WrittenWidth = c->WriteWidth;
    gState.WrittenHeight = c->WriteHeight;
    gState.WrittenKind = c->WriteKind;
    gState.WrittenSize = c->WriteSize;
    gState.WrittenRows.assign(c->WriteRows, c->WriteRows + c->WriteSize);
    c->Host.Write(kFakeMagic, 4, c->Host.UserData);
    int64_t count = c->WriteSize;
    // A negative limit means no limit, and 0 leaves just the magic. The result returned is
    // Config's, however much was written.
    if (gState.Config.WriteLimit >= 0 && gState.Config.WriteLimit < count) count = gState.Config.WriteLimit;
    c->Host.Write(c->WriteRows, count, c->Host.UserData);
    return gState.Config.WriteResult;
}

FAKE_EXPORT int32_t IEX_ExecuteTry(IEXContext context) {
    auto* c = reinterpret_cast<Context*>(context);
    ++gState.Tries;
    // Detection has no parameters: the buffer must come back untouched.
    std::string untouched(IEX_PARAMETER_CAPACITY, '\0');
    untouched.replace(0, 4, "keep");
    c->Host.GetParameter("WIDTH", untouched.data(), c->Host.UserData);
    // A buffer changed by the callback makes detection answer 0, even for a file with the right
    // magic.
    if (std::strcmp(untouched.c_str(), "keep") != 0) return 0;
    return StartsWithMagic(*c) ? 1 : 0;
}

FAKE_EXPORT void IEX_AddParameter() {}

#ifdef FAKE_EXPORT_CDECL
FAKE_EXPORT void IEX_UseCDECL() {}
#endif
