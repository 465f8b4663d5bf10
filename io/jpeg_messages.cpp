// The message texts of libjpeg errors and warnings, kept as the classic 6b library numbered
// and worded them (printf placeholders shown as "?"), whatever build of libjpeg is linked:
// JPEG_WARNINGCODE and the texts of EIEJpegException stay the same on every build.
#include <array>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "io/jpeg_codec.h"

namespace {

// One row of the table that ties the linked library's numbering to the classic one. The classic
// code is not stored in the row: it is the row's position, so JERR_BAD_COMPONENT_ID, the sixth
// row, has classic code 5. Inserting, removing or reordering rows therefore renumbers every row
// affected, and with it the codes and texts reported to callers.
struct TClassicMessage {
    // The value that the included jerror.h gives the symbol. It may differ between libjpeg builds,
    // which is why rows use the symbolic names and never plain numbers.
    int libraryCode;
    // Points to a string literal, so it stays valid for the whole run and nobody frees it. The "?"
    // marks are plain text: no message parameters are put in their place.
    const char* text;
};

// In the classic order: the index is the classic code.
constexpr TClassicMessage kMessages[] = {
    {JMSG_NOMESSAGE, "Bogus message code ?"},
    {JERR_ARITH_NOTIMPL, "Sorry, there are legal restrictions on arithmetic coding"},
    {JERR_BAD_ALIGN_TYPE, "ALIGN_TYPE is wrong, please fix"},
    {JERR_BAD_ALLOC_CHUNK, "MAX_ALLOC_CHUNK is wrong, please fix"},
    {JERR_BAD_BUFFER_MODE, "Bogus buffer control mode"},
    {JERR_BAD_COMPONENT_ID, "Invalid component ID ? in SOS"},
    {JERR_BAD_DCT_COEF, "DCT coefficient out of range"},
    {JERR_BAD_DCTSIZE, "IDCT output block size ? not supported"},
    {JERR_BAD_HUFF_TABLE, "Bogus Huffman table definition"},
    {JERR_BAD_IN_COLORSPACE, "Bogus input colorspace"},
    {JERR_BAD_J_COLORSPACE, "Bogus JPEG colorspace"},
    {JERR_BAD_LENGTH, "Bogus marker length"},
    {JERR_BAD_LIB_VERSION, "Wrong JPEG library version: library is ?, caller expects ?"},
    {JERR_BAD_MCU_SIZE, "Sampling factors too large for interleaved scan"},
    {JERR_BAD_POOL_ID, "Invalid memory pool code ?"},
    {JERR_BAD_PRECISION, "Unsupported JPEG data precision ?"},
    {JERR_BAD_PROGRESSION, "Invalid progressive parameters Ss=? Se=? Ah=? Al=?"},
    {JERR_BAD_PROG_SCRIPT, "Invalid progressive parameters at scan script entry ?"},
    {JERR_BAD_SAMPLING, "Bogus sampling factors"},
    {JERR_BAD_SCAN_SCRIPT, "Invalid scan script at entry ?"},
    {JERR_BAD_STATE, "Improper call to JPEG library in state ?"},
    {JERR_BAD_STRUCT_SIZE, "JPEG parameter struct mismatch: library thinks size is ?, caller expects ?"},
    {JERR_BAD_VIRTUAL_ACCESS, "Bogus virtual array access"},
    {JERR_BUFFER_SIZE, "Buffer passed to JPEG library is too small"},
    {JERR_CANT_SUSPEND, "Suspension not allowed here"},
    {JERR_CCIR601_NOTIMPL, "CCIR601 sampling not implemented yet"},
    {JERR_COMPONENT_COUNT, "Too many color components: ?, max ?"},
    {JERR_CONVERSION_NOTIMPL, "Unsupported color conversion request"},
    {JERR_DAC_INDEX, "Bogus DAC index ?"},
    {JERR_DAC_VALUE, "Bogus DAC value 0x?"},
    {JERR_DHT_INDEX, "Bogus DHT index ?"},
    {JERR_DQT_INDEX, "Bogus DQT index ?"},
    {JERR_EMPTY_IMAGE, "Empty JPEG image (DNL not supported)"},
    {JERR_EMS_READ, "Read from EMS failed"},
    {JERR_EMS_WRITE, "Write to EMS failed"},
    {JERR_EOI_EXPECTED, "Didn't expect more than one scan"},
    {JERR_FILE_READ, "Input file read error"},
    {JERR_FILE_WRITE, "Output file write error --- out of disk space?"},
    {JERR_FRACT_SAMPLE_NOTIMPL, "Fractional sampling not implemented yet"},
    {JERR_HUFF_CLEN_OVERFLOW, "Huffman code size table overflow"},
    {JERR_HUFF_MISSING_CODE, "Missing Huffman code table entry"},
    {JERR_IMAGE_TOO_BIG, "Maximum supported image dimension is ? pixels"},
    {JERR_INPUT_EMPTY, "Empty input file"},
    {JERR_INPUT_EOF, "Premature end of input file"},
    {JERR_MISMATCHED_QUANT_TABLE, "Cannot transcode due to multiple use of quantization table ?"},
    {JERR_MISSING_DATA, "Scan script does not transmit all data"},
    {JERR_MODE_CHANGE, "Invalid color quantization mode change"},
    {JERR_NOTIMPL, "Not implemented yet"},
    {JERR_NOT_COMPILED, "Requested feature was omitted at compile time"},
    {JERR_NO_BACKING_STORE, "Backing store not supported"},
    {JERR_NO_HUFF_TABLE, "Huffman table 0x? was not defined"},
    {JERR_NO_IMAGE, "JPEG datastream contains no image"},
    {JERR_NO_QUANT_TABLE, "Quantization table 0x? was not defined"},
    {JERR_NO_SOI, "Not a JPEG file: starts with 0x? 0x?"},
    {JERR_OUT_OF_MEMORY, "Insufficient memory (case ?)"},
    {JERR_QUANT_COMPONENTS, "Cannot quantize more than ? color components"},
    {JERR_QUANT_FEW_COLORS, "Cannot quantize to fewer than ? colors"},
    {JERR_QUANT_MANY_COLORS, "Cannot quantize to more than ? colors"},
    {JERR_SOF_DUPLICATE, "Invalid JPEG file structure: two SOF markers"},
    {JERR_SOF_NO_SOS, "Invalid JPEG file structure: missing SOS marker"},
    {JERR_SOF_UNSUPPORTED, "Unsupported JPEG process: SOF type 0x?"},
    {JERR_SOI_DUPLICATE, "Invalid JPEG file structure: two SOI markers"},
    {JERR_SOS_NO_SOF, "Invalid JPEG file structure: SOS before SOF"},
    {JERR_TFILE_CREATE, "Failed to create temporary file ?"},
    {JERR_TFILE_READ, "Read failed on temporary file"},
    {JERR_TFILE_SEEK, "Seek failed on temporary file"},
    {JERR_TFILE_WRITE, "Write failed on temporary file --- out of disk space?"},
    {JERR_TOO_LITTLE_DATA, "Application transferred too few scanlines"},
    {JERR_UNKNOWN_MARKER, "Unsupported marker type 0x?"},
    {JERR_VIRTUAL_BUG, "Virtual array controller messed up"},
    {JERR_WIDTH_OVERFLOW, "Image too wide for this implementation"},
    {JERR_XMS_READ, "Read from XMS failed"},
    {JERR_XMS_WRITE, "Write to XMS failed"},
    {JMSG_COPYRIGHT, ""},
    {JMSG_VERSION, ""},
    {JTRC_16BIT_TABLES, "Caution: quantization tables are too coarse for baseline JPEG"},
    {JTRC_ADOBE, "Adobe APP14 marker: version ?, flags 0x? 0x?, transform ?"},
    {JTRC_APP0, "Unknown APP0 marker (not JFIF), length ?"},
    {JTRC_APP14, "Unknown APP14 marker (not Adobe), length ?"},
    {JTRC_DAC, "Define Arithmetic Table 0x?: 0x?"},
    {JTRC_DHT, "Define Huffman Table 0x?"},
    {JTRC_DQT, "Define Quantization Table ?  precision ?"},
    {JTRC_DRI, "Define Restart Interval ?"},
    {JTRC_EMS_CLOSE, "Freed EMS handle ?"},
    {JTRC_EMS_OPEN, "Obtained EMS handle ?"},
    {JTRC_EOI, "End Of Image"},
    {JTRC_HUFFBITS, "        ? ? ? ? ? ? ? ?"},
    {JTRC_JFIF, "JFIF APP0 marker: version ?.?, density ?x?  ?"},
    {JTRC_JFIF_BADTHUMBNAILSIZE, "Warning: thumbnail image size does not match data length ?"},
    {JTRC_JFIF_EXTENSION, "JFIF extension marker: type 0x?, length ?"},
    {JTRC_JFIF_THUMBNAIL, "    with ? x ? thumbnail image"},
    {JTRC_MISC_MARKER, "Miscellaneous marker 0x?, length ?"},
    {JTRC_PARMLESS_MARKER, "Unexpected marker 0x?"},
    {JTRC_QUANTVALS, "        ? ? ? ? ? ? ? ?"},
    {JTRC_QUANT_3_NCOLORS, "Quantizing to ? = ?*?*? colors"},
    {JTRC_QUANT_NCOLORS, "Quantizing to ? colors"},
    {JTRC_QUANT_SELECTED, "Selected ? colors for quantization"},
    {JTRC_RECOVERY_ACTION, "At marker 0x?, recovery action ?"},
    {JTRC_RST, "RST?"},
    {JTRC_SMOOTH_NOTIMPL, "Smoothing not supported with nonstandard sampling ratios"},
    {JTRC_SOF, "Start Of Frame 0x?: width=?, height=?, components=?"},
    {JTRC_SOF_COMPONENT, "    Component ?: ?hx?v q=?"},
    {JTRC_SOI, "Start of Image"},
    {JTRC_SOS, "Start Of Scan: ? components"},
    {JTRC_SOS_COMPONENT, "    Component ?: dc=? ac=?"},
    {JTRC_SOS_PARAMS, "  Ss=?, Se=?, Ah=?, Al=?"},
    {JTRC_TFILE_CLOSE, "Closed temporary file ?"},
    {JTRC_TFILE_OPEN, "Opened temporary file ?"},
    {JTRC_THUMB_JPEG, "JFIF extension marker: JPEG-compressed thumbnail image, length ?"},
    {JTRC_THUMB_PALETTE, "JFIF extension marker: palette thumbnail image, length ?"},
    {JTRC_THUMB_RGB, "JFIF extension marker: RGB thumbnail image, length ?"},
    {JTRC_UNKNOWN_IDS, "Unrecognized component IDs ? ? ?, assuming YCbCr"},
    {JTRC_XMS_CLOSE, "Freed XMS handle ?"},
    {JTRC_XMS_OPEN, "Obtained XMS handle ?"},
    {JWRN_ADOBE_XFORM, "Unknown Adobe color transform code ?"},
    {JWRN_BOGUS_PROGRESSION, "Inconsistent progression sequence for component ? coefficient ?"},
    {JWRN_EXTRANEOUS_DATA, "Corrupt JPEG data: ? extraneous bytes before marker 0x?"},
    {JWRN_HIT_MARKER, "Corrupt JPEG data: premature end of data segment"},
    {JWRN_HUFF_BAD_CODE, "Corrupt JPEG data: bad Huffman code"},
    {JWRN_JFIF_MAJOR, "Warning: unknown JFIF revision number ?.?"},
    {JWRN_JPEG_EOF, "Premature end of JPEG file"},
    {JWRN_MUST_RESYNC, "Corrupt JPEG data: found marker 0x? instead of RST?"},
    {JWRN_NOT_SEQUENTIAL, "Invalid SOS parameters for sequential JPEG"},
    {JWRN_TOO_MUCH_DATA, "Application transferred too many scanlines"},
};
// Serves two purposes: the size of the table, and the code that stands for "no classic message".
// Being one past the last valid index, it can never be mistaken for a row.
constexpr int32_t kClassicCount = static_cast<int32_t>(std::size(kMessages));
// Stops the build when a row is lost or added, since either would shift the codes behind it. Valid
// codes are thus 0 to 123. Two rows exchanged would still pass, so the order has to be checked by
// eye.
static_assert(kClassicCount == 124);

// Library code -> classic code, built once.
struct TCodeMap {
    // Indexed by library code. JMSG_LASTMSGCODE closes the library's message enumeration, so each
    // code listed in the table has a slot below it.
    std::array<int32_t, JMSG_LASTMSGCODE> classic{};
    TCodeMap() {
        // Must run before the loop. A library message without a row would otherwise keep the
        // initial 0, which is the valid classic code of JMSG_NOMESSAGE. JERR_BAD_CROP_SPEC, for
        // example, has no row and so keeps 124.
        classic.fill(kClassicCount);
        // Inverts the table: row 1 stores 1 in the slot of JERR_ARITH_NOTIMPL, wherever this build
        // numbers it.
        for (int32_t i = 0; i < kClassicCount; ++i) classic[kMessages[i].libraryCode] = i;
    }
};

}  // namespace

// Expects a classic code, not the msg_code of a libjpeg error manager. A raw library code must go
// through ClassicJpegMessageCode first, or a build with other numbering would yield the text of a
// different message.
std::string JpegMessageText(int32_t code) {
    // Catches negative codes and also 124, the result of ClassicJpegMessageCode for a message
    // without a row, so the two functions can be chained without a check in between.
    if (code < 0 || code >= kClassicCount) return "Corrupted";
    return kMessages[code].text;
}

// Turns a code of the linked library into the stable classic one by a single array lookup. Codes
// without a classic counterpart give kClassicCount and not an error, so callers have to expect a
// value that is no table index.
int32_t ClassicJpegMessageCode(int32_t libraryCode) {
    // Built on the first call and only read afterwards. The language makes the initialization of a
    // local static happen once, even when several threads arrive together.
    static const TCodeMap map;
    // The array has exactly JMSG_LASTMSGCODE entries, so that value itself is already outside.
    // Codes from an application's own add-on message table can lie beyond it too.
    if (libraryCode < 0 || libraryCode >= JMSG_LASTMSGCODE) return kClassicCount;
    // The cast relies on the check above: a negative code would become a huge index.
    return map.classic[static_cast<size_t>(libraryCode)];
}
