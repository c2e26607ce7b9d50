/*
 * Expands one macro list twice, first into the ProcessStatic enumerators and then into the
 * constant table kProcessStaticRows. Both expansions follow the list's sequence, so an
 * enumerator's value is the index of its row. A registration passes the enumerator,
 * GetProcessStaticRow turns it into the row's order value and form, and the registry uses the same
 * number to break ties between equal order values. Moving a line in the list therefore changes
 * start-up and shutdown order. Two static assertions stop the build when the table and the
 * enumeration differ in length or the order values descend.
 */
#pragma once
// The process-wide statics that register an init/cleanup pair, one row each.
// Each registration names its row, so the row fixes its order value and its
// place among equal order values: start-up runs the inits by (order, row),
// shutdown runs the cleanups in the exact reverse. A row whose owner is not
// built yet stays reserved for that subsystem and nothing registers it.
// Plain constant data; usable from any thread and from static construction.
#include <cstddef>

#include "Runtime/Core/Utilities/HookTable.h"

// How the owner of a row registers it. The registry itself reads only the row's order value; the
// form matters to StaticInstanceHolder, whose row constructor compares it with HolderNoInit to
// decide whether Create is registered.
enum class ProcessStaticForm
{
    Registration,
    Holder,
    // The holder registers Destroy with a null init, so the start-up walk passes over it and the
    // object is made by the first Get(). VertexFormatCache is the one row of this form; if nobody
    // asks for it, Destroy finds a null instance and returns.
    HolderNoInit,
    Runtime,
};

// BUILT(id, owner, form, order) for a row a built library registers;
// RESERVED(id, owner, form, order, subsystem) for a row of a subsystem that
// the unbuilt list names.
// clang-format off
#define VELKA_PROCESS_STATICS(BUILT, RESERVED)                                                                          \
    BUILT(CallbackInterfaceRegistry, "plug-in interfaces (3)", Registration, -1)                                        \
    BUILT(DefaultPassContext, "shader runtime (11)", Holder, -1)                                                        \
    BUILT(MemoryPools, "memory pools (1)", Registration, 0)                                                             \
    BUILT(LogReportedOnce, "logging (1)", Registration, 0)                                                              \
    BUILT(StartupErrorMessages, "start-up errors (1)", Registration, 0)                                                 \
    BUILT(MainThreadTasks, "main-thread tasks (1)", Registration, 0)                                                    \
    BUILT(ObjectRegistry, "object model (3)", Registration, 0)                                                          \
    BUILT(ObjectEventPool, "object events (3)", Registration, 0)                                                        \
    BUILT(GraphicsInterface, "plug-in interfaces (3)", Registration, 0)                                                 \
    BUILT(D3D9Interface, "plug-in interfaces (3)", Registration, 0)                                                     \
    BUILT(D3D11Interface, "plug-in interfaces (3)", Registration, 0)                                                    \
    BUILT(D3D12Interface, "plug-in interfaces (3)", Registration, 0)                                                    \
    BUILT(CommonStrings, "type trees (3)", Registration, 0)                                                             \
    BUILT(ConverterTable, "serialization reader (3)", Registration, 0)                                                  \
    BUILT(ArchiveRedirect, "archive file system (4)", Registration, 0)                                                  \
    BUILT(CachedWebStreamHandlers, "web streams (4)", Registration, 0)                                                  \
    BUILT(LegacyWebStreams, "web streams (4)", Registration, 0)                                                         \
    BUILT(MessageRegistry, "message registry (5)", Registration, 0)                                                     \
    BUILT(RequiredComponents, "required components (5)", Registration, 0)                                               \
    BUILT(DelayedCallNodePool, "delayed calls (5)", Registration, 0)                                                    \
    BUILT(ModuleManager, "module manager (5)", Registration, 0)                                                         \
    BUILT(SceneManager, "scene manager (5)", Registration, 0)                                                           \
    BUILT(PlayerDataFolder, "player shell (6)", Runtime, 0)                                                             \
    BUILT(PropertyNameTable, "shader runtime (11)", Registration, 0)                                                    \
    BUILT(VertexFormatCache, "vertex formats (13)", HolderNoInit, 0)                                                    \
    BUILT(MeshIDs, "mesh (13)", Registration, 0)                                                                        \
    BUILT(MeshIntermediateRendererPool, "intermediate renderers (14)", Registration, 0)                                 \
    BUILT(CanvasBatchIntermediateRendererPool, "intermediate renderers (14)", Registration, 0)                          \
    BUILT(SpriteIntermediateRendererPool, "intermediate renderers (14)", Registration, 0)                               \
    BUILT(RendererScene, "renderer scene (14)", Registration, 0)                                                        \
    BUILT(CullingGroups, "culling groups (14)", Registration, 0)                                                        \
    BUILT(LODGroupManager, "LOD groups (14)", Registration, 0)                                                          \
    BUILT(SkyboxMeshes, "skybox meshes (14)", Registration, 0)                                                          \
    BUILT(ShadowMaskMaterial, "shadow masks (14)", Registration, 0)                                                     \
    BUILT(BlendMaterial, "rendering helpers (14)", Registration, 0)                                                     \
    BUILT(CopyMaterial, "blits (14)", Registration, 0)                                                                  \
    BUILT(CubemapFilteringMaterials, "cubemap filtering (14)", Registration, 0)                                         \
    BUILT(LensFlareManager, "lens flares (14)", Registration, 0)                                                        \
    BUILT(LightmapSettingsCallbacks, "lightmap settings (15)", Registration, 0)                                         \
    BUILT(GIDebugVisualisation, "global illumination (15)", Registration, 0)                                            \
    BUILT(GUIEventManager, "GUI events (16)", Holder, 0)                                                                \
    BUILT(WindZonePool, "wind zones (27)", Registration, 0)                                                             \
    BUILT(WindZoneList, "wind zones (27)", Holder, 0)                                                                   \
    BUILT(TerrainNodePool, "terrain (27)", Registration, 0)                                                             \
    BUILT(TerrainVertexSlots, "terrain (27)", Registration, 0)                                                          \
    BUILT(D3D9Arrays, "Direct3D 9 (9)", Registration, 0)                                                                \
    BUILT(D3D11Arrays, "Direct3D 11 (9)", Registration, 0)                                                              \
    BUILT(D3D12Containers, "Direct3D 12 (9)", Registration, 0)                                                          \
    BUILT(AssetBundleManager, "asset bundles (4)", Registration, 1)
// clang-format on

enum class ProcessStatic
{
// Keeps the id and drops the other arguments. Values count up from 0 in list sequence:
// CallbackInterfaceRegistry is 0, DefaultPassContext 1, MemoryPools 2. Count, after the last row,
// is therefore the number of rows, and the registry also uses it as the rank of entries outside
// the table.
#define VELKA_PROCESS_STATIC_BUILT_(id, owner, form, order) id,
// A reserved row takes an enumerator as well, so changing it to BUILT in the same place leaves the
// values of all other rows as they were.
#define VELKA_PROCESS_STATIC_RESERVED_(id, owner, form, order, subsystem) id,
    VELKA_PROCESS_STATICS(VELKA_PROCESS_STATIC_BUILT_, VELKA_PROCESS_STATIC_RESERVED_)
#undef VELKA_PROCESS_STATIC_BUILT_
#undef VELKA_PROCESS_STATIC_RESERVED_
    Count
};

// One line of the table. The rows are filled by position, so the members must keep the sequence of
// the braces in the two row macros below.
struct ProcessStaticRow
{
    // The id turned into text, so it is spelled exactly like the enumerator, for example
    // "MeshIDs".
    const char* name;
    const char* owner;
    // Written without its scope in the list; the row macros add ProcessStaticForm:: in front.
    ProcessStaticForm form;
    // Lower values start earlier and are cleaned up later. AssetBundleManager, with 1, is sorted
    // behind every entry of order 0, including those registered outside the table, and its cleanup
    // comes before theirs.
    int order;
    // The unbuilt subsystem that will register the row; null when built.
    const char* reserved;
};

// The macros are defined again with another body, which is why the enumeration undefines them
// first. The MeshIDs line becomes {"MeshIDs", "mesh (13)", ProcessStaticForm::Registration, 0,
// nullptr}. Being constexpr, the table has its values before any static constructor runs, and the
// constructors that register a row depend on that. For a reserved row UnbuiltSubsystemName must be
// usable in a constant expression.
inline constexpr ProcessStaticRow kProcessStaticRows[] = {
#define VELKA_PROCESS_STATIC_BUILT_(id, owner, form, order) {#id, owner, ProcessStaticForm::form, order, nullptr},
#define VELKA_PROCESS_STATIC_RESERVED_(id, owner, form, order, subsystem) \
    {#id, owner, ProcessStaticForm::form, order, UnbuiltSubsystemName(UnbuiltSubsystem::subsystem)},
    VELKA_PROCESS_STATICS(VELKA_PROCESS_STATIC_BUILT_, VELKA_PROCESS_STATIC_RESERVED_)
#undef VELKA_PROCESS_STATIC_BUILT_
#undef VELKA_PROCESS_STATIC_RESERVED_
};
// GetProcessStaticRow indexes the table with the enumerator value, so both must have the same
// length.
static_assert(sizeof(kProcessStaticRows) / sizeof(kProcessStaticRows[0]) == static_cast<size_t>(ProcessStatic::Count));

// id must be a real row: Count is one past the end of the table. The reference points into static
// storage and stays valid for the whole run.
constexpr const ProcessStaticRow& GetProcessStaticRow(ProcessStatic id) { return kProcessStaticRows[static_cast<size_t>(id)]; }

// Rows are listed by ascending order value, so a row's place is its start-up
// position among the rows that have an init.
constexpr bool ProcessStaticRowsAreSortedByOrder()
{
    // Starts at 1 because each row is compared with the one before it. Equal neighbours pass, so
    // -1, -1, 0 is accepted while 0, -1 is not.
    for (size_t i = 1; i < static_cast<size_t>(ProcessStatic::Count); ++i)
        if (kProcessStaticRows[i - 1].order > kProcessStaticRows[i].order)
            return false;
    return true;
}
// A new row has to go among the rows of its own order value: one with order 0 placed after
// AssetBundleManager, which has 1, stops the build. SortEntries compares order values itself and
// would still sort such a row correctly, but its place in the list would no longer tell its
// start-up position.
static_assert(ProcessStaticRowsAreSortedByOrder());
