// The main window's side of the floating palettes: it makes the Layers window, keeps it in
// step with the layer operations, pulls the palettes back into the strip when it moves,
// raises them when the program is activated, and keeps menu shortcuts from firing while a
// text-layer cell is being typed into.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <filesystem>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layers_panel.h"
#include "editing/texture_state.h"
#include "editing/window/layers_window.h"
#include "editing/window/picture_files_popup.h"
#include "editing/window/texture_window.h"
#include "shell/editor_state.h"
#include "shell/main_window.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "editing/window/tools_area.h"
#include "shell/floating_area.h"
#include "shell/work_area_menus.h"
#include "shell/services/app_paths.h"

namespace {

// Stands in front of the application: a shortcut the key would run is turned back into a
// key press for the focused editor while the hook says so.
class TShortcutGuard : public QObject {
public:
    explicit TShortcutGuard(TFormMain_Zarvo* window) : QObject(window), fWindow(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && fWindow->FloatingArea().AppMessageHook(event)) {
            // Accepting the override sends the key to the focused widget instead.
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TFormMain_Zarvo* fWindow;
};

}  // namespace

void TFloatingArea::InitPalettes() {
    SetFloatingWindowCreator(TFloatingWindowKind::Layers,
                             [](QWidget* owner) { return new TForm22(static_cast<TFormMain_Zarvo*>(owner)); });
    SetFloatingWindowCreator(TFloatingWindowKind::Texture, [](QWidget* owner) {
        auto* form = new TFormTexture(owner);
        auto* window = static_cast<TFormMain_Zarvo*>(owner);
        form->ApplyHook = [window](QObject* sender) { window->WorkAreaMenus().FillClick(sender); };
        return form;
    });
    TextureChangedHook = [this](bool, bool, bool texture, bool) {
        if (texture) Hub().ReloadTexturePreview();
    };
    const auto refresh = [] {
        if (Form22) Form22->RefreshFromTables();
    };
    LayerHooks.AppendLayerItem = [refresh](const std::string&) { refresh(); };
    LayerHooks.RemoveLayerItem = [refresh](int32_t) { refresh(); };
    LayerHooks.ResetLayerLists = refresh;
    LayerHooks.SyncLayerChecks = refresh;
    LayerHooks.TextLayersChanged = [] {
        if (Form22) Form22->FillTextGrid();
    };
    LayerHooks.LayerResizeEnded = [] {
        if (Form22) Form22->LayerResizeEnded();
    };
    if (auto* item = Hub().Form()->findChild<QAction*>("ShowLayerWindow1")) {
        item->setEnabled(true);
        item->setProperty("ztConnected", true);
        Hub().ConnectHandler(item, &TFloatingArea::ShowLayerWindow1Click);
    }
    // The menu's "Rename.." is the Layers window's; the menu's opening enables it with a layer.
    if (auto* item = Hub().Form()->findChild<QAction*>("Rename1")) {
        item->setProperty("ztConnected", true);
        Hub().ConnectHandler(item, &TFloatingArea::Rename1Click);
    }
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(new TShortcutGuard(FormMain_Zarvo));
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::applicationStateChanged, FormMain_Zarvo,
                             [this](Qt::ApplicationState state) {
                                 if (state == Qt::ApplicationActive) AppActivate();
                             });
    }
}

void TFormMain_Zarvo::ReloadTexturePreview() {
    if (!ToolsArea().Image_Texture) return;
    std::error_code error;
    QImage picture;
    if (!ActualTextureFile.empty() && std::filesystem::is_regular_file(ActualTextureFile, error))
        picture.load(QString::fromStdString(ActualTextureFile));
    if (picture.isNull()) {
        ToolsArea().Image_Texture->setPixmap({});
        ToolsArea().Image_Texture->setText("None");
        return;
    }
    ToolsArea().Image_Texture->setPixmap(QPixmap::fromImage(
        picture
            .scaled(ToolsArea().Image_Texture->size() - QSize(2, 2), Qt::KeepAspectRatioByExpanding,
                    Qt::SmoothTransformation)
            .copy(0, 0, ToolsArea().Image_Texture->width() - 2, ToolsArea().Image_Texture->height() - 2)));
}

void TToolsArea::Image_TextureClick() {
    // A free Texture window would lie over the pop-up: it goes; an anchored one stays.
    const QPointer<TFloatingWindow>& window = FloatingArea().FloatingWindow(TFloatingWindowKind::Texture);
    if (window && window->isVisible() && window->isWindow() && !Hub().Settings.FloatingWindowsAnchor)
        FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Hide, TRestorePosition::Keep);
    const auto picked = [](TPictureFilesPrevform* popup) {
        const std::string file = popup->CurrentFile();
        if (!file.empty()) SelectTextureFile(file);
    };
    // Once the pop-up stands, the Texture window shows beside it (right of it, or left where
    // the screen ends), so the texture's settings can be set while one is picked. It goes by
    // where the pop-up was put, not by where the pop-up reports itself: right after showing a
    // frameless window, an X11 window manager may report it at the screen's corner until it
    // has placed the frame, and the thumbnails may be ready before that.
    const QPoint opener = Image_Texture->mapToGlobal(QPoint(0, 0));
    const auto shown = [this, opener](TPictureFilesPrevform* popup) {
        const QScreen* screen = QGuiApplication::screenAt(opener);
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
        const QPoint placed = PictureFilesPopupPlace(opener, 0, popup->size(), area);
        int32_t left = placed.x() + popup->width() + 1;
        if (left > area.width()) left = placed.x() - popup->width() - 1;
        FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Show, TRestorePosition::Keep);
        QWidget* texture = FloatingArea().FloatingWindow(TFloatingWindowKind::Texture);
        if (!texture) return;
        if (Hub().Settings.FloatingWindowsAnchor)
            FloatingArea().ArrangeFloatingWindows();
        else texture->move(left, placed.y());
        // The pop-up closes when it loses the activation: it keeps it.
        popup->raise();
        popup->activateWindow();
    };
    // A free Texture window hidden for the pop-up comes back when it closes.
    const auto closed = [this](TPictureFilesPrevform*) {
        if (FloatingArea().FloatingWindow(TFloatingWindowKind::Texture) && !Hub().Settings.FloatingWindowsAnchor)
            FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Show, TRestorePosition::Keep);
    };
    ShowPictureFilesPopup(opener, 1, GetTextureFolder(), 65, shown, picked, closed, 0, false);
}

void TFloatingArea::ShowLayerWindow1Click() {
    ShowFloatingWindow(TFloatingWindowKind::Layers, TShowWindow::Show, TRestorePosition::Restore);
    if (Form22) Form22->PageControl1->setCurrentIndex(0);  // on its image page
}

void TFloatingArea::Rename1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    ShowLayerWindow1Click();
    if (Form22) Form22->RenameLayer1Click();
}

void TCommandsArea::OpenEditor1Click() {
    if (!PictureLoaded) return;
    EditingArea().ApplyPendingLayerResize();
    FloatingArea().ShowLayerWindow1Click();
    if (Form22) Form22->AlphaChannelEditor1Click();
}

void TFormMain_Zarvo::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FloatingArea().WMMove();
}

void TFloatingArea::WMMove() {
    if (MainWindowReady && PictureLoaded) ArrangeFloatingWindows();
}

bool TFloatingArea::AppMessageHook(QEvent* event) {
    return event->type() == QEvent::ShortcutOverride && EditingTextLayerCell;
}

void TFloatingArea::AppActivate() {
    for (TFloatingWindowKind kind : {TFloatingWindowKind::Tools, TFloatingWindowKind::Layers,
                                     TFloatingWindowKind::Histogram, TFloatingWindowKind::Gradients,
                                     TFloatingWindowKind::Texture})
        if (TFloatingWindow* form = FloatingWindow(kind); form && form->isVisible()) form->raise();
}
