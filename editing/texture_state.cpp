/*
 * Keeps the choice of texture: the category folders under TexturesDir, the picture files of the
 * chosen folder, and the scale, blend mode and colour settings. Work flows downwards: choosing a
 * category lists its files, listing files picks the first, and picking a file writes it as a
 * 24-bit bitmap to ActualTextureFile. Each stage tells the listeners which part changed.
 * Categories must be scanned before files, since the folder comes from the category index.
 */
#include "editing/texture_state.h"

#include <algorithm>
#include <filesystem>

#include "editing/brush_masks.h"
#include "editing/retouch_mixers.h"
#include "io/editor/picture_loader.h"
#include "platform/debug_log.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/app_paths.h"
#include "shell/services/settings_store.h"
#include "shell/services/utility_routines.h"

std::vector<std::string> TextureCategories;
// Index into the list above, with -1 for no choice; TextureFileIndex works the same way.
int32_t TextureCategoryIndex = -1;
std::vector<std::string> TextureFiles;
int32_t TextureFileIndex = -1;
bool TextureInverted = false;
bool TextureColored = false;
uint32_t TextureColor = 0;

TTextureListener TextureWindowHook;
TTextureListener TextureChangedHook;
TTextureListener TextureDialogHook;

namespace {

constexpr char kSection[] = "Textures";

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values, so letters beyond ASCII must pass through
    // unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void NotifyTexture(bool categories, bool files, bool texture, bool settings) {
    // Pointers avoid copying the listeners. They run in this order, and unset ones are skipped.
    for (const TTextureListener* hook : {&TextureWindowHook, &TextureChangedHook, &TextureDialogHook})
        if (*hook) (*hook)(categories, files, texture, settings);
}

// Like the other setters, this notifies even when the value stays the same, so a listener that
// calls a setter from its handler gets notified again.
void SetTextureScale(int32_t value) {
    TextureScale = std::clamp(value, kMinTextureScale, kMaxTextureScale);
    NotifyTexture(false, false, false, true);
}

void SetTextureBlendMode(int32_t value) {
    // Limits the number to 0..Colorize3 before the cast, so a mode numbered above Colorize3 cannot
    // be set here.
    TextureBlendMode = static_cast<TBlendMode>(std::clamp(value, 0, static_cast<int32_t>(TBlendMode::Colorize3)));
    NotifyTexture(false, false, false, true);
}

void SetTextureInverted(bool value) {
    TextureInverted = value;
    NotifyTexture(false, false, false, true);
}

void SetTextureColored(bool value) {
    TextureColored = value;
    NotifyTexture(false, false, false, true);
}

void SetTextureColor(uint32_t value) {
    // Only the three colour bytes are kept: 0xFF112233 becomes 0x112233.
    TextureColor = value & 0x00FFFFFF;
    NotifyTexture(false, false, false, true);
}

std::string GetTextureFolder() {
    if (TextureCategoryIndex < 0 || TextureCategoryIndex >= static_cast<int32_t>(TextureCategories.size())) return {};
    const std::string& name = TextureCategories[static_cast<size_t>(TextureCategoryIndex)];
    // A category with an empty name stands for TexturesDir itself.
    return name.empty() ? TexturesDir : AddTrailingBackslash(TexturesDir + name);
}

std::string GetTextureFile() {
    if (TextureFileIndex < 0 || TextureFileIndex >= static_cast<int32_t>(TextureFiles.size())) return {};
    return TextureFiles[static_cast<size_t>(TextureFileIndex)];
}

void LoadCurrentTexture() {
    // Without files the listeners are not told of a new texture.
    if (TextureFiles.empty()) return;
    const std::string file = GetTextureFile();
    std::error_code error;
    if (!file.empty() && std::filesystem::is_regular_file(file, error)) {
        try {
            TBitmap picture;
            LoadPictureToBitmap(picture, file, {});
            // Converted before saving, so that ActualTextureFile has one pixel format whatever the
            // source picture had.
            picture.SetPixelFormat(pf24bit);
            picture.SaveToFile(ActualTextureFile);
        } catch (const std::exception& e) {
            // A picture that fails to load is logged and goes no further, and the listeners are
            // still notified below.
            WriteDebugLog("The texture " + file + " was not loaded: " + e.what());
        }
    }
    NotifyTexture(false, false, true, false);
}

void ScanTextureCategories() {
    TextureCategories.clear();
    std::error_code error;
    // The error_code forms make a missing or unreadable folder end the loop with a shorter or
    // empty list instead of an exception.
    for (std::filesystem::directory_iterator it(TexturesDir, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path name = it->path().filename();
        std::error_code kind;
        // Folders whose name has an extension are left out: "Wood" is listed, "Wood.old" is not.
        if (it->is_directory(kind) && name.extension().empty()) TextureCategories.push_back(name.string());
    }
    // Folders come in no fixed order: by name, ignoring case.
    std::sort(TextureCategories.begin(), TextureCategories.end(), [](const std::string& a, const std::string& b) {
        const std::string la = Lower(a), lb = Lower(b);
        // Names that differ only in case are ordered by their exact characters, so the result does
        // not depend on the order in which they were found.
        return la != lb ? la < lb : a < b;
    });
    const auto count = static_cast<int32_t>(TextureCategories.size());
    // Keeps the former index where it still fits: 5 with three folders left becomes 2, -1 becomes
    // 0, and an empty list gives -1.
    TextureCategoryIndex = std::min(std::max(TextureCategoryIndex, 0), count - 1);
    NotifyTexture(true, false, false, false);
}

void ScanTextureFiles() {
    const std::string folder = GetTextureFolder();
    if (!folder.empty()) ListFilesByExtension(TextureFiles, folder, "*.*", PictureFileExtensions);
    TextureFileIndex = TextureFiles.empty() ? -1 : 0;
    // Sent before the texture is loaded, so listeners know the new file list by the time they hear
    // of the new texture.
    NotifyTexture(false, true, false, false);
    LoadCurrentTexture();
}

void SelectTextureCategory(const std::string& name) {
    const auto at = std::find(TextureCategories.begin(), TextureCategories.end(), name);
    // The name must match exactly, including case. An unknown name leaves no category chosen.
    TextureCategoryIndex = at == TextureCategories.end() ? -1 : static_cast<int32_t>(at - TextureCategories.begin());
    ScanTextureFiles();
}

bool FindTextureFile(const std::string& fileName, int32_t& index) {
    const auto at = std::find(TextureFiles.begin(), TextureFiles.end(), fileName);
    // On a miss index keeps the caller's value.
    if (at == TextureFiles.end()) return false;
    index = static_cast<int32_t>(at - TextureFiles.begin());
    return true;
}

void SelectTextureFile(const std::string& fileName) {
    const std::string folder = AddTrailingBackslash(std::filesystem::path(fileName).parent_path().string());
    if (CompareFolders(folder, GetTextureFolder()) != 0) {
        TexturesDir = AddTrailingBackslash(ParentFolder(folder));
        // The trailing backslash makes parent_path() return the folder itself, so filename()
        // yields its last part.
        const std::string name = std::filesystem::path(folder).parent_path().filename().string();
        TextureCategories = {name};
        SelectTextureCategory(name);
    }
    int32_t index = -1;
    bool found = FindTextureFile(fileName, index);
    std::error_code error;
    // A file that exists but is not listed may have been added since the last scan, so the folder
    // is listed again and searched once more.
    if (!found && std::filesystem::exists(fileName, error)) {
        ScanTextureFiles();
        found = FindTextureFile(fileName, index);
    }
    if (found) {
        TextureFileIndex = index;
        LoadCurrentTexture();
    }
}

void RescanTextures() {
    // Reset so that the scans start from the first category and its first file rather than from
    // former places.
    TextureCategoryIndex = TextureFileIndex = -1;
    ScanTextureCategories();
    ScanTextureFiles();
}

void ReadTextureSettings() {
    // Stored values get the same limits as in the setters, but are assigned directly, so no
    // listener is called.
    TextureScale = std::clamp(RegReadInteger(kSection, "Scale", 100), kMinTextureScale, kMaxTextureScale);
    TextureBlendMode = static_cast<TBlendMode>(
        std::clamp(RegReadInteger(kSection, "BlendMode", 0), 0, static_cast<int32_t>(TBlendMode::Colorize3)));
    TextureInverted = RegReadBool(kSection, "Inverted", false);
    TextureColored = RegReadBool(kSection, "Colored", false);
    TextureColor = static_cast<uint32_t>(RegReadInteger(kSection, "Color", 0)) & 0x00FFFFFF;
}

void WriteTextureSettings() {
    RegWriteInteger(kSection, "Scale", TextureScale);
    RegWriteInteger(kSection, "BlendMode", static_cast<int32_t>(TextureBlendMode));
    RegWriteBool(kSection, "Inverted", TextureInverted);
    RegWriteBool(kSection, "Colored", TextureColored);
    // The cast keeps the value, since the colour's top byte is cleared wherever it is set.
    RegWriteInteger(kSection, "Color", static_cast<int32_t>(TextureColor));
}

void InitTextureState() {
    // Defaults are in place before RescanTextures, whose notifications may lead listeners to read
    // them. The stored settings then replace them.
    TextureScale = 100;
    TextureBlendMode = TBlendMode::Normal;
    TextureInverted = TextureColored = false;
    TextureColor = 0;
    TextureCategories.clear();
    TextureFiles.clear();
    RescanTextures();
    ReadTextureSettings();
}

void FinalizeTextureState() {
    WriteTextureSettings();
    // The indices stay as they are; the range checks in GetTextureFolder and GetTextureFile then
    // return an empty string.
    TextureCategories.clear();
    TextureFiles.clear();
}
