// A comparison with a peer, both sides timed the same way: each iteration runs our side and
// the peer's (whole processes, or calls in this process when the peer is a library) in
// alternating order, and the benchmark reports the medians of both and the median of the
// per-pair ratios (ours / peer's), with the fastest run of each side beside the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

// The machine's load as uptime shows it (the 1, 5 and 15 minute averages), for the label.
inline std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

inline double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The pairing itself: timeOurs and timePeer each run one side once and return its seconds,
// or a negative value when it failed. peerName names the peer's counter ("<peerName>_ms").
// The iteration time is ours, so run the benchmark with UseManualTime.
template <typename TimeOurs, typename TimePeer>
void RunPaired(benchmark::State& state, TimeOurs&& timeOurs, TimePeer&& timePeer, const std::string& peerName) {
    std::vector<double> ratios, oursSeconds, peerSeconds;
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = timeOurs();
            b = timePeer();
        } else {
            b = timePeer();
            a = timeOurs();
        }
        oursFirst = !oursFirst;
        if (a < 0 || b <= 0) {
            state.SkipWithError("our side or the peer's failed");
            return;
        }
        oursSeconds.push_back(a);
        peerSeconds.push_back(b);
        ratios.push_back(a / b);
        state.SetIterationTime(a);
    }
    state.counters["ratio"] = MedianOf(ratios);
    state.counters["ours_ms"] = 1000 * MedianOf(oursSeconds);
    state.counters[peerName + "_ms"] = 1000 * MedianOf(peerSeconds);
    if (!oursSeconds.empty()) {
        state.counters["ours_min_ms"] = 1000 * *std::min_element(oursSeconds.begin(), oursSeconds.end());
        state.counters[peerName + "_min_ms"] = 1000 * *std::min_element(peerSeconds.begin(), peerSeconds.end());
    }
}

// Our command and the peer's as whole processes, with the largest peak memory of each side
// ("ours_peak_MiB", "<peerName>_peak_MiB").
inline void RunPairedCommands(benchmark::State& state, const std::string& ours, const std::string& peer,
                              const std::string& peerName) {
    double oursPeak = 0, peerPeak = 0;
    const auto run = [](const std::string& command, double& peak) {
        double mib = 0;
        const double seconds = RunSeconds(command, &mib);
        peak = std::max(peak, mib);
        return seconds;
    };
    RunPaired(state, [&] { return run(ours, oursPeak); }, [&] { return run(peer, peerPeak); }, peerName);
    state.counters["ours_peak_MiB"] = oursPeak;
    state.counters[peerName + "_peak_MiB"] = peerPeak;
}

// Two calls in this process (a peer that is a library, not a program).
template <typename Ours, typename Peer>
void RunPairedCalls(benchmark::State& state, Ours&& ours, Peer&& peer, const std::string& peerName) {
    auto timed = [](auto& call) {
        return [&call] {
            const auto start = std::chrono::steady_clock::now();
            call();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
    };
    RunPaired(state, timed(ours), timed(peer), peerName);
}
