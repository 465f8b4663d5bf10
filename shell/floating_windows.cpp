#include "shell/floating_windows.h"

#include <QAction>
#include <QApplication>
#include <QHideEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "editing/document.h"
#include "editing/window/objects_repository_form.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "editing/window/objects_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "commands/window/commands_area.h"
#include "shell/floating_area.h"
#include "shell/screen_adjust_forms.h"
#include "shell/palette_order.h"
#include "shell/services/settings_store.h"
#include "shell/services/window_placement.h"

namespace {

struct TFloatingWindowInfo {
    const char* ClassName;
    const char* Caption;
};

constexpr TFloatingWindowInfo kInfo[] = {
    {"TRollUp", "Tools"}, {"TForm22", "Layers"}, {"THistogram_Form", "Histogram"},
    {"Tgradientform", "Gradients:"}, {"TFormTexture", "Texture"}};

std::array<TFloatingWindowCreator, 5>& Creators() {
    static std::array<TFloatingWindowCreator, 5> creators;
    return creators;
}

size_t IndexOf(TFloatingWindowKind kind) { return static_cast<size_t>(kind); }

// The order windows are arranged and shown in.
constexpr TFloatingWindowKind kArrangeOrder[] = {TFloatingWindowKind::Tools, TFloatingWindowKind::Texture,
                                                 TFloatingWindowKind::Layers, TFloatingWindowKind::Gradients,
                                                 TFloatingWindowKind::Histogram};
constexpr TFloatingWindowKind kStartupOrder[] = {TFloatingWindowKind::Tools, TFloatingWindowKind::Layers,
                                                 TFloatingWindowKind::Histogram, TFloatingWindowKind::Gradients,
                                                 TFloatingWindowKind::Texture};

// A palette shown by its item or its key, or at start, is not left under another one (they
// all stay on top, so the one shown last is not always the one in front) nor past the
// screen's edge: it takes the nearest place, kept on the screen and, while anchored, in the
// strip, that covers no other palette, or else the one that covers least; and comes to the
// front. The places tried are every pairing of a left edge (its own, the screen's edges,
// beside each other palette) with a top edge (likewise): a clear place, if any, slides left
// and up until it meets an edge, so one of them is clear when any place is.
void KeepClearOfOtherPalettes(QWidget* form, const std::vector<QWidget*>& others,
                              const std::function<void(int32_t&, int32_t&)>& clamp) {
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    std::vector<QRect> taken;
    for (const QWidget* other : others)
        if (other != form && other->isVisible()) taken.push_back(other->frameGeometry());
    const QRect own = form->frameGeometry();
    const auto covered = [&](const QRect& place) {
        int64_t area = 0;
        for (const QRect& t : taken)
            if (const QRect common = place & t; !common.isEmpty())
                area += static_cast<int64_t>(common.width()) * common.height();
        return area;
    };
    // On the screen (its top left corner first when the window is larger) and, while
    // anchored, in the strip, as a drag would keep it.
    const auto kept = [&](QPoint place) {
        int32_t left = place.x(), top = place.y();
        if (room.isValid()) {
            left = std::clamp(left, room.left(), std::max(room.left(), room.right() + 1 - own.width()));
            top = std::clamp(top, room.top(), std::max(room.top(), room.bottom() + 1 - own.height()));
        }
        clamp(left, top);
        return QPoint(left, top);
    };
    std::vector<int32_t> lefts{own.x()}, tops{own.y()};
    if (room.isValid()) {
        lefts.insert(lefts.end(), {room.left(), room.right() + 1 - own.width()});
        tops.insert(tops.end(), {room.top(), room.bottom() + 1 - own.height()});
    }
    for (const QRect& t : taken) {
        lefts.insert(lefts.end(), {t.right() + 1, t.left() - own.width()});
        tops.insert(tops.end(), {t.bottom() + 1, t.top() - own.height()});
    }
    QPoint best = kept(own.topLeft());
    int64_t least = covered(QRect(best, own.size()));
    int64_t nearest = (best - own.topLeft()).manhattanLength();
    if (least > 0)
        for (const int32_t left : lefts)
            for (const int32_t top : tops) {
                const QPoint place = kept(QPoint(left, top));
                const int64_t area = covered(QRect(place, own.size()));
                const int64_t distance = (place - own.topLeft()).manhattanLength();
                if (area < least || (area == least && distance < nearest)) {
                    best = place;
                    least = area;
                    nearest = distance;
                }
            }
    if (best != own.topLeft()) form->move(best);
    form->raise();
}

// Every window of the program but the main window and the palettes themselves (its dialogs,
// message boxes, file choosers and forms, with an owner or without) stands above the palettes,
// which otherwise stay on top of the editor: while one is shown, it is kept on top and the
// palettes leave the layer of windows kept on top, so that no palette covers it, not even one
// the window manager raises at a click; when the last one goes, the palettes are on top
// again. Only the window system's side of the windows changes: what a window says of its own
// flags stays as it was made.
class TDialogStacking : public QObject {
public:
    explicit TDialogStacking(QWidget* mainWindow) : QObject(mainWindow), fMainWindow(mainWindow) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow()) return false;
        if (qobject_cast<TFloatingWindow*>(widget)) {
            if (event->type() == QEvent::Show) KeepOnTop(widget, !AnyDialogShown() && StaysOnTop(widget));
        } else if (StandsAbovePalettes(widget)) {
            if (event->type() == QEvent::Show) KeepOnTop(widget, true);
            const bool dialogs = AnyDialogShown();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<TFloatingWindow*>(w)) KeepOnTop(w, !dialogs && StaysOnTop(w));
        }
        return false;
    }

private:
    static bool StaysOnTop(const QWidget* w) { return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    static void KeepOnTop(QWidget* w, bool onTop) {
        QWindow* handle = w->windowHandle();
        if (handle && handle->flags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
            handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    // Menus, lists, hints and the like are no windows of their own in this sense.
    bool StandsAbovePalettes(const QWidget* w) const {
        if (w == fMainWindow) return false;
        switch (w->windowType()) {
            case Qt::Window:
            case Qt::Dialog:
            case Qt::Sheet:
            case Qt::Tool: return true;
            default: return false;
        }
    }
    bool AnyDialogShown() const {
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<const TFloatingWindow*>(w) && StandsAbovePalettes(w)) return true;
        return false;
    }
    QWidget* fMainWindow;
};

}  // namespace

// A palette, when it shows, kept clear of the other palettes.
void KeepFloatingWindowClear(TMainWindowHub& main, TFloatingWindowKind kind) {
    TFloatingWindow* form = main.FloatingArea().FloatingWindow(kind);
    if (!form || !form->isVisible() || !form->isWindow()) return;
    // Under X11 a window the window manager has not put up yet would be placed again by it,
    // where it was asked to show: it moves once it stands, with its frame when it has one.
    // A window shown for the first time may also stand at its size only once its contents
    // are laid out: placed before, it would grow over the others from where it was put.
    const QWindow* handle = form->windowHandle();
    const bool framed = !form->windowFlags().testFlag(Qt::FramelessWindowHint);
    const QSize frame = form->frameGeometry().size(), wanted = form->size().expandedTo(form->minimumSizeHint());
    if (handle && QGuiApplication::platformName() == "xcb" &&
        (!handle->isExposed() || (framed && form->frameGeometry() == form->geometry()) ||
         frame.width() < wanted.width() || frame.height() < wanted.height())) {
        const int32_t tries = form->property("ztPlacingTries").toInt();
        form->setProperty("ztPlacingTries", tries + 1);
        if (tries < 50) {
            QTimer::singleShot(10, form, [&main, kind] { KeepFloatingWindowClear(main, kind); });
            return;
        }
    }
    form->setProperty("ztPlacingTries", 0);
    std::vector<QWidget*> others;
    for (TFloatingWindowKind kind : kArrangeOrder)
        if (TFloatingWindow* other = main.FloatingArea().FloatingWindow(kind);
            other && other != form && other->isWindow())
            others.push_back(other);
    KeepClearOfOtherPalettes(
        form, others, [&](int32_t& left, int32_t& top) { main.FloatingArea().ClampFloatingWindow(form, left, top); });
}

const char* FloatingWindowClassName(TFloatingWindowKind kind) { return kInfo[IndexOf(kind)].ClassName; }
const char* FloatingWindowCaption(TFloatingWindowKind kind) { return kInfo[IndexOf(kind)].Caption; }

void SetFloatingWindowCreator(TFloatingWindowKind kind, TFloatingWindowCreator creator) {
    Creators()[IndexOf(kind)] = std::move(creator);
}

// Every palette stays on top, the Tools window too: a window manager keeps windows on top above
// all others, so a raise could not bring a Tools window without the flag over the Layers window.
TFloatingWindow::TFloatingWindow(TFloatingWindowKind kind, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), fKind(kind) {
    setObjectName(QString(FloatingWindowClassName(kind)).mid(1));
    setWindowTitle(FloatingWindowCaption(kind));
    resize(180, 240);
}

// Closing hides the window, so every way of putting it away runs the same callback; the window
// system hiding it with its minimised owner is no such choice and keeps its flag.
void TFloatingWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() && OnWindowClose) OnWindowClose(this, ClassName());
}

void TFloatingWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && OnWindowShow) OnWindowShow(this);
}

void TFloatingWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (fClamping || !OnWindowMoving || !isVisible()) return;
    int32_t left = x(), top = y();
    OnWindowMoving(this, left, top);
    if (left == x() && top == y()) return;
    fClamping = true;
    move(left, top);
    fClamping = false;
}

void TFloatingArea::InitFloatingWindowControls() {
    QMenu* view = nullptr;
    for (QAction* menu : Hub().Form()->menuBar()->actions())
        if (menu->menu() && menu->text() == "&View") view = menu->menu();
    // The window items: checkable, their handlers set the check themselves.
    const auto item = [this, view](const char* caption, const char* name, const QKeySequence& key, auto handler) {
        QAction* a = Hub().NewMenuAction(caption, name, key);
        a->setCheckable(true);
        view->addAction(a);
        Hub().ConnectHandler(a, handler);
        return a;
    };
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(new TDialogStacking(Hub().Form()));
    view->addSeparator();
    ToolsWindow1 = item("Tools Options", "ToolsWindow1", Qt::Key_F9, &TFloatingArea::ToolsWindow1Click);
    LayersWindow1 = item("Layers", "LayersWindow1", Qt::Key_F6, &TFloatingArea::LayersWindow1Click);
    Textures1 = item("Textures", "Textures1", Qt::Key_F8, &TFloatingArea::Textures1Click);
    MenuGradienti1 = item("Gradients", "MenuGradienti1", Qt::Key_F4, &TFloatingArea::MenuGradienti1Click);
    ObjectsWindow1 = item("Objects Repository", "ObjectsWindow1", {}, &TFloatingArea::ObjectsWindow1Click);
    // The repository is not a palette and has no hooks of its own: its check is set as the
    // menu opens, whoever showed or closed the window.
    QObject::connect(view, &QMenu::aboutToShow, Hub().Form(),
                     [this] { ObjectsWindow1->setChecked(Objectsform && Objectsform->isVisible()); });
    SkinEnabled1 = item("Skin Enabled", "SkinEnabled1", {}, &TFloatingArea::SkinEnabled1Click);
    Menu_AnchorFloatingWindows1 = new QAction("Anchor Floating Windows", Hub().Form());
    Menu_AnchorFloatingWindows1->setObjectName("Menu_AnchorFloatingWindows1");
    Menu_AnchorFloatingWindows1->setCheckable(true);
    view->addAction(Menu_AnchorFloatingWindows1);
    // The handler toggles the check itself.
    Hub().ConnectItem(Menu_AnchorFloatingWindows1, &TFloatingArea::Menu_AnchorFloatingWindows1Click, [this] {
        Menu_AnchorFloatingWindows1->setChecked(!Hub().Settings.FloatingWindowsAnchor);
        return true;
    });
}

QPointer<TFloatingWindow>& TFloatingArea::FloatingWindow(TFloatingWindowKind kind) {
    return FloatingWindows[IndexOf(kind)];
}

bool& TFloatingArea::FloatingWindowVisible(TFloatingWindowKind kind) {
    switch (kind) {
        case TFloatingWindowKind::Tools:
            return Hub().Settings.ToolsWindowVisible;
        case TFloatingWindowKind::Layers:
            return Hub().Settings.LayersWindowVisible;
        case TFloatingWindowKind::Histogram:
            return Hub().Settings.HistogramWindowVisible;
        case TFloatingWindowKind::Gradients:
            return Hub().Settings.GradientsWindowVisible;
        case TFloatingWindowKind::Texture: break;
    }
    return Hub().Settings.TexturesWindowVisible;
}

void TFloatingArea::ShowFloatingWindow(TFloatingWindowKind kind, TShowWindow show, TRestorePosition restore) {
    QPointer<TFloatingWindow>& form = FloatingWindow(kind);
    const bool showing = show == TShowWindow::Show;
    // A window held inside another window (the Filters/Effects dialog's panel) is shown
    // there already and keeps its place.
    if (form && showing && !form->isWindow()) return;
    if (!form) {
        if (!showing) return;
        const TFloatingWindowCreator& creator = Creators()[IndexOf(kind)];
        form = creator ? creator(Hub().Form()) : new TFloatingWindow(kind, Hub().Form());
        AdjustFormToScreen(form, 800, 600, false, true, true);
    }
    // The Histogram window does not outlive a hide: closing it runs its hide hook (position,
    // flag, menu check) and releases it, so the next showing creates it anew.
    if (!showing && kind == TFloatingWindowKind::Histogram) {
        form->close();
        return;
    }
    if (showing) {
        form->OnWindowClose = [this](QWidget* f, const std::string& section) { FloatingWindowClosed(f, section); };
        form->OnWindowShow = [this](QWidget* f) { FloatingWindowShown(f); };
        form->OnWindowMoving = [this](QWidget* f, int32_t& left, int32_t& top) { ClampFloatingWindow(f, left, top); };
    }
    form->setVisible(showing);
    SetFloatingWindowMenuCheck(form, showing && form->isWindow());
    if (!showing) return;
    if (kind == TFloatingWindowKind::Histogram) RefreshHistogramWindow();
    if (restore == TRestorePosition::Restore) RestoreWindowPosition(form, true);
    ArrangeFloatingWindows();
}

void TFloatingArea::ShowStartupFloatingWindows() {
    for (TFloatingWindowKind kind : kStartupOrder)
        ShowFloatingWindow(kind, FloatingWindowVisible(kind) ? TShowWindow::Show : TShowWindow::Hide,
                           TRestorePosition::Restore);
    // Each window that shows comes out from under those shown before it (the Tools window
    // shows first and the Layers window would cover it).
    for (TFloatingWindowKind kind : kStartupOrder) KeepFloatingWindowClear(Hub(), kind);
}

void TFloatingArea::HideFloatingWindows() {
    for (TFloatingWindowKind kind : {TFloatingWindowKind::Tools, TFloatingWindowKind::Layers, TFloatingWindowKind::Texture,
                                     TFloatingWindowKind::Gradients, TFloatingWindowKind::Histogram})
        ShowFloatingWindow(kind, TShowWindow::Hide, TRestorePosition::Keep);
}

TRect TFloatingArea::AnchorStripRect() const {
    const QWidget* area = Hub().Form()->centralWidget();
    const QPoint origin = area->mapToGlobal(QPoint(area->width() - Hub().Settings.PanelContainerW, 0));
    return {origin.x(), origin.y(), origin.x() + Hub().Settings.PanelContainerW, origin.y() + area->height()};
}

void TFloatingArea::ArrangeFloatingWindows() {
    const QPointer<TFloatingWindow>& tools = FloatingWindow(TFloatingWindowKind::Tools);
    Hub().Settings.PanelContainerW = AnchorStripWidth(Hub().Settings.PanelContainerW, tools ? tools->width() : 0, tools,
                                                      Hub().Settings.FloatingWindowsAnchor);
    // The strip is room of its own at the right of the window: the canvas ends where it
    // begins, so anchored windows never cover the picture. A panel docked beside the strip
    // (the Quick Fix panel, the side panel at the right) is not covered either, also by a
    // window wider than the strip: the room grows to the widest anchored window shown.
    if (QLayout* column = Hub().Form()->centralWidget()->layout()) {
        const bool anchored = Hub().Settings.FloatingWindowsAnchor;
        int32_t strip = anchored && Hub().Settings.PanelContainerW > 1 ? Hub().Settings.PanelContainerW : 0;
        const QWidget* side = ColorsArea().Panel_Side;
        const bool dockedBeside =
            CommandsArea().QuickFixPanelVisible() || (side && !side->isHidden() && !ColorsArea().SidePanelAtLeft());
        if (anchored && dockedBeside)
            for (TFloatingWindowKind kind : kArrangeOrder)
                if (const TFloatingWindow* form = FloatingWindow(kind); form && form->isWindow() && form->isVisible())
                    strip = std::max(strip, static_cast<int32_t>(form->frameGeometry().width()));
        if (column->contentsMargins().right() != strip) {
            column->setContentsMargins(0, 0, strip, 0);
            column->activate();
        }
    }
    for (TFloatingWindowKind kind : kArrangeOrder) {
        TFloatingWindow* form = FloatingWindow(kind);
        if (!form || !form->isWindow()) continue;  // one inside another window stays where it is
        int32_t left = form->x(), top = form->y();
        ClampFloatingWindow(form, left, top);
        form->move(left, top);
    }
}

void TFloatingArea::ClampFloatingWindow(QWidget* form, int32_t& left, int32_t& top) {
    if (!Hub().Settings.FloatingWindowsAnchor || !form) return;
    const TPoint p = AnchoredWindowPosition(left, top, form->width(), form->height(), AnchorStripRect());
    left = p.X;
    top = p.Y;
}

void TFloatingArea::RestoreWindowPosition(QWidget* form, bool showFirst) {
    if (!form) return;
    if (showFirst) form->show();
    const std::string section = static_cast<TFloatingWindow*>(form)->ClassName();
    const int32_t left = RegReadInteger(section, "xpos", form->x());
    const int32_t top = RegReadInteger(section, "ypos", form->y());
    if (Hub().Settings.FloatingWindowsAnchor) {
        form->move(left, top);
        ArrangeFloatingWindows();
        return;
    }
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->size() : QSize(800, 600);
    const TPoint p = RestoredWindowPosition(left, top, form->width(), form->height(), area.width(), area.height());
    form->move(p.X, p.Y);
}

void TFloatingArea::SaveWindowPosition(QWidget* form) {
    // Only free windows are recorded; a window inside a container is not.
    if (!form || !form->isWindow()) return;
    const std::string section = static_cast<TFloatingWindow*>(form)->ClassName();
    RegWriteInteger(section, "xpos", form->x());
    RegWriteInteger(section, "ypos", form->y());
}

void TFloatingArea::SaveFloatingWindowPositions() {
    for (TFloatingWindowKind kind : kStartupOrder) SaveWindowPosition(FloatingWindow(kind));
}

void TFloatingArea::FloatingWindowClosed(QWidget* form, const std::string& section) {
    if (!form) return;
    if (form->isWindow()) {
        RegWriteInteger(section, "xpos", form->x());
        RegWriteInteger(section, "ypos", form->y());
    }
    if (ProjectCount > 0) FloatingWindowVisible(static_cast<TFloatingWindow*>(form)->Kind()) = false;
    SetFloatingWindowMenuCheck(form, false);
    // The room it took beside a docked panel is the canvas's again.
    ArrangeFloatingWindows();
}

void TFloatingArea::SetFloatingWindowMenuCheck(QWidget* form, bool checked) {
    const auto* floating = qobject_cast<TFloatingWindow*>(form);
    if (!floating) return;
    QAction* item = nullptr;
    switch (floating->Kind()) {
        case TFloatingWindowKind::Tools: item = ToolsWindow1; break;
        case TFloatingWindowKind::Layers: item = LayersWindow1; break;
        case TFloatingWindowKind::Histogram: item = Histogram1; break;
        case TFloatingWindowKind::Gradients: item = MenuGradienti1; break;
        case TFloatingWindowKind::Texture: item = Textures1; break;
    }
    if (item) item->setChecked(checked);
}

namespace {

// Toggles a window item's check as its click does and returns the new state.
TShowWindow ToggledItem(QAction* item) {
    item->setChecked(!item->isChecked());
    return item->isChecked() ? TShowWindow::Show : TShowWindow::Hide;
}

}  // namespace

void TFloatingArea::ToolsWindow1Click() {
    // A triggered checkable item has toggled itself already: start from the window's state.
    const QPointer<TFloatingWindow>& form = FloatingWindow(TFloatingWindowKind::Tools);
    ToolsWindow1->setChecked(form && form->isVisible() && form->isWindow());
    ShowFloatingWindow(TFloatingWindowKind::Tools, ToggledItem(ToolsWindow1), TRestorePosition::Restore);
    KeepFloatingWindowClear(Hub(), TFloatingWindowKind::Tools);
}

void TFloatingArea::LayersWindow1Click() {
    const QPointer<TFloatingWindow>& form = FloatingWindow(TFloatingWindowKind::Layers);
    LayersWindow1->setChecked(form && form->isVisible() && form->isWindow());
    ShowFloatingWindow(TFloatingWindowKind::Layers, ToggledItem(LayersWindow1), TRestorePosition::Restore);
    KeepFloatingWindowClear(Hub(), TFloatingWindowKind::Layers);
    if (form && form->isVisible()) {
        form->raise();
        form->activateWindow();
    }
}

void TFloatingArea::Textures1Click() {
    const QPointer<TFloatingWindow>& form = FloatingWindow(TFloatingWindowKind::Texture);
    Textures1->setChecked(form && form->isVisible() && form->isWindow());
    ShowFloatingWindow(TFloatingWindowKind::Texture, ToggledItem(Textures1), TRestorePosition::Restore);
    KeepFloatingWindowClear(Hub(), TFloatingWindowKind::Texture);
}

void TFloatingArea::MenuGradienti1Click() {
    const QPointer<TFloatingWindow>& form = FloatingWindow(TFloatingWindowKind::Gradients);
    MenuGradienti1->setChecked(form && form->isVisible() && form->isWindow());
    ShowFloatingWindow(TFloatingWindowKind::Gradients, ToggledItem(MenuGradienti1), TRestorePosition::Restore);
    KeepFloatingWindowClear(Hub(), TFloatingWindowKind::Gradients);
}

void TFloatingArea::ObjectsWindow1Click() {
    if (Objectsform && Objectsform->isVisible())
        Objectsform->close();
    else
        ObjectsArea().ShowObjectsRepository1Click();
    ObjectsWindow1->setChecked(Objectsform && Objectsform->isVisible());
}

void TFloatingArea::SkinEnabled1Click() {
    Hub().Settings.SkinEnabled = SkinEnabled1->isChecked();
    ShowMessage("Skin changes will take effect at the next startup");
}

void TFloatingArea::FloatingWindowShown(QWidget* form) {
    RestoreWindowPosition(form, false);
    FloatingWindowVisible(static_cast<TFloatingWindow*>(form)->Kind()) = true;
    SetFloatingWindowMenuCheck(form, true);
}

void TFloatingArea::ApplyFloatingWindowsAnchor() {
    Menu_AnchorFloatingWindows1->setChecked(Hub().Settings.FloatingWindowsAnchor);
    SkinEnabled1->setChecked(Hub().Settings.SkinEnabled);
    ArrangeFloatingWindows();
}

void TFloatingArea::Menu_AnchorFloatingWindows1Click() {
    Hub().Settings.FloatingWindowsAnchor = Menu_AnchorFloatingWindows1->isChecked();
    ApplyFloatingWindowsAnchor();
    if (PictureLoaded) CanvasView().RedrawCanvas(false, false);
}
