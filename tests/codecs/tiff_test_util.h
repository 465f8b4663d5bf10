// Shared pieces of the TIFF tests: libtiff's and netpbm's command-line tools as independent
// references, and a builder of small hand-made TIFF structures in either byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_test_util.h"

// Fails in one line naming the Debian package when a reference tool is missing.
#define ASSERT_TOOL(tool, package)                                                              \
    ASSERT_TRUE(RunCommand("command -v " tool)) << tool " is missing: install the Debian package " \
                                                << package << " (scripts/install-deps)"

// A TIFF built entry by entry. Values of more than 4 bytes go behind the directories; the
// next-directory offsets can be set by hand to make chains, loops and cuts.
class TTiffBuilder {
public:
    explicit TTiffBuilder(bool littleEndian) : fLe(littleEndian) {}

    struct TEntry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> value;  // in file order
    };

    std::vector<uint8_t> U16(std::initializer_list<uint32_t> values) const {
        std::vector<uint8_t> v;
        for (uint32_t x : values) Put(v, x, 2);
        return v;
    }
    std::vector<uint8_t> U32(std::initializer_list<uint32_t> values) const {
        std::vector<uint8_t> v;
        for (uint32_t x : values) Put(v, x, 4);
        return v;
    }
    void Put(std::vector<uint8_t>& v, uint32_t x, int bytes) const {
        for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(fLe ? x >> (8 * i) : x >> (8 * (bytes - 1 - i))));
    }

    // One directory; returns its index.
    size_t AddIfd(std::vector<TEntry> entries) {
        fIfds.push_back(std::move(entries));
        return fIfds.size() - 1;
    }

    // The file: header, the directories one after another, then the long values. Unless
    // next[i] is given (a directory index, or -1 for 0 and -2 for a raw offset in rawNext),
    // each directory points to the following one.
    std::vector<uint8_t> Build(std::vector<int> next = {}, uint32_t rawNext = 0) const {
        std::vector<size_t> ifdOffset;
        size_t at = 8;
        for (const auto& ifd : fIfds) {
            ifdOffset.push_back(at);
            at += 2 + ifd.size() * 12 + 4;
        }
        std::vector<uint8_t> out = {static_cast<uint8_t>(fLe ? 'I' : 'M'), static_cast<uint8_t>(fLe ? 'I' : 'M')};
        Put(out, 42, 2);
        Put(out, fIfds.empty() ? 0 : 8, 4);
        std::vector<uint8_t> data;
        for (size_t i = 0; i < fIfds.size(); ++i) {
            Put(out, static_cast<uint32_t>(fIfds[i].size()), 2);
            for (const TEntry& e : fIfds[i]) {
                Put(out, e.tag, 2);
                Put(out, e.type, 2);
                Put(out, e.count, 4);
                if (e.value.size() <= 4) {
                    std::vector<uint8_t> v = e.value;
                    v.resize(4, 0);
                    out.insert(out.end(), v.begin(), v.end());
                } else {
                    Put(out, static_cast<uint32_t>(at + data.size()), 4);
                    data.insert(data.end(), e.value.begin(), e.value.end());
                }
            }
            int n = i < next.size() ? next[i] : (i + 1 < fIfds.size() ? static_cast<int>(i + 1) : -1);
            Put(out, n >= 0 ? static_cast<uint32_t>(ifdOffset[static_cast<size_t>(n)]) : (n == -2 ? rawNext : 0), 4);
        }
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

private:
    bool fLe;
    std::vector<std::vector<TEntry>> fIfds;
};
