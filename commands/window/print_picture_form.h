// The "Print Picture" dialog: the page drawn to scale with the picture on it, dragged or
// placed in millimetres, at a scale and resolution, in either orientation, optionally as
// copies filling the sheet and with a gamma correction, printed on the printer or into a
// PDF file. Non-modal and on top; the arithmetic is commands/print_layout.h.
#pragma once

#include <QPoint>
#include <memory>

#include "commands/print_layout.h"
#include "commands/window/dialog_target.h"
#include "shell/dialog_factory.h"
#include "shell/picture_dialog.h"

class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;
class QStatusBar;
class TRadioGroup;

class TForm26 : public TCallbackDialog, public TPictureDialog {
    Q_OBJECT
public:
    // device: the printer; nil for the program's own (the default printer, or PDF).
    explicit TForm26(QWidget* parent, std::unique_ptr<TPrinterDevice> device = nullptr);
    ~TForm26() override;

    void ShowPicture(const TBitmap& picture) override;

    TRadioGroup* RadioGroup1;
    QDoubleSpinBox* SpinEdit_Scale;
    QDoubleSpinBox* SpinEdit_DPI;
    QSpinBox* SpinXPos;
    QSpinBox* spinYPos;
    QCheckBox* CheckBox_CorrectGamma;
    QCheckBox* CheckBox_MultiplePictures;
    QFrame* Panel1;
    QFrame* PrintPanel;
    QFrame* Bevel1;
    QLabel* Image1;
    QLabel* PaperLabel;
    QLabel* Label_DpiTarget;
    QPushButton* BitBtn4;
    QPushButton* BitBtn3;
    QPushButton* BitBtn5;
    QPushButton* BitBtn2;
    QPushButton* BitBtn1;
    QStatusBar* StatusBar1;

    TRect PrintRect;
    int32_t PrintBitmapWidth = 0, PrintBitmapHeight = 0;
    // The resolution the print arithmetic uses; the picture's own while it is current.
    int32_t DpiX() const { return fDpiX; }
    int32_t DpiY() const { return fDpiY; }
    TPrinterDevice& Device() { return *fDevice; }
    const TPrintPicture& PrintBitmap() const { return fPrintBitmap; }

    // ---- handlers and routines ----
    bool GetPrinterMetrics(TPrinterMetrics& metrics) const;
    void PreparePrintBitmap(TPrintPicture& target);
    void UpdatePreview();
    void PlacePaperLabel();
    void UpdatePrintRect();
    void FitToPage();
    void PrintNow();
    void RadioGroup1Click();
    void SpinEdit_ScaleChange();
    void SpinEdit_DPIChange();
    void CheckBox_MultiplePicturesClick();
    void CheckBox_CorrectGammaClick();
    void SpinXPosMouseUp();
    void spinYPosMouseUp();
    void BitBtn3Click();
    void BitBtn5Click();
    // The printer setup: the printer or a PDF file, and the orientation. False on cancel.
    bool PrinterSetup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Sheet(TPrintSheet& sheet) const;
    void SetPreviewPicture(const TPrintSheet& sheet);
    std::unique_ptr<TPrinterDevice> fDevice;
    TBitmap fPrintSource;
    TPrintPicture fPrintBitmap;
    TDialogTarget fTarget;
    int32_t fDpiX = 300, fDpiY = 300;
    bool fPrintPreparing = false;
    bool fPictureDragging = false;
    QPoint fDragStart, fImageStart;
};

// Installs the dialog's creator in the dialog factory.
void InstallPrintPictureDialog();
