// The text-layer operations that need no window: a new text layer from the "Insert text"
// window's values, duplicating, deleting and exchanging text layers, and the typing timer's
// rule that previews the text at most once a tick.
#pragma once

#include <cstdint>
#include <string>

#include "platform/font_styles.h"

// The message names the tables' size, one above the number of text layers that fit.
extern const char kTooManyTextLayersText[];
extern const char kDeleteTextLayerQuestion[];

// What the "Insert text" window hands to a new text layer.
struct TTextLayerValues {
    int32_t X = 50;
    int32_t Y = 50;
    int32_t Amount = 100;  // opacity in percent
    int32_t Angle = 0;
    std::string Text;
    std::string FontName;
    TFontStyles FontStyle;
    int32_t FontHeight = 48;
    int32_t FontWidth = 16;
    uint32_t Color = 0;
};

// Empties one slot of the text-layer tables.
void ClearTextLayerSlot(int32_t t);
// A new text layer, current; the 30th is refused with a message (false) and nothing changes.
bool AddTextLayer(const TTextLayerValues& values);
// A copy of text layer c on top, current; refused like AddTextLayer.
bool DuplicateTextLayer(int32_t c);
// "Delete" of the Layers grid's row r (text layer r + 1) after the confirmation; r = -1 (no
// current row) does nothing. The current text layer stays within the layers that remain.
bool DeleteTextLayerRow(int32_t r);
// Exchanges two text layers (1..TextLayerCount); the current one follows its layer.
void SwapTextLayers(int32_t a, int32_t b);
void BringTextLayerToFront();
void SendTextLayerToBack();
// The grid's column 2 for a duplicated layer: its colour as "R,G,B".
std::string TextLayerColorText(uint32_t color);

// The typing preview: a change stores the text and starts the timer; each tick previews once
// when the text differs from the one shown, and stops the timer when it does not.
class TTextTypingTimer {
public:
    // True when the timer is to be started.
    bool Change(const std::string& text) {
        fPending = text;
        fRunning = true;
        return true;
    }
    enum class TTick { Preview, Stop };
    TTick Tick() {
        if (fPending == fShown) {
            fRunning = false;
            return TTick::Stop;
        }
        fShown = fPending;
        return TTick::Preview;
    }
    void Stop() { fRunning = false; }
    bool Running() const { return fRunning; }
    const std::string& Shown() const { return fShown; }
    // The text as the preview last drew it (the window sets it when it previews by itself).
    void SetShown(const std::string& text) { fShown = text; }

private:
    std::string fPending;
    std::string fShown;
    bool fRunning = false;
};
