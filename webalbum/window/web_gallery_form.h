// The web album builder's window: it carries the wizard, gives it the albums folder and the
// work folder, and remembers the folder of the last project opened.
#pragma once

#include "shell/dialog_factory.h"

class TWebGalleryFrame;

class TWebGalleryForm : public TCallbackDialog {
    Q_OBJECT
public:
    explicit TWebGalleryForm(QWidget* parent = nullptr);
    TWebGalleryFrame* WebGalleryFrame1;

    void FormCreate();
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Installs the window's creator in the main window's dialog factory.
void InstallWebGalleryForm();
