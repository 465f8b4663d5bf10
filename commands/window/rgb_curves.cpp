/*
 * Draws and edits tone curves over a histogram in a square of levels 0 to 255. fModel holds the
 * points, tables and counts; the widget turns mouse positions into levels, passes them to the
 * model and calls Render, which builds the whole image in fBitmap for paintEvent to copy to the
 * screen. Drawing is done upside down with level 0 at the top, then the rows are swapped and the
 * captions added. Render(true) also calls OnChangeCurve, while Render(false) serves changes that
 * affect only the look. ComputeGeometry supplies the offsets and scales that both drawing and
 * mouse handling depend on.
 */
#include "commands/window/rgb_curves.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/arith.h"
#include "platform/replacing_file.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"
#include "platform/vcl_canvas.h"

namespace {

constexpr const char* kCurveFilter = "Curve files (*.zvc)|*.zvc";
// Curve colours: master, red, green, blue.
constexpr TColor kChannelColors[4] = {clBlack, clRed, clGreen, clBlue};

// The points of the grid: each level step of 64, in pixels.
int32_t GridStep(float scale) { return std::max(1, Round(64 * scale)); }

}

// The model is reset directly, so no image is built and no callback runs during construction.
// Mouse tracking delivers moves without a pressed button, which UpdateCursor needs to show where a
// point can be grabbed.
TRGBCurves::TRGBCurves(QWidget* parent) : QWidget(parent), fBitmap(std::make_unique<TBitmap>()) {
    fBitmap->SetPixelFormat(pf24bit);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    fModel.Reset();
    fConstructing = false;
}

// Defined here, where TBitmap is a complete type, because the unique_ptr needs that to delete it.
TRGBCurves::~TRGBCurves() = default;

// Sizes below 1 become 1. Like the other setters for the look of the widget, it redraws without
// reporting a curve change.
void TRGBCurves::SetPointSize(int32_t value) {
    value = std::max(1, value);
    if (value == fPointSize) return;
    fPointSize = value;
    Render(false);
}

void TRGBCurves::SetHistogramDisplayMode(TCurveHistogramDisplayMode value) {
    if (value == fDisplayMode) return;
    fDisplayMode = value;
    Render(false);
}

void TRGBCurves::SetHistogramRGBMode(TCurveHistogramRGBMode value) {
    if (value == fRGBMode) return;
    fRGBMode = value;
    Render(false);
}

void TRGBCurves::SetHistogramscalemode(TCurveHistogramScaleMode value) {
    fScaleMode = value;
    Render(false);
}

// The border is the total for both sides together, so 40 leaves 20 pixels on each side of the
// plot.
void TRGBCurves::SetBorderFixed(int32_t value) {
    fBorderFixed = std::max(0, value);
    ComputeGeometry();
    Render(false);
}

void TRGBCurves::SetShowVerticalCaptions(bool value) {
    if (value == fShowVerticalCaptions) return;
    fShowVerticalCaptions = value;
    Render(false);
}

void TRGBCurves::SetShowMedianLine(bool value) {
    if (value == fShowMedianLine) return;
    fShowMedianLine = value;
    Render(false);
}

void TRGBCurves::SetColor(TColor value) {
    fColor = value;
    Render(false);
}

// Puts the model back to its start and drops a drag in progress, whose point index would no longer
// fit. OnChangeRGBMode is called after the redraw, so the listener finds the new state.
void TRGBCurves::Reset() {
    fModel.Reset();
    fDrag = TDrag::None;
    if (!fConstructing) Render(true);
    if (OnChangeRGBMode) OnChangeRGBMode();
}

// Selecting a channel alters no curve, so OnChangeCurve stays silent and only OnChangeRGBMode is
// called.
void TRGBCurves::SetChannel(int32_t channel) {
    fModel.SetChannel(channel);
    Render(false);
    if (OnChangeRGBMode) OnChangeRGBMode();
}

// Switches between editing points and only displaying curves, which DrawCurve draws from different
// sources.
void TRGBCurves::SetPointEditing(bool on) {
    fModel.SetPointEditing(on);
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    Render(true);
}

// These three pass straight to the model and do not redraw. A caller that wants the change on
// screen and reported has to cause a render itself; the mouse handlers do so on move or release.
bool TRGBCurves::AddPoint(double x, double y) { return fModel.AddPoint(x, y); }
bool TRGBCurves::MovePoint(int32_t index, double x, double y) { return fModel.MovePoint(index, x, y); }
bool TRGBCurves::DeletePoint(int32_t index) { return fModel.DeletePoint(index); }

void TRGBCurves::BuildHistogram(const TBitmap& bitmap) {
    fModel.BuildHistogram(bitmap);
    Render(false);
}

// Any result other than Loaded returns at once, with no redraw and no callback, so listeners hear
// only of curves that were really taken over.
TCurveLoadResult TRGBCurves::LoadCurvesFromList(const std::vector<std::string>& lines) {
    const TCurveLoadResult result = fModel.LoadCurvesFromList(lines);
    if (result != TCurveLoadResult::Loaded) return result;
    Render(true);
    if (OnChangeRGBMode) OnChangeRGBMode();
    return result;
}

// Cancelling ends without a message. The text is complete in memory before the file is touched,
// and a failed write is reported to the user instead of being passed to the caller.
void TRGBCurves::SaveCurvesDialog() {
    TFileDialog dialog;
    dialog.DefaultExt = ".zvc";
    dialog.Filter = kCurveFilter;
    // Replacing a file is confirmed, and the old file stays whole until the new one is written.
    dialog.OverwritePrompt = true;
    if (!UserInterface().SaveFileDialog(dialog)) return;
    const std::string text = TCurvesModel::JoinLines(fModel.SaveCurvesToList());
    try {
        WriteFileReplacing(dialog.FileName, text.data(), static_cast<int64_t>(text.size()));
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, {mbOK});
    }
}

// Returns false only when the user cancels the file dialog. A file that cannot be read or is
// damaged gets its message here and still returns true, so true does not mean that the curves have
// changed.
bool TRGBCurves::LoadCurvesDialog() {
    TFileDialog dialog;
    dialog.DefaultExt = ".zvc";
    dialog.Filter = kCurveFilter;
    if (!UserInterface().OpenFileDialog(dialog)) return false;
    std::string text;
    try {
        // The size limit keeps a huge file from being read into memory as a curve.
        text = ReadRegularFile(dialog.FileName, kLargestTextFile);
    } catch (const EInOutError& error) {
        MessageDlg(error.what(), mtError, {mbOK});
        return true;
    }
    if (LoadCurvesFromList(TCurvesModel::SplitLines(text)) == TCurveLoadResult::Damaged)
        MessageDlg("The curve file \"" + dialog.FileName + "\" is damaged; the curves were left as they were.", mtError,
                   {mbOK});
    return true;
}

// Centres the plot and finds the pixels per level. With a width of 550 and a border of 40 the plot
// is 510 wide, fLeft is 20 and fHScale is 2, so level 128 lies at x = 20 + 256 = 276.
void TRGBCurves::ComputeGeometry() {
    fPlotWidth = width() - fBorderFixed;
    fPlotHeight = height() - fBorderFixed;
    fLeft = (width() - fPlotWidth) / 2;
    fTop = (height() - fPlotHeight) / 2;
    fHScale = static_cast<float>(fPlotWidth) / 255;
    fVScale = static_cast<float>(fPlotHeight) / 255;
}

// Rebuilds the complete image in a fixed order: background, histogram, grid, curve, flip,
// captions. Later steps cover earlier ones, and the captions must follow the flip or their letters
// would stand on their heads.
void TRGBCurves::Render(bool notify) {
    ComputeGeometry();
    // A widget that has no size yet still gets a bitmap of at least one pixel.
    const int32_t W = std::max(1, width()), H = std::max(1, height());
    fBitmap->SetPixelFormat(pf24bit);
    fBitmap->SetSize(W, H);
    TCanvas& canvas = fBitmap->Canvas();
    canvas.Pen = TPen{clBlack, 1, psSolid, pmCopy};
    canvas.Brush = TBrush{fColor, bsSolid};
    canvas.Rectangle(0, 0, W, H);
    if (ShowHistogram && fModel.HistogramBuilt()) DrawHistogram();

    // Grid, drawn upside down like the curve (level 0 at the top) and flipped below.
    canvas.Pen = TPen{clBlack, 1, psSolid, pmCopy};
    // The clear brush lets the frame be drawn without wiping out the histogram below it.
    canvas.Brush.Style = bsClear;
    canvas.Rectangle(fLeft, fTop, fLeft + fPlotWidth, fTop + fPlotHeight);
    canvas.Pen.Style = psDashDot;
    // A step is 64 levels wide, 128 pixels at a scale of 2. It is at least 1, without which the
    // loops below would not end for a very small plot.
    const int32_t hStep = GridStep(fHScale), vStep = GridStep(fVScale);
    for (int32_t x = fLeft + hStep; x < fLeft + fPlotWidth; x += hStep) {
        canvas.MoveTo(x, fTop);
        canvas.LineTo(x, fTop + fPlotHeight);
    }
    for (int32_t y = fTop + vStep; y < fTop + fPlotHeight; y += vStep) {
        canvas.MoveTo(fLeft, y);
        canvas.LineTo(fLeft + fPlotWidth, y);
    }
    if (fShowMedianLine) {
        canvas.Pen.Style = psDash;
        // The diagonal joins level 0 to output 0 and level 255 to output 255, where a curve that
        // changes nothing would lie.
        canvas.MoveTo(fLeft, fTop);
        canvas.LineTo(fLeft + fPlotWidth, fTop + fPlotHeight);
    }
    canvas.Pen.Style = psSolid;
    DrawCurve();

    // Output 0 at the bottom.
    const int32_t rowBytes = 3 * W;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    // Swaps rows from the outside in; with an odd height the middle row stays where it is. Only
    // the 3 * W pixel bytes of each row are copied, so any padding after them is left alone.
    for (int32_t y = 0; y < H / 2; ++y) {
        uint8_t* a = fBitmap->ScanLine(y);
        uint8_t* b = fBitmap->ScanLine(H - 1 - y);
        std::copy_n(a, rowBytes, row.data());
        std::copy_n(b, rowBytes, a);
        std::copy_n(row.data(), rowBytes, b);
    }
    fBitmap->Changed();
    DrawCaptions();
    update();
    // Listeners are called last, when the new image is complete.
    if (notify && OnChangeCurve) OnChangeCurve();
}

// Draws the selected count tables as filled or outlined shapes. One peak taken over all the tables
// scales every channel, so their heights can be compared.
void TRGBCurves::DrawHistogram() {
    const auto& counts = fModel.HistogramCounts();
    const auto& maxima = fModel.HistogramMaxima();
    const auto& means = fModel.HistogramMeans();
    const double peak = *std::max_element(maxima.begin(), maxima.end());
    const double meanPeak = *std::max_element(means.begin(), means.end());
    // The automatic mode turns logarithmic when a few levels tower over the rest: with a peak of
    // 1000 and a highest mean of 150, 150 <= 200 holds and the logarithm is used. With a highest
    // mean of 300 the scale stays linear.
    const bool logarithmic = fScaleMode == TCurveHistogramScaleMode::HSmLog ||
                             (fScaleMode == TCurveHistogramScaleMode::HSmauto && meanPeak <= 0.2 * peak);
    // The lower limit of 1 prevents a division by zero for empty counts.
    const double full = logarithmic ? std::max(std::log2(std::max(peak, 1.0)), 1.0) : std::max(peak, 1.0);
    const auto value = [&](size_t table, int32_t i) {
        const double c = counts[table][static_cast<size_t>(i)];
        // Counts of 0 and 1 both give height 0, as the logarithm of 0 does not exist.
        return logarithmic ? std::log2(std::max(c, 1.0)) : c;
    };
    // Blue, green, red, then the luminance; each drawn only when the mode selects it.
    struct TChannel {
        // Index into the model's tables, which run red, green, blue, luminance and so differ from
        // the drawing order.
        size_t table;
        TColor color;
        TCurveHistogramRGBMode mode;
    };
    static constexpr TChannel kOrder[4] = {{2, clBlue, TCurveHistogramRGBMode::HmBlue},
                                           {1, clGreen, TCurveHistogramRGBMode::HmGreen},
                                           {0, clRed, TCurveHistogramRGBMode::HmRed},
                                           {3, clBlack, TCurveHistogramRGBMode::HmGray}};
    const bool all = fRGBMode == TCurveHistogramRGBMode::HmAll;
    const int32_t W = fBitmap->Width(), H = fBitmap->Height();
    for (const TChannel& ch : kOrder) {
        if (!all && fRGBMode != ch.mode) continue;
        std::vector<TPoint> polygon;
        // 256 levels plus three closing points: down to the baseline at the right, along it to the
        // left, and back up to the first level.
        polygon.reserve(259);
        for (int32_t i = 0; i < 256; ++i)
            polygon.push_back({fLeft + Round(i * fHScale), fTop + Round(value(ch.table, i) * fPlotHeight / full)});
        polygon.push_back({fLeft + Round(255 * fHScale), fTop});
        polygon.push_back({fLeft, fTop});
        polygon.push_back({fLeft, fTop + Round(value(ch.table, 0) * fPlotHeight / full)});
        // Filled and outlined shapes go straight onto the image, so a later channel covers an
        // earlier one.
        if (fDisplayMode != TCurveHistogramDisplayMode::HDmTransparent) {
            TCanvas& canvas = fBitmap->Canvas();
            canvas.Pen = TPen{ch.color, 1, psSolid, pmCopy};
            canvas.Brush = TBrush{ch.color, fDisplayMode == TCurveHistogramDisplayMode::HDmFilled ? bsSolid : bsClear};
            canvas.Polygon(polygon);
            continue;
        }
        // A scratch picture of the polygon alone tints the rendering where it is exactly one of
        // the drawing colours, so the channels show through each other.
        TBitmap scratch;
        scratch.SetPixelFormat(pf24bit);
        scratch.SetSize(W, H);
        TCanvas& sc = scratch.Canvas();
        sc.Pen = TPen{fColor, 1, psSolid, pmCopy};
        sc.Brush = TBrush{fColor, bsSolid};
        sc.FillRect(TRect{0, 0, W, H});
        sc.Pen.Color = ch.color;
        // When all channels are shown the luminance is an outline only; filled, it would darken
        // the colours already tinted.
        sc.Brush = TBrush{ch.color, (all && ch.table == 3) ? bsClear : bsSolid};
        sc.Polygon(polygon);
        for (int32_t y = 0; y < H; ++y) {
            const uint8_t* s = scratch.ScanLine(y);
            uint8_t* d = fBitmap->ScanLine(y);
            for (int32_t x = 0; x < W; ++x, s += 3, d += 3) {
                // The bytes of a pixel lie in the order blue, green, red, so they are turned round
                // for the comparison.
                const TColor c = RGB(s[2], s[1], s[0]);
                if (c != clBlack && c != clRed && c != clGreen && c != clBlue) continue;
                // Mixes 65 parts of the channel with 190 of the image. The parts add up to 255, so
                // the result stays within a byte: a white byte of 255 under a colour byte of 0
                // becomes 190.
                for (int32_t k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * 65 + d[k] * 190) / 255);
            }
        }
    }
}

// Draws either the curve being edited with its points, or the finished tables of the chosen
// channels. It works in the upside-down image, so larger outputs lie further down until Render
// flips the rows.
void TRGBCurves::DrawCurve() {
    TCanvas& canvas = fBitmap->Canvas();
    const auto drawTable = [&](const TCurveTable& table, TColor color) {
        canvas.Pen = TPen{color, 1, psSolid, pmCopy};
        // 255 segments join the 256 entries; the loop stops at 254 because each step also reads i
        // + 1.
        for (int32_t i = 0; i < 255; ++i) {
            canvas.MoveTo(fLeft + Round(i * fHScale), fTop + Round(table[static_cast<size_t>(i)] * fVScale));
            canvas.LineTo(fLeft + Round((i + 1) * fHScale), fTop + Round(table[static_cast<size_t>(i + 1)] * fVScale));
        }
    };
    if (fModel.PointEditing()) {
        canvas.Pen = TPen{clBlack, 1, psSolid, pmCopy};
        canvas.Brush = TBrush{clBlack, bsSolid};
        const int32_t r = fPointSize / 2;
        for (const TCurveDoublePoint& p : fModel.Points()) {
            const int32_t cx = fLeft + Round(p.X * fHScale), cy = fTop + Round(p.Y * fVScale);
            canvas.Ellipse(cx - r, cy - r, cx + r, cy + r);
        }
        TCurveDSplinevector spline;
        // The spline is built anew from the current points at each drawing, so a dragged point
        // shows its effect at once. Its values are collected in a table first, so both modes share
        // the same line drawing.
        BuildNaturalSpline(spline, fModel.Points());
        TCurveTable table;
        for (int32_t i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(EvaluateSplineByte(spline, i));
        // Channel numbers without a colour of their own fall back to the black of the master
        // curve.
        drawTable(table, kChannelColors[fModel.Channel() >= 4 ? 0 : fModel.Channel()]);
        return;
    }
    // Display mode: only the hooked functions.
    TCurveTables tables;
    fModel.GetChannelLUTs(tables);
    const int32_t shown = fModel.DisplayChannel();
    for (int32_t c = 0; c < 4; ++c) {
        // Display channel 4 means red, green and blue together without the master; any other
        // number shows just that one curve.
        const bool wanted = shown == 4 ? c > 0 : c == shown;
        if (wanted && fModel.Hooks[static_cast<size_t>(c)]) drawTable(tables[static_cast<size_t>(c)], kChannelColors[c]);
    }
}

// Writes the level numbers onto the flipped image, so heights measured from the top of the
// unflipped plot are converted with H - 1 - y.
void TRGBCurves::DrawCaptions() {
    TCanvas& canvas = fBitmap->Canvas();
    canvas.Font.Name = "Times New Roman";
    canvas.Font.SetSize(8);
    canvas.Font.Color = clBlack;
    canvas.Brush.Style = bsClear;
    const int32_t H = fBitmap->Height();
    const int32_t hStep = GridStep(fHScale), vStep = GridStep(fVScale);
    std::vector<int32_t> xs{fLeft};
    for (int32_t x = fLeft + hStep; x < fLeft + fPlotWidth && xs.size() < 5; x += hStep) xs.push_back(x);
    // Rounding of the step decides whether the fifth mark falls inside the plot. With fLeft 20, a
    // width of 510 and a step of 128 the marks are 20, 148, 276 and 404; the next, 532, lies
    // beyond the edge at 530, so the edge itself is added.
    if (xs.size() < 5) xs.push_back(fLeft + fPlotWidth);
    const int32_t bottom = H - fTop + 1;
    for (size_t i = 0; i < xs.size(); ++i) {
        // The fifth mark would read 4 * 64 = 256 and is limited to the highest level, 255.
        const std::string text = std::to_string(std::min<int32_t>(255, static_cast<int32_t>(i) * 64));
        canvas.TextOut(xs[i] - canvas.TextWidth(text) / 2, bottom, text);
    }
    if (!fShowVerticalCaptions) return;
    // All vertical captions start at one x, placed so that the widest text ends 2 pixels before
    // the plot.
    const int32_t x = fLeft - canvas.TextWidth("255") - 2;
    int32_t k = 1;
    for (int32_t y = fTop + vStep; y < fTop + fPlotHeight && k <= 4; y += vStep, ++k) {
        const std::string text = std::to_string(std::min(255, k * 64));
        canvas.TextOut(x, H - 1 - y - canvas.TextHeight(text) / 2, text);
    }
}

// Finds a point by its level alone; the height of the mouse does not count. The first point nearer
// than the limit wins, and -1 means none.
int32_t TRGBCurves::HitPoint(double x, double limit) const {
    const auto& points = fModel.Points();
    for (size_t i = 0; i < points.size(); ++i)
        if (std::fabs(points[i].X - x) < limit) return static_cast<int32_t>(i);
    return -1;
}

// A hand marks a point that can be grabbed, a cross a free place, and the arrow the display mode,
// where clicks do nothing.
void TRGBCurves::UpdateCursor(double curveX) {
    if (!fModel.PointEditing()) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    setCursor(HitPoint(curveX, 7) >= 0 ? Qt::PointingHandCursor : Qt::CrossCursor);
}

void TRGBCurves::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!fBitmap->Empty()) {
        // This QImage only wraps the bitmap's memory without copying it, so it must not outlive
        // this call or a change of the bitmap. The row length is passed because rows may be
        // padded, and BGR888 matches the byte order of the 24-bit bitmap.
        const QImage image(fBitmap->ScanLine(0), fBitmap->Width(), fBitmap->Height(), fBitmap->RowLength(),
                           QImage::Format_BGR888);
        painter.drawImage(0, 0, image);
    }
    if (OnPaint) OnPaint();
}

// The image is built for one widget size, so a new size needs a new one. Listeners are told as
// well, although the curve is the same.
void TRGBCurves::resizeEvent(QResizeEvent*) { Render(true); }

// The left button grabs a point within 6 levels or adds one elsewhere; any other button deletes
// the point it hits. Nothing is redrawn yet: mouseReleaseEvent renders and reports the change.
void TRGBCurves::mousePressEvent(QMouseEvent* event) {
    fDrag = TDrag::None;
    if (!fModel.PointEditing()) return;
    // Reverses the mapping used for drawing: with fLeft 20 and a scale of 2, mouse x 276 is level
    // 128. The height is taken from the bottom, since the image is shown flipped.
    const double x = (event->position().x() - fLeft) / fHScale;
    const double y = (height() - event->position().y() - fTop) / fVScale;
    const double rx = Round(x);
    const int32_t hit = HitPoint(rx, 6);
    if (event->button() == Qt::LeftButton) {
        if (hit >= 0) {
            fDrag = TDrag::Dragging;
            fGrabbed = hit;
        } else {
            // A new point is not grabbed by the same press; moving it takes a second one.
            fDrag = TDrag::Adding;
            fModel.AddPoint(rx, Round(y));
        }
    } else if (hit >= 0) {
        fModel.DeletePoint(hit);
    }
}

// Updates the cursor on every move, then moves the grabbed point and reports the curve while the
// drag is still going on.
void TRGBCurves::mouseMoveEvent(QMouseEvent* event) {
    const double x = (event->position().x() - fLeft) / fHScale;
    UpdateCursor(x);
    if (!fModel.PointEditing() || fDrag != TDrag::Dragging) return;
    const auto& points = fModel.Points();
    // The points may have changed since the press, for example through loaded curves, so the index
    // is checked again.
    if (fGrabbed < 0 || fGrabbed >= static_cast<int32_t>(points.size())) return;
    const double y = (height() - event->position().y() - fTop) / fVScale;
    // A point stays at least one level away from its neighbours, which keeps the points in
    // ascending order: between 64 and 128 it can move from 65 to 127. The first and last points
    // are bounded by 0 and 255.
    const double low = fGrabbed == 0 ? 0.0 : points[static_cast<size_t>(fGrabbed - 1)].X + 1;
    const double high = fGrabbed + 1 == static_cast<int32_t>(points.size()) ? 255.0 : points[static_cast<size_t>(fGrabbed + 1)].X - 1;
    // std::clamp requires its lower limit not to exceed the upper one, which neighbours less than
    // two levels apart would break; std::max prevents that.
    const float nx = static_cast<float>(std::clamp(x, low, std::max(low, high)));
    const float ny = static_cast<float>(std::clamp(y, 0.0, 255.0));
    fModel.MovePoint(fGrabbed, nx, ny);
    Render(true);
}

// Ends every kind of press and brings points added or deleted by it onto the screen and to the
// listeners.
void TRGBCurves::mouseReleaseEvent(QMouseEvent*) {
    fDrag = TDrag::None;
    Render(true);
}
