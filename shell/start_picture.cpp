#include "shell/start_picture.h"

#include <sys/stat.h>

#include <exception>
#include <future>
#include <memory>

#include "io/editor/picture_loader.h"
#include "io/icc.h"
#include "platform/vcl_bitmap.h"
#include "shell/services/utility_routines.h"

namespace {

struct TFileState {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    int64_t ModifiedNs = 0;
    bool operator==(const TFileState&) const = default;
};

bool StateOf(const std::string& file, TFileState& state) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    state = {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

struct TReadPicture {
    TBitmap Bitmap;
    int32_t Dpi = 0;
    bool Transparent = false;
};

struct TReadAhead {
    std::string FileName;
    TFileState State;
    bool ApplyIcc = false;
    std::future<std::unique_ptr<TReadPicture>> Read;
};

std::unique_ptr<TReadAhead> ReadAhead;

}  // namespace

void ReadStartPictureAhead(const std::vector<std::string>& names) {
    ReadAhead.reset();
    for (const std::string& name : names) {
        if (name.empty()) continue;
        TFileState state;
        const std::string ext = ExtractFileExt(name);
        // Only the first name the start opens: a later one would wait behind it anyway.
        if (!StateOf(name, state) || CompareText(ext, ".zvp") == 0 || IsRawExt(ext)) return;
        auto ahead = std::make_unique<TReadAhead>();
        ahead->FileName = name;
        ahead->State = state;
        // The switch as the open would see it; an open that sees another one reads again.
        ahead->ApplyIcc = ApplyICCOnLoad;
        ahead->Read = std::async(std::launch::async, [name, applyIcc = ahead->ApplyIcc] {
            auto read = std::make_unique<TReadPicture>();
            read->Bitmap.SetPixelFormat(pf24bit);
            OpenPictureFile(read->Bitmap, 0, name, read->Dpi, "", applyIcc ? 1 : 0, &read->Transparent);
            return read;
        });
        ReadAhead = std::move(ahead);
        return;
    }
}

bool TakeStartPicture(const std::string& fileName, TBitmap& bitmap, int32_t& dpi, bool& transparent) {
    if (!ReadAhead) return false;
    const std::unique_ptr<TReadAhead> ahead = std::move(ReadAhead);
    TFileState now;
    if (fileName != ahead->FileName || !StateOf(fileName, now) || !(now == ahead->State) ||
        ahead->ApplyIcc != ApplyICCOnLoad)
        return false;  // the read (still running or not) ends with ahead
    std::unique_ptr<TReadPicture> read = ahead->Read.get();  // throws the read's error
    bitmap.Swap(read->Bitmap);
    dpi = read->Dpi;
    transparent = read->Transparent;
    return true;
}

void DropStartPicture() { ReadAhead.reset(); }
