/*
 * Tests the ASCII85, run-length and Base64 encoders and the small PostScript and PDF line writers.
 * Helpers hide the differing call shapes: one feeds a string through a moving source pointer,
 * another runs Base64 between two memory streams, and both hand back a plain string to compare.
 * Run-length output is checked against fixed bytes and by decoding it again, Base64 against the
 * system's own base64 command. Those last two use generators with fixed seeds, so a failure
 * repeats with the same data.
 */
#include "io/encoders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "io/mem_stream.h"
#include "platform/sysinfo.h"

namespace {

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// EncodeASCII85 takes the source pointer by reference and advances it, so the helper checks that
// it ends exactly one past the last input byte. The optional outputs separate the count of encoded
// characters from the return value, which is the total number of bytes written.
std::string ASCII85(const std::string& in, int64_t* countOut = nullptr, int64_t* result = nullptr) {
    const auto* src = reinterpret_cast<const uint8_t*>(in.data());
    std::vector<uint8_t> dst;
    int64_t count = 0;
    const int64_t n = EncodeASCII85(src, static_cast<int64_t>(in.size()), dst, count);
    EXPECT_EQ(src, reinterpret_cast<const uint8_t*>(in.data()) + in.size());
    if (countOut) *countOut = count;
    if (result) *result = n;
    return Text(dst);
}

// RunLengthDecode as PostScript and PDF readers apply it.
std::vector<uint8_t> RunLengthDecode(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < in.size() && in[i] != 128) {
        const uint8_t n = in[i++];
        // A length byte below 128 announces n + 1 literal bytes, one above 128 a single byte
        // repeated 257 - n times. So 2 copies three bytes, and 249 repeats the next byte 8 times.
        if (n < 128) {
            out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i) + n + 1);
            i += n + 1u;
        } else {
            out.insert(out.end(), 257u - n, in[i++]);
        }
    }
    // The loop stops on the 128 without consuming it, hence i + 1.
    EXPECT_EQ(i + 1, in.size()) << "end-of-data byte missing or data after it";
    return out;
}

std::string Base64Lines(const std::string& data, int32_t lineLength) {
    TIEMemStream in(data.data(), static_cast<int64_t>(data.size()));
    TMemoryStream out;
    WriteBase64Lines(in, out, lineLength);
    return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

}  // namespace

// Expected groups from the published ASCII85 examples (Python's base64.a85encode agrees).
TEST(ASCII85, KnownVectors) {
    // Four bytes become five characters, and a short last group of n bytes becomes n + 1: one zero
    // byte gives "!!". The "z" shorthand applies to a full group of four zeros. The zero inputs
    // are built by length because a literal would end at its first NUL.
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Man ", "9jqo^~>\r\n"},
        {"Man is distinguished", "9jqo^BlbD-BleB1DJ+*+F(f,q~>\r\n"},
        {std::string(4, '\0'), "z~>\r\n"},
        {std::string(1, '\0'), "!!~>\r\n"},
        {"\xff\xff\xff\xff", "s8W-!~>\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ASCII85(c.in), c.out);
}

TEST(ASCII85, EmptyInputWritesOnlyTheEndMark) {
    int64_t count = 0, result = 0;
    EXPECT_EQ(ASCII85("", &count, &result), "~>\r\n");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(result, 4);
}

// 60 bytes are 15 groups of 5, exactly 75 characters, so the line break comes although no data
// follows. The result is 75 + 2 for the break + 2 for the end mark + 2 for its line end = 81.
TEST(ASCII85, BreaksLinesAt75CharactersAndCountsOnlyEncodedOnes) {
    std::string in(60, '\0');
    for (int i = 0; i < 60; ++i) in[i] = static_cast<char>(i);
    int64_t count = 0, result = 0;
    const std::string out = ASCII85(in, &count, &result);
    EXPECT_EQ(out,
              "!!*-'\"9eu7#RLhG$k3[W&.oNg'GVB\"(`=52*$$(B+<_pR,UFcb-n-Vr/1iJ-0JP==1c70M3&s#]\r\n~>\r\n");
    EXPECT_EQ(count, 75);
    EXPECT_EQ(result, 81);
}

TEST(RunLength, SpecifiedShapes) {
    struct Case {
        std::vector<uint8_t> in, out;
    };
    // The limits show in the 130 equal bytes: 129 stands for 128 copies, the longest run, and 255
    // for the remaining 2. In "ABCC" the final pair is not made a run; the first C closes the
    // literal and the second gets a literal of its own.
    const Case cases[] = {
        {std::vector<uint8_t>(8, 7), {249, 7, 128}},
        {{'A', 'B', 'C', 'C'}, {2, 'A', 'B', 'C', 0, 'C', 128}},
        {{}, {128}},
        {std::vector<uint8_t>(130, 9), {129, 9, 255, 9, 128}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(EncodeRunLength(c.in.data(), static_cast<int64_t>(c.in.size()), out), static_cast<int64_t>(c.out.size()));
        EXPECT_EQ(out, c.out);
    }
}

TEST(RunLength, DecodesBackToTheInputWithRunsAndLongLiterals) {
    std::mt19937 rng(5);
    std::vector<uint8_t> in;
    for (int block = 0; block < 60; ++block) {
        // Lengths up to 300 exceed the 128 bytes one packet can hold, so both runs and literals
        // must be split.
        const int len = static_cast<int>(rng() % 300) + 1;
        const bool run = rng() % 2 == 0;
        const uint8_t v = static_cast<uint8_t>(rng());
        // Literal blocks draw from four values, which makes short accidental repeats frequent
        // inside them.
        for (int i = 0; i < len; ++i) in.push_back(run ? v : static_cast<uint8_t>(rng() % 4));
    }
    std::vector<uint8_t> out;
    EncodeRunLength(in.data(), static_cast<int64_t>(in.size()), out);
    EXPECT_EQ(RunLengthDecode(out), in);
}

TEST(Base64, TripleAndPadding) {
    const uint8_t abc[3] = {'a', 'b', 'c'};
    char out[4];
    EncodeBase64Triple(abc, out, 3);
    EXPECT_EQ(std::string(out, 4), "YWJj");
    EncodeBase64Triple(abc, out, 2);
    EXPECT_EQ(std::string(out, 4), "YWI=");
    EncodeBase64Triple(abc, out, 1);
    EXPECT_EQ(std::string(out, 4), "YQ==");
    EXPECT_EQ(Base64Lines("abc", 76), "YWJj\n");
    EXPECT_EQ(Base64Lines("", 76), "");
}

// The reference is coreutils' base64, which wraps at 76 characters as the export does.
TEST(Base64, LinesMatchCoreutilsBase64) {
    const std::string dir = SystemTempFolder();
    const std::string in = dir + "zt-b64-" + std::to_string(getpid()) + ".bin";
    const std::string out = in + ".txt";
    std::mt19937 rng(11);
    // 57 bytes fill one line of 76 characters exactly, 58 start a second line and 114 fill two; 1
    // and 2 need padding.
    for (size_t size : {size_t{1}, size_t{2}, size_t{57}, size_t{58}, size_t{114}, size_t{5000}, size_t{100001}}) {
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before the command reads it.
        std::ofstream(in, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
        ASSERT_EQ(std::system(("base64 -w 76 " + in + " > " + out).c_str()), 0);
        std::ifstream f(out, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(Base64Lines(data, 76), expected) << size;
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(LineWriters, EndingsAndPadding) {
    TMemoryStream s;
    // PostScript lines end in CR LF, PDF lines in a single LF, and PDF text gets no ending.
    WritePSLine(s, "%!PS");
    WritePDFLine(s, "%PDF");
    WritePDFText(s, "x");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size())), "%!PS\r\n%PDF\nx");
    EXPECT_EQ(PadLeftWithChar("1234", 10, '0'), "0000001234");
    // The width is a minimum: 11 characters pass through uncut.
    EXPECT_EQ(PadLeftWithChar("12345678901", 10, '0'), "12345678901");
}
