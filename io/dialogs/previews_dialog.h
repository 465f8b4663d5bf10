// The image library's parameter dialog of TImvoraIO::DoPreviews: "Parameters preview". It
// has a page for each format asked for with the settings that format saves with (quality,
// compression, interlacing, ...), and shows a part of the component's picture as it looks
// once saved with them and read back. The component's parameters take the settings only
// when the user closes the dialog with OK; the component's library reaches it through the
// hook that InstallPreviewsDialog sets.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "io/imvora_io.h"

class QCheckBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;

class TIEPreviewsForm : public QDialog {
    Q_OBJECT
public:
    explicit TIEPreviewsForm(QWidget* parent = nullptr);
    ~TIEPreviewsForm() override;

    // The settings of the component; the first preview shows target (not kept beyond the
    // dialog's life).
    void Setup(TImvoraIO& io, uint16_t pages);
    // Whether the dialog has a page for one of the requested pages (TIEDialogPage bits).
    bool AcceptsPages(uint16_t pages) const;
    // Saves the picture's sample with the settings on the current page, reads it back and
    // shows the result (what Apply does, and every change while the preview is not locked).
    void UpdatePreview();

    QTabWidget* PageTabs;
    QLabel* Original;     // the part of the picture the preview works on
    QLabel* Preview;      // that part as saved and read back
    QLabel* SizeLabel;    // the estimated size of the whole picture's file
    QCheckBox* LockPreview;
    QPushButton* ApplyButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;

    // What the component handed over.
    TIOParamsVals* Params = nullptr;
    bool SimplifiedParamsDialogs = false;
    uint8_t DitherMethod = 0;
    uint16_t Pages = 0;
    // How many times the preview was made (tests see whether a change made one).
    int32_t PreviewCount = 0;

    void accept() override;

    // One setting: its control carries the parameter's name as object name ("JPEG_QUALITY").
    struct TSetting {
        uint16_t Page;
        const char* Name;
        QWidget* Control;
        std::function<void(const TIOParamsVals& from, TIOParamsVals& to)> Copy;
    };

private:
    void BuildPages(uint16_t pages);
    void ShowSettings();
    void SettingChanged();

    std::unique_ptr<TIOParamsVals> fWorking;  // the settings as the controls show them
    std::vector<TSetting> fSettings;
    std::vector<uint16_t> fPageOfTab;
    std::vector<std::function<void()>> fShows;  // show the working settings in the controls
    TIEBitmap fSample;         // the part of the picture the preview saves
    double fSampleShare = 1;   // the picture's pixels over the sample's
    bool fShowing = false;     // controls being filled: no preview for that
};

// Makes DoPreviews of every component show this dialog. Called once at program start.
void InstallPreviewsDialog();
