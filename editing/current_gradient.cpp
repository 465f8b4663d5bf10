/*
 * Holds the current gradient and keeps its stop count, selected stop and 256-colour ramp in step
 * with it. Editing the count or loading a file changes the shared values first and then calls
 * GradientChanged, which rebuilds the ramp and tells the listeners. Colors, Widths and Amounts run
 * in parallel, one entry per stop, with widths adding up to 100. InitCurrentGradient sets the
 * defaults and tries the last file; SaveLastGradient writes that file again.
 */
#include "editing/current_gradient.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <numeric>

#include "editing/retouch_mixers.h"
#include "effects/mypix.h"
#include "platform/debug_log.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"

Tmultigradient CurrentGradient = DefaultGradient();
// Must equal the length of the gradient's three vectors; code that replaces CurrentGradient has to
// set it as well.
int32_t GradientStopCount = 2;
int32_t SelectedGradientStop = 0;
Tgradienttype GradientType = Tgradienttype::gtlinear;
double GradientAngle = 0;
TPoint GradientCenter{0, 0};

TGradientListener GradientChangedHook;
TGradientListener GradientChangedDialogHook;
TGradientListener GradientGeometryHook;
TGradientListener GradientGeometryDialogHook;
TGradientListener GradientTypeHook;
TGradientListener GradientTypeDialogHook;

namespace {

// A gradient file holds at most 2 + 5 × 50 short lines; anything past this is not read.
constexpr int64_t kMaxGradientFileBytes = 64 * 1024;

void Call(const TGradientListener& first, const TGradientListener& second, QObject* sender) {
    if (first) first(sender);
    if (second) second(sender);
}

// The strict integer conversion of a line: blanks around it allowed, nothing else.
int32_t LineToInt(std::string_view line) {
    std::string_view s = line;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // std::from_chars accepts a minus sign but not a plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Comparing the end pointer rejects text after the digits, such as "12x"; a number too large
    // for 32 bits comes back as an error. The message quotes the untrimmed line.
    if (s.empty() || error != std::errc() || end != s.data() + s.size())
        throw EConvertError("'" + std::string(line) + "' is not a valid integer value");
    return value;
}

// Scales positive widths to add up to 100, each band keeping at least 1 percent.
void Renormalise(std::vector<int32_t>& widths) {
    // Needs at least one width and all of them positive, or the division below could be by zero.
    // ParseGradientFile makes sure of both.
    const int64_t sum = std::accumulate(widths.begin(), widths.end(), int64_t{0});
    if (sum == 100) return;
    int64_t total = 0;
    for (int32_t& w : widths) {
        // Widths 1, 1, 1 become 33 each, 99 in total, and the last gets the missing 1. Widths 1,
        // 1, 998 become 1, 1, 99, or 101, so the widest drops to 98.
        w = static_cast<int32_t>(std::max<int64_t>(1, int64_t{w} * 100 / sum));
        total += w;
    }
    // Hand out what rounding down left, or take back what the minimum of 1 added, at the
    // widest bands, the last of equals first (as an even split gives the rest to the last).
    while (total != 100) {
        auto widest = std::max_element(widths.rbegin(), widths.rend());
        if (total < 100) {
            ++*widest;
            ++total;
        } else {
            // Cannot push a band below 1: with at most 50 bands, a total above 100 means the
            // widest holds at least 3.
            --*widest;
            --total;
        }
    }
}

}  // namespace

Tmultigradient DefaultGradient() {
    return Tmultigradient{{TBGRTriple{0, 0, 0}, TBGRTriple{255, 255, 255}}, {50, 50}, {100, 100}};
}

void RebuildGradientRamp() {
    TBitmap strip;
    strip.SetPixelFormat(pf24bit);
    strip.SetSize(256, 3);
    // Each row holds 3 bytes for each of 256 pixels. The white ground gives stops with an amount
    // below 100 a known colour to mix with.
    for (int32_t y = 0; y < 3; ++y) std::fill_n(strip.ScanLine(y), 3 * 256, uint8_t{255});
    const TRect all{0, 0, 256, 3};
    Tmypix().FillMultiGradient(strip, all, all, CurrentGradient, TPoint{0, 0}, 0.0, TBlendMode::Normal,
                               TGradientInterpolation::Straight, Tgradienttype::gtlinear);
    const uint8_t* row = strip.ScanLine(1);
    std::copy_n(row, 3 * 256, GradientRamp.begin());
}

void GradientChanged(QObject* sender) {
    // The ramp comes first so that a listener that redraws from it finds the new colours.
    RebuildGradientRamp();
    Call(GradientChangedHook, GradientChangedDialogHook, sender);
}

// Leaves the ramp as it is: that strip is drawn linear at angle 0, whatever the current geometry
// and type are.
void NotifyGradientGeometry(QObject* sender) { Call(GradientGeometryHook, GradientGeometryDialogHook, sender); }

void NotifyGradientType(QObject* sender) { Call(GradientTypeHook, GradientTypeDialogHook, sender); }

void SetGradientStopCount(int32_t n) {
    // Tested before anything is changed, so a refused count leaves the gradient as it was.
    if (n < kMinGradientStops || n > kMaxGradientStops)
        throw EConvertError("A gradient has 2 to 50 colors, not " + std::to_string(n));
    const int32_t old = GradientStopCount;
    GradientStopCount = n;
    const auto size = static_cast<size_t>(n);
    CurrentGradient.Colors.resize(size, TBGRTriple{0, 0, 0});
    CurrentGradient.Widths.resize(size, 0);
    CurrentGradient.Amounts.resize(size, 0);
    SelectedGradientStop = std::min(SelectedGradientStop, n - 1);
    int32_t sum = 0;
    // Every width is reset to an even split, even when stops are removed; the last one takes the
    // remainder, so 3 stops get 33, 33 and 34.
    for (size_t i = 0; i + 1 < size; ++i) sum += (CurrentGradient.Widths[i] = 100 / n);
    CurrentGradient.Widths[size - 1] = 100 - sum;
    if (n > old) {
        // Starts at the former last stop, not after it. Going from 2 to 4 stops sets stops 1, 2
        // and 3, counted from 0, to black with amount 100 and keeps only stop 0.
        for (int32_t i = std::max(old - 1, 0); i < n; ++i) {
            CurrentGradient.Colors[static_cast<size_t>(i)] = TBGRTriple{0, 0, 0};
            CurrentGradient.Amounts[static_cast<size_t>(i)] = 100;
        }
    }
    GradientChanged(nullptr);
}

// Writes the count and blend mode, then red, green, blue, width and 100 minus the amount for each
// stop. ParseGradientFile reads the same order, so the two must change together.
std::string GradientFileText(const Tmultigradient& gradient, int32_t blendMode) {
    std::string text;
    const auto line = [&text](int32_t v) { text += std::to_string(v) + "\r\n"; };
    line(static_cast<int32_t>(gradient.Colors.size()));
    line(blendMode);
    for (size_t i = 0; i < gradient.Colors.size(); ++i) {
        line(gradient.Colors[i].rgbtRed);
        line(gradient.Colors[i].rgbtGreen);
        line(gradient.Colors[i].rgbtBlue);
        line(gradient.Widths[i]);
        line(100 - gradient.Amounts[i]);
    }
    return text;
}

// Fills a local gradient and assigns both outputs only at the end, so a file that fails halfway
// leaves them untouched. A file cut short fails because its absent lines read as empty.
void ParseGradientFile(const std::string& text, Tmultigradient& gradient, int32_t& blendMode) {
    size_t at = 0;
    // Reads the next line as a text file reader does: CR LF, LF or CR end it; past the end
    // of the text every line is empty (and so no number).
    const auto next = [&]() {
        const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view line(text.data() + at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
        return LineToInt(line);
    };
    const int32_t n = next();
    if (n < kMinGradientStops || n > kMaxGradientStops)
        throw EConvertError("A gradient file holds 2 to 50 colors, not " + std::to_string(n));
    const int32_t mode = next();
    // The mode is cast to TBlendMode by LoadGradientFile without another test, so its range is
    // settled here.
    if (mode < 0 || mode > static_cast<int32_t>(TBlendMode::Colorize3))
        throw EConvertError("Unknown blend mode " + std::to_string(mode) + " in the gradient file");
    Tmultigradient read;
    for (int32_t i = 0; i < n; ++i) {
        // Separate declarators run from left to right, which keeps red, green and blue in file
        // order; calls placed as arguments of one function would have no fixed order. The mask
        // keeps the low byte, so 256 reads as 0.
        const auto r = static_cast<uint8_t>(next() & 0xFF), g = static_cast<uint8_t>(next() & 0xFF),
                   b = static_cast<uint8_t>(next() & 0xFF);
        const int32_t width = next(), transparency = next();
        if (width <= 0) throw EConvertError("A color of the gradient file has no width");
        if (transparency < 0 || transparency > 100)
            throw EConvertError("A color of the gradient file has the amount " + std::to_string(100 - transparency));
        read.Colors.push_back(TBGRTriple{b, g, r});
        read.Widths.push_back(width);
        read.Amounts.push_back(100 - transparency);
    }
    Renormalise(read.Widths);
    gradient = std::move(read);
    blendMode = mode;
}

void SaveGradientFile(const std::string& fileName) {
    const std::string text = GradientFileText(CurrentGradient, static_cast<int32_t>(GradientBlendMode));
    WriteFileReplacing(fileName, text.data(), static_cast<int64_t>(text.size()));
}

void LoadGradientFile(const std::string& fileName) {
    std::string text;
    {
        TFileStream file(fileName, fmOpenRead);
        text.resize(static_cast<size_t>(std::clamp<int64_t>(file.Size(), 0, kMaxGradientFileBytes)));
        // Cuts the text to the bytes really read, so a short read leaves no zero bytes at the end.
        text.resize(static_cast<size_t>(file.Read(text.data(), static_cast<int64_t>(text.size()))));
    }
    Tmultigradient gradient;
    int32_t mode = 0;
    ParseGradientFile(text, gradient, mode);
    // Reached only after a successful parse; a bad file throws earlier and the current gradient
    // stays.
    CurrentGradient = std::move(gradient);
    GradientStopCount = static_cast<int32_t>(CurrentGradient.Colors.size());
    GradientBlendMode = static_cast<TBlendMode>(mode);
    SelectedGradientStop = std::min(SelectedGradientStop, GradientStopCount - 1);
    GradientChanged(nullptr);
}

// Sets every default before trying the file, so a failed load falls back to a complete gradient. A
// successful load has already called GradientChanged, hence the early return.
void InitCurrentGradient() {
    GradientType = Tgradienttype::gtlinear;
    GradientAngle = 0;
    GradientCenter = TPoint{0, 0};
    GradientBlendMode = TBlendMode::Normal;
    SelectedGradientStop = 0;
    CurrentGradient = DefaultGradient();
    GradientStopCount = 2;
    std::error_code error;
    // The overload with an error code does not throw for a path it cannot examine; it returns
    // false and the default is used.
    if (!LastGradientFile.empty() && std::filesystem::exists(LastGradientFile, error)) {
        try {
            LoadGradientFile(LastGradientFile);
            return;
        } catch (const Exception& e) {
            // Another instance may have left a bad file; the default serves until the next save.
            WriteDebugLog("The last gradient was not read: " + std::string(e.what()));
        }
    }
    GradientChanged(nullptr);
}

void SaveLastGradient() {
    if (LastGradientFile.empty()) return;
    try {
        // A failed save is logged and goes no further, so the caller carries on without the
        // gradient being kept.
        SaveGradientFile(LastGradientFile);
    } catch (const Exception& e) {
        WriteDebugLog("The last gradient was not kept: " + std::string(e.what()));
    }
}
