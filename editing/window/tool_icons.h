// The pictures on the tool bar's buttons, drawn as small line pictograms so they stay sharp at
// any screen scale.
#pragma once

#include <QIcon>
#include <cstdint>

// The side of a tool button's picture, in device-independent pixels.
constexpr int32_t kToolIconSize = 20;

// The picture of the tool with the given id; an unknown id gets an empty picture.
QIcon ToolIcon(int32_t tool);
