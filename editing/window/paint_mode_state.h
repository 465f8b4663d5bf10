// What the current paint mode lays besides its colour, gathered for the shape commit and the
// fills: the current texture, prepared from the Texture window's state, and the current
// gradient with its layout, blend mode and ramp.
#pragma once

class TBitmap;
struct TPaintModeSettings;

// Fills paint's texture and gradient fields from the program's state. In texture mode the
// texture is prepared into texture (which must outlive every use of paint) from
// ActualTextureFile, inverted and coloured as the Texture window says; without that file it
// stays empty and paint.Texture null.
void AddTextureAndGradient(TPaintModeSettings& paint, TBitmap& texture);

// Tells the user that the texture mode needs a texture first.
void ReportMissingTexture();
