/*
 * Takes the raw import choices through an INI file and back: Load supplies the defaults when
 * nothing is stored, Save writes the values or -1 for an unticked correction, and a second Load
 * turns these into ticks and numbers again. The texts for the shooting data are checked apart from
 * that, under a locale with a decimal comma.
 */
#include "io/editor/raw_import_settings.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "tests/editor_io/editor_io_test_util.h"
#include "tests/test_tools.h"

namespace {

TEST(RawImportSettings, FirstUseShowsItemOneWithEverythingUnticked) {
    TTestFolder folder;
    TIniFile ini(folder.File("zv.ini"));
    const TRawImportSettings s = TRawImportSettings::Load(ini);
    EXPECT_STREQ(TRawImportSettings::kHighlightItems[static_cast<size_t>(s.HighlightItem)], "1 - All HL to Solid White");
    EXPECT_FALSE(s.RedOn || s.BlueOn || s.DenoisingOn || s.KeepSettings);
    // The values have defaults even while their boxes are unticked.
    EXPECT_DOUBLE_EQ(s.Red, 0.999);
    EXPECT_DOUBLE_EQ(s.Denoising, 100);
}

TEST(RawImportSettings, SavedChoicesComeBackAndUntickedOnesStoreMinusOne) {
    TTestFolder folder;
    TIniFile ini(folder.File("zv.ini"));
    TRawImportSettings s;
    s.HighlightItem = 0;  // "0 - None"
    s.BlueOn = true;
    s.Blue = 1.001;
    s.Red = 1.0;  // not ticked: not stored
    s.DenoisingOn = true;
    s.Denoising = 250.6;
    s.KeepSettings = true;
    s.Save(ini);
    // The fallbacks passed to these reads differ from the expected values, so a key that was not
    // written fails the test.
    EXPECT_EQ(ini.ReadInteger("RawImport_General", "HighLightsRecovery", 99), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("RawImport_General", "ChromaticAberration_Red", 0), -1.0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("RawImport_General", "ChromaticAberration_Blue", 0), 1.001);
    // Denoising is stored as a whole number: 250.6 becomes 251, which is also what comes back
    // below.
    EXPECT_EQ(ini.ReadInteger("RawImport_General", "Denoising", 0), 251);
    EXPECT_TRUE(ini.ReadBool("RawImport_General", "Keep_Settings", false));

    const TRawImportSettings back = TRawImportSettings::Load(ini);
    EXPECT_EQ(back.HighlightItem, 0);
    EXPECT_FALSE(back.RedOn);
    EXPECT_TRUE(back.BlueOn);
    EXPECT_DOUBLE_EQ(back.Blue, 1.001);
    EXPECT_TRUE(back.DenoisingOn);
    EXPECT_DOUBLE_EQ(back.Denoising, 251);
    EXPECT_TRUE(back.KeepSettings);

    ini.WriteInteger("RawImport_General", "HighLightsRecovery", 40);  // past the list
    EXPECT_EQ(TRawImportSettings::Load(ini).HighlightItem, 10);
}

}  // namespace

namespace {

TEST(RawImportSettings, ShootingDataLabelsInAnyLocale) {
    // Must live to the end of the test, since the texts have to keep their decimal points under
    // it.
    const zt_test::TDecimalCommaLocale german;
    EXPECT_EQ(RawIsoText(200), "ISO: 200");
    EXPECT_EQ(RawExposureText(2.8, 1.0 / 125, -1.0 / 3), "FNr: 2.8 Exp. Time: 0.008 sec. Exp. Bias: -0.33");
}

}  // namespace
