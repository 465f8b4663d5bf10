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
#include "shell/main_window.h"

void TFormMain_Zarvo::InitBatchMenu() {
    Batch1 = new QMenu("&Batch", menuBar());
    Batch1->setObjectName("Batch1");
    // The Batch menu stands before Options, so that the main menu's switching covers it.
    QAction* before = nullptr;
    for (QAction* a : menuBar()->actions())
        if (a->menu() && a->menu()->title() == "&Options") before = a;
    menuBar()->insertMenu(before, Batch1);
    const auto item = [this](QMenu* menu, const char* name, const char* text, void (TFormMain_Zarvo::*handler)()) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    Start1 = item(Batch1, "Start1", "Start", &TFormMain_Zarvo::Start1Click);
    Startfromto1 = item(Batch1, "Startfromto1", "Start [from..to]", &TFormMain_Zarvo::Startfromto1Click);
    Stop1 = item(Batch1, "Stop1", "Stop", &TFormMain_Zarvo::Stop1Click);
    Batch1->addSeparator();
    LoadScriptfromFile1 =
        item(Batch1, "LoadScriptfromFile1", "Load Script from File..", &TFormMain_Zarvo::LoadScriptfromFile1Click);
    SaveScripttoFile1 =
        item(Batch1, "SaveScripttoFile1", "Save Script to File..", &TFormMain_Zarvo::SaveScripttoFile1Click);
    ClearScript1 = item(Batch1, "ClearScript1", "Clear Script", &TFormMain_Zarvo::ClearScript1Click);

    const auto button = [this](const char* name, const char* text, const char* hint, void (TFormMain_Zarvo::*handler)()) {
        QAction* a = ToolBar_MenuBatch->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    BtnBatchProcess = button("BtnBatchProcess", "Start", "Start the Batch on all the open projects",
                             &TFormMain_Zarvo::BtnBatchProcessClick);
    BtnBatchFromTo = button("BtnBatchFromTo", "Start [from..to]", "Start the Batch on a range of projects",
                            &TFormMain_Zarvo::Startfromto1Click);
    btnStopBatch = button("btnStopBatch", "Stop", "Stop the Batch", &TFormMain_Zarvo::btnStopBatchClick);
    UpdateBatchItems();
}

void TFormMain_Zarvo::SetBatchCommands(TBatchCommands commands, QWidget* list) {
    BatchCommands = std::move(commands);
    if (list && !BatchScriptCombo) {
        BatchScriptCombo = list;
        ToolBar_MenuBatch->addWidget(list);
    }
    UpdateBatchItems();
}

void TFormMain_Zarvo::UpdateBatchItems() {
    if (!Batch1) return;
    const bool wired = static_cast<bool>(BatchCommands.Start);
    const bool project = ProjectCount > 0;
    for (QAction* a : {Start1, Startfromto1, BtnBatchProcess, BtnBatchFromTo}) a->setEnabled(wired && project && !fBatchRunning);
    for (QAction* a : {Stop1, btnStopBatch}) a->setEnabled(wired && (project || fBatchRunning));
    for (QAction* a : {LoadScriptfromFile1, SaveScripttoFile1, ClearScript1}) a->setEnabled(wired && !fBatchRunning);
    if (BatchScriptCombo) BatchScriptCombo->setEnabled(wired && !fBatchRunning);
}

void TFormMain_Zarvo::SetBatchRunning(bool running) {
    fBatchRunning = running;
    // Switching or closing a project under a run would bring a result into another project.
    if (ProjectTabs) ProjectTabs->setEnabled(!running);
    for (QAction* a : {CloseFile1, CloseAll1})
        if (a) a->setEnabled(!running && ProjectCount > 0);
    if (Image1) Image1->setEnabled(!running);
    if (running)
        DisableMainMenu();
    else
        EnableMainMenu();
    UpdateBatchItems();
}

void TFormMain_Zarvo::Start1Click() {
    if (BatchCommands.Start) BatchCommands.Start();
}
void TFormMain_Zarvo::BtnBatchProcessClick() { Start1Click(); }
void TFormMain_Zarvo::Startfromto1Click() {
    if (BatchCommands.StartFromTo) BatchCommands.StartFromTo();
}
void TFormMain_Zarvo::Stop1Click() {
    if (BatchCommands.Stop) BatchCommands.Stop();
}
void TFormMain_Zarvo::btnStopBatchClick() { Stop1Click(); }
void TFormMain_Zarvo::LoadScriptfromFile1Click() {
    if (BatchCommands.LoadScript) BatchCommands.LoadScript();
}
void TFormMain_Zarvo::SaveScripttoFile1Click() {
    if (BatchCommands.SaveScript) BatchCommands.SaveScript();
}
void TFormMain_Zarvo::ClearScript1Click() {
    if (BatchCommands.ClearScript) BatchCommands.ClearScript();
}
