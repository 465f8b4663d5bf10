// The automatic correction: its analysis against a python3 transcription on synthetic
// histograms and on a uniform grey picture, the steps' texts through a recording notice,
// given strengths, the blend toward neutral levels and the failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "be_oracle.h"
#include "effects/be_autofix.h"
#include "effects/be_histogram.h"
#include "effects_test_util.h"

namespace {
// The strengths go by name, so that no caller can pass them in another order.
static_assert(std::is_same_v<decltype(&Tbitmapeditor::QuickFix), void (Tbitmapeditor::*)(TBitmap*, const TRect&, bool)>);

constexpr const char* kAutoFixOracle = ZT_EFFECTS_SCRIPTS_DIR "/be_autofix_oracle.py";

// Lines "name v0 v1 ..." of real values.
std::map<std::string, std::vector<double>> AutoFixOracle(const std::string& arguments) {
    // The first word of a line is the key and the numbers after it are appended until one fails to
    // parse. A name the script did not print is simply absent, and looking it up with [] then
    // gives an empty list, which fails ExpectNear's size check.
    std::map<std::string, std::vector<double>> out;
    std::istringstream lines(BeOracle(arguments, kAutoFixOracle));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        double v;
        while (fields >> v) out[name].push_back(v);
    }
    return out;
}

// Seventeen significant digits bring a double back unchanged, so the script starts from the very
// values the C++ code uses: 0.05f travels as 0.05000000074505806, not as 0.05.
std::string Exact(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The first analysis's fields and the second's weights, as a test sets them.
struct THistogramCase {
    const char* Name;
    // In the table below S, M and H add up to 1, and so do S2, M2 and H2. DS and DH are separate
    // figures that may exceed S and H, as 0.7 does against 0.6 in the second row.
    float S, M, H, DS, DH;
    // Fill narrows these limits to bytes, so they must stay within 0 to 255.
    int LumLow, LumHigh;
    std::array<int, 3> ChLow, ChHigh;
    float S2, M2, H2, DS2, DH2;
    int Width, Height;
};

// Index 4 takes the overall figures and 0 to 2 the single channels. Other fields keep what the
// constructor gave them, so if the planning comes to read another one, it has to be added here, in
// THistogramCase and in OracleArguments together.
void Fill(const THistogramCase& c, TbeHistogram& first, TbeHistogram& second) {
    first.ShadowShare[4] = c.S;
    first.MidtoneShare[4] = c.M;
    first.HighlightShare[4] = c.H;
    first.DeepShadowShare = c.DS;
    first.BrightHighlightShare = c.DH;
    first.LowLimit[4] = static_cast<uint8_t>(c.LumLow);
    first.HighLimit[4] = static_cast<uint8_t>(c.LumHigh);
    for (size_t k = 0; k < 3; ++k) {
        first.LowLimit[k] = static_cast<uint8_t>(c.ChLow[k]);
        first.HighLimit[k] = static_cast<uint8_t>(c.ChHigh[k]);
    }
    // The second analysis hands its bands over in the weight fields, where the first uses the
    // share arrays.
    second.ShadowWeight = c.S2;
    second.MidtoneWeight = c.M2;
    second.HighlightWeight = c.H2;
    second.DeepShadowShare = c.DS2;
    second.BrightHighlightShare = c.DH2;
}

// The script gets its input by position: twenty numbers in exactly this order, the first analysis,
// the second, then the picture's size. A changed order here must be matched in the script and in
// the literal argument string of the uniform grey test.
std::string OracleArguments(const THistogramCase& c, const TbeAutoFixStrengths* given) {
    std::string a;
    for (double v : {double(c.S), double(c.M), double(c.H), double(c.DS), double(c.DH), double(c.LumLow),
                     double(c.LumHigh), double(c.ChLow[0]), double(c.ChLow[1]), double(c.ChLow[2]),
                     double(c.ChHigh[0]), double(c.ChHigh[1]), double(c.ChHigh[2]), double(c.S2), double(c.M2),
                     double(c.H2), double(c.DS2), double(c.DH2), double(c.Width), double(c.Height)})
        a += Exact(v) + " ";
    // The word "given" marks the optional tail of seven strengths; without it the script has only
    // the histogram figures to go by.
    if (given)
        a += "given " + std::to_string(given->HistoStretch) + " " + std::to_string(given->Gamma) + " " +
             std::to_string(given->Contrast) + " " + std::to_string(given->Saturation) + " " +
             std::to_string(given->ColorCast) + " " + std::to_string(given->FillLight) + " " +
             std::to_string(given->BackLight);
    return a;
}

// The rows cover the ends as well as ordinary pictures: shares of exactly 0 and 1, limits that
// coincide at 0, and 60000 x 40000, whose 2,400,000,000 pixels are more than a signed 32-bit
// integer holds.
const THistogramCase kCases[] = {
    {"dull midtones", 0.05f, 0.9f, 0.05f, 0.3f, 0.2f, 60, 190, {55, 58, 62}, {185, 192, 200},
     0.1f, 0.8f, 0.1f, 0.35f, 0.25f, 640, 480},
    {"dark with deep shadows", 0.6f, 0.35f, 0.05f, 0.7f, 0.1f, 5, 150, {3, 4, 8}, {140, 150, 170},
     0.5f, 0.4f, 0.1f, 0.6f, 0.15f, 3000, 2000},
    {"bright backlit", 0.2f, 0.3f, 0.5f, 0.1f, 0.8f, 10, 254, {8, 9, 12}, {250, 253, 255},
     0.22f, 0.3f, 0.48f, 0.12f, 0.75f, 800, 600},
    {"no shadows", 0.0f, 0.7f, 0.3f, 0.0f, 0.4f, 80, 240, {70, 82, 90}, {230, 240, 250},
     0.0f, 0.68f, 0.32f, 0.0f, 0.42f, 100, 100},
    {"all black", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, {0, 0, 0}, {0, 0, 0}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 50, 40},
    {"light shadows under a bright sky", 0.45f, 0.2f, 0.35f, 0.1f, 0.9f, 5, 254, {3, 4, 8}, {250, 253, 255},
     0.45f, 0.2f, 0.35f, 0.1f, 0.9f, 640, 480},
    {"huge picture", 0.3f, 0.4f, 0.3f, 0.5f, 0.5f, 12, 243, {10, 12, 14}, {240, 244, 250},
     0.3f, 0.4f, 0.3f, 0.5f, 0.5f, 60000, 40000},
};

// The tolerance is absolute up to magnitude 1 and relative above it: 1e-9 for an expected 0, 2e-7
// for an expected 200. Whole numbers of this size must therefore agree exactly. The size check
// comes first because the loop indexes the expected values by position; when it fails, only this
// helper returns and the caller goes on to its next name.
void ExpectNear(const std::vector<double>& expected, std::initializer_list<double> actual, const std::string& what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    size_t i = 0;
    for (double v : actual) {
        EXPECT_NEAR(v, expected[i], 1e-9 * std::max(1.0, std::fabs(expected[i]))) << what << " [" << i << "]";
        ++i;
    }
}

// Plans from the same histograms on both sides and compares the intermediate figures too, so that
// a mismatch points to the first stage that went astray rather than only to the final strengths.
void CheckAgainstOracle(const THistogramCase& c, const TbeAutoFixStrengths* given) {
    SCOPED_TRACE(c.Name);
    TbeHistogram first, second;
    Fill(c, first, second);
    const TbeStretchPlan s = PlanAutoFixStretch(first, given);
    // Takes the stretch plan as input, so PlanAutoFixStretch has to run first, with the same given
    // strengths.
    const TbeAutoFixPlan p = PlanAutoFix(first, s, second, c.Width, c.Height, given);
    auto o = AutoFixOracle(OracleArguments(c, given));
    // Stops here when nothing could be read from the script, instead of reporting a size mismatch
    // for each name below.
    ASSERT_FALSE(o.empty());
    ExpectNear(o["NewLow"], {double(s.NewLow[0]), double(s.NewLow[1]), double(s.NewLow[2])}, "NewLow");
    ExpectNear(o["NewHigh"], {double(s.NewHigh[0]), double(s.NewHigh[1]), double(s.NewHigh[2])}, "NewHigh");
    ExpectNear(o["Stretch"], {double(s.Lo), double(s.Hi)}, "Stretch");
    ExpectNear(o["A"], {s.A1, s.A2, s.K}, "A1 A2 K");
    ExpectNear(o["FillBack"], {p.Fill, p.Back, p.D}, "Fill Back D");
    ExpectNear(o["Light"], {double(p.Computed.FillLight), double(p.Computed.BackLight), double(p.Radius)}, "Light");
    ExpectNear(o["AppliedLight"], {double(p.FillAmount), double(p.BackAmount)}, "AppliedLight");
    ExpectNear(o["Contrast"], {double(p.ContrastAmount), double(p.Computed.Contrast)}, "Contrast");
    ExpectNear(o["CNorm"], {p.CNorm}, "CNorm");
    ExpectNear(o["Gamma"], {p.G, p.GNorm, p.AppliedGamma}, "Gamma");
    ExpectNear(o["ShadowsHighlights"], {double(p.Shadows), double(p.Highlights), double(p.Mid)}, "SH HL Mid");
    ExpectNear(o["Cast"], {p.CastStrength}, "Cast");
    ExpectNear(o["SaturationBase"], {double(p.SaturationBase)}, "SaturationBase");
    const TbeAutoFixStrengths& k = p.Computed;
    // The fourth place is a fixed 0 because the saturation strength is not settled by the
    // histograms alone: it also needs an amount measured on the picture's pixels. The uniform grey
    // test checks it.
    ExpectNear(o["Computed"],
               {double(k.HistoStretch), double(k.Gamma), double(k.Contrast), 0.0, double(k.ColorCast),
                double(k.FillLight), double(k.BackLight)},
               "Computed");
}

TEST(AutoFixAnalysis, MatchesTheTranscriptionOnSyntheticHistograms) {
    for (const THistogramCase& c : kCases) CheckAgainstOracle(c, nullptr);
    // The second round takes the path where the strengths are supplied. The seven values differ
    // from one another, so that two swapped fields would show, and the saturation is negative.
    const TbeAutoFixStrengths given{128, 200, 60, -20, 90, 30, 170};
    for (const THistogramCase& c : kCases) CheckAgainstOracle(c, &given);
}

TEST(AutoFixAnalysis, RadiusStaysWithinOneToSeventy) {
    // These sizes replace the ones in the table. One and two pixels press on the lower bound of
    // the radius and 100000 x 100000, ten thousand million pixels, on the upper.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{100000, 100000}}) {
        for (const THistogramCase& c : kCases) {
            TbeHistogram first, second;
            Fill(c, first, second);
            const TbeAutoFixPlan p = PlanAutoFix(first, PlanAutoFixStretch(first, nullptr), second, w, h, nullptr);
            EXPECT_GE(p.Radius, 1) << c.Name;
            EXPECT_LE(p.Radius, 70) << c.Name;
        }
    }
}

// The result runs from the neutral level at strength 0 to the value itself at 255, rounded to
// nearest. For 100, 255, 128 it is 255 - 155 x 128 / 255 = 177.2, so 177; for 17, 0, 128 it is
// 8.53, so 9.
TEST(AutoFixAnalysis, BlendByStrengthMovesTowardTheNeutralLevel) {
    struct TCase { int value, neutral, strength, expected; };
    for (const TCase& c : {TCase{200, 0, 255, 200}, TCase{200, 0, 0, 0}, TCase{40, 255, 0, 255},
                           TCase{100, 255, 128, 177}, TCase{17, 0, 128, 9}, TCase{250, 255, 1, 255}})
        EXPECT_EQ(BlendByStrength(c.value, c.neutral, c.strength), c.expected)
            << c.value << " " << c.neutral << " " << c.strength;
}

// The amounts come in the order blue, green, red. With grey 199 and strength 0.5, blue 180 gives
// 9.5 and so 10, green 200 gives -0.5 and so 0, and red 220 gives -10.5 and so -10.
TEST(AutoFixAnalysis, CastShiftMovesEachChannelTowardTheCastsGrey) {
    // Grey (33 R + 33 G + 34 B) div 100 = 199; the amounts round halves to even.
    EXPECT_EQ(AutoFixCastShift(RGB(220, 200, 180), 0.5), (TbeChannelAmounts{10, 0, -10, 0}));
    // A grey cast equals its own grey, 21000 div 100 = 210, so there is nothing to shift whatever
    // the strength.
    EXPECT_EQ(AutoFixCastShift(RGB(210, 210, 210), 0.7), (TbeChannelAmounts{0, 0, 0, 0}));
    // The three results show the sum of both arguments held to -15 to 0: 8 becomes 0, -19 becomes
    // -15, and -7 stays as it is.
    EXPECT_EQ(AutoFixSaturation(-3, 11), 0);
    EXPECT_EQ(AutoFixSaturation(-30, 11), -15);
    EXPECT_EQ(AutoFixSaturation(-9, 2), -7);
}

// A notice that records what the correction tells it.
class TRecordingSink : public TbeProgressSink {
public:
    std::vector<std::string> Calls;
    std::string ThrowAt;
    // Records the text before throwing, so that the step that failed is still in the list.
    void SetText(const std::string& Text) override {
        Calls.push_back("text " + Text);
        if (Text == ThrowAt) throw std::runtime_error("stopped");
    }
    void Show(int32_t Width) override { Calls.push_back("show " + std::to_string(Width)); }
    void Close() override { Calls.push_back("close"); }
};

// Sets only grows while Depth goes up and down. Together they tell a balanced pair, 1 and 0, from
// a cursor that was never touched, 0 and 0.
class TRecordingCursor : public TbeBusyCursor {
public:
    int Depth = 0, Sets = 0;
    void Busy() override {
        ++Depth;
        ++Sets;
    }
    void Restore() override { --Depth; }
};

// A photo-like picture: a diagonal gradient with a warm cast and a dark corner.
void DullPicture(TBitmap& b, int w = 64, int h = 48) {
    FillBitmap(b, pf24bit, w, h, [](int x, int y, int c) {
        // Runs from 70 to 159 and drops back to 70 where x + y reaches 90, which happens near the
        // lower right corner at the default size.
        const int base = 70 + (x + y) % 90;
        const int shade = (x < 12 && y < 12) ? -50 : 0;
        // Channel 0 is blue and 2 is red, so raising red and lowering blue makes the warm cast.
        // The values span 10, blue in the dark corner, to 177, red at the top of the gradient, so
        // the clamp does not cut anything off with these constants.
        return std::clamp(base + shade + (c == 2 ? 18 : c == 0 ? -10 : 0), 0, 255);
    });
}

TEST(AutoFix, ShowsTheStepTextsInOrderAndClosesTheNotice) {
    TBitmap picture;
    DullPicture(picture);
    Tbitmapeditor editor;
    TRecordingSink sink;
    editor.ProgressSink = &sink;
    editor.QuickFix(&picture, TRect{0, 0, picture.Width(), picture.Height()}, true);
    // The first text comes before "show", so the notice already has its text when it opens, and
    // "close" comes once, after the last step.
    const std::vector<std::string> expected = {"text Analyzing picture..",
                                               "show 300",
                                               "text Applying Histogram Stretch..",
                                               "text Applying Fill Light and Back Light..",
                                               "text Applying Auto Contrast..",
                                               "text Applying Gamma Correction..",
                                               "text Applying Color Cast Removal..",
                                               "text Applying auto Saturation..",
                                               "close"};
    EXPECT_EQ(sink.Calls, expected);

    sink.Calls.clear();
    // The sink is still attached; the false argument alone must keep the notice silent. That the
    // picture has been corrected once already does not matter here.
    editor.QuickFix(&picture, TRect{0, 0, picture.Width(), picture.Height()}, false);
    EXPECT_TRUE(sink.Calls.empty());
}

TEST(AutoFix, UniformGreyReturnsTheTranscriptionsStrengths) {
    TBitmap picture;
    FillBitmap(picture, pf24bit, 100, 100, [](int, int, int) { return 128; });
    TbeHistogram first;
    AnalyzeToneBands(first, &picture, TRect{0, 0, 100, 100}, false);
    const TbeStretchPlan s = PlanAutoFixStretch(first, nullptr);
    // All limits 128: the channels keep 0..255 and the overall stretch maps 128 to itself.
    EXPECT_EQ(s.NewLow, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(s.NewHigh, (std::array<int32_t, 3>{255, 255, 255}));
    // 128 lies 26 steps above 102, half of the 52 steps up to 154, and half of 0 to 255 is 127.5,
    // which rounds back to 128.
    EXPECT_EQ(s.Lo, 102);
    EXPECT_EQ(s.Hi, 154);

    Tbitmapeditor editor;
    // Under Compute this argument is an output. The numbers only fill the fields beforehand, and
    // the comparison below covers all seven.
    TbeAutoFixStrengths strengths{1, 2, 3, 4, 5, 6, 7};
    editor.AutoFix(&picture, TRect{0, 0, 100, 100}, false, TbeAutoFixValues::Compute, 0, strengths);
    // The stretched grey is the same grey, so the second analysis sees what the first did.
    const std::string args = "0 1 0 0 0 128 128 128 128 128 128 128 128 0 1 0 0 0 100 100";
    // The arguments follow the order of OracleArguments: all pixels in the midtones, eight limits
    // of 128 for the overall tone and the three channels, the same midtones for the second
    // analysis, then the size.
    auto o = AutoFixOracle(args);
    ASSERT_FALSE(o.empty());
    // A grey picture has no cast, and its saturation analysis finds amount 11.
    const int32_t saturation = 2 * AutoFixSaturation(static_cast<int32_t>(o["SaturationBase"][0]), 11);
    const auto& c = o["Computed"];
    EXPECT_EQ(strengths, (TbeAutoFixStrengths{int(c[0]), int(c[1]), int(c[2]), saturation, int(c[4]), int(c[5]),
                                              int(c[6])}));
    EXPECT_EQ(strengths.HistoStretch, 255);
    EXPECT_EQ(strengths.ColorCast, 255);
    // These bounds follow from AutoFixSaturation alone: a result of -15 to 0, doubled, is even and
    // lies in -30 to 0.
    EXPECT_GE(strengths.Saturation, -30);
    EXPECT_LE(strengths.Saturation, 0);
    EXPECT_EQ(strengths.Saturation % 2, 0);
}

TEST(AutoFix, GivenStrengthsAreReadAndNeverWritten) {
    TBitmap picture, expected;
    DullPicture(picture);
    expected.Assign(picture);
    const TRect whole{0, 0, picture.Width(), picture.Height()};
    // All sliders at 0: only the shadows and highlights pass, which has no slider, acts.
    const TbeAutoFixStrengths zero{};
    TbeHistogram first, second;
    AnalyzeToneBands(first, &picture, whole, false);
    // A histogram strength of 0 blends the limits all the way to their neutral levels, 0 and 255,
    // so the stretch leaves the pixels as they are.
    const TbeStretchPlan s = PlanAutoFixStretch(first, &zero);
    EXPECT_EQ(s.NewLow, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(s.NewHigh, (std::array<int32_t, 3>{255, 255, 255}));
    EXPECT_EQ(s.Lo, 0);
    EXPECT_EQ(s.Hi, 255);
    // The second analysis is meant for the stretched picture. It can run on the untouched one here
    // only because the stretch above changes nothing.
    AnalyzeToneBands(second, &picture, whole, true);
    const TbeAutoFixPlan p = PlanAutoFix(first, s, second, picture.Width(), picture.Height(), &zero);
    Tbitmapeditor reference;
    // Builds the expected pixels from the one pass that still acts, on a separate copy and with
    // the amounts from the plan.
    reference.AdjustShadowsHighlights(&expected, whole, p.Shadows, p.Highlights, TbeToneTarget::AllChannels);

    Tbitmapeditor editor;
    TbeAutoFixStrengths strengths = zero;
    editor.AutoFix(&picture, whole, false, TbeAutoFixValues::UseGiven, 0, strengths);
    EXPECT_EQ(strengths, zero);
    EXPECT_EQ(PixelBytes(picture), PixelBytes(expected));

    // Other strengths change the picture and still come back unchanged.
    DullPicture(picture);
    // Non-zero in each field, with a negative saturation, so that a strength overwritten with 0 or
    // with its absolute value would be noticed.
    TbeAutoFixStrengths chosen{255, 120, 80, -10, 255, 60, 40};
    const TbeAutoFixStrengths before = chosen;
    editor.AutoFixWithResults(&picture, whole, TbeAutoFixValues::UseGiven, false, chosen);
    EXPECT_EQ(chosen, before);
}

// The gamma slider alone: a positive strength brightens from 2.2 toward 1.35, a negative
// one darkens from 1.35 toward 2.22, both at the strength's share of 0.55; the shadows and
// highlights pass follows, as with every slider at 0.
TEST(AutoFix, GivenGammaTurnsTheToneCurveByItsSignAndShare) {
    struct Case {
        int32_t Gamma;
        float From, To;
    };
    // The strength's share of the 0.55 limit: 0.55 x 200 / 255 = 0.431.
    const double g = 0.55 * 200 / 255.0;
    // The target gammas work out at 2.2 - 0.85 x 0.431 = 1.833 for the positive strength and 1.35
    // + 0.87 x 0.431 = 1.725 for the negative one.
    for (const Case c : {Case{200, 2.2f, static_cast<float>((1 - g) * 2.2 + 1.35 * g)},
                         Case{-200, 1.35f, static_cast<float>(2.22 * g + (1 - g) * 1.35)}}) {
        TBitmap picture, expected;
        DullPicture(picture);
        expected.Assign(picture);
        const TRect whole{0, 0, picture.Width(), picture.Height()};
        TbeAutoFixStrengths strengths{};
        strengths.Gamma = c.Gamma;
        TbeHistogram first, second;
        AnalyzeToneBands(first, &picture, whole, false);
        const TbeStretchPlan s = PlanAutoFixStretch(first, &strengths);
        // As the histogram strength is 0, the stretch is neutral and the unstretched picture
        // serves for the second analysis as well.
        AnalyzeToneBands(second, &picture, whole, true);
        const TbeAutoFixPlan p = PlanAutoFix(first, s, second, picture.Width(), picture.Height(), &strengths);
        Tbitmapeditor reference;
        // Gamma has to come before the shadows and highlights here: each pass rounds to whole
        // pixel values, so the other order would not give the same bytes. The amounts of the
        // second pass still come from the analysis made before the gamma.
        reference.ApplyGamma(&expected, whole, c.From, c.To);
        reference.AdjustShadowsHighlights(&expected, whole, p.Shadows, p.Highlights, TbeToneTarget::AllChannels);

        Tbitmapeditor editor;
        editor.AutoFix(&picture, whole, false, TbeAutoFixValues::UseGiven, 0, strengths);
        EXPECT_EQ(PixelBytes(picture), PixelBytes(expected)) << c.Gamma;
    }
}

TEST(AutoFix, FailureClosesTheNoticeRestoresTheCursorAndPropagates) {
    // The failures fall at the start, in the middle and at the last step. The first one strikes
    // before the notice is even shown, and it must be closed all the same.
    for (const char* step : {"Analyzing picture..", "Applying Auto Contrast..", "Applying auto Saturation.."}) {
        TBitmap picture;
        DullPicture(picture);
        Tbitmapeditor editor;
        TRecordingSink sink;
        TRecordingCursor cursor;
        sink.ThrowAt = step;
        editor.ProgressSink = &sink;
        editor.BusyCursor = &cursor;
        TbeAutoFixStrengths strengths;
        EXPECT_THROW(editor.AutoFixWithResults(&picture, TRect{0, 0, 64, 48}, TbeAutoFixValues::Compute, true,
                                               strengths),
                     std::runtime_error)
            << step;
        // Guards the call to back() below, which is undefined on an empty list.
        ASSERT_FALSE(sink.Calls.empty());
        EXPECT_EQ(sink.Calls.back(), "close") << step;
        // Busy was called once and matched by one Restore, although the step ended in an
        // exception.
        EXPECT_EQ(cursor.Sets, 1);
        EXPECT_EQ(cursor.Depth, 0);
    }
}

TEST(AutoFix, CorrectsOnlyTheRectangleAndHandlesOtherFormats) {
    TBitmap picture, before;
    DullPicture(picture);
    before.Assign(picture);
    Tbitmapeditor editor;
    // The engine's rectangles include their right column and bottom row.
    editor.QuickFix(&picture, TRect{10, 10, 29, 29}, false);
    int changedInside = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
                // Stops at the first pixel touched outside the rectangle, as going on could report
                // thousands of them.
                if (!inside) ASSERT_EQ(At(picture, x, y, c), At(before, x, y, c)) << x << "," << y;
                // Counts channel values, up to 1200, not pixels. The check below asks only for one
                // change, since a correction may well leave some values as they were.
                changedInside += inside && At(picture, x, y, c) != At(before, x, y, c);
            }
    EXPECT_GT(changedInside, 0);

    // An 8-bit grey picture is analysed on its colours and corrected in its own format.
    TBitmap grey;
    FillBitmap(grey, pf8bit, 32, 32, [](int x, int, int) { return 60 + 3 * x; });
    // The bytes of an 8-bit picture are palette indexes; with this palette they stand for the
    // greys 60 to 153 written above.
    SetGray8Palette(grey);
    TbeAutoFixStrengths strengths;
    editor.AutoFix(&grey, TRect{0, 0, 32, 32}, false, TbeAutoFixValues::Compute, 0, strengths);
    // The correction must hand the picture back in 8 bits, even though the analysis reads its
    // colours.
    EXPECT_EQ(grey.PixelFormat(), pf8bit);
    EXPECT_EQ(strengths.ColorCast, 255);
}

}  // namespace
