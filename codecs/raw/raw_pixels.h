// Headerless pixel data read into a picture that the caller has already sized and typed.
// BMPRAW_HEADERSIZE bytes are skipped; rows are stored BMPRAW_ROWALIGN bits aligned;
// BMPRAW_PLANES 1 stores colour pictures channel after channel; BMPRAW_CHANNELORDER 0 says
// colour data is red first (1: blue first, as the picture holds it). Data that ends before
// the picture does sets the abort flag and keeps the rows read.
#pragma once

class TStream;
class TIEBitmap;
class TIOParamsVals;
struct TCodecProgress;

void DecodeRawPixelStream(TStream& stream, TIEBitmap* bitmap, TIOParamsVals& params, TCodecProgress& progress);

void RegisterRawPixelCodec();
