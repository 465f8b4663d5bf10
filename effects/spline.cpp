/*
 * Fits cubic segments through a list of points and evaluates them. The builder filters the points,
 * solves for the second derivative at each kept one and turns these into coefficients. The
 * evaluators pick a segment by binary search, which relies on the ascending x the builder leaves.
 */
#include "effects/spline.h"

#include <cmath>

#include "platform/arith.h"

void BuildNaturalSpline(TCurveDSplinevector& spline, const TCurveDoublePointsarray& points) {
    TCurveDoublePointsarray kept;
    kept.reserve(points.size());
    for (const TCurveDoublePoint& p : points) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
        if (!kept.empty() && !(p.X > kept.back().X)) continue;
        kept.push_back(p);
    }
    spline.assign(kept.size(), TCurveDSpline{});
    const size_t count = kept.size();
    for (size_t k = 0; k < count; ++k) {
        spline[k].x = kept[k].X;
        spline[k].y = kept[k].Y;
    }
    if (count < 2) return;
    const size_t n = count - 1;
    // Tridiagonal system of the second derivatives, solved by elimination.
    std::vector<double> q(count, 0.0), u(count, 0.0), m(count, 0.0);
    // Each interior point gives s·m[k−1] + 2·m[k] + (1 − s)·m[k+1] = r, reduced here to m[k] =
    // q[k]·m[k+1] + u[k]. As s lies between 0 and 1 and q between −1 and 0, p stays above 1.
    for (size_t k = 1; k < n; ++k) {
        const double hPrev = kept[k].X - kept[k - 1].X;
        const double h = kept[k + 1].X - kept[k].X;
        const double span = kept[k + 1].X - kept[k - 1].X;
        const double s = hPrev / span;
        const double r = 6.0 * ((kept[k + 1].Y - kept[k].Y) / h - (kept[k].Y - kept[k - 1].Y) / hPrev) / span;
        const double p = s * q[k - 1] + 2.0;
        q[k] = (s - 1.0) / p;
        u[k] = (r - s * u[k - 1]) / p;
    }
    m[n] = 0.0;
    // q[0] and u[0] are still 0, so m[0] comes out as 0, the natural condition at the left end.
    for (size_t k = n; k-- > 0;) {
        m[k] = q[k] * m[k + 1] + u[k];
        const double h = kept[k + 1].X - kept[k].X;
        spline[k].d = (m[k + 1] - m[k]) / (6.0 * h);
        spline[k].c = m[k] / 2.0;
        // With this slope the segment meets the next point's y at t = h.
        spline[k].b = (kept[k + 1].Y - kept[k].Y) / h - h * (h * spline[k].d + spline[k].c);
    }
}

long double EvaluateSpline(const TCurveDSplinevector& spline, double x) {
    if (spline.empty()) return 0.0L;
    const size_t n = spline.size() - 1;
    if (std::isnan(x) || x <= spline[0].x) return spline[0].y;
    if (x >= spline[n].x) return spline[n].y;
    // First j with x <= x(j); the segment is the one that ends there.
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (x <= spline[mid].x)
            hi = mid;
        else
            lo = mid + 1;
    }
    // x is above the first point here, so lo is at least 1. With points at 0, 128 and 255, x = 128
    // gives lo = 1 and so segment 0.
    const TCurveDSpline& s = spline[lo - 1];
    const long double t = static_cast<long double>(x) - s.x;
    return s.y + t * (s.b + t * (s.c + t * static_cast<long double>(s.d)));
}

int32_t EvaluateSplineByte(const TCurveDSplinevector& spline, double x) {
    return ClampedRound(EvaluateSpline(spline, x), 0, 255);
}
