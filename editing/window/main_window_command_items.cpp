// Items that run commands other menus own: the canvas menu's white point and colour
// selection, "Project to > Selection", the home page, the object preview's pop-up and the
// project tabs' pop-up.
#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <tuple>

#include "editing/editor_helpers.h"
#include "editing/picture_selections.h"
#include "editing/window/layers_window.h"
#include "editing/window/menu_items.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/window_hub.h"
#include "commands/window/commands_area.h"
#include "editing/window/editing_area.h"
#include "editing/window/objects_area.h"
#include "editing/window/selection_area.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/colors_area.h"
#include "shell/floating_area.h"
#include "shell/projects_area.h"
#include "shell/rulers_area.h"
#include "shell/work_area_menus.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"

namespace {

// The quick command that takes the current colour as the picture's white.
constexpr int32_t kSetAsWhitePoint = 44;

// Where the home page's address is kept: nothing is opened until one is set.
constexpr char kHomePageSection[] = "Options_General";
constexpr char kHomePageValue[] = "HomePage_Address";
constexpr char kPollValue[] = "Poll_Address";

// Opens the web address stored under value in the general options, or says where to store it.
void OpenStoredAddress(const char* value, const std::string& what) {
    std::string address;
    RegReadString(kHomePageSection, value, "", address);
    if (address.empty()) {
        MessageDlg("No " + what + " address is set: store it as " + std::string(value) + " in the section " +
                       kHomePageSection + " of the settings file.",
                   mtInformation, {mbOK});
        return;
    }
    ShellOpenHidden(address);
}

}  // namespace

// A click on the picture bar's current-layer label.
void Label_layerClick(TMainWindowHub& window);

namespace {

// Runs a click on a left-button release over the watched widget.
class TClickFilter : public QObject {
public:
    TClickFilter(QObject* parent, std::function<void()> click) : QObject(parent), fClick(std::move(click)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            fClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fClick;
};

QMenu* MenuTitled(QMenuBar* bar, const QString& title) {
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}

}  // namespace

void TCommandsArea::InitCommandItems() {
    // The canvas menu: after "Pick Color", the commands that use the colour under the pointer.
    const QList<QAction*> canvas = WorkAreaMenus().PopupMenu6->actions();
    const qsizetype pick = canvas.indexOf(ToolsArea().PickColor1);
    QAction* before = pick >= 0 && pick + 1 < canvas.size() ? canvas[pick + 1] : nullptr;
    const auto canvasItem = [this, before](const char* caption, const char* name, auto handler) {
        QAction* a = Hub().NewMenuAction(caption, name);
        WorkAreaMenus().PopupMenu6->insertAction(before, a);
        Hub().ConnectItem(a, handler, TMainWindowHub::WithPicture);
        return a;
    };
    canvasItem("Set as White Point", "SetasWhitePoint1", &TCommandsArea::SetasWhitePoint1Click);
    canvasItem("Make Selection by Color", "MakeSelectionbyColor1", &TCommandsArea::MakeSelectionbyColor1Click);
    // The Color menu has it too, after its dialogs: the colour last under the pointer.
    if (QMenu* color = MenuTitled(Hub().Form()->menuBar(), "&Color")) {
        color->addSeparator();
        QAction* byColor = Hub().NewMenuAction("Make Selection by Color", "MakeSelectionbyColor1");
        color->addAction(byColor);
        Hub().ConnectItem(byColor, &TCommandsArea::MakeSelectionbyColor1Click, TMainWindowHub::WithPicture);
    }

    // Selection: "Project to > Selection", beside "Selection to > New Project".
    if (SelectionArea().Maschera1) {
        QMenu* to = SelectionArea().Maschera1->findChild<QMenu*>("Selectionto1");
        QMenu* project = new QMenu("Project to", SelectionArea().Maschera1);
        project->setObjectName("Projectto1");
        SelectionArea().Maschera1->insertMenu(to ? to->menuAction() : nullptr, project);
        AddMenuCommand(project, "Selection", "Makeaselectionfromcurrentproject1",
                       &TCommandsArea::Makeaselectionfromcurrentproject1Click);
    }

    if (QMenu* help = MenuTitled(Hub().Form()->menuBar(), "&Help")) {
        AddMenuCommand(help, "Go to Zarvo Trelvane Home Page", "GotoZarvoTrelvaneHomePage1",
                       &TCommandsArea::GotoZarvoTrelvaneHomePage1Click);
        QAction* poll = help->addAction("Take the Poll");
        poll->setObjectName("TakethePoll1");
        QObject::connect(poll, &QAction::triggered, Hub().Form(), [] { OpenStoredAddress(kPollValue, "poll page"); });
    }

    // A click on the current layer's name in the picture bar opens the Layers window's menu
    // of the page its button shows.
    CanvasView().Label_layer->setCursor(Qt::PointingHandCursor);
    CanvasView().Label_layer->installEventFilter(
        new TClickFilter(CanvasView().Label_layer, [this] { Label_layerClick(Hub()); }));

    // The object preview opens a copy of the Object menu.
    PopupMenu_Object = new QMenu(Hub().Form());
    PopupMenu_Object->setObjectName("PopupMenu_Object");
    if (ObjectsArea().Oggetto1) CanvasView().CloneMenuIntoPopup(PopupMenu_Object, ObjectsArea().Oggetto1);
    QObject::connect(PopupMenu_Object, &QMenu::aboutToShow, Hub().Form(),
                     std::bind_front(&TCommandsArea::PopupMenu_ObjectPopup, &CommandsArea()));
    if (ObjectsArea().Image2) {
        ObjectsArea().Image2->setCursor(Qt::PointingHandCursor);
        ObjectsArea().Image2->installEventFilter(new TClickFilter(ObjectsArea().Image2, [this] { Image2Click(); }));
    }

    // The correction bar: buttons bound to the Auto items, the two drop-downs of the quick
    // corrections, then the editing buttons bound to their menu items. The bar is disabled
    // without a project, so the buttons are too.
    const auto bind = [this](const char* name, const char* hint) {
        QAction* a = Hub().Form()->findChild<QAction*>(name);
        if (!a) return;
        if (hint) a->setToolTip(hint);
        Hub().ToolBar_MenuEdit->addAction(a);
    };
    Hub().ToolButton_AutoContrast->setToolTip("Automatically Stretch the Luminance channel");
    bind("QuickFix1", "Overall Automatic Photo Correction");
    bind("AutoColors1", "Auto Color Balance");
    bind("AutoDynamicRange1", "Automatic Dynamic Range Correction");
    for (const char* name : {"SmartFlash1", "ReduceHilights1"})
        if (auto* menu = Hub().Form()->findChild<QMenu*>(name)) {
            Hub().ToolBar_MenuEdit->addAction(menu->menuAction());
            if (auto* button = qobject_cast<QToolButton*>(Hub().ToolBar_MenuEdit->widgetForAction(menu->menuAction())))
                button->setPopupMode(QToolButton::InstantPopup);
        }
    bind("HistogramStretch1", "Stretch Histogram manually");
    bind("HueSaturation1", nullptr);
    Hub().ToolBar_MenuEdit->addSeparator();
    bind("Copia1", "Copy to Object and to Clipboard");
    bind("Taglia1", "Cut and copy to Object and to Clipboard");
    bind("Pasteasnewlayer1", nullptr);
    bind("Rotate90Left1", nullptr);
    bind("Rotate90Right1", nullptr);
    bind("CropBackground1", "Crop to Work Area");
    bind("Curves1", nullptr);

    // The picture bar's two layer buttons turn the Layers window to its image or text page.
    // They close the selection's group, which a narrow window may cut short.
    QWidget* host = CanvasView().Panel_PictureBar->findChild<QWidget*>("Panel_SelectionCommands");
    if (auto* bar = host ? qobject_cast<QHBoxLayout*>(host->layout()) : nullptr) {
        auto* panel = new QWidget(host);
        panel->setObjectName("Panel_LayerCommands");
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(8, 0, 0, 0);
        row->setSpacing(2);
        bar->addWidget(panel);
        auto* group = new QButtonGroup(panel);
        group->setExclusive(true);
        for (const auto& [name, text, hint, page] :
             {std::tuple{"SpeedButton23", "Img", "Show Image Layers", 0}, std::tuple{"SpeedButton33", "Txt", "Show Text Layers", 1}}) {
            auto* b = new QToolButton(panel);
            b->setObjectName(name);
            b->setText(text);
            b->setToolTip(hint);
            b->setCheckable(true);
            b->setAutoRaise(true);
            b->setChecked(page == 0);
            group->addButton(b);
            row->addWidget(b);
            QObject::connect(b, &QToolButton::clicked, Hub().Form(), [this, page = page] {
                FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Layers, TShowWindow::Show,
                                                  TRestorePosition::Restore);
                if (Form22) Form22->PageControl1->setCurrentIndex(page);
                CanvasView().ActivateMainWindow();
            });
        }
    }

    // The project tabs' menu (the tabs open it on a right click).
    PopupMenu1 = new QMenu(Hub().Form());
    PopupMenu1->setObjectName("PopupMenu1");
    ShowPreviews1 = Hub().NewMenuAction("Show Previews", "ShowPreviews1");
    ShowPreviews1->setCheckable(true);
    ShowPreviews1->setChecked(ShowProjectPreviews);
    PopupMenu1->addAction(ShowPreviews1);
    Hub().ConnectHandler(ShowPreviews1, &TCommandsArea::ShowPreviews1Click);
    QObject::connect(PopupMenu1, &QMenu::aboutToShow, Hub().Form(),
                     [this] { ShowPreviews1->setChecked(ShowProjectPreviews); });
}

void TCommandsArea::SetasWhitePoint1Click() {
    ColorsArea().SetCurrentColor(RulersArea().PixelColor);
    RunQuickCommand(kSetAsWhitePoint);
}

void TCommandsArea::MakeSelectionbyColor1Click() {
    ColorsArea().AddRecentColor(ColorsArea().CurrentColor);
    ColorsArea().SetCurrentColor(RulersArea().PixelColor);
    SelectionArea().SelectPictureAreaFromMenu(kSelectCurrentColor);
}

void TCommandsArea::Makeaselectionfromcurrentproject1Click() {
    SelectionArea().SelectPictureAreaFromMenu(kSelectShadesOfGray);
}

void TCommandsArea::GotoZarvoTrelvaneHomePage1Click() { OpenStoredAddress(kHomePageValue, "home page"); }

void Label_layerClick(TMainWindowHub& window) {
    if (!PictureLoaded) return;
    const auto* images = window.Form()->findChild<QToolButton*>("SpeedButton23");
    const bool imagePage = !images || images->isChecked();
    // The menus belong to the Layers window, which is shown for them as its buttons show it.
    if (!Form22)
        window.FloatingArea().ShowFloatingWindow(TFloatingWindowKind::Layers, TShowWindow::Show,
                                                 TRestorePosition::Restore);
    if (!Form22) return;
    if (imagePage) Form22->PopupMenu1Popup();
    else Form22->PopupMenu2Popup();
    (imagePage ? Form22->PopupMenu1 : Form22->PopupMenu2)
        ->popup(window.CanvasView().Label_layer->mapToGlobal(QPoint(0, 0)));
}

void TCommandsArea::Image2Click() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(ObjectBitmapFileName(), error)) return;
    PopupMenu_Object->popup(ObjectsArea().Image2->mapToGlobal(QPoint(0, 0)));
}

void TCommandsArea::PopupMenu_ObjectPopup() {
    EditingArea().ApplyPendingLayerResize();
    // The copies show the Object menu's items as they stand now.
    ObjectsArea().Oggetto1Click();
    CanvasView().CloneMenuIntoPopup(PopupMenu_Object, ObjectsArea().Oggetto1);
}

void TCommandsArea::ShowPreviews1Click() {
    ShowProjectPreviews = ShowPreviews1->isChecked();
    ProjectsArea().UpdateProjectTabsStyle();
    // The previews come back with the next composition.
    if (PictureLoaded) CanvasView().RedrawCanvas(true, false);
}
