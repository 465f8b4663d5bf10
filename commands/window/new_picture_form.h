// The "New Picture" dialog: a size in pixels, centimetres, inches or millimetres with a
// resolution, or one of the predefined formats; OK starts a new project with a white
// picture of that size. Non-modal and on top; the sizes and the picture are made by
// commands/new_picture.h.
#pragma once

#include <QPointer>
#include <cstdint>

#include "commands/new_picture.h"
#include "shell/dialog_factory.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TMainWindowHub;
class TRadioGroup;

class TForm19 : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TForm19(TMainWindowHub* owner);

    // ---- own routines ----
    double PixelsPerUnit() const;
    void UpdateDpiVisibility();
    // What the controls hold.
    TNewPictureRequest Request() const;

    // ---- handlers ----
    void FormShow();
    void Preference_RadioGroupClick();
    void Units_ComboBoxClick();
    void Formats_ComboBoxChange();
    void BitBtn1Click();
    void BitBtn2Click();

    // ---- components ----
    TRadioGroup* Preference_RadioGroup;
    QDoubleSpinBox* Width_SpinEdit;
    QDoubleSpinBox* Height_Spinedit;
    QComboBox* Units_ComboBox;
    QSpinBox* DPISpinEdit;
    QComboBox* Formats_ComboBox;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label_Units;
    QLabel* Label_PickFormat;
    QLabel* DPILabel;
    QLabel* Label_Width;
    QLabel* Label_Height;
    QPushButton* BitBtn1;  // "OK"
    QPushButton* BitBtn2;  // "Cancel"

    // ---- state ----
    double NewPictureDpi = 0;
    double LastPixelsPerUnit = 1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    void SetUnitLimits(int32_t unit);
    TMainWindowHub* fOwner;
    bool fSettingsWritten = false;
};

// The open dialog, nil when none is open.
extern QPointer<TForm19> Form19;
void InstallNewPictureCreator();
