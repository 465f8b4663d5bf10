// Acquisition, the parameter dialog and the view formats of TImvoraIO.
#include "imaging/ie_bitmap.h"
#include "io/acquire_source.h"
#include "io/ie_wia.h"
#include "io/imvora_io.h"
#include "io/imvora_io_dialogs.h"

namespace {

TIEAcquireSource* gAcquireSource = nullptr;
TIEPreviewsDialog gPreviewsDialog;

}  // namespace

TIEAcquireSource* AcquireSource() { return gAcquireSource; }
void SetAcquireSource(TIEAcquireSource* source) { gAcquireSource = source; }

void SetPreviewsDialog(TIEPreviewsDialog dialog) { gPreviewsDialog = std::move(dialog); }

bool TImvoraIO::Acquire(uint8_t api) {
    if (AcquireDone != 0) return true;
    if (StartedOnWorker([=, this] { Acquire(api); })) return true;
    fAborting = false;
    bool result = false;
    TCodecProgress progress = MakeProgress(true);
    if (!PrepareTargetBitmap()) {
        DoFinishWork();
        return false;
    }
    if (api == 1) {
        TIEWia& wia = GetWIAParams();
        wia.ReceivingBitmap = fIEBitmap;
        result = wia.Transfer(nullptr, false);
    } else if (api == 0 && gAcquireSource != nullptr) {
        result = gAcquireSource->Acquire(api, *this, progress);
    }
    UpdateTarget();
    DoFinishWork();
    return result;
}

bool TImvoraIO::SelectAcquireSource(uint8_t api) {
    if (api == 1) return GetWIAParams().SelectDevice();
    if (api != 0 || gAcquireSource == nullptr) return false;
    return gAcquireSource->SelectSource(api);
}

TIEWia& TImvoraIO::GetWIAParams() {
    if (!fWiaParams) {
        fWiaParams = std::make_unique<TIEWia>(this);
        fWiaParams->OnProgress = [this](int32_t percent) { return WiaProgress(percent); };
    }
    return *fWiaParams;
}

void TImvoraIO::DoAcquireBitmap(TIEBitmap* bitmap, bool& handled) {
    if (OnAcquireBitmap) OnAcquireBitmap(this, bitmap, handled);
}

void TImvoraIO::HandleAcquiredBitmap(TIEBitmap* bitmap, TIOParamsVals*& params) {
    if (!PrepareTargetBitmap()) return;
    bool handled = false;
    DoAcquireBitmap(bitmap, handled);
    if (handled) return;
    params = fParams.get();
    // The scanner layer drops the page after this call: where it can, the target takes the
    // page's memory instead of a copy of it.
    fIEBitmap->AssignTaking(*bitmap);
    if (fAutoAdjustDPI) AdjustDpi();
    UpdateTarget();
}

bool TImvoraIO::WiaProgress(int32_t percent) {
    if (ProgressMethod) ProgressMethod(this, percent);
    return !fAborting;
}

bool TImvoraIO::DoPreviews(uint16_t pages) {
    if (OnDoPreviews) {
        bool handled = false;
        OnDoPreviews(this, handled);
        if (handled) return true;
    }
    if (!PrepareTargetBitmap()) return false;
    const TIEPixelKind kind = fIEBitmap->PixelFormat();
    if (kind != ie24RGB && kind != ie1g) fIEBitmap->ConvertToPixelFormat(ie24RGB);
    // Without the dialog library (a program without windows) there is nobody to ask.
    const bool result = gPreviewsDialog ? gPreviewsDialog(*this, pages) : false;
    UpdateTarget();
    return result;
}

void TImvoraIO::LoadViewFileFormat(const std::string& fileName, int32_t fileType) {
    if (StartedOnWorker([=, this] { LoadViewFileFormat(fileName, fileType); })) return;
    // Vector objects and layers belong to the image library's views, which this program does
    // not have: nothing can be read, and the caller learns it.
    fAborting = true;
    fParams->FILETYPE = fileType;
}

void TImvoraIO::LoadViewStreamFormat(TStream& stream, int32_t fileType) {
    if (StartedOnWorker([&stream, fileType, this] { LoadViewStreamFormat(stream, fileType); })) return;
    fAborting = true;
    fParams->FILETYPE = fileType;
}
