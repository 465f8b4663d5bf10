// Small shared pieces of the input/output code: identifier text forms, a proportional fit,
// Bezier sampling and the cosine ramp of the rendering code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/guid.h"

bool SameGUID(const TGUID& a, const TGUID& b);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case (38 characters).
std::string GUIDToText(const TGUID& guid);
// The inverse, letters in either case. Anything but that exact layout of hexadecimal
// digits throws EConvertError.
TGUID TextToGUID(const std::string& text);

// Scales width x height to fit boxWidth x boxHeight keeping the proportions (enlarging as
// well as reducing); a side that comes out 0 becomes 1. Nothing is written when width or
// height is 0.
void FitInsideBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& newWidth,
                  int32_t& newHeight);

// n points of the cubic Bezier curve p0..p3 at t = 1/n, 2/n, ..., 1 (p0 itself is not
// produced), rounded half to even.
void SampleCubicBezier(TPoint p0, TPoint p1, TPoint p2, TPoint p3, std::vector<TPoint>& points, int32_t n);

inline int32_t IfThenInt(bool flag, int32_t a, int32_t b) { return flag ? a : b; }

// round(64 - 64 cos(i pi / 255)) for i = 0..255: 0 at the start, 128 at the end. Filled by
// InitCosineRampTable at the image library's start-up.
extern int32_t BlendCosineTable[256];
void InitCosineRampTable();
