/*
 * Reads typed text as a number and derives clamped values, linked partners and slider positions
 * from the arguments alone; QueryOptions is merely defined here.
 */
#include "shell/services/value_queries.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/arith.h"

TInputQueryOptions QueryOptions;

double ReadQueryValue(const std::string& typed) { return ParseQueryValue(typed).value_or(0); }

std::optional<double> ParseQueryValue(const std::string& typed) {
    size_t start = typed.find_first_not_of(" \t");
    if (start == std::string::npos) return std::nullopt;
    std::string text = typed.substr(start, typed.find_last_not_of(" \t") + 1 - start);
    // from_chars knows only the dot: "1,5" reads as 1.5, but "1,234.5" turns into "1.234.5" and is
    // refused at the second dot.
    std::replace(text.begin(), text.end(), ',', '.');
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", hence the finite test; the end test refuses
    // leftovers such as "12px".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double ClampQueryValue(double value, const TInputQueryOptions& options) {
    // The maximum wins in an inverted range: limits 5 and 0 give 0.
    return std::min(std::max(value, options.MinValue), options.MaxValue);
}

namespace {

// Two decimals, halves away from zero as the number format rounds them.
double TwoDecimals(double v) { return std::round(v * 100) / 100; }

}  // namespace

std::optional<double> LinkedSecondValue(double first, double ratio) {
    if (ratio == 0 || !std::isfinite(ratio)) return std::nullopt;
    return TwoDecimals(first * ratio);
}

std::optional<double> LinkedFirstValue(double second, double ratio) {
    if (ratio == 0 || !std::isfinite(ratio)) return std::nullopt;
    return TwoDecimals(second / ratio);
}

bool SliderShown(const TInputQueryOptions& options) { return options.MaxValue >= options.MinValue; }

int32_t SliderPosition(const TInputQueryOptions& options) {
    const int32_t position = Round(options.Value);
    if (!SliderShown(options)) return position;
    // std::clamp needs low <= high; the return above guarantees it, since rounding keeps the order
    // of the limits.
    return std::clamp(position, Round(options.MinValue), Round(options.MaxValue));
}
