// Shared pieces of the camera-RAW tests: a decoder state over bytes held by the test, and
// the synthetic containers of scripts/raw_fixtures.py.
#pragma once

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
