// The browser's file and date routines: the table of picture extensions it lists, the
// picture files of a folder, file dates, the read-only flag, the desktop's trash, and the
// EXIF date text read through the user's date format.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/number_text.h"

// The 55 extensions the browser lists; tested with IsExtInTable(ext, PictureFileExts, 54).
extern const std::vector<std::string_view> PictureFileExts;

// When the file cannot be written to by its owner, gives the owner that right back; true
// when that was done, false when the file was writable already or the change failed.
bool ClearReadOnlyAttribute(const std::string& fileName);
// The date is not negative and its year is at least minimumYear.
bool YearAtLeast(int minimumYear, TDateTime date);
// The file's last write time; 0 when there is no such file.
TDateTime FileDateOf(const std::string& fileName);
// Adds folder + name for every entry of an existing folder whose extension is a picture's.
void AddPictureFilesOfFolder(std::vector<std::string>& list, const std::string& folder);
// Moves the existing files of the list to the desktop's trash; the names that could not be
// moved (missing ones included) are returned.
std::vector<std::string> SendFilesToRecycleBin(const std::vector<std::string>& names);

// The user's way of writing dates: the short date format in the letters d, m and y with its
// date separator ("dd.mm.yyyy"), and the time separator.
struct TDateLocale {
    std::string ShortDateFormat = "yyyy-mm-dd";
    char DateSeparator = '-';
    char TimeSeparator = ':';
};
// The date format of a C locale (LC_TIME), e.g. "de_DE.UTF-8"; the plain ISO one when that
// locale is not installed or writes dates some other way.
TDateLocale DateLocaleOf(const char* localeName);
// The date format of the user's locale, read once.
const TDateLocale& UserDateLocale();

// A date-time as the thumbnails' captions write it: the date in the locale's short format
// followed by " hh:mm" (hours and minutes, two digits each, the locale's time separator).
std::string ThumbDateText(TDateTime value, const TDateLocale& locale = UserDateLocale());
// The caption of a picture date that is not known.
inline constexpr const char* kUnknownThumbDate = "????/??/?? ??:??";

// The date-time of an EXIF date text ("yyyy:mm:dd hh:mm:ss"), read as the user's locale
// reads dates; -1 when the text is empty or cannot be converted. A text without a proper
// date (too short, no time part, day, month or year 0) gives 30 December 1899 (0).
TDateTime ExifDateToDateTime(const std::string& text);
TDateTime ExifDateToDateTime(const std::string& text, const TDateLocale& locale);
