// The zoom's arithmetic: the slider's scale, the largest zoom a picture allows and the
// zoom that fits a picture into the canvas.
#pragma once

#include <cstdint>
#include <optional>

// Linear in percent up to 100 %, then one position per 10 %: 5 % is 5, 100 % is 100,
// 200 % is 110, 4000 % is 490.
int32_t ZoomToSlider(float zoom);
float SliderToZoom(int32_t position);
// 40 (4000 %) up to W + H = 1000, 27 from 1001 to 2999, 12 from 3000 on.
float ComputeMaxZoom(int32_t width, int32_t height);
// The zoom that fits a width x height picture into a view of viewWidth x viewHeight, just
// inside it so that no scroll bar appears, and never below 1 %. Without force, nothing
// (no zoom change) when the picture already fits at 100 %.
std::optional<double> FitZoomValue(int32_t width, int32_t height, int32_t viewWidth, int32_t viewHeight,
                                   bool force);
// The zoom of the combo box's items 1 to 12; item 0 is the current zoom.
double ComboZoomItem(int32_t index, double current);

// True while the key or mouse button (Qt::Key or Qt::MouseButton value) is held down.
bool IsKeyDown(int32_t key);
bool IsLeftButtonDown();
