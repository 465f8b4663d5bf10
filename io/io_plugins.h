// Input/output plug-in libraries: shared libraries that bring file formats of their own.
#pragma once

#include <cstdint>
#include <string>

// Loads the library and registers its formats; 0 and nothing registered when it cannot be
// loaded or is loaded already. No plug-in library can be loaded in this build yet, so the
// answer is always 0.
int32_t LoadIOPlugin(const std::string& libraryName);
