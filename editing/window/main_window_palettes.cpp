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
#include "shell/services/app_paths.h"

namespace {

// Stands in front of the application: a shortcut the key would run is turned back into a
// key press for the focused editor while the hook says so.
class TShortcutGuard : public QObject {
public:
    explicit TShortcutGuard(TFormMain_Zarvo* window) : QObject(window), fWindow(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && fWindow->AppMessageHook(event)) {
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

void TFormMain_Zarvo::InitPalettes() {
    SetFloatingWindowCreator(TFloatingWindowKind::Layers,
                             [](QWidget* owner) { return new TForm22(static_cast<TFormMain_Zarvo*>(owner)); });
    SetFloatingWindowCreator(TFloatingWindowKind::Texture, [](QWidget* owner) {
        auto* form = new TFormTexture(owner);
        auto* window = static_cast<TFormMain_Zarvo*>(owner);
        form->ApplyHook = [window](QObject* sender) { window->FillClick(sender); };
        return form;
    });
    TextureChangedHook = [this](bool, bool, bool texture, bool) {
        if (texture) ReloadTexturePreview();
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
    if (auto* item = findChild<QAction*>("ShowLayerWindow1")) {
        item->setEnabled(true);
        item->setProperty("ztConnected", true);
        connect(item, &QAction::triggered, this, &TFormMain_Zarvo::ShowLayerWindow1Click);
    }
    // The menu's "Rename.." is the Layers window's; the menu's opening enables it with a layer.
    if (auto* item = findChild<QAction*>("Rename1")) {
        item->setProperty("ztConnected", true);
        connect(item, &QAction::triggered, this, &TFormMain_Zarvo::Rename1Click);
    }
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(new TShortcutGuard(this));
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) AppActivate();
            });
    }
}

void TFormMain_Zarvo::ReloadTexturePreview() {
    if (!Image_Texture) return;
    std::error_code error;
    QImage picture;
    if (!ActualTextureFile.empty() && std::filesystem::is_regular_file(ActualTextureFile, error))
        picture.load(QString::fromStdString(ActualTextureFile));
    if (picture.isNull()) {
        Image_Texture->setPixmap({});
        Image_Texture->setText("None");
        return;
    }
    Image_Texture->setPixmap(QPixmap::fromImage(
        picture.scaled(Image_Texture->size() - QSize(2, 2), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(0, 0, Image_Texture->width() - 2, Image_Texture->height() - 2)));
}

void TFormMain_Zarvo::Image_TextureClick() {
    // A free Texture window would lie over the pop-up: it goes; an anchored one stays.
    const QPointer<TFloatingWindow>& window = FloatingWindow(TFloatingWindowKind::Texture);
    if (window && window->isVisible() && window->isWindow() && !Settings.FloatingWindowsAnchor)
        ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Hide, TRestorePosition::Keep);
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
        ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Show, TRestorePosition::Keep);
        QWidget* texture = FloatingWindow(TFloatingWindowKind::Texture);
        if (!texture) return;
        if (Settings.FloatingWindowsAnchor) ArrangeFloatingWindows();
        else texture->move(left, placed.y());
        // The pop-up closes when it loses the activation: it keeps it.
        popup->raise();
        popup->activateWindow();
    };
    // A free Texture window hidden for the pop-up comes back when it closes.
    const auto closed = [this](TPictureFilesPrevform*) {
        if (FloatingWindow(TFloatingWindowKind::Texture) && !Settings.FloatingWindowsAnchor)
            ShowFloatingWindow(TFloatingWindowKind::Texture, TShowWindow::Show, TRestorePosition::Keep);
    };
    ShowPictureFilesPopup(opener, 1, GetTextureFolder(), 65, shown, picked, closed, 0, false);
}

void TFormMain_Zarvo::ShowLayerWindow1Click() {
    ShowFloatingWindow(TFloatingWindowKind::Layers, TShowWindow::Show, TRestorePosition::Restore);
    if (Form22) Form22->PageControl1->setCurrentIndex(0);  // on its image page
}

void TFormMain_Zarvo::Rename1Click() {
    if (!PictureLoaded) return;
    ApplyPendingLayerResize();
    ShowLayerWindow1Click();
    if (Form22) Form22->RenameLayer1Click();
}

void TFormMain_Zarvo::OpenEditor1Click() {
    if (!PictureLoaded) return;
    ApplyPendingLayerResize();
    ShowLayerWindow1Click();
    if (Form22) Form22->AlphaChannelEditor1Click();
}

void TFormMain_Zarvo::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    WMMove();
}

void TFormMain_Zarvo::WMMove() {
    if (MainWindowReady && PictureLoaded) ArrangeFloatingWindows();
}

bool TFormMain_Zarvo::AppMessageHook(QEvent* event) {
    return event->type() == QEvent::ShortcutOverride && EditingTextLayerCell;
}

void TFormMain_Zarvo::AppActivate() {
    for (TFloatingWindowKind kind : {TFloatingWindowKind::Tools, TFloatingWindowKind::Layers,
                                     TFloatingWindowKind::Histogram, TFloatingWindowKind::Gradients,
                                     TFloatingWindowKind::Texture})
        if (TFloatingWindow* form = FloatingWindow(kind); form && form->isVisible()) form->raise();
}
