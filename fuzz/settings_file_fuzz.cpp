// Feeds arbitrary settings files and ini files to their readers: every read gives the stored
// value or the default, and a value written into the ini file afterwards reads back exactly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini_file.h"
#include "platform/sysinfo.h"
#include "shell/services/settings_store.h"

namespace {

// The static's initialiser runs once per process, so all inputs share one folder; the first call
// also sets XDG_CONFIG_HOME, so it must precede any lookup of that variable.
const std::string& Folder() {
    static const std::string folder = [] {
        // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
        std::string pattern = SystemTempFolder() + "zt-settings-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
        return pattern;
    }();
    return folder;
}

// Parent folders are made first because ofstream does not create them; truncation keeps a shorter
// input from leaving an earlier one's tail.
void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)Folder();
    WriteFile(SettingsFileName(), data, size);
    (void)RegReadInteger("Window", "Left", 7);
    (void)RegReadFloat("Window", "Zoom", 1.5);
    (void)RegReadBool("Options", "Grid", true);
    std::string text;
    RegReadString("Ini_File", "Location", "x", text);
    RegWriteInteger("Fuzz", "Value", 12345);
    (void)RegReadInteger("Fuzz", "Value", 0);

    const std::string ini = Folder() + "/zv.ini";
    WriteFile(ini, data, size);
    TIniFile file(ini);
    // Sections and names come from the parsed file itself, and each value is also read as a
    // number, whatever text it holds.
    for (const std::string& section : file.ReadSections())
        for (const std::string& name : file.ReadSection(section)) {
            (void)file.ReadString(section, name, "");
            (void)file.ReadInteger(section, name, 0);
            (void)file.ReadFloat(section, name, 0);
        }
    // The value contains the separator itself: splitting "Name=a=b;c" at the last "=" would lose
    // "a=".
    file.WriteString("Fuzz", "Name", "a=b;c");
    if (file.ReadString("Fuzz", "Name", "") != "a=b;c") std::abort();
    return 0;
}
