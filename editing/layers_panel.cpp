/*
 * Carries out the Layers window's edits on the layer tables and work files. A resize starts with
 * BeginLayerResize, which keeps the unresized picture in a file; each PreviewLayerResize then
 * scales from that copy, so repeated steps do not add up their losses. Text-layer controls are
 * written straight into the tables, and a rename changes the table entries and the work file
 * together or restores the entries.
 */
#include "editing/layers_panel.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "editing/document.h"
#include "editing/image_layers.h"
#include "editing/layer_files.h"
#include "io/picture_size.h"
#include "platform/arith.h"
#include "platform/exception.h"
#include "platform/ui.h"
#include "shell/services/app_paths.h"

bool EditingTextLayerCell = false;

const char kCannotRenameBackgroundText[] = "Cannot rename the Background";
const char kCannotEditBackgroundAlphaText[] = "You cannot Edit the Background's Alpha Channel";
const char kLayerTooLargeText[] = "Not enough memory to resize the layer to this size";

// The plus is skipped by hand because from_chars accepts only a minus. The whole text must be
// consumed, so "12a" fails, as does a number too large for 32 bits. On failure value is left
// untouched.
bool ParseLayerEditValue(const std::string& text, int32_t minimum, int32_t maximum, int32_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    int32_t v = 0;
    const auto [end, error] = std::from_chars(first, last, v);
    if (first == last || error != std::errc() || end != last || v < minimum || v > maximum) return false;
    value = v;
    return true;
}

// The + 1 keeps the step from ever being 0; a distance of 60 gives 3 + 1 = 4. Subtracting in long
// double avoids integer overflow.
int32_t ResizeStepIncrement(int32_t position, int32_t startPosition) {
    return Round(std::abs(static_cast<long double>(position) - startPosition) * 0.05L) + 1;
}

// For an 800 x 600 copy, a new width of 400 gives 400 * 600 / 800 = 300. Very flat pictures could
// round to 0, so the result is at least 1.
int32_t KeptRatioSide(int32_t changedSide, int32_t copyChangedSide, int32_t copyOtherSide) {
    if (copyChangedSide <= 0) return copyOtherSide;
    return std::max(1, Round(static_cast<long double>(changedSide) * copyOtherSide / copyChangedSide));
}

std::string UnresizedLayerFile() { return WorkDir + "layertemp.bmp"; }

void BeginLayerResize() {
    if (CurrentLayer < 1 || CurrentLayer > LayerCount) return;
    std::error_code error;
    // An existing copy is kept, since by then the layer itself may already hold a resized preview.
    if (std::filesystem::exists(UnresizedLayerFile(), error)) return;
    TBitmap picture;
    LoadLayerBitmap(false, CurrentLayer, picture);
    picture.SaveToFile(UnresizedLayerFile());
}

// Needs the copy written by BeginLayerResize. The side derived from the ratio is handed back
// through width or height, even when the size is then refused.
bool PreviewLayerResize(int32_t& width, int32_t& height, bool widthChanged, bool keepRatio) {
    const int32_t i = CurrentLayer;
    if (i < 1 || i > LayerCount) return false;
    TBitmap copy;
    copy.LoadFromFile(UnresizedLayerFile());
    if (keepRatio) {
        if (widthChanged)
            height = KeptRatioSide(width, copy.Width(), copy.Height());
        else
            width = KeptRatioSide(height, copy.Height(), copy.Width());
    }
    // The preview and its undo step each hold the picture at 32 bits, and the canvas
    // composes it: refuse a size the memory cannot hold rather than fail half-way.
    const TDeclaredPicture wanted{width, height, 32, 3};
    bool resized = width >= 1 && height >= 1 && IEPictureSizeAcceptable(wanted, -1, 0);
    // Only the copy in memory is resized here, so running out of memory leaves the layer file and
    // tables as they were.
    if (resized) {
        try {
            ResizeLayerPicture(copy, width, height, false);
        } catch (const std::bad_alloc&) {
            resized = false;
        } catch (const EOutOfMemory&) {
            resized = false;
        }
    }
    if (!resized) {
        MessageDlg(kLayerTooLargeText, mtError, TMsgDlgButtons{mbOK});
        return false;
    }
    SaveLayerBitmap(i, copy);
    LayerWidth[i] = copy.Width();
    LayerHeight[i] = copy.Height();
    LayerResizePending = 1;
    // The cache may still hold the layer at its former size, so its entry is dropped for the next
    // draw to use the new file.
    SetLayerCacheState(false, i, i);
    return true;
}

bool StoreTextLayerFromPanel(const TTextLayerPanel& panel) {
    // Read before CurrentTextLayer changes, because the result depends on whether this layer was
    // already current.
    const int32_t previous = CurrentTextLayer;
    const int32_t t = panel.Row + 1;
    if (t < 1 || t > TextLayerCount) return false;
    CurrentTextLayer = t;
    TextLayerX[t] = panel.X;
    TextLayerY[t] = panel.Y;
    // The panel gives opacity and the table holds transparency: 70 is stored as 30.
    TextLayerTransparency[t] = 100 - panel.Amount;
    const bool visibilityChanged = TextLayerVisible[t] != panel.Visible;
    TextLayerVisible[t] = panel.Visible;
    TextLayerFontHeight[t] = panel.FontHeight;
    TextLayerFontWidth[t] = panel.FontWidth;
    TextLayerAngle[t] = panel.Angle;
    TextLayerText[t] = panel.Text;
    return t == previous && (visibilityChanged || TextLayerVisible[t]);
}

bool RenameImageLayer(int32_t layer, const std::string& name) {
    if (layer < 1 || layer > LayerCount || name.empty() || name == LayerNames[layer]) return false;
    const std::string oldName = LayerNames[layer], oldFileName = LayerFileNames[layer];
    // The old path has to be taken before MakeUniqueLayerName changes the entry it is built from.
    const std::string oldPath = LayerFilePath(layer);
    MakeUniqueLayerName(layer, name);
    const std::string newPath = LayerFilePath(layer);
    std::error_code error;
    // Without a file on disk, or with an unchanged path, only the table entries change.
    if (newPath != oldPath && std::filesystem::exists(oldPath, error)) {
        std::filesystem::rename(oldPath, newPath, error);
        if (error) {
            // Both entries go back together, so the layer still points at the file that was not
            // moved.
            LayerNames[layer] = oldName;
            LayerFileNames[layer] = oldFileName;
            MessageDlg("The layer could not be renamed: " + error.message(), mtError, TMsgDlgButtons{mbOK});
            return false;
        }
    }
    return true;
}
