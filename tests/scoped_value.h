// A test that changes something the whole test program shares (a global, a hook the program
// installs, an environment variable, the current folder) puts it back when it ends, also when
// an assertion stops it half way: these guards do so from their destructors.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace zt_test {

// Keeps a variable's value and writes it back at the end of the scope; the second form sets
// the new value at once.
template <typename T>
class TScopedValue {
public:
    explicit TScopedValue(T& variable) : fVariable(variable), fSaved(variable) {}
    template <typename U>
    TScopedValue(T& variable, U&& value) : TScopedValue(variable) {
        fVariable = std::forward<U>(value);
    }
    ~TScopedValue() { fVariable = std::move(fSaved); }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

private:
    T& fVariable;
    T fSaved;
};

// Keeps an environment variable (or its absence) and puts it back at the end of the scope;
// the second form sets the new value at once.
class TScopedEnv {
public:
    explicit TScopedEnv(const char* name) : fName(name) {
        if (const char* v = std::getenv(name)) fSaved = v;
    }
    TScopedEnv(const char* name, const std::string& value) : TScopedEnv(name) { ::setenv(name, value.c_str(), 1); }
    ~TScopedEnv() {
        if (fSaved)
            ::setenv(fName.c_str(), fSaved->c_str(), 1);
        else
            ::unsetenv(fName.c_str());
    }
    const std::string& Saved() const { return fSaved ? *fSaved : kEmpty; }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    static inline const std::string kEmpty;
    std::string fName;
    std::optional<std::string> fSaved;
};

// Runs a clean-up at the end of the scope.
class TOnExit {
public:
    explicit TOnExit(std::function<void()> cleanUp) : fCleanUp(std::move(cleanUp)) {}
    ~TOnExit() {
        if (fCleanUp) fCleanUp();
    }
    TOnExit(const TOnExit&) = delete;
    TOnExit& operator=(const TOnExit&) = delete;

private:
    std::function<void()> fCleanUp;
};

}  // namespace zt_test
