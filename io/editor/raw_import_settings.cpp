/*
 * Turns the stored RAW import options into form state and back, and formats the form's
 * shooting-data texts. Load and Save share the section's keys and the convention that -1 means not
 * ticked, so a key or marker changed in one must change in the other.
 */
#include "io/editor/raw_import_settings.h"

#include <algorithm>
#include <cstdio>

#include "platform/arith.h"
#include "platform/ini_file.h"

namespace {
constexpr const char* kSection = "RawImport_General";
}

TRawImportSettings TRawImportSettings::Load(const TIniFile& ini) {
    TRawImportSettings s;
    s.KeepSettings = ini.ReadBool(kSection, "Keep_Settings", false);
    const int32_t last = static_cast<int32_t>(kHighlightItems.size()) - 1;
    // Stored values run from -1 to 9, items from 0 to 10: a stored 25 becomes 26 and is held at
    // 10, a stored -7 becomes -6 and is held at 0, which keeps the item an index into
    // kHighlightItems.
    s.HighlightItem = std::max(0, std::min(last, ini.ReadInteger(kSection, "HighLightsRecovery", 0) + 1));
    const double red = ini.ReadFloat(kSection, "ChromaticAberration_Red", -1.0);
    // An exact comparison works because -1.0 has an exact binary form and is also the default for
    // a missing key.
    s.RedOn = red != -1.0;
    if (s.RedOn) s.Red = red;
    const double blue = ini.ReadFloat(kSection, "ChromaticAberration_Blue", -1.0);
    s.BlueOn = blue != -1.0;
    if (s.BlueOn) s.Blue = blue;
    const int32_t denoising = ini.ReadInteger(kSection, "Denoising", -1);
    s.DenoisingOn = denoising != -1;
    if (s.DenoisingOn) s.Denoising = denoising;
    return s;
}

void TRawImportSettings::Save(TIniFile& ini) const {
    ini.WriteInteger(kSection, "HighLightsRecovery", HighlightItem - 1);
    ini.WriteFloat(kSection, "ChromaticAberration_Red", RedOn ? Red : -1.0);
    ini.WriteFloat(kSection, "ChromaticAberration_Blue", BlueOn ? Blue : -1.0);
    // The threshold is held as a double but stored whole, so a fraction does not survive Save and
    // Load.
    ini.WriteInteger(kSection, "Denoising", DenoisingOn ? Round(Denoising) : -1);
    ini.WriteBool(kSection, "Keep_Settings", KeepSettings);
}

std::string FixedPoint(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    // "%f" puts in no thousands separators, so a comma here can only be the locale's decimal sign.
    for (char* c = text; *c != 0; ++c)
        if (*c == ',') *c = '.';
    return text;
}

std::string RawIsoText(int32_t iso) { return "ISO: " + std::to_string(iso); }

std::string RawExposureText(double fNumber, double exposureTime, double exposureBias) {
    return "FNr: " + FixedPoint(fNumber, 1) + " Exp. Time: " + FixedPoint(exposureTime, 3) + " sec." + " Exp. Bias: " +
           FixedPoint(exposureBias, 2);
}
