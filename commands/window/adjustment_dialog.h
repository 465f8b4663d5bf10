// The "Regulations" dialog: the list of tone and colour adjustments, the page of the chosen
// one, a live preview in the fit view or at 100 %, a colour mask, the applying method, and
// "Apply" to chain adjustments and "Ok" to write the chain into the picture as one undo step.
// Non-modal; the pipeline itself needs no window (commands/adjustment_render.h).
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "commands/adjustment_render.h"
#include "commands/window/dialog_preview.h"
#include "platform/ui.h"
#include "shell/dialog_factory.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class TAdjustmentPanel;
class TMainWindowHub;
class TZvComboBox;
class TZvSlider;
class TbeHistogram;

class TForm20 : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TForm20(TMainWindowHub* owner);
    ~TForm20() override;

    // ---- called by the main window ----
    bool StreamsReady() const { return View.Ready(); }
    void RestoreViewSettings();
    // Shows the dialog on the first list item of the id, sets up its page and previews.
    void ShowAdjustment(int32_t id);
    void RefreshPreview();
    // The preview again after a change of the view alone (view mode, panning, Before/After).
    void RefreshView();
    // The pipeline: at full size into the result stream, else the view's picture shown;
    // with unadjusted nothing but the picture itself.
    void RenderAdjustment(bool unadjusted, bool fullSize);
    void UpdateColorMaskControls();

    // ---- handlers ----
    void ComboBox1Change();
    void Slider1Changing(TZvSlider* slider);
    void Slider1Change(TZvSlider* slider);
    void Timer_AggiornaTimer();
    void ComboBox2Change();
    void ComboBox4Change();
    void Slider_ColorMaskChange();
    void Shape_SelectivityColorChange();
    // A picker pressed (down) or let go; the next click on the preview picks.
    void PickerClick(QToolButton* picker, bool down);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void PreviewBtnMouseDown();
    void PreviewBtnMouseUp();
    void sCheckBox1Click();
    void btnApplyClick();
    void BitBtn2Click();
    void BitBtn1Click();
    bool FormCloseQuery();

    // ---- components ----
    TZvComboBox* ComboBox1;  // the adjustment list
    TAdjustmentPanel* Panel;
    QFrame* ScrollBox1;
    QLabel* Image1;
    QToolButton* SpeedButton1;  // 100 % view
    QToolButton* SpeedButton2;  // fit view
    QToolButton* PreviewBtn;
    QTimer* Timer_Aggiorna;
    QGroupBox* GroupBox_ColorMask;
    TZvComboBox* ComboBox4;
    TZvSlider* Slider_ColorMask;
    QLabel* Label6;  // "Selectivity"
    QLabel* Label7;  // the selectivity in percent
    QFrame* Shape_SelectivityColor;
    QToolButton* button_pickerSelectivity;
    TZvComboBox* ComboBox2;  // the applying method
    QLabel* Label_Percent;
    QSpinBox* UpDown1;
    QLineEdit* Edit1;
    QPushButton* btnApply;
    QPushButton* BitBtn2;  // "Ok"
    QPushButton* BitBtn1;  // "Cancel"

    // ---- state ----
    TDialogPreview View;
    int32_t AdjustmentId = 5;
    bool Updating = false;
    bool Picking = false;
    bool CentreView = false;
    int32_t ApplyCounter = 0;
    // A parameter changed since the last "Apply": the preview shows more than "Ok" writes.
    bool ChangePending = false;
    TModalResult ModalResult = mrNone;
    // How many times the pipeline has run for the preview.
    int32_t PreviewRuns = 0;
    // The step the pipeline runs for the page: the panel's, which reads the page's controls.
    std::function<void(TBitmap& picture, const TRect& rect, double scale)> Engine;
    const TBitmap& Shown() const { return View.Shown(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void FormClose();
    void SetupPage();
    void PickColorAt(const QPoint& imagePoint);
    void RunSafely(const std::function<void()>& run);

    TMainWindowHub* fOwner;
    std::unique_ptr<TbeHistogram> fToneAnalysis;
    TBitmap fFitted;
    // The last full-size run's result, also in the result stream, until "Apply" chains it.
    TBitmap fFullResult;
};

// The open Regulations dialog, nil when none is open.
extern QPointer<TForm20> Form20;
// Makes the factory build this dialog for "TForm20".
void InstallAdjustmentDialogCreator();
