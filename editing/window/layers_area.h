// The main window's area of the "Layer" menu and the composition's small views: its state and handlers. The window owns
// one; the other areas reach it through LayersArea().
#pragma once

#include "shell/window_hub.h"

class TLayersArea {
public:
    // Marks the composition current and refreshes the small views of the bitmap: the
    // project's tab preview and the caption.
    void RefreshProjectThumbnail(TBitmap& bitmap);
    void UpdateLayerLabel();
    // ---- the "Layer" menu (editing/window/main_window_layers.cpp) ----
    void InitLayerMenu();
    // The menus' opening: a pending resize is committed and the items follow the layers.
    void ImageLayer1Click();
    void BlankLayer1Click();
    void grouplayers1Click();
    void FromBackground1Click();
    void FromFile1Click();
    void From32bitPNGwithalphachannel1Click();
    void PastefromClipboard1Click();
    void Duplicate1Click();
    void BringtoFront1Click();
    void SendtoBack1Click();
    void MergewithBackground1Click();
    void Delete1Click();
    void HideAll1Click();
    void ShowAll1Click();
    void MergeAllwithBackground1Click();
    void DeleteAll1Click();
    void Duplicate2Click();
    void Delete2Click();
    void BringtoFront2Click();
    void SendtoBack2Click();
    // "Insert Text..": the "Insert text" window over the current background.
    void InsertText1Click();
    // "Grouped Position" item index (0-12) arranges the group, then redraws.
    void ArrangeGroupFromMenu(int32_t index);
    // A "Grouped Position" item's click: the item (the sender) carries its index as "Tag".
    void Group_AligntotheLeft1Click();
    void FlattenGroup1Click();
    // "Image Layer > Position": the current layer placed in the picture.
    void AlignCenter1Click();
    void CenterHorizontally1Click();
    void CenterVertically1Click();
    void AlignLeft1Click();
    void AlignRight1Click();
    void AlignTop1Click();
    void AlignBottom1Click();
    // The layer items that turn text layers, the current object and the selection into
    // layers and back (editing/window/main_window_layer_transfers.cpp).
    void FromCurrentObject1Click();
    void FromCurrentTextLayer1Click();
    void FromZarvoFramefile1Click();
    void CopytoObject1Click();
    void SelectCurrentLayerMask1Click();
    void ConverttoImageLayer1Click();
    void MergewithcurrentImageLayer1Click();
    // Hooks the items above into the "Layer" menu and the Layers window's menus.
    void InitLayerTransferItems();
    // The 32-bit PNG import; frames are resampled to the background's size.
    void ImportPngLayers(bool frame);
    QMenu* ImageLayer1 = nullptr;
    // The folders the layer imports last chose from.
    std::string LastObjectsFolder, LastPNGLayersFolder;
};

// The main window's object of this area.
TLayersArea& LayersArea();
template <>
inline TLayersArea& AreaOf<TLayersArea>() {
    return LayersArea();
}
