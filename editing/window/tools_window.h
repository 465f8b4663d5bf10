// The floating "Tools" window: on the left the brush panel, on the right the option page of
// the current tool group. The values live in ToolsSettings, which the canvas reads at each
// press; the window shows them and writes what the user changes. Values the program sets
// emit no change.
#pragma once

#include <QFrame>
#include <QPointer>
#include <array>
#include <functional>

#include "editing/tools_settings.h"
#include "shell/floating_windows.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TCheckedComboBox;
class TPictureFilesPrevform;
class TMainWindowHub;

class TRollUp : public TFloatingWindow {
    Q_OBJECT
public:
    explicit TRollUp(QWidget* owner);
    // Writes the brush settings.
    ~TRollUp() override;

    // Shows the page and brush panel of CurrentTool.
    void ShowToolPage();
    // The current brush in Image_brush: the brush file, or the built-in round brush for -1.
    void ShowCurrentBrush();
    // The brush-size pop-up beside the size slider.
    void ShowBrushPreview();
    void SaveBrushSettings();
    void LoadBrushSettings();
    // Puts every control in line with ToolsSettings without emitting changes.
    void ShowSettings();

    // Called after a margin query (OK or not), and after "Precise Cursor" is toggled.
    std::function<void(QObject* sender)> RedrawHook;
    std::function<void(QObject* sender)> ToolChangedHook;

    QFrame* Panel_FormArea;
    QFrame* Panel_Brush;
    QFrame* Panel_TabsContainer;
    QFrame* Panel_TopGap;
    QFrame* Panel_BottomGap;
    QFrame* Panel_HiddenTabs;
    std::array<QFrame*, kToolPageCount> Pages{};  // in TToolPage order

    QSlider* Slider_BrushSize;
    QLabel* Panel_ButtonLessRadius;
    QLabel* Panel_ButtonMoreRadius;
    QSlider* Slider_BrushStep;
    QSlider* Slider_BrushAmount;
    QSlider* Slider_BrushDensity;
    QLabel* Image_brush;
    QToolButton* UpDown1Previous;
    QToolButton* UpDown1Next;
    QToolButton* btnBrushFolder;
    QToolButton* SpeedButton_pattern;
    QToolButton* Image_MenuPainting;
    QMenu* PopupMenu1;
    QAction* ContinuePainting1;
    QAction* LargeSteps1;
    QAction* paintstyle0;
    QAction* paintstyle1;
    QAction* PreciseCursor1;
    QAction* PrecisePaintControl1;
    QAction* RotateBrushes1;
    QAction* PaintOnlyOnce1;
    // The paint brush's page: the painting options of PopupMenu1 shown where the brush's
    // other settings are, each box the same switch as its menu item.
    QCheckBox* CheckBox_KeepPainting;
    QCheckBox* CheckBox_LargeSteps;
    QCheckBox* CheckBox_RotateBrushes;
    QCheckBox* CheckBox_PrecisePaint;
    QCheckBox* CheckBox_PreciseCursor;
    QComboBox* ComboBox_PaintStyle;

    QSlider* rxSlider3;
    QCheckBox* CheckBox_TabMagicWand;
    QCheckBox* CheckBox_TabDrawing_UseBrush;
    QCheckBox* CheckBox_TabDrawing_Filled;
    QCheckBox* CheckBox_TabDrawing_AAlias;
    QLabel* Label23;
    QSpinBox* Edit_Pensize;
    QSpinBox* Edit_Sides;
    QMenu* PopupMenu2;
    std::array<QAction*, 5> FillItems{};
    QCheckBox* sCheckBox5;
    QSlider* LSlider2;
    QSlider* rxSlider21;
    QLabel* Label4;
    TCheckedComboBox* CheckedCombo_ObjectsFX;
    QComboBox* ComboBox4;
    QSlider* rxSlider14;
    QSlider* Slider_TabDeform_Intensity;
    QSlider* Slider_TabDeform_Radius;
    QComboBox* ComboBox3;
    QSlider* rxSlider6;
    QCheckBox* sCheckBox1;
    QCheckBox* sCheckBox4;
    QSlider* rxSlider15;
    QRadioButton* RadioGroup3Erase;
    QRadioButton* RadioGroup3Restore;
    QSlider* Slider_TabHistory;
    QSlider* LSlider1;
    QLabel* Label2;
    QLabel* Label25;
    QLabel* Label_Left;
    QLabel* Label_Right;
    QLabel* Label_Top;
    QLabel* Label_Bottom;

    // The main window's work-area texts in the Info page's labels: the margins, the four
    // edges and the size.
    void ShowWorkAreaTexts(const TMainWindowHub& main);
    // The margin query of a margin label; any other sender asks nothing but still redraws.
    void Label_LeftClick(QObject* sender);
    void Panel_ButtonLessRadiusClick();
    void Panel_ButtonMoreRadiusClick();
    void UpDown1Click(bool next);
    void CheckBox_TabDrawing_UseBrushClick();
    // Opens the "Browse Pictures" pop-up on BrushesDir; a clicked brush becomes current.
    void Image_brushClick();
    // The pop-up's current thumbnail becomes the current brush (the round brush when there
    // is none), reloading the brush list when the pop-up browses another folder.
    void BrushPopupSelect(TPictureFilesPrevform* popup);
    // The right button on the pattern button opens the "Browse Pictures" pop-up on
    // PatternsDir at the button's bottom-left corner, showing the current pattern.
    void SpeedButton_patternMouseDown();
    // The pop-up's current thumbnail becomes the pattern the brushes paint through; the
    // button stays as it is.
    void PatternPopupSelect(TPictureFilesPrevform* popup);
    // "...": the folder chooser for the brush folder; a brush pop-up open on brushes follows.
    void btnBrushFolderClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBrushPanel();
    void BuildPages();
    void BindBrushOptions();
    // The brush page's boxes and style as the menu items are now.
    void ShowBrushOptions();
    void PlaceTabs();
    void ShowBrushSliders();
    QPointer<QFrame> fBrushPreview;  // cleared when the pop-up closes (it deletes itself)
    TToolPageState fPageState;
};

// Makes the main window create this window for the "Tools" palette.
void InstallToolsWindow();
