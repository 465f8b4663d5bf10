#include "tiff_strip_files.h"

#include <cstdio>
#include <memory>

#include "codecs/tiff/ccitt.h"
#include "codecs/tiff/lzw.h"
#include "codecs/tiff/tiff_directory.h"
#include "platform/streams.h"

bool ReadStripPage(const std::string& path, TStripPage& page) {
    TMemoryStream stream;
    try {
        stream.LoadFromFile(path);
    } catch (...) {
        return false;
    }
    TTIFFDirectory dir;
    dir.Stream = &stream;
    uint32_t first = 0;
    int32_t pages = 0;
    if (!dir.ReadTiffHeader(first) || !dir.LoadTiffDirectory(0, first, pages)) return false;
    page.Width = dir.GetTiffTagInteger(256, 0);
    page.Height = dir.GetTiffTagInteger(257, 0);
    page.Samples = dir.GetTiffTagInteger(277, 1);
    page.Bits = dir.GetTiffTagArrayValue(258, 0);
    page.Photometric = dir.GetTiffTagInteger(262, 2);
    const int32_t compression = dir.GetTiffTagInteger(259, 1);
    const int32_t fillOrder = dir.GetTiffTagInteger(266, 1);
    int32_t rowsPerStrip = dir.GetTiffTagInteger(278, page.Height);
    if (rowsPerStrip <= 0 || rowsPerStrip > page.Height) rowsPerStrip = page.Height;
    if (page.Width <= 0 || page.Height <= 0 || page.Bits <= 0) return false;
    const std::vector<int32_t> offsets = dir.ReadTiffTagArray(273), sizes = dir.ReadTiffTagArray(279);
    const int32_t rowBytes = page.RowBytes();
    page.Pixels.assign(static_cast<size_t>(rowBytes) * page.Height, 0);
    std::vector<uint8_t> reference(static_cast<size_t>(rowBytes) + 4);
    for (size_t s = 0; s < offsets.size() && s < sizes.size(); ++s) {
        const int32_t y0 = static_cast<int32_t>(s) * rowsPerStrip;
        const int32_t rows = std::min(rowsPerStrip, page.Height - y0);
        if (rows <= 0) break;
        if (!dir.InStream(offsets[s], sizes[s])) return false;
        const uint8_t* strip = stream.Memory() + offsets[s];
        uint8_t* out = page.Pixels.data() + static_cast<size_t>(y0) * rowBytes;
        switch (compression) {
        case 1: std::copy(strip, strip + std::min<int64_t>(sizes[s], int64_t{rows} * rowBytes), out); break;
        case 5: {
            TTiffLzwDecoderState* state = nullptr;
            for (int32_t r = 0; r < rows; ++r) {
                const uint8_t* row = TiffLzwDecompress(strip, sizes[s], rowBytes, state, fillOrder);
                if (row == nullptr) break;
                std::copy(row, row + rowBytes, out + static_cast<size_t>(r) * rowBytes);
            }
            TiffLzwDecompress(nullptr, 0, rowBytes, state, fillOrder);
            break;
        }
        case 4: {
            std::fill(reference.begin(), reference.end(), 0xFF);
            int64_t bit = 0;
            for (int32_t r = 0; r < rows; ++r) {
                uint8_t* row = out + static_cast<size_t>(r) * rowBytes;
                bit = CcittDecode2DRow(row, strip, sizes[s], false, fillOrder, bit, reference.data(), page.Width);
                for (int32_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);  // set bits black
            }
            break;
        }
        default: return false;
        }
    }
    return true;
}

namespace {

void Put(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

bool WriteStripPage(const std::string& path, const TStripPage& page, int32_t compression) {
    const int32_t rowBytes = page.RowBytes();
    const int32_t rowsPerStrip = std::max(1, 8192 / std::max(rowBytes, 1));
    TMemoryStream data;
    bool abort = false;
    std::vector<uint32_t> offsets, counts;
    for (int32_t y0 = 0; y0 < page.Height; y0 += rowsPerStrip) {
        const int64_t start = data.Size();
        const int32_t rows = std::min(rowsPerStrip, page.Height - y0);
        const uint8_t* in = page.Pixels.data() + static_cast<size_t>(y0) * rowBytes;
        if (compression == 1) {
            data.WriteBuffer(in, int64_t{rows} * rowBytes);
        } else if (compression == 5) {
            TTiffLzwEncoderState* state = nullptr;
            for (int32_t r = 0; r < rows; ++r) TiffLzwCompress(in + static_cast<size_t>(r) * rowBytes, rowBytes, data, state);
            TiffLzwCompress(nullptr, 0, data, state);
        } else {
            std::vector<uint8_t> reference;
            int32_t bits = 0;
            uint8_t byte = 0;
            for (int32_t r = 0; r < rows; ++r)
                CcittEncodeG4Row(in + static_cast<size_t>(r) * rowBytes, page.Width, data, 1, abort, reference, bits, byte);
            CcittEncodeG4Row(nullptr, page.Width, data, 1, abort, reference, bits, byte);
        }
        offsets.push_back(static_cast<uint32_t>(8 + start));
        counts.push_back(static_cast<uint32_t>(data.Size() - start));
    }
    // Header, the strips, then the directory and its arrays.
    std::vector<uint8_t> tail;
    const uint32_t ifd = static_cast<uint32_t>(8 + data.Size());
    const uint32_t entries = 10;
    uint32_t extra = ifd + 2 + entries * 12 + 4;
    std::vector<uint8_t> arrays;
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint32_t>& values) {
        Put(tail, tag, 2);
        Put(tail, type, 2);
        Put(tail, count, 4);
        const int size = type == 3 ? 2 : 4;
        if (count * size <= 4) {
            std::vector<uint8_t> v;
            for (uint32_t x : values) Put(v, x, size);
            v.resize(4, 0);
            tail.insert(tail.end(), v.begin(), v.end());
        } else {
            Put(tail, extra + static_cast<uint32_t>(arrays.size()), 4);
            for (uint32_t x : values) Put(arrays, x, size);
        }
    };
    Put(tail, entries, 2);
    entry(256, 4, 1, {static_cast<uint32_t>(page.Width)});
    entry(257, 4, 1, {static_cast<uint32_t>(page.Height)});
    entry(258, 3, static_cast<uint32_t>(page.Samples), std::vector<uint32_t>(static_cast<size_t>(page.Samples), page.Bits));
    entry(259, 3, 1, {static_cast<uint32_t>(compression)});
    entry(262, 3, 1, {static_cast<uint32_t>(page.Photometric)});
    entry(273, 4, static_cast<uint32_t>(offsets.size()), offsets);
    entry(277, 3, 1, {static_cast<uint32_t>(page.Samples)});
    entry(278, 4, 1, {static_cast<uint32_t>(rowsPerStrip)});
    entry(279, 4, static_cast<uint32_t>(counts.size()), counts);
    entry(284, 3, 1, {1});
    Put(tail, 0, 4);
    tail.insert(tail.end(), arrays.begin(), arrays.end());

    std::vector<uint8_t> header = {'I', 'I', 42, 0};
    Put(header, ifd, 4);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    ok = ok && std::fwrite(data.Memory(), 1, static_cast<size_t>(data.Size()), f) == static_cast<size_t>(data.Size());
    ok = ok && std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    return std::fclose(f) == 0 && ok && !abort;
}
