// The arithmetic of the value queries: the options records callers fill, the reading and
// clamping of a typed value, the linked pair's ratio and the sliders' positions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct TInputQueryOptions {
    double MinValue = 0;
    double MaxValue = 0;
    double Increment = 1;
    double Value = 0;  // the start value; the answer on OK
    std::string Caption;
    std::string Prompt;
    // Sliders only (taken from the first record): told the three positions when one moves.
    std::function<void(void* sender, const std::array<double, 3>& values)> OnChange;
};

struct TInputQuerySelection {
    std::string Text;
    int32_t ItemIndex = -1;
};

struct TInputTextQueryOptions {
    std::string Text;  // the start text; the answer on OK
    std::string Caption;
    std::string Prompt;
};

// The record many callers share for one value.
extern TInputQueryOptions QueryOptions;

// A typed value ("." or "," as the decimal sign, blanks around allowed); 0 when it cannot
// be read.
double ReadQueryValue(const std::string& typed);
// The same reading, with no value for text that is no number.
std::optional<double> ParseQueryValue(const std::string& typed);
// The value within the record's range.
double ClampQueryValue(double value, const TInputQueryOptions& options);
// The partner of a linked value, to two decimals: first x ratio, or second / ratio. No
// value (the link does nothing) when the ratio is 0.
std::optional<double> LinkedSecondValue(double first, double ratio);
std::optional<double> LinkedFirstValue(double second, double ratio);
// Whether a slider is shown for the record, and its position (rounded, within its range
// when shown).
bool SliderShown(const TInputQueryOptions& options);
int32_t SliderPosition(const TInputQueryOptions& options);
