// The user's settings: one typed file of sections and named values, read and written by
// the small routines below. Each routine reads the file, does its work and, when it changed
// something, writes the whole file again (to a new file that then replaces the old one), so
// values written by one part of the program are seen at once by every other.
//
// Section and value names compare without regard to ASCII case, as the names always have.
// A value keeps the type it was last written with: Boolean and Integer share one 32-bit
// type (a Boolean reads any non-zero number as true), Float is an IEEE double stored so that
// it reads back bit for bit, String is UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

// "<config home>/Kestrova/Zarvo_6_0/": $XDG_CONFIG_HOME, else ~/.config; ends with '/'.
std::string ConfigFolder();
// ConfigFolder() + "settings.conf".
std::string SettingsFileName();

// The stored value when it exists with a fitting type, else the default. A read creates a
// missing section. A value stored with another type reads as the default, and that is
// written to the error log.
bool RegReadBool(const std::string& section, const std::string& name, bool defaultValue);
int32_t RegReadInteger(const std::string& section, const std::string& name, int32_t defaultValue);
double RegReadFloat(const std::string& section, const std::string& name, double defaultValue);
// result is set to the default first, then to the stored text when there is one.
void RegReadString(const std::string& section, const std::string& name, const std::string& defaultValue,
                   std::string& result);

// Store the value, creating the section when needed. A settings file that cannot be
// written loses the value; the failure goes to the error log.
void RegWriteBool(const std::string& section, const std::string& name, bool value);
void RegWriteInteger(const std::string& section, const std::string& name, int32_t value);
void RegWriteFloat(const std::string& section, const std::string& name, double value);
void RegWriteString(const std::string& section, const std::string& name, const std::string& value);

// True when the section exists; never creates it.
bool RegSectionExists(const std::string& section);

// The roots a key path can start from. Only the current user's program key holds values
// here; the classes root of another platform's shell registrations is always empty.
enum class TRegRoot { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER };
// result is cleared, then set to the value name's text under the key path when it exists.
// Under HKEY_CURRENT_USER the path "\Software\Kestrova\Zarvo_6_0\<section>" names a
// section of the settings file.
void RegReadRootString(TRegRoot root, const std::string& keyPath, const std::string& name, std::string& result);
