// Lossless rotation, mirroring and cropping of a JPEG picture on its DCT coefficients:
// whole 8 x 8 blocks are moved and, where the picture is mirrored, the odd frequencies of
// the mirrored direction change sign; the transposing turns swap the sampling factors and
// transpose the quantization tables. Nothing is decoded, so nothing is lost.
//
// Mirroring moves the right or bottom edge to the left or top, where a partial edge block
// would show its padding: those edges are trimmed to whole MCUs first.
#pragma once

#include <cstdint>

struct jpeg_decompress_struct;
struct jpeg_compress_struct;
struct jvirt_barray_control;
struct TRect;

// The transformation codes of the rewriting routines.
enum : int32_t {
    jxNone = 0,
    jxCrop = 1,        // to a rectangle
    jxFlipH = 2,       // mirror left to right
    jxFlipV = 3,       // mirror top to bottom
    jxTranspose = 4,   // across the top-left to bottom-right diagonal
    jxTransverse = 5,  // across the other diagonal
    jxRotate90 = 6,    // quarter turn clockwise
    jxRotate180 = 7,
    jxRotate270 = 8,   // three quarter turns clockwise
};

// What a transformation does to one picture: worked out from the header before the
// coefficients are read.
struct TJpegTransformPlan {
    int32_t Transform = jxNone;
    bool Transposed = false;
    bool MirrorX = false;
    bool MirrorY = false;
    bool ForceGray = false;
    // The MCU of the output in source pixels: 8 for a one-component output, whose MCU is
    // one block, else the source's (8 times its largest sampling factor).
    int32_t UnitWidth = 8, UnitHeight = 8;
    // The source region used, in pixels: origin (a multiple of the unit) and size
    // (trimmed to whole units in a mirrored direction).
    int32_t SourceX = 0, SourceY = 0, SourceWidth = 0, SourceHeight = 0;
    int32_t OutputWidth = 0, OutputHeight = 0;
};

// Plans the transformation for a decompression record whose header was read. cropRect
// (inclusive pixel coordinates) is used by jxCrop only; with forceGray a YCbCr picture
// keeps only its luminance. An unknown code, a crop outside the picture and a forced gray
// of a picture that is neither YCbCr nor gray fail through the record's error manager.
TJpegTransformPlan PlanJpegTransform(jpeg_decompress_struct& source, int32_t transform, bool forceGray,
                                     const TRect& cropRect);

// Sets the output size, the sampling factors, the colour space and the quantization tables
// of a compression record that holds the source's critical parameters.
void AdjustJpegTransformOutput(jpeg_compress_struct& dest, const TJpegTransformPlan& plan);

// The output coefficient arrays (from the compression record's memory) filled from the
// source's arrays as the plan says.
jvirt_barray_control** TransformJpegCoefficients(jpeg_decompress_struct& source, jvirt_barray_control** sourceCoefs,
                                                 jpeg_compress_struct& dest, const TJpegTransformPlan& plan);
