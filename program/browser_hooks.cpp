#include <memory>

#include "browser/window/pixovane.h"
#include "editing/window/picture_files_popup.h"
#include "program/program_start.h"
#include "shell/services/app_paths.h"

namespace {

// The "Browse Pictures" pop-up's browser: a thumbnail browser over one folder, set up as the
// pop-up's form has it. Gradient files have no picture, so their thumbs carry their names.
class TPopupPixovane : public TPopupPictureBrowser {
public:
    explicit TPopupPixovane(QWidget* parent) : fView(new TPixovane(parent)) {
        fView->SetEnable_MoveThumbs(false);
        fView->SetBrowsingOrientation(pvo_vert);
        fView->SetBackgroundColor(clWhite);
        fView->SetMultiSelect(false);
        fView->SetThumbsFrameColor(15328436);
        fView->SetThumbsFrameSelectedColor(2631935);
        fView->SetThumbsFrameSize(4);
        fView->SetThumbsSpacing(3);
        fView->SetResampleMethod(rfNone);
        fView->SetDisplayMethod(rfFastLinear);
        fView->SetDBLocation(TempRootDir);
        fView->SetDBTableName("Zv4_brushes_textures");
        fView->OnThumbClicked = [this](TThumbEx*) {
            if (OnPictureClicked) OnPictureClicked();
        };
        fView->OnInitialized = [this](TPixovane*) {
            if (OnInitialized) OnInitialized();
        };
    }
    ~TPopupPixovane() override {
        if (!fView) return;
        fView->OnThumbClicked = nullptr;
        fView->OnInitialized = nullptr;
        fView->StopLoading();
    }
    QWidget* Widget() override { return fView; }
    void Browse(const std::string& folder, const std::string& filter, int thumbSize, uint8_t kind) override {
        fView->ClearThumbs(true);
        fView->SetShowCaptions(kind == 4);
        fView->SetThumbCaption_Settings(cap_ShowFileName);
        fView->SetBuffer_ThumbSize(thumbSize);
        fView->SetThumbSize(thumbSize);
        fView->SetFilter(filter);
        fView->BrowseFolder(folder);
    }
    std::string CurrentFile() const override {
        const TThumbEx* thumb = fView ? fView->GetThumb(fView->CurrentIndex()) : nullptr;
        return thumb ? thumb->FileName : std::string();
    }
    int CurrentIndex() const override { return fView ? fView->CurrentIndex() : -1; }

private:
    QPointer<TPixovane> fView;
};

}  // namespace

void InstallBrowserHooks() {
    PictureFilesBrowserMaker = [](QWidget* parent) -> std::unique_ptr<TPopupPictureBrowser> {
        return std::make_unique<TPopupPixovane>(parent);
    };
}
