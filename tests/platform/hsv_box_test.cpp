// The HSV colour picker offscreen, driven by real mouse events: the ring turns the hue, the
// square sets saturation and value, a drag keeps to the part it started on, and a colour set
// from code is silent.
#include "platform/widgets/hsv_box.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "zt_platform_widgets_tests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: a picker grabbed offscreen leaves Qt state that must
    // not outlive the application at exit.
    if (!qApp) new QApplication(argc, argv);
}

void Send(QWidget& w, QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}
void Press(QWidget& w, const QPointF& at, Qt::MouseButton b = Qt::LeftButton) {
    Send(w, QEvent::MouseButtonPress, at, b, b);
}
void Move(QWidget& w, const QPointF& at, Qt::MouseButton held = Qt::LeftButton) {
    Send(w, QEvent::MouseMove, at, Qt::NoButton, held);
}
void Release(QWidget& w, const QPointF& at, Qt::MouseButton b = Qt::LeftButton) {
    Send(w, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
}

struct TPressCase {
    std::string what;
    TColor start;
    enum { Ring, Square } part;
    double a, b;  // the ring's hue, or the square's saturation and value
    TColor expected;
};

// Colours at full saturation or value, so that each channel is exactly 0 or 255.
const std::vector<TPressCase> kPresses = {
    {"ring at 0 degrees: red", RGB(0, 255, 0), TPressCase::Ring, 0, 0, RGB(255, 0, 0)},
    {"ring at 240 degrees: blue", RGB(0, 255, 0), TPressCase::Ring, 240, 0, RGB(0, 0, 255)},
    {"ring on black takes the full colour of the hue", RGB(0, 0, 0), TPressCase::Ring, 120, 0, RGB(0, 255, 0)},
    {"ring on white takes the full colour of the hue", RGB(255, 255, 255), TPressCase::Ring, 60, 0,
     RGB(255, 255, 0)},
    {"square, top left: white", RGB(255, 0, 0), TPressCase::Square, 0, 1, RGB(255, 255, 255)},
    {"square, bottom: black", RGB(255, 0, 0), TPressCase::Square, 1, 0, RGB(0, 0, 0)},
    {"square, top right: the hue at full strength", RGB(128, 0, 0), TPressCase::Square, 1, 1, RGB(255, 0, 0)},
};

TEST(HsvBox, APressChoosesTheColourOfItsPart) {
    EnsureApp();
    for (const TPressCase& k : kPresses) {
        THSVColorWheel box;
        box.resize(140, 140);
        int changes = 0;
        box.OnChange = [&] { ++changes; };
        box.SetSelectedColor(k.start);
        EXPECT_EQ(changes, 0) << k.what;
        const QPointF at = k.part == TPressCase::Ring ? box.RingPoint(k.a) : box.SquarePoint(k.a, k.b);
        TColor shown = 0xFFFFFFFF;
        ASSERT_TRUE(box.ColorAt(at, shown)) << k.what;
        Press(box, at);
        EXPECT_EQ(box.SelectedColor(), k.expected) << k.what;
        EXPECT_EQ(shown, k.expected) << k.what << ": the colour at the point is the colour a press chooses";
        EXPECT_EQ(changes, 1) << k.what;
        Release(box, at);
    }
}

TEST(HsvBox, APressOutsideTheRingAndTheSquareChoosesNothing) {
    EnsureApp();
    THSVColorWheel box;
    box.resize(140, 140);
    int changes = 0;
    box.OnChange = [&] { ++changes; };
    box.SetSelectedColor(RGB(10, 200, 30));
    const QRectF square = box.SquareRect();
    const QPointF centre = box.Centre();
    // Each point lies level with the square on one axis only, or outside the ring.
    const std::vector<QPointF> outside = {
        {centre.x(), square.top() - 2},                                   // above the square, inside the ring
        {centre.x(), square.bottom() + 2},                                // below it
        {square.left() - 2, centre.y()},                                  // left of it
        {square.right() + 2, centre.y()},                                 // right of it
        {static_cast<double>(box.width() - 1), 0},                        // the widget's top right corner
        {0, static_cast<double>(box.height() - 1)},                       // and its bottom left corner
    };
    for (const QPointF& at : outside) {
        TColor shown = 0;
        EXPECT_FALSE(box.ColorAt(at, shown)) << at.x() << "," << at.y();
        Press(box, at);
        Release(box, at);
    }
    EXPECT_EQ(box.SelectedColor(), RGB(10, 200, 30));
    EXPECT_EQ(changes, 0);
}

TEST(HsvBox, DragsKeepToTheirPartAndReleasesAreReported) {
    EnsureApp();
    THSVColorWheel box;
    box.resize(140, 140);
    box.SetSelectedColor(RGB(255, 0, 0));
    int changes = 0;
    std::vector<Qt::MouseButton> released;
    box.OnChange = [&] { ++changes; };
    box.OnMouseUp = [&](Qt::MouseButton b, const QPoint&) { released.push_back(b); };

    // A drag from the square past the picker's left edge ends at no saturation: a grey.
    Press(box, box.SquarePoint(1, 1));
    EXPECT_EQ(changes, 0) << "the same colour again is no change";
    Move(box, QPointF(-30, box.SquarePoint(0, 1).y()));
    EXPECT_EQ(box.SelectedColor(), RGB(255, 255, 255));
    EXPECT_EQ(changes, 1);
    Release(box, QPointF(-30, 10));
    // A drag from the ring crossing the square only turns the hue; saturation and value stay.
    box.SetSelectedColor(RGB(255, 0, 0));
    Press(box, box.RingPoint(0), Qt::MiddleButton);
    Move(box, box.Centre() + QPointF(0, -5), Qt::MiddleButton);  // straight above the centre: 90 degrees
    EXPECT_NEAR(box.Hue(), 90, 0.01);
    EXPECT_EQ(box.Saturation(), 1);
    EXPECT_EQ(box.Value(), 1);
    Release(box, box.Centre(), Qt::MiddleButton);
    // The right button picks nothing but is reported.
    const TColor before = box.SelectedColor();
    Press(box, box.RingPoint(240), Qt::RightButton);
    Move(box, box.RingPoint(200), Qt::RightButton);
    Release(box, box.RingPoint(200), Qt::RightButton);
    EXPECT_EQ(box.SelectedColor(), before);
    EXPECT_EQ(released, (std::vector<Qt::MouseButton>{Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}));
    // Between the ring and the square, and in the corners, a press does nothing.
    TColor c;
    EXPECT_FALSE(box.ColorAt(box.Centre() + QPointF(box.InnerRadius() - 1.5, 0), c));
    EXPECT_FALSE(box.ColorAt(QPointF(0, 0), c));
    const int count = changes;
    Press(box, QPointF(1, 1));
    Move(box, box.SquarePoint(0, 0));
    EXPECT_EQ(changes, count);
    EXPECT_EQ(box.SelectedColor(), before);
    Release(box, QPointF(1, 1));
}

TEST(HsvBox, AGreySetFromCodeKeepsTheHueOfTheSquare) {
    EnsureApp();
    THSVColorWheel box;
    box.resize(100, 100);
    box.SetSelectedColor(RGB(0, 0, 255));
    box.SetSelectedColor(RGB(128, 128, 128));
    EXPECT_EQ(box.SelectedColor(), RGB(128, 128, 128)) << "the colour set is kept exactly";
    EXPECT_NEAR(box.Hue(), 240, 0.01);
    EXPECT_EQ(box.Saturation(), 0);
    Press(box, box.SquarePoint(1, 1));
    EXPECT_EQ(box.SelectedColor(), RGB(0, 0, 255));
    EXPECT_FALSE(box.grab().isNull());
}

}  // namespace
