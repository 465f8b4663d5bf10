// The Quick Fix panel: docked right of the picture, a small preview of the current layer or
// the background and seven sliders, one per stage of the automatic correction. The main
// window makes it once and keeps it; its four events call back into the main window.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "effects/bitmap_editor.h"
#include "platform/colors.h"
#include "platform/streams.h"
#include "platform/vcl_bitmap.h"

class QLabel;
class QPushButton;
class QSlider;

// The bar colour of the sliders: each channel of the interface colour times 0.7, rounded.
TColor QuickFixBarColor(TColor interfaceColor);
// The preview panel's height for a screen of that height: 180 below 750 pixels, else the
// designed 215; 100 more above 700 pixels.
int32_t QuickFixPreviewHeight(int32_t screenHeight);

class TQuickFix_Frame : public QWidget {
    Q_OBJECT
public:
    explicit TQuickFix_Frame(QWidget* parent, int32_t screenHeight);

    QPushButton* ButtonDone;
    QPushButton* Button_Test;
    QPushButton* ButtonSuggest;
    QWidget* Panel4;
    QLabel* ImvoraView1;
    QSlider* TrackBar_HistoStretch;
    QSlider* TrackBar_Gamma;
    QSlider* TrackBar_Contrast;
    QSlider* TrackBar_Saturation;
    QSlider* TrackBar_ColorCast;
    QSlider* TrackBar_SmartFlash;
    QSlider* TrackBar_ReduceHilights;

    // The preview as shown, and the same as loaded before any correction.
    TBitmap PreviewPicture;
    TMemoryStream Pristine;
    // While set, slider changes do nothing.
    bool Updating = false;
    std::function<void()> OnSuggest, OnApply, OnClose, OnSliderChange;

    // The seven sliders in the order of the correction's stages.
    std::array<QSlider*, 7> Sliders() const;
    TbeAutoFixStrengths Strengths() const;
    // Sets the sliders with the updating flag, so that no preview runs per slider.
    void SetStrengths(const TbeAutoFixStrengths& strengths);
    void SetSliderBarColor(TColor color);
    // The preview picture into the view.
    void ShowPreview();
    // The preview picture back from the pristine copy.
    void RestorePristine();
    // The preview picture becomes the pristine copy.
    void StorePristine();

    void ButtonSuggestClick();
    void Button_TestClick();
    void ButtonDoneClick();
    void TrackBar_HistoStretchChange(QSlider* slider);
};
