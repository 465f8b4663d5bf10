// The program's one current multi-stop gradient, shared by the gradient fill, the gradient
// paint modes, the gradient filters and the Gradients window; its change notifications and
// its ".gdt" text file. The blend mode and the 256-entry ramp the paint mixers read live in
// retouch_mixers.h (GradientBlendMode, GradientRamp) and are kept here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "effects/gradients.h"
#include "platform/geometry.h"

class QObject;

extern Tmultigradient CurrentGradient;
extern int32_t GradientStopCount;     // kept equal to the arrays' length
extern int32_t SelectedGradientStop;  // the stop being edited, from 0
extern Tgradienttype GradientType;
extern double GradientAngle;   // radians, direction of a linear gradient
extern TPoint GradientCenter;  // percent of the area's width and height, centre of a radial one

// A listener: called with the sender of the change (nullptr when none). A window that
// installs one clears it in its destructor, so a notification never reaches a freed window.
using TGradientListener = std::function<void(QObject* sender)>;
extern TGradientListener GradientChangedHook;
extern TGradientListener GradientChangedDialogHook;
extern TGradientListener GradientGeometryHook;
extern TGradientListener GradientGeometryDialogHook;
extern TGradientListener GradientTypeHook;
extern TGradientListener GradientTypeDialogHook;

// The stop counts a gradient may have.
inline constexpr int32_t kMinGradientStops = 2;
inline constexpr int32_t kMaxGradientStops = 50;

// Rebuilds GradientRamp, then tells GradientChangedHook and GradientChangedDialogHook.
void GradientChanged(QObject* sender);
// Tells the geometry listeners (angle, centre or type changed).
void NotifyGradientGeometry(QObject* sender);
// Tells the type listeners.
void NotifyGradientType(QObject* sender);
// GradientRamp := the current gradient drawn linearly at angle 0 over 256 pixels.
void RebuildGradientRamp();
// n stops: the first n − 1 get 100 div n percent, the last the rest; stops added at the end
// (and the former last one) become black and fully applied. Throws EConvertError outside
// 2..50.
void SetGradientStopCount(int32_t n);

// The gradient with its stops; the default is black to white, 50/50, fully applied.
Tmultigradient DefaultGradient();
// The ".gdt" text of a gradient: CRLF lines of the count, the blend mode, then per stop
// red, green, blue, width and 100 − amount.
std::string GradientFileText(const Tmultigradient& gradient, int32_t blendMode);
// Parses a ".gdt" text. Colours keep their low eight bits. The file is refused with
// EConvertError when a line is no integer, lines are missing, the count is outside 2..50,
// the blend mode outside 0..24, a width is not positive or a transparency outside 0..100.
// Widths that do not add up to 100 are scaled to do so, keeping every band at least 1.
void ParseGradientFile(const std::string& text, Tmultigradient& gradient, int32_t& blendMode);
// Writes the current gradient, replacing the file only once the new one is complete.
void SaveGradientFile(const std::string& fileName);
// Reads a file into the current gradient, which stays as it was when the file is refused
// (EInOutError when it cannot be read, EConvertError when its content is bad); then the
// selected stop is pulled into range and GradientChanged(nullptr) runs.
void LoadGradientFile(const std::string& fileName);
// Start-up: defaults, then LastGradientFile when it exists and reads well (a bad one is
// logged and the default kept).
void InitCurrentGradient();
// Keeps the current gradient for the next run (of any instance) in LastGradientFile;
// failures are logged, never thrown.
void SaveLastGradient();
