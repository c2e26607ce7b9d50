// Compiled alone by the reservation check (cmake/CheckReservedHook.cmake),
// never part of a test executable: one entry reserved for the subsystem
// named by VELKA_PROBE_SUBSYSTEM.
#include "Runtime/Core/Utilities/HookTable.h"

struct ProbeHooks
{
    void (*entry)() = nullptr;
};

inline constexpr HookEntry kProbeHookEntries[] = {
    VELKA_RESERVED_HOOK(ProbeHooks, entry, VELKA_PROBE_SUBSYSTEM),
};
static_assert(HookEntriesCoverTable(kProbeHookEntries, sizeof(ProbeHooks)));
static_assert(kProbeHookEntries[0].reserved != nullptr);
