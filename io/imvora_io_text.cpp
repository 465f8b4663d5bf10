// The picture as source text.
#include <filesystem>

#include "imaging/color_ops.h"
#include "imaging/ie_bitmap.h"
#include "io/encoders.h"
#include "io/imvora_io.h"
#include "io/io_utils.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"

namespace {

// Gray levels from dark to light; the last two are this program's own choice.
constexpr char kRamp[10] = {'W', '@', '#', '*', '+', ':', '.', ',', '\'', ' '};
constexpr int64_t kLineLimit = 70;

void WriteLine(TStream& text, const std::string& line) {
    text.WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
    text.WriteBuffer("\n", 1);
}

// The bytes as prefix, two upper-case hexadecimal digits and separator each, in lines that
// go out (after indent) once they grow past 70 characters; the last byte takes last instead
// of the separator.
void WriteByteList(TStream& text, const uint8_t* bytes, int64_t count, const char* prefix, const std::string& indent,
                   const char* last) {
    std::string line;
    for (int64_t i = 0; i < count; ++i) {
        line += prefix + IEIntToHex(bytes[i], 2) + (i + 1 < count ? "," : last);
        if (static_cast<int64_t>(line.size()) > kLineLimit || i + 1 == count) {
            WriteLine(text, indent + line);
            line.clear();
        }
    }
}

}  // namespace

void TImvoraIO::SaveToSourceText(const std::string& fileName, int32_t fileType, int32_t kind) {
    if (StartedOnWorker([=, this] { SaveToSourceText(fileName, fileType, kind); })) return;
    if (kind < 0 || kind > 3 || !PrepareTargetBitmap()) {
        fAborting = true;
        return;
    }
    TMemoryStream encoded;
    if (kind <= 2) {
        SaveToStreamFormat(encoded, fileType);
        if (fAborting) return;
    } else if (fIEBitmap->PixelFormat() != ie24RGB) {
        fAborting = true;
        return;
    }
    // The identifier comes from the file's own name: a folder's name would not make one.
    std::string identifier = std::filesystem::path(fileName).filename().string();
    if (const size_t dot = identifier.find('.'); dot != std::string::npos) identifier[dot] = '_';
    const auto* bytes = static_cast<const uint8_t*>(encoded.Memory());
    const int64_t count = encoded.Size();

    TReplacingFileStream text(fileName);
    switch (kind) {
    case 0:
        WriteLine(text, "const");
        WriteLine(text, "  " + identifier + "_Size = " + IEIntToStr(count) + ";");
        WriteLine(text, "  " + identifier + " : array [0.." + identifier + "_Size-1] of byte = (");
        WriteByteList(text, bytes, count, "$", "    ", ");");
        break;
    case 1:
        WriteLine(text, "\\\\ Size=" + IEIntToStr(count));
        WriteByteList(text, bytes, count, "0x", "", "");
        break;
    case 2:
        encoded.SetPosition(0);
        WriteBase64Lines(encoded, text, 76);
        break;
    default:
        for (int32_t y = 0; y < fIEBitmap->Height(); ++y) {
            const auto* row = reinterpret_cast<const TBGRTriple*>(fIEBitmap->GetScanline(y));
            std::string line(static_cast<size_t>(fIEBitmap->Width()), ' ');
            for (int32_t x = 0; x < fIEBitmap->Width(); ++x) {
                const long double level = static_cast<long double>(RGBToGrayLevel(row[x]));
                line[static_cast<size_t>(x)] = kRamp[ClampedTrunc(level / 255.0L * 9.0L, 0, 9)];
            }
            WriteLine(text, line);
        }
        break;
    }
    text.Commit();
    fParams->FILENAME = fileName;
}
