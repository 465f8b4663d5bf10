// "Watermark Options": two lines of text with placeholders, colour, font, opacity, autosize,
// shadow and nine anchors, kept in its own watermark component between Ok and the drawing.
// The editor's Process > "Add Watermark" opens it; its Ok draws the mark on the picture.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

#include "batch/watermark.h"
#include "platform/vcl_canvas.h"

class QCheckBox;
class QFontComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class TMainWindowHub;
class TFrameButtons;

class TBatchWatermarkDLG : public QDialog {
    Q_OBJECT
public:
    explicit TBatchWatermarkDLG(QWidget* parent = nullptr);
    ~TBatchWatermarkDLG() override;

    QLineEdit* Line1;
    QLineEdit* Line2;
    QToolButton* Image1;
    QToolButton* Image2;
    QMenu* PopupMenu_AutoCaptions;
    QToolButton* Shape_Color;
    QFontComboBox* sFontComboBox1;
    QToolButton* SpeedButton1;
    QSpinBox* SpinEdit_Amount;
    QCheckBox* CheckBox_Autosize;
    QCheckBox* CheckBox_Shadow;
    TFrameButtons* Framebuttons1;
    QPushButton* BitBtn1;  // Ok
    QPushButton* BitBtn2;  // Cancel
    // The font dialog's font: the full choice, of which the list shows the name.
    TFont FontDialog1;
    TWatermark Watermark1;
    // Called by Ok, after the values are stored and before the dialog closes.
    std::function<void(QObject* sender)> OnApply;

    TColor ShapeColor() const { return fShapeColor; }
    void SetShapeColor(TColor color);
    // The edit the placeholder menu writes into.
    QLineEdit* PlaceholderTarget() const { return fTarget; }

    void ShowValues();
    void ReadControls();
    void SaveSettings();
    void LoadSettings();

public slots:
    void FormCreate();
    void BitBtn1Click();
    void SpeedButton1Click();
    void sFontComboBox1Change();
    void Image1Click();
    void Image2Click();
    // Every item of the placeholder menu: its tag picks the placeholder.
    void FileName1Click(int32_t tag);
    void Shape_ColorChange();

private:
    void PopUpPlaceholders(QToolButton* image);
    void ShowFontName(const std::string& name);
    TColor fShapeColor = 0;
    QLineEdit* fTarget = nullptr;
    bool fCreating = false;
};

// The dialog while it is open, nullptr otherwise.
extern TBatchWatermarkDLG* BatchWatermarkDLG;

// The settings section of the dialog's values.
inline constexpr char kBatchWatermarkSection[] = "Batch\\TBatchWatermarkDLG";

// Shows the dialog modally over parent with caption through the dialog seam (form
// "TBatchWatermarkDLG"); onApply runs on Ok while the dialog and its Watermark1 exist. The
// dialog is released when it closes. True on Ok.
bool ShowWatermarkOptionsDialog(QWidget* parent, const std::string& caption, std::function<void(QObject*)> onApply);

// Hands the dialog to the editor: Process > "Add Watermark" opens it as "Watermark Options",
// and its Ok runs the editor's command 33, which draws Watermark1 onto the picture.
void InstallWatermarkOptions(TMainWindowHub& window);
