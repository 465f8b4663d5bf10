/*
 * Keeps the contact-sheet choices between runs and turns them into the values the print processor
 * takes. LoadSettings reads the stored values over the current fields and ends in UpdateInches,
 * which fills the inch sizes through ConvertLength. SaveSettings writes the same keys back. Code
 * that changes the width, height or unit must call UpdateInches again, or the inch sizes go stale.
 */
#include "commands/print_options.h"

#include <algorithm>
#include <cmath>

#include "shell/services/settings_store.h"

const char kPrintOptionsSection[] = "TSI_PrintPrev_DLG_form";

// Centimetres are the middle step between the other two: 254 mm to inches is 254 * 0.1 / 2.54 =
// 10.
double ConvertLength(uint8_t from, uint8_t to, double value) {
    if (from == to || from > kUnitInch || to > kUnitInch) return value;
    switch (to) {
    case kUnitMm: return from == kUnitCm ? value * 10 : value * 10 * 2.54;
    case kUnitCm: return from == kUnitMm ? value * 0.1 : value * 2.54;
    default: return from == kUnitMm ? value * 0.1 / 2.54 : value / 2.54;
    }
}

namespace {

// The finite test is needed because clamping alone would let NaN through.
double ClampSize(double v) { return std::isfinite(v) ? std::clamp(v, 0.01, 100.0) : 0.01; }

}  // namespace

void TPrintOptions::LoadSettings() {
    const char* s = kPrintOptionsSection;
    const int32_t pick = RegReadInteger(s, "PickMode", PickMode);
    // A stored mode or unit out of range is dropped, not clamped, so the field keeps its earlier
    // value.
    if (pick >= 0 && pick <= 2) PickMode = static_cast<uint8_t>(pick);
    PrintWidth = ClampSize(RegReadFloat(s, "Print_Width", PrintWidth));
    PrintHeight = ClampSize(RegReadFloat(s, "Print_Height", PrintHeight));
    Dpi = std::clamp(RegReadInteger(s, "DPI", Dpi), 76, 400);
    const int32_t unit = RegReadInteger(s, "Unit_Length", UnitLength);
    if (unit >= kUnitMm && unit <= kUnitInch) UnitLength = static_cast<uint8_t>(unit);
    NRows = std::clamp(RegReadInteger(s, "NRows", NRows), 1, 50);
    NCols = std::clamp(RegReadInteger(s, "NCols", NCols), 1, 50);
    ShowName = RegReadBool(s, "PO_ShowName", ShowName);
    ShowDate = RegReadBool(s, "PO_ShowDate", ShowDate);
    ShowSize = RegReadBool(s, "PO_ShowSize", ShowSize);
    DropShadows = RegReadBool(s, "PO_DropShadows", DropShadows);
    // Has to come last, as it reads the sizes and the unit loaded above.
    UpdateInches();
}

void TPrintOptions::SaveSettings() const {
    const char* s = kPrintOptionsSection;
    RegWriteInteger(s, "PickMode", PickMode);
    RegWriteFloat(s, "Print_Width", PrintWidth);
    RegWriteFloat(s, "Print_Height", PrintHeight);
    RegWriteInteger(s, "DPI", Dpi);
    RegWriteInteger(s, "Unit_Length", UnitLength);
    RegWriteInteger(s, "NRows", NRows);
    RegWriteInteger(s, "NCols", NCols);
    RegWriteBool(s, "PO_ShowName", ShowName);
    RegWriteBool(s, "PO_ShowDate", ShowDate);
    RegWriteBool(s, "PO_ShowSize", ShowSize);
    RegWriteBool(s, "PO_DropShadows", DropShadows);
}

void TPrintOptions::UpdateInches() {
    PrintWidthInches = ConvertLength(UnitLength, kUnitInch, PrintWidth);
    PrintHeightInches = ConvertLength(UnitLength, kUnitInch, PrintHeight);
}

// Comparing with 0 cuts each flag to one bit, so a flag of 2 can't spill; name and size alone give
// 0x00010001.
uint32_t TPrintOptions::CaptionOptions() const {
    return uint32_t(ShowName != 0) | uint32_t(ShowDate != 0) << 8 | uint32_t(ShowSize != 0) << 16 |
           uint32_t(DropShadows != 0) << 24;
}
