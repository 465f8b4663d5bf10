/*
 * Finds picture files, reads and changes their file attributes, and turns EXIF date texts into
 * date-times. The date half works through one TDateLocale, which DateLocaleOf builds from the C
 * library and UserDateLocale keeps. An EXIF text passes through NormalizeExifDateText, then
 * ToLocaleDateOrder, then LocaleStrToDateTime, and the steps rely on fixed columns: a
 * ten-character date, a space, the time. ThumbDateText goes the other way, from a date-time to
 * text in the same locale format.
 */
#include "browser/browser_shell.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "browser/browser_utils.h"
#include "io/io_utils.h"
#include "shell/services/utility_routines.h"

// IsExtInTable ignores case, so the lower case here is only a spelling. AddPictureFilesOfFolder
// passes the last index, 54, so an extension added at the end is not seen until that number grows
// too.
const std::vector<std::string_view> PictureFileExts = {
    ".bmp", ".dib", ".rle", ".wmf", ".emf", ".jpg", ".jpeg", ".jpe", ".gif", ".tif", ".tiff",
    ".fax", ".g3n", ".g3f", ".ico", ".cur", ".pcx", ".png", ".tga", ".targa", ".vda", ".icb",
    ".vst", ".pix", ".pxm", ".pbm", ".pgm", ".ppm", ".jp2", ".j2k", ".jpc", ".wbmp", ".nef",
    ".crw", ".cr2", ".pef", ".raf", ".x3f", ".raw", ".bay", ".orf", ".mrw", ".srf", ".dcr",
    ".avi", ".mpg", ".mov", ".pcd", ".cut", ".psd", ".pdd", ".gdt", ".arw", ".sr2", ".dng"};

bool ClearReadOnlyAttribute(const std::string& fileName) {
    struct stat info {};
    // stat follows a symbolic link, so the link's target is what gets tested and changed; folders
    // and devices are refused.
    if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_mode & S_IWUSR) return false;
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so 0444
    // becomes 0644.
    return ::chmod(fileName.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool YearAtLeast(int minimumYear, TDateTime date) {
    // The sign test comes first, so the -1 of an unreadable EXIF date does not reach
    // DecodeDateTime.
    return date >= 0 && DecodeDateTime(date).year >= minimumYear;
}

TDateTime FileDateOf(const std::string& fileName) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(fileName, error);
    if (error) return 0;
    // The file clock may count from an epoch of its own, so the time is moved to the system clock
    // before it is taken as seconds; the double keeps the fraction.
    const auto seconds = std::chrono::duration<double>(
        std::chrono::file_clock::to_sys(time).time_since_epoch());
    return UnixTimeToDateTime(seconds.count());
}

void AddPictureFilesOfFolder(std::vector<std::string>& list, const std::string& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return;
    const std::string prefix = AddTrailingBackslash(folder);
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing. The entries come in no particular order.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const size_t dot = name.rfind('.');
        // A name without a dot has no extension, and substr would throw on npos.
        if (dot == std::string::npos) continue;
        if (IsExtInTable(name.substr(dot), PictureFileExts, 54)) list.push_back(prefix + name);
    }
}

std::vector<std::string> SendFilesToRecycleBin(const std::vector<std::string>& names) {
    std::vector<std::string> notMoved;
    for (const std::string& name : names) {
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing. For a missing name the test ends here and moveToTrash is not called.
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error)) ||
            !QFile::moveToTrash(QString::fromStdString(name)))
            notMoved.push_back(name);
    }
    return notMoved;
}

// ---- EXIF dates through the user's date format ----

namespace {

// Three groups of four: year first, day first, month first. DetectDateOrder returns the first
// index of a group (0, 4 or 8) and ReformatDateText finds the group as target / 4, so the entries
// must keep their places.
constexpr std::array<const char*, 12> kDateFormats = {"yyyy/mm/dd", "yy/mm/dd", "yyyy/m/d", "yy/m/d",
                                                      "dd/mm/yyyy", "dd/mm/yy", "d/m/yyyy", "d/m/yy",
                                                      "mm/dd/yyyy", "mm/dd/yy", "m/d/yyyy", "m/d/yy"};

std::string FormatWithSeparator(int index, char separator) {
    std::string format = kDateFormats[index];
    for (char& c : format)
        if (c == '/') c = separator;
    return format;
}

bool IsSeparator(char c) { return c == '-' || c == '.' || c == '/' || c == ':'; }

// Tells the order by the column of the first separator. At column 2 the second number decides:
// "03-25-2024" has 25, which cannot be a month, so it is month first (8). "25-03-2024" and the
// ambiguous "03-04-2024" are both taken as day first (4). Everything else counts as year first
// (0).
int DetectDateOrder(const std::string& text, char separator) {
    const size_t first = text.find(separator);
    if (first == 2) {
        int value = 0;
        const auto result = std::from_chars(text.data() + 3, text.data() + std::min<size_t>(text.size(), 5), value);
        if (result.ec == std::errc() && result.ptr == text.data() + std::min<size_t>(text.size(), 5) && value > 12)
            return 8;
        return 4;
    }
    return 0;
}

// The defaults spell 30 December 1899, day zero of TDateTime, and stand when the order is none of
// 0, 4 and 8.
struct TDateTextParts {
    std::string year = "1899", month = "12", day = "30", time;
};

// substr throws when it starts beyond the end; here a text that ends early gives a shorter or an
// empty part.
std::string Part(const std::string& text, size_t from, size_t count) {
    return from < text.size() ? text.substr(from, count) : std::string();
}

// Cuts at fixed columns, so the year must have four digits and the month and day two. The time
// keeps its leading space, which lets ReformatDateText append it as it is.
TDateTextParts SplitDateText(const std::string& text, int order) {
    TDateTextParts parts;
    parts.time = text.size() >= 11 ? text.substr(10) : std::string();
    if (order == 0) {
        parts.year = Part(text, 0, 4), parts.month = Part(text, 5, 2), parts.day = Part(text, 8, 2);
    } else if (order == 4) {
        parts.year = Part(text, 6, 4), parts.month = Part(text, 3, 2), parts.day = Part(text, 0, 2);
    } else if (order == 8) {
        parts.year = Part(text, 6, 4), parts.month = Part(text, 0, 2), parts.day = Part(text, 3, 2);
    }
    return parts;
}

// The whole text must be a number: "12a", an empty field and a value too large for int all give
// -1, which keeps them apart from a real 0.
int NumberOf(const std::string& text) {
    int value = -1;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : -1;
}

// Written year first whatever the locale's order, because DetectDateOrder then reports 0 and
// ToLocaleDateOrder can rearrange it.
std::string NoDate(const TDateLocale& locale) {
    const std::string s(1, locale.DateSeparator);
    return "1899" + s + "12" + s + "30";
}

std::string NormalizeExifDateText(std::string text, const TDateLocale& locale) {
    // The first space has to stand at index 10, right after a ten-character date. Otherwise the
    // whole text, time included, gives way to the zero date.
    if (text.size() < 10 || text.find(' ') != 10) text = "1899/12/30";
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsSeparator(text[i])) continue;
        // Index 10 is the space between the halves, and each half gets its own separator: with '.'
        // and ':' the text "2024:05:17 10:20:30" becomes "2024.05.17 10:20:30".
        if (i < 10)
            text[i] = locale.DateSeparator;
        else if (i >= 11)
            text[i] = locale.TimeSeparator;
    }
    const TDateTextParts parts = SplitDateText(text, DetectDateOrder(text, locale.DateSeparator));
    // A zero day, month or year is no calendar date, so it becomes the zero date here instead of
    // failing in LocaleStrToDateTime. The time is dropped with it.
    if (parts.day == "00" || parts.month == "00" || NumberOf(parts.year) == 0) text = NoDate(locale);
    return text;
}

// The formats of a group differ only in digits, so the group alone picks the order. The year keeps
// its four digits even for a "yy" target, which leaves the date ten characters wide for the cut in
// ExifDateToDateTime.
std::string ReformatDateText(const std::string& text, int order, int target, char separator) {
    const TDateTextParts p = SplitDateText(text, order);
    const std::string s(1, separator);
    switch (target / 4) {
    case 1: return p.day + s + p.month + s + p.year + p.time;
    case 2: return p.month + s + p.day + s + p.year + p.time;
    case 0: return p.year + s + p.month + s + p.day + p.time;
    default: return text;
    }
}

std::string ToLocaleDateOrder(const std::string& text, const TDateLocale& locale) {
    const int order = DetectDateOrder(text, locale.DateSeparator);
    const std::string wanted = IELowerCase(locale.ShortDateFormat);
    // The detected order doubles as an index: 0, 4 and 8 are the full-width formats of the three
    // layouts. A locale format outside the table leaves the text unchanged.
    if (wanted == FormatWithSeparator(order, locale.DateSeparator)) return text;
    for (int target = 0; target < 12; ++target)
        if (wanted == FormatWithSeparator(target, locale.DateSeparator))
            return ReformatDateText(text, order, target, locale.DateSeparator);
    return text;
}

// Reads "date time" the way the locale writes dates: three numbers in the order of its
// short format, then hours, minutes and seconds; -1 when it does not read.
TDateTime LocaleStrToDateTime(const std::string& text, const TDateLocale& locale) {
    const size_t space = text.find(' ');
    const std::string date = text.substr(0, space);
    std::string time = space == std::string::npos ? std::string() : text.substr(space + 1);
    while (!time.empty() && time.back() == ' ') time.pop_back();
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields are kept, so "2024--05" also yields three fields and is then refused by
    // NumberOf.
    for (;;) {
        const size_t next = date.find(locale.DateSeparator, start);
        fields.push_back(date.substr(start, next == std::string::npos ? std::string::npos : next - start));
        if (next == std::string::npos) break;
        start = next + 1;
    }
    if (fields.size() != 3) return -1;
    int numbers[3];
    for (int i = 0; i < 3; ++i)
        if ((numbers[i] = NumberOf(fields[i])) < 0) return -1;
    // Only the first letter of the format decides the order of the numbers; an empty format reads
    // as month first.
    const char first = locale.ShortDateFormat.empty() ? 'm' : static_cast<char>(std::tolower(locale.ShortDateFormat[0]));
    int y, m, d;
    size_t yearField;
    if (first == 'y')
        y = numbers[0], m = numbers[1], d = numbers[2], yearField = 0;
    else if (first == 'd')
        d = numbers[0], m = numbers[1], y = numbers[2], yearField = 2;
    else
        m = numbers[0], d = numbers[1], y = numbers[2], yearField = 2;
    // Two-digit years fall between 1950 and 2049: 49 gives 2049, 50 gives 1950. The length of the
    // field is tested, not its value, so "0049" stays 49.
    if (fields[yearField].size() <= 2) y += y < 50 ? 2000 : 1900;
    int hms[3] = {0, 0, 0};
    if (!time.empty()) {
        size_t from = 0;
        // n ends below 3 when the last field is reached and at 3 when a third separator follows.
        // Fields left out stay 0, so "10:20" reads as 10:20:00.
        int n = 0;
        for (; n < 3; ++n) {
            const size_t next = time.find(locale.TimeSeparator, from);
            const std::string field = time.substr(from, next == std::string::npos ? std::string::npos : next - from);
            if ((hms[n] = NumberOf(field)) < 0) return -1;
            if (next == std::string::npos) break;
            from = next + 1;
        }
        if (n >= 3) return -1;  // more than three fields
    }
    TDateTime value = 0;
    if (!TryEncodeDateTime(y, m, d, hms[0], hms[1], hms[2], value)) return -1;
    return value;
}

}  // namespace

TDateLocale DateLocaleOf(const char* localeName) {
    TDateLocale result;
    // A separate locale object leaves the locale of the process, and so of other threads,
    // untouched.
    locale_t locale = ::newlocale(LC_TIME_MASK, localeName, static_cast<locale_t>(0));
    if (!locale) return result;
    // Copied into strings, since the returned pointers may not outlive freelocale.
    const std::string dateFormat = ::nl_langinfo_l(D_FMT, locale);
    const std::string timeFormat = ::nl_langinfo_l(T_FMT, locale);
    ::freelocale(locale);
    std::string format;
    char separator = 0;
    // Translates the codes one by one: "%d.%m.%Y" becomes "dd.mm.yyyy" with '.' as separator. Any
    // other code, or a second kind of separator, returns the ISO defaults whole, because result is
    // filled in only after the loop.
    for (size_t i = 0; i < dateFormat.size(); ++i) {
        const char c = dateFormat[i];
        if (c == '%' && i + 1 < dateFormat.size()) {
            const char code = dateFormat[++i];
            if (code == 'd') format += "dd";
            else if (code == 'e') format += "d";
            else if (code == 'm') format += "mm";
            else if (code == 'Y') format += "yyyy";
            else if (code == 'y') format += "yy";
            else return result;  // a format of words or eras: not one of ours
        } else {
            if (!separator) separator = c;
            if (c != separator) return result;
            format += c;
        }
    }
    if (!separator || format.empty()) return result;
    result.ShortDateFormat = format;
    result.DateSeparator = separator;
    // Takes the character right after %H, so "%H.%M" gives '.'. A format that does not spell out
    // %H, such as %T, keeps ':'.
    for (size_t i = 0; i + 1 < timeFormat.size(); ++i)
        if (timeFormat[i] == '%' && timeFormat[i + 1] == 'H' && i + 2 < timeFormat.size() && timeFormat[i + 2] != '%') {
            result.TimeSeparator = timeFormat[i + 2];
            break;
        }
    return result;
}

const TDateLocale& UserDateLocale() {
    // The empty name selects the locale of the environment. The static is initialised once, even
    // when several threads ask at the same time.
    static const TDateLocale locale = DateLocaleOf("");
    return locale;
}

std::string ThumbDateText(TDateTime value, const TDateLocale& locale) {
    const TDateTimeParts p = DecodeDateTime(value);
    const auto digits = [](int number, size_t width) {
        std::string text = std::to_string(number);
        if (text.size() < width) text.insert(0, width - text.size(), '0');
        return text;
    };
    std::string text;
    const std::string& format = locale.ShortDateFormat;
    // Handles a run of equal letters at a time, its length giving the digits: with "d.m.yyyy", 5
    // March 2024 at 09:07 becomes "5.3.2024 09:07". One or two y give a two-digit year, more give
    // four; other characters are copied.
    for (size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        size_t run = 1;
        while (i + run < format.size() && std::tolower(static_cast<unsigned char>(format[i + run])) == c) ++run;
        if (c == 'd')
            text += digits(p.day, run >= 2 ? 2 : 1);
        else if (c == 'm')
            text += digits(p.month, run >= 2 ? 2 : 1);
        else if (c == 'y')
            text += run <= 2 ? digits(p.year % 100, 2) : digits(p.year, 4);
        else
            text.append(run, format[i]);
        i += run;
    }
    return text + " " + digits(p.hour, 2) + locale.TimeSeparator + digits(p.minute, 2);
}

TDateTime ExifDateToDateTime(const std::string& text) { return ExifDateToDateTime(text, UserDateLocale()); }

TDateTime ExifDateToDateTime(const std::string& text, const TDateLocale& locale) {
    if (text.empty()) return -1;
    // For a "mm/dd/yyyy" locale "2024:05:17 10:20:30" becomes "2024/05/17 10:20:30", then
    // "05/17/2024 10:20:30". The cut below takes ten characters of date and eight of time, so
    // anything after the seconds is ignored.
    const std::string normal = ToLocaleDateOrder(NormalizeExifDateText(text, locale), locale);
    const std::string joined = Part(normal, 0, 10) + " " + Part(normal, 11, 8);
    return LocaleStrToDateTime(joined, locale);
}
