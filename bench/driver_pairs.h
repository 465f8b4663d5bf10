// Paired comparisons of a driver program that does one operation as a whole process
//   <driver> <operation> <value> in.ppm out.ppm
// with a peer's command on the same 6000 x 4000 photo-like PPM, paired and interleaved by
// RunPairedCommands. The peer's command names its files as {in} and {out}.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "bench_support.h"
#include "imaging/ie_bitmap.h"
#include "paired_bench.h"

// The input picture, written once per process; empty when it cannot be written.
inline const std::string& DriverPhotoPpm() {
    static const std::string path = [] {
        const std::string p = BenchFolder() + "/driver_photo.ppm";
        std::unique_ptr<TIEBitmap> photo = MakePhotoLikePicture(6000, 4000);
        return WritePpm(*photo, p) ? p : std::string();
    }();
    return path;
}

// ours: the driver's operation and value; peerCheck: a command that succeeds when the peer
// is installed.
inline void PairedDriver(benchmark::State& state, const std::string& driver, const std::string& ours,
                         std::string peer, const std::string& peerName, const std::string& peerCheck) {
    if (!HaveProgram(peerCheck)) {
        state.SkipWithError(("the peer is not installed: " + peerCheck).c_str());
        return;
    }
    const std::string in = DriverPhotoPpm();
    if (in.empty()) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", "'" + in + "'"},
                                     {"{out}", "'" + BenchFolder() + "/driver_peer.ppm'"}})
        for (size_t at; (at = peer.find(key)) != std::string::npos;) peer.replace(at, key.size(), value);
    RunPairedCommands(state, driver + " " + ours + " '" + in + "' '" + BenchFolder() + "/driver_ours.ppm'", peer,
                      peerName);
}

inline void PairedDriverVips(benchmark::State& state, const std::string& driver, const std::string& ours,
                             const std::string& peer) {
    PairedDriver(state, driver, ours, "vips " + peer, "vips", "vips --version");
}

inline void PairedDriverConvert(benchmark::State& state, const std::string& driver, const std::string& ours,
                                const std::string& peer) {
    PairedDriver(state, driver, ours, "convert {in} " + peer + " {out}", "convert", "convert -version");
}
