// "Print Options": its settings with their defaults and ranges, kept after "Print" and
// "Cancel" alike, the page count prepared again only when the grid or the pick changes,
// and the unit that changes how the same numbers are read.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QSpinBox>
#include <cmath>
#include <memory>

#include "commands/print_options.h"
#include "commands/window/filter_dialog.h"
#include "commands/window/print_options_form.h"
#include "scripted_dialogs.h"
#include "shell/services/settings_store.h"
#include "user_folders.h"
#include "window_snapshot.h"

namespace {

// Stands in for the contact sheet printer so that the form can be tested without printing. It
// counts the calls of PreparePages and keeps the scope and mode of the latest one, which lets a
// test tell a new preparation from a change that left the pages alone. PageCount stays 0 until the
// first preparation.
class TFakePrintProcessor : public TContactSheetPrinter {
public:
    void PreparePages(int32_t rows, int32_t columns, uint8_t scope, int32_t mode) override {
        ++Prepared;
        LastScope = scope;
        LastMode = mode;
        // Division rounded up, so a partly filled last page counts: 100 pictures on 8 by 6 give
        // (100 + 47) / 48 = 3. Neither rows nor columns may be 0.
        Pages = (Pictures + rows * columns - 1) / (rows * columns);
    }
    int32_t PageCount() const override { return Pages; }
    bool PrintPages(double, double) override { return true; }
    void Abort() override {}
    int32_t Pictures = 100, Pages = 0, Prepared = 0, LastMode = 0;
    // Starts at a value no check expects, so a scope of 1 can only come from a call.
    uint8_t LastScope = 9;
};

TEST(PrintOptions, LengthsConvertBetweenMillimetresCentimetresAndInches) {
    struct TCase {
        uint8_t from, to;
        double in, out;
    };
    // The last case has a unit code outside the three named ones: its length is taken as
    // millimetres already, so 4 stays 4.
    for (const TCase& c : {TCase{kUnitMm, kUnitMm, 7, 7}, TCase{kUnitCm, kUnitMm, 2.5, 25},
                           TCase{kUnitInch, kUnitMm, 1, 25.4}, TCase{kUnitMm, kUnitCm, 25, 2.5},
                           TCase{kUnitInch, kUnitCm, 2, 5.08}, TCase{kUnitMm, kUnitInch, 25.4, 1},
                           TCase{kUnitCm, kUnitInch, 2.54, 1}, TCase{3, kUnitMm, 4, 4}})
        EXPECT_NEAR(ConvertLength(c.from, c.to, c.in), c.out, 1e-12) << int(c.from) << "->" << int(c.to);
}

// The fresh user folders come before LoadSettings, which therefore finds nothing stored and gives
// the defaults. 20.5 / 2.54 is about 8.071 and 29 / 2.54 about 11.417, hence the tolerance of
// 0.005.
TEST(PrintOptions, AFreshInstallationPrints20Point5By29Centimetres) {
    TTestUserFolders folders;
    TPrintOptions options;
    options.LoadSettings();
    EXPECT_EQ(options.UnitLength, kUnitCm);
    EXPECT_NEAR(options.PrintWidthInches, 8.07, 0.005);
    EXPECT_NEAR(options.PrintHeightInches, 11.42, 0.005);
    EXPECT_EQ(options.NRows, 8);
    EXPECT_EQ(options.NCols, 6);
    EXPECT_EQ(options.Dpi, 200);
    EXPECT_EQ(options.CaptionOptions(), 1u);
    // The size flag lands in byte 2, so together with the name and the shadow the value is
    // 0x01010001.
    options.ShowSize = options.DropShadows = 1;
    EXPECT_EQ(options.CaptionOptions(), 0x01010001u) << "byte 0 the name, byte 3 the shadow";
}

// Two rules are checked: a number out of range moves to the nearest limit (DPI 75 to 76, 401 to
// 400), while an unknown choice falls back to its default (pick 7 to 0, unit 3 to centimetres).
TEST(PrintOptions, StoredValuesAreBroughtIntoTheControlsRanges) {
    TTestUserFolders folders;
    const char* s = kPrintOptionsSection;
    RegWriteInteger(s, "PickMode", 7);
    RegWriteFloat(s, "Print_Width", 0);
    RegWriteFloat(s, "Print_Height", 100.01);
    RegWriteInteger(s, "DPI", 75);
    RegWriteInteger(s, "Unit_Length", 3);
    RegWriteInteger(s, "NRows", 0);
    RegWriteInteger(s, "NCols", 51);
    TPrintOptions options;
    options.LoadSettings();
    EXPECT_EQ(options.PickMode, 0);
    EXPECT_EQ(options.PrintWidth, 0.01);
    EXPECT_EQ(options.PrintHeight, 100);
    EXPECT_EQ(options.Dpi, 76);
    EXPECT_EQ(options.UnitLength, kUnitCm);
    EXPECT_EQ(options.NRows, 1);
    EXPECT_EQ(options.NCols, 50);
    RegWriteInteger(s, "PickMode", 2);
    RegWriteInteger(s, "DPI", 401);
    options.LoadSettings();
    EXPECT_EQ(options.PickMode, 2);
    EXPECT_EQ(options.Dpi, 400);
}

TEST(PrintOptions, PagesArePreparedAgainOnlyForTheGridOrThePick) {
    TTestUserFolders folders;
    TFakePrintProcessor processor;
    // Declared after the processor, so the form is destroyed first and its pointer to the
    // processor stays valid throughout.
    auto form = std::make_unique<TSI_PrintPrev_DLG_form>();
    form->SetBrowser(&processor);
    EXPECT_EQ(processor.Prepared, 1);
    EXPECT_EQ(processor.LastMode, 2);
    EXPECT_EQ(form->Label_Pages->text().toStdString(), "Total N\u00b0 of Pages: 3");
    form->CheckBox_ShowDate->setChecked(true);
    form->Edit_Width->setValue(12);
    EXPECT_EQ(processor.Prepared, 1) << "a caption or size change prepares nothing";
    EXPECT_EQ(form->ShowDate, 1);
    // 10 rows of 6 hold 60 pictures, so 100 pictures need 2 pages.
    form->UpDown_Rows->setValue(10);
    EXPECT_EQ(processor.Prepared, 2);
    EXPECT_EQ(form->Label_Pages->text().toStdString(), "Total N\u00b0 of Pages: 2");
    form->ComboBox_PickMode->setCurrentIndex(1);
    // A lower bound, as the test leaves open how many preparations one change of the pick causes.
    EXPECT_GE(processor.Prepared, 3);
    EXPECT_EQ(processor.LastScope, 1);

    // A unit change keeps the numbers, read in the new unit.
    form->Radiogroup_UnitLength->SetItemIndex(kUnitInch);
    form->ObserveSettings();
    EXPECT_EQ(form->PrintWidth, 12);
    // The 12 was entered as centimetres, about 4.72 inches; read in the new unit it is 12 inches.
    EXPECT_EQ(form->PrintWidthInches, 12);
    EXPECT_NEAR(form->PrintHeightInches, 29, 1e-12);

    form->HideDpi();
    EXPECT_TRUE(form->Panel_DPI->isHidden());
    EXPECT_EQ(form->Panel_PrintSize->x(), (form->width() - form->Panel_PrintSize->width()) / 2);
    const std::string review = ZT_REVIEW_DIR;
    EXPECT_FALSE(SaveWindowPng(*form, review + "/print_options.png").isNull());
}

TEST(PrintOptions, CancelStoresTheSettingsToo) {
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    {
        auto form = std::make_unique<TSI_PrintPrev_DLG_form>();
        form->UpDown_Cols->setValue(4);
        // The answer has to be queued before Execute, which takes it instead of waiting for a
        // user.
        dialogs->CancelQuery();
        EXPECT_FALSE(form->Execute());
        EXPECT_EQ(dialogs->Shown().back().Text, "TSI_PrintPrev_DLG_form");
    }
    // The form is already destroyed here and the fallback is 0, so a 4 can only come from the
    // stored settings.
    EXPECT_EQ(RegReadInteger(kPrintOptionsSection, "NCols", 0), 4);
    {
        auto form = std::make_unique<TSI_PrintPrev_DLG_form>();
        EXPECT_EQ(form->UpDown_Cols->value(), 4);
        // "Print" with 3 rows in inches.
        dialogs->AnswerValues({20.5, 29, 2, 3, 4, 1, 0, 1, 0});
        ASSERT_TRUE(form->Execute());
        EXPECT_EQ(form->NRows, 3);
        // Unit 2 is inches, so the width of 20.5 passes through unconverted.
        EXPECT_EQ(form->PrintWidthInches, 20.5);
        EXPECT_EQ(form->ShowSize, 1);
    }
    EXPECT_EQ(RegReadInteger(kPrintOptionsSection, "NRows", 0), 3);
    EXPECT_EQ(RegReadInteger(kPrintOptionsSection, "Unit_Length", 0), 2);
    EXPECT_TRUE(RegReadBool(kPrintOptionsSection, "PO_ShowSize", false));
}

}  // namespace
