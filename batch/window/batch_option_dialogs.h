// The options a batch run asks before it starts: where and how "SAVE TO FILE" writes, the
// sizes of "Resize" and "Crop", and the shadow of "Add Drop Shadow". Each keeps its values in
// its own settings section, which the run reads back.
#pragma once

#include <QDialog>

#include "batch/batch_run.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QSlider;
class QSpinBox;
class QTabBar;
class QToolButton;
class QWidget;
class TFrameButtons;

class TBatchSaveDLG : public QDialog {
    Q_OBJECT
public:
    explicit TBatchSaveDLG(QWidget* parent = nullptr);
    ~TBatchSaveDLG() override;
    QLineEdit* DirectoryEdit1;
    QToolButton* SpeedButton1;
    QCheckBox* Checkbox_KeepOriginalNames;
    QCheckBox* CheckBox_Overwrite;
    QComboBox* CBExtension;
    QWidget* Panel_Quality;
    QSlider* Slider_Quality;
    QGroupBox* GroupBox_FileName;
    QLineEdit* FileNameEdit;
    QComboBox* CB_NumerationFormat;
    QSpinBox* SpinEdit_StartFrom;
    QLabel* Label1;
    QPushButton* BitBtn1;
    void LoadSettings();
    void SaveSettings();
    void UpdatePreview();
public slots:
    void FormShow();
    void BitBtn1Click();
    void SpeedButton1Click();
    void Checkbox_KeepOriginalNamesClick();
    void CBExtensionChange();
    void Slider_QualityChange();
};

// The resize and crop options share their model of lengths in a unit.
class TBatchLengthDLG : public QDialog {
    Q_OBJECT
public:
    TBatchLengthDLG(bool crop, QWidget* parent = nullptr);
    TBatchLengthOptions Options;
    QButtonGroup* RadioGroup_Mode = nullptr;  // resize
    QTabBar* PageControl1 = nullptr;          // crop
    QGroupBox* GroupBox_Margins = nullptr;    // crop
    QWidget* Panel_FixedSize;
    QWidget* Panel_Percent;
    QWidget* Panel_Unit;
    QComboBox* CB_Format;
    QToolButton* SpeedButton1;  // "<>"
    QDoubleSpinBox* FSpinEdit1;  // width
    QDoubleSpinBox* FSpinEdit2;  // height
    QDoubleSpinBox* FSpinEdit_Margin[4] = {};
    QDoubleSpinBox* FSpinEdit_Percent;
    QComboBox* CB_UnitLength;
    QLabel* Label_DPI;
    QSpinBox* SpinEdit_DPI;
    QPushButton* BitBtn1;
    std::string Section() const;
    void ShowValues();
    void ReadControls();
public slots:
    void BitBtn1Click();
    void ModeChange(int mode);
    void CB_FormatClick();
    void SizeChange();
    void CB_UnitLengthChange();
    void SpinEdit_DPIChange();
    void SpeedButton1Click();

private:
    bool fUpdating = false;
};

class TBatchResizeDLG : public TBatchLengthDLG {
    Q_OBJECT
public:
    explicit TBatchResizeDLG(QWidget* parent = nullptr) : TBatchLengthDLG(false, parent) {}
};

class TBatchCropDLG : public TBatchLengthDLG {
    Q_OBJECT
public:
    explicit TBatchCropDLG(QWidget* parent = nullptr) : TBatchLengthDLG(true, parent) {}
};

class TBatchDropShadowDLG : public QDialog {
    Q_OBJECT
public:
    explicit TBatchDropShadowDLG(QWidget* parent = nullptr);
    QToolButton* Shape_Color;
    QLineEdit* Edit_Size;
    QSpinBox* UpDown1;
    TFrameButtons* FrameButtons1;
    QPushButton* BitBtn1;
    uint32_t Color = 0xFFFFFF;
    void SetColor(uint32_t color);
    void LoadSettings();
    void SaveSettings();
public slots:
    void BitBtn1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
};

// Each shows its dialog modally through the dialog seam (form named after its class); true
// on Ok. The dialog is released when it closes.
bool ShowBatchSaveDialog(QWidget* parent);
bool ShowBatchResizeDialog(QWidget* parent);
bool ShowBatchCropDialog(QWidget* parent);
bool ShowBatchDropShadowDialog(QWidget* parent);
