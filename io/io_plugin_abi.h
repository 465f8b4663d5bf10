/* The interface between the input/output component and a plug-in library: a shared library
 * that brings file formats of its own. Plain C, so that a library written in any language
 * can serve it; the component's own camera RAW library and the tests' fake library include
 * it too.
 *
 * The interface is 64-bit clean: the context and every address are pointer-sized, and
 * stream positions, sizes and byte counts are 64-bit. There is one calling convention, the
 * platform's C convention; a library may still export IEX_UseCDECL (the component records
 * that it did and changes nothing).
 *
 * A library exports the nine IEX_ entry points below. The component opens one context per
 * read, write or format test (IEX_Initialize ... IEX_Finalize) and never keeps one open
 * between calls. Unless a format's capabilities have IEX_CAP_NOLOCK, the component lets no
 * two contexts of that format be open at once, whichever thread asks.
 */
#ifndef ZT_IO_PLUGIN_ABI_H
#define ZT_IO_PLUGIN_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t IEXContext;

/* Information ids of IEX_GetInfo (the library answers with an address) and IEX_SetInfo
 * (the component hands an address). Unless stated, the address is of an int32_t. */
enum {
    IEX_INFO_WIDTH = 0,          /* get: picture width; set: width of the picture to write */
    IEX_INFO_HEIGHT = 1,         /* get: picture height; set: height of the picture to write */
    IEX_INFO_PIXELKIND = 2,      /* the pixel kind (1 .. 10, the component's pixel formats); 0 on
                                    get: IEX_INFO_DATA holds an encoded file instead of pixels */
    IEX_INFO_DATA = 4,           /* the address itself is the data: decoded rows, an encoded file,
                                    or (set) the component's rows; nil when the library made nothing */
    IEX_INFO_DATASIZE = 6,       /* int64_t: the byte length of the block at IEX_INFO_DATA; required
                                    on get whenever the data address is not nil */
    IEX_INFO_ORIGINALWIDTH = 7,  /* nil when the original size is the picture's own */
    IEX_INFO_ORIGINALHEIGHT = 8,
    IEX_INFO_CAPABILITIES = 257, /* IEX_CAP_ bits */
    IEX_INFO_FULLNAME = 258,     /* zero-terminated text: the format's full name */
    IEX_INFO_EXTENSIONS = 259,   /* zero-terminated text: extensions without dots, separated by ';' */
    IEX_INFO_HOSTMETADATA = 260, /* non-zero: the component reads the file's EXIF data, embedded
                                    preview and TIFF-style parameters itself before the decode */
    IEX_INFO_FORMATCOUNT = 261   /* the number of formats the library offers */
};

/* Capabilities (IEX_INFO_CAPABILITIES). */
enum {
    IEX_CAP_READ = 1,     /* read and content detection */
    IEX_CAP_WRITE = 16,
    IEX_CAP_NOLOCK = 256  /* the library copes with contexts of the format open at once */
};

/* Row layout at IEX_INFO_DATA, both ways: rows top to bottom, each exactly
 * ceil(width x bits per pixel / 8) bytes with no padding. 24-bit pixels are red, green,
 * blue bytes. 48-bit pixels are three 16-bit samples red, green, blue, high byte first from
 * a library, low byte first (the component's own order) to a library. Other kinds have the
 * component's own pixel layout. */

/* The most bytes the get-parameter callback writes into its value buffer, the terminating
 * zero included: a longer value is cut (never inside a UTF-8 sequence). A library hands a
 * buffer of at least this size. */
#define IEX_PARAMETER_CAPACITY 4096

/* Callbacks the component hands to IEX_SetCallBacks. userData is always the last argument
 * and is the value given to IEX_SetCallBacks. Parameters are named and valued as in the
 * component's parameters by name; texts are UTF-8. */
typedef void (*IEXProgressCallback)(int32_t percent, void* userData);
typedef int64_t (*IEXReadCallback)(void* buffer, int64_t count, void* userData);          /* bytes read */
typedef int64_t (*IEXWriteCallback)(const void* buffer, int64_t count, void* userData);   /* bytes written */
typedef void (*IEXSetPositionCallback)(int64_t position, void* userData);
typedef int64_t (*IEXGetPositionCallback)(void* userData);
typedef int64_t (*IEXGetSizeCallback)(void* userData);
/* Leaves the buffer untouched when the context has no parameters (format detection). */
typedef void (*IEXGetParameterCallback)(const char* name, char* valueBuffer, void* userData);
typedef void (*IEXSetParameterCallback)(const char* name, const char* value, void* userData);

/* The callbacks as a library may keep them, in IEX_SetCallBacks's order. */
typedef struct IEXCallbacks {
    IEXProgressCallback Progress;
    IEXReadCallback Read;
    IEXWriteCallback Write;
    IEXSetPositionCallback SetPosition;
    IEXGetPositionCallback GetPosition;
    IEXGetSizeCallback GetSize;
    IEXGetParameterCallback GetParameter;
    IEXSetParameterCallback SetParameter;
    void* UserData;
} IEXCallbacks;

/* The entry points. */
typedef IEXContext (*IEXInitializeProc)(int32_t formatIndex);
typedef void (*IEXFinalizeProc)(IEXContext context);
typedef void (*IEXSetCallBacksProc)(IEXContext context, IEXProgressCallback progress, IEXReadCallback read,
                                    IEXWriteCallback write, IEXSetPositionCallback setPosition,
                                    IEXGetPositionCallback getPosition, IEXGetSizeCallback getSize,
                                    IEXGetParameterCallback getParameter, IEXSetParameterCallback setParameter,
                                    void* userData);
typedef void* (*IEXGetInfoProc)(IEXContext context, int32_t infoId);
typedef void (*IEXSetInfoProc)(IEXContext context, int32_t infoId, void* value);
/* paramsOnly: 0 decode the picture, -1 only its parameters. The result is not used: a
 * failed read answers nil at IEX_INFO_DATA. */
typedef int32_t (*IEXExecuteReadProc)(IEXContext context, int32_t paramsOnly);
/* Non-zero when the picture handed at IEX_INFO_DATA was written completely. */
typedef int32_t (*IEXExecuteWriteProc)(IEXContext context);
/* Non-zero when the stream holds this format. */
typedef int32_t (*IEXExecuteTryProc)(IEXContext context);
/* Required to be exported; never called. */
typedef void (*IEXAddParameterProc)(void);

#ifdef __cplusplus
}
#endif

#endif
