// The "Alpha Channel Editor": rebuilds the current image layer's transparency by feather, a
// shape, a shape picture, a gradient or inversion, with a preview over a checkerboard. It is
// opened by the Layers window, which fills its two streams; non-modal, freed when closed.
#pragma once

#include <QPointer>
#include <array>
#include <memory>
#include <string>

#include "commands/alpha_render.h"
#include "commands/window/dialog_target.h"
#include "platform/vcl_bitmap.h"
#include "shell/dialog_factory.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class TMemoryStream;
class TMainWindowHub;
struct TFileDialog;

class TForm31 : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TForm31(TMainWindowHub* owner);
    ~TForm31() override;

    // Filled by the opener: the layer's split form, and its colour half alone.
    std::unique_ptr<TMemoryStream> FullLayerStream;
    std::unique_ptr<TMemoryStream> ColorHalfStream;
    // The layer the editor was opened on; "Apply" writes only into it.
    TDialogTarget Target;

    QComboBox* ComboBox1;
    QSlider *Slider1, *Slider2, *Slider3, *Slider4, *Slider5, *Slider6;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QLabel *Label1b, *Label2b, *Label3b, *Label4b, *Label5b, *Label6b;
    QComboBox* ComboBox_GeomShape;
    QPushButton* BitBtn3;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
    QGroupBox* GroupBox_FastGradient;
    QToolButton *SpeedButton_TopBottom, *SpeedButton_BottomTop, *SpeedButton_LeftRight, *SpeedButton_RightLeft;
    QScrollArea* ScrollBox1;
    QLabel* Image1;
    QPushButton *BitBtn2, *BitBtn1;
    // The panel of the sliders, and each slider's own panel.
    QWidget* Panel_Sliders;
    std::array<QWidget*, 6> SliderPanels{};
    QWidget* Panel_GeomShape;
    QWidget* Panel_File;

    // The controls as they stand.
    TAlphaControls Controls() const;
    // The preview shown last.
    const TBitmap& PreviewPicture() const { return fPreview; }

    void ArrangeControls();
    void UpdatePreview();
    void ComboBox1Change();
    void Slider1Change(QSlider* slider);
    void BitBtn3Click();
    void BitBtn2Click();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The shape picture of mode 2: the chosen file when it exists, else the program's brush
    // picture. False, after the message (once per file), when it cannot be read.
    bool LoadShape();
    bool ReadStreams();
    TMainWindowHub* fMain;
    bool fUpdating = false;
    TBitmap fColour, fFull, fPreview, fShape;
    bool fStreamsRead = false;
    std::string fShapeFile, fFailedShapeFile;
};

// The file chosen by "Choose File..", kept between openings.
TFileDialog& AlphaShapeDialog();
// The editor while it is open.
extern QPointer<TForm31> Form31;
