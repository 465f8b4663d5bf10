// TImvoraIO's Photoshop loaders and savers.
#include <algorithm>
#include <cstring>

#include "io/codec_routines.h"
#include "imaging/ie_bitmap.h"
#include "io/format_registry.h"
#include "io/ie_layer.h"
#include "io/imvora_io.h"

namespace {

// The transparency of a document's only layer, placed where the layer stands on the canvas;
// canvas outside the layer is transparent.
void TakeLayerAlpha(TIEBitmap& target, TIELayer& layer) {
    TIEBitmap& source = *layer.Bitmap();
    if (!source.HasAlphaChannel() || target.IsEmpty()) return;
    TIEBitmap& from = *source.GetAlphaChannel();
    TIEBitmap& to = *target.GetAlphaChannel();
    const int32_t width = target.Width(), height = target.Height();
    const int64_t x0 = std::max<int64_t>(0, layer.PosX), x1 = std::min<int64_t>(width, int64_t{layer.PosX} + from.Width());
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* d = to.GetScanline(y);
        std::memset(d, 0, static_cast<size_t>(width));
        const int64_t sy = int64_t{y} - layer.PosY;
        if (sy < 0 || sy >= from.Height() || x0 >= x1) continue;
        const uint8_t* s = from.GetScanline(static_cast<int32_t>(sy));
        std::memcpy(d + x0, s + (x0 - layer.PosX), static_cast<size_t>(x1 - x0));
    }
    to.SetFull(false);
}

}  // namespace

void TImvoraIO::ReadPsd(TStream& stream, const std::string& fileName) {
    RunReader(ioPSD, fileName, [&](TCodecProgress& progress, std::unique_ptr<TIEMask>&) {
        // There is no view to take layers, so the merged picture is always what loads here,
        // whatever PSD_LOADLAYERS says; a document's only layer still lends it its
        // transparency.
        TIELayerList layers;
        CodecRoutines().DecodePsdStream(stream, fIEBitmap, *fParams, progress, false, &layers);
        if (layers.size() == 1 && !fParams->GETTHUMBNAIL && !fAborting) TakeLayerAlpha(*fIEBitmap, *layers.front());
    });
}

void TImvoraIO::LoadPsdFromFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { LoadPsdFromFile(fileName); })) return;
    LoadFileWith(fileName, [&](TStream& file) { ReadPsd(file, fileName); });
}

void TImvoraIO::LoadPsdFromStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { LoadPsdFromStream(stream); })) return;
    LoadStreamWith(stream, [&](TStream& source) { ReadPsd(source, std::string()); });
}

void TImvoraIO::WritePsd(TStream& stream) {
    TIELayerList layers;
    TCodecProgress progress = MakeProgress(true);
    CodecRoutines().EncodePsdStream(stream, *fParams, progress, layers, fIEBitmap);
}

void TImvoraIO::SavePsdToFile(const std::string& fileName) {
    if (StartedOnWorker([=, this] { SavePsdToFile(fileName); })) return;
    SaveFileWith(fileName, ioPSD, [&](TStream& file) { WritePsd(file); });
}

void TImvoraIO::SavePsdToStream(TStream& stream) {
    if (StartedOnWorker([&stream, this] { SavePsdToStream(stream); })) return;
    SaveStreamWith(stream, ioPSD, [&](TStream& target) { WritePsd(target); });
}
