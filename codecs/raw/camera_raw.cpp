#include "codecs/raw/camera_raw.h"

#include "io/codec_progress.h"
#include "io/codec_routines.h"
#include "io/io_params.h"
#include "platform/streams.h"

void DecodeCameraRawStream(TStream&, TIEBitmap*, TIOParamsVals&, bool, TCodecProgress& progress) { progress.Abort(); }

bool IsCameraRawStream(TStream&) { return false; }

bool ReadRawEmbeddedPreview(TStream&, TIOParamsVals&) { return false; }

void RegisterCameraRawCodec() {
    CodecRoutines().DecodeCameraRawStream = DecodeCameraRawStream;
    CodecRoutines().IsCameraRawStream = IsCameraRawStream;
    CodecRoutines().ReadRawEmbeddedPreview = ReadRawEmbeddedPreview;
}
