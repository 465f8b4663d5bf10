// Small helpers of the readers and writers: temporary names, byte swapping, URL schemes,
// file extensions, string routines and the text forms of values that the parameters by name
// use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/ie_types.h"

// MakeTempFileName("ietemp", folder), folder being TempFolderOverride when set, else the
// system's temporary folder. Only a name: create the file exclusively.
std::string MakeIOTempFileName();

inline int32_t IEIfThen(bool cond, int32_t a, int32_t b) { return cond ? a : b; }
inline double IEIfThenFloat(bool cond, double a, double b) { return cond ? a : b; }

inline uint16_t SwapWordIf(uint16_t value, bool swap) {
    return swap ? static_cast<uint16_t>((value >> 8) | (value << 8)) : value;
}
inline uint32_t SwapDWordIf(uint32_t value, bool swap) {
    return swap ? ((value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24)) : value;
}

// size bytes, or nil when they cannot be had (or size is negative).
std::unique_ptr<uint8_t[]> TryGetMem(int64_t size);

// 1 for "http://", 2 for "https://", 3 for "ftp://" at the start (any letter case), else 0.
int32_t GetURLType(const std::string& text);

// The lower-case extension of the file name (after the last "." of its last path
// component), with its dot when withDot.
std::string GetFileExtension(const std::string& name, bool withDot);

// Run-time library string routines with their Delphi meaning.
std::string IETrim(const std::string& s);        // without leading and trailing characters <= ' '
std::string IEUpperCase(const std::string& s);   // a-z only
std::string IELowerCase(const std::string& s);   // A-Z only
std::string IEIntToStr(int64_t value);
// The text as a 32-bit integer (leading blanks, a sign, decimal digits or "$"/"0x" and
// hexadecimal digits); def for anything else, also for a value beyond 32 bits.
int32_t IEStrToIntDef(const std::string& s, int32_t def);
// count characters from the 1-based index, clipped to the text.
std::string IECopy(const std::string& s, int64_t index, int64_t count);
// 1-based position of sub in s, 0 when absent.
int64_t IEPos(const std::string& sub, const std::string& s);
// Upper-case hexadecimal, at least digits digits.
std::string IEIntToHex(int64_t value, int32_t digits);

// The value in general format (up to 15 significant digits, exponent form for very large or
// small values) with "." as decimal separator whatever the locale.
std::string IEFloatToStrDot(double value);

// The text without characters below 32 and without character 127.
std::string IEStripControlChars(const std::string& text);

// "red,green,blue" in decimal.
std::string IEColorToText(TBGRTriple color);
// Up to three comma-separated numbers, each trimmed: red, green, blue, each keeping its low
// 8 bits; a missing or unreadable number gives 0; text after a third comma is ignored.
TBGRTriple IETextToColor(const std::string& text);
// "1" or "0".
std::string IEBoolToText(bool value);
// True for "1", "TRUE" and "T" in any letter case.
bool IETextToBool(const std::string& text);
