// The current texture: a picture chosen from a category (a sub-folder of the textures
// folder), kept 24-bit in the work folder as ActualTextureFile, with the settings the
// texture paint mode, the fills and the texture filters read, and the notifications that
// keep the Texture window, the main window and the Filters/Effects dialog in step. The
// scale (TextureScale) and blend mode (TextureBlendMode) live with the brush and mixers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern std::vector<std::string> TextureCategories;  // folder names, sorted ignoring case
extern int32_t TextureCategoryIndex;                // -1 for none
extern std::vector<std::string> TextureFiles;       // full paths, sorted
extern int32_t TextureFileIndex;                    // -1 for none
extern bool TextureInverted;
extern bool TextureColored;
extern uint32_t TextureColor;  // 0x00BBGGRR

// The scale's range, as its up-down has it.
inline constexpr int32_t kMinTextureScale = 5;
inline constexpr int32_t kMaxTextureScale = 500;

// A listener: told which of the categories, the files, the texture and the settings
// changed. A window that installs one clears it in its destructor.
using TTextureListener = std::function<void(bool categories, bool files, bool texture, bool settings)>;
extern TTextureListener TextureWindowHook;
extern TTextureListener TextureChangedHook;
extern TTextureListener TextureDialogHook;

// Calls the window's, the main window's and the dialog's listener, in that order.
void NotifyTexture(bool categories, bool files, bool texture, bool settings);
// Store the value, then notify the settings alone. The scale is held to 5..500.
void SetTextureScale(int32_t value);
void SetTextureBlendMode(int32_t value);
void SetTextureInverted(bool value);
void SetTextureColored(bool value);
void SetTextureColor(uint32_t value);

// The current category's folder (with its separator), empty with no category.
std::string GetTextureFolder();
// The current texture file, empty with none.
std::string GetTextureFile();
// The current file, when it exists, becomes ActualTextureFile (24-bit BMP); the texture is
// notified either way. A file that cannot be read leaves ActualTextureFile as it was.
void LoadCurrentTexture();
// The sub-folders of TexturesDir whose names have no extension; the category index is
// pulled into range.
void ScanTextureCategories();
// The picture files of the current category; the first becomes current.
void ScanTextureFiles();
void SelectTextureCategory(const std::string& name);
bool FindTextureFile(const std::string& fileName, int32_t& index);
// Makes a file current; a file outside the current category makes its folder's parent the
// textures root, with its folder as the only category.
void SelectTextureFile(const std::string& fileName);
void RescanTextures();

// Program start and end: the settings of section "Textures" are read and written; the
// category and the root are not kept.
void InitTextureState();
void FinalizeTextureState();
void ReadTextureSettings();
void WriteTextureSettings();
