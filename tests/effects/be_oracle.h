// Runs the python3 reference script of the adjustment engine's tests and reads its output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

inline const char* kBeOracle = ZT_EFFECTS_SCRIPTS_DIR "/be_oracle.py";
inline const char* kBeAdjustOracle = ZT_EFFECTS_SCRIPTS_DIR "/be_adjust_oracle.py";

// The script's standard output; empty (and a test failure) when it cannot run.
inline std::string BeOracle(const std::string& arguments, const char* script = kBeOracle) {
    static const bool available = std::system("/usr/bin/python3 -c 'import numpy, scipy' 2>/dev/null") == 0;
    if (!available) {
        ADD_FAILURE() << "numpy or scipy is missing: install the Debian packages python3-numpy and python3-scipy";
        return {};
    }
    const std::string command = std::string("/usr/bin/python3 ") + script + " " + arguments;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        if (::pclose(pipe) != 0) ADD_FAILURE() << "failed: " << command;
    } else {
        ADD_FAILURE() << "cannot run: " << command;
    }
    return out;
}

// Lines "name v0 v1 ..." as named lists of integers.
inline std::map<std::string, std::vector<int>> BeOracleTables(const std::string& arguments,
                                                              const char* script = kBeOracle) {
    std::map<std::string, std::vector<int>> tables;
    std::istringstream lines(BeOracle(arguments, script));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        int v;
        while (fields >> v) tables[name].push_back(v);
    }
    return tables;
}
