// The Options menu: the style of the save dialog, the shade of the canvas margins and
// whether the RAW import keeps its last settings.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "platform/ini_file.h"
#include "shell/window_hub.h"
#include "shell/canvas_view.h"
#include "shell/options_area.h"
#include "shell/output_area.h"
#include "shell/services/app_paths.h"
#include "shell/services/screen_adjust.h"

namespace {

// Options1Click and menu_RAWKeepLastSettings1Click both use this section and key, so the check
// shown when the menu opens is the value that the click stored.
constexpr char kRawSection[] = "RawImport_General";
constexpr char kKeepSettings[] = "Keep_Settings";

// The menu of the menu bar with that title, made before Help when it is not there yet.
QMenu* OptionsMenu(QMenuBar* bar) {
    // Help stays null when the bar has no such menu, and insertMenu with a null position appends
    // at the end. The loop only remembers Help and goes on, so an Options menu standing after it
    // is still found.
    QAction* help = nullptr;
    for (QAction* a : bar->actions()) {
        if (!a->menu()) continue;
        if (a->menu()->title() == "&Options") return a->menu();
        if (a->menu()->title() == "&Help") help = a;
    }
    auto* menu = new QMenu("&Options", bar);
    menu->setObjectName("Options1");
    bar->insertMenu(help, menu);
    return menu;
}

// An action group is exclusive unless told otherwise, so a user's click on one item unchecks the
// others of the same group.
QAction* RadioItem(QMenu* menu, QActionGroup* group, const char* caption, const char* name) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(true);
    group->addAction(a);
    return a;
}

}  // namespace

// Runs before any other method here, since they use the action pointers without a null check.
void TOptionsArea::InitOptionsMenu() {
    QMenu* options = OptionsMenu(Hub().Form()->menuBar());
    QMenu* style = options->addMenu("Save Dialog Style");
    auto* styles = new QActionGroup(Hub().Form());
    WindowsStyle1 = RadioItem(style, styles, "Desktop Style", "WindowsStyle1");
    ZarvoStyle1 = RadioItem(style, styles, "Zarvo Style", "ZarvoStyle1");
    for (QAction* a : {WindowsStyle1, ZarvoStyle1}) Hub().ConnectItem(a, &TOptionsArea::WindowsStyle1Click);
    QMenu* shade = options->addMenu("Canvas Background");
    auto* shades = new QActionGroup(Hub().Form());
    Bright1 = RadioItem(shade, shades, "Bright", "Bright1");
    MediumBright1 = RadioItem(shade, shades, "Medium Bright", "MediumBright1");
    Dark1 = RadioItem(shade, shades, "Dark", "Dark1");
    Hub().ConnectItem(Bright1, &TOptionsArea::Bright1Click);
    Hub().ConnectItem(MediumBright1, &TOptionsArea::MediumBright1Click);
    Hub().ConnectItem(Dark1, &TOptionsArea::Dark1Click);
    options->addSeparator();
    menu_RAWKeepLastSettings1 = options->addAction("RAW - Keep Last Settings");
    menu_RAWKeepLastSettings1->setObjectName("menu_RAWKeepLastSettings1");
    menu_RAWKeepLastSettings1->setCheckable(true);
    Hub().ConnectItem(menu_RAWKeepLastSettings1, &TOptionsArea::menu_RAWKeepLastSettings1Click);
    // No item is checked during setup: the checks are brought up to date each time the menu is
    // about to open, so values changed elsewhere show as well.
    QObject::connect(options, &QMenu::aboutToShow, Hub().Form(),
                     std::bind_front(&TOptionsArea::Options1Click, &OptionsArea()));
}

// Each check is worked out from the stored value alone: SkinColorMode 1 checks Medium Bright and
// unchecks the other two, and a value outside 0 to 2 leaves all three unchecked. setChecked does
// not emit triggered.
void TOptionsArea::ShowOptionChecks() {
    WindowsStyle1->setChecked(OutputArea().SaveDialogStyle == 0);
    ZarvoStyle1->setChecked(OutputArea().SaveDialogStyle == 1);
    Bright1->setChecked(SkinColorMode == 0);
    MediumBright1->setChecked(SkinColorMode == 1);
    Dark1->setChecked(SkinColorMode == 2);
}

void TOptionsArea::Options1Click() {
    menu_RAWKeepLastSettings1->setChecked(IniFile && IniFile->ReadBool(kRawSection, kKeepSettings, false));
    ShowOptionChecks();
}

void TOptionsArea::menu_RAWKeepLastSettings1Click() {
    if (!IniFile) return;
    // The stored value is toggled and the check follows at once, so two clicks in a row
    // store two different values.
    const bool keep = !IniFile->ReadBool(kRawSection, kKeepSettings, false);
    IniFile->WriteBool(kRawSection, kKeepSettings, keep);
    IniFile->UpdateFile();
    menu_RAWKeepLastSettings1->setChecked(keep);
}

void TOptionsArea::WindowsStyle1Click() {
    // One handler for both items: the clicked one says which.
    auto* item = qobject_cast<QAction*>(Hub().Sender());
    // Without a sending action, as in a direct call, the style stays as it was.
    if (!item) return;
    OutputArea().SaveDialogStyle = item == ZarvoStyle1 ? 1 : 0;
    item->setChecked(true);
}

void TOptionsArea::Bright1Click() { SetCanvasShade(0); }
void TOptionsArea::MediumBright1Click() { SetCanvasShade(1); }
void TOptionsArea::Dark1Click() { SetCanvasShade(2); }

// The mode is stored first because ApplyCanvasBackground takes no argument and reads SkinColorMode
// to choose the colour. It ignores modes outside 0 to 2, so callers pass only those. A loaded
// picture is redrawn there too.
void TOptionsArea::SetCanvasShade(int32_t mode) {
    SkinColorMode = mode;
    CanvasView().ApplyCanvasBackground();
    ShowOptionChecks();
}
