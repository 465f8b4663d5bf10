// The settings of contact-sheet printing ("Print Options") without a window: which
// pictures, the printed area in a unit, the grid of a page and the captions, kept in the
// user's settings under the dialog's name; and the print processor of the thumbnail
// browser that makes the pages.
#pragma once

#include <cstdint>
#include <functional>

// Units of length: 0 mm, 1 cm, 2 inches.
enum : uint8_t { kUnitMm = 0, kUnitCm = 1, kUnitInch = 2 };

// value in from expressed in to; units out of range convert nothing.
double ConvertLength(uint8_t from, uint8_t to, double value);

// What prints the pages of picture files: the thumbnail browser's print processor.
class TContactSheetPrinter {
public:
    virtual ~TContactSheetPrinter() = default;
    // scope: 0 all pictures shown, 1 the selected ones, 2 the checked ones.
    virtual void PreparePages(int32_t rows, int32_t columns, uint8_t scope, int32_t mode) = 0;
    virtual int32_t PageCount() const = 0;
    // The prepared pages, each printed over widthInches x heightInches. False when stopped
    // or failed.
    virtual bool PrintPages(double widthInches, double heightInches) = 0;
    virtual void Abort() = 0;
    // The four caption options, byte 0 first: name, date, size, drop shadow.
    uint32_t CaptionOptions = 0;
    std::function<void(int32_t percent)> OnProgress;
};

struct TPrintOptions {
    double PrintWidth = 20.5, PrintHeight = 29.0;
    double PrintWidthInches = 0, PrintHeightInches = 0;
    int32_t Dpi = 200;
    uint8_t UnitLength = kUnitCm;
    uint8_t ShowName = 1, ShowDate = 0, ShowSize = 0, DropShadows = 0;
    int32_t NRows = 8, NCols = 6;
    int32_t PageCount = 0;
    uint8_t PickMode = 0;

    // The settings of section "TSI_PrintPrev_DLG_form", each read with the field as its
    // default; values outside the controls' ranges are brought into them.
    void LoadSettings();
    void SaveSettings() const;
    // The inch sizes from the sizes in the unit.
    void UpdateInches();
    // The caption options as the print processor takes them.
    uint32_t CaptionOptions() const;
};

extern const char kPrintOptionsSection[];
