#include "editing/window/tool_engines_clone.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "editing/clone_source.h"
#include "editing/document.h"
#include "editing/history_source.h"
#include "editing/tools_settings.h"
#include "editing/undo_ring.h"
#include "editing/window/clone_source_form.h"
#include "editing/window/tool_engines.h"
#include "editing/window/tools_window.h"
#include "shell/dialog_factory.h"
#include "shell/floating_windows.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/tools_area.h"
#include "shell/floating_area.h"
#include "shell/output_area.h"

namespace {

// The open window, made through the factory when there is none.
TForm8* CloneSourceWindow() {
    TMainWindowHub* main = MainWindowHub();
    if (Form8 || !main) return Form8;
    auto* form = dynamic_cast<TForm8*>(main->CommandsArea().GetDialogForm(nullptr, "TForm8"));
    // The factory's stand-in (no creator installed) is not a clone window: nothing to show.
    if (!form) return nullptr;
    return form;
}

}  // namespace

void InstallCloneSourceWindow(TMainWindowHub& window) {
    SetDialogCreator("TForm8", [](QWidget* parent) -> TCallbackDialog* {
        auto* owner = dynamic_cast<TMainWindowHub*>(parent);
        if (!owner) return nullptr;
        return new TForm8([owner]() -> const TBitmap& { return owner->OutputArea().PictureForOutput(); },
                          owner->Form());
    });
    // Closing frees the window at once: nothing of it may outlive the tool change (the
    // choice of another tool never runs from inside the window).
    window.ToolsArea().CloseCloneSourceWindow = [] {
        if (!Form8) return;
        TForm8* form = Form8;
        form->close();
        delete form;
    };
}

void ShowCloneSourceWindow() {
    TForm8* form = CloneSourceWindow();
    if (!form) return;
    if (form->isMinimized())
        form->showNormal();
    else
        form->show();
}

void HideCloneSourceWindow() {
    if (Form8) Form8->hide();
}

std::optional<TColor> CloneSourceTint() {
    if (!Form8 || Form8->ComboBox3->currentIndex() <= 0) return std::nullopt;
    return Form8->Engine().Color;
}

void PrepareSource(bool takeCurrentPicture, bool store) {
    if (TForm8* form = CloneSourceWindow()) form->PrepareSource(takeCurrentPicture, store);
}

void ShowClonePoints() {
    if (Form8) Form8->ShowPoints();
}

namespace {

// The Tools window's history slider shows ToolsSettings' value, without a change event.
void ShowHistorySlider() {
    TMainWindowHub* main = MainWindowHub();
    if (!main) return;
    auto* tools = qobject_cast<TRollUp*>(main->FloatingArea().FloatingWindow(TFloatingWindowKind::Tools).data());
    if (!tools) return;
    const TSliderValue& value = ToolsSettings.HistoryUndo;
    const QSignalBlocker quiet(tools->Slider_TabHistory);
    tools->Slider_TabHistory->setRange(value.Min, std::max(value.Min, value.Max));
    tools->Slider_TabHistory->setPageStep(std::max(1, value.Max - value.Min));
    tools->Slider_TabHistory->setValue(value.Position);
    tools->Slider_TabHistory->setToolTip(QString::number(value.Position));
}

}  // namespace

void ShowHistorySliderInToolsWindow(int32_t maximum, int32_t position) {
    TSliderValue& slider = ToolsSettings.HistoryUndo;
    slider.SetMax(std::max(slider.Min, maximum));
    slider.SetPosition(position);
    ShowHistorySlider();
}

void LowerHistorySliderMaximum(int32_t undoBufferSize) {
    TSliderValue& slider = ToolsSettings.HistoryUndo;
    slider.SetMax(std::max(slider.Min, std::min(slider.Max, undoBufferSize - 1)));
    ShowHistorySlider();
}

void PrepareHistorySource() {
    TSliderValue& slider = ToolsSettings.HistoryUndo;
    const int32_t start = slider.Position + 1;
    const int32_t slot = FindHistorySlot(start, slider.Max, CurrentLayer, [](int32_t s) { return UndoSlots[s].Layer; });
    if (slot != start) {
        // The slider shows the step that is painted from.
        slider.SetPosition(slot - 1);
        ShowHistorySlider();
    }
    LoadHistorySource(BrushSourceBitmap, slot);
}
