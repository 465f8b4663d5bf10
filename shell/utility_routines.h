// Plain routines of the editor shell that the whole program shares (the string and
// extension helpers). Only what the picture loader and the Targa writer call is declared
// so far; until the shell's own routines are built each answers by throwing ENotAvailable.
#pragma once

#include <cstdint>
#include <string>

// True when ext (with its leading dot) is one of the fifteen camera-RAW extensions, case
// ignored.
bool IsRawExt(const std::string& ext);

// The last count characters of s (all of s when it is shorter).
std::string LastChars(const std::string& s, uint16_t count);
