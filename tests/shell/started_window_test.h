// The fixture of window tests that work on pictures in the started window: a private home,
// scripted dialogs, the window started as the program starts it and a pictures folder. The
// tear-down waits for the undo writers before the window shuts down.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <memory>
#include <string>

#include "editing/undo_ring.h"
#include "scripted_dialogs.h"
#include "started_window.h"
#include "user_folders.h"

class TStartedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = StartTestWindow();
        pictures = folders.Root() + "pictures/";
        std::filesystem::create_directories(pictures);
    }
    void TearDown() override {
        WaitForUndoSaves();
        StopTestWindow(window);
    }
    // The window's menu item or tool-bar action of that object name.
    QAction* Item(const char* name) {
        auto* action = window->findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    TTestUserFolders folders;
    TScriptedDialogs dialogs;
    std::unique_ptr<TFormMain_Zarvo> window;
    std::string pictures;
};
