// The four tone curves of the curves control without a window: the point lists the person
// edits, the lookup tables and their application to a picture, the histogram the control
// draws behind them, and the ".zvc" curve file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effects/spline.h"

class TBitmap;

using TCurveTable = std::array<uint8_t, 256>;
// Master, red, green, blue.
using TCurveTables = std::array<TCurveTable, 4>;
// Maps an input level 0..255 to an output level (display mode only).
using TCurveFunction = std::function<double(int32_t)>;

// The curve file's first two lines, compared exactly on reading.
inline constexpr const char* kCurveFileHeader = "Zarvo Trelvane curves";
inline constexpr const char* kCurveFileVersion = "v.1.0";
// The most points one curve of a file may carry.
inline constexpr int32_t kCurveFileMaxPoints = 1024;

// What reading a curve file's lines gave.
enum class TCurveLoadResult : uint8_t {
    Loaded,      // all four curves replaced
    NotCurves,   // the header differs: nothing changed
    Damaged,     // right header, but a line is missing or wrong: nothing changed
};

class TCurvesModel {
public:
    TCurvesModel();

    // Every list becomes (0, 0), (255, 255); channel 0 (master).
    void Reset();

    // 0 master, 1 red, 2 green, 3 blue; 4 ("all") edits the master list.
    int32_t Channel() const { return fChannel; }
    int32_t DisplayChannel() const { return fDisplayChannel; }
    void SetChannel(int32_t channel);

    const TCurveDoublePointsarray& Points() const { return fWork; }
    // The stored list of a curve, 0 master .. 3 blue.
    const TCurveDoublePointsarray& StoredPoints(int32_t curve) const { return fStored[static_cast<size_t>(curve)]; }

    // Whether a point of the working list lies within 0.01 of both coordinates, compared
    // at single precision.
    bool PointExists(double x, double y) const;
    // Refused (false) when PointExists; otherwise inserted before the first point whose x is
    // at least its own, so the list stays ordered by x.
    bool AddPoint(double x, double y);
    bool MovePoint(int32_t index, double x, double y);
    // Refused while fewer than 3 points remain.
    bool DeletePoint(int32_t index);

    int32_t LumAmount() const { return fLumAmount; }
    void SetLumAmount(int32_t percent) { fLumAmount = percent; }

    bool PointEditing() const { return fPointEditing; }
    void SetPointEditing(bool on) { fPointEditing = on; }
    // Display mode's curve functions; unassigned ones give the identity table.
    std::array<TCurveFunction, 4> Hooks;

    // Point editing on: each table samples the spline of its stored list at 0..255.
    void GetChannelLUTs(TCurveTables& tables) const;
    // 24- and 32-bit pictures (the fourth byte kept); other formats are left untouched.
    void ApplyToBitmap(TBitmap& bitmap) const;
    // The same on the columns [left, right) of the rows [top, bottom) only, where they lie in
    // the picture; the other pixels are left as they are.
    void ApplyToArea(TBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    // Histogram of a 24- or 32-bit picture: red, green, blue and luminance counts.
    void BuildHistogram(const TBitmap& bitmap);
    bool HistogramBuilt() const { return fHistogramBuilt; }
    // 0 red, 1 green, 2 blue, 3 luminance.
    const std::array<std::array<int32_t, 256>, 4>& HistogramCounts() const { return fCounts; }
    const std::array<int32_t, 4>& HistogramMaxima() const { return fMaxima; }
    const std::array<int32_t, 4>& HistogramMeans() const { return fMeans; }

    // The curve file's lines (without line ends).
    std::vector<std::string> SaveCurvesToList() const;
    // All four curves are replaced only when every line read is sound (1 to 1024 finite
    // points per curve, x strictly increasing); a good file makes the master channel current.
    [[nodiscard]] TCurveLoadResult LoadCurvesFromList(const std::vector<std::string>& lines);

    // The file's bytes: the lines joined with CR LF.
    static std::string JoinLines(const std::vector<std::string>& lines);
    static std::vector<std::string> SplitLines(const std::string& text);

private:
    size_t StoreIndex() const { return fChannel >= 4 ? 0 : static_cast<size_t>(fChannel); }
    void Store() { fStored[StoreIndex()] = fWork; }

    TCurveDoublePointsarray fWork;
    std::array<TCurveDoublePointsarray, 4> fStored;
    int32_t fChannel = 0;
    int32_t fDisplayChannel = 4;
    int32_t fLumAmount = 50;
    bool fPointEditing = true;
    std::array<std::array<int32_t, 256>, 4> fCounts{};
    std::array<int32_t, 4> fMaxima{255, 255, 255, 255};
    std::array<int32_t, 4> fMeans{};
    bool fHistogramBuilt = false;
};

// A curve file's number as written: up to 15 significant digits, "." as separator.
std::string FormatCurveNumber(double value);
// Reads "." numbers, and "," ones (the separator of other locales) when "." does not parse.
bool ParseCurveNumber(const std::string& text, double& value);
