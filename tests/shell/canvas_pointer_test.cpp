// The canvas's pointer seam and drag timer: a scripted pointer read through the confinement
// and mapped to a widget, and a timer whose ticks a test steps.
#include <gtest/gtest.h>

#include <QWidget>

#include "editing/window/canvas_pointer.h"

namespace {

struct PointerSourceReset {
    ~PointerSourceReset() {
        SetPointerSource({});
        ClipCursor(std::nullopt);
    }
};

TEST(CanvasPointer, ConfinementClampsTheSampledPointToTheRectangleRightAndBottomExclusive) {
    PointerSourceReset reset;
    TPoint scripted{0, 0};
    SetPointerSource([&] { return scripted; });
    ClipCursor(TRect{10, 20, 110, 70});
    struct Case { TPoint in, out; };
    const Case cases[] = {
        {{50, 40}, {50, 40}},     // inside: unchanged
        {{5, 40}, {10, 40}},      // left of it
        {{110, 40}, {109, 40}},   // on the exclusive right edge
        {{500, 500}, {109, 69}},  // beyond the bottom-right corner
        {{-3, 0}, {10, 20}},
    };
    for (const Case& c : cases) {
        scripted = c.in;
        EXPECT_EQ(GetCursorPos(), c.out) << c.in.X << "," << c.in.Y;
    }
    ClipCursor(std::nullopt);
    scripted = {500, 500};
    EXPECT_EQ(GetCursorPos(), (TPoint{500, 500}));
}

TEST(CanvasPointer, ClientPointIsTheScreenPointMappedIntoTheWidget) {
    PointerSourceReset reset;
    QWidget top;
    top.setGeometry(100, 50, 200, 200);
    QWidget child(&top);
    child.setGeometry(30, 40, 50, 50);
    top.show();
    const QPoint origin = child.mapToGlobal(QPoint(0, 0));
    SetPointerSource([&] { return TPoint{origin.x() + 7, origin.y() + 9}; });
    EXPECT_EQ(PointerInClient(child), (TPoint{7, 9}));
}

TEST(DragTimer, SteppedTicksRunOnlyWhileEnabledAndNeverNest) {
    TDragTimer timer;
    EXPECT_EQ(timer.Interval(), 10);
    timer.SetStepped(true);
    int ticks = 0;
    bool nestedRan = false;
    timer.OnTimer = [&] {
        ++ticks;
        // A tick that pumps events may see the timer again; it must not run inside itself.
        nestedRan = timer.Step() && ticks > 1;
    };
    EXPECT_FALSE(timer.Step());
    EXPECT_EQ(ticks, 0);
    timer.Start();
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(timer.Step());
    EXPECT_TRUE(timer.Step());
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(nestedRan);
    timer.Stop();
    EXPECT_FALSE(timer.Step());
    EXPECT_EQ(ticks, 2);
}

}  // namespace
