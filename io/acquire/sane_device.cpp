#include "io/acquire/sane_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sane/sane.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// A small /proc file into text; false when it cannot be read (errno tells why).
bool ReadProcFile(const char* path, char* text, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, text, size - 1);
    const int err = errno;
    close(fd);
    if (n < 0) {
        errno = err;
        return false;
    }
    text[n] = '\0';
    return true;
}

// System calls a thread waits in without holding any of the C library's locks.
bool IsPlainWait(long call) {
    static constexpr long kWaits[] = {
        SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_ppoll, SYS_pselect6, SYS_clock_nanosleep,
        SYS_rt_sigsuspend, SYS_rt_sigtimedwait, SYS_waitid, SYS_epoll_pwait, SYS_recvfrom, SYS_recvmsg,
        SYS_sendto, SYS_sendmsg, SYS_accept4, SYS_connect, SYS_ioctl,
#ifdef SYS_poll
        SYS_poll,
#endif
#ifdef SYS_select
        SYS_select,
#endif
#ifdef SYS_nanosleep
        SYS_nanosleep,
#endif
#ifdef SYS_pause
        SYS_pause,
#endif
#ifdef SYS_wait4
        SYS_wait4,
#endif
#ifdef SYS_epoll_wait
        SYS_epoll_wait,
#endif
#ifdef SYS_accept
        SYS_accept,
#endif
    };
    return std::find(std::begin(kWaits), std::end(kWaits), call) != std::end(kWaits);
}

// The name the kernel keeps for a thread of this process ("" when it has gone).
std::string ThreadName(const char* path) {
    char text[64];
    if (!ReadProcFile(path, text, sizeof text)) return {};
    std::string name = text;
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// glibc loads the unwinder that ends threads (libgcc_s) the first time a thread of the
// process ends through pthread_exit or is cancelled, holding the loader's lock while it does.
// A SANE backend's reader thread ends that way while asynchronous cancellation is on, and
// the backend cancels it as the page ends: landing inside that load, the cancel leaves the
// lock taken for good, and the next dlopen or dlclose (sane_exit's) waits forever. One
// thread of ours ending that way first makes the load happen here, once.
void LoadThreadUnwinder() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, [](void*) -> void* { pthread_exit(nullptr); }, nullptr) == 0)
            pthread_join(thread, nullptr);
    });
}

class TSaneDevice : public TScanDevice {
public:
    explicit TSaneDevice(SANE_Handle handle) : fHandle(handle) {}
    ~TSaneDevice() override { sane_close(fHandle); }

    bool Describe(const std::string& option, TScanOptionInfo& info) override {
        const SANE_Option_Descriptor* d = Find(option, fIndex);
        if (d == nullptr) return false;
        info = InfoOf(d);
        return true;
    }

    std::vector<TScanOptionInfo> Options() override {
        std::vector<TScanOptionInfo> options;
        // Option 0 is the count of options, not a setting.
        for (SANE_Int i = 1;; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(fHandle, i);
            if (d == nullptr) break;
            options.push_back(InfoOf(d));
        }
        return options;
    }

    bool GetNumber(const std::string& option, double& value) override {
        SANE_Int index;
        const SANE_Option_Descriptor* d = Find(option, index);
        if (d == nullptr || d->type == SANE_TYPE_STRING || d->size < static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
        std::vector<SANE_Word> words(static_cast<size_t>(d->size) / sizeof(SANE_Word) + 1);
        if (sane_control_option(fHandle, index, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD) return false;
        value = Number(d, words[0]);
        return true;
    }

    bool GetString(const std::string& option, std::string& value) override {
        SANE_Int index;
        const SANE_Option_Descriptor* d = Find(option, index);
        if (d == nullptr || d->type != SANE_TYPE_STRING || d->size <= 0) return false;
        std::vector<char> text(static_cast<size_t>(d->size) + 1, '\0');
        if (sane_control_option(fHandle, index, SANE_ACTION_GET_VALUE, text.data(), nullptr) != SANE_STATUS_GOOD) return false;
        value = text.data();
        return true;
    }

    bool SetNumber(const std::string& option, double value) override {
        SANE_Int index;
        const SANE_Option_Descriptor* d = Find(option, index);
        if (d == nullptr || d->type == SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
        SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
        if (d->type == SANE_TYPE_BOOL) word = value != 0 ? SANE_TRUE : SANE_FALSE;
        // Options that hold several values (a gamma table) are not mapped.
        if (d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
        return sane_control_option(fHandle, index, SANE_ACTION_SET_VALUE, &word, nullptr) == SANE_STATUS_GOOD;
    }

    bool SetString(const std::string& option, const std::string& value) override {
        SANE_Int index;
        const SANE_Option_Descriptor* d = Find(option, index);
        if (d == nullptr || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
        std::vector<char> text(std::max<size_t>(static_cast<size_t>(d->size), value.size() + 1), '\0');
        std::memcpy(text.data(), value.data(), value.size());
        return sane_control_option(fHandle, index, SANE_ACTION_SET_VALUE, text.data(), nullptr) == SANE_STATUS_GOOD;
    }

    // A backend may start a reader thread here that feeds the page through a pipe. Those
    // threads are noted (the ones that appear meanwhile and carry this thread's name, which
    // a new thread inherits) so that the read reporting the end of the frame waits for them.
    TScanStatus Start() override {
        const std::vector<int32_t> before = ProcessThreads();
        const SANE_Status s = sane_start(fHandle);
        fReaders.clear();
        fLeft = -1;
        if (s != SANE_STATUS_GOOD) return Status(s);
        const std::string own = ThreadName("/proc/thread-self/comm");
        for (const int32_t id : ProcessThreads()) {
            if (std::find(before.begin(), before.end(), id) != before.end()) continue;
            const std::string path = "/proc/self/task/" + std::to_string(id) + "/comm";
            if (ThreadName(path.c_str()) == own) fReaders.push_back(id);
        }
        return Status(s);
    }

    // Asked once per frame, right after Start: the frame's length, where the device knows
    // it, counts down to the read that reports the end.
    bool GetFrame(TScanFrame& frame) override {
        SANE_Parameters p{};
        if (sane_get_parameters(fHandle, &p) != SANE_STATUS_GOOD) return false;
        if (p.lines >= 0 && p.bytes_per_line >= 0) fLeft = static_cast<int64_t>(p.bytes_per_line) * p.lines;
        frame.Format = static_cast<int32_t>(p.format);
        frame.LastFrame = p.last_frame != SANE_FALSE;
        frame.BytesPerLine = p.bytes_per_line;
        frame.PixelsPerLine = p.pixels_per_line;
        frame.Lines = p.lines;
        frame.Depth = p.depth;
        return true;
    }

    TScanStatus Read(uint8_t* buffer, int32_t maxLength, int32_t& length) override {
        // Every byte of the frame is here, so this read reports its end, and a backend
        // cancels its reader thread then, at whatever instruction it is. Right after its
        // last write the reader frees its buffer and ends; cancelled inside free() it keeps
        // the allocator's lock and the page never ends. Let it get clear first.
        if (fLeft == 0 && !fReaders.empty()) {
            WaitThreadsSettled(fReaders, std::chrono::seconds(1));
            fReaders.clear();
        }
        SANE_Int got = 0;
        const TScanStatus s = Status(sane_read(fHandle, buffer, maxLength, &got));
        length = got;
        if (s == TScanStatus::Good && fLeft > 0) fLeft -= std::min<int64_t>(fLeft, std::max<SANE_Int>(got, 0));
        return s;
    }

    void Cancel() override { sane_cancel(fHandle); }

private:
    static TScanOptionInfo InfoOf(const SANE_Option_Descriptor* d) {
        TScanOptionInfo info;
        info.Name = d->name != nullptr ? d->name : "";
        info.Title = d->title != nullptr ? d->title : info.Name;
        info.Description = d->desc != nullptr ? d->desc : "";
        switch (d->type) {
            case SANE_TYPE_BOOL: info.Kind = TScanOptionInfo::Boolean; break;
            case SANE_TYPE_INT: info.Kind = TScanOptionInfo::Integer; break;
            case SANE_TYPE_FIXED: info.Kind = TScanOptionInfo::Fixed; break;
            case SANE_TYPE_STRING: info.Kind = TScanOptionInfo::Text; break;
            case SANE_TYPE_BUTTON: info.Kind = TScanOptionInfo::Button; break;
            default: info.Kind = TScanOptionInfo::Group; break;
        }
        info.Count = d->type == SANE_TYPE_STRING ? 1 : std::max<SANE_Int>(1, d->size / static_cast<SANE_Int>(sizeof(SANE_Word)));
        info.Active = SANE_OPTION_IS_ACTIVE(d->cap);
        info.Advanced = (d->cap & SANE_CAP_ADVANCED) != 0;
        info.IsString = d->type == SANE_TYPE_STRING;
        info.Settable = SANE_OPTION_IS_SETTABLE(d->cap);
        switch (d->unit) {
            case SANE_UNIT_NONE: info.Unit = TScanOptionInfo::None; break;
            case SANE_UNIT_PIXEL: info.Unit = TScanOptionInfo::Pixel; break;
            case SANE_UNIT_MM: info.Unit = TScanOptionInfo::Millimetre; break;
            case SANE_UNIT_DPI: info.Unit = TScanOptionInfo::Dpi; break;
            case SANE_UNIT_PERCENT: info.Unit = TScanOptionInfo::Percent; break;
            default: info.Unit = TScanOptionInfo::Other; break;
        }
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
            info.HasRange = true;
            info.RangeMin = Number(d, d->constraint.range->min);
            info.RangeMax = Number(d, d->constraint.range->max);
            info.RangeStep = Number(d, d->constraint.range->quant);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list != nullptr) {
            const SANE_Word* w = d->constraint.word_list;
            for (SANE_Word i = 1; i <= w[0]; ++i) info.Numbers.push_back(Number(d, w[i]));
        } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list != nullptr) {
            for (const SANE_String_Const* s = d->constraint.string_list; *s != nullptr; ++s) info.Strings.emplace_back(*s);
        }
        return info;
    }

    static double Number(const SANE_Option_Descriptor* d, SANE_Word w) {
        return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
    }

    static TScanStatus Status(SANE_Status s) {
        switch (s) {
            case SANE_STATUS_GOOD: return TScanStatus::Good;
            case SANE_STATUS_EOF: return TScanStatus::Eof;
            case SANE_STATUS_NO_DOCS: return TScanStatus::NoDocs;
            case SANE_STATUS_CANCELLED: return TScanStatus::Cancelled;
            case SANE_STATUS_JAMMED: return TScanStatus::Jammed;
            case SANE_STATUS_COVER_OPEN: return TScanStatus::CoverOpen;
            case SANE_STATUS_DEVICE_BUSY: return TScanStatus::DeviceBusy;
            case SANE_STATUS_IO_ERROR: return TScanStatus::IoError;
            case SANE_STATUS_NO_MEM: return TScanStatus::NoMemory;
            case SANE_STATUS_ACCESS_DENIED: return TScanStatus::AccessDenied;
            case SANE_STATUS_UNSUPPORTED: return TScanStatus::Unsupported;
            case SANE_STATUS_INVAL: return TScanStatus::Invalid;
            default: return TScanStatus::Failed;
        }
    }

    // Active options only: an inactive one is as good as absent.
    const SANE_Option_Descriptor* Find(const std::string& name, SANE_Int& index) {
        for (SANE_Int i = 1;; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(fHandle, i);
            if (d == nullptr) return nullptr;
            if (d->name != nullptr && name == d->name && SANE_OPTION_IS_ACTIVE(d->cap) &&
                d->type != SANE_TYPE_BUTTON && d->type != SANE_TYPE_GROUP) {
                index = i;
                return d;
            }
        }
    }

    SANE_Handle fHandle;
    SANE_Int fIndex = 0;
    std::vector<int32_t> fReaders;  // threads the backend started for the frame
    int64_t fLeft = -1;             // bytes of the frame still to come; -1: not known
};

}  // namespace

std::vector<int32_t> ProcessThreads() {
    std::vector<int32_t> ids;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return ids;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9') ids.push_back(static_cast<int32_t>(std::atol(e->d_name)));
    closedir(dir);
    return ids;
}

TThreadState StateOfThread(int32_t id) {
    char path[64], text[256];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(id));
    if (ReadProcFile(path, text, sizeof text)) {
        // "running", "-1 sp pc" outside a system call, else the call's number and arguments.
        if (std::strncmp(text, "running", 7) == 0) return TThreadState::Busy;
        const long call = std::strtol(text, nullptr, 10);
        return call >= 0 && IsPlainWait(call) ? TThreadState::Waiting : TThreadState::Busy;
    }
    if (errno == ENOENT || errno == ESRCH) return TThreadState::Gone;
    // Without that file only the scheduler's state is known.
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(id));
    if (!ReadProcFile(path, text, sizeof text)) return TThreadState::Gone;
    const char* end = std::strrchr(text, ')');
    const char state = end != nullptr && end[1] == ' ' ? end[2] : 'R';
    if (state == 'Z' || state == 'X') return TThreadState::Gone;
    return state == 'S' ? TThreadState::Waiting : TThreadState::Busy;
}

bool WaitThreadsSettled(const std::vector<int32_t>& threads, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (int32_t round = 0;; ++round) {
        bool settled = true;
        for (const int32_t id : threads) settled = settled && StateOfThread(id) != TThreadState::Busy;
        if (settled) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (round < 20) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

TSaneBackend::~TSaneBackend() { Release(); }

bool TSaneBackend::EnsureInit() {
    LoadThreadUnwinder();
    if (!fInitialised) {
        SANE_Int code = 0;
        fInitialised = sane_init(&code, nullptr) == SANE_STATUS_GOOD;
        if (fInitialised)
            fVersion = std::to_string(SANE_VERSION_MAJOR(code)) + "." + std::to_string(SANE_VERSION_MINOR(code)) + "." +
                       std::to_string(SANE_VERSION_BUILD(code));
    }
    return fInitialised;
}

std::vector<std::string> TSaneBackend::DeviceNames() {
    std::vector<std::string> names;
    for (TIEAcquireDevice& d : Devices()) names.push_back(std::move(d.Name));
    return names;
}

std::vector<TIEAcquireDevice> TSaneBackend::Devices() {
    std::vector<TIEAcquireDevice> devices;
    const SANE_Device** list = nullptr;
    if (!EnsureInit() || sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || list == nullptr) return devices;
    auto text = [](SANE_String_Const s) { return s != nullptr ? std::string(s) : std::string(); };
    for (; *list != nullptr; ++list)
        if ((*list)->name != nullptr && (*list)->name[0] != '\0')
            devices.push_back({(*list)->name, text((*list)->vendor), text((*list)->model), text((*list)->type), fVersion});
    return devices;
}

std::unique_ptr<TScanDevice> TSaneBackend::Open(const std::string& name) {
    SANE_Handle handle = nullptr;
    if (!EnsureInit() || sane_open(name.c_str(), &handle) != SANE_STATUS_GOOD || handle == nullptr) return nullptr;
    return std::make_unique<TSaneDevice>(handle);
}

void TSaneBackend::Release() {
    if (fInitialised) sane_exit();
    fInitialised = false;
}
