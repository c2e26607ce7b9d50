#pragma once
// Two-level segregated-fit heap kit: an instance manages one memory block
// with constant-time allocate and free. Not thread safe: the owning heap
// serialises calls. Every block carries a 32-byte header; its last 32-bit
// word (the word right before the user pointer) is the block size with two
// flag bits in the low bits. Free-list links live in headers, never in the
// payload, so free payloads stay poisoned in sanitizer builds.
#include <cstddef>

// Hidden: these classes never cross a library boundary, which lets the
// compiler inline their internals in position-independent builds.
#pragma GCC visibility push(hidden)
namespace tlsf
{
struct Control;

// Smallest block that Create accepts.
size_t MinimumPoolSize();
// Builds an instance at the start of mem; null when bytes is too small.
Control* Create(void* mem, size_t bytes);
// Null when no free block fits. Alignment is a power of two.
void* AllocateAligned(Control* control, size_t size, size_t alignment);
void Free(Control* control, void* p);
// Resizes p without moving it; false (p unchanged) when that is impossible.
bool ReallocateInPlace(Control* control, void* p, size_t size);
size_t BlockSize(const void* p);
// Structural check of the free lists, bitmaps and physical chain.
bool Check(const Control* control);
using Walker = void (*)(void* p, size_t size, bool used, void* user);
void WalkPool(const Control* control, Walker walker, void* user);
}

#pragma GCC visibility pop
