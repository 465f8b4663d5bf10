// The main window's area of opening and importing pictures: its state and handlers. The window owns
// one; the other areas reach it through ImportArea().
#pragma once

#include "shell/window_hub.h"

class TImportArea {
public:
    void InitImportControls();
    void OpenFile1Click();
    void OpenFileBtnClick();
    // Hands the pictures chosen in the Browse Pictures window over, each as a new project,
    // turned by its thumb's rotation mark.
    void OpenBrowsedPictures(const std::vector<TBrowsedPicture>& selected);
    // "Browse Pictures..": the thumbnail browser's window (commands/window/browse_pictures_form.cpp).
    void BrowsePictures1Click();
    // "About..": the about box (commands/window/about_form.cpp).
    void About1Click();
    void DropFileTarget1Drop(const std::vector<std::string>& files);
    void DropBMPTarget1Drop(const TBitmap& bitmap);
    void NewfromClipboard1Click();
    void NewfromScreenshot1Click();
    void AcquirefromScanner1Click();
    void FileInformation1Click();
    // The File menu opens: a pending resize is committed, the clipboard item follows the
    // clipboard.
    void File1Click();
    // A picture obtained from outside becomes a new project: the current one is parked only
    // now that the picture is there. dpi, when given, is the picture's resolution. False when
    // nothing was opened. The picture is taken over: bitmap is left empty or with another.
    bool ImportPicture(TBitmap& bitmap, const std::string& fileName, std::optional<int32_t> dpi);
    QAction* OpenFile1 = nullptr;
    QAction* NewfromClipboard1 = nullptr;
    QAction* NewfromScreenshot1 = nullptr;
    QAction* AcquirefromScanner1 = nullptr;
    QAction* FileInformation1 = nullptr;
    // How long the screenshot waits for the editor to get out of the way.
    int32_t ScreenshotDelayMs = 400;
};

// The main window's object of this area.
TImportArea& ImportArea();
template <>
inline TImportArea& AreaOf<TImportArea>() {
    return ImportArea();
}
