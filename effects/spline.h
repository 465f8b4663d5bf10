// Natural cubic splines through tone-curve points: the curves control samples one per
// channel at the 256 input levels, and the adjustment engine builds its preset tone curves
// with the same routines.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/geometry.h"

// A curve point: X the input level, Y the output level, both on the 0..255 scale.
struct TCurveDoublePoint {
    double X = 0;
    double Y = 0;
};
using TCurveDoublePointsarray = std::vector<TCurveDoublePoint>;

// One record per point: the point's output level y, the coefficients b, c, d of the segment
// that starts there, and the point's input level x. The last record's b, c, d stay 0.
struct TCurveDSpline {
    double y = 0;
    double b = 0;
    double c = 0;
    double d = 0;
    double x = 0;
};
using TCurveDSplinevector = std::vector<TCurveDSpline>;

// Integer points of the curves control's grid ticks.
using TCurvepointsarray = std::vector<TPoint>;

// Fills spline with the natural spline (second derivative 0 at both ends) through points.
// Points are expected in strictly increasing x. A point whose x is not above the previous
// kept point's x (a duplicate or out of order, as a damaged curve file can carry) or is not
// a finite number is left out, so the spline never divides by zero; the spline then has
// one record per kept point.
void BuildNaturalSpline(TCurveDSplinevector& spline, const TCurveDoublePointsarray& points);

// The spline's value at x; the first point's y at or left of the first point, the last
// point's y at or right of the last. An empty spline gives 0.
long double EvaluateSpline(const TCurveDSplinevector& spline, double x);

// EvaluateSpline rounded (halves to even) and limited to 0..255.
int32_t EvaluateSplineByte(const TCurveDSplinevector& spline, double x);
