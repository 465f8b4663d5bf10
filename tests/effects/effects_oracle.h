// The python3 transcription of the distortions, the multi-stop gradient, the histogram
// statistics and the integer tone formulas (scripts/effects_oracle.py), run on a bitmap of
// a test.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "effects_test_util.h"

#ifndef ZT_EFFECTS_SCRIPTS_DIR
#error "ZT_EFFECTS_SCRIPTS_DIR must name tests/effects/scripts"
#endif

// Runs "script op in out args" (a python3 script of scripts/) on the bitmap; expected gets
// the picture it wrote, and the text it printed is returned.
inline std::string RunOracleScript(const std::string& script, const std::string& op, const TBitmap& input,
                                   const std::string& args, TBitmap* expected = nullptr) {
    TTestFolder folder;
    WritePnmFile(PpmFromBitmap(input), folder / "in.ppm");
    const std::string command = "python3 " ZT_EFFECTS_SCRIPTS_DIR "/" + script + " " + op + " " + folder / "in.ppm" +
                                " " + folder / "out.ppm" + " " + args + " > " + folder / "printed.txt";
    RunTool("python3", "python3", command);
    if (expected) BitmapFromPnm(ReadPnmFile(folder / "out.ppm"), *expected);
    std::ifstream printed(folder / "printed.txt");
    std::stringstream text;
    text << printed.rdbuf();
    return text.str();
}

// Runs "effects_oracle.py op in out args" on the bitmap.
inline std::string RunEffectsOracle(const std::string& op, const TBitmap& input, const std::string& args,
                                    TBitmap* expected = nullptr) {
    return RunOracleScript("effects_oracle.py", op, input, args, expected);
}

// Equal sizes and equal pixels, with the first differing pixel named.
inline ::testing::AssertionResult SamePicture(const TBitmap& actual, const TBitmap& expected) {
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
        return ::testing::AssertionFailure() << "size " << actual.Width() << "x" << actual.Height() << ", expected "
                                             << expected.Width() << "x" << expected.Height();
    for (int32_t y = 0; y < actual.Height(); ++y)
        for (int32_t x = 0; x < actual.Width(); ++x)
            for (int32_t c = 0; c < 3; ++c)
                if (At(actual, x, y, c) != At(expected, x, y, c))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") byte " << c << ": " << int{At(actual, x, y, c)}
                           << ", expected " << int{At(expected, x, y, c)};
    return ::testing::AssertionSuccess();
}

// A small busy picture: every channel varies along both axes, no two neighbours alike.
inline void MakeBusyPicture(TBitmap& bitmap, int32_t w, int32_t h) {
    FillBitmap(bitmap, pf24bit, w, h, [](int32_t x, int32_t y, int32_t c) {
        return (x * (37 + 11 * c) + y * (23 + 7 * c) + 13 * c + ((x ^ y) & 5) * 9) % 256;
    });
}
