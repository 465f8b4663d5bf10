// A comparison with a peer tool, both sides timed the same way: each iteration runs our
// command and the peer's as whole processes, in alternating order, and the benchmark reports
// the medians of both and the median of the per-pair ratios (ours / peer's).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"

inline double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// peerName names the peer's counter ("<peerName>_ms"). The iteration time is ours, so run
// the benchmark with UseManualTime.
inline void RunPairedCommands(benchmark::State& state, const std::string& ours, const std::string& peer,
                              const std::string& peerName) {
    std::vector<double> ratios, oursSeconds, peerSeconds;
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = RunSeconds(ours);
            b = RunSeconds(peer);
        } else {
            b = RunSeconds(peer);
            a = RunSeconds(ours);
        }
        oursFirst = !oursFirst;
        if (a < 0 || b <= 0) {
            state.SkipWithError("our command or the peer's failed");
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
}

// The same pairing for two calls in this process (a peer that is a library, not a program):
// each iteration times ours and the peer's call in alternating order.
template <typename Ours, typename Peer>
void RunPairedCalls(benchmark::State& state, Ours&& ours, Peer&& peer, const std::string& peerName) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](auto&& call) {
        const auto start = Clock::now();
        call();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ratios, oursSeconds, peerSeconds;
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = seconds(ours);
            b = seconds(peer);
        } else {
            b = seconds(peer);
            a = seconds(ours);
        }
        oursFirst = !oursFirst;
        oursSeconds.push_back(a);
        peerSeconds.push_back(b);
        ratios.push_back(b > 0 ? a / b : 0.0);
        state.SetIterationTime(a);
    }
    state.counters["ratio"] = MedianOf(ratios);
    state.counters["ours_ms"] = 1000 * MedianOf(oursSeconds);
    state.counters[peerName + "_ms"] = 1000 * MedianOf(peerSeconds);
}
