// Shared pieces of the camera-RAW tests: a decoder state over bytes held by the test, and
// the synthetic containers of scripts/raw_fixtures.py.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/raw/camera_identify.h"
#include "codecs/raw/camera_state.h"
#include "io/mem_stream.h"
#include "tests/codecs/codec_test_util.h"

// A decoder state reading bytes that live as long as it does.
struct TRawFile {
    std::vector<uint8_t> bytes;
    std::unique_ptr<TIEMemStream> stream;
    std::unique_ptr<TRawDecoderState> st = std::make_unique<TRawDecoderState>();

    explicit TRawFile(std::vector<uint8_t> data) : bytes(std::move(data)) {
        stream = std::make_unique<TIEMemStream>(bytes.data(), static_cast<int64_t>(bytes.size()));
        st->input.Attach(stream.get());
    }
    // false when identified, as identify_camera answers.
    bool Identify(bool byExtension = false) {
        st->by_extension = byExtension;
        return identify_camera(*st);
    }
};

// The fixtures of raw_fixtures.py, made once per test program into a folder of their own.
class TRawFixtures {
public:
    static const TRawFixtures& Get() {
        static TRawFixtures fixtures;
        return fixtures;
    }
    std::string File(const std::string& name) const { return fFolder.File(name); }
    std::vector<uint8_t> Bytes(const std::string& name) const { return ReadFileBytes(File(name)); }
    int64_t Offset(const std::string& name) const {
        const std::vector<uint8_t> text = Bytes(name + ".offset");
        return std::stoll(std::string(text.begin(), text.end()));
    }

private:
    TRawFixtures() {
        zt_test::RunRequired("/usr/bin/python3 " + Quoted(std::string(ZT_CODECS_SCRIPTS_DIR) + "/raw_fixtures.py") + " " +
                             Quoted(fFolder.File("")));
    }
    TTestFolder fFolder;
};

// Little- or big-endian values appended to a byte list.
inline void Put16(std::vector<uint8_t>& out, uint32_t v, bool big = false) {
    const uint8_t a = static_cast<uint8_t>(v), b = static_cast<uint8_t>(v >> 8);
    out.insert(out.end(), big ? std::initializer_list<uint8_t>{b, a} : std::initializer_list<uint8_t>{a, b});
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v, bool big = false) {
    Put16(out, big ? v >> 16 : v & 0xFFFF, big);
    Put16(out, big ? v & 0xFFFF : v >> 16, big);
}
inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// One record of a CIFF heap: its type and its data (a sub-heap is given as its bytes).
struct TCiffRecord {
    uint16_t type;
    std::vector<uint8_t> data;
};

// A heap: the records' data one after the other (each padded to an even length), the
// directory (count, then type, length and offset of each record) and the directory's
// offset in the last 4 bytes.
inline std::vector<uint8_t> CiffHeap(const std::vector<TCiffRecord>& records, bool big = false) {
    std::vector<uint8_t> body, directory;
    Put16(directory, static_cast<uint32_t>(records.size()), big);
    for (const TCiffRecord& r : records) {
        Put16(directory, r.type, big);
        Put32(directory, static_cast<uint32_t>(r.data.size()), big);
        Put32(directory, static_cast<uint32_t>(body.size()), big);
        body.insert(body.end(), r.data.begin(), r.data.end());
        if (body.size() % 2 != 0) body.push_back(0);
    }
    const uint32_t at = static_cast<uint32_t>(body.size());
    body.insert(body.end(), directory.begin(), directory.end());
    Put32(body, at, big);
    return body;
}

// A CIFF file: the 26-byte header ("II" or "MM", its length, "HEAPCCDR", a version) and the
// root heap.
inline std::vector<uint8_t> CiffFile(const std::vector<uint8_t>& root, bool big = false) {
    std::vector<uint8_t> file = Bytes(big ? "MM" : "II");
    Put32(file, 26, big);
    const std::vector<uint8_t> signature = Bytes("HEAPCCDR");
    file.insert(file.end(), signature.begin(), signature.end());
    Put32(file, 0x00010002, big);
    file.resize(26, 0);
    file.insert(file.end(), root.begin(), root.end());
    return file;
}

// The colour of a site of the Nucore sensor (green, red / blue, green).
inline int32_t NucoreColour(int32_t row, int32_t col) { return static_cast<int32_t>(0x61616161u >> ((((row << 1) & 14) + (col & 1)) << 1) & 3); }

// A Nucore "BR" file of width x height sites; site(row, col) gives the stored 16-bit value,
// which the loader reads as four times that.
inline std::vector<uint8_t> NucoreFile(int32_t width, int32_t height, const std::function<int32_t(int32_t, int32_t)>& site) {
    std::vector<uint8_t> file(64, 0);
    file[0] = 'B', file[1] = 'R';
    const uint32_t header[] = {64, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    std::memcpy(file.data() + 10, header, sizeof header);  // little-endian, as the machine
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col) Put16(file, static_cast<uint32_t>(site(row, col)));
    return file;
}

// Stored values of one constant colour per filter colour (red, green, blue).
inline std::function<int32_t(int32_t, int32_t)> ConstantSites(int32_t red, int32_t green, int32_t blue) {
    return [=](int32_t row, int32_t col) {
        const int32_t c = NucoreColour(row, col);
        return c == 0 ? red : c == 1 ? green : blue;
    };
}
