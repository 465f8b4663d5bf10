#include "webalbum/window/web_gallery_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shell/screen_adjust_forms.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/services/utility_routines.h"
#include "webalbum/album_pages.h"
#include "webalbum/window/web_gallery_frame.h"

TWebGalleryForm::TWebGalleryForm(QWidget* parent)
    : TCallbackDialog("TWebGalleryForm", TDialogCallbacks::CloseAndShow, parent) {
    setObjectName("WebGalleryForm");
    setWindowTitle("Zarvo Web Album Builder v. 1.6");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    WebGalleryFrame1 = new TWebGalleryFrame(this);
    layout->addWidget(WebGalleryFrame1);
    // Enter in a field ends the typing there; no button of the window is the default one.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
    resize(664, 557);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

void TWebGalleryForm::FormCreate() {
    TWebGalleryFrame& frame = *WebGalleryFrame1;
    frame.Wizard.TempFolder = AddTrailingBackslash(WorkDir);
    // The grid's first column takes half of the grid's width as it is laid out in the window.
    frame.StringGrid1->SetDefaultColumnWidth(std::max(60, 664 * 3 / 5 / 2 - 14));
    std::string lastProjectDir;
    RegReadString("WebGalleryForm", "LastProjectDir", "", lastProjectDir);
    frame.ProjectDir = lastProjectDir;
    frame.SetAlbumsRoot(WebAlbumsFolder());
    frame.ProductText = kWebProductText;
    frame.MakerAddress = kWebMakerAddress;
    ApplyInterfaceColor(this);
}

void TWebGalleryForm::FormClose() {
    const std::string& opened = WebGalleryFrame1->OpenedProject;
    if (!opened.empty()) {
        const size_t slash = opened.rfind('/');
        RegWriteString("WebGalleryForm", "LastProjectDir", slash == std::string::npos ? "" : opened.substr(0, slash + 1));
    }
}

void TWebGalleryForm::closeEvent(QCloseEvent* event) {
    // A window that is writing an album stops it first; the run ends and the window closes.
    if (WebGalleryFrame1->Building) {
        WebGalleryFrame1->AbortRequest = true;
        event->ignore();
        return;
    }
    FormClose();
    TCallbackDialog::closeEvent(event);
}

void InstallWebGalleryForm() {
    SetDialogCreator("TWebGalleryForm", [](QWidget* parent) -> TCallbackDialog* { return new TWebGalleryForm(parent); });
}
