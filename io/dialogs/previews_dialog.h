// The image library's parameter dialog of TImvoraIO::DoPreviews: "Parameters preview". It
// shows the component's picture with the settings the component hands it and answers
// whether the user closed it with OK; the component's library reaches it through the hook
// that InstallPreviewsDialog sets.
#pragma once

#include <QDialog>
#include <QFont>

#include <cstdint>

#include "io/imvora_io.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TIEPreviewsForm : public QDialog {
    Q_OBJECT
public:
    explicit TIEPreviewsForm(QWidget* parent = nullptr);

    // The settings of the component; the first preview shows target (not kept beyond the
    // dialog's life).
    void Setup(TImvoraIO& io, uint16_t pages);
    // Whether the dialog has a page for one of the requested pages (TIEDialogPage bits).
    bool AcceptsPages(uint16_t pages) const;

    QLabel* Preview;
    QCheckBox* LockPreview;
    QPushButton* ApplyButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;

    // What the component handed over.
    TIOParamsVals* Params = nullptr;
    bool SimplifiedParamsDialogs = false;
    uint8_t DitherMethod = 0;
    uint16_t Pages = 0;
};

// Makes DoPreviews of every component show this dialog. Called once at program start.
void InstallPreviewsDialog();
