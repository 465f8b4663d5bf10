// Runs the python3 transcriptions of tests/commands/scripts/adjust_oracle.py on pixel lists.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "effects_test_util.h"

#ifndef ZT_COMMANDS_SCRIPTS_DIR
#error "ZT_COMMANDS_SCRIPTS_DIR must name tests/commands/scripts"
#endif

using TBgr = std::array<int32_t, 3>;

inline bool ScipyAvailable() {
    static const bool available = std::system("/usr/bin/python3 -c 'import scipy' 2>/dev/null") == 0;
    return available;
}

// The pixel list of a 24- or 32-bit picture, blue, green, red.
inline std::vector<TBgr> PixelList(const TBitmap& bitmap) {
    std::vector<TBgr> out;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x) out.push_back({At(bitmap, x, y, 0), At(bitmap, x, y, 1), At(bitmap, x, y, 2)});
    return out;
}

inline std::string PixelsJson(const std::vector<TBgr>& pixels) {
    std::ostringstream s;
    s << "[";
    for (size_t i = 0; i < pixels.size(); ++i)
        s << (i ? "," : "") << "[" << pixels[i][0] << "," << pixels[i][1] << "," << pixels[i][2] << "]";
    s << "]";
    return s.str();
}

// Runs "adjust_oracle.py op" on the JSON object and returns what it printed as integers.
inline std::vector<int32_t> RunAdjustOracle(const std::string& op, const std::string& json) {
    TTestFolder folder;
    {
        std::ofstream(folder / "in.json") << json;
    }
    const std::string command = "/usr/bin/python3 " ZT_COMMANDS_SCRIPTS_DIR "/adjust_oracle.py " + op + " " +
                                folder / "in.json" + " > " + folder / "out.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(folder / "out.txt");
    std::vector<int32_t> values;
    int32_t v;
    while (in >> v) values.push_back(v);
    return values;
}
