// Arguments handed to other programs (the desktop's opener, mailer and settings tool).
#pragma once

#include <string>

// A file name as an argument of another program: absolute, so that a name beginning with
// "-" is never taken for one of its options. An address with a scheme ("https:...") stays.
std::string ProgramFileArgument(const std::string& fileOrAddress);
