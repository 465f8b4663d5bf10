// The main window's filter plug-ins: the folder the user picks, the menu of its plug-ins by
// category, a run on the current layer or the background (inside the selection) with the
// progress bar and Escape to cancel, and "LastPlugin", which repeats the last run with its
// settings. Plug-in errors show the host's text and change nothing.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QToolButton>
#include <filesystem>

#include "commands/filter_host.h"
#include "commands/plugin_list.h"
#include "commands/window/about_form.h"
#include "commands/window/filter_progress_form.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/selection.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "platform/arith.h"
#include "platform/sysinfo.h"
#include "platform/ui.h"
#include "shell/color_panel_widget.h"
#include "shell/editor_state.h"
#include "shell/floating_windows.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/plugins_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/services/app_paths.h"

namespace {

QMenu* FiltersMenu(QMenuBar* bar) {
    // Mnemonic marks are removed before the comparison, so "&Filters" is found as well. Without
    // such a menu the result is null, and InitPluginCommands adds one.
    for (QAction* a : bar->actions())
        if (a->menu() && QString(a->menu()->title()).remove('&') == "Filters") return a->menu();
    return nullptr;
}

// A menu caption shows "&" as itself.
QString Caption(const std::string& text) { return QString::fromStdString(text).replace('&', "&&"); }

// While a plug-in runs, the keys the user presses go nowhere but to the Escape test, and
// clicks do not reach the windows (the run holds the event loop).
class TPluginRunFilter : public QObject {
public:
    // A filter on the application object sees events before the objects they are meant for.
    // Installing in the constructor and removing in the destructor ties it to a scope, so input
    // works again even when the run ends with an exception.
    explicit TPluginRunFilter(bool& escape) : fEscape(escape) { qApp->installEventFilter(this); }
    ~TPluginRunFilter() override { qApp->removeEventFilter(this); }

protected:
    // Returning true stops an event here. Shortcuts are stopped as well as plain keys, so no menu
    // command can start in the middle of a run; other types, such as paint events, pass, which
    // lets the progress bar redraw.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) fEscape = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default: return false;
        }
    }

private:
    bool& fEscape;
};

}  // namespace

void TPluginsArea::InitPluginCommands() {
    // These objects and the menu items below must exist before LoadPluginSettings or LoadPlugins
    // is called, since both use them without a test.
    PluginList = std::make_shared<TPSPluginList>();
    PluginMask = std::make_shared<TByteMap>();
    PSFilterHost1 = std::make_shared<TPSFilterHost>();
    PSFilterHost1->DisplayOutput = false;
    PSFilterHost1->OnProgress = [this](int32_t done, int32_t total) { PSFilterHost1Progress(done, total); };
    PSFilterHost1->OnTestAbort = [this](bool& abort) { PSFilterHost1TestAbort(abort); };
    PSFilterHost1->OnColorServices = [this](FPColorServicesInfo& info) { PSFilterHost1ColorServices(info); };

    QMenu* filters = FiltersMenu(Hub().Form()->menuBar());
    if (!filters) filters = Hub().Form()->menuBar()->addMenu("Filters");
    // Before the Light studio, which stays last with its separator.
    QAction* before = nullptr;
    const QList<QAction*> filterItems = filters->actions();
    for (qsizetype i = 0; i < filterItems.size(); ++i)
        if (filterItems[i]->objectName() == "MenuStudioLuci1")
            before = i > 0 && filterItems[i - 1]->isSeparator() ? filterItems[i - 1] : filterItems[i];
    // If the item searched for above is not in the menu, before is still null, and the insert
    // calls then append at the end.
    filters->insertSeparator(before);
    Plugins1 = new QMenu("PHP Plugins", filters);
    Plugins1->setObjectName("Plugins1");
    filters->insertMenu(before, Plugins1);
    // This entry has to stay first in the menu: LoadPlugins removes everything from index 1 on.
    PluginsFolder1 = Plugins1->addAction("Locate Plugins Folder..");
    PluginsFolder1->setObjectName("PluginsFolder1");
    Hub().ConnectHandler(PluginsFolder1, &TPluginsArea::PluginsFolder1Click);
    Plugins1->addSeparator();
    LastPlugin1 = new QAction("LastPlugin", filters);
    LastPlugin1->setObjectName("LastPlugin1");
    filters->insertAction(before, LastPlugin1);
    LastPlugin1->setVisible(false);
    Hub().ConnectHandler(LastPlugin1, &TPluginsArea::LastPlugin1Click);

    // The colour boxes ask for a colour; the host takes it.
    const auto pick = [this](QToolButton* box, auto changed) {
        // A cancelled dialog leaves both box and host as they were. The box must show the new
        // colour before the changed handler runs, because the handler reads the colour back from
        // the box.
        QObject::connect(box, &QToolButton::clicked, Hub().Form(), [this, box, changed] {
            uint32_t c = TColorPanel::BoxColor(box);
            if (!UserInterface().ColorDialog(c)) return;
            TColorPanel::ShowBoxColor(box, c);
            (this->*changed)();
        });
    };
    pick(ColorsArea().ColorPanel->Shape_ColorPHP_Fore, &TPluginsArea::Shape_ColorPHP_ForeChange);
    pick(ColorsArea().ColorPanel->Shape_ColorPHP_Back, &TPluginsArea::Shape_ColorPHP_BackChange);
}

void TPluginsArea::Shape_ColorPHP_ForeChange() {
    // The host's top byte is kept and the box supplies the rest: 0xFF000000 with a box colour of
    // 0x00204060 becomes 0xFF204060.
    PSFilterHost1->ForeColor =
        (PSFilterHost1->ForeColor & 0xFF000000u) | TColorPanel::BoxColor(ColorsArea().ColorPanel->Shape_ColorPHP_Fore);
}

void TPluginsArea::Shape_ColorPHP_BackChange() {
    PSFilterHost1->BackColor =
        (PSFilterHost1->BackColor & 0xFF000000u) | TColorPanel::BoxColor(ColorsArea().ColorPanel->Shape_ColorPHP_Back);
}

void TPluginsArea::LoadPluginSettings() {
    // The host takes the stored colours whole, while the boxes get only the lower three bytes.
    // SavePluginSettings writes the host's values back, so the top byte survives a load and a
    // save.
    PSFilterHost1->ForeColor = Hub().Settings.PluginForeColor;
    PSFilterHost1->BackColor = Hub().Settings.PluginBackColor;
    TColorPanel::ShowBoxColor(ColorsArea().ColorPanel->Shape_ColorPHP_Fore,
                              Hub().Settings.PluginForeColor & 0x00FFFFFFu);
    TColorPanel::ShowBoxColor(ColorsArea().ColorPanel->Shape_ColorPHP_Back,
                              Hub().Settings.PluginBackColor & 0x00FFFFFFu);
    PluginFolder = Hub().Settings.PluginFolder;
    if (!PluginFolder.empty()) LoadPlugins(PluginFolder, true);
}

void TPluginsArea::SavePluginSettings() {
    Hub().Settings.PluginFolder = PluginFolder;
    Hub().Settings.PluginForeColor = PSFilterHost1->ForeColor;
    Hub().Settings.PluginBackColor = PSFilterHost1->BackColor;
}

void TPluginsArea::LoadPlugins(const std::string& folder, bool recursive) {
    if (Form12) {
        // The scan holds this thread, so the waiting events are processed first to let the new
        // label text be painted.
        Form12->Lab_LoadingInfos->setText("Loading PHP Plugins..");
        QApplication::processEvents();
        QThread::msleep(100);
    }
    // Each scan starts a fresh list and fresh items: an item's index always names the entry
    // it was made for.
    PluginList->Clear();
    // A copy of the action list, because the loop removes actions from the menu while it walks. It
    // starts at 1 to spare the folder entry; the old separator goes too and is added again below.
    const QList<QAction*> items = Plugins1->actions();
    for (qsizetype i = 1; i < items.size(); ++i) {
        Plugins1->removeAction(items[i]);
        // A submenu owns its menu action, so deleting the menu removes both; a plain item is
        // deleted itself. The deletion waits for the event loop, so nothing is destroyed while its
        // own signal is being handled.
        if (QMenu* sub = items[i]->menu()) sub->deleteLater();
        else items[i]->deleteLater();
    }
    Plugins1->addSeparator();
    try {
        PluginList->ScanFolder(folder, recursive);
        QMenu* current = nullptr;
        int32_t categories = 0;
        for (int32_t i = 0; i < PluginList->Count(); ++i) {
            const TPSPluginInfo& info = PluginList->GetInfo(i);
            const QString category = QString::fromStdString(info.Category);
            // The menu of the previous plug-in is reused while the category stays the same;
            // otherwise an existing menu is looked up without regard to case before a new one is
            // made. With Blur, Sharpen, blur the first two create CategoryItem0 and CategoryItem1,
            // and the third goes back into CategoryItem0.
            if (current && QString(current->title()).remove('&') != category) {
                current = nullptr;
                for (QAction* a : Plugins1->actions())
                    if (a->menu() && QString(a->menu()->title()).remove('&').compare(category, Qt::CaseInsensitive) == 0) {
                        current = a->menu();
                        break;
                    }
            }
            if (!current) {
                current = Plugins1->addMenu(Caption(info.Category));
                current->setObjectName("CategoryItem" + QString::number(categories++));
            }
            QAction* item = current->addAction(Caption(info.Name));
            item->setObjectName("FilterItem" + QString::number(i));
            item->setData(i);
            // A Windows module is shown for what it is, but cannot run here.
            item->setEnabled(!info.Windows);
            if (info.Windows) item->setToolTip("A Windows plug-in: it cannot run on this system.");
            // The handler captures the index, which is valid only until the list is next cleared;
            // the rescan that clears it also removes this item.
            QObject::connect(item, &QAction::triggered, Hub().Form(), [this, i] { PluginMenuItemClick(i); });
        }
    } catch (const std::exception&) {
        // What was built so far stays.
    }
    // "LastPlugin" follows its plug-in to its new place, or goes when it is gone.
    LastPluginTag = -1;
    // The search goes by file and name, since a rescan can give the same plug-in another index.
    // Entries that cannot run here are passed over, and if several match, the last one counts.
    for (int32_t i = 0; i < PluginList->Count(); ++i)
        if (PluginList->GetInfo(i).FileName == LastPluginFile && PluginList->GetInfo(i).Name == LastPluginName &&
            !PluginList->GetInfo(i).Windows)
            LastPluginTag = i;
    if (LastPluginTag < 0) LastPlugin1->setVisible(false);
}

void TPluginsArea::PluginsFolder1Click() {
    std::error_code error;
    // A remembered folder that no longer exists is dropped, and the dialog opens on the home
    // folder. The error code keeps the test from throwing.
    if (!PluginFolder.empty() && !std::filesystem::is_directory(PluginFolder, error)) PluginFolder.clear();
    std::string folder = PluginFolder.empty() ? QDir::homePath().toStdString() : PluginFolder;
    if (!UserInterface().FolderDialog(folder, "Choose PHP Plugins Directory:")) return;
    PluginFolder = IncludeTrailingPathDelimiter(folder);
    try {
        LoadPlugins(PluginFolder, true);
    } catch (const std::exception&) {
    }
}

void TPluginsArea::PluginMenuItemClick(int32_t index) {
    try {
        // When an error arrives here, ApplyPlugin has already been left, so its clean-up has
        // brought the windows back before the message appears.
        ApplyPlugin(index, false);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, {mbOK});
    }
}

void TPluginsArea::LastPlugin1Click() {
    // The tag is -1 until a first run, and again after a rescan that did not find the plug-in.
    if (LastPluginTag < 0) return;
    try {
        ApplyPlugin(LastPluginTag, true);
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, {mbOK});
    }
}

void TPluginsArea::InvertLayerAlpha(TBitmap& picture) {
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.ScanLine(y);
        // The inversion undoes itself: 0 becomes 255 and the next call makes it 0 again.
        // ApplyPlugin relies on this to restore the layer's own alpha after the run. The picture
        // must have four bytes per pixel.
        for (int32_t x = 0; x < picture.Width(); ++x) row[4 * x + 3] = static_cast<uint8_t>(255 - row[4 * x + 3]);
    }
}

void TPluginsArea::BuildPluginMask(TByteMap& mask, const TBitmap& picture) {
    mask.SetSize(picture.Width(), picture.Height());
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.ScanLine(y);
        uint8_t* out = mask.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x) {
            const uint8_t a = row[4 * x + 3];
            // The rule applies to the inverted byte. A stored 204 inverts to 51 and stays 51, a
            // stored 240 inverts to 15 and is raised to 50, and a stored 252 inverts to 3 and
            // gives 0.
            out[x] = a >= 51 ? a : a >= 6 ? 50 : 0;
        }
    }
}

bool TPluginsArea::ApplyPlugin(int32_t index, bool repeatLast) {
    // Events are processed during a run, so PluginRunning is needed to keep a second run from
    // starting inside the first.
    if (!PictureLoaded || PluginRunning || index < 0 || index >= PluginList->Count()) return false;
    const TPSPluginInfo info = PluginList->GetInfo(index);
    // A plug-in that does not load returns before any window is hidden or any state is set, so
    // there is nothing to undo.
    if (!PSFilterHost1->LoadPlugin(info)) return false;

    // The Tools and Layers windows make way for the plug-in's own windows and come back.
    QPointer<TFloatingWindow> tools = FloatingArea().FloatingWindow(TFloatingWindowKind::Tools);
    QPointer<TFloatingWindow> layers = FloatingArea().FloatingWindow(TFloatingWindowKind::Layers);
    const bool toolsShown = tools && tools->isVisible(), layersShown = layers && layers->isVisible();
    if (toolsShown) tools->hide();
    if (layersShown) layers->hide();
    PluginRunning = true;
    PluginEscapePressed = false;
    // The destructor does the clean-up on every way out from here, whether an early return, the
    // normal end or an exception.
    struct TAfterRun {
        TMainWindowHub& w;
        QPointer<TFloatingWindow> tools, layers;
        bool toolsShown, layersShown;
        ~TAfterRun() {
            w.PluginsArea().PluginRunning = false;
            w.PluginsArea().PSFilterHost1->UnloadPlugin();
            w.PluginsArea().PSFilterHost1->Mask = nullptr;
            // Bitmap points to a local variable of ApplyPlugin, so the host must not keep it after
            // the call.
            w.PluginsArea().PSFilterHost1->Bitmap = nullptr;
            if (w.PluginsArea().FilterProgressForm) w.PluginsArea().FilterProgressForm->close();
            if (toolsShown && tools) tools->show();
            if (layersShown && layers) layers->show();
            w.CanvasView().RedrawCanvas(true, false);
        }
    } afterRun{Hub(), tools, layers, toolsShown, layersShown};

    TBitmap working;  // the 32-bit picture the plug-in filters
    TBitmap layer;
    const bool onLayer = LayerCount != 0 && CurrentLayer != 0;
    if (onLayer) {
        LoadLayerBitmap(false, CurrentLayer, layer);
        // Without a fourth byte per pixel there is no alpha to invert or to build the mask from.
        if (layer.PixelFormat() != pf32bit) return false;
        // The filter works on a copy; layer keeps the old pixels, which the blend needs outside
        // the selection. The inversion must come before the mask, whose limits refer to inverted
        // bytes.
        working.Assign(layer);
        InvertLayerAlpha(working);
        BuildPluginMask(*PluginMask, working);
        PSFilterHost1->Mask = PluginMask.get();
    } else {
        PictureToPluginBitmap(BackgroundBitmap, working);
        PSFilterHost1->Mask = nullptr;
    }
    PSFilterHost1->Bitmap = &working;
    PSFilterHost1->Unfiltered().Assign(working);

    // The plug-in is recorded before it runs, so a cancelled run can be repeated from the menu
    // too.
    LastPlugin1->setVisible(true);
    LastPluginTag = index;
    LastPluginFile = info.FileName;
    LastPluginName = info.Name;
    LastPlugin1->setText(Caption(info.Name));

    PSFilterHost1->ExecuteLastFilter = repeatLast;
    bool applied = false;
    {
        // The inner scope limits the blocked input to Execute itself. An error message shown
        // afterwards needs the mouse and keyboard again.
        TPluginRunFilter keys(PluginEscapePressed);
        applied = PSFilterHost1->Execute();
    }
    // Up to this point only the working copy has been handed to the host, so a cancelled run
    // leaves the picture alone and adds no undo step.
    if (!applied) return false;

    THourglass hourglass;
    if (CurrentLayer > 0) InvertLayerAlpha(working);
    // The undo step must be saved before the layer or the background is overwritten below.
    SaveUndoStep(CurrentLayer);
    TBitmap selection;
    if (SelectionActive) {
        selection.LoadFromFile(SelectionPictureFile());
        // The blends are given the selection as an 8-bit picture, so one stored in another format
        // is converted first.
        if (selection.PixelFormat() != pf8bit) PixelLibrary().ToGray8(selection);
    }
    if (onLayer) {
        // The selection keeps the layer as it was outside it; a selection picture that does
        // not fit the layer keeps all of it.
        if (SelectionActive && !BlendIntoSelectionOnLayer(layer, working, selection)) return false;
        SaveLayerBitmap(CurrentLayer, working);
        SetLayerCacheState(false, CurrentLayer, CurrentLayer);
    } else {
        TBitmap result;
        PluginBitmapToPicture(working, result);
        // The blend goes into result, and the background is replaced only after it has succeeded.
        if (SelectionActive && !BlendIntoSelection(BackgroundBitmap, result, selection)) return false;
        BackgroundBitmap.Assign(result);
        SetLayerCacheState(false, 0, 0);
    }
    return true;
}

void TPluginsArea::PSFilterHost1Progress(int32_t done, int32_t total) {
    // Short runs show nothing: the bar opens past 2 per cent.
    if (int64_t{done} <= int64_t{Round(static_cast<double>(total) * 0.02)}) return;
    // The form is made at the first report past the limit: with a total of 100, 2 still shows
    // nothing and 3 opens it. OnClosed empties the pointer, so a report after a close, such as
    // from a further pass, makes a new form.
    if (!FilterProgressForm) {
        FilterProgressForm = new TFilterProgressForm(Hub().Form());
        FilterProgressForm->OnClosed = [this] { FilterProgressForm = nullptr; };
        FilterProgressForm->show();
    }
    FilterProgressForm->SetProgress(done, total);
    if (done == total) FilterProgressForm->close();
}

bool TPluginsArea::EscapeKeyPressed() {
    // The run holds the event loop: the keys waiting are taken now (and swallowed).
    QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    // Processing the events has passed waiting keys through TPluginRunFilter, which sets the flag.
    // Reading clears it, so one press of Escape answers one question only.
    const bool pressed = PluginEscapePressed;
    PluginEscapePressed = false;
    return pressed;
}

void TPluginsArea::PSFilterHost1TestAbort(bool& abort) {
    // The answer is written each time, so abort becomes false when Escape was not pressed.
    abort = EscapeKeyPressed();
    if (abort && FilterProgressForm) FilterProgressForm->close();
}

void TPluginsArea::PSFilterHost1ColorServices(FPColorServicesInfo& info) {
    // Only selector 0 is answered. For other requests, and when the dialog is cancelled, info
    // stays as the plug-in passed it.
    if (info.selector != 0) return;
    uint32_t c = PluginPickedColor;
    if (!UserInterface().ColorDialog(c)) return;
    PluginPickedColor = c;
    // Red is taken from the lowest byte: 0x00FF8040 gives 64, 128 and 255. The components keep
    // this range of 0 to 255 although their type is wider.
    info.colorComponents[0] = static_cast<int16_t>(GetRValue(c));
    info.colorComponents[1] = static_cast<int16_t>(GetGValue(c));
    info.colorComponents[2] = static_cast<int16_t>(GetBValue(c));
}
