// A scripted device under the scanner layer: options as a table, pages as frames of bytes
// handed out in chunks, and a log of what the layer set.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "io/acquire/scan_device.h"

// What one frame announces and what it delivers are kept apart: params answers GetFrame, data
// feeds Read, and nothing ties their sizes together, so a test can make a frame too short or too
// long.
struct FakeFrame {
    TScanFrame params;
    std::vector<uint8_t> data;
    // The most bytes one Read hands out. With 0 and data left, Read answers Good with length 0
    // forever, because the position never moves.
    int32_t chunk = 1000;
    bool overReport = false;  // claims one byte more than it was allowed to write
    // Returned by the Read that finds no bytes left, so a frame that ends in an error still
    // delivers all its data first.
    TScanStatus endStatus = TScanStatus::Eof;
};

struct FakeOption {
    TScanOptionInfo info;
    double number = 0;
    std::string text;
};

// The state lives here and not in the device, so it outlasts each FakeDevice: a reopened device
// goes on at the same page, and a test rewinds by setting page to 0.
struct FakeScanner {
    std::map<std::string, FakeOption> options;
    std::vector<std::vector<FakeFrame>> pages;
    std::vector<std::string> log;  // "name=value" of every set
    TScanStatus startStatus = TScanStatus::Good;  // what Start answers while there are pages
    int32_t cancels = 0;
    size_t page = 0, frame = 0, at = 0;
};

class FakeDevice : public TScanDevice {
public:
    explicit FakeDevice(FakeScanner& s) : f(s) {}
    bool Describe(const std::string& o, TScanOptionInfo& info) override {
        auto it = f.options.find(o);
        if (it == f.options.end()) return false;
        info = it->second.info;
        return true;
    }
    std::vector<TScanOptionInfo> Options() override {
        std::vector<TScanOptionInfo> all;
        for (const auto& [name, option] : f.options) {
            all.push_back(option.info);
            // The map key is the option's name; an info.Name that a test sets is overwritten in
            // the copy.
            all.back().Name = name;
            if (all.back().Title.empty()) all.back().Title = name;
            if (option.info.IsString) all.back().Kind = TScanOptionInfo::Text;
        }
        return all;
    }
    bool GetNumber(const std::string& o, double& v) override {
        auto it = f.options.find(o);
        if (it == f.options.end() || it->second.info.IsString) return false;
        v = it->second.number;
        return true;
    }
    bool GetString(const std::string& o, std::string& v) override {
        auto it = f.options.find(o);
        if (it == f.options.end() || !it->second.info.IsString) return false;
        v = it->second.text;
        return true;
    }
    bool SetNumber(const std::string& o, double v) override {
        auto it = f.options.find(o);
        if (it == f.options.end() || it->second.info.IsString) return false;
        it->second.number = v;
        // The log holds whole numbers: 150.7 is stored as it is but logged as "name=150".
        f.log.push_back(o + "=" + std::to_string(static_cast<int>(v)));
        return true;
    }
    bool SetString(const std::string& o, const std::string& v) override {
        auto it = f.options.find(o);
        if (it == f.options.end() || !it->second.info.IsString) return false;
        it->second.text = v;
        f.log.push_back(o + "=" + v);
        return true;
    }
    TScanStatus Start() override {
        // Running out of pages wins over startStatus. Start moves neither page nor frame, it only
        // replays the current frame from its first byte.
        if (f.page >= f.pages.size()) return TScanStatus::NoDocs;
        f.at = 0;
        return f.startStatus;
    }
    bool GetFrame(TScanFrame& p) override {
        if (f.page >= f.pages.size()) return false;
        p = Current().params;
        return true;
    }
    TScanStatus Read(uint8_t* buffer, int32_t max, int32_t& length) override {
        // The reference stays valid across Advance, which changes only the indices, so endStatus
        // below is still that of the frame just finished.
        FakeFrame& fr = Current();
        const int32_t left = static_cast<int32_t>(fr.data.size() - f.at);
        if (left == 0) {
            length = 0;
            Advance();
            return fr.endStatus;
        }
        length = std::min({left, max, fr.chunk});
        std::memcpy(buffer, fr.data.data() + f.at, static_cast<size_t>(length));
        f.at += static_cast<size_t>(length);
        // Only the reported count is false; the copy above stayed within max and the position
        // moved by the true length.
        if (fr.overReport) length = max + 1;
        return TScanStatus::Good;
    }
    void Cancel() override { ++f.cancels; }

private:
    FakeFrame& Current() { return f.pages[f.page][f.frame]; }
    void Advance() {
        f.at = 0;
        // After a page's last frame the next page starts at frame 0. With three frames, frame goes
        // 0, 1, 2 and then page goes up by one.
        if (++f.frame >= f.pages[f.page].size()) f.frame = 0, ++f.page;
    }
    FakeScanner& f;
};

class FakeBackend : public TScanBackend {
public:
    explicit FakeBackend(FakeScanner& s, std::vector<std::string> names = {"fake:0"}) : f(s), names(std::move(names)) {}
    std::vector<std::string> DeviceNames() override { return names; }
    std::vector<TIEAcquireDevice> Devices() override {
        if (devices.empty()) return TScanBackend::Devices();
        return devices;
    }
    std::unique_ptr<TScanDevice> Open(const std::string&) override {
        // Refused opens are counted as well.
        ++opens;
        if (refuseOpen) return nullptr;
        return std::make_unique<FakeDevice>(f);
    }
    FakeScanner& f;
    int32_t opens = 0;
    bool refuseOpen = false;
    std::vector<std::string> names;
    // What Devices says, when set (names should then list the same devices).
    std::vector<TIEAcquireDevice> devices;
};
