#include "platform/shared_library.h"

#include <dlfcn.h>

TSharedLibrary::TSharedLibrary(std::initializer_list<const char*> names) {
    fLoaded = true;
    for (const char* name : names) {
        // Local binding: the library's symbols do not take the place of anyone else's.
        void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            fLoaded = false;
            continue;
        }
        fHandles.push_back(handle);
    }
}

void* TSharedLibrary::Symbol(const char* name) const {
    for (void* handle : fHandles)
        if (void* address = ::dlsym(handle, name)) return address;
    return nullptr;
}
