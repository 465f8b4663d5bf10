/*
 * Copies the text-layer tables into a state value and back, and turns such a value into bytes and
 * back. Table slots count from 1 while the state's vector counts from 0, so slot t is element t -
 * 1. The byte form is a fixed heading, the number of layers, the current one, and then each
 * layer's fields in a fixed order. Writer and parser share that order with no field names between
 * them, so a change to one needs the same change in the other.
 */
#include "editing/text_layer_undo.h"

#include <algorithm>

#include "editing/document.h"
#include "editing/text_layers.h"

namespace {

constexpr char kMagic[] = "ZTTEXTLAYERS1\n";
// A style is stored as the bit 1 << its enumerator, so the numeric values of these enumerators are
// part of the byte format.
constexpr TFontStyle kStyles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};

// Takes 64 bits so that signed values and unsigned colours pass through one function, then writes
// the low 32 bits, lowest byte first: 258 becomes 2, 1, 0, 0.
void PutInt(std::string& out, int64_t value) {
    const auto v = static_cast<uint32_t>(static_cast<int32_t>(value));
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length in bytes goes first, so a text may hold line breaks or zero bytes. "abc" takes 4 + 3
// = 7 bytes.
void PutText(std::string& out, const std::string& text) {
    PutInt(out, static_cast<int64_t>(text.size()));
    out += text;
}

// Reads what PutInt and PutText wrote; any read past the end fails the whole parse.
class TReader {
public:
    explicit TReader(const std::string& bytes) : fBytes(bytes) {}
    bool Int(int32_t& value) {
        // Compares what is left rather than adding to fAt, which cannot overflow. On failure value
        // keeps what it had.
        if (fBytes.size() - fAt < 4) return false;
        uint32_t v = 0;
        // The cast to uint8_t stops a signed char such as 0x80 from spreading ones over the higher
        // bytes.
        for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(fBytes[fAt + i])} << (8 * i);
        fAt += 4;
        value = static_cast<int32_t>(v);
        return true;
    }
    bool Text(std::string& text) {
        int32_t size = 0;
        // A negative size is refused before its cast to size_t would make it huge, and the size is
        // held against the bytes left before anything is copied.
        if (!Int(size) || size < 0 || static_cast<size_t>(size) > fBytes.size() - fAt) return false;
        text.assign(fBytes, fAt, static_cast<size_t>(size));
        fAt += static_cast<size_t>(size);
        return true;
    }
    bool Skip(size_t n) {
        if (fBytes.size() - fAt < n) return false;
        fAt += n;
        return true;
    }
    bool AtEnd() const { return fAt == fBytes.size(); }

private:
    // Only a reference: the string must outlive the reader.
    const std::string& fBytes;
    // Never passes the end, since every step forward is checked first; the subtractions
    // fBytes.size() - fAt rely on that.
    size_t fAt = 0;
};

}  // namespace

TTextLayersState TakeTextLayersState() {
    TTextLayersState state;
    // Clamped so that the loop stays inside the tables. A Current of 0 means no text layer is
    // current.
    const int32_t count = std::clamp(TextLayerCount, 0, kMaxTextLayers);
    state.Current = std::clamp(CurrentTextLayer, 0, count);
    for (int32_t t = 1; t <= count; ++t) {
        TTextLayerRecord r;
        r.Text = TextLayerText[t];
        r.FontName = TextLayerFontName[t];
        r.FontStyle = TextLayerFontStyle[t];
        r.FontHeight = TextLayerFontHeight[t];
        r.FontWidth = TextLayerFontWidth[t];
        r.Color = TextLayerColor[t];
        r.X = TextLayerX[t];
        r.Y = TextLayerY[t];
        r.Transparency = TextLayerTransparency[t];
        r.Angle = TextLayerAngle[t];
        r.WaveAmplitude = TextLayerWaveAmplitude[t];
        r.WavePeriod = TextLayerWavePeriod[t];
        r.Visible = TextLayerVisible[t];
        r.Width = TextLayerWidth[t];
        r.Height = TextLayerHeight[t];
        state.Layers.push_back(std::move(r));
    }
    return state;
}

void PutTextLayersState(const TTextLayersState& state) {
    // Layers beyond the tables' size are dropped, and Current is later clamped to this shortened
    // count.
    const int32_t count = std::min(static_cast<int32_t>(state.Layers.size()), kMaxTextLayers);
    for (int32_t t = 1; t <= kTextLayerSlots; ++t) ClearTextLayerSlot(t);
    for (int32_t t = 1; t <= count; ++t) {
        const TTextLayerRecord& r = state.Layers[static_cast<size_t>(t - 1)];
        TextLayerText[t] = r.Text;
        TextLayerFontName[t] = r.FontName;
        TextLayerFontStyle[t] = r.FontStyle;
        TextLayerFontHeight[t] = r.FontHeight;
        TextLayerFontWidth[t] = r.FontWidth;
        TextLayerColor[t] = r.Color;
        TextLayerX[t] = r.X;
        TextLayerY[t] = r.Y;
        TextLayerTransparency[t] = r.Transparency;
        TextLayerAngle[t] = r.Angle;
        TextLayerWaveAmplitude[t] = r.WaveAmplitude;
        TextLayerWavePeriod[t] = r.WavePeriod;
        TextLayerVisible[t] = r.Visible;
        TextLayerWidth[t] = r.Width;
        TextLayerHeight[t] = r.Height;
    }
    // No hook is called in this function, so refreshing windows and canvas is up to the caller.
    TextLayerCount = count;
    CurrentTextLayer = std::clamp(state.Current, 0, count);
}

std::string TextLayersStateBytes(const TTextLayersState& state) {
    std::string out = kMagic;
    PutInt(out, static_cast<int64_t>(state.Layers.size()));
    PutInt(out, state.Current);
    for (const TTextLayerRecord& r : state.Layers) {
        PutText(out, r.Text);
        PutText(out, r.FontName);
        int32_t styles = 0;
        for (TFontStyle s : kStyles)
            if (r.FontStyle.Contains(s)) styles |= 1 << s;
        // Thirteen numbers of 4 bytes, 52 in all. A layer with the text "Hi" and the font "Arial"
        // takes 6 + 9 + 52 = 67 bytes.
        for (int64_t v : {int64_t{styles}, int64_t{r.FontHeight}, int64_t{r.FontWidth}, int64_t{r.Color},
                          int64_t{r.X}, int64_t{r.Y}, int64_t{r.Transparency}, int64_t{r.Angle},
                          int64_t{r.WaveAmplitude}, int64_t{r.WavePeriod}, int64_t{r.Visible ? 1 : 0},
                          int64_t{r.Width}, int64_t{r.Height}})
            PutInt(out, v);
    }
    return out;
}

std::optional<TTextLayersState> ParseTextLayersState(const std::string& bytes) {
    // sizeof counts the terminating zero, which is not written.
    const size_t magic = sizeof(kMagic) - 1;
    if (bytes.size() < magic || bytes.compare(0, magic, kMagic) != 0) return std::nullopt;
    TReader in(bytes);
    in.Skip(magic);
    int32_t count = 0;
    TTextLayersState state;
    // The count is bounded before the loop, so a damaged number cannot make it run long. Current
    // may equal count because layers are numbered from 1.
    if (!in.Int(count) || count < 0 || count > kMaxTextLayers || !in.Int(state.Current)) return std::nullopt;
    if (state.Current < 0 || state.Current > count) return std::nullopt;
    for (int32_t t = 0; t < count; ++t) {
        TTextLayerRecord r;
        int32_t styles = 0, color = 0, visible = 0;
        // The || chain reads strictly from left to right and stops at the first failure, so its
        // order is the file's order.
        if (!in.Text(r.Text) || !in.Text(r.FontName) || !in.Int(styles) || !in.Int(r.FontHeight) ||
            !in.Int(r.FontWidth) || !in.Int(color) || !in.Int(r.X) || !in.Int(r.Y) || !in.Int(r.Transparency) ||
            !in.Int(r.Angle) || !in.Int(r.WaveAmplitude) || !in.Int(r.WavePeriod) || !in.Int(visible) ||
            !in.Int(r.Width) || !in.Int(r.Height))
            return std::nullopt;
        // Bits that belong to none of the four styles are ignored.
        for (TFontStyle s : kStyles)
            if (styles & (1 << s)) r.FontStyle = r.FontStyle + TFontStyles{s};
        r.Color = static_cast<uint32_t>(color);
        r.Visible = visible != 0;
        state.Layers.push_back(std::move(r));
    }
    // Bytes left over mean the content does not match its count, so the whole state is refused.
    if (!in.AtEnd()) return std::nullopt;
    return state;
}
