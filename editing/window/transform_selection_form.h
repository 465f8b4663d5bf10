// "Transform Selection": scales the selection in percent and turns it by whole degrees,
// previewing on the ants while a slider moves; OK applies.
#pragma once

#include <QPointer>
#include <cstdint>

#include "shell/dialog_factory.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class TMainWindowHub;

class TForm9 : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TForm9(TMainWindowHub* owner);
    QSlider* LSlider1;  // width in percent
    QSlider* LSlider2;  // height in percent
    QSlider* LSlider3;  // rotation in degrees
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label6;
    QCheckBox* CheckBox1;
    QPushButton* BitBtn1;
    // The size of a frame an import padded to the picture's size, which Adapt to Frame
    // stretches; 0 uses the stored selection picture's own size.
    int32_t FrameWidth = 0, FrameHeight = 0;

    void FormCreate();
    void FormShow();
    void LSlider1Changing();
    void LSlider1Change();
    void BitBtn1Click();
    void CheckBox1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Preview();
    void UpdateLabels();
    // Leaving without OK: the ants go back to the stored selection.
    void DropPreview();
    TMainWindowHub* fOwner;
    bool fApplied = false;
    bool fPreviewShown = false;
};

// The one Transform Selection window, nil while none is open.
extern QPointer<TForm9> Form9;
// Registers the window with the dialog factory.
void InstallTransformSelectionCreator();
