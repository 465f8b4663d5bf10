// The scanner's settings dialog, offscreen, on a scripted device and on SANE's test device.
// With ZT_SCREENSHOT_DIR set the dialog on the test device is saved there as
// scan_options_dialog.png for a person to look at.
#include "io/dialogs/scan_options_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "imaging/ie_bitmap.h"
#include "io/acquire/sane_device.h"
#include "io/acquire/scan_acquire.h"
#include "io/imvora_io.h"
#include "tests/acquire/fake_scanner.h"
#include "tests/acquire/sane_test_config.h"
#include "tests/io_dialogs/when_shown.h"
#include "tests/scoped_value.h"

namespace {

namespace fs = std::filesystem;

// A device with one option of each kind the dialog shows, and one it leaves out.
FakeScanner Device() {
    FakeScanner s;
    auto& mode = s.options["mode"];
    mode.info.IsString = true;
    mode.info.Strings = {"Lineart", "Gray", "Color"};
    mode.text = "Gray";
    auto& dpi = s.options["resolution"];
    dpi.info.Kind = TScanOptionInfo::Integer;
    dpi.info.Unit = TScanOptionInfo::Dpi;
    dpi.info.Numbers = {75, 150, 300};
    dpi.number = 150;
    auto& bright = s.options["brightness"];
    bright.info.Kind = TScanOptionInfo::Integer;
    bright.info.HasRange = true;
    bright.info.RangeMin = -100, bright.info.RangeMax = 100, bright.info.RangeStep = 1;
    auto& left = s.options["tl-x"];
    left.info.Kind = TScanOptionInfo::Fixed;
    left.info.Unit = TScanOptionInfo::Millimetre;
    left.info.HasRange = true;
    left.info.RangeMax = 200;
    auto& preview = s.options["preview"];
    preview.info.Kind = TScanOptionInfo::Boolean;
    auto& table = s.options["gamma-table"];
    table.info.Kind = TScanOptionInfo::Integer;
    table.info.Count = 256;
    auto& threshold = s.options["threshold"];
    threshold.info.Kind = TScanOptionInfo::Integer;
    threshold.info.Active = false;
    return s;
}

// A number control, whole or fixed-point as the device declares the option.
double SpinValue(QWidget* w) {
    if (auto* i = qobject_cast<QSpinBox*>(w)) return i->value();
    if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) return d->value();
    ADD_FAILURE() << "not a spin box";
    return -1;
}

void SetSpin(QWidget* w, double v) {
    if (auto* i = qobject_cast<QSpinBox*>(w)) i->setValue(static_cast<int>(v));
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) d->setValue(v);
    else ADD_FAILURE() << "not a spin box";
}

TEST(ScanOptionsDialog, EachKindOfOptionGetsItsControlAndCancelPutsEverythingBack) {
    FakeScanner s = Device();
    FakeDevice device(s);
    WhenShown<TIEScanOptionsForm>([](TIEScanOptionsForm& form) {
        EXPECT_EQ(form.windowTitle(), "Scanner settings");
        EXPECT_EQ(form.DeviceLabel->text(), "fake:0");
        auto* mode = qobject_cast<QComboBox*>(form.Control("mode"));
        auto* dpi = qobject_cast<QComboBox*>(form.Control("resolution"));
        auto* bright = qobject_cast<QSpinBox*>(form.Control("brightness"));
        auto* left = qobject_cast<QDoubleSpinBox*>(form.Control("tl-x"));
        auto* preview = qobject_cast<QCheckBox*>(form.Control("preview"));
        auto* threshold = form.Control("threshold");
        ASSERT_TRUE(mode && dpi && bright && left && preview && threshold);
        EXPECT_EQ(form.Control("gamma-table"), nullptr);
        EXPECT_EQ(mode->currentText(), "Gray");
        EXPECT_EQ(dpi->currentText(), "150 dpi");
        EXPECT_EQ(bright->minimum(), -100);
        EXPECT_EQ(left->maximum(), 200);
        EXPECT_FALSE(threshold->isEnabled());  // shown, but the device has it switched off
        // A range of whole numbers has a slider beside its spin box.
        EXPECT_EQ(form.findChildren<QSlider*>().size(), 1);
        mode->setCurrentIndex(2);
        emit mode->activated(2);
        dpi->setCurrentIndex(2);
        emit dpi->activated(2);
        bright->setValue(30);
        left->setValue(12.5);
        preview->setChecked(true);
        form.CancelButton->click();
    });
    EXPECT_FALSE(ShowScanOptions(device, "fake:0"));
    // Every change reached the device at once, and Cancel took each one back.
    EXPECT_EQ(s.log, (std::vector<std::string>{"mode=Color", "resolution=300", "brightness=30", "tl-x=12", "preview=1",
                                                "brightness=0", "mode=Gray", "preview=0", "resolution=150", "tl-x=0"}));

    s.log.clear();
    WhenShown<TIEScanOptionsForm>([](TIEScanOptionsForm& form) {
        qobject_cast<QSpinBox*>(form.Control("brightness"))->setValue(-40);
        form.ScanButton->click();
    });
    EXPECT_TRUE(ShowScanOptions(device, "fake:0"));
    EXPECT_EQ(s.options["brightness"].number, -40);
    EXPECT_EQ(s.log, (std::vector<std::string>{"brightness=-40"}));
}

class ScanOptionsOnTestDevice : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zt_sane_dialog_" + std::to_string(::getpid()));
        UseSaneTestBackendOnly(dir);
    }
    void TearDown() override { ForgetSaneTestConfig(dir); }
    fs::path dir;
};

TEST_F(ScanOptionsOnTestDevice, ListsTheDevicesOptionsAndFollowsTheirChanges) {
    TSaneBackend sane;
    std::unique_ptr<TScanDevice> device = sane.Open("test:0");
    ASSERT_NE(device, nullptr);
    std::string mode;
    ASSERT_TRUE(device->GetString("mode", mode));
    WhenShown<TIEScanOptionsForm>([&](TIEScanOptionsForm& form) {
        auto* modes = qobject_cast<QComboBox*>(form.Control("mode"));
        ASSERT_NE(modes, nullptr);
        EXPECT_GE(modes->findText("Color"), 0);
        EXPECT_GT(SpinValue(form.Control("resolution")), 0);
        EXPECT_GT(SpinValue(form.Control("br-x")), 0);
        // The test device's three-pass switch works in Color mode only: the dialog follows.
        QWidget* threePass = form.Control("three-pass");
        ASSERT_NE(threePass, nullptr);
        EXPECT_FALSE(threePass->isEnabled());
        modes->setCurrentIndex(modes->findText("Color"));
        emit modes->activated(modes->currentIndex());
        threePass = form.Control("three-pass");
        ASSERT_NE(threePass, nullptr);
        EXPECT_TRUE(threePass->isEnabled());
        if (const char* out = std::getenv("ZT_SCREENSHOT_DIR"))
            form.grab().save(QString::fromStdString(std::string(out) + "/scan_options_dialog.png"));
        form.CancelButton->click();
    });
    EXPECT_FALSE(ShowScanOptions(*device, "test:0"));
    std::string after;
    ASSERT_TRUE(device->GetString("mode", after));
    EXPECT_EQ(after, mode);
    device.reset();
}

// The whole way on the test device: the dialog comes up before the scan, and what it sets is
// what the picture is scanned with.
TEST_F(ScanOptionsOnTestDevice, AcquireScansWithWhatTheDialogSet) {
    TSaneBackend sane;
    TScannerAcquire layer(&sane);
    layer.ChooseSource = [](const std::vector<std::string>&) { return std::string("test:0"); };
    layer.SourceDialog = ShowScanOptions;
    SetAcquireSource(&layer);
    const zt_test::TOnExit noSource([&layer] {
        layer.TWainParams.FreeResources();
        SetAcquireSource(nullptr);
    });
    TImvoraIO io;
    io.IEBitmap()->Allocate(3, 3, ie24RGB);
    ASSERT_TRUE(io.SelectAcquireSource(0));
    layer.TWainParams.GetXResolution().SetCurrentValue(25);
    layer.TWainParams.GetYResolution().SetCurrentValue(25);

    WhenShown<TIEScanOptionsForm>([](TIEScanOptionsForm& form) { form.CancelButton->click(); });
    EXPECT_FALSE(io.Acquire(0));
    EXPECT_EQ(io.IEBitmap()->Width(), 3);

    WhenShown<TIEScanOptionsForm>([](TIEScanOptionsForm& form) {
        EXPECT_EQ(SpinValue(form.Control("resolution")), 25);  // the caller's setting is where it starts
        SetSpin(form.Control("resolution"), 50);
        form.ScanButton->click();
    });
    EXPECT_TRUE(io.Acquire(0));
    EXPECT_EQ(io.Params().DPIX(), 50);
}

}  // namespace
