#pragma once
// Video memory and display-driver detection for the graphics back ends: the
// size of the adapter's memory in MiB from the first source that knows it
// ("EGL": the memory-info query of the current GL context where the driver
// offers one; "registry": the display adapters' driver keys; "fallback": 64),
// and the driver's version words from the GL version text.
//
// Threading: the thread that creates the graphics device, with the device's
// context current for the EGL source. Errors: no messages; each source
// falls through to the next and the size is never 0.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"

// The size when no source knows one.
inline constexpr uint64_t kFallbackVideoMemoryMB = 64;

// Byte counts of one adapter, 64-bit so sizes past 4 GiB do not wrap.
struct AdapterMemoryFigures
{
    uint64_t dedicatedVideo = 0;
    uint64_t dedicatedSystem = 0;
    uint64_t sharedSystem = 0;
};
// The adapter rule: dedicated video memory, plus half the shared memory when
// it is below 512 MiB; else dedicated system memory; else shared memory;
// 0 when none reaches 1 MiB.
uint64_t VideoMemoryFromAdapterFigures(const AdapterMemoryFigures& figures);

// The current context's figures through GL_NVX_gpu_memory_info; false when
// no context is current or the driver offers no such query.
bool QueryEGLAdapterMemory(AdapterMemoryFigures& figures);
// The first of the eight adapter entries with a usable driver key (not the
// generic "vga" driver): its memory in MiB, else 0.
uint32_t QueryRegistryVideoMemory();

// Where GetVideoMemorySizeMB takes the EGL figures from, for tests; null
// restores the context query.
void SetEGLAdapterMemorySourceForTests(bool (*source)(AdapterMemoryFigures& figures));
// MiB, never 0; source, when given, receives "EGL", "registry" or "fallback".
uint64_t GetVideoMemorySizeMB(const char** source);

// The driver version words from a GL version text: the last dotted number
// after the API version ("4.5 (Compatibility Profile) Mesa 22.3.6" gives
// (22 << 16 | 3) and (6 << 16 | 0)); false without one or when its major
// or minor part is 0.
bool ParseDriverVersionText(const char* versionText, uint32_t version[2]);
// From the current context: GL_RENDERER into driverKey, GL_VENDOR into
// driverNames (each when given), the words from GL_VERSION.
bool GetDisplayDriverVersion(VelkaStr* driverKey, VelkaStr* driverNames, uint32_t version[2]);
