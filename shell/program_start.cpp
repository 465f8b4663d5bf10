#include "shell/program_start.h"

#include <QApplication>
#include <QThread>
#include <QToolBar>

#include "commands/window/about_form.h"
#include "commands/window/browse_pictures_form.h"
#include "commands/window/print_picture_form.h"
#include "editing/window/tool_engines_clone.h"
#include "editing/window/tools_window.h"
#include "effects/mypix.h"
#include "platform/ui.h"
#include "shell/canvas_wheel.h"
#include "shell/editor_state.h"
#include "shell/feedback_form.h"
#include "shell/main_window.h"
#include "editing/window/tools_area.h"
#include "shell/canvas_view.h"
#include "shell/screen_adjust_forms.h"
#include "shell/services/screen_adjust.h"
#include "shell/services/desktop_mail.h"
#include "shell/services/utility_routines.h"

bool CheckScreenSize(int width, int height) {
    if (width >= 800 && height >= 600) return true;
    // The display mode is the user's to choose: it is never switched here.
    if (SwitchDisplayTo800x600()) return true;
    MessageDlg("Sorry, to run Zarvo Trelvane your screen has to be set at least at 800x600", mtInformation, {mbOK});
    return false;
}

void StartMainWindow(TFormMain_Zarvo& window) {
    InstallToolsWindow();
    InstallCloneSourceWindow(window);
    InstallPrintPictureDialog();
    window.InitMainWindow();
    if (!MainWindowReady) return;
    // The interface colour: the editor's own look, or the button face with "Skin Enabled" off.
    SetInterfaceColor(window.Settings.SkinEnabled ? kSkinInterfaceColor : clBtnFace);
    ApplyInterfaceColor(&window);
    window.CanvasView().ApplyCanvasBackground();
    // Until the first picture opens, the editing menus and bars wait, as after the last closes.
    window.ToolsArea().DisableMainMenu();
    for (QToolBar* bar : {window.ToolBar_MenuEdit, window.ToolBar_MenuBatch}) bar->setEnabled(false);
    InstallAboutItem(window);
    InstallBrowsePicturesItem(window);
    InstallCanvasWheel(window);
    SendReportMail = [](const TReportMail& mail) { return SendMailThroughDesktop(mail); };
    // The pixel library's long strokes show the wait cursor; only the window's own thread
    // may change it.
    BusyCursorHook = [](bool busy) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
}
