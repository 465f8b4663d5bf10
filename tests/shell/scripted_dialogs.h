// Installs the scripted dialog seam for one test: every dialog is recorded, answers come
// from the script, and a dialog without an answer fails the test instead of waiting.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/scripted_ui.h"

class TScriptedDialogs {
public:
    TScriptedDialogs() {
        auto ui = std::make_unique<TScriptedUserInterface>();
        fUi = ui.get();
        fUi->OnUnscripted = [](const std::string& description) { ADD_FAILURE() << "unexpected dialog: " << description; };
        fSaved = SetUserInterface(std::move(ui));
    }
    ~TScriptedDialogs() { SetUserInterface(std::move(fSaved)); }
    TScriptedUserInterface& operator*() const { return *fUi; }
    TScriptedUserInterface* operator->() const { return fUi; }

private:
    TScriptedUserInterface* fUi;
    std::unique_ptr<TUserInterface> fSaved;
};
