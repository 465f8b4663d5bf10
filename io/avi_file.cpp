/*
 * Opens the first video stream of an AVI file and delivers single frames by number as 24-bit
 * bitmaps. Open builds demuxer and decoder in a TState, which cleans up after itself when a step
 * fails, and hands it to the object once complete. LoadFrame then seeks, decodes and converts with
 * that same state, so calls on one object must not overlap. The libraries are reached through a
 * function table bound on first use, and Open checks that it loaded before anything else calls
 * through it.
 */
#include "io/avi_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <filesystem>
#include <vector>

#include "imaging/ie_bitmap.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/shared_library.h"

namespace {

// The one list of library functions, expanded twice in TAvApi: for its members and for binding
// them. A function called through Av() has to be named here.
#define ZT_AV_FUNCTIONS(X)                                                                                   \
    X(av_log_set_level) X(av_find_input_format) X(av_dict_set) X(av_dict_free) X(avformat_open_input)        \
    X(avformat_close_input) X(av_read_frame) X(av_seek_frame) X(avcodec_find_decoder) X(avcodec_alloc_context3) \
    X(avcodec_free_context) X(avcodec_parameters_to_context) X(avcodec_open2) X(avcodec_flush_buffers)       \
    X(avcodec_send_packet) X(avcodec_receive_frame) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)  \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(sws_getContext) X(sws_scale) X(sws_freeContext)

struct TAvApi {
    ZT_AV_FUNCTIONS(ZT_LIBRARY_FUNCTION)
    bool Loaded;
    explicit TAvApi(const TSharedLibrary& library) : Loaded(library.Loaded()) { ZT_AV_FUNCTIONS(ZT_BIND_FUNCTION) }
};

// libavformat (with the libavcodec and libavutil it loads) and libswscale, opened by the
// first video file.
const TAvApi& Av() {
    // Built once, on the first call, even when threads race for it; the library comes first
    // because the table is bound from it.
    static const TSharedLibrary library({ZT_LIBAVFORMAT_SONAME, ZT_LIBSWSCALE_SONAME});
    static const TAvApi api(library);
    return api;
}

}  // namespace

int32_t AviFrameDelay(uint32_t rate, uint32_t scale) {
    if (rate == 0 || scale == 0) return -1;
    const long double perSecond = static_cast<long double>(rate) / static_cast<long double>(scale);
    // A rate of 30000 and a scale of 1001 give 33.37 ms, returned as 33. Very slow rates stop at
    // the largest int32_t.
    return ClampedTrunc(1.0L / perSecond * 1000.0L, 0, std::numeric_limits<int32_t>::max());
}

struct TIEAviFile::TState {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int32_t bitCount = 24;

    // Each of these calls accepts a pointer that is still null, so a half-built state can be
    // dropped at any early return of Open.
    ~TState() {
        Av().av_frame_free(&frame);
        Av().av_packet_free(&packet);
        Av().avcodec_free_context(&decoder);
        Av().avformat_close_input(&format);
    }
};

TIEAviFile::TIEAviFile(std::unique_ptr<TState> state) : fState(std::move(state)) {}
// Defined here because the unique_ptr can delete TState only where the type is complete.
TIEAviFile::~TIEAviFile() = default;

namespace {

// The depth of the frames as the video stores them; compressed video decodes to 24 bits.
int32_t StoredBitCount(const AVCodecParameters& codec) {
    // A depth outside this list, such as 0 for one the header does not give, counts as 24.
    switch (codec.bits_per_coded_sample) {
    case 1: case 4: case 8: case 15: case 16: case 24: case 32: return codec.bits_per_coded_sample;
    default: return 24;
    }
}

}  // namespace

std::unique_ptr<TIEAviFile> TIEAviFile::Open(const std::string& fileName) {
    // Only regular files: a device or a pipe would never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) return nullptr;
    // Must come before the first TState exists, since its destructor calls the library too.
    if (!Av().Loaded) return nullptr;
    // The libraries' own notes (a pixel format they call deprecated, say) are not for the
    // user: failures come back through our results.
    Av().av_log_set_level(AV_LOG_FATAL);
    const AVInputFormat* avi = Av().av_find_input_format("avi");
    if (avi == nullptr) return nullptr;
    auto state = std::make_unique<TState>();
    AVDictionary* options = nullptr;
    // Whatever the file holds, only the AVI demuxer reads it, and only from the file itself.
    Av().av_dict_set(&options, "format_whitelist", "avi", 0);
    Av().av_dict_set(&options, "protocol_whitelist", "file", 0);
    // On failure this call frees the context and nulls the pointer. It leaves the options it did
    // not use in the dictionary, which is therefore freed either way.
    const int opened = Av().avformat_open_input(&state->format, fileName.c_str(), avi, &options);
    Av().av_dict_free(&options);
    if (opened < 0) return nullptr;
    for (unsigned i = 0; i < state->format->nb_streams; ++i) {
        if (state->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            state->streamIndex = static_cast<int>(i);
            break;
        }
    }
    if (state->streamIndex < 0) return nullptr;
    AVStream* stream = state->format->streams[state->streamIndex];
    const AVCodec* codec = Av().avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    state->decoder = Av().avcodec_alloc_context3(codec);
    if (state->decoder == nullptr || Av().avcodec_parameters_to_context(state->decoder, stream->codecpar) < 0) return nullptr;
    // Has to be set before the decoder is opened. With one thread there is no frame threading,
    // which would hold back further frames.
    state->decoder->thread_count = 1;
    if (Av().avcodec_open2(state->decoder, codec, nullptr) < 0) return nullptr;
    state->packet = Av().av_packet_alloc();
    state->frame = Av().av_frame_alloc();
    if (state->packet == nullptr || state->frame == nullptr) return nullptr;
    state->bitCount = StoredBitCount(*stream->codecpar);

    std::unique_ptr<TIEAviFile> file(new TIEAviFile(std::move(state)));
    // The stream's rate and scale are its time base turned over (frames count in its units).
    file->fRate = stream->time_base.den > 0 ? static_cast<uint32_t>(stream->time_base.den) : 0;
    // A time base of 1001/30000 gives rate 30000 and scale 1001. A part that is not positive
    // becomes 0, for which AviFrameDelay answers -1.
    file->fScale = stream->time_base.num > 0 ? static_cast<uint32_t>(stream->time_base.num) : 0;
    // The count is 0 when the header gives none, and LoadFrame then refuses every index.
    file->fFrameCount = static_cast<int32_t>(std::clamp<int64_t>(stream->nb_frames, 0, INT32_MAX));
    return file;
}

bool TIEAviFile::LoadFrame(int32_t index, TIEBitmap& target, int32_t& bitCount) {
    TState& s = *fState;
    if (index < 0 || index >= fFrameCount) return false;
    // Back to the key frame at or before the wanted one, then decode forward to it.
    if (Av().av_seek_frame(s.format, s.streamIndex, index, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // Drops the frames and references of the old position, and ends the draining state an earlier
    // call may have left, in which the decoder takes no more packets.
    Av().avcodec_flush_buffers(s.decoder);
    bool found = false, draining = false;
    // Takes out finished frames first and feeds a packet only when the decoder asks for one. For
    // frame 7 with a key frame at 5, frames 5 and 6 are decoded and dropped, and 7 ends the loop.
    while (!found) {
        int received = Av().avcodec_receive_frame(s.decoder, s.frame);
        if (received == 0) {
            // Timestamps count in frames here, so they compare directly with index. A frame with
            // no timestamp at all has a hugely negative one and is skipped.
            const int64_t pts = s.frame->best_effort_timestamp != AV_NOPTS_VALUE ? s.frame->best_effort_timestamp
                                                                                 : s.frame->pts;
            if (pts == index) found = true;
            else if (pts > index) return false;  // the frame is not in the file (a dropped frame)
            if (!found) Av().av_frame_unref(s.frame);
            continue;
        }
        if (received == AVERROR_EOF) return false;
        // EAGAIN alone means that the decoder needs more input; other codes are real failures.
        if (received != AVERROR(EAGAIN)) return false;
        // No input is left to give at this point, so going on could loop forever.
        if (draining) return false;
        const int read = Av().av_read_frame(s.format, s.packet);
        if (read < 0) {
            draining = true;
            // The null packet makes the decoder release the frames it still holds; the loop then
            // runs until the wanted one or AVERROR_EOF. A read error is handled like the end of
            // the file.
            Av().avcodec_send_packet(s.decoder, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.streamIndex) {
            const int sent = Av().avcodec_send_packet(s.decoder, s.packet);
            // The decoder holds its own reference to the data, so the packet can be emptied before
            // the result is looked at.
            Av().av_packet_unref(s.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
        } else {
            Av().av_packet_unref(s.packet);
        }
    }

    AVFrame& frame = *s.frame;
    const int width = frame.width, height = frame.height;
    bool done = false;
    // The size comes from the decoded frame, so it is checked before memory is reserved for it.
    if (width > 0 && height > 0 && IEPictureSizeAcceptable({width, height, 24, 1}, -1, 0)) {
        SwsContext* convert = Av().sws_getContext(width, height, static_cast<AVPixelFormat>(frame.format), width, height,
                                             AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (convert != nullptr) {
            const int rowBytes = width * 3;
            // Conversion goes into a buffer of its own, and the target is allocated only after all
            // rows came out, so a failed conversion does not touch it. Rows are packed: 5 pixels
            // take 15 bytes, without padding.
            std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
            uint8_t* planes[4] = {rows.data(), nullptr, nullptr, nullptr};
            int strides[4] = {rowBytes, 0, 0, 0};
            if (Av().sws_scale(convert, frame.data, frame.linesize, 0, height, planes, strides) == height &&
                target.Allocate(width, height, ie24RGB)) {
                for (int y = 0; y < height; ++y)
                    std::memcpy(target.GetScanline(y), rows.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
                // The depth in the file, not that of the target: 8-bit video fills a 24-bit bitmap
                // and reports 8.
                bitCount = s.bitCount;
                done = true;
            }
            Av().sws_freeContext(convert);
        }
    }
    // Gives back the picture's buffers whether or not it was converted; the empty frame stays for
    // the next call.
    Av().av_frame_unref(s.frame);
    return done;
}

void AVIFileExit() {
    // libavformat and libavcodec keep nothing that needs releasing at the end of the process.
}
