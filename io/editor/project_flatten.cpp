/*
 * Loads a saved project completely with LoadProjectFile, then paints it into one bitmap from the
 * bottom up. The background replaces the bitmap's content, the visible image layers are blended
 * over it in index order, and the visible texts are drawn last.
 */
#include "io/editor/project_flatten.h"

#include "effects/mypix.h"
#include "platform/exception.h"
#include "platform/ui.h"
#include "platform/vcl_bitmap.h"

namespace {

// Spellings other than these six throw instead of counting as hidden.
bool IsVisible(const std::string& line) {
    if (line == "true" || line == "True" || line == "TRUE") return true;
    if (line == "false" || line == "False" || line == "FALSE") return false;
    throw EConvertError("'" + line + "' is not a valid boolean value");
}

}  // namespace

void FlattenProjectFile(TBitmap& bitmap, const std::string& fileName) {
    TLoadedProject project;
    switch (LoadProjectFile(fileName, project)) {
        case TIndexReadResult::NotThere:
            return;
        case TIndexReadResult::Newer:
            MessageDlg(kNewerProjectVersionMessage, mtInformation, {mbOK});
            return;
        case TIndexReadResult::Read:
            break;
    }
    Tmypix pix;
    bitmap.Assign(project.Background);
    // Layers[i] belongs to ImageLayers[i], because LoadProjectFile adds one bitmap per index
    // entry.
    for (size_t i = 0; i < project.Layers.size(); ++i) {
        const TProjectImageLayer& l = project.Index.ImageLayers[i];
        if (IsVisible(l.Visible))
            pix.CompositeLayer32(bitmap, *project.Layers[i], l.Transparency, l.X, l.Y, 0,
                                 static_cast<TBlendMode>(l.BlendMode), true);
    }
    // Text transparency is stored in percent but passed as a fraction, so 25 becomes 0.25.
    for (const TProjectTextLayer& t : project.Index.TextLayers)
        if (IsVisible(t.Visible))
            pix.RenderText(bitmap, 0, true, t.Text, t.FontName, {}, static_cast<TColor>(t.Color), t.X, t.Y,
                           t.FontHeight, t.FontWidth, t.Angle, t.WaveAmplitude, t.WavePeriod,
                           t.Transparency / 100.0);
}
