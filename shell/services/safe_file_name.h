// Names typed by the person (a batch's rename pattern, an album's title) made fit to stand as
// one file name inside the folder they chose, on any of the desktop's file systems.
#pragma once

#include <string>

// text with "/", "\", NUL, control characters and the characters FAT and NTFS refuse
// (: * ? " < > |) replaced by "_"; an empty name, "." and ".." become underscores; a name is
// cut to at most 200 bytes at a character boundary, leaving room for a number and an extension.
std::string SafeFileName(const std::string& text);
