// What the RAW import options form shows and stores, apart from the form itself: read from
// and written to the ini file's "RawImport_General" section.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TIniFile;

struct TRawImportSettings {
    static constexpr std::array<const char*, 11> kHighlightItems = {
        "0 - None",
        "1 - All HL to Solid White",
        "2 - Unclipped HL to Pink",
        "3 - Blend Clipped / Unclipped",
        "4 - Reconstruct - Min",
        "5 - Reconstruct - >",
        "6 - Reconstruct - Medium",
        "7 - Reconstruct - >>",
        "8 - Reconstruct - >>",
        "9 - Reconstruct - >>",
        "10 - Reconstruct - Max",
    };
    static constexpr double kAberrationMin = 0.999, kAberrationMax = 1.001;
    static constexpr int32_t kDenoisingMin = 100, kDenoisingMax = 1000;

    int32_t HighlightItem = 1;  // item k stands for the value k - 1
    bool RedOn = false;
    double Red = kAberrationMin;
    bool BlueOn = false;
    double Blue = kAberrationMin;
    bool DenoisingOn = false;
    double Denoising = kDenoisingMin;
    bool KeepSettings = false;

    // The form's start: a missing highlight key shows item 1; an unset scale or threshold
    // leaves its box cleared with the initial value.
    static TRawImportSettings Load(const TIniFile& ini);
    // OK: every value goes to the ini file (-1 for what is not ticked).
    void Save(TIniFile& ini) const;
};

// value with that many decimals and a full stop, whatever the locale says.
std::string FixedPoint(double value, int decimals);
// The form's shooting-data lines: "ISO: 200" and
// "FNr: 2.8 Exp. Time: 0.008 sec. Exp. Bias: -0.33" (a full stop in every locale).
std::string RawIsoText(int32_t iso);
std::string RawExposureText(double fNumber, double exposureTime, double exposureBias);
