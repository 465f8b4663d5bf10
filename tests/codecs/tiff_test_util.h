// Shared pieces of the TIFF tests: libtiff's and netpbm's command-line tools as independent
// references, and a builder of small hand-made TIFF structures in either byte order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "codecs/tiff/tiff_directory.h"
#include "platform/streams.h"

// Fails in one line naming the Debian package when a reference tool is missing.
#define ASSERT_TOOL(tool, package)                                                              \
    ASSERT_TRUE(zt_test::ToolPresent(tool)) << tool " is missing: install the Debian package " \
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

// The first page of a TIFF file as our directory layer reads it, with its strips' bytes.
struct TTiffPage {
    int32_t width = 0, height = 0, rowsPerStrip = 0, bitsPerSample = 0, samples = 0;
    int32_t compression = 0, fillOrder = 1, t4Options = 0;
    std::vector<std::vector<uint8_t>> strips;
    // Bytes of one row of pixels.
    int32_t RowLength() const { return (width * samples * bitsPerSample + 7) / 8; }
    std::vector<uint8_t> Joined() const {
        std::vector<uint8_t> all;
        for (const auto& s : strips) all.insert(all.end(), s.begin(), s.end());
        return all;
    }
};

inline TTiffPage ReadTiffPage(const std::string& file) {
    TTiffPage page;
    TMemoryStream stream;
    stream.LoadFromFile(file);
    TTIFFDirectory dir;
    dir.Stream = &stream;
    uint32_t first = 0;
    int32_t count = 0;
    if (!dir.ReadTiffHeader(first) || !dir.LoadTiffDirectory(0, first, count)) return page;
    page.width = dir.GetTiffTagInteger(256, 0);
    page.height = dir.GetTiffTagInteger(257, 0);
    page.rowsPerStrip = dir.GetTiffTagInteger(278, page.height);
    if (page.rowsPerStrip <= 0) page.rowsPerStrip = page.height;
    page.bitsPerSample = dir.GetTiffTagArrayValue(258, 0) ? dir.GetTiffTagArrayValue(258, 0) : dir.GetTiffTagInteger(258, 1);
    page.samples = dir.GetTiffTagInteger(277, 1);
    page.compression = dir.GetTiffTagInteger(259, 1);
    page.fillOrder = dir.GetTiffTagInteger(266, 1);
    page.t4Options = dir.GetTiffTagInteger(292, 0);
    const std::vector<int32_t> offsets = dir.ReadTiffTagArray(273), sizes = dir.ReadTiffTagArray(279);
    for (size_t i = 0; i < offsets.size() && i < sizes.size(); ++i) {
        std::vector<uint8_t> strip(static_cast<size_t>(sizes[i]));
        if (!dir.ReadAt(offsets[i], strip.data(), sizes[i])) return {};
        page.strips.push_back(std::move(strip));
    }
    return page;
}

// A one-page TIFF around strips already coded: width x height, samples of bits each, the
// given compression, one strip per rowsPerStrip rows. Photometric 2 for three samples,
// else 0 (white is zero) so that fax data reads with its own sense.
inline std::vector<uint8_t> WrapStrips(int32_t width, int32_t height, int32_t samples, int32_t bits,
                                       int32_t compression, int32_t rowsPerStrip,
                                       const std::vector<std::vector<uint8_t>>& strips, int32_t t4Options = 0,
                                       int32_t fillOrder = 1) {
    std::vector<uint8_t> out;
    for (int pass = 0; pass < 2; ++pass) {
        TTiffBuilder b(true);
        std::vector<uint8_t> offsets, counts, bps;
        uint32_t at = static_cast<uint32_t>(out.size());
        for (const auto& s : strips) {
            b.Put(offsets, at, 4);
            b.Put(counts, static_cast<uint32_t>(s.size()), 4);
            at += static_cast<uint32_t>(s.size());
        }
        for (int i = 0; i < samples; ++i) b.Put(bps, static_cast<uint32_t>(bits), 2);
        const auto n = static_cast<uint32_t>(strips.size());
        std::vector<TTiffBuilder::TEntry> entries = {
            {256, ttLong, 1, b.U32({static_cast<uint32_t>(width)})},
            {257, ttLong, 1, b.U32({static_cast<uint32_t>(height)})},
            {258, ttShort, static_cast<uint32_t>(samples), bps},
            {259, ttShort, 1, b.U16({static_cast<uint32_t>(compression)})},
            {262, ttShort, 1, b.U16({samples == 3 ? 2u : 0u})},
            {273, ttLong, n, offsets},
            {277, ttShort, 1, b.U16({static_cast<uint32_t>(samples)})},
            {278, ttLong, 1, b.U32({static_cast<uint32_t>(rowsPerStrip)})},
            {279, ttLong, n, counts},
        };
        if (t4Options != 0) entries.push_back({292, ttLong, 1, b.U32({static_cast<uint32_t>(t4Options)})});
        if (fillOrder != 1) entries.push_back({266, ttShort, 1, b.U16({static_cast<uint32_t>(fillOrder)})});
        std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.tag < y.tag; });
        b.AddIfd(entries);
        out = b.Build();
    }
    for (const auto& s : strips) out.insert(out.end(), s.begin(), s.end());
    return out;
}
