// Processor features that the compilers' __builtin_cpu_supports does not name everywhere
// (clang 14 knows neither "vaes" nor "vpclmulqdq"): read from the processor's leaf 7. Only for
// x86-64 builds; the operating system's support of the wide registers is checked by asking
// __builtin_cpu_supports("avx512f") beside these.
#pragma once

#include <cpuid.h>

// Leaf 7's ECX bits: VAES is bit 9, VPCLMULQDQ bit 10.
inline bool CpuLeaf7EcxHas(unsigned bit) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ((c >> bit) & 1u) != 0;
}

inline bool CpuHasVaes() {
    return CpuLeaf7EcxHas(9);
}

inline bool CpuHasVpclmulqdq() {
    return CpuLeaf7EcxHas(10);
}
