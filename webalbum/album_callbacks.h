// What the album generator asks of the window that runs it. Every member may be left empty:
// an empty question answers No, an empty abort never aborts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TWebAlbumCallbacks {
    std::function<bool(const std::string& question)> Confirm;  // Yes (true) or No
    std::function<void(const std::string& text)> Inform;
    std::function<void(const std::string& text)> ShowError;
    std::function<void(int32_t maximum)> ProgressRange;  // range 0..maximum, position 0
    std::function<void(int32_t position)> ProgressPosition;
    std::function<void()> ProcessMessages;
    std::function<bool()> AbortRequested;
    std::function<void()> ClearAbort;
    // Building starts (true) or ends (false): the wizard's buttons and the cursor follow it.
    std::function<void(bool building)> SetBuilding;
    // The folder tree of the first step, switched off during a generation.
    std::function<void(bool enabled)> SetFolderTreeEnabled;
    std::function<void(const std::string& fileName)> OpenStartPage;

    bool Ask(const std::string& q) const { return Confirm && Confirm(q); }
    void Pump() const {
        if (ProcessMessages) ProcessMessages();
    }
    bool Aborted() const { return AbortRequested && AbortRequested(); }
};
