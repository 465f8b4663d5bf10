// "Print Options": which pictures, the printed area, the grid of a page and the captions
// for printing contact sheets from the Browse Pictures window, with the number of pages
// the choice makes. Modal; the settings are commands/print_options.h.
#pragma once

#include <QDialog>
#include <QPointer>

#include "commands/print_options.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;
class TRadioGroup;

class TSI_PrintPrev_DLG_form : public QDialog, public TPrintOptions {
    Q_OBJECT
public:
    explicit TSI_PrintPrev_DLG_form(QWidget* parent = nullptr);
    ~TSI_PrintPrev_DLG_form() override;  // stores the settings, whichever way it closed

    QComboBox* ComboBox_PickMode;
    QFrame* Panel_PrintSize;
    QDoubleSpinBox* Edit_Width;
    QDoubleSpinBox* Edit_Height;
    TRadioGroup* Radiogroup_UnitLength;
    QFrame* Panel_DPI;
    QSpinBox* UpDown_DPI;
    QLabel* Label_Pages;
    QSpinBox* UpDown_Rows;
    QSpinBox* UpDown_Cols;
    QCheckBox* CheckBox_ShowFileName;
    QCheckBox* CheckBox_ShowDate;
    QCheckBox* CheckBox_ShowSize;
    QCheckBox* CheckBox_DropShadow;
    QPushButton* Button_Print;
    QPushButton* btn_Close;

    TContactSheetPrinter* Browser = nullptr;
    void SetBrowser(TContactSheetPrinter* browser);
    void HideDpi();
    void LoadSettings();
    void ObserveSettings();
    void UpdatePageCount();
    void ComboBox_PickModeChange();
    // Shows the dialog modally through the user-interface seam: true after "Print", with
    // the fields holding the choice.
    bool Execute();

private:
    bool fPrintOptionsLoading = false;
};

// The dialog's one instance while it exists.
extern QPointer<TSI_PrintPrev_DLG_form> SI_PrintPrev_DLG_form;
