// The editor's command line: which arguments Qt may take as options and which are files.
#include "shell/services/program_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each case checks how many leading arguments, program name included, are left for Qt and which
// arguments count as files. Without a double dash, every argument after the program name appears
// in both.
TEST(CommandLine, EverythingAfterTheFirstDoubleDashIsAFile) {
    const struct {
        std::vector<const char*> Argv;
        int QtArgc;
        std::vector<std::string> Files;
    } cases[] = {
        {{"zarvo"}, 1, {}},
        {{"zarvo", "a.jpg", "b.png"}, 3, {"a.jpg", "b.png"}},
        {{"zarvo", "-style", "fusion", "a.jpg"}, 4, {"-style", "fusion", "a.jpg"}},
        {{"zarvo", "a.jpg", "--", "-reverse", "--"}, 2, {"a.jpg", "-reverse", "--"}},
        {{"zarvo", "--"}, 1, {}},
    };
    for (const auto& c : cases) {
        // These arrays have no closing null pointer, so the split must rely on the count alone.
        const TCommandLine line = SplitCommandLine(static_cast<int>(c.Argv.size()), c.Argv.data());
        EXPECT_EQ(line.QtArgc, c.QtArgc) << c.Argv.size();
        EXPECT_EQ(line.Files, c.Files) << c.Argv.size();
    }
}
