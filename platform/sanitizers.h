// Which sanitizer the program is built with, for the few places that must work around one.
// GCC says so by __SANITIZE_THREAD__, clang only through __has_feature.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ZT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZT_THREAD_SANITIZER 1
#endif
#endif
