// A private home for one test: $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_RUNTIME_DIR and $TMPDIR point into a fresh temporary
// folder for the life of the object, so settings, the error log and work folders of the test
// never touch the user's own. The folder globals of the paths are reset on both ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sysinfo.h"
#include "shell/services/app_paths.h"

// Gives a test its own set of user folders. The constructor makes a unique root with mkdtemp,
// saves the five variables, creates the temporary and runtime folders and then points the
// variables into the root; the destructor puts the old values back, clears the folder globals and
// removes the tree. The environment and the globals belong to the whole process, so objects whose
// lives overlap must end in reverse order. Declare one before anything that reads the variables or
// keeps files there. The config, data and cache folders are only named here, not created.
class TTestUserFolders {
public:
    TTestUserFolders() {
        std::string pattern = SystemTempFolder() + "zt-user-XXXXXX";
        if (::mkdtemp(pattern.data())) fRoot = pattern + "/";
        Save("XDG_CONFIG_HOME", fSavedConfig);
        Save("XDG_DATA_HOME", fSavedData);
        Save("XDG_CACHE_HOME", fSavedCache);
        Save("TMPDIR", fSavedTmp);
        Save("XDG_RUNTIME_DIR", fSavedRuntime);
        std::filesystem::create_directories(Tmp());
        std::filesystem::create_directories(Runtime());
        // The desktop's rules for a runtime folder ask that its owner alone can use it, mode 0700.
        std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
        ::setenv("XDG_CONFIG_HOME", (fRoot + "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (fRoot + "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (fRoot + "cache").c_str(), 1);
        ::setenv("TMPDIR", Tmp().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
        TempRootDir.clear();
    }
    ~TTestUserFolders() {
        Restore("XDG_CONFIG_HOME", fSavedConfig);
        Restore("XDG_DATA_HOME", fSavedData);
        Restore("XDG_CACHE_HOME", fSavedCache);
        Restore("TMPDIR", fSavedTmp);
        Restore("XDG_RUNTIME_DIR", fSavedRuntime);
        TempRootDir.clear();
        WorkDir.clear();
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        if (!fRoot.empty()) std::filesystem::remove_all(fRoot, ignored);
    }
    const std::string& Root() const { return fRoot; }
    std::string Tmp() const { return fRoot + "tmp/"; }
    std::string Runtime() const { return fRoot + "run/"; }
    std::string Config() const { return fRoot + "config/Kestrova/Zarvo_6_0/"; }
    std::string Cache() const { return fRoot + "cache/Kestrova/Zarvo_6_0/"; }
    std::string ErrorLog() const { return ReadAll(Tmp() + "zarvotempdir/errors.txt"); }

    static std::string ReadAll(const std::string& fileName) {
        // A file that cannot be opened reads as an empty text, so a comparison with expected
        // contents fails without an exception.
        std::ifstream in(fileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    // A set variable is kept with a leading "=", so one set to an empty text ("=") differs from an
    // unset one (""). Restore skips that mark or unsets the variable.
    static void Save(const char* name, std::string& into) {
        const char* v = std::getenv(name);
        into = v ? std::string("=") + v : "";
    }
    static void Restore(const char* name, const std::string& saved) {
        if (saved.empty())
            ::unsetenv(name);
        else
            ::setenv(name, saved.c_str() + 1, 1);
    }
    std::string fRoot;
    std::string fSavedConfig;
    std::string fSavedData;
    std::string fSavedCache;
    std::string fSavedTmp;
    std::string fSavedRuntime;
};
