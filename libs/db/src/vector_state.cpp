#include "vector_state.h"

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

namespace qlkb::db::detail {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

bool processorHasAvx() noexcept
{
    // Runs at the first call; explicit, as a call from a static initialiser may come before the
    // run-time library has looked at the processor.
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

// XGETBV with ECX = 1 reads which state components are in use; the processor tells whether it has it
// in CPUID leaf 0xD, sub-leaf 1, EAX bit 2.
bool processorReportsStateInUse() noexcept
{
    static const bool supported = [] {
        if (!processorHasAvx())
            return false;
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) != 0 && (eax & 4u) != 0;
    }();
    return supported;
}

} // namespace

void clearUpperVectorState() noexcept
{
    // The lower halves (all that code compiled for plain x86-64 uses) keep their contents.
    if (processorHasAvx())
        asm volatile("vzeroupper" ::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                           "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

bool upperVectorStateInUse() noexcept
{
    if (!processorReportsStateInUse())
        return false;
    std::uint32_t eax = 0, edx = 0;
    asm volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(1));
    return (eax & 4u) != 0; // bit 2: the upper halves of the 256-bit registers
}

#else

void clearUpperVectorState() noexcept {}

bool upperVectorStateInUse() noexcept
{
    return false;
}

#endif

} // namespace qlkb::db::detail
