// Facts about the machine that the image library asks for: memory, disk space, the
// temporary folder.
#pragma once

#include <cstdint>
#include <string>

// Total physical memory in bytes (available memory when available is true); 0 when unknown.
uint64_t PhysicalMemory(bool available);

// Free bytes on the file system that holds folder; -1 when the folder cannot be examined.
int64_t FreeDiskSpace(const std::string& folder);

// The system's temporary folder ($TMPDIR, else /tmp), always ending with '/'.
std::string SystemTempFolder();

// folder with a trailing '/' added when it has none (empty stays empty).
std::string IncludeTrailingPathDelimiter(const std::string& folder);

// The folder of the running program, with a trailing '/' ("./" when it cannot be told).
std::string ExecutableFolder();
