/* The interface between the editor's filter host and a filter plug-in: one C header that
 * host and plug-ins include. The fields keep the order and the widths of the filter plug-in
 * interface the plug-ins are written to (its version 5.0 record, 452 bytes in a 32-bit
 * Windows build); here pointers are native, and every field that is 32 bits wide there stays
 * 32 bits wide here.
 *
 * A plug-in for this host is a Linux shared library with the extension ".8bf" (any case). It
 * describes itself in an ELF section named "PIPL" that holds one or more property lists one
 * after another (each begins at a multiple of 4 bytes from the section start), laid out as:
 *   word (skipped), int32 version, int32 count, then count properties of
 *   int32 vendor, int32 key, int32 id, int32 length, length bytes of data padded to 4;
 * little-endian, four-character codes stored as numbers whose high byte is the first
 * character. The "wx86" property names the exported entry point, a FPEntryProc.
 *
 * Callbacks are plain C functions of the host; they serve the one run in progress. */
#ifndef ZT_FILTER_PLUGIN_ABI_H
#define ZT_FILTER_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t FPErr;
typedef uint8_t FPBoolean;
typedef int32_t FPFixed; /* 16.16 */
typedef struct FPHandleRec* FPHandle;
typedef struct FPBufferRec* FPBufferID;

/* Selectors, in the order the host calls them. */
enum {
    fpSelectorAbout = 0,
    fpSelectorParameters = 1,
    fpSelectorPrepare = 2,
    fpSelectorStart = 3,
    fpSelectorContinue = 4,
    fpSelectorFinish = 5
};

/* Result codes. 0 is success; -128 (and any positive value) ends the run as a cancel. */
enum {
    fpNoErr = 0,
    fpUserCanceled = -128,
    fpErrDirFull = -19,
    fpErrWrite = -20,
    fpErrPermission = -23,
    fpErrDiskFull = -34,
    fpErrIO = -36,
    fpErrEndOfFile = -39,
    fpErrFileNotFound = -43,
    fpErrFileLocked = -45,
    fpErrVolumeLocked = -46,
    fpErrParameter = -50,
    fpErrMemFull = -108,
    fpErrNilHandle = -109,
    fpErrFreeBlock = -111,
    fpErrBadParameters = -30100,
    fpErrBadMode = -30101,
    fpErrHostServices = -30900,
    fpErrPropertyNotFound = -30901
};

#define FP_CODE(a, b, c, d) ((int32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

typedef struct FPPoint {
    int16_t v;
    int16_t h;
} FPPoint;

typedef struct FPRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
} FPRect;

typedef struct FPVRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
} FPVRect;

typedef struct FPRGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
} FPRGBColor;

typedef struct FPMonitor {
    FPFixed gamma;
    FPFixed redX, redY;
    FPFixed greenX, greenY;
    FPFixed blueX, blueY;
    FPFixed whiteX, whiteY;
    FPFixed ambient;
} FPMonitor;

typedef struct FPPlatformData {
    intptr_t hwnd; /* always 0 */
} FPPlatformData;

/* A picture handed to DisplayPixels. */
typedef struct FPPixelMap {
    int32_t version;
    FPVRect bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
} FPPixelMap;

/* The drawing target a plug-in passes to DisplayPixels as its context: 32-bit pixels
 * (blue, green, red, fourth byte), rows rowBytes apart. Pixels outside it are not drawn. */
typedef struct FPDisplayTarget {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    uint8_t* bits;
} FPDisplayTarget;

typedef struct FPColorServicesInfo {
    int32_t infoSize;
    int16_t selector; /* 0: choose a colour */
    int16_t sourceSpace;
    int16_t resultSpace;
    FPBoolean resultGamutInfoValid;
    FPBoolean resultInGamut;
    void* reservedSourceSpaceInfo;
    void* reservedResultSpaceInfo;
    int16_t colorComponents[4];
    void* reserved;
    union {
        uint8_t* pickerPrompt;
        FPPoint* globalSamplePoint;
        int32_t specialColorID;
    } selectorParameter;
} FPColorServicesInfo;

typedef FPBoolean (*FPTestAbortProc)(void);
typedef void (*FPProgressProc)(int32_t done, int32_t total);
typedef FPErr (*FPAdvanceStateProc)(void);
typedef FPErr (*FPColorServicesProc)(FPColorServicesInfo* info);
typedef FPErr (*FPDisplayPixelsProc)(const FPPixelMap* source, const FPVRect* srcRect, int32_t dstRow, int32_t dstCol,
                                     void* platformContext);

typedef struct FPBufferProcs {
    int16_t bufferProcsVersion; /* 2 */
    int16_t numBufferProcs;     /* 5 */
    FPErr (*allocateProc)(int32_t size, FPBufferID* bufferID);
    void* (*lockProc)(FPBufferID bufferID, FPBoolean moveHigh);
    void (*unlockProc)(FPBufferID bufferID);
    void (*freeProc)(FPBufferID bufferID);
    int32_t (*spaceProc)(void);
} FPBufferProcs;

typedef struct FPHandleProcs {
    int16_t handleProcsVersion; /* 2 */
    int16_t numHandleProcs;     /* 7 */
    FPHandle (*newProc)(int32_t size);
    void (*disposeProc)(FPHandle h);
    int32_t (*getSizeProc)(FPHandle h);
    FPErr (*setSizeProc)(FPHandle h, int32_t newSize);
    void* (*lockProc)(FPHandle h, FPBoolean moveHigh);
    void (*unlockProc)(FPHandle h);
    void (*recoverSpaceProc)(int32_t size);
} FPHandleProcs;

typedef struct FPFilterRecord {
    int32_t serialNumber;
    FPTestAbortProc abortProc;
    FPProgressProc progressProc;
    FPHandle parameters;
    FPPoint imageSize;
    int16_t planes;
    FPRect filterRect;
    FPRGBColor background;
    FPRGBColor foreground;
    int32_t maxSpace;
    int32_t bufferSpace;
    FPRect inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    FPRect outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    FPBoolean isFloating;
    FPBoolean haveMask;
    FPBoolean autoMask;
    FPRect maskRect;
    void* maskData;
    int32_t maskRowBytes;
    uint8_t backColor[4];
    uint8_t foreColor[4];
    int32_t hostSig;
    void* hostProc;
    int16_t imageMode;
    FPFixed imageHRes;
    FPFixed imageVRes;
    FPPoint floatCoord;
    FPPoint wholeSize;
    FPMonitor monitor;
    FPPlatformData* platformData;
    FPBufferProcs* bufferProcs;
    void* resourceProcs;
    void* processEvent;
    FPDisplayPixelsProc displayPixels;
    FPHandleProcs* handleProcs;
    FPBoolean supportsDummyChannels;
    FPBoolean supportsAlternateLayouts;
    int16_t wantLayout;
    int16_t filterCase;
    int16_t dummyPlaneValue;
    void* premiereHook;
    FPAdvanceStateProc advanceState;
    FPBoolean supportsAbsolute;
    FPBoolean wantsAbsolute;
    void* getPropertyObsolete;
    FPBoolean cannotUndo;
    FPBoolean supportsPadding;
    int16_t inputPadding;
    int16_t outputPadding;
    int16_t maskPadding;
    char samplingSupport;
    char reservedByte;
    FPFixed inputRate;
    FPFixed maskRate;
    FPColorServicesProc colorServices;
    int16_t inLayerPlanes;
    int16_t inTransparencyMask;
    int16_t inLayerMasks;
    int16_t inInvertedLayerMasks;
    int16_t inNonLayerPlanes;
    int16_t outLayerPlanes;
    int16_t outTransparencyMask;
    int16_t outLayerMasks;
    int16_t outInvertedLayerMasks;
    int16_t outNonLayerPlanes;
    int16_t absLayerPlanes;
    int16_t absTransparencyMask;
    int16_t absLayerMasks;
    int16_t absInvertedLayerMasks;
    int16_t absNonLayerPlanes;
    int16_t inPreDummyPlanes;
    int16_t inPostDummyPlanes;
    int16_t outPreDummyPlanes;
    int16_t outPostDummyPlanes;
    int32_t inColumnBytes;
    int32_t inPlaneBytes;
    int32_t outColumnBytes;
    int32_t outPlaneBytes;
    void* imageServicesProcs;
    void* propertyProcs;
    int16_t inTileHeight;
    int16_t inTileWidth;
    FPPoint inTileOrigin;
    int16_t absTileHeight;
    int16_t absTileWidth;
    FPPoint absTileOrigin;
    int16_t outTileHeight;
    int16_t outTileWidth;
    FPPoint outTileOrigin;
    int16_t maskTileHeight;
    int16_t maskTileWidth;
    FPPoint maskTileOrigin;
    void* descriptorParameters;
    uint8_t* errorString;
    void* channelPortProcs;
    void* documentInfo;
    void* sSPBasic;
    void* plugInRef;
    int32_t depth;
    char reserved[66];
} FPFilterRecord;

/* The record's layout is the published one: a plug-in built against it reads every field where
 * the host wrote it. The offsets below are those of a 32-bit build (the published 452-byte
 * record) and of a 64-bit build of this header; a field that moves stops the build. */
#ifdef __cplusplus
#define FP_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define FP_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif
#if UINTPTR_MAX == 0xFFFFFFFFu
#define FP_FIELD_AT(field, at32, at64) \
    FP_STATIC_ASSERT(offsetof(FPFilterRecord, field) == (at32), "FPFilterRecord." #field " moved")
FP_STATIC_ASSERT(sizeof(FPFilterRecord) == 452, "FPFilterRecord is not 452 bytes");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#define FP_FIELD_AT(field, at32, at64) \
    FP_STATIC_ASSERT(offsetof(FPFilterRecord, field) == (at64), "FPFilterRecord." #field " moved")
FP_STATIC_ASSERT(sizeof(FPFilterRecord) == 576, "FPFilterRecord is not 576 bytes");
#endif
#ifdef FP_FIELD_AT
FP_FIELD_AT(serialNumber, 0, 0);
FP_FIELD_AT(abortProc, 4, 8);
FP_FIELD_AT(parameters, 12, 24);
FP_FIELD_AT(imageSize, 16, 32);
FP_FIELD_AT(planes, 20, 36);
FP_FIELD_AT(filterRect, 22, 38);
FP_FIELD_AT(maxSpace, 44, 60);
FP_FIELD_AT(inRect, 52, 68);
FP_FIELD_AT(inData, 76, 96);
FP_FIELD_AT(outData, 84, 112);
FP_FIELD_AT(isFloating, 92, 124);
FP_FIELD_AT(maskRect, 96, 128);
FP_FIELD_AT(maskData, 104, 136);
FP_FIELD_AT(backColor, 112, 148);
FP_FIELD_AT(hostSig, 120, 156);
FP_FIELD_AT(hostProc, 124, 160);
FP_FIELD_AT(imageMode, 128, 168);
FP_FIELD_AT(imageHRes, 132, 172);
FP_FIELD_AT(wholeSize, 144, 184);
FP_FIELD_AT(monitor, 148, 188);
FP_FIELD_AT(platformData, 188, 232);
FP_FIELD_AT(bufferProcs, 192, 240);
FP_FIELD_AT(displayPixels, 204, 264);
FP_FIELD_AT(handleProcs, 208, 272);
FP_FIELD_AT(supportsDummyChannels, 212, 280);
FP_FIELD_AT(filterCase, 216, 284);
FP_FIELD_AT(premiereHook, 220, 288);
FP_FIELD_AT(advanceState, 224, 296);
FP_FIELD_AT(getPropertyObsolete, 232, 312);
FP_FIELD_AT(cannotUndo, 236, 320);
FP_FIELD_AT(samplingSupport, 244, 328);
FP_FIELD_AT(inputRate, 248, 332);
FP_FIELD_AT(maskRate, 252, 336);
FP_FIELD_AT(colorServices, 256, 344);
FP_FIELD_AT(inLayerPlanes, 260, 352);
FP_FIELD_AT(inNonLayerPlanes, 268, 360);
FP_FIELD_AT(inPreDummyPlanes, 290, 382);
FP_FIELD_AT(outPostDummyPlanes, 296, 388);
FP_FIELD_AT(inColumnBytes, 300, 392);
FP_FIELD_AT(outPlaneBytes, 312, 404);
FP_FIELD_AT(imageServicesProcs, 316, 408);
FP_FIELD_AT(propertyProcs, 320, 416);
FP_FIELD_AT(inTileHeight, 324, 424);
FP_FIELD_AT(maskTileOrigin, 352, 452);
FP_FIELD_AT(descriptorParameters, 356, 456);
FP_FIELD_AT(errorString, 360, 464);
FP_FIELD_AT(plugInRef, 376, 496);
FP_FIELD_AT(depth, 380, 504);
FP_FIELD_AT(reserved, 384, 508);
#undef FP_FIELD_AT
#endif
#undef FP_STATIC_ASSERT

/* The entry point a "wx86" property names. data is the plug-in's own value, kept by the host
 * between calls; result starts at 0. */
typedef void (*FPEntryProc)(int16_t selector, FPFilterRecord* record, intptr_t* data, int16_t* result);

#ifdef __cplusplus
}
#endif

#endif
