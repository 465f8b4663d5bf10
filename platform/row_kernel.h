// Row kernels the compiler widens to many bytes at once: on x86-64 versions for AVX-512 and
// AVX2 are built beside the baseline one and picked at load time (the baseline instruction
// set cannot take 3-byte pixels apart quickly), and GCC needs its full cost model to widen
// loops whose length is not known. Under ThreadSanitizer the load-time choice would run
// before the sanitizer has started, so the baseline kernels serve alone there.
#pragma once

#include "platform/sanitizers.h"

#if defined(ZT_THREAD_SANITIZER)
#define ZT_WIDE_ROW_KERNEL
#elif defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZT_WIDE_ROW_KERNEL \
    __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"), optimize("vect-cost-model=dynamic")))
#elif defined(__x86_64__) && defined(__clang__)
#define ZT_WIDE_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ZT_WIDE_ROW_KERNEL
#endif

// Whether the processor has AVX2, for code with a hand-written AVX2 path beside the plain one.
inline bool CpuHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}
