/*
 * Formats doubles through to_chars and converts between day-count date-times and calendar parts
 * with the chrono calendar. The fixed-decimal formatters share one helper that trims zeros, and
 * DateTimeText prints what DecodeDateTime returns. Input that is not finite gives "0" or day zero
 * instead of an error. Nothing here keeps state between calls.
 */
#include "platform/number_text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/arith.h"

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30

std::string FixedWithoutTrailingZeros(double value, int decimals) {
    if (!std::isfinite(value)) return "0";
    // to_chars, unlike printf, writes "." whatever the C locale says.
    char text[400];
    // The largest double has 309 digits before the point, so it fits with its sign, point and
    // decimals.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    std::string out(text, result.ptr);
    // Only text with a point is trimmed, or 100 would lose its own zeros; 2.5000 becomes 2.5 and
    // 3.0000 becomes 3.
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    // With four decimals -0.00001 is written -0.0000, which the trimming leaves as -0.
    if (out == "-0") out = "0";
    return out;
}

}  // namespace

TDateTimeParts DecodeDateTime(TDateTime value) {
    using namespace std::chrono;
    // Three million days are about 8200 years either way, which chrono's year can hold; beyond
    // that the result is 1899-12-30 00:00:00.
    if (!std::isfinite(value) || std::abs(value) > 3e6) value = 0;
    // Rounding down keeps the time of day positive before the epoch too: -0.25 is day -1 plus
    // 0.75, so 1899-12-29 18:00:00.
    const double day = std::floor(value);
    int64_t seconds = Round64((value - day) * 86400.0L);
    int64_t days = static_cast<int64_t>(day);
    // Rounding can fill the day: 0.999999 is 86399.9 seconds, which becomes midnight of the next
    // day.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    const year_month_day date{sys_days{year{1899} / December / 30} + std::chrono::days{days}};
    TDateTimeParts parts;
    parts.year = static_cast<int>(date.year());
    parts.month = static_cast<int>(static_cast<unsigned>(date.month()));
    parts.day = static_cast<int>(static_cast<unsigned>(date.day()));
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    return parts;
}

bool TryEncodeDateTime(int y, int m, int d, int hour, int minute, int second, TDateTime& value) {
    using namespace std::chrono;
    if (y < 1 || y > 9999 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
    // Month lengths and leap years are checked here: 1900-02-29 fails, 2000-02-29 passes. On
    // failure value keeps what it held.
    if (!date.ok()) return false;
    const auto days = (sys_days{date} - sys_days{year{1899} / December / 30}).count();
    // Noon on 1900-01-01 is 2 days plus 43200 / 86400, so 2.5.
    value = static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    return true;
}

TDateTime UnixTimeToDateTime(double seconds) {
    return kUnixEpochDays + seconds / 86400.0;
}

std::string DateTimeText(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return text;
}

std::string FormatDecimal4(double value) { return FixedWithoutTrailingZeros(value, 4); }
std::string FormatDecimal1(double value) { return FixedWithoutTrailingZeros(value, 1); }
std::string FormatDecimal2(double value) { return FixedWithoutTrailingZeros(value, 2); }

std::string FormatGeneral5(double value) {
    if (!std::isfinite(value)) return "0";
    char text[64];
    // The general form turns to an exponent for large values: 1234567 gives 1.2346e+06.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 5);
    if (result.ec != std::errc()) return "0";
    std::string out(text, result.ptr);
    // Short text is padded on the left, so 7 becomes two spaces and the digit.
    if (out.size() < 3) out.insert(0, 3 - out.size(), ' ');
    return out;
}
