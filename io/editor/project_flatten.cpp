#include "io/editor/project_flatten.h"

#include <charconv>
#include <fstream>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"

namespace {

constexpr int32_t kNewestVersion = 3;
constexpr const char kNewerVersionMessage[] =
    "Cannot Open; this File was created with a version of Zarvo Trelvane newer than this one : please download the "
    "most recent version from our site: https://www.kestrova.example/";

std::string IndexNameOf(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? fileName.substr(0, dot) : fileName) + ".dat";
}

class TIndexReader {
public:
    explicit TIndexReader(std::ifstream& in) : fIn(in) {}

    std::string Line() {
        std::string line;
        if (!std::getline(fIn, line)) throw EReadError("Read beyond end of file");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    bool TryInteger(int64_t& value) {
        std::string line;
        if (!std::getline(fIn, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return Parse(line, value);
    }
    int64_t Integer() {
        const std::string line = Line();
        int64_t value = 0;
        if (!Parse(line, value)) throw EConvertError("'" + line + "' is not a valid integer value");
        return value;
    }
    int64_t IntegerIn(int64_t lo, int64_t hi, const char* what) {
        const int64_t value = Integer();
        if (value < lo || value > hi)
            throw EReadError(std::string("The project index holds an invalid ") + what + ": " + std::to_string(value));
        return value;
    }
    bool Visible() {
        const std::string line = Line();
        if (line == "true" || line == "True" || line == "TRUE") return true;
        if (line == "false" || line == "False" || line == "FALSE") return false;
        throw EConvertError("'" + line + "' is not a valid boolean value");
    }

private:
    static bool Parse(const std::string& text, int64_t& value) {
        size_t begin = text.find_first_not_of(' ');
        size_t end = text.find_last_not_of(' ');
        if (begin == std::string::npos) return false;
        const char* first = text.data() + begin;
        if (*first == '+') ++first;
        const char* last = text.data() + end + 1;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        return ec == std::errc{} && ptr == last;
    }
    std::ifstream& fIn;
};

// Reads the next size bytes of the project file into a BMP stream and loads them; size is
// checked against what the file still holds before anything is allocated.
void LoadNextStream(TStream& project, int64_t size, TBitmap& into) {
    const int64_t remaining = project.Size() - project.Position();
    if (size < 0 || size > remaining)
        throw EReadError("The project file is shorter than its index says (" + std::to_string(size) + " bytes asked, " +
                         std::to_string(remaining) + " left)");
    TMemoryStream stream;
    if (size > 0) stream.CopyFrom(project, size);  // a count of 0 would copy the rest
    stream.SetPosition(0);
    into.LoadFromStream(stream);
}

}  // namespace

void FlattenProjectFile(TBitmap& bitmap, const std::string& fileName) {
    Tmypix pix;
    std::ifstream index(IndexNameOf(fileName), std::ios::binary);
    if (!index) return;
    TIndexReader reader(index);
    int64_t version = 0;
    if (!reader.TryInteger(version)) return;
    if (version > kNewestVersion) {
        MessageDlg(kNewerVersionMessage, mtInformation, {mbOK});
        return;
    }
    TFileStream project(fileName, fmOpenRead);
    reader.Integer();  // width
    reader.Integer();  // height
    if (version >= 3) {
        reader.Integer();  // horizontal resolution
        reader.Integer();  // vertical resolution
    }
    TBitmap background;
    ConvertPixelFormat(background, pf24bit);
    LoadNextStream(project, reader.Integer(), background);
    ConvertPixelFormat(background, pf24bit);
    bitmap.Assign(background);

    const int64_t imageLayers = reader.IntegerIn(0, kMaxProjectImageLayers, "number of image layers");
    const int64_t textLayers = reader.IntegerIn(0, kMaxProjectTextLayers, "number of text layers");
    for (int64_t i = 0; i < imageLayers; ++i) {
        reader.Line();     // name
        reader.Integer();  // width
        reader.Integer();  // height
        TBitmap layer;
        layer.SetPixelFormat(version == 1 ? pf24bit : pf32bit);
        LoadNextStream(project, reader.Integer(), layer);
        if (version == 1) {
            ConvertPixelFormat(layer, pf24bit);
            pix.SplitRightHalfToAlpha(layer);
        } else {
            ConvertPixelFormat(layer, pf32bit);
        }
        const int64_t x = reader.IntegerIn(INT32_MIN, INT32_MAX, "layer position");
        const int64_t y = reader.IntegerIn(INT32_MIN, INT32_MAX, "layer position");
        const int64_t transparency = reader.IntegerIn(0, 100, "layer transparency");
        const int64_t mode = reader.IntegerIn(0, kBlendModeCount - 1, "blend mode");
        if (reader.Visible())
            pix.CompositeLayer32(bitmap, layer, static_cast<int32_t>(transparency), static_cast<int32_t>(x),
                                 static_cast<int32_t>(y), 0, static_cast<TBlendMode>(mode), true);
    }
    for (int64_t i = 0; i < textLayers; ++i) {
        const std::string text = reader.Line();
        const std::string fontName = reader.Line();
        const int64_t colour = reader.IntegerIn(INT32_MIN, INT32_MAX, "text colour");
        const int64_t fontHeight = reader.IntegerIn(INT32_MIN, INT32_MAX, "font height");
        const int64_t fontWidth = reader.IntegerIn(INT32_MIN, INT32_MAX, "font width");
        const int64_t x = reader.IntegerIn(INT32_MIN, INT32_MAX, "text position");
        const int64_t y = reader.IntegerIn(INT32_MIN, INT32_MAX, "text position");
        const int64_t transparency = reader.IntegerIn(0, 100, "text transparency");
        const int64_t angle = reader.IntegerIn(INT32_MIN, INT32_MAX, "text angle");
        const int64_t amplitude = reader.IntegerIn(INT32_MIN, INT32_MAX, "wave amplitude");
        const int64_t period = reader.IntegerIn(INT32_MIN, INT32_MAX, "wave period");
        if (reader.Visible())
            pix.RenderText(bitmap, 0, true, text, fontName, {}, static_cast<TColor>(colour), static_cast<int32_t>(x),
                           static_cast<int32_t>(y), static_cast<int32_t>(fontHeight),
                           static_cast<int32_t>(fontWidth), static_cast<int32_t>(angle),
                           static_cast<int32_t>(amplitude), static_cast<int32_t>(period), transparency / 100.0);
    }
}
