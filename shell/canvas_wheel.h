// The mouse wheel over the canvas. Qt hands the wheel to the widget under the pointer, not to
// the focused zoom slider, so the canvas passes it on: a plain turn moves the zoom slider by
// its steps (zooming about the centre of the view), Ctrl+wheel zooms by the same steps about
// the picture point under the pointer, and Shift+wheel (or a sideways wheel) scrolls the
// picture sideways.
#pragma once

#include <QObject>

class QWheelEvent;
class QWidget;
class TMainWindowHub;

class TCanvasWheel : public QObject {
public:
    // Listens on the canvas of the window; owned by the window.
    explicit TCanvasWheel(TMainWindowHub& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // over: the widget the event came to, whose coordinates it carries.
    void Wheel(QWheelEvent& event, const QWidget& over);
    // The slider position that many steps of the slider away from where it stands.
    int SliderPositionAfter(int notches) const;
    void ZoomAboutPointer(double zoom, const QPoint& viewPoint);
    TMainWindowHub& fWindow;
    // Parts of a notch from fine-grained wheels and touch pads, kept until they make one.
    int fPendingDelta = 0;
};

// Installs the canvas wheel on the started window.
void InstallCanvasWheel(TMainWindowHub& window);
