#include "browser/thumbs_loader.h"

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "browser/browser_shell.h"
#include "browser/browser_utils.h"
#include "browser/thumb_cache.h"
#include "browser/thumb_lists.h"
#include "browser/thumb_prefetch.h"
#include "platform/debug_log.h"

namespace {

// What a thumb shows and how it is bound to the browser: kept across a copy from the worker's
// thumb, whose copy of it may be older than the user's latest changes.
struct TThumbLook {
    int32_t ThumbSize, FrameSize;
    TColor BackColor, FrameColor, SelectedFrameColor;
    uint8_t Options;
    TPVCaptionSettings CaptionSettings;
    const QFont* CaptionFont;
    TThumbImages Images;
    TResampleFilter DisplayFilter;
    bool InFilter, Selected, Checked;
    std::function<void(TThumbEx*)> OnInFilterChange, OnSelectedChange, OnCheckedChange, OnMarkChange;
    std::function<void(TThumbEx*, QPainter&, const TRect&)> OnDrawPicture, OnDrawFrame, OnDrawCaption;

    static TThumbLook Of(const TThumbEx& t) {
        return {t.ThumbSize, t.FrameSize, t.BackColor, t.FrameColor, t.SelectedFrameColor, t.Options,
                t.CaptionSettings, t.CaptionFont,
                {t.CheckedImage, t.UncheckedImage, t.InfoImage, t.RotateImage}, t.DisplayFilter,
                t.InFilter, t.Selected, t.Checked, t.OnInFilterChange, t.OnSelectedChange, t.OnCheckedChange,
                t.OnMarkChange, t.OnDrawPicture, t.OnDrawFrame, t.OnDrawCaption};
    }
    void ApplyTo(TThumbEx& t) const {
        t.ThumbSize = ThumbSize;
        t.FrameSize = FrameSize;
        t.BackColor = BackColor;
        t.FrameColor = FrameColor;
        t.SelectedFrameColor = SelectedFrameColor;
        t.Options = Options;
        t.CaptionFont = CaptionFont;
        t.CheckedImage = Images.Checked;
        t.UncheckedImage = Images.Unchecked;
        t.InfoImage = Images.Info;
        t.RotateImage = Images.Rotate;
        t.DisplayFilter = DisplayFilter;
        t.InFilter = InFilter;
        t.Selected = Selected;
        t.Checked = Checked;
        t.OnInFilterChange = OnInFilterChange;
        t.OnSelectedChange = OnSelectedChange;
        t.OnCheckedChange = OnCheckedChange;
        t.OnMarkChange = OnMarkChange;
        t.OnDrawPicture = OnDrawPicture;
        t.OnDrawFrame = OnDrawFrame;
        t.OnDrawCaption = OnDrawCaption;
        t.SetCaptionSettings(CaptionSettings);  // rebuilds the captions and the layout
    }
};

std::string WithSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// The worker's copy of a thumb: all its state, but reporting to nobody (its state changes are
// not the browser's), without the captions' font, which belongs to the main thread (the
// layout is made again on the way back), and not yet made.
void CopyForWork(TThumbEx& work, const TThumbEx& t) {
    work.Assign(t);
    work.OnInFilterChange = work.OnSelectedChange = work.OnCheckedChange = work.OnMarkChange = nullptr;
    work.OnDrawPicture = work.OnDrawFrame = work.OnDrawCaption = nullptr;
    work.CaptionFont = nullptr;
    work.Loaded = false;
}

// The cores the program may use: all of them, unless it was held to fewer threads.
size_t Cores() {
    const size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return std::max<size_t>(1, std::min<size_t>(std::thread::hardware_concurrency(), allowed));
}

// How many files are read ahead at once: enough to keep every core busy while the loader
// waits for the one it needs next.
size_t ReadAheadWindow() {
    const size_t cores = Cores();
    return cores > 1 ? 2 * cores : 0;
}

bool IsFolder(const std::string& name) {
    std::error_code error;
    return !name.empty() && std::filesystem::is_directory(name, error);
}

}  // namespace

TThumbsLoader::TThumbsLoader(TThumbsLoaderHost& host, const TThumbsCacheSetup& cache)
    : fHost(host), fLists(host.ThumbLists()), fCacheSetup(cache) {}

TThumbsLoader::~TThumbsLoader() {
    Terminate();
    if (Started()) WaitFor();
}

void TThumbsLoader::SetFileList(const std::vector<std::string>* list) {
    if (list) FileList = *list;
    else FileList.clear();
}

void TThumbsLoader::Execute() {
    if (fCacheSetup.Active) {
        // The loader's own connection; a cache that cannot be used now means browsing without it.
        auto cache = std::make_unique<TThumbCache>();
        if (!fCacheSetup.Location.empty()) cache->DBLocation = fCacheSetup.Location;
        cache->DBTableName = fCacheSetup.TableName;
        if (cache->Activate()) fCache = std::move(cache);
    }
    Synchronize([this] { ScanFiles(); });
    Synchronize([this] {
        fRunning = true;
        fCount = static_cast<int32_t>(fLists.AllThumbs.size());
    });
    if (Terminated() || fCount == 0) {
        // Nothing to make: no end notifications, but nobody may take the loader for busy.
        Synchronize([this] { fRunning = false; });
        return;
    }
    fWork = std::make_unique<TThumbEx>();
    if (const size_t window = ReadAheadWindow(); window > 0) fPrefetch = std::make_unique<TThumbPrefetch>(window, Cores() - 1);
    fIndex = 0;
    fAllDone = false;
    try {
        // One hand-over to the main thread a thumb, a wait for it each time: the thumb made
        // last is copied back and shown, then the next one is picked and copied in, the thumbs
        // ahead are copied and the listeners told. With a warm cache the waits cost more than
        // the thumbs themselves.
        bool made = false;  // the work holds a thumb not yet copied back
        const auto copyBack = [&] {
            if (!made) return;
            made = false;
            CopyBack();
            if (fCopied && OnThumbReady) OnThumbReady(this);
        };
        while (!Terminated() && !fAllDone) {
            std::vector<TThumbAhead> ahead;
            bool produce = false;
            Synchronize([&] {
                copyBack();
                if (Terminated()) return;  // asked from a listener: the next thumb is not begun
                PickNext();
                fIndex = fNextIndex;
                CopyIn();
                if (fWork->Loaded) return;
                if (fPrefetch) ahead = ThumbsAhead(fPrefetch->Room());
                produce = true;
                if (OnBeforeThumb) OnBeforeThumb(this);
            });
            if (produce) {
                fWork->Loaded = true;
                ReadAhead(std::move(ahead));
                Produce(*fWork);
                fWork->BuildCaptions();
                fCopied = false;
                made = true;
            }
            if (fIndex + 1 >= fCount) {
                Synchronize([&] {
                    copyBack();
                    CheckAllDone();
                });
                if (!fAllDone) fIndex = 0;
            } else {
                ++fIndex;
            }
        }
        // The thumb under way when the loader was asked to end is finished and shown.
        if (made) Synchronize(copyBack);
    } catch (const std::exception& e) {
        WriteDebugLog(std::string("Thumbnail loading ended: ") + e.what());
    }
    fPrefetch.reset();
    fWork.reset();
    Synchronize([this] { fRunning = false; });
    Synchronize([this] { if (OnLoadingDone) OnLoadingDone(this); });
    Synchronize([this] { if (OnFinishedLoading) OnFinishedLoading(this); });
}

void TThumbsLoader::Produce(TThumbEx& work) {
    const std::string fileName = work.FileName;
    try {
        if (fCache)
            fCache->LoadThumb(work, fileName, [this](TThumbEx& t, const std::string& name) { LoadWork(t, name); });
        else
            LoadWork(work, fileName);
    } catch (const std::exception& e) {
        // One unreadable file must not stop the others: it keeps an empty picture.
        WriteDebugLog("No thumbnail for " + fileName + ": " + e.what());
        work.Clear();
        work.UpdateLayout();
    }
}

void TThumbsLoader::LoadWork(TThumbEx& work, const std::string& fileName) {
    if (fPrefetch && &work == fWork.get() && fTargetSerial != 0 && fPrefetch->Take(fTargetSerial, work)) return;
    work.LoadFromFile(fileName);
}

std::vector<TThumbAhead> TThumbsLoader::ThumbsAhead(size_t count) const {
    std::vector<TThumbAhead> ahead;
    std::set<uint64_t> taken;
    const auto consider = [&](const TThumbEx* t) {
        if (ahead.size() >= count || t->Loaded) return;
        const uint64_t serial = fLists.SerialOf(t);
        if (serial == 0 || fPrefetch->Has(serial) || fFromCache.count(serial) != 0 ||
            !taken.insert(serial).second)
            return;
        TThumbAhead a{serial, std::make_unique<TThumbEx>()};
        CopyForWork(*a.Copy, *t);
        ahead.push_back(std::move(a));
    };
    // As PickNext goes: the unmade thumbs on screen from the top, then the list onwards.
    const int32_t shown = fLists.GetThumbCount();
    for (int32_t v = std::max(0, fHost.FirstShown()); v < shown && ahead.size() < count; ++v)
        consider(fLists.VisibleThumbs[v]);
    const int32_t all = static_cast<int32_t>(fLists.AllThumbs.size());
    for (int32_t i = 1; i <= all && ahead.size() < count; ++i) consider(fLists.AllThumbs[(fIndex + i) % all].get());
    return ahead;
}

void TThumbsLoader::ReadAhead(std::vector<TThumbAhead> ahead) {
    if (!fPrefetch || ahead.empty()) return;
    if (fCache) {
        // Through the cache the file is read only when the cache has no usable thumbnail;
        // the copy then looks as the cache's load leaves the work thumb before reading.
        std::erase_if(ahead, [this](TThumbAhead& a) {
            if (a.Copy->ReadFileFacts(a.Copy->FileName) &&
                CacheStepFor(fCache->CacheLookup(*a.Copy).Kind, false).Generate)
                return false;
            fFromCache.insert(a.Serial);
            return true;
        });
    }
    fPrefetch->Start(std::move(ahead));
}

void TThumbsLoader::PickNext() {
    fCount = static_cast<int32_t>(fLists.AllThumbs.size());
    fNextIndex = fIndex;
    if (fIndex < 0 || fIndex >= fCount) return;
    if (fLists.IndexOfThumb(fLists.AllThumbs[fIndex].get()) < 0) return;
    const int32_t n = fLists.GetThumbCount();
    for (int32_t v = std::max(0, fHost.FirstShown()); v < n; ++v) {
        TThumbEx* t = fLists.VisibleThumbs[v];
        if (!t->Loaded) {
            fNextIndex = fLists.AllIndexOf(t);
            return;
        }
    }
}

void TThumbsLoader::CopyIn() {
    fTarget = nullptr;
    fTargetSerial = 0;
    fWork->Loaded = true;
    if (fIndex < 0 || fIndex >= static_cast<int32_t>(fLists.AllThumbs.size())) return;
    TThumbEx* t = fLists.AllThumbs[fIndex].get();
    if (t->Loaded) return;
    CopyForWork(*fWork, *t);
    t->Loaded = true;
    fTarget = t;
    fTargetSerial = fLists.SerialOf(t);
    fLists.InProduction = t;
}

void TThumbsLoader::CopyBack() {
    // Back to the thumb taken in CopyIn, wherever a sort, filter or drag has put it; when it
    // was deleted meanwhile the work is dropped.
    TThumbEx* t = fTarget;
    fTarget = nullptr;
    if (fLists.InProduction == t) fLists.InProduction = nullptr;
    if (!t || fTargetSerial == 0 || fLists.SerialOf(t) != fTargetSerial) return;
    const TThumbLook look = TThumbLook::Of(*t);
    const uint8_t mark = fWork->RotationMark;
    t->Assign(*fWork);
    look.ApplyTo(*t);
    t->Loaded = true;
    t->SetRotationMark(mark);
    fCopied = true;
    fFinished = t;
}

void TThumbsLoader::CheckAllDone() {
    fCount = static_cast<int32_t>(fLists.AllThumbs.size());
    fAllDone = std::all_of(fLists.AllThumbs.begin(), fLists.AllThumbs.end(),
                           [](const std::unique_ptr<TThumbEx>& t) { return t->Loaded; });
}

void TThumbsLoader::ScanFiles() {
    fHost.ConfigureTemplate();
    if (RefreshMode) {
        RescanAllFolders();
    } else {
        ScanFolder(Folder);
        ScanFileList();
    }
    DropVanished();
    fHost.SortAndFilter();
    if (OnScanDone) OnScanDone(this);
}

bool TThumbsLoader::ReadEntry(const std::string& fileName, TEntry& entry) const {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) return false;
    const auto size = std::filesystem::file_size(fileName, error);
    if (error) return false;
    const auto time = std::filesystem::last_write_time(fileName, error);
    if (error) return false;
    entry.Name = fileName;
    entry.Size = static_cast<int64_t>(size);
    entry.Date = FileDateOf(fileName);
    entry.ID = MakeFileIDString(fileName, entry.Size, time);
    return true;
}

void TThumbsLoader::FillThumb(TThumbEx& t, const TEntry& e) {
    t.SetFileName(e.Name);
    t.FileDate = e.Date;
    t.FileSize = e.Size;
    t.IDString = e.ID;
    t.BuildCaptions();
    t.Loaded = false;
    t.UpdateLayout();
}

void TThumbsLoader::Consider(const TEntry& e, int32_t before, int32_t position) {
    const TThumbLists::TFound found = fLists.FindExisting(e.Name, e.Size, e.Date);
    if (found.Kind == 1) {
        UpdateChangedThumb(found.Index, e);
    } else if (found.Kind == 0) {
        TThumbEx* t = fLists.NewThumb(before == 0 ? -1 : std::max(0, position));
        FillThumb(*t, e);
    }
}

void TThumbsLoader::ScanFolder(const std::string& folder) {
    if (!IsFolder(folder)) return;
    const std::string dir = WithSlash(folder);
    const int32_t before = static_cast<int32_t>(fLists.AllThumbs.size());
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error), end;
    if (error) return;
    bool any = false;
    int32_t position = 0;
    const std::string filter = fHost.ThumbFilter();
    for (; it != end; it.increment(error)) {
        if (error) break;
        if (!any) {
            fLists.AddBrowsedFolder(dir);
            any = true;
        }
        const std::string name = it->path().filename().string();
        const size_t dot = name.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
        if (!IsExtInTable(ext, PictureFileExts, 54) || !ExtMatchesFilter(ext, filter)) continue;
        TEntry e;
        if (!ReadEntry(dir + name, e)) continue;
        Consider(e, before, position);
        ++position;
    }
}

void TThumbsLoader::ScanFileList() {
    if (FileList.empty()) return;
    const int32_t before = static_cast<int32_t>(fLists.AllThumbs.size());
    for (size_t i = 0; i < FileList.size(); ++i) {
        TEntry e;
        if (!ReadEntry(FileList[i], e)) continue;
        Consider(e, before, static_cast<int32_t>(i));
    }
}

void TThumbsLoader::RescanAllFolders() {
    for (size_t i = 0; i < fLists.BrowsedFolders.size(); ++i) ScanFolder(std::string(fLists.BrowsedFolders[i]));
    Folder.clear();
}

void TThumbsLoader::DeleteRecord(const std::string& id) {
    if (fCache && !id.empty()) fCache->DeleteCacheRecord(id);
}

void TThumbsLoader::UpdateChangedThumb(int32_t index, const TEntry& e) {
    if (index < 0 || index >= static_cast<int32_t>(fLists.AllThumbs.size())) return;
    TThumbEx& t = *fLists.AllThumbs[index];
    DeleteRecord(t.IDString);
    // The old picture stays shown until the new one is made.
    t.SetFileName(e.Name);
    t.FileDate = e.Date;
    t.FileSize = e.Size;
    t.IDString = e.ID;
    t.BuildCaptions();
    t.Loaded = false;
}

void TThumbsLoader::DropVanished() {
    for (size_t i = 0; i < fLists.AllThumbs.size();) {
        TThumbEx& t = *fLists.AllThumbs[i];
        std::error_code error;
        if (std::filesystem::exists(t.FileName, error)) {
            ++i;
            continue;
        }
        DeleteRecord(t.IDString);
        fLists.DeleteThumbAt(static_cast<int32_t>(i));
    }
}
