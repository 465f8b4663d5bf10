// The image library's debug log: tracing lines of the drawing and DIB export routines,
// appended to a text file. It is off while DebugLogFileName is empty, as it always is unless
// a developer names a file.
#pragma once

#include <string>

// The file the lines go to; empty (no log) from start-up on.
extern std::string DebugLogFileName;

// With a file named: appends one line made of the date, " ", the time, " : " and message
// (date and time in the short forms of the current locale) and flushes it. Nothing
// otherwise, and nothing when the file cannot be opened.
void WriteDebugLog(const std::string& message);
