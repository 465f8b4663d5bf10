// The "Gradients:" floating window: the current gradient's stops as bands of a strip that
// can be picked and dragged, the selected stop's colour, width and amount, the blend mode,
// the gradient type with a small preview whose click sets the angle or the centre, and the
// commands on the stops and on ".gdt" files.
#pragma once

#include <functional>
#include <optional>

#include "effects/gradients.h"
#include "editing/gradient_strip.h"
#include "platform/ui.h"
#include "shell/canvas_image.h"
#include "shell/floating_windows.h"

class QAction;
class QComboBox;
class QMenu;
class QSpinBox;
class QToolButton;
class QPushButton;
class TMainWindowHub;

// A small box that shows a gradient linear at an angle or radial about a centre; a click
// sets the angle (linear) or the centre (radial).
class TGradientPreview : public TCanvasImage {
public:
    explicit TGradientPreview(QWidget* parent);
    Tgradienttype Gradienttype = Tgradienttype::gtlinear;
    double Angle = 0;
    TPoint Center{0, 0};
    Tmultigradient Gradient;
    void SetGradient(const Tmultigradient& gradient);
    void SetAngle(double angle);
    void SetCenter(TPoint center);
    void SetGradienttype(Tgradienttype type);
    // After any button's release at (x, y) in the box.
    std::function<void(Qt::MouseButton button, int32_t x, int32_t y)> OnMouseUp;
    // The release of a button at (x, y): the left one picks the geometry.
    void MouseUp(Qt::MouseButton button, int32_t x, int32_t y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> fMark;
};

// The strip picture: its mouse is the window's.
class TGradientStripImage : public TCanvasImage {
public:
    explicit TGradientStripImage(QWidget* parent) : TCanvasImage(parent) {}
    std::function<void(Qt::MouseButton, int32_t x, int32_t y)> OnMouseDown, OnMouseUp;
    std::function<void(int32_t x, int32_t y)> OnDragOver;
    std::function<void()> OnResized;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint fPress;
    bool fDragging = false;
};

class Tgradientform : public TFloatingWindow {
    Q_OBJECT
public:
    explicit Tgradientform(TMainWindowHub* owner);
    ~Tgradientform() override;

    QComboBox* ComboBox1;
    QToolButton* btn_Apply;
    QToolButton* button_GradientType;
    QPushButton* button_LoadGradient;
    QPushButton* Button_SaveGradient;
    TGradientPreview* GradientPreview1;
    TGradientStripImage* Image1;
    QToolButton* btnInvertGradient;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* PegtopColorBox1;
    QSpinBox* Edit5;  // the selected stop's width, percent
    QSpinBox* Edit4;  // its amount
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;
    QMenu* PopupMenu3;
    QAction* SetNumbersofColors1;
    QAction* InsertColor1;
    QAction* DeleteColor1;
    QAction* ChangeGradientHueandSaturation1;
    QAction* CreateRandomColorsGradient1;
    QAction* Linear1;
    QAction* Circular1;
    QAction* act_ExactAngle;
    QAction* act_ExactX;
    TFileDialog OpenDialog1, SaveDialog1;

    std::vector<int32_t> StopEdges;
    TStripDrag Drag;
    Tmultigradient SavedGradient;
    // Asks the owner to apply the gradient; the main window's fill command.
    std::function<void(QObject* sender)> ApplyHook;

    void UpdateControls(bool previewOnly);
    void UpdatePreview();
    void DrawStopStrip();
    void InsertColor(int32_t after, TColor colour);
    void AppendColor(TColor colour);
    void SetStopColor(int32_t index, TColor colour);
    void DeleteColor(int32_t index);
    void InvertOrder();
    void OnGradientChanged(QObject* sender);

    void Image1MouseDown(Qt::MouseButton button, int32_t x, int32_t y);
    void Image1DragOver(int32_t x, int32_t y);
    void Image1MouseUp(Qt::MouseButton button, int32_t x, int32_t y);
    void ComboBox1Change();
    void Edit5Change();
    void Edit4Change();
    void PegtopColorBox1Change(TColor colour);
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SelectGradientType(QAction* item);
    void GradientPreview1MouseUp();
    void PopupMenu3Popup();
    void act_ExactAngleExecute();
    void act_ExactXExecute();
    void SetNumbersofColors1Click();
    void ChangeGradientHueandSaturation1Click();
    void CreateRandomColorsGradient1Click();
    bool button_LoadGradientClick();  // false when nothing was loaded
    void Button_SaveGradientClick();
    void btn_ApplyClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TMainWindowHub* fOwner;
};
