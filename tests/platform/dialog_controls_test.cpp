// The image dialogs' shared controls, offscreen: what the user changes is reported, what
// code sets is not, and the slider's and combo box's own rules.
#include "platform/widgets/dialog_controls.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "zt_platform_widgets_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process, as the other tests of this program keep it: destroyed
    // among the other statics at exit it takes down input devices that have already gone.
    if (!qApp) new QApplication(argc, argv);
}

TEST(DialogControls, SliderRefusesOutOfRangePositionsAndKeepsItsPlaceAcrossRanges) {
    EnsureApp();
    TZvSlider slider;
    int32_t changes = 0;
    slider.OnChange = [&] { ++changes; };
    EXPECT_TRUE(slider.SetPosition(40));
    EXPECT_FALSE(slider.SetPosition(101));
    EXPECT_FALSE(slider.SetPosition(-1));
    EXPECT_EQ(slider.Position(), 40);
    slider.SetRange(-10, 60);
    EXPECT_EQ(slider.Position(), 40) << "inside the new range the position stays";
    slider.SetRange(-10, 10);
    EXPECT_EQ(slider.Position(), 10) << "outside it the position goes to the nearer end";
    slider.SetRange(20, 30);
    EXPECT_EQ(slider.Position(), 20);
    EXPECT_EQ(changes, 0) << "nothing set by code is reported";
    // A step by the user is.
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(slider.Position(), 21);
    EXPECT_EQ(changes, 1);
}

TEST(DialogControls, ComboBoxCountsNothingChosenAsItsFirstItem) {
    EnsureApp();
    TZvComboBox box;
    box.addItems({"Full", "Average", "Dissolve"});
    box.SetItemIndex(-1);
    int32_t changes = 0;
    box.OnChange = [&] { ++changes; };
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(box.EffectiveIndex(), 0);
    box.SetItemIndex(2);
    EXPECT_EQ(box.EffectiveIndex(), 2);
    EXPECT_EQ(changes, 0);
    box.setCurrentIndex(1);  // as a choice in the list does
    EXPECT_EQ(changes, 1);
    box.SetItemIndex(-1);
    box.resize(120, 24);
    EXPECT_FALSE(box.grab().isNull());  // painting the first item for -1 works offscreen
}

}  // namespace
