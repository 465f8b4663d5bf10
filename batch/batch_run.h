// The batch run without a window: the batch thread that walks the projects' exchange files
// and runs the ticked commands on them, the names of the files "SAVE TO FILE" writes, the
// option values the run reads back, and the pauses between its steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_script.h"
#include "platform/messages.h"

class TBitmap;

// Every pause of the run goes through this one routine: the program keeps the pauses the
// editor's steps were made for (the undo writer and the tabs catch up meanwhile), tests make
// them 0 ms.
using TBatchSleep = std::function<void(int32_t ms)>;
void SetBatchSleep(TBatchSleep sleep);
void BatchSleep(int32_t ms);

// The settings sections of the option dialogs.
inline constexpr char kBatchSaveSection[] = "Batch\\TBatchSaveDLG";
inline constexpr char kBatchResizeSection[] = "Batch\\TBatchResizeDLG";
inline constexpr char kBatchCropSection[] = "Batch\\TBatchCropDLG";
inline constexpr char kBatchDropShadowSection[] = "Batch\\TBatchDropShadowDLG";

// The exchange file of project n: "batchfile<n>.bmp" in the project's folder.
std::string BatchExchangeFileName(const std::string& projectFolder, int32_t n);

// The "SAVE TO FILE" options as the run reads them back, with the run's defaults.
struct TBatchSaveOptions {
    std::string Folder;  // with a trailing separator; empty when none was stored
    std::string Extension = "bmp";
    int32_t ExtensionIndex = 0;  // 6 keeps the source's extension
    int32_t Quality = 90;
    bool Overwrite = false;
    bool KeepOriginalNames = true;
    std::string FileName = "pic";
    int32_t Digits = 0;
    int32_t StartNumeration = 1;
};
TBatchSaveOptions ReadBatchSaveOptions();

// The name "SAVE TO FILE" writes project n's picture to; sourceFileName is the project's
// picture file. exists tells whether a file is there (the file system by default).
std::string BatchOutputName(const TBatchSaveOptions& options, const std::string& sourceFileName, int32_t n,
                            const std::function<bool(const std::string&)>& exists = {});

// The largest sizes in pixels and the largest font size the option dialogs can give: values
// read back from the settings are kept within them, and within the dialogs' other ranges.
inline constexpr int32_t kBatchLargestPixels = 2000000;
inline constexpr int32_t kBatchLargestFontSize = 1000;

// The parameter lists the run gives each command whose options come from a dialog; the
// others keep the table's (none). Unknown names give empty lists. Values outside their
// dialog's ranges are brought into them.
TBatchParamsBGRA ReadBatchCommandParams(const std::string& name);

// The batch thread. The main window's steps (before and after each file) run on the main
// thread through Synchronize; the commands run on this thread unless marked Synchronized.
class TbatchProcessor : public TThread {
public:
    TbatchProcessor();
    ~TbatchProcessor() override;

    std::unique_ptr<TBatchScriptLibrary> Library;
    std::unique_ptr<TBatchScriptLibrary> BaseLibrary;
    std::vector<std::string> Files;
    std::vector<std::unique_ptr<TBatchScript>> Scripts;
    std::atomic<bool> Running{false};
    std::atomic<int32_t> Current{-1};
    std::unique_ptr<TBitmap> Bitmap;
    std::atomic<bool> Ready{false};
    std::function<void(TbatchProcessor* Sender)> OnFileStart;
    // Called after each file whose exchange file was written back; FileOk tells whether it was.
    std::function<void(TbatchProcessor* Sender)> OnFileDone;
    std::function<void(TbatchProcessor* Sender)> OnAllDone;

    void InitBatch();
    void FreeBatch();
    TBatchScript* ScriptById(int32_t Id);
    std::unique_ptr<TBatchScript> CreateScriptById(int32_t Id);
    std::unique_ptr<TBatchScript> CreateScriptByName(const std::string& Name);
    void AddScript(std::unique_ptr<TBatchScript> Command);
    // The run list's command of that name (case ignored), nullptr when none.
    TBatchScript* RunListEntry(const std::string& Name);

    // The current file's outcome, read by OnFileDone on the main thread.
    bool FileOk = false;
    // What went wrong per file, in run order: "<file>: <what>". Written by this thread while
    // it runs and read by the main thread after it ended (or from a synchronised step).
    std::vector<std::string> Failures;

    // How long LoadFile waits for an exchange file to appear.
    int32_t LoadWaitMs = 2000;

protected:
    void Execute() override;

private:
    bool LoadFile();
    void RunScripts();
    bool SaveFile();
    void Fail(const std::string& what);
    void ReleasePicture();
};

// The commands of the batch list, named as in the list's text (joined by ","), in that order.
std::vector<std::string> BatchScriptNames(const std::string& listText);

// Batch script files: the file's lines for the ticked names (in tick order), with the path
// of the file without its extension.
inline constexpr char kBatchScriptHeader[] = "Zarvo Trelvane Batch Script File";
inline constexpr char kBatchScriptRegistryLine[] = "\\Software\\Kestrova\\Zarvo_6_0\\Batch\\";
std::vector<std::string> BatchScriptLines(const std::vector<std::string>& ticked, const std::string& fileName);
// Writes the lines with CR LF; the file is replaced only when complete. Throws on failure.
void WriteBatchScriptFile(const std::string& fileName, const std::vector<std::string>& ticked);
// The names to tick from a script file's lines, in file order, each once (lines 1 and 2
// skipped; every line up to "[START_REG_FILE]" as it stands, CR removed).
std::vector<std::string> ReadBatchScriptLines(const std::vector<std::string>& lines);
// A script of every command is a few kilobytes: a file beyond this is no script.
inline constexpr uintmax_t kLargestBatchScriptFile = 1 << 20;
// Reads the file's lines; throws EInOutError when it cannot be read, is no regular file or
// is larger than kLargestBatchScriptFile.
std::vector<std::string> ReadBatchScriptFile(const std::string& fileName);

// Lengths of the resize and crop options.
enum TBatchUnit : int32_t { buPixels = 0, buCm = 1, buMm = 2, buInch = 3 };
double ConvertLength(double value, int32_t from, int32_t to, int32_t dpi);

struct TBatchStandardFormat {
    const char* Text;
    double Width, Height;
    int32_t Unit;
};
inline constexpr int32_t kBatchStandardFormatCount = 29;
extern const TBatchStandardFormat kBatchStandardFormats[kBatchStandardFormatCount];

// The resize and crop options' values (the dialogs' model), with their defaults.
struct TBatchLengthOptions {
    bool Crop = false;
    int32_t Mode = 0;
    int32_t Format = 0;
    double Width = 640, Height = 480;
    double Margin[4] = {0, 0, 0, 0};  // left, top, right, bottom
    double Percent = 100;
    int32_t Unit = buPixels;
    int32_t Dpi = 120;
    int32_t PixelWidth = 640, PixelHeight = 480;
    int32_t PixelMargin[4] = {0, 0, 0, 0};

    // Selecting a standard format: its width, height and unit; "Custom" changes nothing.
    void ApplyFormat(int32_t index);
    // The unit changes: the lengths are converted into it.
    void ChangeUnit(int32_t unit);
    // The lengths in whole pixels.
    void ComputePixels();
    void Load(const std::string& section);
    void Save(const std::string& section) const;
};

// The example path the save options show: folder + "OriginalName." + format, or folder +
// name + "#." + format.
std::string BatchSavePreview(const std::string& folder, bool keepOriginalNames, const std::string& fileName,
                             const std::string& format);
