/*
 * Runs a list of picture commands over a list of exchange files on a worker thread, and supplies
 * the naming, settings, script-file and length arithmetic around that run. InitBatch has to come
 * first, because it empties the lists and the handlers; files, scripts and handlers are set after
 * it. For each file, Execute lets LoadFile fill the shared Bitmap, RunScripts lend it to the
 * commands in turn, and SaveFile write it back under the same name. Loading, saving and the
 * handlers go through Synchronize. A problem recorded by Fail does not keep the following files
 * from being processed.
 */
#include "batch/batch_run.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "batch/batch_commands.h"
#include "io/editor/picture_loader.h"
#include "platform/arith.h"
#include "platform/debug_log.h"
#include "platform/exception.h"
#include "platform/replacing_file.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/safe_file_name.h"
#include "shell/services/settings_store.h"
#include "shell/services/utility_routines.h"

namespace fs = std::filesystem;

namespace {

// Guards gSleep, which one thread may replace while the batch thread is about to pause.
std::mutex gSleepLock;
// While this is empty, BatchSleep really sleeps.
TBatchSleep gSleep;

// The error_code overload keeps a bad or unreachable path from throwing: it counts as not there. A
// folder of that name counts as there.
bool FileThere(const std::string& name) {
    std::error_code ec;
    return fs::exists(fs::path(name), ec);
}

// Drops the folder and the last extension: "a/photo.old.jpg" gives "photo.old".
std::string NameWithoutExt(const std::string& path) {
    const fs::path p = fs::path(path);
    return p.stem().string();
}

// Counts by dividing by ten until one digit is left: 0 and 9 give 1, 10 gives 2. The sign is not
// counted.
int32_t DecimalDigits(int64_t n) {
    int32_t digits = 1;
    for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++digits;
    return digits;
}

}  // namespace

void SetBatchSleep(TBatchSleep sleep) {
    std::lock_guard<std::mutex> lock(gSleepLock);
    gSleep = std::move(sleep);
}

void BatchSleep(int32_t ms) {
    TBatchSleep sleep;
    {
        // The function is copied under the lock and called after it is released, so a long pause
        // does not block SetBatchSleep, and the function may itself call SetBatchSleep without a
        // deadlock.
        std::lock_guard<std::mutex> lock(gSleepLock);
        sleep = gSleep;
    }
    if (sleep) {
        sleep(ms);
        return;
    }
    // Zero and negative times return at once.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Number 3 gives "batchfile3.bmp" in the project folder, whether or not the folder was passed with
// its trailing backslash.
std::string BatchExchangeFileName(const std::string& projectFolder, int32_t n) {
    return AddTrailingBackslash(projectFolder) + "batchfile" + std::to_string(n) + ".bmp";
}

// The numbers are handed on as stored, without limits; BatchOutputName copes with an odd digit
// count itself.
TBatchSaveOptions ReadBatchSaveOptions() {
    const std::string s = kBatchSaveSection;
    TBatchSaveOptions o;
    RegReadString(s, "directory", "", o.Folder);
    // The option's initial value serves as the fallback, so a missing entry leaves it as it was.
    // The file name below works the same way.
    RegReadString(s, "extension", o.Extension, o.Extension);
    o.ExtensionIndex = RegReadInteger(s, "extension_ix", 0);
    o.Quality = RegReadInteger(s, "PicQuality", 90);
    o.Overwrite = RegReadInteger(s, "Overwrite_Existing", 0) != 0;
    o.KeepOriginalNames = RegReadInteger(s, "KeepOriginalNames", 1) != 0;
    RegReadString(s, "filename", o.FileName, o.FileName);
    o.Digits = RegReadInteger(s, "NumerationFormat", 0);
    o.StartNumeration = RegReadInteger(s, "StartNumeration", 1);
    return o;
}

// Builds the name for the n-th file, counted from 1. The exists parameter replaces the disk test
// when given. A name is only chosen here, not reserved: two calls with no file written between
// them can return the same one.
std::string BatchOutputName(const TBatchSaveOptions& options, const std::string& sourceFileName, int32_t n,
                            const std::function<bool(const std::string&)>& exists) {
    const auto there = exists ? exists : FileThere;
    // Joined to the name as it stands, so it must already end with a separator.
    const std::string folder = options.Folder;
    // Index 6 keeps the source file's own extension. The other branch adds the dot itself, so
    // Extension has to be stored without one.
    const std::string extension =
        options.ExtensionIndex == 6 ? ExtractFileExt(sourceFileName) : "." + options.Extension;
    std::string base;
    if (options.KeepOriginalNames) {
        base = folder + NameWithoutExt(sourceFileName);
    } else {
        // Start 5 and n 1 give 5. The sum is made in 64 bits so that a large start value cannot
        // overflow.
        const int64_t number = static_cast<int64_t>(options.StartNumeration) + n - 1;
        base = folder + SafeFileName(options.FileName);
        // Digits is the number of zeros put before a one-digit number, so the full width is Digits
        // + 1. With Digits 3, 7 becomes "0007" (3 zeros), 12 becomes "0012" (2 zeros) and 1000
        // gets none. A longer number is not cut, and the cap of 8 zeros bounds what a wild setting
        // can add.
        const int32_t zeros = options.Digits - (DecimalDigits(number) - 1);
        if (zeros > 0) base += std::string(static_cast<size_t>(std::min(zeros, 8)), '0');
        base += std::to_string(number);
    }
    // Overwrite counts only together with original names; a numbered name still goes through the
    // test below.
    if (options.KeepOriginalNames && options.Overwrite) return base + extension;
    if (!there(base + extension)) return base + extension;
    // Tries suffixes from 1 up until one is free: with "a.jpg" and "a(1).jpg" present the result
    // is "a(2).jpg".
    for (int64_t k = 1;; ++k) {
        const std::string name = base + "(" + std::to_string(k) + ")" + extension;
        if (!there(name)) return name;
    }
}

// Fills the parameter groups of a command from its settings section. The position of a value
// within its group is its meaning to the command, so entries must not be reordered. A name matched
// by no branch returns the parameters untouched; names are compared without regard to case.
TBatchParamsBGRA ReadBatchCommandParams(const std::string& name) {
    TBatchParamsBGRA p;
    // Every value is kept within what its dialog offers: the settings file may hold anything.
    const auto ci = [&](const char* section, const char* value, int32_t fallback, int32_t low, int32_t high) {
        return TBatchVariant(std::clamp(RegReadInteger(section, value, fallback), low, high));
    };
    const auto cf = [&](const char* section, const char* value, double fallback, double low, double high) {
        const double v = RegReadFloat(section, value, fallback);
        // The finite test comes first because clamp would pass a NaN through unchanged; NaN and
        // infinity become the fallback.
        return TBatchVariant(std::isfinite(v) ? std::clamp(v, low, high) : fallback);
    };
    if (CompareText(name, "Crop") == 0) {
        const char* s = kBatchCropSection;
        // Width, height, percentage, then the margins in the order left, top, right, bottom. The
        // mode goes into the second group.
        p[0] = {ci(s, "Size_inpixels_W", 1, 1, kBatchLargestPixels),
                ci(s, "Size_inpixels_H", 1, 1, kBatchLargestPixels),
                cf(s, "Percent_Size", 100, 1, 100),
                ci(s, "Margin_inpixels_L", 0, 0, kBatchLargestPixels),
                ci(s, "Margin_inpixels_T", 0, 0, kBatchLargestPixels),
                ci(s, "Margin_inpixels_R", 0, 0, kBatchLargestPixels),
                ci(s, "Margin_inpixels_B", 0, 0, kBatchLargestPixels)};
        p[1] = {ci(s, "Crop_mode", 0, 0, 2)};
    } else if (CompareText(name, "Resize") == 0) {
        const char* s = kBatchResizeSection;
        p[0] = {ci(s, "Size_inpixels_W", 1, 1, kBatchLargestPixels), ci(s, "Size_inpixels_H", 1, 1, kBatchLargestPixels),
                cf(s, "Percent_Size", 100, 1, 300)};
        p[1] = {ci(s, "Resize_mode", 0, 0, 3)};
    } else if (CompareText(name, "Add Drop Shadow") == 0) {
        const char* s = kBatchDropShadowSection;
        // The mask keeps the low 24 bits, so a stored value with higher bits set still yields a
        // plain colour.
        p[0] = {TBatchVariant(static_cast<int32_t>(RegReadInteger(s, "Background_Color", 0xFFFFFF) & 0xFFFFFF))};
        p[1] = {ci(s, "DropShadow_Size", 3, 1, 10), ci(s, "DropShadow_Direction", 3, 0, 3)};
    } else if (CompareText(name, "Add Watermark") == 0) {
        const std::string s = "Batch\\TBatchWatermarkDLG";
        std::string line1, line2, font;
        RegReadString(s, "Line1", "", line1);
        RegReadString(s, "Line2", "", line2);
        RegReadString(s, "Font_name", "", font);
        const auto i = [&](const char* value, int32_t fallback, int32_t low, int32_t high) {
            return ci(s.c_str(), value, fallback, low, high);
        };
        // Fourteen entries, the count the watermark engine expects. The last one is a constant and
        // is not read from the settings.
        p[0] = {line1,
                line2,
                TBatchVariant(static_cast<int32_t>(RegReadInteger(s, "Color", 0) & 0xFFFFFF)),
                font,
                i("Transparence", 0, 0, 100),
                i("Font_size", 8, 1, kBatchLargestFontSize),
                i("Font_options_bold", 0, 0, 1),
                i("Font_options_italic", 0, 0, 1),
                i("Font_options_underline", 0, 0, 1),
                i("Font_options_strikeout", 0, 0, 1),
                i("Autosize", 0, 0, 1),
                i("HasShadow", 0, 0, 1),
                i("AlignedTo", 0, 0, 9),
                TBatchVariant(int32_t{1})};
    }
    return p;
}

// ---- the thread ----

TbatchProcessor::TbatchProcessor() = default;

TbatchProcessor::~TbatchProcessor() {
    // Execute works on the members: it ends before they go.
    Terminate();
    // A processor that was never started has no thread to wait for.
    if (Started()) WaitFor();
    FreeBatch();
}

// Also resets a processor used before: files, scripts, handlers and failures of the last run are
// dropped. Library starts as a copy of BaseLibrary, so changes to its scripts can be made without
// touching the base set.
void TbatchProcessor::InitBatch() {
    Bitmap = std::make_unique<TBitmap>();
    Files.clear();
    Scripts.clear();
    Library = std::make_unique<TBatchScriptLibrary>();
    BaseLibrary = std::make_unique<TBatchScriptLibrary>();
    FillBatchLibrary(*BaseLibrary);
    Library->Assign(*BaseLibrary);
    Current = -1;
    OnFileStart = nullptr;
    OnFileDone = nullptr;
    OnAllDone = nullptr;
    Failures.clear();
    Ready = true;
    Running = false;
}

// With Ready cleared, Execute returns at once until InitBatch is called again. Pointers obtained
// from ScriptById or RunListEntry are dead after this.
void TbatchProcessor::FreeBatch() {
    Library.reset();
    BaseLibrary.reset();
    Files.clear();
    Scripts.clear();
    Bitmap.reset();
    Running = false;
    Ready = false;
}

// The script stays owned by Library. Null is returned for an unknown Id and before InitBatch.
TBatchScript* TbatchProcessor::ScriptById(int32_t Id) {
    if (!Library) return nullptr;
    auto& list = Library->Scripts;
    // Normally a script sits at the index equal to its Id; the check of the stored Id guards that
    // shortcut, and the search below finds a script that sits elsewhere.
    if (Id >= 0 && Id < static_cast<int32_t>(list.size()) && list[static_cast<size_t>(Id)]->Id == Id)
        return list[static_cast<size_t>(Id)].get();
    for (auto& s : list)
        if (s->Id == Id) return s.get();
    return nullptr;
}

// Returns a separate copy that the caller owns and may change. An unknown Id still gives a script,
// a default one carrying that Id, never null.
std::unique_ptr<TBatchScript> TbatchProcessor::CreateScriptById(int32_t Id) {
    auto script = std::make_unique<TBatchScript>();
    if (TBatchScript* known = ScriptById(Id)) script->Assign(*known);
    script->Id = Id;
    return script;
}

std::unique_ptr<TBatchScript> TbatchProcessor::CreateScriptByName(const std::string& Name) {
    auto script = CreateScriptById(IndexOfBatchCommand(Name));
    // A name the table does not know keeps its name, so that the run can still find its entry.
    if (script->Id < 0) script->Name = Name;
    return script;
}

// Takes ownership. The order of the calls is the order in which the commands run on each file.
void TbatchProcessor::AddScript(std::unique_ptr<TBatchScript> Command) { Scripts.push_back(std::move(Command)); }

// Ignores case and returns the first match, so of two entries with the same name the second cannot
// be reached this way.
TBatchScript* TbatchProcessor::RunListEntry(const std::string& Name) {
    for (auto& s : Scripts)
        if (CompareText(s->Name, Name) == 0) return s.get();
    return nullptr;
}

// Records the message under the current file's bare name, for example "batchfile2.bmp: ...".
// Called on the batch thread as well as inside Synchronize, where that thread is waiting, so two
// calls do not append at the same time.
void TbatchProcessor::Fail(const std::string& what) {
    const int32_t i = Current;
    const std::string file = i >= 0 && i < static_cast<int32_t>(Files.size()) ? Files[static_cast<size_t>(i)] : "";
    Failures.push_back(fs::path(file).filename().string() + ": " + what);
    WriteDebugLog("Batch: " + Failures.back());
}

void TbatchProcessor::Execute() {
    Running = false;
    // With nothing to do, no handler is called, not even OnAllDone.
    if (!Ready || Files.empty() || Scripts.empty()) return;
    Running = true;
    try {
        // There are two ways to stop. Clearing Running lets the current file finish and still
        // reports OnAllDone; Terminate leaves at the next check and skips the remaining handlers.
        for (int32_t i = 0; !Terminated() && i < static_cast<int32_t>(Files.size()) && Running; ++i) {
            Current = i;
            // Reset before OnFileStart, so a handler does not see the previous file's result.
            FileOk = false;
            Synchronize([this] {
                if (OnFileStart) OnFileStart(this);
            });
            if (Terminated()) break;
            const bool loaded = LoadFile();
            if (Terminated()) break;
            if (loaded) {
                BatchSleep(400);
                if (Terminated()) break;
                RunScripts();
                // Leaving here means the changed picture is not written, and the exchange file
                // keeps its old content.
                if (Terminated()) break;
                // Says only that the picture was written. After a failed command the file is still
                // saved, so FileOk can be true while Failures has an entry for it.
                FileOk = SaveFile();
            }
            if (Terminated()) break;
            // Also called for a file that could not be loaded, with FileOk false.
            Synchronize([this] {
                if (OnFileDone) OnFileDone(this);
            });
        }
        // After the last file, also when it failed: the window gets its interface back.
        if (!Terminated())
            Synchronize([this] {
                if (OnAllDone) OnAllDone(this);
            });
    } catch (...) {
        Running = false;
        ReleasePicture();
        throw;
    }
    Running = false;
    ReleasePicture();
}

// Shrinks the bitmap to nothing but keeps the object, so the next run can load into it.
void TbatchProcessor::ReleasePicture() {
    // The thread stays until the next run: the last file's picture goes with this one.
    if (Bitmap) Bitmap->SetSize(0, 0);
}

bool TbatchProcessor::LoadFile() {
    const std::string name = Files[static_cast<size_t>(Current.load())];
    // The main thread writes the file; it may still be on its way.
    for (int32_t waited = 0; !FileThere(name);) {
        if (waited >= LoadWaitMs || Terminated()) break;
        BatchSleep(100);
        waited += 100;
    }
    // Tells the two ways out of the loop apart: the file was found, or the wait was given up.
    if (!FileThere(name)) {
        Fail("the exchange file was not written");
        return false;
    }
    bool ok = false;
    Synchronize([&] {
        try {
            LoadPictureToBitmap(*Bitmap, name, "");
            // The commands always start from 24 bits per pixel, whatever the file held. If the
            // conversion throws, the load counts as failed.
            Bitmap->SetPixelFormat(pf24bit);
            ok = true;
        } catch (const std::exception& e) {
            Fail(std::string("the exchange file cannot be read: ") + e.what());
        }
    });
    return ok;
}

void TbatchProcessor::RunScripts() {
    for (auto& script : Scripts) {
        if (Terminated()) return;
        script->SetBitmap(Bitmap.get());
        std::string error;
        // Exceptions are caught inside the function, so none has to cross from the synchronized
        // call to this thread, and the bitmap is always withdrawn from the script afterwards.
        const auto run = [&] {
            try {
                script->ExecuteScript();
            } catch (const std::exception& e) {
                error = e.what();
            } catch (...) {
                error = "unknown error";
            }
        };
        // A script marked Synchronized runs through Synchronize while this thread waits; the
        // others work right here.
        if (script->Synchronized)
            Synchronize(run);
        else
            run();
        // The bitmap is only lent: no script keeps a pointer to it after its turn.
        script->SetBitmap(nullptr);
        if (!error.empty()) {
            // The rest of this file's list is skipped; the picture is kept as it stands.
            Fail("\"" + script->Name + "\": " + error);
            return;
        }
    }
}

// Writes over the exchange file that LoadFile read, which is how the result gets back to whoever
// supplied the picture.
bool TbatchProcessor::SaveFile() {
    const std::string name = Files[static_cast<size_t>(Current.load())];
    bool ok = false;
    Synchronize([&] {
        BatchSleep(200);
        try {
            // Written beside the old file and renamed over it once complete.
            Bitmap->SaveToFile(name);
            ok = true;
        } catch (const std::exception& e) {
            Fail(std::string("the result cannot be written: ") + e.what());
        }
        BatchSleep(100);
    });
    return ok;
}

// Splits at commas and keeps empty parts, without trimming: "a,,b" gives three names with an empty
// one in the middle, and "a," gives "a" and an empty name. An empty text gives no names at all.
std::vector<std::string> BatchScriptNames(const std::string& listText) {
    std::vector<std::string> names;
    if (listText.empty()) return names;
    size_t start = 0;
    for (;;) {
        const size_t comma = listText.find(',', start);
        names.push_back(listText.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

// ---- script files ----

std::vector<std::string> BatchScriptLines(const std::vector<std::string>& ticked, const std::string& fileName) {
    // Two fixed lines stand before the names; ReadBatchScriptLines skips exactly two, so both must
    // change together.
    std::vector<std::string> lines = {kBatchScriptHeader, "1"};
    lines.insert(lines.end(), ticked.begin(), ticked.end());
    const fs::path p = fs::path(fileName);
    lines.push_back("[START_REG_FILE]");
    // The script's own path without its extension: "jobs/web.txt" is written as "jobs/web".
    lines.push_back((p.parent_path() / p.stem()).string());
    lines.push_back(kBatchScriptRegistryLine);
    lines.push_back("[STOP_REG_FILE]");
    return lines;
}

void WriteBatchScriptFile(const std::string& fileName, const std::vector<std::string>& ticked) {
    // The text is complete before the file is opened, and Commit comes last, after the whole text
    // has been written.
    std::string text;
    for (const std::string& line : BatchScriptLines(ticked, fileName)) text += line + "\r\n";
    TReplacingFileStream file(fileName);
    file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    file.Commit();
}

// Takes the names between the two leading lines and the marker, keeping the first of any
// duplicates in place: Crop, Resize, Crop gives Crop, Resize. The leading lines are not checked, a
// missing marker means reading to the end, and fewer than three lines give no names.
std::vector<std::string> ReadBatchScriptLines(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (size_t i = 2; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // What follows the marker is the file's own path and the settings key: no names.
        if (line == "[START_REG_FILE]") break;
        if (seen.insert(line).second) names.push_back(std::move(line));
    }
    return names;
}

std::vector<std::string> ReadBatchScriptFile(const std::string& fileName) {
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(fileName), ec);
    // Refuses folders and devices before opening them. A missing file passes this test and is
    // reported by the open below.
    if (!ec && fs::exists(status) && !fs::is_regular_file(status))
        throw EInOutError("\"" + fileName + "\" is not a batch script file.");
    // If the size cannot be determined the limit is skipped, and opening the file decides.
    const uintmax_t size = fs::file_size(fs::path(fileName), ec);
    if (!ec && size > kLargestBatchScriptFile)
        throw EInOutError("\"" + fileName + "\" is too large for a batch script file.");
    std::ifstream in(fs::path(fileName), std::ios::binary);
    if (!in) throw EInOutError("Cannot open file \"" + fileName + "\".");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The file is read in binary mode, so the carriage return of a CR LF ending is still there
        // and is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // The loop also ends at a normal end of file; bad() singles out a real read error, so a
    // partial list is not returned as complete.
    if (in.bad()) throw EInOutError("Cannot read file \"" + fileName + "\".");
    return lines;
}

// ---- lengths ----

double ConvertLength(double value, int32_t from, int32_t to, int32_t dpi) {
    // Converts by way of inches: source is inches per unit of from, target is units of to per
    // inch. 10 cm at 300 dpi is 10 x 0.3937 x 300 = 1181.1, so 1181 pixels. A unit not listed
    // counts as inches, and a dpi of 0 makes a pixel length 0 instead of dividing by zero.
    double source = 1;
    switch (from) {
        case buPixels: source = dpi != 0 ? 1.0 / dpi : 0; break;
        case buCm: source = 0.39370078740157483; break;
        case buMm: source = 0.03937007874015748; break;
        default: source = 1; break;
    }
    double target = 1;
    switch (to) {
        case buPixels: target = dpi; break;
        case buCm: target = 2.54; break;
        case buMm: target = 25.4; break;
        default: target = 1; break;
    }
    const double v = value * source * target;
    if (to == buPixels) return static_cast<double>(Round(v));
    // "###0.##": at most two decimals, the last rounded half away from zero in decimal.
    char text[64];
    // Twelve significant digits remove binary noise before rounding: 1.005 x 100 is stored as
    // 100.49999999999999, which would round to 1.00, but the text reads 100.5 and gives 1.01.
    std::snprintf(text, sizeof text, "%.12g", v * 100);
    double scaled = 0;
    std::from_chars(text, text + std::char_traits<char>::length(text), scaled);
    return std::round(scaled) / 100;
}

const TBatchStandardFormat kBatchStandardFormats[kBatchStandardFormatCount] = {
    {"Custom", 0, 0, -1},
    {"Windows Icon 32 x 32", 32, 32, buPixels},
    {"Internet Micro Banner 88 x 31", 88, 31, buPixels},
    {"Internet Banner 234 X 60 ", 234, 60, buPixels},
    {"Internet Maxi Banner 468 X 60 ", 468, 60, buPixels},
    {"Internet Vertical Banner 120 x 240", 120, 240, buPixels},
    {"Internet Ad Button Small 120 x 60", 120, 60, buPixels},
    {"Internet Ad Button Big 120 x 90", 120, 90, buPixels},
    {"Internet Square Ad Box  125 x 125", 125, 125, buPixels},
    {"Video 320 x 240 ", 320, 240, buPixels},
    {"Video 640 x 480", 640, 480, buPixels},
    {"Video 800 x 600", 800, 600, buPixels},
    {"Video 1024 x 768", 1024, 768, buPixels},
    {"Video 1152 x 864", 1152, 864, buPixels},
    {"Video 1280 x 960", 1280, 960, buPixels},
    {"Video 1280 x 1024", 1280, 1024, buPixels},
    {"Video 1400 x 1040", 1400, 1040, buPixels},
    {"Video 1600 x 1200", 1600, 1200, buPixels},
    {"Video 2048 x 1536", 2048, 1536, buPixels},
    {"Video 3200 x 2400", 3200, 2400, buPixels},
    {"Printing A4 Document  (21x 30 cm)", 21, 29.7, buCm},
    {"Printing Small Card (10 x 15 cm)", 10, 15, buCm},
    {"Printing MC Cover (9,4 x 10,1 cm)", 9.4, 10.1, buCm},
    {"Printing CD Front (12,5 x 12 cm)", 12.5, 12, buCm},
    {"Printing CD Back (15.2 x 12 cm)", 15.2, 11.9, buCm},
    {"Printing CD Disk Label", 11.7, 11.7, buCm},
    {"Printing Business Card (8.5 x 5.5 cm)", 8.5, 5.5, buCm},
    {"Printing Greetings Card (4 x 6'')", 4, 6, buInch},
    {"Printing Greetings Card (5 x 7'')", 5, 7, buInch},
};

void TBatchLengthOptions::ApplyFormat(int32_t index) {
    // Index 0 is the custom entry: the user's sizes stay, and its unit of -1 never reaches Unit.
    // An index outside the table is ignored as well.
    if (index <= 0 || index >= kBatchStandardFormatCount) return;
    const TBatchStandardFormat& f = kBatchStandardFormats[index];
    Width = f.Width;
    Height = f.Height;
    Unit = f.Unit;
}

// The results are rounded, so switching there and back can change a value: 1 cm at 72 dpi becomes
// 28 pixels, and those become 0.99 cm.
void TBatchLengthOptions::ChangeUnit(int32_t unit) {
    if (unit == Unit) return;
    Width = ConvertLength(Width, Unit, unit, Dpi);
    Height = ConvertLength(Height, Unit, unit, Dpi);
    if (Crop)
        for (double& m : Margin) m = ConvertLength(m, Unit, unit, Dpi);
    // Set last, because the conversions above still need the old unit.
    Unit = unit;
}

// Has to run after a change of size, unit or dpi and before Save, which writes the pixel fields as
// they stand. At 300 dpi, 21 x 29.7 cm gives 2480 x 3508.
void TBatchLengthOptions::ComputePixels() {
    const auto px = [&](double v) { return static_cast<int32_t>(ConvertLength(v, Unit, buPixels, Dpi)); };
    PixelWidth = px(Width);
    PixelHeight = px(Height);
    if (Crop)
        for (int i = 0; i < 4; ++i) PixelMargin[i] = px(Margin[i]);
}

namespace {
// The index matches that of Margin and PixelMargin: left, top, right, bottom.
// ReadBatchCommandParams passes the crop margins on in the same order.
constexpr const char* kMarginNames[4] = {"Margin_L", "Margin_T", "Margin_R", "Margin_B"};
constexpr const char* kPixelMarginNames[4] = {"Margin_inpixels_L", "Margin_inpixels_T", "Margin_inpixels_R",
                                              "Margin_inpixels_B"};
}  // namespace

// The fields' present values are the fallbacks, so entries missing from the section leave them
// unchanged.
void TBatchLengthOptions::Load(const std::string& s) {
    Mode = RegReadInteger(s, Crop ? "Crop_mode" : "Resize_mode", Mode);
    // Kept within the table, since the value is used as an index into it.
    Format = std::clamp(RegReadInteger(s, "Format_id", Format), 0, kBatchStandardFormatCount - 1);
    Width = RegReadFloat(s, "Size_W", Width);
    Height = RegReadFloat(s, "Size_H", Height);
    if (Crop)
        for (int i = 0; i < 4; ++i) Margin[i] = RegReadFloat(s, kMarginNames[i], Margin[i]);
    Percent = RegReadFloat(s, "Percent_Size", Percent);
    Unit = std::clamp(RegReadInteger(s, "Unit_Length_id", Unit), 0, 3);
    // For pixels the stored dpi is not read and Dpi keeps its present value. The lower limit of 1
    // keeps ConvertLength from receiving a zero.
    if (Unit != buPixels) Dpi = std::clamp(RegReadInteger(s, "dpi", Dpi), 1, 400);
    PixelWidth = RegReadInteger(s, "Size_inpixels_W", PixelWidth);
    PixelHeight = RegReadInteger(s, "Size_inpixels_H", PixelHeight);
    if (Crop)
        for (int i = 0; i < 4; ++i) PixelMargin[i] = RegReadInteger(s, kPixelMarginNames[i], PixelMargin[i]);
}

// The mode, the percentage and the pixel sizes go under the names ReadBatchCommandParams reads;
// the other entries serve to restore the options in Load.
void TBatchLengthOptions::Save(const std::string& s) const {
    RegWriteInteger(s, Crop ? "Crop_mode" : "Resize_mode", Mode);
    RegWriteInteger(s, "Format_id", Format);
    RegWriteFloat(s, "Size_W", Width);
    RegWriteFloat(s, "Size_H", Height);
    if (Crop)
        for (int i = 0; i < 4; ++i) RegWriteFloat(s, kMarginNames[i], Margin[i]);
    RegWriteFloat(s, "Percent_Size", Percent);
    RegWriteInteger(s, "Unit_Length_id", Unit);
    RegWriteInteger(s, "dpi", Dpi);
    RegWriteInteger(s, "Size_inpixels_W", PixelWidth);
    RegWriteInteger(s, "Size_inpixels_H", PixelHeight);
    if (Crop)
        for (int i = 0; i < 4; ++i) RegWriteInteger(s, kPixelMarginNames[i], PixelMargin[i]);
}

// Shows the pattern of the output name without looking at the disk: "#" stands where
// BatchOutputName puts the number, as in "photo#.jpg". The format is expected without a dot.
std::string BatchSavePreview(const std::string& folder, bool keepOriginalNames, const std::string& fileName,
                             const std::string& format) {
    const std::string f = AddTrailingBackslash(folder);
    return keepOriginalNames ? f + "OriginalName." + format : f + SafeFileName(fileName) + "#." + format;
}
