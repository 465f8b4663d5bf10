#include "io/acquire/sane_device.h"

#include <sane/sane.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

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

    TScanStatus Start() override { return Status(sane_start(fHandle)); }

    bool GetFrame(TScanFrame& frame) override {
        SANE_Parameters p{};
        if (sane_get_parameters(fHandle, &p) != SANE_STATUS_GOOD) return false;
        frame.Format = static_cast<int32_t>(p.format);
        frame.LastFrame = p.last_frame != SANE_FALSE;
        frame.BytesPerLine = p.bytes_per_line;
        frame.PixelsPerLine = p.pixels_per_line;
        frame.Lines = p.lines;
        frame.Depth = p.depth;
        return true;
    }

    TScanStatus Read(uint8_t* buffer, int32_t maxLength, int32_t& length) override {
        SANE_Int got = 0;
        const TScanStatus s = Status(sane_read(fHandle, buffer, maxLength, &got));
        length = got;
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
};

}  // namespace

TSaneBackend::~TSaneBackend() { Release(); }

bool TSaneBackend::EnsureInit() {
    if (!fInitialised) fInitialised = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD;
    return fInitialised;
}

std::vector<std::string> TSaneBackend::DeviceNames() {
    std::vector<std::string> names;
    const SANE_Device** list = nullptr;
    if (!EnsureInit() || sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || list == nullptr) return names;
    for (; *list != nullptr; ++list)
        if ((*list)->name != nullptr && (*list)->name[0] != '\0') names.emplace_back((*list)->name);
    return names;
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
