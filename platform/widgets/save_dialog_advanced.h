// The "Advanced.." button of the save dialogs shown with Qt: while a handler is set, a save
// dialog offers it, and a press hands the handler the name in the dialog as a full path,
// with the extension of the chosen file type when the name has none. The caller sets it
// around the one dialog it serves (TSaveDialogAdvanced does both).
#pragma once

#include <functional>
#include <string>

using TSaveDialogAdvancedHandler = std::function<void(const std::string& fileName)>;

void SetSaveDialogAdvanced(TSaveDialogAdvancedHandler handler);

// Sets the handler for its lifetime.
class TSaveDialogAdvanced {
public:
    explicit TSaveDialogAdvanced(TSaveDialogAdvancedHandler handler) { SetSaveDialogAdvanced(std::move(handler)); }
    ~TSaveDialogAdvanced() { SetSaveDialogAdvanced(nullptr); }
    TSaveDialogAdvanced(const TSaveDialogAdvanced&) = delete;
    TSaveDialogAdvanced& operator=(const TSaveDialogAdvanced&) = delete;
};
