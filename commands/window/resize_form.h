// The "Resize.." dialog: the project's picture rescaled with a chosen method (and, when the
// user agrees, its image layers with it) or its canvas changed at an anchor; the printed
// size at the picture's resolution, which can be changed here. Non-modal and on top; the
// picture operations are commands/resize_project.h.
#pragma once

#include <QPointer>
#include <cstdint>

#include "commands/resize_project.h"
#include "shell/dialog_factory.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TMainWindowHub;
class TFrameButtons;

class TForm28 : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TForm28(TMainWindowHub* owner);

    // ---- own routines ----
    void SaveSettings();
    void LoadSettings();
    void SuggestMethod();
    void ShowPrintedSize();
    void ApplyResolution();
    void SetQuietly(QSpinBox* box, int32_t value);
    TResizeAnchor Anchor() const;

    // ---- handlers ----
    void BitBtn1Click();
    void BitBtn2Click();
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Edit4Change();
    void CheckBox1Click();
    void CB_UnitChange();
    void button_editPrintsizeClick();

    // ---- components ----
    QTabWidget* PageControl1;
    QComboBox* Combo_Resample;
    QCheckBox* CheckBox_SuggestResample;
    TFrameButtons* Framebuttons1;
    QSpinBox* Edit1;  // width
    QSpinBox* Edit2;  // height
    QSpinBox* Edit3;  // percent
    QLabel* Label1;   // "%"
    QCheckBox* CheckBox1;
    QLabel* Lab_RealSizemm;
    QComboBox* CB_Unit;
    QPushButton* button_editPrintsize;
    QSpinBox* Edit4;  // resolution
    QPushButton* BitBtn1;  // "Apply"
    QPushButton* BitBtn2;  // "Cancel"

    // ---- state ----
    int32_t SavedDpiX = 0, SavedDpiY = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainWindowHub* fOwner;
    // The project and picture size the dialog was opened on.
    int32_t fProject = 0, fWidth = 0, fHeight = 0;
    bool fSettingsSaved = false;
};

extern QPointer<TForm28> Form28;
void InstallResizeCreator();
