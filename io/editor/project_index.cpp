/*
 * Converts a project index between its text form and TProjectIndex, and uses the index to cut the
 * bitmaps out of the project file. LoadProjectFile runs the loading: ReadProjectIndex parses the
 * values through TIndexReader, then LoadProjectBitmap takes the byte lengths one after another,
 * continuing in the same stream where the previous call stopped. ProjectIndexText is the writing
 * side, and its order of lines has to match the order in which ReadProjectIndex asks for them,
 * since the lines carry no names.
 */
#include "io/editor/project_index.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <memory>

#include "effects/mypix.h"
#include "effects/pixel_access.h"
#include "io/picture_size.h"
#include "platform/exception.h"
#include "platform/streams.h"
#include "platform/unaligned.h"

const char kNewerProjectVersionMessage[] =
    "Cannot Open; this File was created with a version of Zarvo Trelvane newer than this one : please download the "
    "most recent version from our site: https://www.kestrova.example/";

namespace {

// Reads the index a line at a time from a regular file. Its lines are numbers, names, font
// names and the typed text of a text layer: a line of more than kMaxIndexLine bytes is a
// damaged or foreign file, which refuses the project rather than filling the memory.
class TIndexReader {
public:
    static constexpr size_t kMaxIndexLine = size_t{1} << 20;

    explicit TIndexReader(TStream& in) : fIn(in) {}

    // An empty line comes back as an empty string, so a layer without a name reads normally. The
    // end of the file throws, because the caller was promised another value.
    std::string Line() {
        std::string line;
        if (!NextLine(line)) throw EReadError("Read beyond end of file");
        return line;
    }
    // Returns false both at the end of the file and for a line that is no number, so the first
    // line can be tested without an exception.
    bool TryInteger(int64_t& value) {
        std::string line;
        return NextLine(line) && Parse(line, value);
    }
    int64_t Integer() {
        const std::string line = Line();
        int64_t value = 0;
        if (!Parse(line, value)) throw EConvertError("'" + line + "' is not a valid integer value");
        return value;
    }
    // The range is checked in 64 bits before the value is narrowed. A range reaching above
    // INT32_MAX, as the text colour uses, wraps to a negative result that the caller has to cast
    // back to unsigned.
    int32_t IntegerIn(int64_t lo, int64_t hi, const char* what) {
        const int64_t value = Integer();
        if (value < lo || value > hi)
            throw EReadError(std::string("The project index holds an invalid ") + what + ": " + std::to_string(value));
        return static_cast<int32_t>(value);
    }
    int32_t Int32(const char* what) { return IntegerIn(INT32_MIN, INT32_MAX, what); }

private:
    // Only spaces around the number are dropped. The plus sign is skipped by hand because
    // from_chars does not accept one, and comparing ptr with last refuses trailing characters, so
    // " +12 " gives 12 while "12x" fails. A number too large for 64 bits fails through ec.
    static bool Parse(const std::string& text, int64_t& value) {
        const size_t begin = text.find_first_not_of(' ');
        const size_t end = text.find_last_not_of(' ');
        if (begin == std::string::npos) return false;
        const char* first = text.data() + begin;
        if (*first == '+') ++first;
        const char* last = text.data() + end + 1;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        return ec == std::errc{} && ptr == last;
    }
    // The next line without its LF or CR LF end; false at the end of the file.
    bool NextLine(std::string& line) {
        line.clear();
        for (;;) {
            if (fNext == fFilled) {
                // A negative count from Read is treated like zero, which means the end of the
                // file.
                fFilled = static_cast<size_t>(std::max<int64_t>(fIn.Read(fBuffer.data(), kBlock), 0));
                fNext = 0;
                if (fFilled == 0) {
                    // A last line without a line feed still counts as a line; only when nothing
                    // was collected is the file at its end.
                    if (line.empty()) return false;
                    break;
                }
            }
            const char* begin = fBuffer.data() + fNext;
            const char* end = fBuffer.data() + fFilled;
            const char* lf = std::find(begin, end, '\n');
            // The CR of a CR LF end is not the line's.
            if (line.size() + static_cast<size_t>(lf - begin) > kMaxIndexLine + 1)
                throw LineTooLong();
            // A line may span several blocks, so this piece is appended and the loop refills the
            // buffer until a line feed turns up.
            line.append(begin, lf);
            fNext = static_cast<size_t>(lf - fBuffer.data());
            if (lf != end) {
                ++fNext;
                break;
            }
        }
        // The CR is removed only once the line is whole, so a CR LF pair split between two blocks
        // is still recognised.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The check in the loop allows one extra byte for a CR; a line that used that byte for
        // something else is refused here.
        if (line.size() > kMaxIndexLine) throw LineTooLong();
        return true;
    }

    static EReadError LineTooLong() {
        return EReadError("The project index holds a line longer than " + std::to_string(kMaxIndexLine) + " bytes");
    }

    static constexpr int64_t kBlock = 65536;
    TStream& fIn;
    std::array<char, kBlock> fBuffer{};
    // The bytes from fNext up to fFilled are read but not yet handed out; when the two are equal
    // the buffer is refilled.
    size_t fNext = 0;
    size_t fFilled = 0;
};

void Put(std::string& out, const std::string& line) { AppendCrLfLine(out, line); }
void Put(std::string& out, int64_t value) { AppendCrLfLine(out, value); }

}  // namespace

void AppendCrLfLine(std::string& text, const std::string& line) {
    text += line;
    text += "\r\n";
}

void AppendCrLfLine(std::string& text, int64_t value) { AppendCrLfLine(text, std::to_string(value)); }

// A dot counts as the start of an extension only after the last slash: "a/pic.zvp" gives
// "a/pic.dat", but "a.b/pic" gives "a.b/pic.dat".
std::string ProjectIndexName(const std::string& projectFile) {
    const size_t slash = projectFile.find_last_of('/');
    const size_t dot = projectFile.find_last_of('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? projectFile.substr(0, dot) : projectFile) + ".dat";
}

// The backslash itself is doubled so that a typed backslash followed by n is not mistaken for a
// line break when it is read back.
std::string EscapeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string UnescapeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // After the last character next is zero, which matches no escape, so a backslash at the
        // end of the text is kept.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            // Skips the second character of the pair; otherwise the second half of a doubled
            // backslash could start another escape with the letter after it.
            ++i;
        } else {
            out += text[i];  // a lone backslash (as older files hold) stays as it is
        }
    }
    return out;
}

TIndexReadResult ReadProjectIndex(const std::string& indexFile, TProjectIndex& index) {
    // Only a regular file: a FIFO would block the open, a device would never end.
    const int handle = OpenRegularFileForReading(indexFile);
    if (handle < 0) return TIndexReadResult::NotThere;
    THandleStream in(handle, true);
    auto owned = std::make_unique<TIndexReader>(in);  // its buffer is too large for the stack
    TIndexReader& reader = *owned;
    int64_t version = 0;
    if (!reader.TryInteger(version)) return TIndexReadResult::NotThere;
    if (version > kProjectIndexVersion) return TIndexReadResult::Newer;
    // Values are collected here and moved to the caller's index only at the end, so an exception
    // on the way leaves that index as it was.
    TProjectIndex read;
    // The upper end is already limited by the version test above, so only very low numbers need
    // clamping before the cast.
    read.Version = static_cast<int32_t>(std::max<int64_t>(version, INT32_MIN));
    read.Width = reader.Int32("picture width");
    read.Height = reader.Int32("picture height");
    read.HasDpi = version >= 3;
    if (read.HasDpi) {
        read.DpiX = reader.IntegerIn(0, INT32_MAX, "resolution");
        read.DpiY = reader.IntegerIn(0, INT32_MAX, "resolution");
    }
    read.BackgroundLength = reader.IntegerIn(0, INT32_MAX, "length");
    // Both counts are checked before the loops, so a damaged count cannot make the tables grow
    // past their limits.
    const int32_t imageLayers = reader.IntegerIn(0, kMaxProjectImageLayers, "number of image layers");
    const int32_t textLayers = reader.IntegerIn(0, kMaxProjectTextLayers, "number of text layers");
    for (int32_t i = 0; i < imageLayers; ++i) {
        TProjectImageLayer& l = read.ImageLayers.emplace_back();
        l.Name = UnescapeLineBreaks(reader.Line());
        l.Width = reader.Int32("layer width");
        l.Height = reader.Int32("layer height");
        l.ByteLength = reader.IntegerIn(0, INT32_MAX, "length");
        l.X = reader.IntegerIn(-kMaxLayerPosition, kMaxLayerPosition, "layer position");
        l.Y = reader.IntegerIn(-kMaxLayerPosition, kMaxLayerPosition, "layer position");
        l.Transparency = reader.IntegerIn(0, 100, "layer transparency");
        l.BlendMode = reader.IntegerIn(0, kBlendModeCount - 1, "blend mode");
        l.Visible = reader.Line();
    }
    for (int32_t i = 0; i < textLayers; ++i) {
        TProjectTextLayer& t = read.TextLayers.emplace_back();
        t.Text = UnescapeLineBreaks(reader.Line());
        t.FontName = UnescapeLineBreaks(reader.Line());
        // Signed and unsigned spellings of a colour are both taken: -1 and 4294967295 end up as
        // the same 32 bits.
        t.Color = static_cast<uint32_t>(reader.IntegerIn(INT32_MIN, UINT32_MAX, "text colour"));
        t.FontHeight = reader.IntegerIn(-kMaxTextLayerMeasure, kMaxTextLayerMeasure, "font height");
        t.FontWidth = reader.IntegerIn(-kMaxTextLayerMeasure, kMaxTextLayerMeasure, "font width");
        t.X = reader.IntegerIn(-kMaxLayerPosition, kMaxLayerPosition, "text position");
        t.Y = reader.IntegerIn(-kMaxLayerPosition, kMaxLayerPosition, "text position");
        t.Transparency = reader.IntegerIn(0, 100, "text transparency");
        t.Angle = reader.Int32("text angle");
        t.WaveAmplitude = reader.IntegerIn(-kMaxTextLayerMeasure, kMaxTextLayerMeasure, "wave amplitude");
        t.WavePeriod = reader.IntegerIn(-kMaxTextLayerMeasure, kMaxTextLayerMeasure, "wave period");
        t.Visible = reader.Line();
    }
    index = std::move(read);
    return TIndexReadResult::Read;
}

// Writes the current version and both resolution lines whatever Version and HasDpi say, so an
// index read from version 2 is written with a resolution of 0 unless the caller has set one. A
// change to the order here needs the same change in ReadProjectIndex.
std::string ProjectIndexText(const TProjectIndex& index) {
    std::string out;
    Put(out, kProjectIndexVersion);
    Put(out, index.Width);
    Put(out, index.Height);
    Put(out, index.DpiX);
    Put(out, index.DpiY);
    Put(out, index.BackgroundLength);
    Put(out, static_cast<int64_t>(index.ImageLayers.size()));
    Put(out, static_cast<int64_t>(index.TextLayers.size()));
    for (const TProjectImageLayer& l : index.ImageLayers) {
        Put(out, EscapeLineBreaks(l.Name));
        Put(out, l.Width);
        Put(out, l.Height);
        Put(out, l.ByteLength);
        Put(out, l.X);
        Put(out, l.Y);
        Put(out, l.Transparency);
        Put(out, l.BlendMode);
        Put(out, l.Visible);
    }
    for (const TProjectTextLayer& t : index.TextLayers) {
        Put(out, EscapeLineBreaks(t.Text));
        Put(out, EscapeLineBreaks(t.FontName));
        // The colour is written as a signed number, for example 0xFF000005 as -16777211; reading
        // casts it back to the same bits.
        Put(out, static_cast<int64_t>(static_cast<int32_t>(t.Color)));
        Put(out, t.FontHeight);
        Put(out, t.FontWidth);
        Put(out, t.X);
        Put(out, t.Y);
        Put(out, t.Transparency);
        Put(out, t.Angle);
        Put(out, t.WaveAmplitude);
        Put(out, t.WavePeriod);
        Put(out, t.Visible);
    }
    return out;
}

void LoadProjectBitmap(TStream& project, int64_t length, int32_t bitsPerPixel, TBitmap& into) {
    constexpr int64_t kFileHeader = 14;
    const int64_t remaining = project.Size() - project.Position();
    if (length <= 0 || length > remaining)
        throw EReadError("The project file is shorter than its index says (" + std::to_string(length) +
                         " bytes asked, " + std::to_string(remaining) + " left)");
    // The bitmap is copied into its own stream, so the BMP reader cannot run on into the next
    // bitmap, and project is left just behind this one, ready for the next call.
    TMemoryStream stream;
    stream.CopyFrom(project, length);
    const uint8_t* p = stream.Memory();
    const auto bad = [](const std::string& why) { throw EReadError("The project file holds a bad bitmap: " + why); };
    // The length is tested first, so the signature and the header fields below are read only when
    // at least 54 bytes are there.
    if (length < kFileHeader + 40 || p[0] != 'B' || p[1] != 'M') bad("no BMP header");
    const int64_t headerSize = GetLE32(p + kFileHeader);
    if (headerSize < 40 || headerSize > 124 || kFileHeader + headerSize > length) bad("header size");
    const int64_t width = static_cast<int32_t>(GetLE32(p + kFileHeader + 4));
    const int64_t height = static_cast<int32_t>(GetLE32(p + kFileHeader + 8));
    const int64_t bits = GetLE16(p + kFileHeader + 14);
    if (bits != bitsPerPixel) bad("depth of " + std::to_string(bits) + " bits");
    // A negative height marks a BMP stored from the top row down. The value is held in 64 bits, so
    // even INT32_MIN can be negated.
    const int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows <= 0 || !IEPictureSizeAcceptable({width, rows, bits, 1}, length, kPixelsPerByteUncompressed))
        bad("size");
    // BMP rows are padded to whole groups of 4 bytes: 5 pixels of 24 bits are 120 bits, which
    // gives 16 bytes instead of 15.
    const int64_t rowBytes = ((width * bits + 31) / 32) * 4;
    if (rowBytes * rows > length - kFileHeader - headerSize) bad("size");
    stream.SetPosition(0);
    into.LoadFromStream(stream);
}

// The project is filled step by step, so after an exception it may hold the index and only some of
// the bitmaps; a caller should pass a scratch object and use it only when Read is returned.
TIndexReadResult LoadProjectFile(const std::string& fileName, TLoadedProject& project) {
    const TIndexReadResult result = ReadProjectIndex(ProjectIndexName(fileName), project.Index);
    if (result != TIndexReadResult::Read) return result;
    const int32_t version = project.Index.Version;
    TFileStream file(fileName, fmOpenRead);
    // The bitmaps lie one after another without separators, background first and then the layers
    // in index order. They have to be loaded in that order and none skipped, since the stream
    // position is what finds the next one.
    LoadProjectBitmap(file, project.Index.BackgroundLength, 24, project.Background);
    ConvertPixelFormat(project.Background, pf24bit);
    project.Layers.clear();
    Tmypix pix;
    for (const TProjectImageLayer& l : project.Index.ImageLayers) {
        auto layer = std::make_unique<TBitmap>();
        // Version 1 stored a layer as a 24-bit bitmap with its mask in the right half; the other
        // versions hold 32-bit pixels. A layer of the wrong depth is refused rather than
        // converted.
        LoadProjectBitmap(file, l.ByteLength, version == 1 ? 24 : 32, *layer);
        if (version == 1) {
            ConvertPixelFormat(*layer, pf24bit);
            pix.SplitRightHalfToAlpha(*layer);
        } else {
            ConvertPixelFormat(*layer, pf32bit);
        }
        // One bitmap is added per index entry, which keeps Layers and Index.ImageLayers usable
        // with the same subscript.
        project.Layers.push_back(std::move(layer));
    }
    return result;
}
