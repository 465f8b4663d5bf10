// The command panel of the Regulations dialog: the page of controls of the chosen adjustment
// (sliders, option groups, the curves control and the histogram box), its start values and
// its handlers. The dialog around it owns the preview and runs RunStep inside its pipeline.
#pragma once

#include <QGroupBox>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "commands/adjustment_catalogue.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class TBitmap;
class TRGBCurves;
class TZvComboBox;
class TZvSlider;

// A radio group of fixed items in columns; a click by the user is reported.
class TColumnsRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TColumnsRadioGroup(const QString& title, int32_t columns, std::initializer_list<const char*> items, QWidget* parent);
    int32_t ItemIndex() const;
    void SetItemIndex(int32_t index);
    // Clicks the item as the user would (the handler runs).
    void ClickItem(int32_t index);
    std::function<void()> OnClick;

private:
    QButtonGroup* fButtons;
};

// Histogram Stretch's box: the histogram of one channel of a picture (0 grey, 1 red,
// 2 green, 3 blue), bars from the bottom scaled to the highest count.
class THistogramBox : public QWidget {
    Q_OBJECT
public:
    explicit THistogramBox(QWidget* parent = nullptr);
    void ShowHistogram(const TBitmap& picture, int32_t channel);
    int32_t Channel() const { return fChannel; }
    const std::array<int32_t, 256>& Counts() const { return fCounts; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<int32_t, 256> fCounts{};
    int32_t fChannel = 0;
};

// One slider with its caption and value label in its own panel.
class TSliderPanel : public QWidget {
    Q_OBJECT
public:
    TSliderPanel(const QString& caption, QWidget* parent);
    QLabel* Caption;
    QLabel* Value;
    TZvSlider* Slider;
    // Caption centred, value label right after it.
    void CenterLabels();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class TAdjustmentPanel : public QWidget {
    Q_OBJECT
public:
    explicit TAdjustmentPanel(QWidget* parent = nullptr);
    ~TAdjustmentPanel() override;

    // ---- controls, with the component names of the dialog ----
    QLabel* Panel1;  // the caption above the preview (the dialog places it)
    QGroupBox* GroupBox_Sliders;
    QWidget* Panel_SliderButtons;  // "Reset" and the two check boxes
    TSliderPanel* Panel_Slider1;
    TSliderPanel* Panel_Slider2;
    TSliderPanel* Panel_Slider3;
    TSliderPanel* Panel_Slider4;
    TZvSlider *Slider1, *Slider2, *Slider3, *Slider4;
    QLabel *Label1, *Label2, *Label3, *Label4;
    QLabel *Label16, *Label17, *Label18, *Label5;
    QWidget* Panel_SlidersOptions_Lum;
    TZvSlider* Slider_Lum_Amount;
    QCheckBox* CheckBox_PreserveLum;
    QCheckBox* CheckBox1;  // "Linked"
    QPushButton* BitBtn6;  // "Reset"
    QWidget* Panel_MultipleOptions;
    TColumnsRadioGroup* RadioGroup1;
    TColumnsRadioGroup* RadioGroup4;
    TColumnsRadioGroup* RadioGroup_CalibrateOptions;
    QGroupBox* GroupBox_ReplaceColors;
    QToolButton* Shape_SourceColor;
    QToolButton* Shape_DestColor;
    QToolButton* button_pickerSource;
    QToolButton* button_pickerTarget;
    QPushButton* BitBtn7;  // "Copy >"
    QPushButton* BitBtn3;  // "To Gray >"
    QGroupBox* GroupBox_Histogram;
    THistogramBox* HistogramBox1;
    QLabel* Label_Min;
    QLabel* Label_Max;
    TZvComboBox* ComboBox5;
    QGroupBox* RGBcurvesBox;
    TRGBCurves* RGBCurves1;
    TZvComboBox* ComboBox3;
    QPushButton* BitBtn4;  // "Save.."
    QPushButton* BitBtn8;  // "Load.."
    QPushButton* BitBtn9;  // "Reset"
    QGroupBox* GroupBox_AutoStretch;
    QCheckBox* sCheckBox1;  // "Auto Stretch"
    TColumnsRadioGroup* RadioGroup7;
    QWidget* Panel_Apply;  // the dialog puts its apply buttons here, at the bottom

    // ---- page ----
    int32_t AdjustmentId() const { return fId; }
    // Lays out the page of the id; listItem is the chosen list item's text with its
    // "|index" ending, which the caption of Panel1 drops.
    void SetupAdjustmentPage(int32_t id, const std::string& listItem);
    void ResetSliders();
    void UpdateSliderValueLabels();
    void CenterSliderLabels();
    // The refresh timer's interval for the page.
    int32_t TimerInterval() const { return AdjustmentTimerInterval(fId); }

    // While set, control changes ask for no refresh.
    bool Updating = false;
    // The stored levels and colour balance; the dialog resets them on a list change and
    // after "Apply" on their page.
    TAdjustmentStore Store;
    TColor SourceColor() const { return fSourceColor; }
    TColor DestColor() const { return fDestColor; }
    void SetSourceColor(TColor color);
    void SetDestColor(TColor color);

    // The values of the page for a step at the given scale (zone size max(1, round(Slider4 × scale))).
    TAdjustmentValues Values(double scale) const;
    // The step of the current id on source over rect; fitted is the fitted picture the
    // curves control shows the histogram of.
    void RunStep(TBitmap& source, const TRect& rect, double scale, const TbeHistogram* toneAnalysis,
                 const TBitmap* fitted);
    // A slider moved by the user: its value label and, when "Linked" is shown and checked,
    // the other two main sliders follow.
    void SliderMoved(TZvSlider* slider);

    // The dialog refreshes its preview when asked.
    std::function<void()> OnRefresh;
    // The curves changed (the dialog refreshes unless its timer runs).
    std::function<void()> OnCurveChange;

    // ---- page handlers ----
    void RadioGroup1Click();
    void RadioGroup4Click();
    void RadioGroup_CalibrateOptionsClick();
    void CheckBox_PreserveLumClick();
    void ComboBox5Change();
    void ComboBox3Click();
    void BitBtn4Click();
    void BitBtn8Click();
    void BitBtn9Click();
    // "Reset": both colour boxes white and the sliders at their start values; the stored
    // levels and colour balance stay.
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn3Click();
    void RGBCurves1ChangeRGBMode();
    void RGBCurves1ChangeCurve();

private:
    void Refresh();
    void LayoutPage();
    void ShowColor(QToolButton* shape, TColor color);
    int32_t fId = 5;
    int32_t fPreviousSlider1 = 0;
    TColor fSourceColor = clBlack;
    TColor fDestColor = clBlack;
};
