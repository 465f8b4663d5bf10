// The curves control: edits four tone curves by dragging points over a grid and an optional
// histogram, or (with point editing off) only shows a picture's histogram. It renders into
// its own 24-bit off-screen bitmap, without smoothing, and copies that to the screen.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commands/curves_model.h"
#include "platform/colors.h"

class TBitmap;

enum class TCurveHistogramDisplayMode : uint8_t { HDmFilled, HDmTransparent, HDmLines };
enum class TCurveHistogramRGBMode : uint8_t { HmRed, HmGreen, HmBlue, HmGray, HmAll };
enum class TCurveHistogramScaleMode : uint8_t { HSmLinear, HSmLog, HSmauto };

class TRGBCurves : public QWidget {
    Q_OBJECT
public:
    explicit TRGBCurves(QWidget* parent = nullptr);
    ~TRGBCurves() override;

    // The curves themselves; change them through the calls below so the control re-renders.
    const TCurvesModel& Model() const { return fModel; }
    TCurvesModel& Model() { return fModel; }

    int32_t PointSize() const { return fPointSize; }
    void SetPointSize(int32_t value);
    bool ShowHistogram = false;  // shows at the next rendering
    TCurveHistogramDisplayMode HistogramDisplayMode() const { return fDisplayMode; }
    void SetHistogramDisplayMode(TCurveHistogramDisplayMode value);
    TCurveHistogramRGBMode HistogramRGBMode() const { return fRGBMode; }
    void SetHistogramRGBMode(TCurveHistogramRGBMode value);
    TCurveHistogramScaleMode Histogramscalemode() const { return fScaleMode; }
    void SetHistogramscalemode(TCurveHistogramScaleMode value);
    int32_t BorderFixed() const { return fBorderFixed; }
    void SetBorderFixed(int32_t value);
    bool ShowVerticalCaptions() const { return fShowVerticalCaptions; }
    void SetShowVerticalCaptions(bool value);
    bool ShowMedianLine() const { return fShowMedianLine; }
    void SetShowMedianLine(bool value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);

    std::function<void()> OnChangeRGBMode;
    std::function<void()> OnChangeCurve;
    std::function<void()> OnPaint;

    void Reset();
    void SetChannel(int32_t channel);
    void SetLumAmount(int32_t percent) { fModel.SetLumAmount(percent); }
    void SetPointEditing(bool on);
    bool AddPoint(double x, double y);
    bool MovePoint(int32_t index, double x, double y);
    bool DeletePoint(int32_t index);
    void GetChannelLUTs(TCurveTables& tables) const { fModel.GetChannelLUTs(tables); }
    void ApplyToBitmap(TBitmap& bitmap) const { fModel.ApplyToBitmap(bitmap); }
    void BuildHistogram(const TBitmap& bitmap);
    std::vector<std::string> SaveCurvesToList() const { return fModel.SaveCurvesToList(); }
    // A good list makes the master channel current and fires both events.
    TCurveLoadResult LoadCurvesFromList(const std::vector<std::string>& lines);
    // "Save..": asks for a ".zvc" file (confirming a replacement) and writes it whole.
    void SaveCurvesDialog();
    // "Load..": true whenever the dialog was confirmed, even when the file held no curves.
    bool LoadCurvesDialog();

    // The rendering as it stands (the off-screen bitmap).
    const TBitmap& Rendering() const { return *fBitmap; }
    // Plot geometry of the last rendering.
    int32_t LeftMargin() const { return fLeft; }
    int32_t TopMargin() const { return fTop; }
    float HorizontalScale() const { return fHScale; }
    float VerticalScale() const { return fVScale; }

    // Draws everything again; with notify, OnChangeCurve follows.
    void Render(bool notify);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class TDrag : uint8_t { None, Dragging, Adding };
    void ComputeGeometry();
    void DrawHistogram();
    void DrawCurve();
    void DrawCaptions();
    // The first point whose x is nearer than limit to x, or -1.
    int32_t HitPoint(double x, double limit) const;
    void UpdateCursor(double curveX);

    TCurvesModel fModel;
    std::unique_ptr<TBitmap> fBitmap;
    int32_t fPointSize = 4;
    TCurveHistogramDisplayMode fDisplayMode = TCurveHistogramDisplayMode::HDmTransparent;
    TCurveHistogramRGBMode fRGBMode = TCurveHistogramRGBMode::HmAll;
    TCurveHistogramScaleMode fScaleMode = TCurveHistogramScaleMode::HSmauto;
    int32_t fBorderFixed = 40;
    bool fShowVerticalCaptions = true;
    bool fShowMedianLine = true;
    TColor fColor = clWhite;
    int32_t fPlotWidth = 0, fPlotHeight = 0, fLeft = 0, fTop = 0;
    float fHScale = 1, fVScale = 1;
    TDrag fDrag = TDrag::None;
    int32_t fGrabbed = -1;
    bool fConstructing = true;
};
