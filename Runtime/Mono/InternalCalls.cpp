/*
 * Collects the native functions behind managed extern methods and hands them to the scripting
 * runtime by name. RegisterCoreInternalCalls walks the numbered slots, joins the constant tables
 * of each slot with the ones added at run time, and passes every name and function pair to
 * AddInternalCallToRuntime. The module-class tables that no module has taken over follow last. A
 * second, separate path is the list of registration functions, which
 * RegisterScriptingInternalCalls runs in the order they were added. The lists are process-wide and
 * have no lock, and a change made after a run reaches the runtime only with the next run.
 */
#include "Runtime/Mono/InternalCalls.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ApplicationBindings.h"
#include "Runtime/Mono/AssetBundleBindings.h"
#include "Runtime/Mono/AudioClipBindings.h"
#include "Runtime/Mono/CommandBufferBindings.h"
#include "Runtime/Mono/ComputeBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/CullingGroupBindings.h"
#include "Runtime/Mono/CursorBindings.h"
#include "Runtime/Mono/DebugBindings.h"
#include "Runtime/Mono/GameplayBindings.h"
#include "Runtime/Mono/ImmediateDrawingBindings.h"
#include "Runtime/Mono/InputBindings.h"
#include "Runtime/Mono/LODGroupBindings.h"
#include "Runtime/Mono/LayerGradientBindings.h"
#include "Runtime/Mono/LightProbeGroupBindings.h"
#include "Runtime/Mono/MaterialBindings.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Mono/MeshBindings.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ObjectBindings.h"
#include "Runtime/Mono/RawInternalCalls.h"
#include "Runtime/Mono/RectTransformBindings.h"
#include "Runtime/Mono/RenderTextureBindings.h"
#include "Runtime/Mono/RenderingComponentBindings.h"
#include "Runtime/Mono/ResourcesBindings.h"
#include "Runtime/Mono/ScriptBindings.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ShaderBindings.h"
#include "Runtime/Mono/SkyboxBindings.h"
#include "Runtime/Mono/SystemInfoBindings.h"
#include "Runtime/Mono/TextureBindings.h"
#include "Runtime/Mono/TimeCaptureBindings.h"
#include "Runtime/Mono/TimeRandomPrefsBindings.h"
#include "Runtime/Mono/TransformBindings.h"
#include "Runtime/Mono/WWWBindings.h"
#include "Runtime/Mono/WeakListenerBindings.h"

namespace
{
// The list is a function-local static, built on the first call, so a static initializer in another
// source file can add a registration without depending on initialization order.
std::vector<InternalCallRegistration>& Registrations()
{
    static std::vector<InternalCallRegistration> s_Registrations;
    return s_Registrations;
}
} // namespace

namespace
{
using TableList = const InternalCallTable* const[];

// This library's tables of each slot, in order; a slot of none waits for
// the subsystem named beside it.
constexpr const InternalCallTable* kNone[] = {nullptr};
// The closing null is the only end mark of a slot list: every walk stops there, so a list without
// it would be read past its end. The array type has no bound, so each list takes its length from
// its own rows. Tables register from left to right.
const TableList kSystemInfoSlot = {&kSystemInfoBindings, &kCoroutineSystemInfoBindings, &kScriptSystemInfoBindings, &kProfilerBindings,
                                   nullptr};
const TableList kCrashReportSlot = {&kCrashReportBindings, nullptr};
const TableList kAssetBundleSlot = {&kAssetBundleBindings, nullptr};
const TableList kAssetBundleManifestSlot = {&kAssetBundleManifestBindings, nullptr};
const TableList kLayerMaskSlot = {&kLayerMaskBindings, nullptr};
const TableList kSortingLayerSlot = {&kSortingLayerBindings, nullptr};
const TableList kGradientSlot = {&kGradientBindings, nullptr};
const TableList kGizmosSlot = {&kGizmosBindings, nullptr};
const TableList kCullingGroupSlot = {&kCullingGroupBindings, nullptr};
const TableList kGraphicsSlot = {&kMeshGraphicsBindings,
                                 &kRenderingComponentGraphicsBindings,
                                 &kSkyboxGraphicsBindings,
                                 &kRenderTextureGraphicsBindings,
                                 &kCommandBufferGraphicsBindings,
                                 &kImmediateDrawingGraphicsBindings,
                                 nullptr};
const TableList kTextureSlot = {&kTextureBindings, &kRenderTextureTextureBindings, nullptr};
const TableList kMathSlot = {&kMathLeadingBindings, &kMathBindings, nullptr};
const TableList kColorUtilitySlot = {&kColorUtilityBindings, nullptr};
const TableList kSphericalHarmonicsSlot = {&kSphericalHarmonicsBindings, nullptr};
const TableList kAsyncOperationSlot = {&kAsyncOperationBindings, nullptr};
const TableList kObjectSlot = {&kObjectBindings, nullptr};
const TableList kCameraSlot = {&kCommandBufferCameraBindings, nullptr};
const TableList kComponentSlot = {&kComponentBindings, nullptr};
const TableList kComputeSlot = {&kComputeBindings, nullptr};
const TableList kGameObjectSlot = {&kGameObjectBindings, nullptr};
const TableList kMonoBehaviourSlot = {&kMonoBehaviourBindings, nullptr};
const TableList kTransformSlot = {&kTransformBindings, nullptr};
const TableList kLODGroupSlot = {&kLODGroupBindings, nullptr};
const TableList kShaderSlot = {&kShaderBindings, &kMaterialShaderBindings, &kComputeShaderBindings, nullptr};
const TableList kTimeSlot = {&kTimeBindings, &kTimeCaptureTimeBindings, nullptr};
const TableList kBehaviourSlot = {&kBehaviourBindings, nullptr};
const TableList kDebugSlot = {&kDebugBindings, nullptr};
const TableList kInputSlot = {&kInputBindings, nullptr};
const TableList kLightProbeGroupSlot = {&kLightProbeGroupBindings, nullptr};
// Five tables of its own leave this slot room for 16 - 5 = 11 added ones.
const TableList kApplicationSlot = {&kWeakListenerBindings,     &kApplicationBindings,        &kGameplayApplicationBindings,
                                    &kInputApplicationBindings, &kTextureApplicationBindings, nullptr};
const TableList kRandomSlot = {&kRandomBindings, nullptr};
const TableList kPlayerPrefsSlot = {&kPlayerPrefsBindings, nullptr};
const TableList kCursorSlot = {&kCursorBindings, nullptr};
const TableList kDirectorPlayerSlot = {&kRenderingComponentDirectorPlayerBindings, nullptr};
const TableList kCommandBufferSlot = {&kCommandBufferBindings, nullptr};
const TableList kRectTransformSlot = {&kRectTransformBindings, nullptr};
const TableList kRuntimeUndoSlot = {&kRuntimeUndoBindings, nullptr};
const TableList kResourcesSlot = {&kResourcesBindings, nullptr};
const TableList kTextAssetSlot = {&kTextAssetBindings, nullptr};
const TableList kWWWSlot = {&kHash128Bindings, &kWWWBindings, &kCachingBindings, &kLogWriterBindings, &kEventQueueBindings, nullptr};

// A row's position is its slot number minus one: kSystemInfoSlot at index 0 is slot 1,
// kLODGroupSlot at index 23 is slot 24. Code that adds tables passes these numbers, so inserting,
// removing or moving a row silently sends such tables to another slot. An empty row must be kNone
// and not a null pointer, because RefreshCoreSlot dereferences every row.
const InternalCallTable* const* const kCoreRegistrars[kCoreRegistrarCount] = {
    kSystemInfoSlot,
    kLayerMaskSlot,
    kSortingLayerSlot,
    kCrashReportSlot,
    kAssetBundleSlot,
    kAssetBundleManifestSlot,
    kGradientSlot,
    kCullingGroupSlot,
    kGraphicsSlot, // light probes, lightmaps, line and trail renderers join from above
    kNone,         // ReflectionProbe: joins from the scene-management library
    kTextureSlot,
    kNone, // GUIElement, GUITexture, GUILayer: the legacy GUI element bindings
    kGizmosSlot,
    kMathSlot,
    kColorUtilitySlot,
    kAsyncOperationSlot,
    kObjectSlot,
    kCameraSlot,
    kComponentSlot,
    kComputeSlot,
    kGameObjectSlot,
    kMonoBehaviourSlot,
    kTransformSlot,
    kLODGroupSlot,
    kShaderSlot,
    kTimeSlot,
    kBehaviourSlot,
    kDebugSlot,
    kNone, // Display: the debug and display bindings
    kNone, // Light: joins from the scene-management library
    kNone, // DynamicGI: joins from the scene-management library
    kNone, // GIDebugVisualisation: joins from the scene-management library
    kRandomSlot,
    kInputSlot,
    kApplicationSlot,
    kNone, // Sprite, SpriteRenderer, DataUtility: join from the scene-management library
    kLightProbeGroupSlot,
    kCursorSlot,
    kPlayerPrefsSlot,
    kNone, // BillboardAsset, BillboardRenderer: join from the scene-management library
    kDirectorPlayerSlot,
    kNone, // Playable: the playable bindings
    kCommandBufferSlot,
    kRectTransformSlot,
    kSphericalHarmonicsSlot,
    kRuntimeUndoSlot,
    kResourcesSlot,
    kNone, // networking: joins from the legacy networking's scripting library
    kTextAssetSlot,
    kWWWSlot,
    kNone, // ProceduralMaterial, ProceduralTexture: join from the scene-management library
    kNone, // WindZone: the wind-zone bindings
};

// Module classes whose bindings live here for processes without their module.
// clang-format off
const InternalCallTable* const kScriptingModuleClassTables[] = {&kScriptWrapperAnimationCurveBindings,
                                                                nullptr};
// clang-format on
constexpr size_t kScriptingModuleClassTableCount = sizeof(kScriptingModuleClassTables) / sizeof(kScriptingModuleClassTables[0]) - 1;
// Flag i belongs to entry i of kScriptingModuleClassTables. The count leaves out the closing null,
// so the single table listed now gives 2 - 1 = 1 flag.
bool s_TakenOver[kScriptingModuleClassTableCount] = {};
// The tables not taken over, ended by null.
const InternalCallTable* s_KeptTables[kScriptingModuleClassTableCount + 1] = {};

// Packs the tables still kept to the front of s_KeptTables. With one table, kept gives {table,
// null} and taken over gives {null, null}.
void RefreshKeptTables()
{
    size_t count = 0;
    for (size_t i = 0; i < kScriptingModuleClassTableCount; ++i)
        if (!s_TakenOver[i])
            s_KeptTables[count++] = kScriptingModuleClassTables[i];
    // Runs up to and including the extra last entry, so the list stays ended by null even when no
    // table was taken over, and pointers from an earlier refresh are cleared.
    for (size_t i = count; i <= kScriptingModuleClassTableCount; ++i)
        s_KeptTables[i] = nullptr;
}

// Tables are matched by address. One that is not in the list, or null, matches no entry and
// changes nothing.
void SetTakenOver(const InternalCallTable* table, bool taken)
{
    for (size_t i = 0; i < kScriptingModuleClassTableCount; ++i)
        if (kScriptingModuleClassTables[i] == table)
            s_TakenOver[i] = taken;
}

// Fixed storage for the joined list of one slot. The pointer that GetCoreInternalCallTables
// returns leads here, so it stays valid, but the next refresh of the slot rewrites what it points
// at.
struct CoreSlot
{
    // Sixteen tables and one entry for the closing null.
    const InternalCallTable* tables[kMaxTablesPerCoreSlot + 1] = {};
};
CoreSlot s_CoreSlots[kCoreRegistrarCount];

// Fills a slot's list from its constant tables and the added ones.
void RefreshCoreSlot(int index, const std::vector<const InternalCallTable*>& added)
{
    CoreSlot& slot = s_CoreSlots[index];
    int count = 0;
    // The slot's own tables go in first and without a bound check, so a constant list must not
    // hold more than sixteen; the longest one here has six.
    for (const InternalCallTable* const* table = kCoreRegistrars[index]; *table != nullptr; ++table)
        slot.tables[count++] = *table;
    for (const InternalCallTable* table : added)
        if (count < kMaxTablesPerCoreSlot)
            slot.tables[count++] = table;
    // Clears the whole tail, not just one entry. After a removal takes a slot from three tables to
    // two, entry 2 would otherwise still hold the old table and be registered again.
    for (int i = count; i <= kMaxTablesPerCoreSlot; ++i)
        slot.tables[i] = nullptr;
}

// The index counts from 0, while the public functions take slots from 1. Callers get the stored
// vector itself, so what they add or erase lasts.
std::vector<const InternalCallTable*>& AddedTables(int index)
{
    static std::vector<const InternalCallTable*> s_Added[kCoreRegistrarCount];
    return s_Added[index];
}
} // namespace

void SharedInternalCall::DoNothing() {}
void* SharedInternalCall::ReturnZero() { return nullptr; }
bool SharedInternalCall::ReturnFalse() { return false; }
// A body of its own: two of the shared bodies answer false.
bool SharedInternalCall::ReturnFalseAgain() { return false; }
float SharedInternalCall::ReturnZeroFloat() { return 0.0f; }

void RegisterInternalCallTable(const InternalCallTable& table)
{
    // Only the name array has an end mark. The function array is one entry shorter, so the loop
    // must test the name before it reads the function.
    for (int i = 0; table.names[i] != nullptr; ++i)
        AddInternalCallToRuntime(table.names[i], table.functions[i]);
}

// Rebuilds the slot's list on every call, so tables added or removed since the last call show up.
// The count leaves out the closing null.
const InternalCallTable* const* GetCoreInternalCallTables(int slot, int& count)
{
    // Set before the range check, so a slot outside the list gives a null result together with a
    // count of 0.
    count = 0;
    if (slot < 1 || slot > kCoreRegistrarCount)
        return nullptr;
    RefreshCoreSlot(slot - 1, AddedTables(slot - 1));
    const InternalCallTable* const* tables = s_CoreSlots[slot - 1].tables;
    while (tables[count] != nullptr)
        ++count;
    return tables;
}

void AddCoreInternalCallTable(int slot, const InternalCallTable* table)
{
    AssertMsg(slot >= 1 && slot <= kCoreRegistrarCount && table != nullptr, "a core table goes into a slot of the list");
    // Repeats the asserted condition, so that a bad call has no effect if execution continues past
    // the assertion.
    if (slot < 1 || slot > kCoreRegistrarCount || table == nullptr)
        return;
    std::vector<const InternalCallTable*>& added = AddedTables(slot - 1);
    // Compares addresses, and only with the tables added before. A table added again keeps its
    // first place in the order.
    if (std::find(added.begin(), added.end(), table) != added.end())
        return;
    // The slot's own tables use up the same sixteen places. Slot 35 (Application) has five, so the
    // eleventh added table still fits (5 + 10 < 16) and a twelfth is dropped (5 + 11 = 16).
    int own = 0;
    while (kCoreRegistrars[slot - 1][own] != nullptr)
        ++own;
    AssertMsg(own + int(added.size()) < kMaxTablesPerCoreSlot, "a core slot holds at most sixteen tables");
    if (own + int(added.size()) < kMaxTablesPerCoreSlot)
        added.push_back(table);
}

// Takes out added tables only; the constant ones of a slot cannot be removed this way. An unknown
// table changes nothing, and the remaining ones keep their order. Names already given to the
// runtime stay there.
void RemoveCoreInternalCallTable(int slot, const InternalCallTable* table)
{
    if (slot < 1 || slot > kCoreRegistrarCount)
        return;
    std::vector<const InternalCallTable*>& added = AddedTables(slot - 1);
    added.erase(std::remove(added.begin(), added.end(), table), added.end());
}

void RegisterCoreInternalCalls()
{
    // Slots count from 1 here, as in the public functions.
    for (int slot = 1; slot <= kCoreRegistrarCount; ++slot)
    {
        int count = 0;
        const InternalCallTable* const* tables = GetCoreInternalCallTables(slot, count);
        for (int i = 0; i < count; ++i)
            RegisterInternalCallTable(*tables[i]);
    }
    for (const InternalCallTable* const* table = GetScriptingModuleClassTables(); *table != nullptr; ++table)
        RegisterInternalCallTable(**table);
}

// Returns the shared s_KeptTables array after refreshing it, so a later call can change a list
// that a caller still holds.
const InternalCallTable* const* GetScriptingModuleClassTables()
{
    RefreshKeptTables();
    return s_KeptTables;
}

// Only sets a flag that the next refresh reads. It does not withdraw names that have already been
// registered.
void TakeOverScriptingModuleClassTable(const InternalCallTable* table) { SetTakenOver(table, true); }
void ReturnScriptingModuleClassTable(const InternalCallTable* table) { SetTakenOver(table, false); }

void AddInternalCallRegistration(InternalCallRegistration registration)
{
    std::vector<InternalCallRegistration>& list = Registrations();
    // A null function would crash when the list is run, so it is not stored.
    if (registration != nullptr && std::find(list.begin(), list.end(), registration) == list.end())
        list.push_back(registration);
}

void RemoveInternalCallRegistration(InternalCallRegistration registration)
{
    std::vector<InternalCallRegistration>& list = Registrations();
    list.erase(std::remove(list.begin(), list.end(), registration), list.end());
}

// Goes straight to the runtime without entering a table or list, so a later
// RegisterCoreInternalCalls does not repeat it. The template overload in the header ends here too.
void RegisterInternalCall(const char* name, const void* function) { AddInternalCallToRuntime(name, function); }

void RegisterScriptingInternalCalls()
{
    // Iterates over the live list, so a registration function must not add or remove registrations
    // while it runs: that could invalidate the loop's iterators.
    for (InternalCallRegistration registration : Registrations())
        registration();
}

// Counts UTF-16 units, as managed strings do, so it can differ from the byte length of AsUTF8: "é"
// as a single character is 1 here and 2 bytes there.
int ICallString::Length() const { return str != nullptr ? scripting_string_length(str) : 0; }

// Passes the reference on as it is, null included. IsNull is the way to tell a null string from an
// empty one.
VelkaStr ICallString::AsUTF8() const { return scripting_cpp_string_for(str); }
