// A filter plug-in built for the host's tests and for trying the program by hand: it inverts
// the planes it asks for. Its entry points:
//   TestFilterMain   does what the test set in TestFilterState;
//   InvertMain       inverts the three planes in bands of 256 rows;
//   InvertWholeMain  inverts the three planes in one request (for the benchmarks; not listed);
//   GreenMain        inverts the green plane only;
//   SlowInvertMain   inverts in bands of 8 rows, 40 ms each (long enough to press Escape).
#include <memory>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "test_filter_plugin.h"

// C linkage keeps the function names plain, so they can be looked up by the names written in the
// property lists. Default visibility exports them even if the module is built with hidden symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One state for the whole module: a test sets Config in it before a run and reads from it
// afterwards what the host passed.
TestFilterState gState;

bool Empty(const FPRect& r) { return r.bottom <= r.top || r.right <= r.left; }

// One run of the filter, from start to finish. Config is a reference, so the configuration must
// outlive the run: gState or a static in the entry point. Next counts the requests handed out so
// far, as an index into Config.Requests or as a band number.
struct TRun {
    const TestFilterConfig& Config;
    TestFilterState* State;  // nullptr for the fixed entry points
    size_t Next = 0;

    // Gives the next part to ask for, or false when none is left. A list of requests set by the
    // test goes before bands.
    bool NextRequest(FPFilterRecord* rec, TestFilterRequest& request) {
        if (!Config.Requests.empty()) {
            if (Next >= Config.Requests.size()) return false;
            request = Config.Requests[Next++];
            return true;
        }
        const int16_t height = rec->filterRect.bottom;
        // No band size means one band of the full height. With 600 rows and bands of 256 the
        // requests are 0-256, 256-512 and 512-600; the next top, 768, ends the run.
        const int16_t band = Config.BandRows > 0 ? static_cast<int16_t>(Config.BandRows) : height;
        // Worked out in 32 bits, because the top after the last band can pass the 16-bit range:
        // 128 bands of 256 make 32768. It is narrowed only after the test against the height.
        const int32_t top = static_cast<int32_t>(Next) * band;
        if (top >= height) return false;
        ++Next;
        request.Rect = {static_cast<int16_t>(top), 0, static_cast<int16_t>(std::min<int32_t>(top + band, height)),
                        rec->filterRect.right};
        request.LoPlane = Config.LoPlane;
        request.HiPlane = Config.HiPlane;
        return true;
    }

    // Writes a request into the record, with the same rectangle and planes for input and output.
    // The host's answer is read by Filter and Record at the next continue, through these same
    // fields.
    void Ask(FPFilterRecord* rec, const TestFilterRequest& request) {
        rec->inRect = rec->outRect = request.Rect;
        rec->inLoPlane = rec->outLoPlane = request.LoPlane;
        rec->inHiPlane = rec->outHiPlane = request.HiPlane;
        rec->inPreDummyPlanes = rec->outPreDummyPlanes = Config.PreDummy;
        rec->inPostDummyPlanes = rec->outPostDummyPlanes = Config.PostDummy;
        rec->inputRate = Config.InputRate;
        // An empty rectangle asks for no mask, and Record then skips it. The rates are fixed-point
        // numbers with 16 fraction bits, so 0x10000 is 1.
        rec->maskRect = Config.AskMask ? request.Rect : FPRect{};
        rec->maskRate = 0x10000;
    }

    // The part of a request inside the picture (sampled at rate).
    static FPRect Inside(const FPFilterRecord* rec, FPRect r, int32_t rate) {
        // The sampled size is rounded up: 101 rows at rate 2 give 51.
        const int16_t h = static_cast<int16_t>((rec->filterRect.bottom + rate - 1) / rate);
        const int16_t w = static_cast<int16_t>((rec->filterRect.right + rate - 1) / rate);
        // A request may start before the picture or reach past it; only the rows and columns that
        // exist are counted.
        r.top = std::max<int16_t>(r.top, 0), r.left = std::max<int16_t>(r.left, 0);
        r.bottom = std::min(r.bottom, h), r.right = std::min(r.right, w);
        return r;
    }

    // Inverts what the host handed over for the current request.
    void Filter(FPFilterRecord* rec) {
        if (Empty(rec->outRect) || !rec->inData || !rec->outData) return;
        const FPRect r = Inside(rec, rec->outRect, 1);
        // A sampled input is smaller than the output: read only what the input holds.
        const FPRect ri = Inside(rec, rec->inRect, std::max(rec->inputRate >> 16, 1));
        // With a 100-row picture asked for whole at rate 2, the input has 50 rows and the output
        // 100, so only 50 are written.
        const int32_t rows = std::min(r.bottom - r.top, ri.bottom - ri.top);
        const int32_t columns = std::min(r.right - r.left, ri.right - ri.left);
        const int32_t planes = rec->outHiPlane - rec->outLoPlane + 1;
        if (rec->inColumnBytes == planes && rec->outColumnBytes == planes && rec->inPlaneBytes == 1 &&
            rec->outPlaneBytes == 1) {
            // Planes without gaps: a row's samples are one run of bytes.
            for (int32_t y = 0; y < rows; ++y) {
                // Input and output have row strides of their own, so both addresses are worked out
                // afresh for each row.
                const auto* in = static_cast<const uint8_t*>(rec->inData) + y * rec->inRowBytes;
                auto* out = static_cast<uint8_t*>(rec->outData) + y * rec->outRowBytes;
                // 255 - v is the complement of v: eight samples a step.
                const int32_t count = columns * planes;
                // 100 columns of 3 planes are 300 samples: 37 steps of eight cover 296, and the
                // loop after them does the last 4.
                int32_t i = 0;
                for (; i + 8 <= count; i += 8) {
                    uint64_t v;
                    // Copied rather than read through a uint64_t pointer, because a row may start
                    // at an address not aligned for one. Flipping bits carries nothing from byte
                    // to byte, so byte order does not matter: 30 becomes 225 wherever it lies.
                    std::memcpy(&v, in + i, 8);
                    v = ~v;
                    std::memcpy(out + i, &v, 8);
                }
                for (; i < count; ++i) out[i] = static_cast<uint8_t>(255 - in[i]);
            }
            return;
        }
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < columns; ++x)
                for (int32_t p = 0; p < planes; ++p) {
                    // The general layout, with dummy planes or planes stored apart. With 5 bytes
                    // per column, 1 per plane and one dummy plane in front, the first real sample
                    // of the second column is at 5 + 1 = 6.
                    const auto* in = static_cast<const uint8_t*>(rec->inData) + y * rec->inRowBytes +
                                     x * rec->inColumnBytes + (rec->inPreDummyPlanes + p) * rec->inPlaneBytes;
                    auto* out = static_cast<uint8_t*>(rec->outData) + y * rec->outRowBytes + x * rec->outColumnBytes +
                                (rec->outPreDummyPlanes + p) * rec->outPlaneBytes;
                    *out = static_cast<uint8_t>(255 - *in);
                }
    }

    // Keeps what the host handed over for a test to look at. It must run before Filter, which
    // could otherwise have changed the input if both buffers are the same memory.
    void Record(FPFilterRecord* rec) {
        if (!State) return;
        TestFilterSeen seen;
        seen.InRect = rec->inRect;
        seen.InData = static_cast<const uint8_t*>(rec->inData);
        seen.InRowBytes = rec->inRowBytes;
        seen.InColumnBytes = rec->inColumnBytes;
        seen.InPlaneBytes = rec->inPlaneBytes;
        const FPRect r = Inside(rec, rec->inRect, std::max(rec->inputRate >> 16, 1));
        // The bytes are copied because the host may reuse the buffer for the next request. Each
        // row is cut at its last column, so row padding is left out but dummy planes are kept.
        if (seen.InData && !Empty(r))
            for (int32_t y = 0; y < r.bottom - r.top; ++y)
                seen.InBytes.insert(seen.InBytes.end(), seen.InData + y * rec->inRowBytes,
                                    seen.InData + y * rec->inRowBytes + (r.right - r.left) * rec->inColumnBytes);
        if (rec->maskData && !Empty(rec->maskRect)) {
            const auto* mask = static_cast<const uint8_t*>(rec->maskData);
            for (int32_t y = 0; y < rec->maskRect.bottom - rec->maskRect.top; ++y)
                for (int32_t x = 0; x < rec->maskRect.right - rec->maskRect.left; ++x)
                    seen.Mask.push_back(mask[y * rec->maskRowBytes + x]);
        }
        State->Seen.push_back(std::move(seen));
    }
};

// One continue: filter what was asked, then ask for the next part or for nothing.
int16_t Continue(TRun& run, FPFilterRecord* rec, int32_t total) {
    // Filter reads the rectangles and planes of the current request, so it has to run before Ask
    // writes the next one over them.
    run.Filter(rec);
    if (run.Config.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(run.Config.DelayMs));
    // Next already counts the request just filtered, so after the first of three bands this
    // reports 1 of 3.
    if (run.Config.ReportProgress && rec->progressProc) rec->progressProc(static_cast<int32_t>(run.Next), total);
    // On a cancel the function returns before asking for more, and the record keeps the current
    // request.
    if (run.Config.TestAbort && rec->abortProc && rec->abortProc()) return fpUserCanceled;
    TestFilterRequest next;
    if (run.NextRequest(rec, next)) {
        run.Ask(rec, next);
    } else {
        // Empty rectangles tell the host that nothing more is wanted, which ends the continue
        // calls.
        rec->inRect = rec->outRect = rec->maskRect = FPRect{};
    }
    return fpNoErr;
}

// The run of the continue selectors lives between start and finish.
// Owned here, so that a run the host ends without "finish" is freed when the module goes.
std::unique_ptr<TRun> gRun;
TestFilterConfig gFixedConfig;

// The common body of the entry points, called once per selector. state is null for the fixed
// filters, which then record nothing. result is written only for a set failure and by continue;
// otherwise it keeps the value the host put there.
void Main(const TestFilterConfig& config, TestFilterState* state, int16_t selector, FPFilterRecord* rec, intptr_t* data,
          int16_t* result) {
    if (state) state->Selectors.push_back(selector);
    // The failure comes after the selector is noted but before any of its work, so a test can see
    // which calls the host still makes.
    if (state && selector == config.FailSelector) {
        *result = config.FailCode;
        return;
    }
    switch (selector) {
    case fpSelectorParameters: {
        // The parameters: a counter of the runs made with them.
        rec->parameters = rec->handleProcs->newProc(4);
        // The pointer is used only between lock and unlock; outside them the record keeps just the
        // handle.
        auto* p = static_cast<int32_t*>(rec->handleProcs->lockProc(rec->parameters, 0));
        *p = 1;
        rec->handleProcs->unlockProc(rec->parameters);
        if (state && config.AskColor) {
            FPColorServicesInfo info{};
            // The size is filled in before the call, so that the host can tell which form of the
            // structure it gets. It is kept again afterwards to show whether the host changed it.
            info.infoSize = sizeof info;
            info.selector = 0;
            state->ColorResult = rec->colorServices(&info);
            std::memcpy(state->Color, info.colorComponents, sizeof state->Color);
            state->ColorInfoSize = info.infoSize;
        }
        break;
    }
    case fpSelectorPrepare:
        if (state) {
            // A copy of the record as it is at prepare. Its pointers are copied as pointers, not
            // the things they point to.
            state->Record = *rec;
#if defined(__x86_64__) || defined(__i386__)
            // The x87 control word and the SSE control register, read to show the floating-point
            // settings the host calls the plug-in with.
            __asm__ volatile("fnstcw %0" : "=m"(state->ControlWord));
            __asm__ volatile("stmxcsr %0" : "=m"(state->Mxcsr));
#endif
            if (config.AllocateAtPrepare >= 0) {
                // The free space is asked for before the allocation, so the figure does not
                // include its effect.
                state->Space = rec->bufferProcs->spaceProc();
                FPBufferID id = nullptr;
                state->AllocateResult = rec->bufferProcs->allocateProc(config.AllocateAtPrepare, &id);
                if (id) rec->bufferProcs->freeProc(id);
            }
            // A block is made only if data is still 0, so a later run that gets the old value back
            // keeps the same handle. Mode 2 stores a plain number instead of a handle.
            if (config.KeepData == 1 && *data == 0) *data = reinterpret_cast<intptr_t>(rec->handleProcs->newProc(16));
            if (config.KeepData == 2) *data = 12345;
        }
        break;
    case fpSelectorStart: {
        if (rec->parameters) {
            // The counter set to 1 by the parameters selector is read, then raised: the first run
            // records 1, and a repeat with the same handle records 2.
            auto* p = static_cast<int32_t*>(rec->handleProcs->lockProc(rec->parameters, 0));
            if (state) state->ParametersValue = *p;
            ++*p;
            rec->handleProcs->unlockProc(rec->parameters);
        }
        // Replaces and frees a run that the host left without a finish.
        gRun = std::make_unique<TRun>(TRun{config, state});
        TestFilterRequest first;
        if (gRun->NextRequest(rec, first)) gRun->Ask(rec, first);
        break;
    }
    case fpSelectorContinue: {
        if (!gRun) break;
        // Taken before Record, which adds an entry to Seen and would make this false every time.
        const bool firstCall = state && state->Seen.empty();
        gRun->Record(rec);
        if (firstCall && config.Display && rec->displayPixels) {
            // Describes the input just received as a pixel map and has the host draw it. This
            // comes before Continue, which would move inRect on to the next request.
            FPPixelMap map{};
            map.version = 1;
            map.bounds = {rec->inRect.top, rec->inRect.left, rec->inRect.bottom, rec->inRect.right};
            map.imageMode = 3;
            map.rowBytes = rec->inRowBytes;
            map.colBytes = rec->inColumnBytes;
            map.planeBytes = 1;
            map.baseAddr = rec->inData;
            rec->displayPixels(&map, &map.bounds, 1, 1, config.Display);
        }
        // The number of steps for the progress report, rounded up for bands: (600 + 255) / 256 =
        // 3. Without bands it is the length of the request list, or 1 for the whole picture.
        const int32_t total = config.Requests.empty() && config.BandRows > 0
                                  ? (rec->filterRect.bottom + config.BandRows - 1) / config.BandRows
                                  : static_cast<int32_t>(std::max<size_t>(config.Requests.size(), 1));
        *result = Continue(*gRun, rec, total);
        break;
    }
    case fpSelectorFinish:
        gRun.reset();
        break;
    default: break;
    }
}

}  // namespace

EXPORT TestFilterState* TestFilterStateOf() { return &gState; }

EXPORT void TestFilterMain(int16_t selector, FPFilterRecord* rec, intptr_t* data, int16_t* result) {
    Main(gState.Config, &gState, selector, rec, data, result);
}

EXPORT void InvertMain(int16_t selector, FPFilterRecord* rec, intptr_t* data, int16_t* result) {
    // Static, because the run keeps a reference to it from start until finish, across several
    // calls.
    static const TestFilterConfig config = [] {
        TestFilterConfig c;
        c.BandRows = 256;
        return c;
    }();
    Main(config, nullptr, selector, rec, data, result);
}

// Not listed in the module's property lists: the benchmarks call it by name.
EXPORT void InvertWholeMain(int16_t selector, FPFilterRecord* rec, intptr_t* data, int16_t* result) {
    static const TestFilterConfig config;  // the three planes of the whole picture at once
    Main(config, nullptr, selector, rec, data, result);
}

EXPORT void GreenMain(int16_t selector, FPFilterRecord* rec, intptr_t* data, int16_t* result) {
    static const TestFilterConfig config = [] {
        TestFilterConfig c;
        c.BandRows = 256;
        // Low and high plane are equal, so Filter counts 1 - 1 + 1 = 1 plane and leaves the other
        // two as they are.
        c.LoPlane = c.HiPlane = 1;
        return c;
    }();
    Main(config, nullptr, selector, rec, data, result);
}

EXPORT void SlowInvertMain(int16_t selector, FPFilterRecord* rec, intptr_t* data, int16_t* result) {
    static const TestFilterConfig config = [] {
        TestFilterConfig c;
        c.BandRows = 8;
        // A 600-row picture takes 75 bands, so at least 3 seconds.
        c.DelayMs = 40;
        return c;
    }();
    Main(config, nullptr, selector, rec, data, result);
}

// The property lists, one per menu item, in the module's "PIPL" section.
namespace {

#pragma pack(push, 1)
// One property as it lies in the file: 16 bytes of header, then N bytes of data, packed without
// gaps. Length counts the data only. The sizes used are multiples of 4, so no filler is needed
// between properties.
template <size_t N>
struct TProperty {
    int32_t Vendor = FP_CODE('8', 'B', 'I', 'M');
    int32_t Key;
    int32_t Id = 0;
    int32_t Length = N;
    char Data[N] = {};
};
struct TList {
    uint16_t Skipped = 1;
    int32_t Version = 0;
    // Must equal the number of TProperty members below; change both together.
    int32_t Count = 5;
    TProperty<4> Kind;
    TProperty<32> Name;
    TProperty<32> Category;
    TProperty<32> Entry;
    TProperty<28> FilterCases;
    // The fields before this take 10 + 20 + 3 * 48 + 44 = 218 bytes; two more make 220, so the
    // lists lie in the array at multiples of 4.
    char Pad[2] = {};
};
#pragma pack(pop)
static_assert(sizeof(TList) % 4 == 0);

// Writes a length byte and then the text, with no closing zero: "Invert Green" gives 12 followed
// by its letters. At most 31 characters fit; a longer text in the constexpr array below would
// write out of bounds and stop the build.
constexpr void PutPascal(char (&to)[32], const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    to[0] = static_cast<char>(n);
    for (size_t i = 0; i < n; ++i) to[i + 1] = text[i];
}

// Builds a list while compiling. Key has no default value, so each one must be set here: a
// constexpr list with an unset member does not compile.
constexpr TList MakeList(const char* category, const char* name, const char* entry, uint8_t flags = 0) {
    TList list;
    list.Kind.Key = FP_CODE('k', 'i', 'n', 'd');
    // The kind code's bytes as a little-endian number: "8BFM".
    list.Kind.Data[0] = 'M', list.Kind.Data[1] = 'F', list.Kind.Data[2] = 'B', list.Kind.Data[3] = '8';
    list.Name.Key = FP_CODE('n', 'a', 'm', 'e');
    PutPascal(list.Name.Data, name);
    list.Category.Key = FP_CODE('c', 'a', 't', 'g');
    PutPascal(list.Category.Data, category);
    list.Entry.Key = FP_CODE('w', 'x', '8', '6');
    // Unlike the two names, the entry point is a zero-terminated string. The zeros come from
    // Data's initial value, so the name may have at most 31 characters.
    for (size_t i = 0; entry[i]; ++i) list.Entry.Data[i] = entry[i];
    list.FilterCases.Key = FP_CODE('f', 'i', 'c', 'i');
    list.FilterCases.Data[4 + 2] = static_cast<char>(flags);
    return list;
}

}  // namespace

// Nothing in the code refers to this array, so "used" keeps the compiler from dropping it. Entry
// points are given as text, so a renamed function must be renamed here too. The first two items
// share one entry point and differ in name and flags; the last names a function this module does
// not define.
__attribute__((section("PIPL"), used)) constexpr TList kPropertyLists[] = {
    MakeList("Test", "Configured", "TestFilterMain"),
    MakeList("Test", "Configured Unmasked", "TestFilterMain", 0x08),
    MakeList("Adjust", "Invert Colors", "InvertMain"),
    MakeList("Adjust", "Invert Green", "GreenMain"),
    MakeList("Slow", "Slow Invert", "SlowInvertMain"),
    MakeList("Test", "Missing Entry", "NoSuchMain"),
};
