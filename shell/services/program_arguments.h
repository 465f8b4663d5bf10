// Arguments handed to other programs (the desktop's opener, mailer and settings tool).
#pragma once

#include <string>
#include <vector>

// A file name as an argument of another program: absolute, so that a name beginning with
// "-" is never taken for one of its options. An address with a scheme ("https:...") stays.
std::string ProgramFileArgument(const std::string& fileOrAddress);

// The editor's command line: the names of the files to open, and how many of the arguments
// Qt may read as its own options. Everything after the first "--" is a file name, never an
// option (a picture named "-reverse" opens instead of turning the layout); that "--" itself
// is neither.
struct TCommandLine {
    int QtArgc = 0;
    std::vector<std::string> Files;
};
TCommandLine SplitCommandLine(int argc, const char* const* argv);
