// The program's own "Save Picture to File" dialog: a folder tree and a file list, the name
// and the format with its options, the size the file would have and a preview of it, and
// the save, which leaves the dialog open for further variants. The picture is the one the
// save command put into the work folder when the dialog opened; the writing itself is
// commands/picture_save_options.h.
#pragma once

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/picture_save_options.h"
#include "platform/vcl_bitmap.h"
#include "shell/dialog_factory.h"

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QSplitter;
class QToolButton;
class QTreeView;
class TMainWindowHub;
class TRadioGroup;

// The preview of the encoded file, a window of its own on top.
class TForm29 : public QDialog {
    Q_OBJECT
public:
    explicit TForm29(QWidget* parent);
    QScrollArea* ScrollBox1;
    QLabel* Image1;
};

class TForm5 : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TForm5(TMainWindowHub* owner);
    ~TForm5() override;

    // ---- own routines ----
    std::string ChosenExtension() const;
    void ShowFormatOptions();
    TSaveOptions Options() const;
    void SavePicture();
    // Starts a trial save after a short pause; a newer change replaces a waiting one and
    // makes a running one's result void.
    void TrialSave();
    void ShowTrialSize(const std::string& label);
    void UpdateFolderLabel();
    void BuildPredefinedFolders();
    void PredefinedFolderClick(int32_t index);
    void ShowPreview(const TBitmap& bitmap);
    // Reads the picture the save command left in the work folder; the dialog saves it from
    // now on, for the project that is current now.
    bool ReloadPicture();
    // The file list's folder, and going there (the tree follows).
    const std::string& Folder() const { return fFolder; }
    void SetFolder(const std::string& folder);
    // True while a trial save waits or runs; tests wait for the end.
    bool TrialBusy() const { return fTrialWaiting || fTrialRunning; }
    void WaitForTrial();
    int32_t TrialsDone() const { return fTrialsDone; }

    // ---- handlers ----
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void ComboBox_FileExtensionsClick();
    void Edit1Change();
    void Preview_CheckBoxClick();
    void Image1Click();
    void DirectoryListBox1DblClick();
    void DirectoryListBox1MouseUp(const QModelIndex& index);
    void DirectoryListBox2Click(const QModelIndex& index);
    void bitbtn5Click();
    void DirList_SwapClick();

    // ---- components ----
    QWidget* Panel6;  // the folder tree with its header
    QTreeView* DirectoryListBox2;
    QToolButton* bitbtn5;
    QSplitter* Splitter1;
    QWidget* Panel2;  // the file list with its header
    QTreeView* DirectoryListBox1;
    QToolButton* Image1;
    QLabel* DirLabel;
    QToolButton* DirList_Swap;
    QLineEdit* Edit1;
    QComboBox* ComboBox_FileExtensions;
    QLabel* CompleteLabel;
    QLabel* Ext_Label;
    QLabel* lab_filesize;
    QCheckBox* Preview_CheckBox;
    TRadioGroup* RadioGroup_BMP;
    QGroupBox* GroupBox_JPG;
    QSlider* LSlider1;
    QSpinBox* SpinEdit_Quality;  // the quality as a number, typed or shown, tied to LSlider1
    QLabel* Label4;
    QGroupBox* GroupBox_GIF;
    QSpinBox* SpinEdit1;
    QCheckBox* CheckBox2;  // "Dithering"
    QCheckBox* CheckBox3;  // "Transparent"
    TRadioGroup* RadioGroup_PNG;
    TRadioGroup* RadioGroup_ICO;
    QGroupBox* GroupBox_ICO;
    QComboBox* ComboBox_ICOSize;
    QPushButton* BitBtn1;  // "Save"
    QPushButton* BitBtn2;  // "Close"
    QPointer<TForm29> Form29;

    // ---- state ----
    std::vector<std::string> PredefinedFolderPaths, PredefinedFolderCaptions;
    std::string LastClickedPath;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormClose();
    void StartTrial();
    void TrialFinished(uint64_t generation, std::shared_ptr<TTrialResult> result);
    bool TargetStillCurrent() const;
    TMainWindowHub* fOwner;
    QFileSystemModel* fTree;
    QFileSystemModel* fFiles;
    std::string fFolder;
    TBitmap fPicture;
    int32_t fTargetProject = 0;
    int32_t fTargetWidth = 0, fTargetHeight = 0;
    bool fShown = false, fClosed = false;
    // Trial saves: one runs at a time on a worker; the newest change waits for it.
    class QTimer* fTrialTimer;
    std::thread fWorker;
    std::shared_ptr<std::atomic<bool>> fCancel;
    uint64_t fGeneration = 0;
    bool fTrialWaiting = false, fTrialRunning = false;
    int32_t fTrialsDone = 0;
};

void InstallSavePictureCreator();
