// "Objects Factory : Calendar , Memo objects": makes a month calendar or lines of text into
// the current object, in a chosen font, size, style and colour, with a preview. The window
// remembers its settings and, through the main window, its text between openings.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editing/objects_factory.h"
#include "platform/ui.h"
#include "shell/dialog_factory.h"

class QCheckBox;
class QFontComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class THSVColorWheel;
class TMainWindowHub;

class TCalendarform : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TCalendarform(TMainWindowHub* owner);

    QTabWidget* PageControl1;  // page 0 calendar, page 1 memo
    QTableWidget* Calendar1;   // the month's 7 x 7 cells
    QSpinBox* UpDown1;         // "Year"
    QSpinBox* UpDown2;         // "Month"
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn2;      // load the memo from a text file
    QPushButton* BitBtn3;      // save the memo to a text file
    QFontComboBox* FontComboBox1;
    QCheckBox* CheckBox1;      // "Bold"
    QCheckBox* CheckBox2;      // "Italic"
    QCheckBox* CheckBox3;      // "Underline"
    QSpinBox* UpDown3;         // "Font Size", the text height in pixels
    QSpinBox* UpDown4;         // "Line Spacing"
    QPushButton* Shape_Color;  // the object colour; a click chooses another
    THSVColorWheel* HSVBox1;   // the object colour, kept equal to the colour box
    QLabel* Image1;            // the preview
    QPushButton* BitBtn1;      // "Create object"
    QPushButton* BitBtn4;      // "Cancel"
    TFileDialog OpenDialog1, SaveDialog1;

    // Set from creation until the first show, and while the controls are set from outside:
    // no preview is drawn meanwhile.
    bool FactoryCreating = true;
    bool FactoryLoading = false;

    TColor ObjectColor() const { return fColor; }
    void SetObjectColor(TColor color);
    // The face, styles and the object colour as the controls show them.
    TFactoryFont CurrentFont(TColor color) const;
    std::vector<std::string> MemoLines() const;
    // The picture the preview shows.
    const TBitmap& PreviewBitmap() const;

    void FormCreate();
    void FormShow();
    void LoadSettings();
    void SaveSettings();
    void RenderPreview();
    void Shape_ColorClick();
    void HSVBox1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void UpdateCalendar();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    // Creating needs text on the memo page; a calendar always has some.
    void UpdateCreateButton();
    TMainWindowHub* fOwner;
    TColor fColor = clBlack;
    bool fSettingsSaved = false;
    std::unique_ptr<TBitmap> fPreview;
};

// Registers the window with the dialog factory.
void InstallObjectsFactoryCreator();
