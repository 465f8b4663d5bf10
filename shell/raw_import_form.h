// "Raw Import Parameters": the camera-RAW options asked before a RAW file opens, with a
// small preview and the shooting data of the file named in the ini file.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TFormRawImport_Options : public QDialog {
    Q_OBJECT
public:
    explicit TFormRawImport_Options(QWidget* parent = nullptr);

    QLabel* ImvoraView1;  // the preview
    QLabel* Label_Name;
    QLabel* Label_Camera;
    QLabel* Label_Size;
    QLabel* Label_Iso;
    QLabel* Label_FNumber_ExpTime;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QComboBox* CB_Highlights_Recovery;
    QCheckBox* CheckBox_Aberration_Red;
    QDoubleSpinBox* Edit_Aberration_Red;
    QCheckBox* CheckBox_Aberration_Blue;
    QDoubleSpinBox* Edit_Aberration_Blue;
    QCheckBox* CheckBox_Denoising;
    QDoubleSpinBox* Edit_Denoising;
    QCheckBox* CheckBox_KeepSettings;
    QPushButton* OKBtn;

    void FormCreate();
    void OKBtnClick();
    void CheckBox_Aberration_RedClick();
    void CheckBox_Aberration_BlueClick();
    void CheckBox_DenoisingClick();
};

// The form while it is shown; nil otherwise.
extern TFormRawImport_Options* FormRawImport_Options;

// Shows the form modally; true when it closed with OK (the choices are then in the ini file).
bool ShowRawImportOptionsForm();
// Makes the picture loader ask through this form.
void InstallRawImportForm();
