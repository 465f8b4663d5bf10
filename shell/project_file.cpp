// Project files: the ".zvp" with the bitmaps one after another and its ".dat" index, and
// the parked form of a project in its folder.
#include <QString>
#include <QTabBar>
#include <filesystem>
#include <fstream>

#include "editing/layer_files.h"
#include "editing/undo_ring.h"
#include "effects/pixel_access.h"
#include "io/editor/project_index.h"
#include "platform/debug_log.h"
#include "platform/replacing_file.h"
#include "platform/streams.h"
#include "platform/ui.h"
#include "shell/editor_state.h"
#include "shell/projects_area.h"
#include "shell/projects.h"
#include "shell/services/app_paths.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

namespace {

constexpr char kParkedBackground[] = "$$$$$$$$$background$$$$$$$$$.bmp";
constexpr char kCannotCreate[] = "Cannot create project file";

// The layer file of parked layer i: named by its place, so that no layer's name ever
// becomes a file name.
std::string ParkedLayerFile(const std::string& folder, int32_t i) {
    return folder + "/zlayer" + std::to_string(i) + ".bmp";
}

std::string FolderOf(const std::string& fileName) {
    const fs::path folder = fs::path(fileName).parent_path();
    // A bare file name has no parent path. The "." keeps the paths joined from this result
    // relative; an empty folder would turn "/zlayer1.bmp" into a file at the root.
    return folder.empty() ? "." : folder.string();
}

// The document's layer tables as index entries; byte lengths and layer sizes are the
// caller's.
TProjectIndex IndexOfDocument() {
    // The document's tables count from 1 and the index's vectors from 0, so layer i becomes entry
    // i - 1. The callers rely on that order when they add the sizes and lengths.
    TProjectIndex index;
    index.Width = BackgroundBitmap.Width();
    index.Height = BackgroundBitmap.Height();
    index.DpiX = PictureDpiX;
    index.DpiY = PictureDpiY;
    for (int32_t i = 1; i <= LayerCount; ++i) {
        TProjectImageLayer& l = index.ImageLayers.emplace_back();
        l.Name = LayerNames[i];
        l.X = LayerX[i];
        l.Y = LayerY[i];
        l.Transparency = LayerTransparency[i];
        l.BlendMode = LayerBlendMode[i];
        l.Visible = LayerVisible[i] ? "true" : "false";
    }
    for (int32_t i = 1; i <= TextLayerCount; ++i) {
        TProjectTextLayer& t = index.TextLayers.emplace_back();
        t.Text = TextLayerText[i];
        t.FontName = TextLayerFontName[i];
        t.Color = TextLayerColor[i];
        t.FontHeight = TextLayerFontHeight[i];
        t.FontWidth = TextLayerFontWidth[i];
        t.X = TextLayerX[i];
        t.Y = TextLayerY[i];
        t.Transparency = TextLayerTransparency[i];
        t.Angle = TextLayerAngle[i];
        t.WaveAmplitude = TextLayerWaveAmplitude[i];
        t.WavePeriod = TextLayerWavePeriod[i];
        t.Visible = TextLayerVisible[i] ? "true" : "false";
    }
    return index;
}

// The index's layer tables into the document (names, places, modes and text layers).
void ApplyIndexTables(const TProjectIndex& index) {
    LayerCount = static_cast<int32_t>(index.ImageLayers.size());
    TextLayerCount = static_cast<int32_t>(index.TextLayers.size());
    // An index without a resolution leaves the document's present DPI values as they are.
    if (index.HasDpi) {
        PictureDpiX = index.DpiX;
        PictureDpiY = index.DpiY;
    }
    for (int32_t i = 1; i <= LayerCount; ++i) {
        const TProjectImageLayer& l = index.ImageLayers[static_cast<size_t>(i - 1)];
        LayerNames[i] = l.Name;
        LayerX[i] = l.X;
        LayerY[i] = l.Y;
        LayerTransparency[i] = l.Transparency;
        LayerBlendMode[i] = l.BlendMode;
        // Visibility is stored as text. Only the exact word "true" shows the layer; any other text
        // hides it.
        LayerVisible[i] = l.Visible == "true";
        LayerFileNames[i].clear();
    }
    // A second loop on purpose: the old file names of all the layers in use are cleared before the
    // first new one is assigned, so no assignment meets a leftover name from the project before.
    for (int32_t i = 1; i <= LayerCount; ++i) AssignLayerFileName(i);
    for (int32_t i = 1; i <= TextLayerCount; ++i) {
        const TProjectTextLayer& t = index.TextLayers[static_cast<size_t>(i - 1)];
        TextLayerText[i] = t.Text;
        TextLayerFontName[i] = t.FontName;
        TextLayerColor[i] = t.Color;
        TextLayerFontHeight[i] = t.FontHeight;
        TextLayerFontWidth[i] = t.FontWidth;
        TextLayerX[i] = t.X;
        TextLayerY[i] = t.Y;
        TextLayerTransparency[i] = t.Transparency;
        TextLayerAngle[i] = t.Angle;
        TextLayerWaveAmplitude[i] = t.WaveAmplitude;
        TextLayerWavePeriod[i] = t.WavePeriod;
        TextLayerVisible[i] = t.Visible == "true";
    }
}

bool WriteTextFile(const std::string& fileName, const std::string& text) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a write error that appears only then still counts in the
    // result. A file that could not be opened also gives false, because the stream is already in
    // its failed state.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

// Writes the background and then the layers in order into one file, and records in the index how
// many bytes each takes. Reading them back depends on this order and on these lengths.
bool TProjectsArea::SaveProjectFile(const std::string& fileName) {
    // Both files are written beside their targets and replace them only once both are
    // complete, so a failed save leaves an earlier pair as it was.
    std::unique_ptr<TReplacingFileStream> index, project;
    try {
        index = std::make_unique<TReplacingFileStream>(ProjectIndexName(fileName));
    } catch (const std::exception&) {
        MessageDlg(kCannotCreate, mtError, {mbOK});
        return false;
    }
    project = std::make_unique<TReplacingFileStream>(fileName);
    TProjectIndex entries = IndexOfDocument();
    BackgroundBitmap.SaveToStream(*project);
    // The background is the first thing in the stream, so the position after it equals its length.
    entries.BackgroundLength = project->Position();
    for (int32_t i = 1; i <= LayerCount; ++i) {
        TBitmap layer;
        LoadLayerBitmap(false, i, layer);
        TProjectImageLayer& l = entries.ImageLayers[static_cast<size_t>(i - 1)];
        // The size comes from the bitmap that is really written, not from the layer tables, so the
        // index matches the stored data.
        l.Width = layer.Width();
        l.Height = layer.Height();
        const int64_t start = project->Position();
        layer.SaveToStream(*project);
        // The length is the distance the position moved: a start at 1000 and an end at 1400 give
        // 400 bytes.
        l.ByteLength = project->Position() - start;
    }
    // The index text can be built only now, since it needs the lengths of all the bitmaps. Both
    // streams are fully written before the first Commit.
    const std::string text = ProjectIndexText(entries);
    index->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    project->Commit();
    index->Commit();
    return true;
}

// The file is loaded into a separate object, and the document changes only after a complete read.
// A newer or unreadable file leaves the open project as it was.
bool TProjectsArea::ReadProjectFile(const std::string& fileName) {
    TLoadedProject project;
    const TIndexReadResult read = LoadProjectFile(fileName, project);
    if (read == TIndexReadResult::Newer) MessageDlg(kNewerProjectVersionMessage, mtInformation, {mbOK});
    if (read != TIndexReadResult::Read) return false;
    ApplyLoadedProject(project);
    return true;
}

void TProjectsArea::ApplyLoadedProject(TLoadedProject& project) {
    BackgroundBitmap.Assign(project.Background);
    // Must come before the loop: it sets the LayerCount that the loop runs to and assigns the
    // layers' file names.
    ApplyIndexTables(project.Index);
    for (int32_t i = 1; i <= LayerCount; ++i) {
        // Layers needs one bitmap for each image layer of the index, in the same order, and no
        // entry may be null.
        TBitmap& layer = *project.Layers[static_cast<size_t>(i - 1)];
        LayerWidth[i] = layer.Width();
        LayerHeight[i] = layer.Height();
        SaveLayerBitmap(i, layer);
    }
}

// Parks the document by writing its index and background and then moving the layer files, not
// copying them. The moves come last, so a failure in either of the first two steps returns while
// the layer files are still in their working places.
bool TProjectsArea::WriteParkedProject(const std::string& name) {
    const std::string folder = FolderOf(name);
    TProjectIndex entries = IndexOfDocument();
    for (int32_t i = 1; i <= LayerCount; ++i) {
        TProjectImageLayer& l = entries.ImageLayers[static_cast<size_t>(i - 1)];
        l.Width = LayerWidth[i];
        l.Height = LayerHeight[i];
        GetLayerBitmapSize(i, l.Width, l.Height);
    }
    if (!WriteTextFile(ProjectIndexName(name), ProjectIndexText(entries))) {
        MessageDlg(kCannotCreate, mtError, {mbOK});
        return false;
    }
    try {
        BackgroundBitmap.SaveToFile(folder + "/" + kParkedBackground);
    } catch (const std::exception& error) {
        MessageDlg(std::string(kCannotCreate) + "\n" + error.what(), mtError, {mbOK});
        return false;
    }
    for (int32_t i = 1; i <= LayerCount; ++i) {
        const std::string from = LayerFilePath(i);
        std::error_code ec;
        // A layer without a file is passed over. A move that fails is logged and does not change
        // the result.
        if (fs::is_regular_file(from, ec) && !RenameNoReplace(from, ParkedLayerFile(folder, i)))
            WriteDebugLog("Could not park layer file " + from);
    }
    return true;
}

// The reverse of WriteParkedProject: it moves the layer files back to working names. If the index
// cannot be read, it returns before it touches the document.
void TProjectsArea::ReadParkedProject(const std::string& name) {
    const std::string folder = FolderOf(name);
    TProjectIndex index;
    if (ReadProjectIndex(ProjectIndexName(name), index) != TIndexReadResult::Read) return;
    BackgroundBitmap.LoadFromFile(folder + "/" + kParkedBackground);
    // Assigns new working file names, which LayerFilePath needs in the loop below as the targets
    // of the moves.
    ApplyIndexTables(index);
    for (int32_t i = 1; i <= LayerCount; ++i) {
        const std::string parked = ParkedLayerFile(folder, i);
        std::error_code ec;
        if (fs::is_regular_file(parked, ec) && !RenameNoReplace(parked, LayerFilePath(i)))
            WriteDebugLog("Could not restore layer file " + parked);
        LayerWidth[i] = index.ImageLayers[static_cast<size_t>(i - 1)].Width;
        LayerHeight[i] = index.ImageLayers[static_cast<size_t>(i - 1)].Height;
        GetLayerBitmapSize(i, LayerWidth[i], LayerHeight[i]);
    }
}

void TProjectsArea::SaveZarvoProject1Click() {
    if (!PictureLoaded) return;
    // A layer resize still pending is applied before anything is written, so the saved layers have
    // their final size. The hook may be unset, hence the test.
    if (UndoHooks.ApplyPendingLayerResize) UndoHooks.ApplyPendingLayerResize();
    TFileDialog dialog;
    dialog.Filter = "Zarvo 4.0 Project|*.zvp";
    dialog.InitialDir = LastProjectsFolder;
    const std::string current = fs::path(CurrentFileName).filename().string();
    // Cuts off the extension by its length: "photo.jpg" has 9 characters and ".jpg" 4, so the
    // first 5 remain and the dialog offers "photo".
    dialog.FileName = current.substr(0, current.size() - ExtractFileExt(current).size());
    if (!UserInterface().SaveFileDialog(dialog)) return;
    const fs::path chosen(dialog.FileName);
    const std::string folder = FolderOf(dialog.FileName);
    const std::string chosenName = chosen.filename().string();
    const std::string base = chosenName.substr(0, chosenName.size() - ExtractFileExt(chosenName).size());
    // The target always ends in ".zvp": a typed "work.bmp" is saved as "work.zvp" in the chosen
    // folder.
    const std::string target = folder + "/" + base + ".zvp";
    // The files that would really be replaced are the ".zvp" and its index, whatever
    // extension was typed.
    std::string existing;
    for (const std::string& file : {target, ProjectIndexName(target)}) {
        std::error_code ec;
        if (fs::exists(file, ec)) existing += "\n" + file;
    }
    if (!existing.empty() &&
        MessageDlg("File already exists: do you want to overwrite it?" + existing, mtInformation, {mbYes, mbNo}) !=
            mrYes)
        return;
    // A failed save returns here, so the saved flag, the file name, the tab text and the
    // remembered folder change only after a success.
    if (!SaveProjectFile(target)) return;
    ProjectSaved = true;
    CurrentFileName = chosenName;
    // Projects are numbered from 1 and tabs from 0.
    if (ProjectTabs && CurrentProject >= 1) ProjectTabs->setTabText(CurrentProject - 1, QString::fromStdString(chosenName));
    LastProjectsFolder = folder;
}

void TProjectsArea::OpenZarvoProject1Click() {
    TFileDialog dialog;
    dialog.Filter = "Zarvo 4.0 Projects|*.zvp";
    dialog.InitialDir = LastProjectsFolder;
    dialog.AllowMultiSelect = true;
    if (!UserInterface().OpenFileDialog(dialog)) return;
    // When the dialog gives no list, its single FileName becomes a list of one, so the loop below
    // handles both cases.
    std::vector<std::string> files = dialog.Files.empty() ? std::vector<std::string>{dialog.FileName} : dialog.Files;
    for (const std::string& file : files) OpenFileAsProject(file);
    if (!files.empty()) LastProjectsFolder = FolderOf(files.front());
}

void TProjectsArea::Version1Click() { MessageDlg("Version 6.0.11", mtInformation, {mbOK}); }
