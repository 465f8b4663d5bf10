// The "Browse Pictures" window: a folder tree, the thumbnails of the chosen folder with
// their captions, sort and filter, and a menu that loads, trashes, copies, cuts, pastes,
// converts and prints picture files. Frameless with its own title bar, on top, created once
// and hidden when closed.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/browse_pictures.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QTreeView;
class TMainWindowHub;
class TPictureBrowser;
class TFolderTree;

class TBrowsePicturesform : public QWidget {
    Q_OBJECT
public:
    explicit TBrowsePicturesform(QWidget* parent = nullptr);
    ~TBrowsePicturesform() override;

    QWidget* Panel_MoveForm;
    QLabel* Label_FolderName;
    QTreeView* ShellTree1;
    QCheckBox* CheckBox_ShowFileName;
    QCheckBox* CheckBox_showDate;
    QCheckBox* CheckBox_ShowSize;
    QCheckBox* CheckBox_ShowRotate;
    QComboBox* ComboBox_Sortby;
    QComboBox* ComboBox_Filter;
    QSlider* TrackBar1;
    QWidget* Panel_Thumbs;
    TPictureBrowser* Pixovane1;
    QPushButton* btn_load;
    QPushButton* Btn_Cancel;
    QMenu* PopupMenu1;
    QAction *Refresh1, *BrowsethisFolderRecursively1, *SelectAll1, *DeselectAll1, *LoadSelectedFiles1,
        *DeleteSelectedFiles1, *CopySelectedFiles1, *CutSelectedFiles1, *Paste1, *ConvertTo1, *JPG1, *BMP1, *PNG1,
        *TIFF1, *PrintFiles1, *RotateMarkedPictures1;

    std::string CurrentFolder;
    std::vector<std::string> FileList;
    bool CutMode = false;
    std::function<void(TBrowsePicturesform* form)> LoadCallback;
    std::function<void()> ClosedCallback;

    void LoadSettings();
    void SaveSettings();
    void ApplySortOrder();
    void ApplyCaptionOptions();
    void PutSelectionOnClipboard(bool cut);
    void ShowProgress(int32_t percent);
    // The tree's folder, taken when the mouse is let go over it.
    void ShellTree1MouseUp();
    void ShellTree1Change();
    void PopupMenu1Popup();
    void DeleteSelectedFiles1Click();
    void RotateMarkedPictures1Click();
    void Paste1Click();
    void ConvertSelected(const std::string& extension);
    void PrintFiles1Click();
    void btn_loadClick();
    // Shows the tree at folder, as a click on it would.
    void SelectTreeFolder(const std::string& folder);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReportFailed(const std::vector<std::string>& files, const std::string& what);
    // The program's thumbnail browser; its widget is a child of Panel_Thumbs.
    std::unique_ptr<TPictureBrowser> fBrowser;
    std::unique_ptr<TFolderTree> fTree;
    bool fFormDragging = false;
    QPoint fDragPoint;
};

extern QPointer<TBrowsePicturesform> BrowsePicturesform;

// File > "Browse Pictures..", after "Open Picture from File..". It is enabled once the
// program has installed its thumbnail browser and folder tree (PictureBrowserMaker,
// FolderTreeMaker): call
// UpdateBrowsePicturesItem after installing it.
void InstallBrowsePicturesItem(TMainWindowHub& window);
void UpdateBrowsePicturesItem(TMainWindowHub& window);
