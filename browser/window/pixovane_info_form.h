// The "Picture Info" window: one picture file's name (editable when the caller allows it),
// folder, size, resolution and date, sixteen EXIF rows of which the four XP texts can be
// edited and saved into a JPEG, and a preview of the whole picture loaded in the background.
// Stays on top of the other windows.
#pragma once

#include <QImage>
#include <QRunnable>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTableWidget;

// Loads one picture off the main thread and hands it to the main thread; a form gone by
// then is not called.
class TPixovane_LoadPicThread : public QRunnable {
public:
    std::function<void(const QImage& bitmap, const std::string& fileName)> OnLoaded;
    std::function<void(int32_t percent)> OnProgress;
    std::string FileName;
    int32_t Percent = 0;
    // Starts the load of fileName on the shared pool; the object goes when done.
    void LoadFile(const std::string& fileName);
    void run() override;
};

class TPixovane_InfoForm : public QWidget {
    Q_OBJECT
public:
    explicit TPixovane_InfoForm(QWidget* parent = nullptr);
    ~TPixovane_InfoForm() override;

    QWidget *Panel_EditName, *Panel_save, *Panel_Fileinfo, *Panel_info, *Panel_exif, *Panel_preview, *Panel_Progress;
    QLineEdit* Edit_FileName;
    QPushButton* Button_save;
    QLabel *Label_Location, *Label_FSize, *Label_FDate;
    QTableWidget *SG1, *SG2;
    QScrollArea* ImvoraView1;
    QLabel* PreviewImage;
    QProgressBar* ProgressBar1;
    QPushButton* button_close;

    int32_t Index = -1;
    std::string FileName;
    bool Loading = false;
    bool HasExif = false;
    uint8_t Options = 7;
    // Called after a successful save with the (possibly new) file name.
    std::function<void(int32_t index, const std::string& newName)> OnRenamed;
    std::function<void(TPixovane_InfoForm* sender)> OnInfoClose;

    void ShowPictureInfo(int32_t index, const std::string& fileName, uint8_t options);
    void FillPictureInfo();
    void StartPreviewLoad();
    void ShowLoadProgress(int32_t percent);
    void ShowPreview(const QImage& bitmap, const std::string& name);
    void Button_saveClick();
    // The zoom the preview shows at: 100, or less when fitted.
    double PreviewZoom() const { return fZoom; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CellSelected(int row);
    void SyncScroll(QTableWidget* from, int value);
    bool fSyncing = false;
    bool fFilling = false;
    bool fIsJpeg = false;
    double fZoom = 100;
};
