// The web album builder: three steps on tabs (choose pictures, album settings, appearance)
// and a navigation bar with the project buttons. Step 1 browses folders, ticks files in a
// list or on thumbnails, imports or takes dropped files, and orders, titles, turns, corrects
// and describes the album's pictures with a preview. The work on the project is TWebWizard's.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "webalbum/web_wizard.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TPixovane;
class TShellTree;
class TThumbEx;
class TWebMemoForm;
class TWebAlbumGenerator;

// The picture grid, which also takes files dropped from a file manager. Titles are edited in
// place by the mouse's rules: a press on a picture row beyond the default column width (the
// width the name column is given; dragging the header does not move it) turns editing and
// the always-shown editor on, a press elsewhere turns both off; hovering beyond that width
// shows the editor of the current title again, hovering before it hides the editor (its
// text kept). Only the Title column edits.
class TWebPictureGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TWebPictureGrid(QWidget* parent);
    // Gives the name column this width and makes it the mouse rules' limit.
    void SetDefaultColumnWidth(int width);
    int DefaultColumnWidth() const { return fDefaultColumnWidth; }
    std::function<void(const std::vector<std::string>& files)> OnDropFiles;
    // Any start of an edit.
    std::function<void()> OnEditStarted;
    bool Editing() const { return fEditing; }
    bool AlwaysShowEditor() const { return fAlwaysShowEditor; }
    using QTableWidget::edit;
    void SetEditing(bool on);
    void SetAlwaysShowEditor(bool on);
    // The editor open on the current title, or nullptr.
    QWidget* OpenEditor() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Opens or closes the editor of the current cell as the two switches say.
    void UpdateEditor();
    int fDefaultColumnWidth = 150;
    bool fEditing = false;
    bool fAlwaysShowEditor = false;
};

// The preview: a picture shown at 100 percent or fitted, with the corrected version drawn
// over it while the picture's Quick Fix is on.
class TWebPreview : public QWidget {
    Q_OBJECT
public:
    explicit TWebPreview(QWidget* parent);
    void SetPicture(const QImage& picture, bool fit);
    const QImage& Picture() const { return fPicture; }
    bool Fitted() const { return fFit; }
    bool PreviewQuickFix = false;
    // What the view shows, as drawn (the corrected picture while PreviewQuickFix is on).
    QImage Shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect PictureRect() const;
    QImage fPicture;
    bool fFit = false;
};

class TWebGalleryFrame : public QWidget {
    Q_OBJECT
public:
    explicit TWebGalleryFrame(QWidget* parent = nullptr);
    ~TWebGalleryFrame() override;

    TWebWizard Wizard;
    std::vector<std::string> ListedFiles;
    std::string CurrentFolder;
    int32_t CheckedCount = 0;
    std::string RepositoryFolder;
    bool TitlesEdited = false;
    bool Building = false;
    bool AbortRequest = false;
    std::string ProductText, MakerAddress;
    // The folder the open and save dialogs start in.
    std::string ProjectDir;
    // The last project file chosen in the open dialog.
    std::string OpenedProject;

    // Navigation.
    QTabWidget* PageControl1;
    QPushButton *btnSaveProject, *BitBtn1, *BtnPrevious, *btnNext;
    // Step 1.
    TShellTree* ShellTree1;
    QTabWidget* PageControl2;
    QListWidget* ListBox_ViewFiles;
    TPixovane* Pixovane1;
    QComboBox* CB_FileFilter;
    QToolButton *btn_CheckAll, *btn_UncheckAll;
    QPushButton* btnImportFiles;
    TWebPictureGrid* StringGrid1;
    QWidget* ToolBar1;
    QToolButton *btnMoveItemUp, *btnMoveItemDown, *btnMemo, *btnDeleteItem, *btnClearList, *ToolButton2;
    QPushButton* BitBtn2;
    TWebPreview* ImvoraView1;
    QWidget* Panel_Rotation;
    QToolButton *btn_NR, *btn_R90, *btn_L90, *btn_R180, *btn_QFix;
    QMenu* PopupMenu1;
    QAction *RemoveSelected1, *NoRotationtoAll1, *RotateAll90Left1, *RotateAll90Right1, *RotateAll180,
        *ApplyQuickFixtoAll1, *NoQuickFixtoAll1;
    // Step 2.
    QLineEdit* Edit_AlbumTitle;
    QLineEdit* DirectoryEdit1;
    QToolButton* DirectoryEdit1Button;
    QTreeWidget* TreeView_Album;
    QLineEdit* Edit_Copyright;
    QComboBox *CB_Orientation, *CB_ScreenDimensions, *CB_FileFormat;
    QLineEdit* Filename_Music;
    QToolButton* Filename_MusicButton;
    QCheckBox *Check_FittoScreen, *Check_LinktoOriginal, *Check_PicsHaveBackground, *Check_PicDropShadow;
    QComboBox* CB_PicBackgroundMode;
    QSpinBox* SpinEdit_ThumbSize;
    QCheckBox *Check_ThumbshaveBackground, *Check_ThumbDropShadow, *Check_IncludeThumbTitles, *Check_Thumbshaveborders;
    QComboBox* CB_ThumbBackgroundMode;
    // Step 3.
    QPushButton *BtnColor_background, *btnColor_Font;
    QComboBox* CB_TextureMode;
    QLineEdit* FilenameTextureBackground;
    QToolButton* FilenameTextureBackgroundButton;
    QCheckBox* Check_TextureisColored;
    QFontComboBox* FontComboBox1;
    QSpinBox* SpinEdit_Fontsize;
    QLineEdit* Filename_Presentation;
    QToolButton* Filename_PresentationButton;
    QLineEdit *Edit_Presentation1, *Edit_Presentation2;
    QCheckBox *Check_UseMemo, *Check_Exif, *Check_HasSlideShow, *Check_CleanUnusedFiles;
    QProgressBar* ProgressBar1;
    QPointer<TWebMemoForm> WebMemoForm;

    // Navigation.
    void UpdateNavigation();
    void GoNext();
    void GoPrevious();
    // Step 1.
    void BrowseCurrentFolder(QObject* sender);
    void Pixovane1Initialized();
    void SyncFileChecks();
    void UpdateImportCaption(int32_t count);
    void ImportCheckedFiles();
    void DropFileTarget1Drop(const std::vector<std::string>& files);
    void FillPictureGrid();
    void AddGridRow(const std::string& name, const std::string& title);
    void RemoveGridRow();
    void ClearGrid();
    void ShowListPreview(QWidget* control, int32_t row, const std::string& fileName);
    void SyncTitlesFromGrid();
    void SortPictures();
    void SwapPictures(int32_t a, int32_t b);
    void DeletePicture(int32_t index);
    // The grid's picture row selected, 0 for none (row 0 is the header).
    int32_t SelectedRow() const;
    void SelectRow(int32_t row);
    void btnMoveItemUpClick();
    void btnMoveItemDownClick();
    void btnDeleteItemClick();
    void btnClearListClick();
    void btnMemoClick();
    void btn_NRClick(uint8_t rotation);
    void btn_QFixClick();
    void SetRotationForAll(uint8_t rotation);
    void SetQuickFixForAll(bool quickFix);
    void btn_CheckAllClick();
    void btn_UncheckAllClick();
    void ListBox_ViewFilesClick(bool fromBrowser);
    void ListBox_ViewFilesClickCheck(QListWidgetItem* item, bool fromBrowser);
    void Pixovane1ThumbClicked(TThumbEx* thumb);
    void Pixovane1ThumbCheckClicked(TThumbEx* thumb);
    // Steps 2 and 3.
    void SettingsToControls();
    void ControlsToSettings();
    void SetAlbumsRoot(const std::string& folder);
    void TreeView_AlbumDblClick();
    void btnSaveProjectClick();
    void BitBtn1Click();
    // Runs the album generation (Go!).
    void RunBuild();

private:
    void BuildStep1(QWidget* page);
    void BuildStep2(QWidget* page);
    void BuildStep3(QWidget* page);
    void ConnectSettings();
    void UpdateToolBar();
    void UpdateFrameModeBoxes();
    void ApplyFrames();
    void ShowColor(QPushButton* button, TColor color);
    std::vector<std::string> GridTitles() const;
    QString fShownFontFamily;
    bool fSyncingChecks = false;
    bool fFromBrowser = false;
    TFileDialog fOpenDialog, fSaveDialog;
    TWebAlbumGenerator* fGenerator = nullptr;
};
