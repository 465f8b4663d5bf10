// The main window's area of saving, printing, mail, wallpaper, help and the web album: its state and handlers. The
// window owns one; the other areas reach it through OutputArea().
#pragma once

#include "shell/window_hub.h"

class TOutputArea {
public:
    // ---- saving pictures (shell/main_window_save.cpp) ----
    void InitSaveControls();
    // File > "Save Picture to file..": the own dialog when SaveDialogStyle is not 0, else the
    // save dialog of the user-interface seam.
    void Salvasufile1Click();
    void SaveFileBtnClick();
    void SavePictureSystemStyle();
    void SavePictureOwnStyle();
    QAction* Salvasufile1 = nullptr;
    // The save dialog's state, kept between saves.
    TFileDialog SaveImvoraDialog1;
    uint8_t SaveDialogStyle = 0;

    // ---- output: print, mail, wallpaper and help (shell/main_window_output.cpp) ----
    void InitOutputControls();
    // A copy of the composed picture written by the extension of fileName; false, after the
    // message, when it could not be written.
    bool ExportProjectPicture(const std::string& fileName);
    void PrintFile1Click();
    // What print and the own save dialog get: the background while the project has no layers,
    // the composed picture as soon as it has any.
    const TBitmap& PictureForOutput() const;
    void SendPicturebyEmail1Click();
    void SetasWindowsWallpaper1Click();
    void Contents1Click();
    // The print item needs an open picture and the print dialog.
    void UpdateOutputControls();
    QAction* PrintFile1 = nullptr;
    QAction* SendPicturebyEmail1 = nullptr;
    QAction* SetasWindowsWallpaper1 = nullptr;
    QAction* Contents1 = nullptr;

    // ---- "Create Web Album.." (shell/main_window_web_album.cpp) ----
    void InitWebAlbumCommand();
    void CreateWebAlbum1Click();
    QAction* CreateWebAlbum1 = nullptr;
};

// The main window's object of this area.
TOutputArea& OutputArea();
template <>
inline TOutputArea& AreaOf<TOutputArea>() {
    return OutputArea();
}
