// AVI frames and downloads of TImvoraIO.
#include <exception>

#include "imaging/ie_bitmap.h"
#include "io/avi_file.h"
#include "io/download_stream.h"
#include "io/format_registry.h"
#include "io/imvora_io.h"
#include "io/io_startup.h"
#include "io/url_download.h"
#include "platform/streams.h"

void TImvoraIO::LoadAviFrameFile(const std::string& fileName) {
    OpenAVIFile(fileName);
    // A file that is no video keeps its failure (and the target its picture).
    if (fAborting)
        DoFinishWork();
    else
        LoadFrameFromAVI(fParams->IMAGEINDEX());
    CloseAVIFile();
    fParams->FILENAME = fileName;
    fParams->FILETYPE = ioAVI;
}

void TImvoraIO::InstallMediaLoaders() {
    sLoadFromURL = [](TImvoraIO& io, const std::string& url) { io.LoadFromURL(url); };
    sLoadAviFrameFile = [](TImvoraIO& io, const std::string& fileName) { io.LoadAviFrameFile(fileName); };
    sLoadMetafile = [](TImvoraIO& io, const std::string& fileName) { io.LoadMetafileFromFile(fileName, -1, true, -1); };
}

int32_t TImvoraIO::OpenAVIFile(const std::string& fileName) {
    fAborting = false;
    CloseAVIFile();
    fParams->AVI_FRAMECOUNT = 0;
    fParams->FILENAME = fileName;
    fParams->FILETYPE = ioUnknown;
    AviFileInitialised = true;
    fAvi = std::unique_ptr<TIEAviFile, TIEAviFileDeleter>(TIEAviFile::Open(fileName).release(),
                                                          TIEAviFileDeleter{[](TIEAviFile* file) { delete file; }});
    if (!fAvi) {
        fAborting = true;
        return 0;
    }
    fParams->AVI_FRAMECOUNT = fAvi->FrameCount();
    fParams->AVI_FRAMEDELAYTIME = 0;
    return fAvi->FrameCount();
}

void TImvoraIO::LoadFrameFromAVI(int32_t frameIndex) {
    if (StartedOnWorker([=, this] { LoadFrameFromAVI(frameIndex); })) return;
    fAborting = false;
    if (fIEBitmap == nullptr || !fAvi) {
        DoFinishWork();
        return;
    }
    fParams->AVI_FRAMECOUNT = fAvi->FrameCount();
    const int32_t delay = AviFrameDelay(fAvi->Rate(), fAvi->Scale());
    int32_t bitCount = 0;
    // A video without a speed, an index outside it or a frame that cannot be decoded loads
    // nothing, and the caller learns it: the target keeps its picture.
    if (delay < 0 || !fAvi->LoadFrame(frameIndex, *fIEBitmap, bitCount)) {
        fAborting = true;
        DoFinishWork();
        return;
    }
    fParams->AVI_FRAMEDELAYTIME = delay;
    struct TDepth {
        int32_t bitCount, bitsPerSample, samplesPerPixel;
    };
    constexpr TDepth kDepths[] = {{1, 1, 1}, {4, 4, 1}, {8, 8, 1}, {15, 5, 3}, {16, 8, 3}, {24, 8, 3}, {32, 8, 3}};
    for (const TDepth& d : kDepths) {
        if (d.bitCount == bitCount) {
            fParams->BITSPERSAMPLE = d.bitsPerSample;
            fParams->SAMPLESPERPIXEL = d.samplesPerPixel;
        }
    }
    fParams->SetDpiX(DefaultDpiX);
    fParams->SetDpiY(DefaultDpiY);
    fParams->WIDTH = fParams->ORIGINALWIDTH = fIEBitmap->Width();
    fParams->HEIGHT = fParams->ORIGINALHEIGHT = fIEBitmap->Height();
    fParams->COLORMAP.clear();
    UpdateTarget();
    DoFinishWork();
}

void TImvoraIO::CloseAVIFile() { fAvi.reset(); }

void TImvoraIO::LoadFromURL(const std::string& url) {
    if (StartedOnWorker([=, this] { LoadFromURL(url); })) return;
    // A failure of the operation before must not stop this download at its first block.
    SetAborting(false);
    TIEDownloadStream data;
    std::string formatHint;
    // A download that was stopped is not a picture, even when its first part would read as one.
    if (!DownloadURL(url, data, ProxyAddress, formatHint, &fAborting, this, ProgressMethod, ProxyUser,
                     ProxyPassword) ||
        Aborting()) {
        SetAborting(true);
        DoFinishWork();
        return;
    }
    data.SetPosition(0);
    LoadFromStream(data);
}
