// Undo of text layers. A text layer has no pixels, so its undo step keeps the text-layer
// tables themselves (every layer's text, font, colour, place and the rest, the number of
// layers and the current one) in the step's slot file. Undo and Redo swap them with the
// tables as they are, so one step takes back creating, moving, editing, reordering or
// deleting a text layer, and brings it back again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/font_styles.h"

struct TTextLayerRecord {
    std::string Text;
    std::string FontName;
    TFontStyles FontStyle;
    int32_t FontHeight = 0;
    int32_t FontWidth = 0;
    uint32_t Color = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Transparency = 0;
    int32_t Angle = 0;
    int32_t WaveAmplitude = 0;
    int32_t WavePeriod = 0;
    bool Visible = false;
    int32_t Width = 0;
    int32_t Height = 0;
    bool operator==(const TTextLayerRecord&) const = default;
};

struct TTextLayersState {
    int32_t Current = 0;
    std::vector<TTextLayerRecord> Layers;  // text layer 1 first
    bool operator==(const TTextLayersState&) const = default;
};

// The text-layer tables as they are now.
TTextLayersState TakeTextLayersState();
// Puts a state into the tables (slots past its layers emptied).
void PutTextLayersState(const TTextLayersState& state);

// The bytes of a step's slot file, and back; nullopt for bytes that are not such a file or
// that name more layers than the tables hold.
std::string TextLayersStateBytes(const TTextLayersState& state);
std::optional<TTextLayersState> ParseTextLayersState(const std::string& bytes);

// After a change of the text layers: records `before` as one undo step when the tables
// differ from it; a change that changed nothing records none. False when no step was taken.
bool SaveTextLayersStep(const TTextLayersState& before);
// The step the newest press or command took for the picture becomes the step of the text
// layers instead, holding `before` (the text tool's window that ends in a new text layer
// leaves the picture as it was). False when there is no such step.
bool TurnNewestStepIntoTextLayersStep(const TTextLayersState& before);
// Undo and Redo of a text-layer step: swaps the tables with the slot's. False when the
// slot could not be read or written (the tables and the slot then stay as they were).
bool SwapTextLayersStep(int32_t slot);
