// The "Clone Source :" window: where the clone brush's source is chosen (the current
// picture or a file), tinted, blended and scaled, and where its source point is picked.
// The work is done by TCloneSourceEngine; the window gathers the choices and shows the
// prepared source.
#pragma once

#include <functional>

#include "editing/clone_source.h"
#include "platform/ui.h"
#include "shell/dialog_factory.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;
class QWidget;
class TPictureZoomView;

class TForm8 : public TCallbackDialog {
    Q_OBJECT
public:
    // currentPicture: the picture with its layers as the editor shows it.
    explicit TForm8(std::function<const TBitmap&()> currentPicture, QWidget* parent = nullptr);
    ~TForm8() override;

    void PrepareSource(bool take, bool store);
    void ShowPoints();
    void ScaleSource(bool final);
    // The canvas's zoom changed: the view follows it.
    void SetViewZoom(double zoomFactor);

    QToolButton* SpeedButton3;  // the current picture as source
    QToolButton* SpeedButton1;  // a file as source
    QComboBox* ComboBox1;       // "Blend"
    QToolButton* SpeedButton2;  // "Apply"
    QLabel* Label3;             // "Scale" / "IN"
    QSlider* TrackBar1;
    QLabel* Label2;             // "Scale" / "OUT"
    QToolButton* Shape_Color;
    QComboBox* ComboBox3;       // "Mode"
    QCheckBox* sCheckBox1;      // "Preserve Luminosity"
    TPictureZoomView* Image1;
    QWidget* Panel2;
    QLabel* Label_coords;
    QToolButton* button_picker;
    QLabel* Label7;
    QTimer* Timer1;
    TFileDialog OpenCloneImageDialog1;

    void SpeedButton3Click();
    void SpeedButton1Click();
    void ComboBox1Change();
    void ComboBox3Change();
    void sCheckBox1Click();
    void Shape_ColorClick();
    void Shape_ColorChange();
    void TrackBar1Change();
    void SpeedButton2Click();
    void Timer1Timer();
    void button_pickerClick();
    void Image1MouseMove(int32_t x, int32_t y);
    void Image1MouseUp(int32_t x, int32_t y);

    TCloneSourceEngine& Engine() { return fEngine; }

protected:
    // Closing frees the window; the globals stop pointing at it at once.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowColor();
    std::function<const TBitmap&()> fCurrentPicture;
    TCloneSourceEngine fEngine;
};

// The one open "Clone Source :" window, nil when none is.
extern TForm8* Form8;
