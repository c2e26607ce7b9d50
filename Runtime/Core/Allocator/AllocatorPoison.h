#pragma once
// Manual poisoning of allocator-owned memory for AddressSanitizer builds:
// free and unused bytes inside engine heaps are poisoned so use-after-free and
// overflow within a system block are caught. No-ops elsewhere.
#include <cstddef>

// gcc names AddressSanitizer builds with a macro, clang only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VELKA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELKA_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(VELKA_SANITIZE) || defined(VELKA_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

#if defined(VELKA_ADDRESS_SANITIZER)
#define VELKA_POISON_MEMORY(addr, size) ASAN_POISON_MEMORY_REGION((addr), (size))
#define VELKA_UNPOISON_MEMORY(addr, size) ASAN_UNPOISON_MEMORY_REGION((addr), (size))
#define VELKA_MEMORY_POISONING 1
#else
#define VELKA_POISON_MEMORY(addr, size) ((void)(addr), (void)(size))
#define VELKA_UNPOISON_MEMORY(addr, size) ((void)(addr), (void)(size))
#define VELKA_MEMORY_POISONING 0
#endif

// Copies a block that is about to be released into its replacement. The
// source may carry poisoned slack past what its owner asked for.
void CopyBlockForMove(void* dst, const void* src, size_t size);
