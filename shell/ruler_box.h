// A ruler beside the canvas: ticks and labels in the chosen unit, and a marker that follows
// the cursor. Horizontal below the picture, vertical at its side.
#pragma once

#include <QWidget>

#include "shell/rulers.h"

class TRulerBox : public QWidget {
    Q_OBJECT
public:
    TRulerBox(Qt::Orientation orientation, QWidget* parent);
    void SetScale(const TRulerAxis& scale);
    const TRulerAxis& Scale() const { return fScale; }
    // The marker at a position in units; it is drawn once a position was given.
    void SetMarker(double units);
    double Marker() const { return fMarker; }
    // The view pixel along the ruler where a unit value lies.
    double PixelOf(double units) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation fOrientation;
    TRulerAxis fScale;
    double fMarker = 0;
    bool fMarkerShown = false;
};
