#pragma once
// Hook tables: the one way a lower library calls upward. A library that
// offers upward seams has one table, a struct of function and interface
// pointers whose null default means "nothing to do"; each entry says what
// the library answers then. A higher library changes entries by
// read-modify-write, from its one Install…Hooks / Uninstall…Hooks pair:
//     SceneHooks hooks = GetSceneHooks();
//     hooks.tagIndexOfName = &TagIndexOf;
//     SetSceneHooks(hooks);
// Next to each table stands its entry list: every entry once, in order,
// with the subsystem expected to fill it where no built library does (one
// of the unbuilt list below), so the wiring can be walked and checked (an
// entry is filled or reserved).
// Threading: tables change on the main thread at start-up and shutdown,
// while the threads that read them are not running.
#include <cstddef>
#include <type_traits>
#include <utility>

// The subsystems this player does not contain yet, the only ones an entry
// may be reserved for: (enumerator, name). When a subsystem lands its line
// goes, and every entry still reserved for it stops compiling. Its backslashes
// stand clear of the longest line, so a line that comes or goes leaves the
// others as they are.
// clang-format off
#define VELKA_UNBUILT_SUBSYSTEMS(X)                                  \
    X(Audio, "audio")                                                \
    X(VR, "VR")                                                      \
    X(Physics3D, "3D physics")                                       \
    X(ParticleSystems, "particle systems")                           \
    X(Sprites, "sprites")                                            \
    X(SpritesAndOtherRenderers, "sprites and other renderers")       \
    X(UserInterface, "user interface")                               \
    X(TextRendering, "text rendering")                               \
    X(Networking, "networking")                                      \
    X(Downloads, "downloads")                                        \
    X(ProceduralMaterials, "procedural materials")                   \
    X(GlobalIllumination, "global illumination")                     \
    X(LightmapSettings, "lightmap settings")                         \
    X(ReflectionProbes, "reflection probes")                         \
    X(Shadows, "shadows")                                            \
    X(Skybox, "skybox")                                              \
    X(DeferredShading, "deferred shading")                           \
    X(LightPrePass, "light pre-pass")                                \
    X(SceneCulling, "scene culling")                                 \
    X(ClusterRendering, "cluster rendering")                         \
    X(Direct3D, "Direct3D")                                          \
    X(Scripting, "scripting")                                        \
    X(ScriptingBridge, "scripting bridge")                           \
    X(ScriptingExitCallbacks, "scripting exit callbacks")            \
    X(ScriptingGarbageCollection, "scripting garbage collection")    \
    X(ScriptLogEvents, "script log events")                          \
    X(ScriptStackTraces, "script stack traces")                      \
    X(ObjectLifetimeEvents, "object lifetime events")                \
    X(HierarchyEvents, "hierarchy events")                           \
    X(EditorLogWindow, "the editor's log window")                    \
    X(HardwareStatistics, "hardware statistics")                     \
    X(ApplicationInterface, "the application interface")             \
    X(Renderers, "renderers")                                        \
    X(Materials, "materials")                                        \
    X(Input, "input")
// clang-format on

enum class UnbuiltSubsystem
{
#define VELKA_UNBUILT_SUBSYSTEM_ENUMERATOR_(id, name) id,
    VELKA_UNBUILT_SUBSYSTEMS(VELKA_UNBUILT_SUBSYSTEM_ENUMERATOR_)
#undef VELKA_UNBUILT_SUBSYSTEM_ENUMERATOR_
};

inline constexpr const char* kUnbuiltSubsystemNames[] = {
#define VELKA_UNBUILT_SUBSYSTEM_NAME_(id, name) name,
    VELKA_UNBUILT_SUBSYSTEMS(VELKA_UNBUILT_SUBSYSTEM_NAME_)
#undef VELKA_UNBUILT_SUBSYSTEM_NAME_
};

constexpr const char* UnbuiltSubsystemName(UnbuiltSubsystem subsystem)
{
    return kUnbuiltSubsystemNames[static_cast<size_t>(subsystem)];
}

struct HookEntry
{
    const char* name;
    size_t offset;
    size_t size;
    // The subsystem that will fill the entry (its name in the list above);
    // null when a built library does.
    const char* reserved;
};

#define VELKA_HOOK_ENTRY_(Table, field, reserved) \
    HookEntry{#field, offsetof(Table, field), sizeof(std::declval<Table&>().field), reserved}
// An entry that a built library fills.
#define VELKA_HOOK(Table, field) VELKA_HOOK_ENTRY_(Table, field, nullptr)
// An entry that waits for a subsystem of the list: reserved(Audio) names it;
// a name the list does not hold does not compile.
#define VELKA_RESERVED_HOOK(Table, field, subsystem) \
    VELKA_HOOK_ENTRY_(Table, field, UnbuiltSubsystemName(UnbuiltSubsystem::subsystem))

// True when the entries cover the table exactly, in order and without gaps,
// so an entry added to the struct and not to its list fails to compile.
template<size_t N>
constexpr bool HookEntriesCoverTable(const HookEntry (&entries)[N], size_t tableSize)
{
    size_t next = 0;
    for (const HookEntry& entry : entries)
    {
        if (entry.offset != next)
            return false;
        next += entry.size;
    }
    return next == tableSize;
}

// An uninstaller's step: empties the entry only while it still holds what
// this installer put there, so another library's later value survives.
template<class T>
void ClearHookIf(T& entry, std::type_identity_t<T> installed)
{
    if (entry == installed)
        entry = nullptr;
}

// One table as the wiring check sees it.
struct HookTableView
{
    const char* name;
    const void* table;
    const HookEntry* entries;
    size_t entryCount;
};

template<class Table, size_t N>
HookTableView ViewHookTable(const char* name, const Table& table, const HookEntry (&entries)[N])
{
    return HookTableView{name, &table, entries, N};
}

// Whether an entry holds anything (a function or interface pointer, or a
// record of them): any byte that is not zero.
inline bool IsHookEntryFilled(const HookTableView& view, const HookEntry& entry)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(view.table) + entry.offset;
    for (size_t i = 0; i < entry.size; ++i)
        if (bytes[i] != 0)
            return true;
    return false;
}
