#include "io/wmf_play.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>
#include <libwmf/gd/gd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/shared_library.h"

// libwmf's bitmap device hands its picture to the caller without freeing it and names this
// routine for freeing pictures, but neither libwmf nor its own gd code provides it: without
// it every playback would leave its picture behind. It frees what the device allocates, by
// the layout of libwmf's gd header.
extern "C" void gdImageDestroy(gdImagePtr image) {
    if (image == nullptr) return;
    if (image->pixels != nullptr) {
        for (int y = 0; y < image->sy; ++y) std::free(image->pixels[y]);
        std::free(image->pixels);
    }
    if (image->tpixels != nullptr) {
        if (image->_tpixels != nullptr)
            std::free(image->_tpixels);
        else
            for (int y = 0; y < image->sy; ++y) std::free(image->tpixels[y]);
        std::free(image->tpixels);
    }
    std::free(image->polyInts);
    std::free(image->style);
    if (image->clip != nullptr) {
        std::free(image->clip->list);
        std::free(image->clip);
    }
    std::free(image);
}

namespace {

#define ZT_WMF_FUNCTIONS(X)                                                                                  \
    X(wmf_api_create) X(wmf_api_destroy) X(wmf_mem_open) X(wmf_mem_close) X(wmf_scan) X(wmf_play)           \
    X(wmf_gd_function) X(wmf_gd_image_pixels)

struct TWmfApi {
    ZT_WMF_FUNCTIONS(ZT_LIBRARY_FUNCTION)
    bool Loaded;
    explicit TWmfApi(const TSharedLibrary& library) : Loaded(library.Loaded()) { ZT_WMF_FUNCTIONS(ZT_BIND_FUNCTION) }
};

// libwmf (with libwmflite), opened by the first metafile played.
const TWmfApi& Wmf() {
    static const TSharedLibrary library({ZT_LIBWMF_SONAME});
    static const TWmfApi api(library);
    return api;
}

// The colour libwmf's picture starts with, for the playback that runs on this thread.
thread_local uint32_t tFill = 0xFFFFFF;
thread_local void (*tOriginalBegin)(wmfAPI*) = nullptr;

void DeviceBegin(wmfAPI* api) {
    tOriginalBegin(api);
    // The bitmap device starts white: the picture must start with the caller's colour, or
    // what the records leave undrawn could not be told from white they draw. Until the play
    // ends the device holds its picture in its private data, whose first member it is, and
    // hands it out (gd_image) only at the end.
    wmf_gd_t* device = WMF_GD_GetData(api);
    void* image = device->gd_image;
    if (image == nullptr && device->gd_data != nullptr) image = *static_cast<void**>(device->gd_data);
    if (image == nullptr) return;
    const gdImagePtr gd = static_cast<gdImagePtr>(image);
    if (gd->sx != static_cast<int>(device->width) || gd->sy != static_cast<int>(device->height)) return;
    int* pixels = Wmf().wmf_gd_image_pixels(image);
    std::fill(pixels, pixels + static_cast<size_t>(device->width) * device->height, static_cast<int>(tFill));
}

}  // namespace

void PlayWmfRecords(std::vector<uint8_t>& records, const TWmfFrame* frame, uint32_t* pixels, int width, int height,
                    size_t stride) {
    if (width <= 0 || height <= 0 || !Wmf().Loaded) return;
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = Wmf().wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (Wmf().wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api != nullptr) Wmf().wmf_api_destroy(api);
        return;
    }
    wmfD_Rect bbox{};
    if (Wmf().wmf_mem_open(api, records.data(), static_cast<long>(records.size())) == wmf_E_None &&
        Wmf().wmf_scan(api, 0, &bbox) == wmf_E_None && (frame != nullptr || (bbox.BR.x > bbox.TL.x && bbox.BR.y > bbox.TL.y))) {
        if (frame != nullptr) {
            // The picture's own frame, not the extent of what happens to be drawn in it. What
            // reaches beyond the frame by more than a pen's width widens it: a drawing many
            // times the frame's size would otherwise be drawn at that many times the picture's
            // size, which costs the drawing routines without end.
            const double left = std::min(frame->Left, frame->Right), right = std::max(frame->Left, frame->Right);
            const double top = std::min(frame->Top, frame->Bottom), bottom = std::max(frame->Top, frame->Bottom);
            const double slackX = (right - left) / 50, slackY = (bottom - top) / 50;
            bbox.TL.x = static_cast<float>(bbox.TL.x < left - slackX ? bbox.TL.x : left);
            bbox.BR.x = static_cast<float>(bbox.BR.x > right + slackX ? bbox.BR.x : right);
            bbox.TL.y = static_cast<float>(bbox.TL.y < top - slackY ? bbox.TL.y : top);
            bbox.BR.y = static_cast<float>(bbox.BR.y > bottom + slackY ? bbox.BR.y : bottom);
        }
        wmf_gd_t* device = WMF_GD_GetData(api);
        device->type = wmf_gd_image;
        device->width = static_cast<unsigned>(width);
        device->height = static_cast<unsigned>(height);
        device->bbox = bbox;
        auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
        tOriginalBegin = functions->device_begin;
        tFill = pixels[0] & 0xFFFFFF;
        functions->device_begin = DeviceBegin;
        if (Wmf().wmf_play(api, 0, &bbox) == wmf_E_None && device->gd_image != nullptr) {
            const int* played = Wmf().wmf_gd_image_pixels(device->gd_image);
            for (int y = 0; y < height; ++y) {
                uint32_t* row = pixels + static_cast<size_t>(y) * stride;
                const int* source = played + static_cast<size_t>(y) * width;
                for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | (static_cast<uint32_t>(source[x]) & 0xFFFFFF);
            }
        }
        gdImageDestroy(static_cast<gdImagePtr>(device->gd_image));
        device->gd_image = nullptr;
        Wmf().wmf_mem_close(api);
    }
    Wmf().wmf_api_destroy(api);
}
