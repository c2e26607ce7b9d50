// Every registered internal call against the engine assembly: each
// internal method of a core class with bindings has one, no name is in two
// tables, and each core table sits in the slot of its classes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"

namespace
{
// The core registrar list's classes, slot by slot.
const struct
{
    // Counts from 1, as the walk in CollectTables does. 0 is kept free because slotsOfClass uses
    // it for a table of module classes.
    int slot;
    // Spelled as ClassName and ClassOf return them, since both are compared as plain strings:
    // namespace, dot, class, and a slash before a nested class, as in
    // VelkaEngine.ShaderVariantCollection/ShaderVariant.
    std::vector<std::string> classes;
} kSlotClasses[] = {
    {1, {"VelkaEngine.SystemInfo", "VelkaEngine.Coroutine", "VelkaEngine.ScriptableObject", "VelkaEngine.Profiler"}},
    {2, {"VelkaEngine.LayerMask"}},
    {3, {"VelkaEngine.SortingLayer"}},
    {4, {"VelkaEngine.CrashReport"}},
    {5, {"VelkaEngine.AssetBundleCreateRequest", "VelkaEngine.AssetBundle"}},
    {6, {"VelkaEngine.AssetBundleManifest"}},
    {7, {"VelkaEngine.Gradient"}},
    {8, {"VelkaEngine.CullingGroup"}},
    {9,
     {"VelkaEngine.OcclusionArea",
      "VelkaEngine.OcclusionPortal",
      "VelkaEngine.RenderSettings",
      "VelkaEngine.QualitySettings",
      "VelkaEngine.MeshFilter",
      "VelkaEngine.CombineInstance",
      "VelkaEngine.Mesh",
      "VelkaEngine.SkinnedMeshRenderer",
      "VelkaEngine.LensFlare",
      "VelkaEngine.Renderer",
      "VelkaEngine.Projector",
      "VelkaEngine.Skybox",
      "VelkaEngine.TrailRenderer",
      "VelkaEngine.LineRenderer",
      "VelkaEngine.MaterialPropertyBlock",
      "VelkaEngine.RenderBufferHelper",
      "VelkaEngine.Graphics",
      "VelkaEngine.LightProbes",
      "VelkaEngine.LightmapSettings",
      "VelkaEngine.GeometryUtility",
      "VelkaEngine.Screen",
      "VelkaEngine.GL",
      "VelkaEngine.MeshRenderer",
      "VelkaEngine.StaticBatchingUtility"}},
    {10, {"VelkaEngine.ReflectionProbe"}},
    {11,
     {"VelkaEngine.Texture", "VelkaEngine.Texture2D", "VelkaEngine.Cubemap", "VelkaEngine.Texture3D", "VelkaEngine.SparseTexture",
      "VelkaEngine.RenderTexture"}},
    {12, {"VelkaEngine.GUIElement", "VelkaEngine.GUITexture", "VelkaEngine.GUILayer"}},
    {13, {"VelkaEngine.Gizmos"}},
    {14, {"VelkaEngine.Vector3", "VelkaEngine.Quaternion", "VelkaEngine.Matrix4x4", "VelkaEngine.Bounds", "VelkaEngine.Mathf"}},
    {15, {"VelkaEngine.ColorUtility"}},
    {16, {"VelkaEngine.AsyncOperation"}},
    {17, {"VelkaEngine.Object"}},
    {18, {"VelkaEngine.Camera"}},
    {19, {"VelkaEngine.Component"}},
    {20, {"VelkaEngine.ComputeShader", "VelkaEngine.ComputeBuffer"}},
    {21, {"VelkaEngine.GameObject"}},
    {22, {"VelkaEngine.MonoBehaviour"}},
    {23, {"VelkaEngine.Transform"}},
    {24, {"VelkaEngine.LODGroup"}},
    {25,
     {"VelkaEngine.Shader", "VelkaEngine.Material", "VelkaEngine.ShaderVariantCollection/ShaderVariant",
      "VelkaEngine.ShaderVariantCollection"}},
    {26, {"VelkaEngine.Time"}},
    {27, {"VelkaEngine.Behaviour"}},
    {28, {"VelkaEngine.Debug"}},
    {29, {"VelkaEngine.Display"}},
    {30, {"VelkaEngine.Light"}},
    {31, {"VelkaEngine.DynamicGI"}},
    {32, {"VelkaEngineInternal.GIDebugVisualisation"}},
    {33, {"VelkaEngine.Random"}},
    {34, {"VelkaEngine.Gyroscope", "VelkaEngine.LocationService", "VelkaEngine.Compass", "VelkaEngine.Input"}},
    {35, {"VelkaEngine.WeakListenerBindings", "VelkaEngine.Application"}},
    {36, {"VelkaEngine.Sprite", "VelkaEngine.SpriteRenderer", "VelkaEngine.Sprites.DataUtility"}},
    {37, {"VelkaEngine.LightProbeGroup"}},
    {38, {"VelkaEngine.Cursor"}},
    {39, {"VelkaEngine.PlayerPrefs"}},
    {40, {"VelkaEngine.BillboardAsset", "VelkaEngine.BillboardRenderer"}},
    {41, {"VelkaEngine.Experimental.Director.DirectorPlayer"}},
    {42, {"VelkaEngine.Experimental.Director.Playable"}},
    {43, {"VelkaEngine.Rendering.CommandBuffer"}},
    {44, {"VelkaEngine.RectTransform"}},
    {45, {"VelkaEngine.Rendering.SphericalHarmonicsL2"}},
    {46, {"VelkaEngine.RuntimeUndo"}},
    {47, {"VelkaEngine.Resources"}},
    {48,
     {"VelkaEngine.NetworkPlayer", "VelkaEngine.NetworkViewID", "VelkaEngine.Ping", "VelkaEngine.NetworkView", "VelkaEngine.Network",
      "VelkaEngine.BitStream", "VelkaEngine.MasterServer", "VelkaEngine.NetworkMessageInfo"}},
    {49, {"VelkaEngine.TextAsset"}},
    {50,
     {"VelkaEngine.Hash128", "VelkaEngine.WWW", "VelkaEngine.Caching", "VelkaEngine.VelkaLogWriter", "VelkaEngine.VelkaEventQueueSystem"}},
    {51, {"VelkaEngine.ProceduralMaterial", "VelkaEngine.ProceduralTexture"}},
    {52, {"VelkaEngine.WindZone"}},
};

// A metadata token carries its table in the top byte and the row below it, so row 2 of this table
// is 0x02000002.
constexpr uint32_t kTypeDefToken = 0x02000000;
constexpr int kTypeDefTable = 0x02;
// Tested against the implementation flags, which mono_method_get_flags writes through its second
// argument, not against the flags it returns.
constexpr uint32_t kInternalCallFlag = 0x1000;

// Walks outward through the nesting types, because a nested type has no namespace of its own in
// the metadata and only the outermost one supplies it. ShaderVariant first gets
// VelkaEngine.ShaderVariantCollection from the inner call, then adds the slash and its own name.
// The result has to match the part of a table name before the two colons.
std::string ClassName(MonoClass* klass)
{
    if (MonoClass* outer = monoapi::mono_class_get_nesting_type(klass))
        return ClassName(outer) + "/" + monoapi::mono_class_get_name(klass);
    const std::string nameSpace = monoapi::mono_class_get_namespace(klass);
    // A class in the global namespace gets no leading dot.
    return (nameSpace.empty() ? "" : nameSpace + ".") + monoapi::mono_class_get_name(klass);
}

// Cuts at the first pair of colons, so "A.B::C" gives "A.B". A name without them comes back whole,
// because substr takes npos as "to the end", and would then count as a class.
std::string ClassOf(const std::string& name) { return name.substr(0, name.find("::")); }

// Every table in the order it registers: the core slots, then the module
// classes the scripting library keeps.
struct Registered
{
    // Counts entries rather than tables, so a name listed twice in one table reads 2 as well.
    std::map<std::string, int> tablesOfName;
    // A set, so that a class whose names are spread over two slots shows up with size 2 instead of
    // the later slot hiding the earlier.
    std::map<std::string, std::set<int>> slotsOfClass; // 0: a module-class table
};

// Names and functions are parallel arrays read with the same index; the null after the last name
// is what ends the walk.
void AddTable(Registered& registered, const InternalCallTable& table, int slot)
{
    for (int i = 0; table.names[i] != nullptr; ++i)
    {
        // An EXPECT, so that a null function is reported by name and the rest of the table is
        // still collected.
        EXPECT_NE(table.functions[i], nullptr) << table.names[i];
        ++registered.tablesOfName[table.names[i]];
        registered.slotsOfClass[ClassOf(table.names[i])].insert(slot);
    }
}

// Builds a new count on each call, so both tests start from zero. The scene management tables are
// added first, because the loops below count just what is there when they run.
Registered CollectTables()
{
    AddSceneManagementInternalCallTables();
    Registered registered;
    for (int slot = 1; slot <= kCoreRegistrarCount; ++slot)
    {
        // If a call left the count alone, -1 would keep the inner loop from running and no null
        // array would be indexed.
        int count = -1;
        // The core tables come as an array with a separate count, while the module list further
        // down ends with a null pointer.
        const InternalCallTable* const* tables = GetCoreInternalCallTables(slot, count);
        EXPECT_NE(tables, nullptr) << slot;
        for (int i = 0; i < count; ++i)
            AddTable(registered, *tables[i], slot);
    }
    for (const InternalCallTable* const* table = GetScriptingModuleClassTables(); *table != nullptr; ++table)
        AddTable(registered, **table, 0);
    return registered;
}
} // namespace

TEST(InternalCallCoverage, EachNameIsInOneTableInTheSlotOfItsClass)
{
    // Starts at a value no valid answer has, so the 0 checked below proves that a refused slot
    // number writes the count. The two calls try both ends: one below the first slot and one past
    // the last.
    int outside = -1;
    EXPECT_EQ(GetCoreInternalCallTables(0, outside), nullptr);
    EXPECT_EQ(GetCoreInternalCallTables(kCoreRegistrarCount + 1, outside), nullptr);
    EXPECT_EQ(outside, 0);

    const Registered registered = CollectTables();
    // With no names at all the loops that follow would pass without checking anything.
    ASSERT_FALSE(registered.tablesOfName.empty());
    for (const auto& [name, tables] : registered.tablesOfName)
        EXPECT_EQ(tables, 1) << name << " is in more than one table";

    // Turns the list round, from class to slot. A class entered in two rows would keep the later
    // one.
    std::map<std::string, int> slotOfClass;
    for (const auto& row : kSlotClasses)
        for (const std::string& klass : row.classes)
            slotOfClass[klass] = row.slot;
    // One row for each slot, so a registrar added to the core list needs a row here too.
    ASSERT_EQ(int(std::size(kSlotClasses)), kCoreRegistrarCount);
    for (const auto& [klass, slots] : registered.slotsOfClass)
    {
        SCOPED_TRACE(klass);
        // Has to be an ASSERT, since the comparison below looks at the first slot alone and would
        // say nothing of a second.
        ASSERT_EQ(slots.size(), 1u) << "a class's names are all in one slot";
        // Works in both directions: a class missing from the list has to be in slot 0, and a
        // listed class found in slot 0 fails.
        const auto expected = slotOfClass.find(klass);
        // A module class (slot 0) is no class of the core list.
        EXPECT_EQ(*slots.begin(), expected != slotOfClass.end() ? expected->second : 0);
    }
    for (const char* unbound : {"VelkaEngine.Motion", "VelkaEngine.AndroidJNI", "VelkaEngine.AndroidJNIHelper"})
        EXPECT_EQ(registered.slotsOfClass.count(unbound), 0u) << unbound;
}

TEST(InternalCallCoverage, EveryInternalMethodOfABoundClassHasItsBinding)
{
    // The methods are read from the metadata of the engine assembly, so this test needs the
    // runtime, which the one above does not.
    ASSERT_TRUE(MonoTestRuntime::Start());
    MonoImage* engine = MonoTestRuntime::EngineImage();
    ASSERT_NE(engine, nullptr);
    const Registered registered = CollectTables();

    std::vector<std::string> missing;
    std::set<std::string> seenClasses;
    const int rows = monoapi::mono_image_get_table_rows(engine, kTypeDefTable);
    ASSERT_GT(rows, 1);
    // Metadata rows count from 1, hence the inclusive end, and row 1 is the pseudo class that
    // holds global members, hence the start at 2.
    for (int row = 2; row <= rows; ++row)
    {
        MonoClass* klass = monoapi::mono_class_get(engine, kTypeDefToken | uint32_t(row));
        ASSERT_NE(klass, nullptr) << row;
        const std::string name = ClassName(klass);
        // Noted before the skip below, because the last loop also looks up module classes, which
        // the skip passes over.
        seenClasses.insert(name);
        // Classes whose bindings are not built yet have no table at all; the
        // rest of a module class's names are in its module's tables.
        const auto slots = registered.slotsOfClass.find(name);
        if (slots == registered.slotsOfClass.end() || slots->second.count(0) != 0)
            continue;
        // Mono keeps its place in this pointer. It has to be null for each new class, and the call
        // returns null after the last method.
        void* iterator = nullptr;
        while (MonoMethod* method = monoapi::mono_class_get_methods(klass, &iterator))
        {
            uint32_t implementationFlags = 0;
            monoapi::mono_method_get_flags(method, &implementationFlags);
            if ((implementationFlags & kInternalCallFlag) == 0)
                continue;
            // The name has no signature, so overloads share one entry, and a single binding
            // answers for all of them.
            const std::string full = name + "::" + monoapi::mono_method_get_name(method);
            if (registered.tablesOfName.count(full) == 0)
                missing.push_back(full);
        }
    }
    // Comparing the whole list at the end prints every missing name in one failure instead of
    // stopping at the first.
    EXPECT_EQ(missing, std::vector<std::string>{});
    // And no table names a class the assembly lacks.
    for (const auto& [klass, slots] : registered.slotsOfClass)
        EXPECT_EQ(seenClasses.count(klass), 1u) << klass;
}
