// Input/output plug-in libraries: shared libraries that bring file formats of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A plug-in library the unit has loaded: its file name and the formats it registered.
struct TIEIOPlugin {
    std::string LibraryName;
    std::vector<int32_t> FileTypes;
};

// The loaded plug-in libraries; created empty by the unit's start-up, freed by its shut-down.
extern std::unique_ptr<std::vector<TIEIOPlugin>> IOPluginList;

// Loads the library and registers its formats; 0 and nothing registered when it cannot be
// loaded or is loaded already. No plug-in library can be loaded in this build yet, so the
// answer is always 0.
int32_t LoadIOPlugin(const std::string& libraryName);
// Unloads every library of IOPluginList and empties it.
void FreeIOPlugins();
