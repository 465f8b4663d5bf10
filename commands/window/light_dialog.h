// The "Light studio": a double ray, an elliptic spot or a nova added to the current image
// layer or the background, placed with the sliders or by a click on the preview; "Apply"
// writes it as one undo step and closes. Non-modal; the lights need no window
// (commands/light_studio.h).
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>

#include "commands/light_studio.h"
#include "commands/window/dialog_preview.h"
#include "shell/dialog_factory.h"

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class TMainWindowHub;
class TZvComboBox;
class TZvSlider;

class TForm33 : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TForm33(TMainWindowHub* owner);
    ~TForm33() override;

    bool StreamsReady() const { return View.Ready(); }
    void RestoreViewSettings();
    void ShowEffect(int32_t effect);
    void SetupEffectPage();
    void RefreshPreview();
    // The pipeline: at full size into the result stream, else the view's picture shown with
    // a marker round the light.
    void RenderLight(bool fullSize, bool onLayer);
    TLightSettings Settings() const;
    // The layer's or picture's size the sliders are in.
    int32_t TargetWidth() const;
    int32_t TargetHeight() const;

    // ---- handlers ----
    void ComboBox1Change();
    void Slider1Change(int32_t row);
    void Shape_ColorClick();
    void SetLightColor(TColor color);
    void ButtonPickerClick(bool down);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    // A mouse release on the preview at a point of the shown picture.
    void Image1MouseUp(const QPoint& at);
    void BitBtn2Click();
    void BitBtn1Click();

    // ---- components ----
    TZvComboBox* ComboBox1;
    QFrame* Shape_Color;
    QToolButton* button_picker;
    QFrame* ScrollBox1;
    QLabel* Image1;
    std::array<TZvSlider*, 8> Sliders;  // Slider1..Slider8
    std::array<QLabel*, 8> Captions;
    std::array<QWidget*, 8> SliderRows;
    QToolButton* SpeedButton1;  // 100 % view
    QToolButton* SpeedButton2;  // fit view
    QToolButton* SpeedButton3;  // move the preview
    QToolButton* SpeedButton4;  // place the light
    QPushButton* BitBtn2;       // "Apply"
    QPushButton* BitBtn1;       // "Cancel"

    // ---- state ----
    TDialogPreview View;
    bool Updating = false;
    bool Picking = false;
    bool MoveMode = true;
    int32_t PreviewRuns = 0;
    // The picture Image1 shows.
    const TBitmap& Shown() const { return View.Shown(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void BuildControls();
    TMainWindowHub* fOwner;
    bool fApplied = false;
};

extern QPointer<TForm33> Form33;
void InstallLightDialogCreator();
