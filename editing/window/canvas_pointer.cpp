// The pointer and drag-timer seams of the canvas.
#include "editing/window/canvas_pointer.h"

#include <QCursor>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

// The function-local static is built on the first call, so a caller that runs during static
// initialisation still finds a usable object.
TPointerSource& Source() {
    static TPointerSource source;
    return source;
}

std::optional<TRect>& ClipRect() {
    static std::optional<TRect> rect;
    return rect;
}

}  // namespace

void SetPointerSource(TPointerSource source) { Source() = std::move(source); }

TPoint GetCursorPos() {
    TPoint p;
    if (Source()) {
        p = Source()();
    } else {
        const QPoint q = QCursor::pos();
        p = {q.x(), q.y()};
    }
    // Right and bottom are exclusive: with Left 10 and Right 20, an X of 50 becomes 19. With Left
    // and Right both 10, the inner max lifts the limit from 9 back to 10.
    if (const std::optional<TRect>& clip = ClipRect()) {
        // An empty rectangle confines to its top-left corner, as the system does.
        p.X = std::max(clip->Left, std::min(p.X, std::max(clip->Left, clip->Right - 1)));
        p.Y = std::max(clip->Top, std::min(p.Y, std::max(clip->Top, clip->Bottom - 1)));
    }
    return p;
}

void ClipCursor(const std::optional<TRect>& screenRect) { ClipRect() = screenRect; }

std::optional<TRect> CursorClipRect() { return ClipRect(); }

TPoint PointerInClient(const QWidget& widget) {
    const TPoint screen = GetCursorPos();
    const QPoint client = widget.mapFromGlobal(QPoint(screen.X, screen.Y));
    return {client.x(), client.y()};
}

TDragTimer::TDragTimer(int32_t intervalMs) : fTimer(std::make_unique<QTimer>()), fIntervalMs(intervalMs) {
    fTimer->setInterval(intervalMs);
    // The lambda keeps a bare this, which holds because the class can't be copied and the timer
    // dies with its owner.
    QObject::connect(fTimer.get(), &QTimer::timeout, fTimer.get(), [this] { Tick(); });
}

TDragTimer::~TDragTimer() = default;

void TDragTimer::Start() {
    fEnabled = true;
    // In stepped mode a start only sets the flag; SetStepped(false) later starts the clock if the
    // flag is still set.
    if (!fStepped) fTimer->start();
}

void TDragTimer::Stop() {
    fEnabled = false;
    fTimer->stop();
}

void TDragTimer::SetStepped(bool stepped) {
    fStepped = stepped;
    if (stepped) fTimer->stop();
    else if (fEnabled) fTimer->start();
}

bool TDragTimer::Step() { return Tick(); }

bool TDragTimer::Tick() {
    // A tick that pumps events (a redraw, an undo wait) must not start the next one inside it.
    if (fInTick || !fEnabled || !OnTimer) return false;
    fInTick = true;
    // The guard clears the flag even when OnTimer throws; a flag left set would make Tick refuse
    // each later tick.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{fInTick};
    OnTimer();
    return true;
}
