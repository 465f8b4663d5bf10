// The Batch menu and the batch tool bar. The run itself belongs to the batch processor above
// the editor; the program's start-up hands its commands over, and every item stays disabled
// until it has.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>

#include "shell/canvas_image.h"
#include "shell/editor_state.h"
#include "editing/window/tools_area.h"
#include "shell/batch_menu_area.h"
#include "shell/canvas_view.h"
#include "shell/projects_area.h"

// Builds the Batch menu and its tool bar buttons, and forwards their clicks to callbacks that
// SetBatchCommands receives from outside. Whether an item can be used is worked out in one place,
// UpdateBatchItems, from the Start callback, the number of open projects and the running flag. It
// is therefore called again after the controls are built, the callbacks arrive or a run starts or
// ends. SetBatchRunning also locks the tabs, the closing items and the canvas for the length of a
// run.
void TBatchMenuArea::InitBatchMenu() {
    Batch1 = new QMenu("&Batch", Hub().Form()->menuBar());
    Batch1->setObjectName("Batch1");
    // The Batch menu stands before Options, so that the main menu's switching covers it.
    QAction* before = nullptr;
    // The title is compared with its ampersand. With no match, before stays null and insertMenu
    // puts Batch at the end of the bar.
    for (QAction* a : Hub().Form()->menuBar()->actions())
        if (a->menu() && a->menu()->title() == "&Options") before = a;
    Hub().Form()->menuBar()->insertMenu(before, Batch1);
    const auto item = [this](QMenu* menu, const char* name, const char* text, auto handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        Hub().ConnectHandler(a, handler);
        return a;
    };
    Start1 = item(Batch1, "Start1", "Start", &TBatchMenuArea::Start1Click);
    Startfromto1 = item(Batch1, "Startfromto1", "Start [from..to]", &TBatchMenuArea::Startfromto1Click);
    Stop1 = item(Batch1, "Stop1", "Stop", &TBatchMenuArea::Stop1Click);
    Batch1->addSeparator();
    LoadScriptfromFile1 =
        item(Batch1, "LoadScriptfromFile1", "Load Script from File..", &TBatchMenuArea::LoadScriptfromFile1Click);
    SaveScripttoFile1 =
        item(Batch1, "SaveScripttoFile1", "Save Script to File..", &TBatchMenuArea::SaveScripttoFile1Click);
    ClearScript1 = item(Batch1, "ClearScript1", "Clear Script", &TBatchMenuArea::ClearScript1Click);

    const auto button = [this](const char* name, const char* text, const char* hint, auto handler) {
        QAction* a = Hub().ToolBar_MenuBatch->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        Hub().ConnectHandler(a, handler);
        return a;
    };
    BtnBatchProcess = button("BtnBatchProcess", "Start", "Start the Batch on all the open projects",
                             &TBatchMenuArea::BtnBatchProcessClick);
    // Shares its handler with the menu item, so both take the same path.
    BtnBatchFromTo = button("BtnBatchFromTo", "Start [from..to]", "Start the Batch on a range of projects",
                            &TBatchMenuArea::Startfromto1Click);
    btnStopBatch = button("btnStopBatch", "Stop", "Stop the Batch", &TBatchMenuArea::btnStopBatchClick);
    UpdateBatchItems();
}

// May be called again: the new commands replace the old ones, but only the first non-null list is
// placed on the tool bar.
void TBatchMenuArea::SetBatchCommands(TBatchCommands commands, QWidget* list) {
    BatchCommands = std::move(commands);
    if (list && !BatchScriptCombo) {
        BatchScriptCombo = list;
        Hub().ToolBar_MenuBatch->addWidget(list);
    }
    UpdateBatchItems();
}

// Does nothing until the menu exists; InitBatchMenu calls it at its end, so commands set earlier
// still take effect. Start alone decides whether the commands count as wired.
void TBatchMenuArea::UpdateBatchItems() {
    if (!Batch1) return;
    const bool wired = static_cast<bool>(BatchCommands.Start);
    const bool project = ProjectCount > 0;
    for (QAction* a : {Start1, Startfromto1, BtnBatchProcess, BtnBatchFromTo}) a->setEnabled(wired && project && !fBatchRunning);
    // Stop stays usable during a run even at a ProjectCount of 0. With two projects and a run
    // going, the Start items are off and the Stop items on.
    for (QAction* a : {Stop1, btnStopBatch}) a->setEnabled(wired && (project || fBatchRunning));
    for (QAction* a : {LoadScriptfromFile1, SaveScripttoFile1, ClearScript1}) a->setEnabled(wired && !fBatchRunning);
    if (BatchScriptCombo) BatchScriptCombo->setEnabled(wired && !fBatchRunning);
}

// The flag is set first because UpdateBatchItems reads it. That call comes last, so the batch
// items end up in the state their own conditions give, after the main menu has been switched.
void TBatchMenuArea::SetBatchRunning(bool running) {
    fBatchRunning = running;
    // Switching or closing a project under a run would bring a result into another project.
    if (ProjectsArea().ProjectTabs) ProjectsArea().ProjectTabs->setEnabled(!running);
    // The end of a run enables closing only if a project is open.
    for (QAction* a : {ProjectsArea().CloseFile1, ProjectsArea().CloseAll1})
        if (a) a->setEnabled(!running && ProjectCount > 0);
    if (CanvasView().Image1) CanvasView().Image1->setEnabled(!running);
    if (running)
        ToolsArea().DisableMainMenu();
    else
        ToolsArea().EnableMainMenu();
    UpdateBatchItems();
}

void TBatchMenuArea::Start1Click() {
    if (BatchCommands.Start) BatchCommands.Start();
}
void TBatchMenuArea::BtnBatchProcessClick() { Start1Click(); }
void TBatchMenuArea::Startfromto1Click() {
    if (BatchCommands.StartFromTo) BatchCommands.StartFromTo();
}
void TBatchMenuArea::Stop1Click() {
    if (BatchCommands.Stop) BatchCommands.Stop();
}
void TBatchMenuArea::btnStopBatchClick() { Stop1Click(); }
// Tests its own command, since an enabled item proves only that Start is set.
void TBatchMenuArea::LoadScriptfromFile1Click() {
    if (BatchCommands.LoadScript) BatchCommands.LoadScript();
}
void TBatchMenuArea::SaveScripttoFile1Click() {
    if (BatchCommands.SaveScript) BatchCommands.SaveScript();
}
void TBatchMenuArea::ClearScript1Click() {
    if (BatchCommands.ClearScript) BatchCommands.ClearScript();
}
