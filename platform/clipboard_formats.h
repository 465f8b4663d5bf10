// Named clipboard formats: each name gets one id for the life of the process, as the
// Windows clipboard hands out ids for registered format names.
#pragma once

#include <cstdint>
#include <string>

// The id of the format named name (names compare without regard to ASCII case); the first
// call for a name assigns the next free id from 0xC000 on. 0 for an empty name.
uint32_t RegisterClipboardFormat(const std::string& name);
// The name registered for id, or empty.
std::string GetClipboardFormatName(uint32_t id);
