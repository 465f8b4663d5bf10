// The lossless transformations of JPEG data with the EXIF thumbnail made anew. They read the
// result back through TImvoraIO, so they live apart from the marker rewriting that every
// JPEG save runs, which then needs no picture component.
#include <exception>
#include <string>

#include "io/codec_progress.h"
#include "io/format_registry.h"
#include "io/ie_streams.h"
#include "io/imvora_io.h"
#include "io/io_params.h"
#include "io/jpeg_codec.h"
#include "io/jpeg_rewrite.h"
#include "platform/geometry.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"

void TransformJpegStream(TStream& source, TStream& dest, TCodecProgress& progress, int32_t transform, bool forceGray,
                         int32_t copyMarkers, const TRect& cropRect, bool rebuildThumbnail) {
    if (!rebuildThumbnail) {
        TransformJpegData(source, dest, progress, transform, forceGray, copyMarkers, cropRect);
        return;
    }
    TMemoryStream transformed;
    TransformJpegData(source, transformed, progress, transform, forceGray, copyMarkers, cropRect);
    if (progress.Aborting()) return;

    // The thumbnail comes from the transformed picture read back at one eighth.
    try {
        TImvoraIO reader;
        reader.Params().JPEG_SCALE = 4;
        transformed.SetPosition(0);
        reader.LoadFromStreamFormat(transformed, ioJPEG);
        if (reader.Aborting()) {
            progress.Abort();
            return;
        }
        TIOParamsVals& params = reader.Params();
        params.SetEXIF_Orientation(1);
        params.RebuildEXIFThumbnail();
        transformed.SetPosition(0);
        TCodecProgress quiet;
        if (!InjectJpegEXIFStream(transformed, dest, params, quiet)) progress.Abort();
    } catch (const std::exception&) {
        // Failures are reported through the abort flag only.
        progress.Abort();
    }
}

bool JpegLosslessTransformFile(const std::string& fileName, int32_t transform, bool forceGray, int32_t copyMarkers,
                               const TRect& cropRect, bool rebuildThumbnail) {
    try {
        TIEWideFileStream file(fileName, fmOpenRead);
        TIEBufferedReadStream input(file, true, 65536);
        TReplacingFileStream output(fileName);
        bool aborted = false;
        TCodecProgress progress;
        progress.AbortFlag = &aborted;
        {
            TIEBufferedWriteStream buffered(output, 65536);
            TransformJpegStream(input, buffered, progress, transform, forceGray, copyMarkers, cropRect,
                                rebuildThumbnail);
            buffered.Flush();
        }
        if (aborted) return false;
        output.Commit();
        return true;
    } catch (const std::exception&) {
        // The file could not be opened, or the new one not written or put in place: the
        // file is as it was.
        return false;
    }
}
