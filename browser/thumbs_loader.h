// The worker thread of one browser: it brings the browser's thumbs up to date with a folder
// or a file list (new files added, changed ones renewed, vanished ones dropped, then sorted
// and filtered) in one call on the main thread, then makes the thumbnails one by one, those
// on screen first, from the cache or the file. Every touch of the browser's lists or thumbs
// runs on the main thread through Synchronize; the worker itself touches only its own Work
// thumb and its own cache connection. Each browse gets a new loader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "browser/thumb.h"
#include "platform/messages.h"

class TThumbCache;
class TThumbLists;
class TThumbPrefetch;
struct TThumbAhead;

// What the loader asks of its browser; called on the main thread only.
class TThumbsLoaderHost {
public:
    virtual ~TThumbsLoaderHost() = default;
    virtual TThumbLists& ThumbLists() = 0;
    // Brings the template thumb up to date with the browser's properties.
    virtual void ConfigureTemplate() = 0;
    virtual std::string ThumbFilter() const = 0;
    // Sorts by the browser's sort order and applies its filter.
    virtual void SortAndFilter() = 0;
    // The visible index of the first thumb on screen.
    virtual int32_t FirstShown() const = 0;
};

// Where the loader's cache lives; inactive for none.
struct TThumbsCacheSetup {
    bool Active = false;
    std::string Location, TableName = "PVthumbs";
};

class TThumbsLoader : public TThread {
public:
    TThumbsLoader(TThumbsLoaderHost& host, const TThumbsCacheSetup& cache);
    ~TThumbsLoader() override;

    // Set on the main thread before Start.
    bool RefreshMode = false;
    std::string Folder;
    std::vector<std::string> FileList;
    void SetFileList(const std::vector<std::string>* list);

    // Producing thumbnails; read on the main thread.
    bool Running() const { return fRunning; }
    // The thumb copied back last (main thread, in OnThumbReady).
    TThumbEx* FinishedThumb() const { return fFinished; }

    // Main-thread notifications.
    std::function<void(TThumbsLoader*)> OnThumbReady, OnLoadingDone, OnBeforeThumb, OnScanDone, OnFinishedLoading;

    // The steps, public for the browser's own tests of them; each runs on the main thread.
    void ScanFiles();
    void ScanFolder(const std::string& folder);
    void ScanFileList();
    void RescanAllFolders();
    void DropVanished();
    // Makes the thumbnail of Work from the cache or the file (worker thread).
    void Produce(TThumbEx& work);

protected:
    void Execute() override;

private:
    struct TEntry {
        std::string Name;
        int64_t Size = 0;
        TDateTime Date = 0;
        std::string ID;
    };
    bool ReadEntry(const std::string& fileName, TEntry& entry) const;
    void Consider(const TEntry& entry, int32_t before, int32_t position);
    void FillThumb(TThumbEx& thumb, const TEntry& entry);
    void UpdateChangedThumb(int32_t index, const TEntry& entry);
    void DeleteRecord(const std::string& id);
    void PickNext();
    void CopyIn();
    void CopyBack();
    void CheckAllDone();
    // Main thread: copies of the thumbs likely to be made after the current one, in the
    // order PickNext will most likely take them, that are not being read already.
    std::vector<TThumbAhead> ThumbsAhead(size_t count) const;
    // Worker: starts reading ahead, when the cache says the files must be read at all.
    void ReadAhead(std::vector<TThumbAhead> ahead);
    // The work thumb's picture from a read ahead, else from its file.
    void LoadWork(TThumbEx& work, const std::string& fileName);

    TThumbsLoaderHost& fHost;
    TThumbLists& fLists;
    TThumbsCacheSetup fCacheSetup;
    std::unique_ptr<TThumbCache> fCache;
    std::unique_ptr<TThumbEx> fWork;
    std::unique_ptr<TThumbPrefetch> fPrefetch;
    // Serials of thumbs the cache answers for, which are not read ahead.
    std::unordered_set<uint64_t> fFromCache;
    bool fRunning = false;
    int32_t fIndex = 0, fNextIndex = 0, fCount = 0;
    bool fAllDone = false, fCopied = false;
    TThumbEx* fTarget = nullptr;
    uint64_t fTargetSerial = 0;
    TThumbEx* fFinished = nullptr;
};
