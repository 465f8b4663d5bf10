/*
 * Checks how TIETWainParams turns a scanner's options into capability lists and sends the caller's
 * changes back. Each test puts a FakeScanner behind a FakeBackend and gives that backend to the
 * params object, so the scanner supplies the values read and records those written. Reading is
 * checked through the lists and the Caps fields, writing through the name=value entries in the
 * scanner's log.
 */
#include "io/acquire/scanner_params.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/acquire/fake_scanner.h"

namespace {

FakeOption Number(double v, TScanOptionInfo::TUnit unit, double lo, double hi, double step) {
    FakeOption o;
    o.info.Unit = unit;
    o.info.HasRange = true;
    o.info.RangeMin = lo, o.info.RangeMax = hi, o.info.RangeStep = step;
    o.number = v;
    return o;
}

FakeOption Strings(std::vector<std::string> list, std::string current) {
    FakeOption o;
    o.info.IsString = true;
    o.info.Strings = std::move(list);
    o.text = std::move(current);
    return o;
}

// Starts on the flatbed with the frame covering the full 215.9 by 297 mm area. The tests build on
// these starting values, so a change here shifts their expected numbers.
FakeScanner FlatbedWithFeeder() {
    FakeScanner s;
    s.options["resolution"] = Number(150, TScanOptionInfo::Dpi, 50, 600, 1);
    s.options["mode"] = Strings({"Lineart", "Gray", "Color"}, "Gray");
    FakeOption depth;
    depth.info.Numbers = {1, 8, 16};
    depth.number = 8;
    s.options["depth"] = depth;
    s.options["brightness"] = Number(0, TScanOptionInfo::Percent, -100, 100, 1);
    s.options["tl-x"] = Number(0, TScanOptionInfo::Millimetre, 0, 215.9, 0);
    s.options["tl-y"] = Number(0, TScanOptionInfo::Millimetre, 0, 297, 0);
    s.options["br-x"] = Number(215.9, TScanOptionInfo::Millimetre, 0, 215.9, 0);
    s.options["br-y"] = Number(297, TScanOptionInfo::Millimetre, 0, 297, 0);
    s.options["source"] = Strings({"Flatbed", "ADF Front", "ADF Duplex"}, "Flatbed");
    return s;
}

// Matches a whole entry, so resolution=30 would not be found in resolution=300; the position in
// the log is not checked.
bool Logged(const FakeScanner& s, const std::string& entry) {
    return std::find(s.log.begin(), s.log.end(), entry) != s.log.end();
}

}  // namespace

TEST(ScannerParams, ReadsTheDeviceOptionsIntoTheLists) {
    FakeScanner s = FlatbedWithFeeder();
    FakeBackend backend(s);
    TIETWainParams params(&backend);
    TIEDoubleList& x = params.GetXResolution();
    EXPECT_TRUE(params.CapsValid);
    EXPECT_EQ(x.RangeMin, 50);
    EXPECT_EQ(x.RangeMax, 600);
    EXPECT_EQ(x.CurrentValue, 150);
    // The device has a single resolution option, and its 150 must show up for both axes.
    EXPECT_EQ(params.Caps.YResolution.CurrentValue, 150);
    const TIEIntegerList& mode = params.GetPixelType();
    ASSERT_EQ(mode.Count, 3);
    EXPECT_EQ(mode.GetValue(2), 2);
    // Modes become numbers: Gray, the current one, reads as 1, and the third entry holds 2.
    EXPECT_EQ(mode.CurrentValue, 1);
    EXPECT_EQ(params.GetBitDepth().Count, 3);
    EXPECT_EQ(params.GetBitDepth().GetValue(2), 16);
    EXPECT_EQ(params.GetBrightness().RangeMin, -100);
    EXPECT_EQ(params.GetContrast().Count, 0);  // the device has none: the default stays
    // The device gives millimetres and Caps holds inches: 215.9 / 25.4 = 8.5.
    EXPECT_DOUBLE_EQ(params.Caps.PhysicalWidth, 8.5);
    EXPECT_DOUBLE_EQ(params.Caps.PhysicalHeight, 297 / 25.4);
    EXPECT_TRUE(params.Caps.DuplexSupported);
    EXPECT_FALSE(params.Caps.FeederEnabled);
    // Filling the lists must not look like a caller's change, or a later update would send values
    // nobody set.
    for (TIEList* l : params.Caps.Lists()) EXPECT_EQ(l->Changed, 0);
    EXPECT_TRUE(s.log.empty());
}

TEST(ScannerParams, UpdateSendsWhatTheCallerChangedAndKeepsItsChangeBits) {
    FakeScanner s = FlatbedWithFeeder();
    FakeBackend backend(s);
    TIETWainParams params(&backend);
    params.GetXResolution().SetCurrentValue(300);
    params.GetYResolution().SetCurrentValue(300);
    params.Caps.PixelType.SetCurrentValue(7);  // beyond RGB: asks for colour
    params.Caps.FeederEnabled = true;
    params.Caps.DuplexEnabled = true;
    params.Caps.UseAcquireFrame = true;
    params.Caps.AcquireFrame[0] = 1, params.Caps.AcquireFrame[1] = 1;
    params.Caps.AcquireFrame[2] = 2, params.Caps.AcquireFrame[3] = 3;
    ASSERT_TRUE(params.UpdateCapabilities());
    EXPECT_TRUE(Logged(s, "resolution=300"));
    EXPECT_TRUE(Logged(s, "mode=Color"));
    EXPECT_TRUE(Logged(s, "source=ADF Duplex"));
    // Frame sides are set in inches: 1 inch is 25.4 mm, which the log shows as 25.
    EXPECT_TRUE(Logged(s, "tl-x=25"));
    EXPECT_TRUE(Logged(s, "br-y=76"));  // 3 inches in millimetres
    EXPECT_FALSE(Logged(s, "depth=0"));  // unchanged lists are not sent
    EXPECT_EQ(params.Caps.XResolution.CurrentValue, 300);
    EXPECT_EQ(params.Caps.XResolution.Changed, TIEList::ChangedCurrent);
    // The update keeps the change bit but not the number asked for: 7 has become 2, the value that
    // the device's Color mode reads as.
    EXPECT_EQ(params.Caps.PixelType.CurrentValue, 2);
    EXPECT_TRUE(params.Caps.FeederEnabled);
    EXPECT_TRUE(params.Caps.DuplexEnabled);
    EXPECT_DOUBLE_EQ(params.GetAcquireFrameSide(3), 3);
    EXPECT_EQ(params.GetAcquireFrameSide(4), 0);
}

TEST(ScannerParams, SelectsSourcesByTheBeginningOfTheirName) {
    FakeScanner s = FlatbedWithFeeder();
    FakeBackend backend(s, {"scanjet:1", "Scanner:2", "scan"});
    TIETWainParams params(&backend);
    // Case is ignored: SCANN fits Scanner:2 but not scanjet:1, whose fifth letter differs.
    EXPECT_TRUE(params.SelectSourceByName("SCANN"));
    EXPECT_EQ(params.SourceIndex, 1);
    EXPECT_TRUE(params.SelectSourceByName("scan"));
    EXPECT_EQ(params.SourceIndex, 0);  // the first one that begins so, not the exact one
    params.SetSourceIndex(2);
    EXPECT_FALSE(params.SelectSourceByName(""));  // a cancelled choice keeps the selection
    EXPECT_EQ(params.SourceIndex, 2);
    EXPECT_FALSE(params.SelectSourceByName("flatbed"));
    EXPECT_EQ(params.GetSourceName(2), "scan");
    EXPECT_EQ(params.GetSourceName(3), "");
}

TEST(ScannerParams, WithoutDevicesTheListsStayEmptyAndValid) {
    FakeScanner s;
    FakeBackend backend(s, {});
    TIETWainParams params(&backend);
    EXPECT_EQ(params.GetXResolution().Count, 0);
    EXPECT_TRUE(params.CapsValid);
    EXPECT_TRUE(params.SourceListValid);
    EXPECT_DOUBLE_EQ(params.Caps.Gamma, 2.2);
    params.ResetToDefaults();
    // The reset drops both valid flags, which were still set just before it.
    EXPECT_FALSE(params.CapsValid);
    EXPECT_FALSE(params.SourceListValid);
}
