// Numbers and dates as the program shows them: fixed patterns with "." as the decimal point
// and one date-time text, whatever the user's locale. Date-times are days counted from
// 30 December 1899, the time of day as the fraction.
#pragma once

#include <cstdint>
#include <string>

using TDateTime = double;

// A date and time in the one fixed pattern "yyyy-mm-dd hh:nn:ss".
std::string DateTimeText(TDateTime value);
// "##0.####": at least one digit before the point, at most four after it, no trailing zeros.
std::string FormatDecimal4(double value);
// "0.#": at most one digit after the point, none when it is zero.
std::string FormatDecimal1(double value);
// "###0.##": at most two digits after the point, no trailing zeros.
std::string FormatDecimal2(double value);
// "%3.5g": five significant digits, at least three characters wide.
std::string FormatGeneral5(double value);

// The date-time of a calendar date and time of day; false for a date or time that does not
// exist (month 13, 31 April, hour 24, ...).
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, TDateTime& value);
// The calendar parts of a date-time (seconds rounded to the nearest).
struct TDateTimeParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
TDateTimeParts DecodeDateTime(TDateTime value);
// The date-time of seconds since 1970-01-01 UTC, fraction included.
TDateTime UnixTimeToDateTime(double seconds);
