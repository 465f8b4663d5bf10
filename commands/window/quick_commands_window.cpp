// The main window's one-click commands: the Auto, Process, Exposure > Quick Adjustments,
// Color > Improve Tones, Noise/Sharpness and Transform menus, the gamma conversions and the
// automatic straightening of scanned documents. Each command records one undo step, runs the
// engine on the background or on the current layer, and redraws. Items whose engines the
// program does not have yet are shown disabled.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <set>
#include <utility>

#include "commands/dialog_dispatch.h"
#include "commands/dialog_streams.h"
#include "commands/filter_pipeline.h"
#include "commands/quick_commands.h"
#include "editing/document.h"
#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "effects/mypix.h"
#include "imaging/imvora_proc.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/hourglass.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/projects_area.h"
#include "shell/notice_progress.h"
#include "shell/services/app_paths.h"

namespace {

// One menu item: caption, shortcut, the quick command id it runs (0 for none) and whether
// its engine exists.
struct TQuickItem {
    // Becomes the action's object name, so other code can find the item with findChild under this
    // exact text.
    const char* Name;
    const char* Caption;
    // An empty string means no shortcut; it may not be null, since the menu builder reads its
    // first character.
    const char* Shortcut;
    int32_t Id;
    // A hidden item is still created, named and connected, only not shown. Rows that leave the
    // field out are visible.
    bool Hidden = false;
};

// The row order is the menu order. The ids 37 and 1 are repeated in InitQuickCommandMenus for the
// two toolbar buttons, so a change of either id here has to be made there as well.
constexpr TQuickItem kAutoItems[] = {
    {"QuickFix1", "Quick Fix", "Shift+Q", 30},
    {"QuickEnhance1", "Quick Enhance", "", 34, true},
    {"AutoContrast1", "Auto Contrast", "Shift+F1", 1},
    {"AutoStretch1", "Auto Stretch", "Shift+F2", 20},
    {"AutoDecontrast1", "Auto Decontrast", "", 49},
    {"AutoWhiteBalance1", "Auto White Balance", "Shift+F3", 37},
    {"AutoColors1", "Auto Colors", "Shift+F4", 2},
    {"AutoDynamicRange1", "Auto Dynamic Range", "Shift+F5", 47},
    {"RemoveRedEye1", "Remove Red Eye", "", 12, true},
    {"AutoCrop1", "Auto Crop", "Shift+F12", 48},
};
constexpr TQuickItem kProcessItems[] = {
    {"QuickGrayscale1", "Quick Grayscale", "Ctrl+F4", 15},
    {"Negative1", "Negative", "Ctrl+F5", 14},
    {"Equalize1", "Equalize", "Ctrl+F6", 31},
};
constexpr TQuickItem kGammaItems[] = {
    {"IncreaseGamma10", "+ Increase Gamma by 10 percent", "", 8},
    {"IncreaseGamma20", "++ Increase Gamma by 20 percent", "", 9},
    {"DecreaseGamma10", "- Decrease Gamma by 10 percent", "", 6},
    {"DecreaseGamma20", "-- Decrease Gamma by 20 percent", "", 7},
};
constexpr TQuickItem kSmartFlashItems[] = {
    {"SmartFlashStrong1", "Strong", "", 23}, {"SmartFlashNormal1", "Normal", "", 24}, {"SmartFlashFaint1", "Faint", "", 25}};
constexpr TQuickItem kReduceHilightsItems[] = {{"ReduceHilightsStrong1", "Strong", "", 26},
                                               {"ReduceHilightsNormal1", "Normal", "", 27},
                                               {"ReduceHilightsFaint1", "Faint", "", 28}};
constexpr TQuickItem kToneItems[] = {
    {"SkinTones1", "Skin Tones", "", 35}, {"GreenTones1", "Green Tones", "", 36}, {"SkyTones1", "Sky Tones", "", 38}};
constexpr TQuickItem kNoiseItems[] = {
    {"RemoveLuminanceNoise1", "Remove Luminance Noise", "Shift+F6", 22},
    {"RemoveChromaNoise1", "Remove Chroma Noise", "Shift+F7", 46},
    {"RemoveRGBNoise1", "Remove RGB Noise", "Shift+F8", 10},
    {"RemovePixelNoise1", "Remove Pixel Noise", "Shift+F9", 11},
    {"Clarify1", "Clarify", "Shift+F10", 29},
    {"AutoSharpen1", "Auto Sharpen", "Shift+F11", 5},
};
// The captions hold a degree sign outside ASCII, which is why the menu builder reads captions as
// UTF-8.
constexpr TQuickItem kTransformItems[] = {
    {"Rotate90Left1", "Rotate 90° Left", "Ctrl+F1", 16},
    {"Rotate90Right1", "Rotate 90° Right", "Ctrl+F2", 17},
    {"Rotate1801", "Rotate 180°", "Ctrl+F3", 18},
};

// The menu of the menu bar with that title (whichever letter it underlines), created before
// Help when it is not there yet.
QMenu* TopMenu(QMenuBar* bar, const QString& title) {
    // Stays null when the bar has no menu titled exactly "&Help"; insertMenu then appends the new
    // menu at the end.
    QAction* help = nullptr;
    for (QAction* a : bar->actions()) {
        if (!a->menu()) continue;
        // Both titles are compared without their ampersands, so "Process" finds "&Process". Asking
        // twice for one title therefore returns the same menu instead of a second one.
        if (QString(a->menu()->title()).remove('&') == QString(title).remove('&')) return a->menu();
        if (a->menu()->title() == "&Help") help = a;
    }
    auto* menu = new QMenu(title, bar);
    // The name is the title without ampersand, slash and spaces, plus "1": "&Noise/Sharpness"
    // becomes "NoiseSharpness1".
    menu->setObjectName(QString(title).remove('&').remove('/').remove(' ') + "1");
    bar->insertMenu(help, menu);
    return menu;
}

// The submenu of menu with that title, created at its end when it is not there yet.
QMenu* SubMenu(QMenu* menu, const QString& title) {
    // Unlike TopMenu this compares the titles as they stand, ampersands included, so a path must
    // spell a submenu's title exactly to land in the existing one.
    for (QAction* a : menu->actions())
        if (a->menu() && a->menu()->title() == title) return a->menu();
    return menu->addMenu(title);
}

// A disabled item for a command this program cannot run yet.
QAction* PendingItem(QMenu* menu, const char* name, const char* caption) {
    // The action belongs to the menu and so sits below the main form, where SetWatermarkOptions
    // later finds it by its object name.
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    a->setEnabled(false);
    return a;
}

}  // namespace

// Builds the menus in one pass. New top menus go in just before Help, so the order of the TopMenu
// calls is their order on the bar. Fixed items come first, since the dialog items further down are
// appended to the same menus behind a separator. Run it before SetWatermarkOptions, which can only
// enable an item that exists.
void TCommandsArea::InitQuickCommandMenus() {
    QMenuBar* bar = Hub().Form()->menuBar();
    const auto addItems = [this](QMenu* menu, std::span<const TQuickItem> items) {
        for (const TQuickItem& item : items) {
            QAction* a = menu->addAction(QString::fromUtf8(item.Caption));
            a->setObjectName(item.Name);
            if (*item.Shortcut) a->setShortcut(QKeySequence(QString::fromUtf8(item.Shortcut)));
            a->setVisible(!item.Hidden);
            // Ids without an engine would change nothing: their items wait for it, disabled.
            a->setEnabled(FindQuickOperation(item.Id) != nullptr);
            // The id is copied into the lambda, which outlives the loop. The form is the
            // connection's context, so the connection ends when the form is destroyed.
            const int32_t id = item.Id;
            QObject::connect(a, &QAction::triggered, Hub().Form(), [this, id] { RunQuickCommand(id); });
        }
    };

    // The correction bar's buttons run the commands of their Auto items.
    for (const auto& [button, id] :
         {std::pair{Hub().ToolButton_AutoWhiteBalance, 37}, std::pair{Hub().ToolButton_AutoContrast, 1}}) {
        // The buttons follow the same rule as the menu items: without an engine for the id they
        // stay disabled.
        button->setEnabled(FindQuickOperation(id) != nullptr);
        QObject::connect(button, &QAction::triggered, Hub().Form(), [this, id = id] { RunQuickCommand(id); });
    }

    QMenu* autoMenu = TopMenu(bar, "Auto");
    addItems(autoMenu, kAutoItems);
    autoMenu->addSeparator();
    QAction* autoRotate = autoMenu->addAction("Auto Rotate Scanned Document");
    autoRotate->setObjectName("AutoRotateScannedDocument1");
    Hub().ConnectHandler(autoRotate, &TCommandsArea::AutoRotateScannedDocument1Click);

    QMenu* process = TopMenu(bar, "&Process");
    addItems(process, kProcessItems);
    process->addSeparator();
    QMenu* gamma = process->addMenu("Convert Gamma");
    gamma->setObjectName("ConvertGamma1");
    QAction* printer = gamma->addAction("for Printer");
    printer->setObjectName("Print1");
    Hub().ConnectHandler(printer, &TCommandsArea::Print1Click);
    QAction* mac = gamma->addAction("for Macintosh Screen");
    mac->setObjectName("MacintoshScreen1");
    Hub().ConnectHandler(mac, &TCommandsArea::MacintoshScreen1Click);
    QAction* pc = gamma->addAction("for PC Screen");
    pc->setObjectName("ConverttoPCScreen1");
    Hub().ConnectHandler(pc, &TCommandsArea::ConverttoPCScreen1Click);
    // The watermark options come with the batch processor: the item waits, disabled, until
    // the program's start-up hands them over.
    QAction* watermark = PendingItem(process, "AddWatermark1", "Add Watermark");
    // The handler is connected already, but a disabled action does not trigger, so it takes effect
    // only after SetWatermarkOptions enables the item.
    Hub().ConnectHandler(watermark, &TCommandsArea::AddWatermark1Click);

    QMenu* exposure = TopMenu(bar, "&Exposure");
    QMenu* quick = exposure->addMenu("Quick Adjustments");
    quick->setObjectName("QuickAdjustments1");
    addItems(quick, kGammaItems);
    QMenu* flash = quick->addMenu("Smart Flash");
    flash->setObjectName("SmartFlash1");
    addItems(flash, kSmartFlashItems);
    QMenu* hilights = quick->addMenu("Reduce Hilights");
    hilights->setObjectName("ReduceHilights1");
    addItems(hilights, kReduceHilightsItems);

    QMenu* color = TopMenu(bar, "&Color");
    QMenu* tones = color->addMenu("Improve Tones");
    tones->setObjectName("ImproveTones1");
    addItems(tones, kToneItems);

    addItems(TopMenu(bar, "&Noise/Sharpness"), kNoiseItems);
    addItems(TopMenu(bar, "Transform"), kTransformItems);

    // The items that open the Regulations and Transformations dialogs, and the filters that
    // run here; the filters still to come wait, disabled. A separator parts them from the
    // one-click items.
    std::set<QMenu*> started;
    for (const TDialogMenuItem& item : DialogMenuItems()) {
        // The path names a top menu and then its submenus: "&Exposure > Quick Adjustments" gives
        // two parts, the first looked up by TopMenu and the second by SubMenu, which finds the
        // submenu made above.
        const QStringList path = QString::fromUtf8(item.Menu).split(" > ");
        QMenu* menu = TopMenu(bar, path.front());
        for (qsizetype i = 1; i < path.size(); ++i) menu = SubMenu(menu, path[i]);
        // The insert succeeds only the first time a menu is met, so each menu gets at most one
        // separator here, and a menu that is still empty gets none.
        if (started.insert(menu).second && !menu->actions().isEmpty()) menu->addSeparator();
        QAction* a = menu->addAction(QString::fromUtf8(item.Caption));
        if (item.Shortcut) a->setShortcut(QKeySequence(QString::fromUtf8(item.Shortcut)));
        if (item.Hint) {
            a->setToolTip(QString::fromUtf8(item.Hint));
            a->setStatusTip(QString::fromUtf8(item.Hint));
            // Qt menus do not show their actions' tooltips by default, so the hint would otherwise
            // appear only as the status tip.
            menu->setToolTipsVisible(true);
        }
        a->setVisible(!item.Hidden);
        // A filter item opens "Filters/Effects" once its filter runs here.
        const bool filterRuns = item.Kind == TDispatchDialog::Filter && FindFilterOperation(item.Id);
        const bool transform = item.Kind == TDispatchDialog::Transform;
        const bool adjustment = item.Kind == TDispatchDialog::Adjustment;
        // Transformations and adjustments are enabled by their kind alone; a filter also needs an
        // operation registered for its id.
        a->setEnabled(filterRuns || transform || adjustment);
        if (filterRuns)
            QObject::connect(a, &QAction::triggered, Hub().Form(), [this, id = item.Id] { OpenFilterDialog(id); });
        if (transform || adjustment) {
            // "Rotate Custom.." is RotateCustom1: the caption's letters and digits.
            QString name;
            for (QChar c : QString::fromUtf8(item.Caption))
                if (c.isLetterOrNumber() && c.unicode() < 128) name += c;
            // Characters outside ASCII are dropped along with spaces and punctuation, so a degree
            // sign in a caption does not reach the object name.
            a->setObjectName(name + "1");
            if (transform)
                QObject::connect(a, &QAction::triggered, Hub().Form(),
                                 [this, id = item.Id] { OpenTransformDialog(id); });
            else
                QObject::connect(a, &QAction::triggered, Hub().Form(),
                                 [this, id = item.Id] { OpenAdjustmentDialog(id); });
        }
    }

    // Opening these menus ends a pending resize of a layer, so that their commands work on
    // the layer as the user sees it.
    for (const char* title : {"&View", "Auto", "&Process", "Filters"})
        QObject::connect(TopMenu(bar, title), &QMenu::aboutToShow, Hub().Form(),
                         std::bind_front(&TEditingArea::ApplyPendingLayerResize, &EditingArea()));

    // The Light studio has no place of its own among the filters: it comes last.
    QMenu* filters = TopMenu(bar, "Filters");
    // TopMenu returns the Filters menu filled above, so the separator and the studio item land
    // behind the filters added by the loop.
    filters->addSeparator();
    QAction* studio = filters->addAction("Light Studio..");
    studio->setObjectName("MenuStudioLuci1");
    Hub().ConnectHandler(studio, &TCommandsArea::MenuStudioLuci1Click);
}

// Runs one command from start to end: checks, undo step, engine, then redraw. A layer is loaded
// into a bitmap, changed and saved back, while the background is changed in place.
void TCommandsArea::RunQuickCommand(int32_t id) {
    if (!PictureLoaded) return;
    if (id == kRemoveRedEyeId) {
        // The tint goes toward a colour the user picks; the old current colour joins the
        // recent ones when it changes. Cancel changes nothing.
        TColor chosen = ColorsArea().CurrentColor;
        // The dialog comes before the undo step, so cancelling leaves neither an undo entry nor a
        // changed colour. The chosen colour reaches the engine through CurrentColor, which
        // ApplyQuickCommand reads.
        if (!UserInterface().ColorDialog(chosen)) return;
        if (chosen != ColorsArea().CurrentColor) {
            ColorsArea().AddRecentColor(ColorsArea().CurrentColor);
            ColorsArea().SetCurrentColor(chosen);
        }
    }
    // Has to come before the first change to pixels or layer positions, so that the step holds the
    // state to go back to.
    SaveUndoStep(CurrentLayer);
    // The destructor redraws on each way out from here on, also when the engine throws. It is
    // declared before the hourglass and therefore destroyed after it, so the redraw comes last.
    struct TRedrawAfter {
        TMainWindowHub* window;
        ~TRedrawAfter() { window->CanvasView().RedrawCanvas(true, false); }
    } redraw{&Hub()};
    THourglass hourglass;
    // Layer number 0 stands for the background.
    const bool onLayer = LayerCount != 0 && CurrentLayer != 0;
    if (onLayer) {
        TBitmap colour, alpha;
        LoadLayerBitmap(false, CurrentLayer, colour);
        // The transparency is set aside as a gray bitmap before the engine runs and put back
        // afterwards. A plain command thus changes only the colours, while a geometry command
        // receives both bitmaps so that they keep the same shape.
        PixelLibrary().ExtractAlphaToGray8(colour, alpha);
        if (IsGeometryCommand(id)) {
            // The returned offset is added to the layer's position: a layer at X 40 with an offset
            // of 12 ends at 52.
            const TPoint moved = ApplyGeometryCommand(colour, &alpha, id, true);
            LayerX[CurrentLayer] += moved.X;
            LayerY[CurrentLayer] += moved.Y;
        } else
            ApplyQuickCommand(colour, true, CurrentLayer, id);
        PixelLibrary().SetAlphaFromGray(colour, alpha);
        SaveLayerBitmap(CurrentLayer, colour);
        // The size is stored again because a geometry command can change it; a quarter turn of a
        // 300 by 200 layer makes it 200 by 300.
        LayerWidth[CurrentLayer] = colour.Width();
        LayerHeight[CurrentLayer] = colour.Height();
        // Clears the cache state for this layer only; the background branch does the same for
        // number 0. Both happen before the redraw on leaving.
        SetLayerCacheState(false, CurrentLayer, CurrentLayer);
    } else {
        if (IsGeometryCommand(id))
            ApplyGeometryCommand(BackgroundBitmap, nullptr, id, false);
        else
            ApplyQuickCommand(BackgroundBitmap, false, CurrentLayer, id);
        SetLayerCacheState(false, 0, 0);
    }
}

// Collects the editor's state into a context and hands it to the engine. The layer parameter is
// unused: the offsets come from CurrentLayer, so the target has to be the current layer's bitmap
// when onLayer is set.
void TCommandsArea::ApplyQuickCommand(TBitmap& target, bool onLayer, int32_t /*layer*/, int32_t id) {
    TQuickContext context;
    context.WorkArea = {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom};
    context.PixEngine = PixEngine;
    context.EditorProc = EditorProc;
    // The context keeps only a pointer to this local object, so it must live until
    // ApplyQuickCommandTo returns. The same holds for the selection picture below.
    TNoticeProgress notice(Hub().Form());
    context.Progress = &notice;
    context.CurrentColor = ColorsArea().CurrentColor;
    context.DrawWatermark = DrawWatermarkOptions;
    context.CurrentFileName = CurrentFileName;
    // The range check guards the index into the position arrays. Outside it, and for the
    // background, the context keeps its default offsets.
    if (onLayer && CurrentLayer >= 1 && CurrentLayer <= kLayerSlots) {
        context.OffsetX = LayerX[CurrentLayer];
        context.OffsetY = LayerY[CurrentLayer];
    }
    // A selection picture that cannot be read stops the command before the target changes.
    TBitmap selectionPicture;
    if (SelectionActive) {
        selectionPicture.LoadFromFile(WorkDir + "maskobj.bmp");
        // The mask is brought to 8 bits per pixel when the file holds another format, so the
        // engine gets one format only.
        if (selectionPicture.PixelFormat() != pf8bit) PixelLibrary().ToGray8(selectionPicture);
        context.SelectionMask = &SelectionMask;
        context.SelectionPicture = &selectionPicture;
    }
    ApplyQuickCommandTo(target, onLayer, id, context);
}

// Runs a command that can change size or position and returns the offset by which the picture
// moved. The caller adds it to a layer's position; for the background it is not used. No selection
// is put in the context.
TPoint TCommandsArea::ApplyGeometryCommand(TBitmap& target, TBitmap* alpha, int32_t id, bool onLayer) {
    TQuickContext context;
    context.PixEngine = PixEngine;
    context.WorkArea = {WorkAreaLeft, WorkAreaTop, WorkAreaRight, WorkAreaBottom};
    context.AutoCropTolerance = Hub().Settings.AutoCropTolerance;
    if (onLayer && CurrentLayer >= 1 && CurrentLayer <= kLayerSlots) {
        context.OffsetX = LayerX[CurrentLayer];
        context.OffsetY = LayerY[CurrentLayer];
    }
    const TPoint moved = ApplyGeometryCommandTo(target, alpha, id, onLayer, context);
    // The background's size may have changed, so the picture geometry is set up again before the
    // caller's redraw. For a layer, RunQuickCommand stores the new size instead.
    if (!onLayer) ProjectsArea().InitPictureGeometry();
    return moved;
}

void TCommandsArea::AddWatermark1Click() {
    // The function is empty until SetWatermarkOptions supplies one, and calling an empty
    // std::function would throw.
    if (ShowWatermarkOptions) ShowWatermarkOptions();
}

// Stores both callbacks: show opens the options from the menu, draw is passed to the engine by
// ApplyQuickCommand. The item is enabled exactly when show is not empty, so passing an empty one
// disables it again. Before the menus are built, the callbacks are kept but no item is there to
// enable.
void TCommandsArea::SetWatermarkOptions(std::function<void()> show, TDrawWatermark draw) {
    ShowWatermarkOptions = std::move(show);
    DrawWatermarkOptions = std::move(draw);
    if (auto* item = Hub().Form()->findChild<QAction*>("AddWatermark1"))
        item->setEnabled(static_cast<bool>(ShowWatermarkOptions));
}

void TCommandsArea::AutoRotateScannedDocument1Click() {
    if (CurrentLayer > 0) {
        MessageDlg("This operation can be applied only to the Background: select Background first from Layers Window",
                   mtInformation, {mbOK});
        return;
    }
    if (!PictureLoaded) return;
    // The editor works on its attached bitmap, so the background must be attached before the angle
    // is measured and the picture turned.
    EditorProc->SetAttachedBitmap(&BackgroundBitmap);
    SaveUndoStep(CurrentLayer);
    struct TRedrawAfter {
        TMainWindowHub* window;
        ~TRedrawAfter() { window->CanvasView().RedrawCanvas(true, false); }
    } redraw{&Hub()};
    THourglass hourglass;
    const double angle = EditorProc->DetectSkewAngle(300, 15, true, 0.1);
    // At an angle of zero the pixels are left alone; the steps below run either way.
    if (angle != 0) EditorProc->Rotate(angle, true, 2);
    SetLayerCacheState(false, 0, 0);
    ProjectsArea().InitPictureGeometry();
}

namespace {
// Applies one pair of gamma values to the whole background, with the same factor for all three
// channels. It refuses while any layer or text layer exists, because only the background would be
// converted and the layers would no longer match it.
void ConvertBackgroundGamma(TMainWindowHub& window, double divisor, double factor) {
    if (LayerCount != 0 || TextLayerCount != 0) {
        MessageDlg("To adjust gamma you have to merge all layers : save your project and then merge all the layers to "
                   "the background",
                   mtInformation, {mbOK});
        return;
    }
    if (!PictureLoaded) return;
    THourglass hourglass;
    // Comes after both checks, so a refused conversion leaves no undo entry.
    SaveUndoStep(CurrentLayer);
    PixelLibrary().ApplyChannelGamma(BackgroundBitmap, 0, 0, BackgroundBitmap.Width(), BackgroundBitmap.Height(),
                                     divisor, factor, factor, factor);
    SetLayerCacheState(false, 0, 0);
    window.CanvasView().RedrawCanvas(true, false);
}
}  // namespace

void TCommandsArea::Print1Click() { ConvertBackgroundGamma(Hub(), 1.8, 2.2); }
// This and the PC conversion pass the same two values in swapped order, 1.6 and 2.2 here against
// 2.2 and 1.6 there.
void TCommandsArea::MacintoshScreen1Click() { ConvertBackgroundGamma(Hub(), 1.6, 2.2); }
void TCommandsArea::ConverttoPCScreen1Click() { ConvertBackgroundGamma(Hub(), 2.2, 1.6); }

// Fills the streams a dialog works on and reports the sizes through the four references. On false
// the user has already seen the message and the canvas is redrawn, so the caller only has to stop;
// the streams may then be partly filled.
bool TCommandsArea::PrepareDialogStreams(int32_t w, int32_t h, int32_t& fullWidth, int32_t& fullHeight,
                                         int32_t& previewWidth, int32_t& previewHeight, TMemoryStream* fullStream,
                                         TMemoryStream* previewStream, TMemoryStream* fullAlphaStream,
                                         TMemoryStream* previewAlphaStream) {
    TDialogStreams streams{fullWidth, fullHeight, previewWidth, previewHeight,
                           fullStream, previewStream, fullAlphaStream, previewAlphaStream};
    try {
        // Lives inside the try block, so it is gone before the message box in the handler opens.
        THourglass hourglass;
        FillDialogStreams(w, h, streams);
    } catch (const std::exception&) {
        MessageDlg("Error reading stream: layer number: " + std::to_string(CurrentLayer), mtInformation, {mbOK});
        CanvasView().RedrawCanvas(true, false);
        return false;
    }
    // The sizes are written back only after filling succeeded; the failure path returns before
    // this point.
    fullWidth = streams.FullWidth;
    fullHeight = streams.FullHeight;
    previewWidth = streams.PreviewWidth;
    previewHeight = streams.PreviewHeight;
    return true;
}

void TCommandsArea::ResampleToFit(TBitmap& bitmap, int32_t boxWidth, int32_t boxHeight) {
    ResampleBitmapToFit(bitmap, boxWidth, boxHeight);
}
