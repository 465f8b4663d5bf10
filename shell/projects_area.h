// The main window's area of the open projects: their tabs, opening, parking and restoring them, and the project files:
// its state and handlers. The window owns one; the other areas reach it through ProjectsArea().
#pragma once

#include "shell/window_hub.h"

class TPictureReads;

class TProjectsArea {
public:
    // Open projects: each picture is a project in a tab; only the current one is live, the
    // others are parked in numbered folders of the work folder.
    void ResetEditorState();
    void ResetLayersAndUndoControls();
    // Counts a new live project and switches the editing controls on for it.
    void BeginNewProject();
    // Opens a picture or a ".zvp" project as a new project. The file is read completely
    // before the current project is parked; a file that cannot be read shows an error and
    // leaves everything as it was (false). For a large photo the current project is parked
    // once the photo's first look is read; should the whole picture then fail, the new
    // project goes again, the one before comes back and the error is shown once.
    bool OpenFileAsProject(const std::string& fileName);
    // Runs begin (which makes a new live project) and draws the new project. When either
    // fails the new project is closed again, the error shown once, and false returned.
    bool ShowNewProject(const std::string& fileName, const std::function<void()>& begin);
    void DropNewProject();
    // A project read from a ".zvp" becomes the new live project.
    void BeginLoadedProject(const std::string& fileName, TLoadedProject& project);
    void ApplyLoadedProject(TLoadedProject& project);
    void NewProjectFromBitmap(const TBitmap& bitmap);
    // The same with the caller's picture taken over instead of copied (the caller's bitmap
    // is left with the editor's previous background, which it drops).
    void NewProjectFromBitmap(TBitmap&& bitmap);
    // A large photo's new project shown first from its first look (a reduced decode) while
    // reads decodes it whole; the whole picture replaces it before anything else can happen.
    void NewProjectFromFirstLook(TBitmap& firstLook, int32_t width, int32_t height, TPictureReads& reads);
    // Opens a ".zvp" project (asProjectFile) as a new project, or restores a parked one.
    void OpenProjectFile(const std::string& fileName, bool asProjectFile);
    // False when nothing could be loaded (a message was shown for a project file).
    bool LoadProject(const std::string& fileName, bool asProjectFile);
    // Parks the live project; false (and the project stays live) when it cannot be parked.
    bool LeaveCurrentProject();
    void EnterProject(int32_t n);
    bool ParkProject(int32_t n);
    void RestoreProject(int32_t n);
    void ReadEnvironmentFile(const std::string& folder, const std::string& file);
    bool CloseCurrentProject();
    void RemoveParkedProject(int32_t a);
    // The size, caption, selection and work area of the new background, and the Layers
    // window's view of it; SetPictureGeometry without the Layers window.
    void InitPictureGeometry();
    void SetPictureGeometry();
    void CreateProjectTabs();
    void AddProjectTab();
    void UpdateProjectTabsStyle();
    void FitProjectTabs();
    // The current project's preview in its tab: the composed picture fitted into 28 x 28.
    void SetProjectTabPreview(const TBitmap& composed);
    void EnableEditingUI();
    void DisableEditingUI();
    void TabPageControlChange(int index);
    void Revert1Click();
    void NumberofUndo1Click();
    void CloseFile1Click();
    void CloseAll1Click();

    // Project files: the ".zvp" with its ".dat" index, and the parked form in a folder.
    // False when the files could not be created (a message was shown); nothing is replaced then.
    bool SaveProjectFile(const std::string& fileName);
    bool ReadProjectFile(const std::string& fileName);
    bool WriteParkedProject(const std::string& name);
    void ReadParkedProject(const std::string& name);
    void SaveZarvoProject1Click();
    void OpenZarvoProject1Click();
    void Version1Click();
    QAction* OpenZarvoProject1;
    QAction* SaveZarvoProject1;
    QAction* Revert1;
    QAction* NumberofUndo1;
    QAction* CloseFile1;
    QAction* CloseAll1;
    QAction* Version1;
    // The tab bar of the open projects, nil while none is open.
    QTabBar* ProjectTabs = nullptr;
    // The folder of the last project saved or opened; the save dialog's last state.
    std::string LastProjectsFolder;
    void InitProjectControls();
};

// The main window's object of this area.
TProjectsArea& ProjectsArea();
template <>
inline TProjectsArea& AreaOf<TProjectsArea>() {
    return ProjectsArea();
}
