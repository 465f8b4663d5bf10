// Libraries the program needs only for some files or actions (video frames, metafiles,
// downloads), opened on first use instead of at every start: they and what they depend on
// (codecs, TLS, fonts) would otherwise cost each start of the program and of its tools a
// large part of its time, for nothing when no such file is opened.
//
// A table of the functions used is filled by name from the library; the pointers keep the
// types of the library's own declarations, so calls through them are checked as direct calls
// are:
//   #define FOO_FUNCTIONS(X) X(foo_open) X(foo_close)
//   struct TFooApi {
//       FOO_FUNCTIONS(ZT_LIBRARY_FUNCTION)
//       bool Loaded;
//       explicit TFooApi(const TSharedLibrary& library) : Loaded(library.Loaded()) {
//           FOO_FUNCTIONS(ZT_BIND_FUNCTION)
//       }
//   };
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class TSharedLibrary {
public:
    // Opens each of the libraries (file names as the dynamic loader knows them, such as
    // "libfoo.so.3"); Loaded() is false when one of them cannot be opened. Libraries stay
    // loaded until the program ends.
    TSharedLibrary(std::initializer_list<const char*> names);
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    bool Loaded() const { return fLoaded; }
    // The address of the named function in the first library (or its dependencies) that has
    // it; nullptr when none has.
    void* Symbol(const char* name) const;
    // Sets function to the named one; false when it is missing.
    template <class F>
    bool Bind(const char* name, F*& function) const {
        function = reinterpret_cast<F*>(Symbol(name));
        return function != nullptr;
    }

private:
    std::vector<void*> fHandles;
    bool fLoaded = false;
};

// One member of a function table: a pointer of the declared function's type, named as it.
#define ZT_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
// In a table's constructor with a TSharedLibrary named library: binds the member of that
// name, clearing Loaded when the function is missing.
#define ZT_BIND_FUNCTION(name) Loaded = library.Bind(#name, name) && Loaded;
