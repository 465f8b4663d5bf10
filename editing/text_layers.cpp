/*
 * Adds, copies, deletes and reorders text layers held in parallel tables, where index t of every
 * table belongs to text layer t. Slots 1 to TextLayerCount are in use without gaps, and the
 * highest number is the front. New layers are appended, a deletion moves the later slots down, and
 * reordering exchanges two slots. CurrentTextLayer is kept in step each time, and the hooks are
 * called once the tables are consistent again.
 */
#include "editing/text_layers.h"

#include <algorithm>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "platform/ui.h"

const char kTooManyTextLayersText[] =
    "Cannot create more than 30 layers !, sorry (if you really need to build more layers contact the author of "
    "the program";
const char kDeleteTextLayerQuestion[] =
    "Are you sure you want to delete the current Text layer (this cannot be undone) ?";

namespace {

// A hook nobody has set is empty, and calling an empty std::function would throw.
template <typename F, typename... A>
void Call(const F& hook, A... args) {
    if (hook) hook(args...);
}

// True means refused, with the user already told. Callers ask before raising TextLayerCount, so a
// refusal leaves the tables as they were.
bool RefuseWhenFull() {
    if (TextLayerCount < kMaxTextLayers) return false;
    MessageDlg(kTooManyTextLayersText, mtInformation, TMsgDlgButtons{mbOK});
    return true;
}

// Has to cover every table: one left out would leave the target slot with the value of another
// layer. A new table must also be added to SwapTextSlots, ClearTextLayerSlot and the undo record.
void CopyTextSlot(int32_t from, int32_t to) {
    TextLayerX[to] = TextLayerX[from];
    TextLayerY[to] = TextLayerY[from];
    TextLayerTransparency[to] = TextLayerTransparency[from];
    TextLayerVisible[to] = TextLayerVisible[from];
    TextLayerAngle[to] = TextLayerAngle[from];
    TextLayerWaveAmplitude[to] = TextLayerWaveAmplitude[from];
    TextLayerWavePeriod[to] = TextLayerWavePeriod[from];
    TextLayerText[to] = TextLayerText[from];
    TextLayerFontName[to] = TextLayerFontName[from];
    TextLayerFontStyle[to] = TextLayerFontStyle[from];
    TextLayerFontHeight[to] = TextLayerFontHeight[from];
    TextLayerFontWidth[to] = TextLayerFontWidth[from];
    TextLayerColor[to] = TextLayerColor[from];
    TextLayerWidth[to] = TextLayerWidth[from];
    TextLayerHeight[to] = TextLayerHeight[from];
}

void SwapTextSlots(int32_t a, int32_t b) {
    std::swap(TextLayerX[a], TextLayerX[b]);
    std::swap(TextLayerY[a], TextLayerY[b]);
    std::swap(TextLayerTransparency[a], TextLayerTransparency[b]);
    std::swap(TextLayerVisible[a], TextLayerVisible[b]);
    std::swap(TextLayerAngle[a], TextLayerAngle[b]);
    std::swap(TextLayerWaveAmplitude[a], TextLayerWaveAmplitude[b]);
    std::swap(TextLayerWavePeriod[a], TextLayerWavePeriod[b]);
    std::swap(TextLayerText[a], TextLayerText[b]);
    std::swap(TextLayerFontName[a], TextLayerFontName[b]);
    std::swap(TextLayerFontStyle[a], TextLayerFontStyle[b]);
    std::swap(TextLayerFontHeight[a], TextLayerFontHeight[b]);
    std::swap(TextLayerFontWidth[a], TextLayerFontWidth[b]);
    std::swap(TextLayerColor[a], TextLayerColor[b]);
    std::swap(TextLayerWidth[a], TextLayerWidth[b]);
    std::swap(TextLayerHeight[a], TextLayerHeight[b]);
}

// The cache state is set before the hooks run, so whatever they redraw already finds it.
void Changed() {
    SetLayerCacheState(false, -2, -2);
    Call(LayerHooks.TextLayersChanged);
    Call(LayerHooks.RedrawCanvas);
}

bool ValidText(int32_t t) { return t >= 1 && t <= TextLayerCount && t <= kMaxTextLayers; }

}  // namespace

void ClearTextLayerSlot(int32_t t) {
    // Allows slots beyond TextLayerCount, unlike ValidText, because PutTextLayersState empties all
    // slots whatever the count is.
    if (t < 0 || t > kTextLayerSlots) return;
    TextLayerX[t] = TextLayerY[t] = TextLayerTransparency[t] = TextLayerAngle[t] = 0;
    TextLayerWaveAmplitude[t] = TextLayerWavePeriod[t] = TextLayerFontHeight[t] = TextLayerFontWidth[t] = 0;
    TextLayerWidth[t] = TextLayerHeight[t] = 0;
    TextLayerColor[t] = 0;
    TextLayerVisible[t] = false;
    TextLayerText[t].clear();
    TextLayerFontName[t].clear();
    TextLayerFontStyle[t] = TFontStyles{};
}

bool AddTextLayer(const TTextLayerValues& values) {
    if (RefuseWhenFull()) return false;
    // The raised count is itself the new slot: with 3 layers the new one is number 4.
    const int32_t t = ++TextLayerCount;
    CurrentTextLayer = t;
    TextLayerX[t] = values.X;
    TextLayerY[t] = values.Y;
    // The window gives opacity and the table keeps transparency: 70 becomes 30.
    TextLayerTransparency[t] = 100 - values.Amount;
    TextLayerVisible[t] = true;
    TextLayerAngle[t] = values.Angle;
    TextLayerWaveAmplitude[t] = TextLayerWavePeriod[t] = 0;
    TextLayerText[t] = values.Text;
    TextLayerFontName[t] = values.FontName;
    TextLayerFontStyle[t] = values.FontStyle;
    TextLayerFontHeight[t] = values.FontHeight;
    TextLayerFontWidth[t] = values.FontWidth;
    TextLayerColor[t] = values.Color;
    TextLayerWidth[t] = TextLayerHeight[t] = 0;
    Changed();
    return true;
}

bool DuplicateTextLayer(int32_t c) {
    // Tested before the full check, so an invalid c is refused without a message.
    if (!ValidText(c)) return false;
    if (RefuseWhenFull()) return false;
    const int32_t t = ++TextLayerCount;
    // Position is copied too, so the duplicate lies exactly over its original.
    CopyTextSlot(c, t);
    CurrentTextLayer = t;
    Changed();
    return true;
}

bool DeleteTextLayerRow(int32_t r) {
    if (r < 0 || !ValidText(r + 1)) return false;
    if (MessageDlg(kDeleteTextLayerQuestion, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes) return false;
    // Goes upwards so that each slot is read before it is overwritten. Deleting row 1 of 4 layers
    // copies slot 3 to 2 and 4 to 3; slot 4 is then a leftover and is cleared.
    for (int32_t t = r + 2; t <= TextLayerCount; ++t) CopyTextSlot(t, t - 1);
    ClearTextLayerSlot(TextLayerCount);
    // Lowered only after the old last slot was cleared by its number. With 4 layers and r = 2, 3
    // remain and layer 2 becomes current; with r = 0 it is layer 1.
    TextLayerCount -= 1;
    // The row above becomes current; the first row stays current while any remain.
    CurrentTextLayer = TextLayerCount == 0 ? 0 : std::min(std::max(r, 1), TextLayerCount);
    Changed();
    return true;
}

void SwapTextLayers(int32_t a, int32_t b) {
    // Equal or invalid numbers are ignored without any notice.
    if (a == b || !ValidText(a) || !ValidText(b)) return;
    SetLayerCacheState(false, -2, -2);
    SwapTextSlots(a, b);
    if (CurrentTextLayer == a)
        CurrentTextLayer = b;
    else if (CurrentTextLayer == b)
        CurrentTextLayer = a;
    // The canvas redraw is not asked for here; the two callers below get it through Changed().
    Call(LayerHooks.TextLayersChanged);
}

void BringTextLayerToFront() {
    if (!ValidText(CurrentTextLayer) || CurrentTextLayer >= TextLayerCount) return;
    // An exchange, not a shift: with 4 layers and layer 2 current, the front layer drops to place
    // 2 while layer 3 stays where it is.
    SwapTextLayers(CurrentTextLayer, TextLayerCount);
    Changed();
}

void SendTextLayerToBack() {
    if (!ValidText(CurrentTextLayer) || CurrentTextLayer <= 1) return;
    SwapTextLayers(CurrentTextLayer, 1);
    Changed();
}

// Red is the lowest byte: 0x804020 gives "32,64,128".
std::string TextLayerColorText(uint32_t color) {
    return std::to_string(color & 0xFF) + "," + std::to_string((color >> 8) & 0xFF) + "," +
           std::to_string((color >> 16) & 0xFF);
}
