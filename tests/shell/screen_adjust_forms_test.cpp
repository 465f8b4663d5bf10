// Forms painted in the interface colour, and the canvas background by the colour mode.
#include "shell/screen_adjust_forms.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "scripted_dialogs.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "shell/canvas_view.h"
#include "shell/program_start.h"
#include "shell/services/app_paths.h"
#include "shell/single_instance.h"
#include "user_folders.h"

namespace {

// Drives the interface colour and checks what gets painted with it. The first test builds a small
// form by hand, gives it to AdjustFormToScreen and reads the colours back from the widgets'
// palettes; the second starts the main window and calls ApplyCanvasBackground after each change of
// SkinColorMode. The colour is global, so it is set before the call that uses it and put back to
// (192, 192, 192) at the end of both tests.
TEST(InterfaceColourForms, EditFieldsAndPanelsTakeTheColourAndSlidersADarkerShade) {
    TTestUserFolders folders;
    SetInterfaceColor(RGB(0, 0, 255));  // lightened to (180, 180, 255)
    QDialog form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit(&form);
    auto* slider = new QSlider(Qt::Horizontal, &form);
    // Set before the form is adjusted, so that the tooltip checked below has a value other than
    // the slider's initial 0 to show.
    slider->setValue(37);
    layout->addWidget(edit);
    layout->addWidget(slider);
    AdjustFormToScreen(&form, 800, 600, false, true, false);
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(180, 180, 255));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(180, 180, 255));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0, 0, 0));
    EXPECT_EQ(slider->palette().color(QPalette::Button), QColor(126, 126, 178));  // 0.7 x, halves to even
    EXPECT_EQ(slider->toolTip().toStdString(), "37");
    EXPECT_EQ(InterfaceFontSize, 8);  // the offscreen screen is 800 x 600
    SetInterfaceColor(RGB(192, 192, 192));
}

TEST(InterfaceColourForms, TheCanvasFollowsTheColourMode) {
    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    OtherInstanceRunning = false;
    MainWindowReady = AppShutDown = false;
    InitAppPaths();
    TFormMain_Zarvo window;
    StartMainWindow(window);
    SetInterfaceColor(RGB(200, 200, 200));
    // Read after the new interface colour is set, so the comparison in mode 7 covers only what
    // ApplyCanvasBackground does.
    const TColor before = window.CanvasView().CanvasColor;
    SkinColorMode = 7;
    window.CanvasView().ApplyCanvasBackground();
    EXPECT_EQ(window.CanvasView().CanvasColor, before);
    SkinColorMode = 2;
    window.CanvasView().ApplyCanvasBackground();
    EXPECT_EQ(window.CanvasView().CanvasColor, RGB(60, 60, 60));
    SkinColorMode = 1;
    window.CanvasView().ApplyCanvasBackground();
    EXPECT_EQ(window.CanvasView().CanvasColor, RGB(120, 120, 120));
    SkinColorMode = 0;
    window.CanvasView().ApplyCanvasBackground();
    EXPECT_EQ(window.CanvasView().CanvasColor, RGB(200, 200, 200));
    window.ShutDownEditor();
    SetInterfaceColor(RGB(192, 192, 192));
}

}  // namespace
