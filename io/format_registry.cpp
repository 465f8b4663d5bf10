/*
 * Keeps the ordered list of picture formats that the program can look up by type id or by file
 * extension. BuildFileFormatRegistry must run first, since it empties the list before filling it
 * from a constant table; extra formats are then appended behind the built-in ones. Lookups scan
 * from the front, so the earlier entry wins when two share an id or an extension. Extension lists
 * stay as ";" separated text and are cut up on each query.
 */
#include "io/format_registry.h"

#include <algorithm>

#include "io/io_startup.h"

// Owns the entries. Because each is held by unique_ptr, a pointer returned by a lookup survives
// growth of the vector, but not the removal of its entry or a rebuild.
std::vector<std::unique_ptr<TIEFileFormatInfo>> FileFormatRegistry;

// Filled in only so that the routine is not empty, which marks the format as readable; calling it
// loads nothing.
void PlaceholderRead(TStream&, TIEBitmap&, TIOParamsVals&, TCodecProgress&, bool) {}
void PlaceholderWrite(TStream&, TIEBitmap&, TIOParamsVals&, TCodecProgress&) {}
// Always false, so the registry loop in DetectStreamFormat passes over built-in entries, whose
// contents it tests by other means.
bool PlaceholderTry(TStream&, int32_t) { return false; }

namespace {

struct TBuiltInFormat {
    int32_t FileType;
    const char* FullName;
    const char* Extensions;
    uint16_t DialogPages;
    bool Read;
    bool Write;
};

// Row order becomes search order. The first extension of a row is what index 0 returns, "TIF" for
// ioTIFF; an empty list, as for ioBMPRAW, means the format can't be found by extension.
constexpr TBuiltInFormat kBuiltInFormats[] = {
    {ioTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", iedpTIFF, true, true},
    {ioGIF, "CompuServe Bitmap", "GIF", iedpGIF, true, true},
    {ioJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", iedpJPEG, true, true},
    {ioPCX, "PaintBrush", "PCX", iedpPCX, true, true},
    {ioBMP, "Windows Bitmap", "BMP;DIB;RLE", iedpBMP, true, true},
    {ioBMPRAW, "Raw Bitmap", "", 0, true, true},
    {ioICO, "Windows Icon", "ICO", 0, true, true},
    {ioCUR, "Windows Cursor", "CUR", 0, true, false},
    {ioPNG, "Portable Network Graphics", "PNG", iedpPNG, true, true},
    {ioDICOM, "DICOM Bitmap", "DCM;DIC;DICOM", 0, true, false},
    {ioWMF, "Windows Metafile", "WMF", 0, true, false},
    {ioEMF, "Enhanced Windows Metafile", "EMF", 0, true, false},
    {ioTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", iedpTGA, true, true},
    {ioPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", 0, true, true},
    {ioWBMP, "Wireless Bitmap", "WBMP", 0, true, true},
    {ioJP2, "JPEG2000", "JP2", iedpJ2000, true, true},
    {ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", iedpJ2000, true, true},
    {ioPS, "PostScript Level 2", "PS;EPS", 0, false, true},
    {ioPDF, "Adobe PDF", "PDF", 0, false, true},
    {ioDCX, "Multipage PCX", "DCX", 0, true, true},
    {ioRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", 0, true, false},
    {ioPSD, "Photoshop PSD", "PSD", 0, true, true},
    {ioIEV, "Vectorial objects", "IEV", 0, true, true},
    {ioLYR, "Layers", "LYR", 0, true, true},
    {ioALL, "Layers and objects", "ALL", 0, true, true},
};

// Changes ASCII letters only, whatever the locale, so bytes of UTF-8 characters pass through
// intact.
std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The index-th item of a ";" list, cutting items off from the left; empty once the text
// runs out before the item is reached.
std::string ExtensionItem(const std::string& extensions, int32_t index) {
    if (index < 0) return {};
    size_t from = 0;
    std::string item;
    // With "PS;EPS" and index 1, the first pass takes "PS" and moves from to 3; the second finds
    // no semicolon, takes "EPS" and sets from to 6. Index 2 would then stop at the size test and
    // give an empty text.
    for (int32_t i = 0; i <= index; ++i) {
        if (from >= extensions.size()) return {};
        const size_t semicolon = extensions.find(';', from);
        if (semicolon == std::string::npos) {
            item = extensions.substr(from);
            from = extensions.size();
        } else {
            item = extensions.substr(from, semicolon - from);
            from = semicolon + 1;
        }
    }
    return item;
}

// An empty item ends the count, so "A;;B" counts 1 and lookups by extension don't reach B.
int32_t ExtensionCount(const std::string& extensions) {
    int32_t n = 0;
    while (!ExtensionItem(extensions, n).empty()) ++n;
    return n;
}

}  // namespace

// Also drops formats added by RegisterFileFormat and leaves earlier lookup pointers dangling. GIF
// gets both routines here regardless of the LZW hooks, so UpdateGifFormatEntry has to follow.
void BuildFileFormatRegistry() {
    FileFormatRegistry.clear();
    for (const TBuiltInFormat& f : kBuiltInFormats) {
        auto info = std::make_unique<TIEFileFormatInfo>();
        info->FileType = f.FileType;
        info->FullName = f.FullName;
        info->Extensions = f.Extensions;
        // Makes DetectFileFormat go by content; for entries without this flag the extension
        // decides.
        info->Internal = true;
        info->DialogPages = f.DialogPages;
        if (f.Read) info->ReadRoutine = PlaceholderRead;
        if (f.Write) info->WriteRoutine = PlaceholderWrite;
        info->TryRoutine = PlaceholderTry;
        FileFormatRegistry.push_back(std::move(info));
    }
}

void FreeFileFormatRegistry() { FileFormatRegistry.clear(); }

// Takes ownership and returns the entry's index, or -1 for null. The index goes stale once an
// earlier entry is removed. Duplicate ids are accepted, but lookups by id keep finding the first.
int32_t RegisterFileFormat(std::unique_ptr<TIEFileFormatInfo> info) {
    if (!info) return -1;
    FileFormatRegistry.push_back(std::move(info));
    return static_cast<int32_t>(FileFormatRegistry.size()) - 1;
}

// Removes just the first entry with this id, so a duplicate behind it becomes the one found; an
// unknown id changes nothing.
void UnregisterFileFormat(int32_t fileType) {
    const auto it = std::find_if(FileFormatRegistry.begin(), FileFormatRegistry.end(),
                                 [&](const auto& info) { return info->FileType == fileType; });
    if (it != FileFormatRegistry.end()) FileFormatRegistry.erase(it);
}

TIEFileFormatInfo* FindFileFormatInfo(int32_t fileType) {
    for (const auto& info : FileFormatRegistry)
        if (info->FileType == fileType) return info.get();
    return nullptr;
}

// Takes "tif", ".TIF" or "Tif" alike, removing one leading dot. An empty text or a lone dot gives
// null.
TIEFileFormatInfo* FindFileFormatByExtension(const std::string& ext) {
    std::string wanted = LowerCase(ext);
    if (!wanted.empty() && wanted[0] == '.') wanted.erase(0, 1);
    if (wanted.empty()) return nullptr;
    for (const auto& info : FileFormatRegistry) {
        const int32_t count = ExtensionCount(info->Extensions);
        for (int32_t i = 0; i < count; ++i)
            if (LowerCase(ExtensionItem(info->Extensions, i)) == wanted) return info.get();
    }
    return nullptr;
}

// Returns the item as stored, upper case and without a dot for built-in formats; empty for an
// unknown id or an index outside the list.
std::string GetFileFormatExtension(int32_t fileType, int32_t index) {
    const TIEFileFormatInfo* info = FindFileFormatInfo(fileType);
    return info != nullptr ? ExtensionItem(info->Extensions, index) : std::string();
}

int32_t GetFileFormatExtensionCount(int32_t fileType) {
    const TIEFileFormatInfo* info = FindFileFormatInfo(fileType);
    return info != nullptr ? ExtensionCount(info->Extensions) : 0;
}

// An empty routine marks the direction as unsupported, so GIF reading and writing each depend on
// their own hook. Call it again after a hook changes; it overwrites whatever routines the entry
// had.
void UpdateGifFormatEntry() {
    TIEFileFormatInfo* gif = FindFileFormatInfo(ioGIF);
    if (gif == nullptr) return;
    gif->ReadRoutine = GifLzwDecompressHook != nullptr ? TIEReadRoutine(PlaceholderRead) : TIEReadRoutine();
    gif->WriteRoutine = GifLzwCompressHook != nullptr ? TIEWriteRoutine(PlaceholderWrite) : TIEWriteRoutine();
}
