/*
 * Connects the script classes TerrainData, Terrain and Tree to native objects through two tables
 * that pair a managed method name with a C++ function. A typical call resolves self to its native
 * object, checks the arguments and forwards to the heightmap, detail, splat or tree part of the
 * terrain data, or to the Terrain itself. Bulk values cross as raw memory copied between managed
 * arrays and native buffers, while prototype objects go through structs that mirror their managed
 * fields. Those copies depend on the managed layout, so class lookups compare field offsets or
 * size first and keep the verdict in function statics. RegisterTerrainBindings has to run before
 * scripts can reach these functions.
 */
#include "Runtime/Terrain/Scripting/TerrainBindings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeSelection.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Textures/Texture2D.h"

// A named namespace: the batched build joins this file with the others.
namespace terrainbindings
{

// The managed records of the prototype classes after the object header, in
// the managed field order; each class's field offsets are checked against
// these once per loaded class.
struct ManagedTreePrototype
{
    // References come first in the prototype records. NewRecordObject treats the start of the
    // record as an array of object pointers and copies the remaining fields as plain bytes, so a
    // reference placed after a value field would miss the collector's barrier.
    MonoObject* prefab;
    float bendFactor;
};
// Two references, then plain values from minWidth on. The getter passes offsetof(minWidth) as the
// start of the byte copy, so a new reference has to go before minWidth, and the reference count at
// the call and the field table in DetailPrototypeClass have to change with it.
struct ManagedDetailPrototype
{
    MonoObject* prototype;
    MonoObject* prototypeTexture;
    float minWidth;
    float maxWidth;
    float minHeight;
    float maxHeight;
    float noiseSpread;
    float bendFactor;
    ColorRGBAf healthyColor;
    ColorRGBAf dryColor;
    int renderMode;
    int usePrototypeMesh;
};
// Same shape as the detail record: two references, then values from tileSize on. The order of
// texture and normalMap must match the order of the references array in
// TerrainData_GetSplatPrototypes.
struct ManagedSplatPrototype
{
    MonoObject* texture;
    MonoObject* normalMap;
    Vector2f tileSize;
    Vector2f tileOffset;
    Vector4f specularMetallic;
    float smoothness;
};
// One element of the managed list's item array. It is stored inline in the array, so unlike the
// prototype records it has no object header before it, and with one int and one float it holds no
// references and can be copied as bytes.
struct ManagedProbeBlendInfo
{
    int probeInstanceID;
    float weight;
};
static_assert(sizeof(TreeInstance) == 40, "scripts copy tree instances as 40 raw bytes");

// One row of a layout check: a managed field name and the place where the native struct expects
// it. The offset counts from the start of the struct, and ClassMatches adds the object header.
struct RecordField
{
    const char* name;
    size_t offset;
};
// A Mono object starts with two pointers, its vtable and its synchronisation data, before the
// first field. On a 64-bit build that is 16 bytes.
constexpr size_t kObjectHeader = 2 * sizeof(void*);

// Finds an engine class in two steps: first the handle already stored in the common classes table,
// chosen by the member pointer, then a lookup by name in the VelkaEngine namespace. The result is
// null when neither the table nor the engine image can supply it, so callers have to test it.
MonoClass* EngineClass(MonoClass* CommonScriptingClasses::*handle, const char* name)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->*handle != nullptr)
        return common->*handle;
    MonoImage* engine = GetScriptingEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", name) : nullptr;
}

// A class whose fields sit elsewhere than the native record expects is
// refused with one error: getters answer empty arrays, setters change nothing.
template<size_t N>
bool ClassMatches(MonoClass* klass, const char* name, const RecordField (&fields)[N], MonoClass*& checked, bool& matches)
{
    // A null class leaves the cached verdict alone, so a call made before the class can be found
    // does not stop a later call from checking it properly.
    if (klass == nullptr)
        return false;
    // The verdict belongs to one class pointer. The same pointer reuses it without repeating the
    // lookups or the error, while a different pointer, as after the scripts are loaded anew, is
    // checked from the start.
    if (klass == checked)
        return matches;
    // Remembered before the loop runs, so a failed check is cached just like a passed one and the
    // error is logged once rather than on each property access.
    checked = klass;
    matches = true;
    for (const RecordField& field : fields)
    {
        // The runtime's field offset is compared with the header included. On a 64-bit build
        // m_Prefab must be at 16 + 0 = 16 and m_BendFactor at 16 + 8 = 24. A renamed or removed
        // field is found as null and counts as a mismatch too.
        MonoClassField* found = scripting_class_get_field_from_name(klass, field.name);
        if (found == nullptr || size_t(scripting_field_get_offset(found)) != kObjectHeader + field.offset)
        {
            ErrorString((std::string("VelkaEngine.") + name + "." + field.name + " is not where the terrain bindings copy it; " + name +
                         " values are not converted")
                            .c_str());
            // The first bad field decides for the whole class. Stopping here keeps it to one
            // message, which names that field.
            matches = false;
            break;
        }
    }
    return matches;
}

// Returns the class only when its layout matches ManagedTreePrototype, otherwise null. Callers
// therefore use one null test for both a class that is not there and a class that must not be
// copied. The statics belong to this function, so each prototype kind keeps its own verdict.
MonoClass* TreePrototypeClass()
{
    static MonoClass* checked = nullptr;
    static bool matches = false;
    static const RecordField fields[] = {{"m_Prefab", offsetof(ManagedTreePrototype, prefab)},
                                         {"m_BendFactor", offsetof(ManagedTreePrototype, bendFactor)}};
    MonoClass* klass = EngineClass(&CommonScriptingClasses::TreePrototype, "TreePrototype");
    return ClassMatches(klass, "TreePrototype", fields, checked, matches) ? klass : nullptr;
}

// Works like TreePrototypeClass for the detail record. The table names each member of
// ManagedDetailPrototype; a field added to the struct needs a row here, or its position would be
// copied without having been checked.
MonoClass* DetailPrototypeClass()
{
    static MonoClass* checked = nullptr;
    static bool matches = false;
    static const RecordField fields[] = {
        {"m_Prototype", offsetof(ManagedDetailPrototype, prototype)},
        {"m_PrototypeTexture", offsetof(ManagedDetailPrototype, prototypeTexture)},
        {"m_MinWidth", offsetof(ManagedDetailPrototype, minWidth)},
        {"m_MaxWidth", offsetof(ManagedDetailPrototype, maxWidth)},
        {"m_MinHeight", offsetof(ManagedDetailPrototype, minHeight)},
        {"m_MaxHeight", offsetof(ManagedDetailPrototype, maxHeight)},
        {"m_NoiseSpread", offsetof(ManagedDetailPrototype, noiseSpread)},
        {"m_BendFactor", offsetof(ManagedDetailPrototype, bendFactor)},
        {"m_HealthyColor", offsetof(ManagedDetailPrototype, healthyColor)},
        {"m_DryColor", offsetof(ManagedDetailPrototype, dryColor)},
        {"m_RenderMode", offsetof(ManagedDetailPrototype, renderMode)},
        {"m_UsePrototypeMesh", offsetof(ManagedDetailPrototype, usePrototypeMesh)},
    };
    MonoClass* klass = EngineClass(&CommonScriptingClasses::DetailPrototype, "DetailPrototype");
    return ClassMatches(klass, "DetailPrototype", fields, checked, matches) ? klass : nullptr;
}

// Works like TreePrototypeClass for the splat record, with one row for each struct member. The
// static table is built from offsetof, so reordering the struct moves the expected offsets along
// with it.
MonoClass* SplatPrototypeClass()
{
    static MonoClass* checked = nullptr;
    static bool matches = false;
    static const RecordField fields[] = {
        {"m_Texture", offsetof(ManagedSplatPrototype, texture)},
        {"m_NormalMap", offsetof(ManagedSplatPrototype, normalMap)},
        {"m_TileSize", offsetof(ManagedSplatPrototype, tileSize)},
        {"m_TileOffset", offsetof(ManagedSplatPrototype, tileOffset)},
        {"m_SpecularMetallic", offsetof(ManagedSplatPrototype, specularMetallic)},
        {"m_Smoothness", offsetof(ManagedSplatPrototype, smoothness)},
    };
    MonoClass* klass = EngineClass(&CommonScriptingClasses::SplatPrototype, "SplatPrototype");
    return ClassMatches(klass, "SplatPrototype", fields, checked, matches) ? klass : nullptr;
}

// The managed TreeInstance must be the native record's 40 bytes.
MonoClass* TreeInstanceClass()
{
    static MonoClass* checked = nullptr;
    static bool matches = false;
    MonoClass* klass = EngineClass(&CommonScriptingClasses::TreeInstance, "TreeInstance");
    // Both early cases share one return. A null class gives null whatever the old verdict was, and
    // a class already checked gives itself or null according to that verdict.
    if (klass == nullptr || klass == checked)
        return matches ? klass : nullptr;
    checked = klass;
    uint32_t alignment = 0;
    // Asks for the size of the value itself, without an object header, because that is the stride
    // of the elements in a managed TreeInstance array. The alignment is an output the call fills
    // in and is not used further.
    const int size = monoapi::mono_class_value_size(klass, &alignment);
    // Only the total size is compared here, not the individual fields, so a change in field order
    // on either side has to be made on both.
    matches = size == int(sizeof(TreeInstance));
    if (!matches)
        ErrorString(("VelkaEngine.TreeInstance is " + std::to_string(size) + " bytes, not the " + std::to_string(sizeof(TreeInstance)) +
                     " of the terrain's tree records; tree instances are not converted")
                        .c_str());
    return matches ? klass : nullptr;
}

// Steps over the object header to the first field. The result can be read as a Record only for an
// object whose class passed ClassMatches against the same struct.
template<class Record>
Record* RecordOf(MonoObject* object)
{
    return reinterpret_cast<Record*>(reinterpret_cast<char*>(object) + kObjectHeader);
}

// A new managed object of the class filled from the record: references
// through the collector's barrier, the rest as words.
template<class Record>
MonoObject* NewRecordObject(MonoClass* klass, const Record& record, size_t firstValue, MonoObject* const* references, int referenceCount)
{
    MonoObject* object = scripting_object_new(klass);
    Record* target = RecordOf<Record>(object);
    // The byte copy starts at firstValue and so leaves the leading reference slots alone. For a
    // tree prototype on a 64-bit build firstValue is 8: bytes 0 to 7 are the prefab slot, and the
    // copy begins with bendFactor.
    std::memcpy(reinterpret_cast<char*>(target) + firstValue, reinterpret_cast<const char*>(&record) + firstValue,
                sizeof(Record) - firstValue);
    // Reference i goes into pointer slot i of the record, so the array must list the references in
    // field order. The barrier is needed because the collector has to learn of a reference stored
    // into a heap object, which a plain memory copy would hide from it.
    for (int i = 0; i < referenceCount; ++i)
        scripting_gc_store_object(reinterpret_cast<MonoObject**>(target) + i, references[i]);
    return object;
}

// Native terrain data refers to other objects by instance ID, not by managed pointer. A null
// wrapper becomes 0, so a script that leaves a prefab or texture empty ends up with an empty PPtr
// and not with an error.
int IDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

// Managed prototype array → native list; the index of the first null
// element, or -1 when every element converted. A null array is the empty list.
template<class Native, class Record, class Convert>
int ConvertPrototypeArray(MonoArray* array, std::vector<Native>& out, Convert convert)
{
    const int count = array != nullptr ? scripting_array_length(array) : 0;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        // The element is read as an object reference, and its fields are copied into a local
        // record, so convert works on a plain struct and needs no knowledge of the managed header.
        MonoObject* element = scripting_array_get_object(array, i);
        if (element == nullptr)
            return i;
        Record record;
        std::memcpy(&record, RecordOf<Record>(element), sizeof(record));
        out.push_back(convert(record));
    }
    return -1;
}

// Turns the prefab reference into an instance ID, so the native prototype keeps no pointer into
// the managed heap.
TreePrototype TreePrototypeFromRecord(const ManagedTreePrototype& record)
{
    TreePrototype prototype;
    prototype.prefab = PPtr<Velka::GameObject>(IDOf(record.prefab));
    prototype.bendFactor = record.bendFactor;
    return prototype;
}

// The member names match one to one. Only the two references need conversion, through their
// instance IDs; numbers and colours are taken over as they are, with no range limits applied here.
DetailPrototype DetailPrototypeFromRecord(const ManagedDetailPrototype& record)
{
    DetailPrototype prototype;
    prototype.prototype = PPtr<Velka::GameObject>(IDOf(record.prototype));
    prototype.prototypeTexture = PPtr<Texture2D>(IDOf(record.prototypeTexture));
    prototype.minWidth = record.minWidth;
    prototype.maxWidth = record.maxWidth;
    prototype.minHeight = record.minHeight;
    prototype.maxHeight = record.maxHeight;
    prototype.noiseSpread = record.noiseSpread;
    prototype.bendFactor = record.bendFactor;
    prototype.healthyColor = record.healthyColor;
    prototype.dryColor = record.dryColor;
    prototype.renderMode = record.renderMode;
    prototype.usePrototypeMesh = record.usePrototypeMesh;
    return prototype;
}

// Both textures are carried over as instance IDs, and a slot left null in the script stays an
// empty reference. The other values pass through unchanged.
SplatPrototype SplatPrototypeFromRecord(const ManagedSplatPrototype& record)
{
    SplatPrototype prototype;
    prototype.texture = PPtr<Texture2D>(IDOf(record.texture));
    prototype.normalMap = PPtr<Texture2D>(IDOf(record.normalMap));
    prototype.tileSize = record.tileSize;
    prototype.tileOffset = record.tileOffset;
    prototype.specularMetallic = record.specularMetallic;
    prototype.smoothness = record.smoothness;
    return prototype;
}

// The element size is that of a pointer because arrays of a managed class hold references. Arrays
// of value types, such as tree instances, are created with the size of the value instead.
MonoArray* NewObjectArray(MonoClass* klass, int count) { return scripting_array_new(klass, int(sizeof(MonoObject*)), count); }

// The helpers below dereference this result without a test. They rely on the lookup raising a
// managed exception, and so not returning, when self has no native object.
TerrainData* DataOf(MonoObject* self) { return Scripting::GetNativeOrRaise<TerrainData>(self); }
// These four return references into the TerrainData itself, so a setter called through them
// changes the terrain data directly and the reference is of use only while that object exists.
Heightmap& HeightsOf(MonoObject* self) { return DataOf(self)->GetHeightmap(); }
DetailDatabase& DetailsOf(MonoObject* self) { return DataOf(self)->GetDetailDatabase(); }
SplatDatabase& SplatsOf(MonoObject* self) { return DataOf(self)->GetSplatDatabase(); }
TreeDatabase& TreesOf(MonoObject* self) { return DataOf(self)->GetTreeDatabase(); }
Terrain* TerrainOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Terrain>(self); }
// Arguments take the plain lookup and not the raising one used for self. The static_cast makes no
// run-time type check, so the type of the object rests on the signature of the managed method.
Velka::GameObject* GameObjectArgument(MonoObject* value)
{
    return static_cast<Velka::GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(value));
}

// The element count a managed array holds; a null array raises.
int ArrayLengthOrRaise(MonoArray* array)
{
    // The raise must come before the length is read. It leaves the function, which is why no
    // return follows it.
    if (array == nullptr)
        Scripting::RaiseNullException("(null)");
    return scripting_array_length(array);
}

// Tests whether a flat array of length elements can fill the requested block. Signs are tested
// first because two negative sizes would multiply to a positive count: -2 by -3 would look like 6
// elements. The sizes are widened to 64 bits, so 65536 by 65536 is 4294967296 and not a wrapped 0.
// A longer array is accepted, and a zero size fits whatever the length.
bool Holds(int length, int64_t width, int64_t height, int64_t layers = 1)
{
    return width >= 0 && height >= 0 && layers >= 0 && width * height * layers <= int64_t(length);
}

// The managed heap maps a large array's pages fresh; one call faults them
// all in rather than one trap per page as the copy reaches it. Failing
// (an older kernel) leaves them to fault as before.
void PrefaultForWriting(void* storage, size_t bytes)
{
    // 262144 bytes, which is a 256 by 256 block of floats exactly. Smaller buffers return at once,
    // since the extra system call pays off only when many pages are still to be mapped.
    constexpr size_t kAtLeast = size_t(256) << 10;
    if (bytes < kAtLeast)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so only pages wholly inside the storage are named,
    // and madvise gets the page-aligned start it requires. With 4096-byte pages, storage at 0x1010
    // of 0x50000 bytes gives 0x2000 to 0x51000. The partial pages at both ends fault in the normal
    // way. The mask works because a page size is a power of two.
    const uintptr_t begin = (uintptr_t(storage) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(storage) + bytes) & ~(page - 1);
    // Asks Linux to map the pages writable without changing their contents. The result is ignored
    // because this is only a speed-up: the copy that follows is correct with or without it.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// These texts are shared by several functions and passed to the raising call as an argument to
// "%s", so the text itself is not read as a format string.
constexpr const char* kHeightsOutOfBounds = "Trying to access out-of-bounds terrain height information.";
constexpr const char* kAlphamapsInvalid = "Invalid argument for GetAlphaMaps";
constexpr const char* kDetailLayerInvalid = "Invalid argument for GetDetailLayer";

// VelkaEngine.TerrainData
void TerrainData_Internal_Create(MonoObject* self)
{
    // The steps depend on their order. Reset gives the new object its defaults, and the resolution
    // of 0 comes after it so that Reset cannot overwrite it. The wrapper is connected before
    // AwakeFromLoad, so by the time that code runs the script object already leads to this data.
    auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
    data->Reset();
    data->GetHeightmap().SetResolution(0);
    Scripting::ConnectScriptingWrapperToObject(self, data);
    data->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
// The user is a GameObject argument and goes through the plain lookup; only self is resolved with
// the raising one. The same holds for adding and removing a user.
bool TerrainData_HasUser(MonoObject* self, MonoObject* user) { return DataOf(self)->HasUser(GameObjectArgument(user)); }
void TerrainData_AddUser(MonoObject* self, MonoObject* user) { DataOf(self)->AddUser(GameObjectArgument(user)); }
void TerrainData_RemoveUser(MonoObject* self, MonoObject* user) { DataOf(self)->RemoveUser(GameObjectArgument(user)); }

// The script properties heightmapWidth and heightmapResolution are both bound to this function, so
// a change here affects both.
int TerrainData_GetHeightmapWidth(MonoObject* self) { return HeightsOf(self).GetWidth(); }
int TerrainData_GetHeightmapHeight(MonoObject* self) { return HeightsOf(self).GetHeight(); }
void TerrainData_SetHeightmapResolution(MonoObject* self, int resolution) { HeightsOf(self).SetResolution(resolution); }
// Vectors and colours in the INTERNAL_ properties travel through a pointer to storage supplied by
// the caller, for reading as well as for writing. The function fills or reads that storage during
// the call and does not keep the pointer.
void TerrainData_GetHeightmapScale(MonoObject* self, Vector3f* out) { *out = HeightsOf(self).GetScale(); }
void TerrainData_GetSize(MonoObject* self, Vector3f* out) { *out = HeightsOf(self).GetSize(); }
void TerrainData_SetSize(MonoObject* self, const Vector3f* size) { HeightsOf(self).SetSize(*size); }
float TerrainData_GetThickness(MonoObject* self) { return HeightsOf(self).GetThickness(); }
void TerrainData_SetThickness(MonoObject* self, float thickness) { HeightsOf(self).SetThickness(thickness); }
float TerrainData_GetHeight(MonoObject* self, int x, int y) { return HeightsOf(self).GetHeight(x, y); }
float TerrainData_GetInterpolatedHeight(MonoObject* self, float x, float y) { return HeightsOf(self).GetInterpolatedHeight(x, y); }

// Returns a managed float[height, width]. Managed arrays are laid out row by row, so the native
// code can write into the block directly: with a width of 3, element [1, 2] is float 1 * 3 + 2 =
// 5.
MonoArray* TerrainData_GetHeights(MonoObject* self, int xBase, int yBase, int width, int height)
{
    // The rectangle before the receiver: scripts learn of a bad one first.
    const int64_t xEnd = int64_t(xBase) + width, yEnd = int64_t(yBase) + height;
    // The ends are computed in 64 bits, so a base of 2147483647 with a width of 1 gives 2147483648
    // and is refused by the width test below, where a 32-bit sum would have turned negative.
    if (xBase < 0 || yBase < 0 || width < 0 || height < 0 || xEnd < 0 || yEnd < 0)
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBounds);
    const Heightmap& heights = HeightsOf(self);
    // The end is exclusive. On a map 513 samples wide, a base of 512 with a width of 1 ends at 513
    // and is allowed, while a width of 2 ends at 514 and raises.
    if (xEnd > heights.GetWidth() || yEnd > heights.GetHeight())
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBounds);
    MonoArray* array = scripting_array_new_2d(height, width, monoapi::mono_get_single_class());
    // An empty rectangle still returns an array, with zero elements, and takes no pointer into it.
    if (width > 0 && height > 0)
    {
        // Index 0 with a 4-byte element size gives the start of the whole block. A
        // multi-dimensional array is one contiguous run, so this pointer covers all rows.
        auto* out = reinterpret_cast<float*>(scripting_array_element_ptr(array, 0, 4));
        // This has to come before the copy, because its purpose is to have the pages in place when
        // GetHeights starts to write.
        PrefaultForWriting(out, size_t(width) * size_t(height) * sizeof(float));
        heights.GetHeights(xBase, yBase, width, height, out);
    }
    return array;
}

// Common body of the immediate and the delayed height setter. Failures are reported in a fixed
// order: first a self without native data, then a null array, then an array too short for the
// rectangle.
void SetHeights(MonoObject* self, int xBase, int yBase, int width, int height, MonoArray* values, bool delayLod)
{
    TerrainData* data = DataOf(self);
    const int length = ArrayLengthOrRaise(values);
    // Compares the total element count, not the two dimensions. A float[2, 8] holds 16 values and
    // so passes for a 4 by 4 rectangle, and it is then read as rows of 4.
    if (!Holds(length, width, height))
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBounds);
    // An empty rectangle ends here, so neither the heightmap nor the tree positions are touched.
    if (width == 0 || height == 0)
        return;
    data->GetHeightmap().SetHeights(xBase, yBase, width, height, reinterpret_cast<const float*>(scripting_array_element_ptr(values, 0, 4)),
                                    delayLod);
    // Trees stand on the surface, so an immediate change also recomputes their positions. The
    // delayed form leaves this out; scripts have ApplyDelayedHeightmapModification on Terrain and
    // RecalculateTreePositions on TerrainData as separate calls.
    if (!delayLod)
        data->GetTreeDatabase().RecalculateTreePositions();
}
void TerrainData_Internal_SetHeights(MonoObject* self, int xBase, int yBase, int width, int height, MonoArray* values)
{
    SetHeights(self, xBase, yBase, width, height, values, false);
}
void TerrainData_Internal_SetHeightsDelayLOD(MonoObject* self, int xBase, int yBase, int width, int height, MonoArray* values)
{
    SetHeights(self, xBase, yBase, width, height, values, true);
}

float TerrainData_GetSteepness(MonoObject* self, float x, float y) { return HeightsOf(self).GetSteepness(x, y); }
// Unlike the properties that use an out pointer, this returns the vector by value, so its managed
// declaration has to return a Vector3 as well.
Vector3f TerrainData_GetInterpolatedNormal(MonoObject* self, float x, float y) { return HeightsOf(self).GetInterpolatedNormal(x, y); }
int TerrainData_GetAdjustedSize(MonoObject* self, int size)
{
    // Called only for its raise on a self without native data. The adjusted size comes from a
    // static function and depends on the argument alone.
    DataOf(self);
    return Heightmap::GetAdjustedSize(size);
}

float TerrainData_GetWavingGrassStrength(MonoObject* self) { return DetailsOf(self).GetWavingGrassStrength(); }
void TerrainData_SetWavingGrassStrength(MonoObject* self, float value) { DetailsOf(self).SetWavingGrassStrength(value); }
float TerrainData_GetWavingGrassAmount(MonoObject* self) { return DetailsOf(self).GetWavingGrassAmount(); }
void TerrainData_SetWavingGrassAmount(MonoObject* self, float value) { DetailsOf(self).SetWavingGrassAmount(value); }
float TerrainData_GetWavingGrassSpeed(MonoObject* self) { return DetailsOf(self).GetWavingGrassSpeed(); }
void TerrainData_SetWavingGrassSpeed(MonoObject* self, float value) { DetailsOf(self).SetWavingGrassSpeed(value); }
void TerrainData_GetWavingGrassTint(MonoObject* self, ColorRGBAf* out) { *out = DetailsOf(self).GetWavingGrassTint(); }
void TerrainData_SetWavingGrassTint(MonoObject* self, const ColorRGBAf* tint) { DetailsOf(self).SetWavingGrassTint(*tint); }
// Patches along one side times samples along one patch side: 64 patches of 16 samples give 1024.
// The detailWidth, detailHeight and detailResolution properties are all bound to this function,
// since the detail map is treated as square.
int TerrainData_GetDetailResolution(MonoObject* self)
{
    const DetailDatabase& details = DetailsOf(self);
    return details.GetPatchCount() * details.GetPatchSamples();
}
int TerrainData_GetDetailResolutionPerPatch(MonoObject* self) { return DetailsOf(self).GetPatchSamples(); }
void TerrainData_SetDetailResolution(MonoObject* self, int resolution, int perPatch)
{
    DetailsOf(self).SetDetailResolution(resolution, perPatch);
}
void TerrainData_ResetDirtyDetails(MonoObject* self) { DetailsOf(self).ResetDirtyDetails(); }
// Refreshes both databases that keep prototypes referring to game objects. Self is resolved once,
// so the two refreshes act on the same terrain data.
void TerrainData_RefreshPrototypes(MonoObject* self)
{
    TerrainData* data = DataOf(self);
    data->GetDetailDatabase().RefreshPrototypes();
    data->GetTreeDatabase().RefreshPrototypes();
}

// Builds a new array of new managed objects on each call. A script that edits an element changes
// only its copy and has to assign the array back to affect the terrain.
MonoArray* TerrainData_GetDetailPrototypes(MonoObject* self)
{
    const DetailDatabase& details = DetailsOf(self);
    MonoClass* klass = DetailPrototypeClass();
    // Null goes back to the caller when the class is not found or its layout differs, because
    // objects filled at the wrong offsets would be corrupt.
    if (klass == nullptr)
        return nullptr;
    const TerrainArray<DetailPrototype>& prototypes = details.GetDetailPrototypes();
    MonoArray* array = NewObjectArray(klass, int(prototypes.size()));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const DetailPrototype& p = prototypes[i];
        // The two reference members stay null here on purpose. NewRecordObject skips them in the
        // byte copy and fills those slots from the references array, through the barrier.
        const ManagedDetailPrototype record{nullptr,       nullptr,      p.minWidth,     p.maxWidth, p.minHeight,  p.maxHeight,
                                            p.noiseSpread, p.bendFactor, p.healthyColor, p.dryColor, p.renderMode, p.usePrototypeMesh};
        // Same order as the first two members of ManagedDetailPrototype. Swapping them would put a
        // texture wrapper into the prefab field with no error, since both are plain object
        // pointers at this level.
        MonoObject* references[] = {Scripting::ScriptingWrapperForInstanceID(p.prototype.GetInstanceID()),
                                    Scripting::ScriptingWrapperForInstanceID(p.prototypeTexture.GetInstanceID())};
        // The element is stored through the scripting call and not by pointer, because it is a
        // reference written into a heap array. The final 2 is the number of leading reference
        // slots and must agree with the record.
        scripting_array_set_object(array, int(i),
                                   NewRecordObject(klass, record, offsetof(ManagedDetailPrototype, minWidth), references, 2));
    }
    return array;
}

// Replaces the whole list or nothing. Elements are converted into a temporary list first, and the
// database sees it only when no null element was found.
void TerrainData_SetDetailPrototypes(MonoObject* self, MonoArray* value)
{
    DetailDatabase& details = DetailsOf(self);
    // The layout matters only when elements are going to be read. A null array reads none and goes
    // on as an empty list, which sets zero prototypes.
    if (value != nullptr && DetailPrototypeClass() == nullptr)
        return;
    int failed = -1;
    {
        // The vector lives in this inner block so that it is destroyed before the raise below. A
        // managed exception leaves the function without returning normally, and the vector's
        // destructor could otherwise be skipped and its memory lost.
        std::vector<DetailPrototype> list;
        failed = ConvertPrototypeArray<DetailPrototype, ManagedDetailPrototype>(value, list, DetailPrototypeFromRecord);
        if (failed < 0)
            details.SetDetailPrototypes(list.data(), int(list.size()));
    }
    // failed is -1 after a full conversion, so index 0 is a valid failure and the test has to be
    // for 0 or more.
    if (failed >= 0)
        Scripting::RaiseNullException("Element %d is null", failed);
}

MonoArray* TerrainData_GetSupportedLayers(MonoObject* self, int xBase, int yBase, int width, int height)
{
    const DetailDatabase& details = DetailsOf(self);
    // Two passes over the same rectangle: a null output asks only for the count, then an array of
    // exactly that length is filled. Both calls must get the same arguments, or the second could
    // write a different number of entries than the array holds.
    const int count = details.GetSupportedLayers(xBase, yBase, width, height, nullptr);
    MonoArray* array = scripting_array_new(monoapi::mono_get_int32_class(), 4, count);
    if (count > 0)
        details.GetSupportedLayers(xBase, yBase, width, height, reinterpret_cast<int*>(scripting_array_element_ptr(array, 0, 4)));
    return array;
}

// Returns an int[height, width] filled directly by the detail database, in the same row-by-row
// layout as the heights.
MonoArray* TerrainData_GetDetailLayer(MonoObject* self, int xBase, int yBase, int width, int height, int layer)
{
    const DetailDatabase& details = DetailsOf(self);
    // Negative sizes are refused before the array is created, since they cannot be array
    // dimensions. Zero is allowed and gives an empty array.
    if (width < 0 || height < 0)
        Scripting::RaiseArgumentException("%s", kDetailLayerInvalid);
    MonoArray* array = scripting_array_new_2d(height, width, monoapi::mono_get_int32_class());
    if (width > 0 && height > 0)
        details.GetLayer(xBase, yBase, width, height, layer, reinterpret_cast<int*>(scripting_array_element_ptr(array, 0, 4)));
    return array;
}

// The values are 32-bit integers and the length counts elements, so Holds needs no byte size. As
// with the heights, the array is checked for null first, then for length, and an empty rectangle
// changes nothing.
void TerrainData_Internal_SetDetailLayer(MonoObject* self, int xBase, int yBase, int width, int height, int layer, MonoArray* values)
{
    DetailDatabase& details = DetailsOf(self);
    const int length = ArrayLengthOrRaise(values);
    if (!Holds(length, width, height))
        Scripting::RaiseArgumentException("%s", kDetailLayerInvalid);
    if (width == 0 || height == 0)
        return;
    details.SetLayers(xBase, yBase, width, height, layer, reinterpret_cast<const int*>(scripting_array_element_ptr(values, 0, 4)));
}

MonoArray* TerrainData_GetTreeInstances(MonoObject* self)
{
    const TerrainArray<TreeInstance>& instances = TreesOf(self).GetInstances();
    MonoClass* klass = TreeInstanceClass();
    if (klass == nullptr)
        return nullptr;
    // The element size is that of the 40-byte record, so the array stores the instances
    // themselves, one after another. That makes one block copy possible: 1000 trees are 40000
    // bytes.
    MonoArray* array = scripting_array_new(klass, int(sizeof(TreeInstance)), int(instances.size()));
    // A terrain without trees returns an empty array. The copy is skipped because an empty list
    // may have no storage to point to.
    if (!instances.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, int(sizeof(TreeInstance))), instances.data(),
                    instances.size() * sizeof(TreeInstance));
    return array;
}

// Takes over the managed records as one block. A null array raises here, unlike in the prototype
// setters, where null means an empty list; a script clears the trees by assigning an array of
// length 0.
void TerrainData_SetTreeInstances(MonoObject* self, MonoArray* value)
{
    TreeDatabase& trees = TreesOf(self);
    const int count = ArrayLengthOrRaise(value);
    // This check guarantees the stride: the code below steps through the array in units of the
    // native record, which is right only while the managed element has the same size.
    if (TreeInstanceClass() == nullptr)
        return;
    const auto* first = reinterpret_cast<const TreeInstance*>(scripting_array_element_ptr(value, 0, int(sizeof(TreeInstance))));
    // The list is replaced directly, behind the database's back, so the update call after it is
    // required to bring the database in line with the new trees.
    trees.GetInstances().assign(first, first + count);
    trees.UpdateTreeInstances();
}

// Returns a reference into the live list, valid until the list is changed. Indices from 0 to size
// - 1 are accepted: with 3 trees, 2 is the last and 3 raises.
const TreeInstance& TreeAtOrRaise(TreeDatabase& trees, int index)
{
    if (index < 0 || index >= int(trees.GetInstances().size()))
        Scripting::RaiseOutOfRangeException("index");
    return trees.GetInstances()[size_t(index)];
}
// Returned by value, so the script gets a copy of the record and has to write it back through
// SetTreeInstance.
TreeInstance TerrainData_GetTreeInstance(MonoObject* self, int index) { return TreeAtOrRaise(TreesOf(self), index); }

// Changes one tree in place. Prototype and position are fixed for an existing tree, so a script
// reads the instance, edits its other fields and writes it back. Moving a tree means removing it
// and adding a new one.
void TerrainData_SetTreeInstance(MonoObject* self, int index, const TreeInstance* instance)
{
    TreeDatabase& trees = TreesOf(self);
    const TreeInstance& stored = TreeAtOrRaise(trees, index);
    if (instance->index != stored.index)
        Scripting::RaiseArgumentException("Cannot change the tree prototype.");
    // The comparison is exact, with no tolerance. An unchanged position that was read from the
    // terrain passes, while one that was recalculated and differs in the last bit is refused.
    if (instance->position.x != stored.position.x || instance->position.y != stored.position.y || instance->position.z != stored.position.z)
        Scripting::RaiseArgumentException("Cannot change the tree position.");
    trees.SetTreeInstance(index, *instance);
}

int TerrainData_GetTreeInstanceCount(MonoObject* self) { return int(TreesOf(self).GetInstances().size()); }

MonoArray* TerrainData_GetTreePrototypes(MonoObject* self)
{
    const TerrainArray<TreePrototype>& prototypes = TreesOf(self).GetTreePrototypes();
    MonoClass* klass = TreePrototypeClass();
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = NewObjectArray(klass, int(prototypes.size()));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        // The prefab slot is left null and is filled from the references array below, as in the
        // detail getter. Only bendFactor, from offsetof(bendFactor) on, is copied as bytes.
        const ManagedTreePrototype record{nullptr, prototypes[i].bendFactor};
        MonoObject* references[] = {Scripting::ScriptingWrapperForInstanceID(prototypes[i].prefab.GetInstanceID())};
        scripting_array_set_object(array, int(i),
                                   NewRecordObject(klass, record, offsetof(ManagedTreePrototype, bendFactor), references, 1));
    }
    return array;
}

// Follows the same rules as the detail setter: a null array is an empty list, a null element
// raises with its index, and in that case the current prototypes stay as they are.
void TerrainData_SetTreePrototypes(MonoObject* self, MonoArray* value)
{
    TreeDatabase& trees = TreesOf(self);
    if (value != nullptr && TreePrototypeClass() == nullptr)
        return;
    int failed = -1;
    {
        // Kept in an inner block for the same reason as in the detail setter: the list has to be
        // gone before an exception is raised.
        std::vector<TreePrototype> list;
        failed = ConvertPrototypeArray<TreePrototype, ManagedTreePrototype>(value, list, TreePrototypeFromRecord);
        if (failed < 0)
            trees.SetTreePrototypes(list.data(), int(list.size()));
    }
    if (failed >= 0)
        Scripting::RaiseNullException("Element %d is null", failed);
}

void TerrainData_RemoveTreePrototype(MonoObject* self, int index) { TreesOf(self).RemoveTreePrototype(index); }
void TerrainData_RecalculateTreePositions(MonoObject* self) { TreesOf(self).RecalculateTreePositions(); }
void TerrainData_RemoveDetailPrototype(MonoObject* self, int index) { DetailsOf(self).RemoveDetailPrototype(index); }
bool TerrainData_NeedUpgradeScaledTreePrototypes(MonoObject* self) { return TreesOf(self).NeedUpgradeScaledPrototypes(); }
// The upgrade amounts to switching the legacy prototype scale off; no tree or prototype is
// rewritten in this function.
void TerrainData_UpgradeScaledTreePrototype(MonoObject* self) { TreesOf(self).SetLegacyPrototypeScale(false); }

int TerrainData_GetAlphamapLayers(MonoObject* self) { return SplatsOf(self).GetDepth(); }
// Returns a float[height, width, layers], with the layer weights of one sample next to each other.
// With a width of 4 and 3 layers, element [1, 2, 0] is float (1 * 4 + 2) * 3 = 18.
MonoArray* TerrainData_GetAlphamaps(MonoObject* self, int x, int y, int width, int height)
{
    if (x < 0 || y < 0 || width < 0 || height < 0)
        Scripting::RaiseArgumentException("%s", kAlphamapsInvalid);
    const SplatDatabase& splats = SplatsOf(self);
    const int layers = splats.GetDepth();
    MonoArray* array = scripting_array_new_3d(height, width, layers, monoapi::mono_get_single_class());
    // A terrain without splat layers has a depth of 0, so the count is 0 and an empty array is
    // returned without calling the database. Otherwise the count goes along with the pointer and
    // tells the database how many floats the buffer holds.
    const size_t count = size_t(width) * size_t(height) * size_t(layers);
    if (count > 0)
        splats.GetAlphamaps(x, y, width, height, reinterpret_cast<float*>(scripting_array_element_ptr(array, 0, 4)), count);
    return array;
}
// Also serves the alphamapWidth and alphamapHeight properties, so scripts see the alphamap as
// square.
int TerrainData_GetAlphamapResolution(MonoObject* self) { return SplatsOf(self).GetAlphamapResolution(); }
void TerrainData_SetAlphamapResolution(MonoObject* self, int resolution) { SplatsOf(self).SetAlphamapResolution(resolution); }
int TerrainData_GetBaseMapResolution(MonoObject* self) { return SplatsOf(self).GetBaseMapResolution(); }
void TerrainData_SetBaseMapResolution(MonoObject* self, int resolution) { SplatsOf(self).SetBaseMapResolution(resolution); }

// The number of layers is not an argument: it is taken from the terrain, and the array must hold
// width * height * depth values. For 2 by 2 samples and 4 layers that is 16 floats.
void TerrainData_Internal_SetAlphamaps(MonoObject* self, int x, int y, int width, int height, MonoArray* values)
{
    SplatDatabase& splats = SplatsOf(self);
    const int length = ArrayLengthOrRaise(values);
    if (x < 0 || y < 0 || !Holds(length, width, height, splats.GetDepth()))
        Scripting::RaiseArgumentException("%s", kAlphamapsInvalid);
    // Holds has already ruled out negative sizes, so these conversions to size_t cannot turn one
    // into a huge count. The zero test covers an empty rectangle as well as a terrain without
    // layers.
    const size_t count = size_t(width) * size_t(height) * size_t(splats.GetDepth());
    if (count == 0)
        return;
    splats.SetAlphamaps(x, y, width, height, reinterpret_cast<const float*>(scripting_array_element_ptr(values, 0, 4)), count);
}

void TerrainData_RecalculateBasemapIfDirty(MonoObject* self) { SplatsOf(self).UpdateBasemapIfDirty(); }
void TerrainData_SetBasemapDirty(MonoObject* self, bool dirty) { SplatsOf(self).SetBasemapDirty(dirty); }
MonoObject* TerrainData_GetAlphamapTexture(MonoObject* self, int index)
{
    return Scripting::ScriptingWrapperFor(SplatsOf(self).GetAlphaTexture(index));
}
int TerrainData_GetAlphamapTextureCount(MonoObject* self) { return int(SplatsOf(self).GetAlphaTextures().size()); }

MonoArray* TerrainData_GetSplatPrototypes(MonoObject* self)
{
    const TerrainArray<SplatPrototype>& prototypes = SplatsOf(self).GetSplatPrototypes();
    MonoClass* klass = SplatPrototypeClass();
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = NewObjectArray(klass, int(prototypes.size()));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const SplatPrototype& p = prototypes[i];
        // Texture and normal map stay null here and arrive through the references array. The byte
        // copy starts at tileSize, the first member that is not a reference.
        const ManagedSplatPrototype record{nullptr, nullptr, p.tileSize, p.tileOffset, p.specularMetallic, p.smoothness};
        MonoObject* references[] = {Scripting::ScriptingWrapperForInstanceID(p.texture.GetInstanceID()),
                                    Scripting::ScriptingWrapperForInstanceID(p.normalMap.GetInstanceID())};
        scripting_array_set_object(array, int(i), NewRecordObject(klass, record, offsetof(ManagedSplatPrototype, tileSize), references, 2));
    }
    return array;
}

// Third setter with the same contract as for trees and details: the splat list is replaced only
// after the whole array has been converted, and a null element raises with its index.
void TerrainData_SetSplatPrototypes(MonoObject* self, MonoArray* value)
{
    SplatDatabase& splats = SplatsOf(self);
    if (value != nullptr && SplatPrototypeClass() == nullptr)
        return;
    int failed = -1;
    {
        // Scoped so that the list is released before the raise that may follow.
        std::vector<SplatPrototype> list;
        failed = ConvertPrototypeArray<SplatPrototype, ManagedSplatPrototype>(value, list, SplatPrototypeFromRecord);
        if (failed < 0)
            splats.SetSplatPrototypes(list.data(), int(list.size()));
    }
    if (failed >= 0)
        Scripting::RaiseNullException("Element %d is null", failed);
}

bool TerrainData_AddTree(MonoObject* self, const TreeInstance* tree) { return TreesOf(self).AddTree(*tree); }
int TerrainData_RemoveTrees(MonoObject* self, const Vector2f* position, float radius, int prototypeIndex)
{
    // The position is read from the caller's storage during the call, and the result of the tree
    // database goes back to the script unchanged.
    return TreesOf(self).RemoveTrees(*position, radius, prototypeIndex);
}

// VelkaEngine.Terrain
int LightmapIndexForScripts(uint16_t index) { return index == 0xFFFF ? -1 : int(index); }

int Terrain_GetEditorRenderFlags(MonoObject* self) { return TerrainOf(self)->GetRenderFlags(); }
void Terrain_SetEditorRenderFlags(MonoObject* self, int flags) { TerrainOf(self)->SetRenderFlags(flags); }
MonoObject* Terrain_GetTerrainData(MonoObject* self)
{
    TerrainData* data = TerrainOf(self)->GetTerrainData();
    return Scripting::ScriptingWrapperFor(data);
}
void Terrain_SetTerrainData(MonoObject* self, MonoObject* value)
{
    // Self is resolved before the value is looked at, so a call on a destroyed terrain fails on
    // self first. A null value becomes an empty reference and detaches the terrain data.
    Terrain* terrain = TerrainOf(self);
    terrain->SetTerrainData(PPtr<TerrainData>(IDOf(value)));
}
// The accessors from here on forward the value as it is. No range is enforced at this level, so a
// limit on a distance, density or count has to be applied by Terrain itself.
float Terrain_GetTreeDistance(MonoObject* self) { return TerrainOf(self)->GetTreeDistance(); }
void Terrain_SetTreeDistance(MonoObject* self, float value) { TerrainOf(self)->SetTreeDistance(value); }
float Terrain_GetTreeBillboardDistance(MonoObject* self) { return TerrainOf(self)->GetTreeBillboardDistance(); }
void Terrain_SetTreeBillboardDistance(MonoObject* self, float value) { TerrainOf(self)->SetTreeBillboardDistance(value); }
float Terrain_GetTreeCrossFadeLength(MonoObject* self) { return TerrainOf(self)->GetTreeCrossFadeLength(); }
void Terrain_SetTreeCrossFadeLength(MonoObject* self, float value) { TerrainOf(self)->SetTreeCrossFadeLength(value); }
int Terrain_GetTreeMaximumFullLODCount(MonoObject* self) { return TerrainOf(self)->GetTreeMaximumFullLODCount(); }
void Terrain_SetTreeMaximumFullLODCount(MonoObject* self, int value) { TerrainOf(self)->SetTreeMaximumFullLODCount(value); }
float Terrain_GetDetailObjectDistance(MonoObject* self) { return TerrainOf(self)->GetDetailObjectDistance(); }
void Terrain_SetDetailObjectDistance(MonoObject* self, float value) { TerrainOf(self)->SetDetailObjectDistance(value); }
float Terrain_GetDetailObjectDensity(MonoObject* self) { return TerrainOf(self)->GetDetailObjectDensity(); }
void Terrain_SetDetailObjectDensity(MonoObject* self, float value) { TerrainOf(self)->SetDetailObjectDensity(value); }
bool Terrain_GetCollectDetailPatches(MonoObject* self) { return TerrainOf(self)->GetCollectDetailPatches(); }
void Terrain_SetCollectDetailPatches(MonoObject* self, bool value) { TerrainOf(self)->SetCollectDetailPatches(value); }
float Terrain_GetHeightmapPixelError(MonoObject* self) { return TerrainOf(self)->GetHeightmapPixelError(); }
void Terrain_SetHeightmapPixelError(MonoObject* self, float value) { TerrainOf(self)->SetHeightmapPixelError(value); }
int Terrain_GetHeightmapMaximumLOD(MonoObject* self) { return TerrainOf(self)->GetHeightmapMaximumLOD(); }
void Terrain_SetHeightmapMaximumLOD(MonoObject* self, int value) { TerrainOf(self)->SetHeightmapMaximumLOD(value); }
float Terrain_GetBasemapDistance(MonoObject* self) { return TerrainOf(self)->GetBasemapDistance(); }
void Terrain_SetBasemapDistance(MonoObject* self, float value) { TerrainOf(self)->SetBasemapDistance(value); }
// Indices are kept as 16 bits, where 0xFFFF means no lightmap. Scripts expect -1 for that: 5 is
// returned as 5, and 0xFFFF as -1 instead of 65535.
int Terrain_GetLightmapIndex(MonoObject* self) { return LightmapIndexForScripts(TerrainOf(self)->GetLightmapIndices().GetStatic()); }
// The second argument selects the slot: 0 for the static lightmap and 1 for the realtime one. It
// has to agree with the getters, where GetStatic pairs with 0 and GetDynamic with 1.
void Terrain_SetLightmapIndex(MonoObject* self, int value) { TerrainOf(self)->SetLightmapIndex(value, 0); }
int Terrain_GetRealtimeLightmapIndex(MonoObject* self)
{
    return LightmapIndexForScripts(TerrainOf(self)->GetLightmapIndices().GetDynamic());
}
void Terrain_SetRealtimeLightmapIndex(MonoObject* self, int value) { TerrainOf(self)->SetLightmapIndex(value, 1); }
// Uses slot 0 like the static lightmap index, while the realtime pair below uses slot 1. Index and
// scale offset of one lightmap must use the same slot.
void Terrain_GetLightmapScaleOffset(MonoObject* self, Vector4f* out) { *out = TerrainOf(self)->GetLightmapScaleOffset(0); }
void Terrain_SetLightmapScaleOffset(MonoObject* self, const Vector4f* value) { TerrainOf(self)->SetLightmapScaleOffset(*value, 0); }
void Terrain_GetRealtimeLightmapScaleOffset(MonoObject* self, Vector4f* out) { *out = TerrainOf(self)->GetLightmapScaleOffset(1); }
void Terrain_SetRealtimeLightmapScaleOffset(MonoObject* self, const Vector4f* value) { TerrainOf(self)->SetLightmapScaleOffset(*value, 1); }
bool Terrain_GetCastShadows(MonoObject* self) { return TerrainOf(self)->GetCastShadows(); }
void Terrain_SetCastShadows(MonoObject* self, bool value) { TerrainOf(self)->SetCastShadows(value); }
// Crosses to scripts as a plain int. The same value is later passed to the probe search in
// Terrain_GetClosestReflectionProbesInternal.
int Terrain_GetReflectionProbeUsage(MonoObject* self) { return TerrainOf(self)->GetReflectionProbeUsage(); }
void Terrain_SetReflectionProbeUsage(MonoObject* self, int value) { TerrainOf(self)->SetReflectionProbeUsage(value); }

// Has its own lookup because this class is in the VelkaEngine.Rendering namespace, while
// EngineClass searches only VelkaEngine by name.
MonoClass* BlendInfoClass()
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->ReflectionProbeBlendInfo != nullptr)
        return common->ReflectionProbeBlendInfo;
    MonoImage* engine = GetScriptingEngineImage();
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine.Rendering", "ReflectionProbeBlendInfo") : nullptr;
}

// The list's item array is replaced only when it is too short; its size is
// the probe count and its version moves on.
void FillBlendInfoList(MonoObject* list, const ManagedProbeBlendInfo* infos, int count)
{
    const ScriptingListLayout& layout = GetScriptingListLayout();
    MonoClass* klass = BlendInfoClass();
    // A negative offset means that the place of that list field is not known. The function then
    // returns with the list untouched, since a write at a guessed position would damage the
    // object.
    if (layout.itemsOffset < 0 || layout.sizeOffset < 0 || layout.versionOffset < 0 || klass == nullptr)
        return;
    char* base = reinterpret_cast<char*>(list);
    MonoArray* items = nullptr;
    // The fields of the managed list are reached by byte offset from the start of the object, so
    // the header is already counted and kObjectHeader is not added here.
    std::memcpy(&items, base + layout.itemsOffset, sizeof(items));
    // A list with room for 4 entries that receives 3 keeps its array and only gets a size of 3;
    // the fourth slot keeps its old content, outside the list's range. With 5 entries a new array
    // of exactly 5 is made.
    if (items == nullptr || scripting_array_length(items) < count)
    {
        items = scripting_array_new(klass, int(sizeof(ManagedProbeBlendInfo)), count);
        // The array is a new heap object stored into an existing one, so the reference goes
        // through the collector's barrier. The size and version below are plain integers and need
        // none.
        scripting_gc_store_object(base + layout.itemsOffset, reinterpret_cast<MonoObject*>(items));
    }
    if (count > 0)
        std::memcpy(scripting_array_element_ptr(items, 0, int(sizeof(ManagedProbeBlendInfo))), infos,
                    size_t(count) * sizeof(ManagedProbeBlendInfo));
    // Written after the items, so the size does not run ahead of the array that has to hold that
    // many entries.
    const int32_t size = count;
    std::memcpy(base + layout.sizeOffset, &size, sizeof(size));
    // A managed List compares this counter while it is being enumerated. Raising it makes a
    // running foreach over the list fail instead of continuing over replaced entries.
    int32_t version = 0;
    std::memcpy(&version, base + layout.versionOffset, sizeof(version));
    ++version;
    std::memcpy(base + layout.versionOffset, &version, sizeof(version));
}

void Terrain_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result)
{
    Terrain* terrain = TerrainOf(self);
    // Checked after self, so a destroyed terrain is reported before a missing list, and before the
    // vectors below exist.
    if (result == nullptr)
        Scripting::RaiseNullException("result");
    std::vector<ManagedProbeBlendInfo> infos;
    {
        // The search results are needed only to build infos, so they are released at the end of
        // this block, before managed memory is allocated for the list.
        std::vector<ReflectionProbeWeight> found;
        GetClosestReflectionProbes(terrain->GetWorldBounds(), nullptr, terrain->GetReflectionProbeUsage(), found);
        // Each probe is reduced to its instance ID and weight, in the order the search returned
        // them, because the managed record holds numbers and not object references.
        for (const ReflectionProbeWeight& probe : found)
            infos.push_back({probe.first->GetInstanceID(), probe.second});
    }
    FillBlendInfoList(result, infos.data(), int(infos.size()));
}

int Terrain_GetMaterialType(MonoObject* self) { return TerrainOf(self)->GetMaterialType(); }
void Terrain_SetMaterialType(MonoObject* self, int type) { TerrainOf(self)->SetMaterialType(type); }
MonoObject* Terrain_GetMaterialTemplate(MonoObject* self)
{
    Velka::Material* material = TerrainOf(self)->GetMaterialTemplate();
    return Scripting::ScriptingWrapperFor(material);
}
void Terrain_SetMaterialTemplate(MonoObject* self, MonoObject* value)
{
    Terrain* terrain = TerrainOf(self);
    terrain->SetMaterialTemplate(PPtr<Velka::Material>(IDOf(value)));
}
void Terrain_GetLegacySpecular(MonoObject* self, ColorRGBAf* out)
{
    // The colour is kept as four bytes and scripts expect floats from 0 to 1, so each channel is
    // divided by 255: 255 gives 1 and 51 gives 0.2.
    const ColorRGBA32 c = TerrainOf(self)->GetLegacySpecular();
    *out = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
// Stores the colour with 8 bits per channel, so reading it back may give a slightly different
// value. An input of 0.5 has no exact byte: the nearest results are 127/255, about 0.498, and
// 128/255, about 0.502.
void Terrain_SetLegacySpecular(MonoObject* self, const ColorRGBAf* value)
{
    Terrain* terrain = TerrainOf(self);
    terrain->SetLegacySpecular(ColorRGBA32(uint8_t(NormalizedToByte(value->r)), uint8_t(NormalizedToByte(value->g)),
                                           uint8_t(NormalizedToByte(value->b)), uint8_t(NormalizedToByte(value->a))));
}
float Terrain_GetLegacyShininess(MonoObject* self) { return TerrainOf(self)->GetLegacyShininess(); }
void Terrain_SetLegacyShininess(MonoObject* self, float value) { TerrainOf(self)->SetLegacyShininess(value); }
bool Terrain_GetDrawHeightmap(MonoObject* self) { return TerrainOf(self)->GetDrawHeightmap(); }
void Terrain_SetDrawHeightmap(MonoObject* self, bool value) { TerrainOf(self)->SetDrawHeightmap(value); }
bool Terrain_GetDrawTreesAndFoliage(MonoObject* self) { return TerrainOf(self)->GetDrawTreesAndFoliage(); }
void Terrain_SetDrawTreesAndFoliage(MonoObject* self, bool value) { TerrainOf(self)->SetDrawTreesAndFoliage(value); }
float Terrain_SampleHeight(MonoObject* self, const Vector3f* position) { return TerrainOf(self)->SampleHeight(*position); }
void Terrain_ApplyDelayedHeightmapModification(MonoObject* self) { TerrainOf(self)->ApplyDelayedHeightmapModification(); }
bool Terrain_AddTreeInstance(MonoObject* self, const TreeInstance* tree) { return TerrainOf(self)->AddTreeInstance(*tree); }
// The counterpart of GameObjectArgument for terrains: a plain lookup without the raise that self
// gets, and with a cast that relies on the managed signature.
Terrain* TerrainArgument(MonoObject* value) { return static_cast<Terrain*>(Scripting::GetCachedPtrFromScriptingWrapper(value)); }
void Terrain_SetNeighbors(MonoObject* self, MonoObject* left, MonoObject* top, MonoObject* right, MonoObject* bottom)
{
    // The order is left, top, right, bottom and must stay the same in the managed declaration. All
    // four parameters have the same type, so a swap would compile and simply join the wrong edges.
    TerrainOf(self)->SetNeighbors(TerrainArgument(left), TerrainArgument(top), TerrainArgument(right), TerrainArgument(bottom));
}
Vector3f Terrain_GetPosition(MonoObject* self) { return TerrainOf(self)->GetPosition(); }
void Terrain_Flush(MonoObject* self) { TerrainOf(self)->Flush(); }
int Terrain_RemoveTrees(MonoObject* self, const Vector2f* position, float radius, int prototypeIndex)
{
    return TerrainOf(self)->RemoveTrees(*position, radius, prototypeIndex);
}

// Bound to a static property, so there is no self to resolve. Without a terrain manager the script
// gets null rather than an exception.
MonoObject* Terrain_GetActiveTerrain()
{
    ITerrainManager* manager = GetITerrainManager();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(manager->GetActiveTerrain()) : nullptr;
}

MonoArray* Terrain_GetActiveTerrains()
{
    MonoClass* klass = EngineClass(&CommonScriptingClasses::Terrain, "Terrain");
    // The two early exits differ: without the Terrain class no array can be typed, so the result
    // is null, while a class without a manager gives an empty array that scripts can loop over.
    if (klass == nullptr)
        return nullptr;
    ITerrainManager* manager = GetITerrainManager();
    if (manager == nullptr)
        return NewObjectArray(klass, 0);
    const dynamic_array<Terrain*>& terrains = manager->GetActiveTerrains();
    // Sized from the same list that fills it, so the array has one slot for each active terrain.
    MonoArray* array = NewObjectArray(klass, int(terrains.size()));
    ObjectVectorToScriptingArray(array, terrains, 0);
    return array;
}

MonoObject* Terrain_CreateTerrainGameObject(MonoObject* data)
{
    // The manager does the actual creation. Without it the function returns null before it looks
    // at the data argument.
    ITerrainManager* manager = GetITerrainManager();
    if (manager == nullptr)
        return nullptr;
    auto* native = static_cast<TerrainData*>(Scripting::GetCachedPtrFromScriptingWrapper(data));
    return Scripting::ScriptingWrapperFor(manager->CreateTerrainGameObject(native));
}

// VelkaEngine.Tree: the data property is kept for old scripts only.
MonoObject* Tree_GetData(MonoObject* self)
{
    // Called for its raise only: a Tree without a native object still fails as other properties
    // do, and a valid one answers null whatever was assigned before.
    Scripting::GetNativeObjectOrRaise(self);
    return nullptr;
}
void Tree_SetData(MonoObject* self, MonoObject* value)
{
    Scripting::GetNativeObjectOrRaise(self);
    // The value is looked up and the result dropped, so nothing is stored and a later get_data
    // still returns null.
    IDOf(value);
}
bool Tree_GetHasSpeedTreeWind(MonoObject* self)
{
    // The lookup returns a general object, so its type is tested at run time. An object that is
    // not a Tree gives false and no exception.
    auto* tree = dynamic_cast<Tree*>(Scripting::GetNativeObjectOrRaise(self));
    if (tree == nullptr)
        return false;
    const SpeedTreeWindAsset* asset = tree->GetSpeedTreeWindAsset();
    // The property reports only whether a wind asset is attached; the content of the asset is not
    // examined.
    return asset != nullptr;
}
} // namespace terrainbindings

// clang-format off
#define VELKA_TERRAIN_BINDINGS_LIST(X)                                                                                        \
    X("VelkaEngine.Terrain::get_editorRenderFlags", terrainbindings::Terrain_GetEditorRenderFlags)                             \
    X("VelkaEngine.Terrain::set_editorRenderFlags", terrainbindings::Terrain_SetEditorRenderFlags)                             \
    X("VelkaEngine.Terrain::get_terrainData", terrainbindings::Terrain_GetTerrainData)                                         \
    X("VelkaEngine.Terrain::set_terrainData", terrainbindings::Terrain_SetTerrainData)                                         \
    X("VelkaEngine.Terrain::get_treeDistance", terrainbindings::Terrain_GetTreeDistance)                                       \
    X("VelkaEngine.Terrain::set_treeDistance", terrainbindings::Terrain_SetTreeDistance)                                       \
    X("VelkaEngine.Terrain::get_treeBillboardDistance", terrainbindings::Terrain_GetTreeBillboardDistance)                     \
    X("VelkaEngine.Terrain::set_treeBillboardDistance", terrainbindings::Terrain_SetTreeBillboardDistance)                     \
    X("VelkaEngine.Terrain::get_treeCrossFadeLength", terrainbindings::Terrain_GetTreeCrossFadeLength)                         \
    X("VelkaEngine.Terrain::set_treeCrossFadeLength", terrainbindings::Terrain_SetTreeCrossFadeLength)                         \
    X("VelkaEngine.Terrain::get_treeMaximumFullLODCount", terrainbindings::Terrain_GetTreeMaximumFullLODCount)                 \
    X("VelkaEngine.Terrain::set_treeMaximumFullLODCount", terrainbindings::Terrain_SetTreeMaximumFullLODCount)                 \
    X("VelkaEngine.Terrain::get_detailObjectDistance", terrainbindings::Terrain_GetDetailObjectDistance)                       \
    X("VelkaEngine.Terrain::set_detailObjectDistance", terrainbindings::Terrain_SetDetailObjectDistance)                       \
    X("VelkaEngine.Terrain::get_detailObjectDensity", terrainbindings::Terrain_GetDetailObjectDensity)                         \
    X("VelkaEngine.Terrain::set_detailObjectDensity", terrainbindings::Terrain_SetDetailObjectDensity)                         \
    X("VelkaEngine.Terrain::get_collectDetailPatches", terrainbindings::Terrain_GetCollectDetailPatches)                       \
    X("VelkaEngine.Terrain::set_collectDetailPatches", terrainbindings::Terrain_SetCollectDetailPatches)                       \
    X("VelkaEngine.Terrain::get_heightmapPixelError", terrainbindings::Terrain_GetHeightmapPixelError)                         \
    X("VelkaEngine.Terrain::set_heightmapPixelError", terrainbindings::Terrain_SetHeightmapPixelError)                         \
    X("VelkaEngine.Terrain::get_heightmapMaximumLOD", terrainbindings::Terrain_GetHeightmapMaximumLOD)                         \
    X("VelkaEngine.Terrain::set_heightmapMaximumLOD", terrainbindings::Terrain_SetHeightmapMaximumLOD)                         \
    X("VelkaEngine.Terrain::get_basemapDistance", terrainbindings::Terrain_GetBasemapDistance)                                 \
    X("VelkaEngine.Terrain::set_basemapDistance", terrainbindings::Terrain_SetBasemapDistance)                                 \
    X("VelkaEngine.Terrain::get_lightmapIndex", terrainbindings::Terrain_GetLightmapIndex)                                     \
    X("VelkaEngine.Terrain::set_lightmapIndex", terrainbindings::Terrain_SetLightmapIndex)                                     \
    X("VelkaEngine.Terrain::get_realtimeLightmapIndex", terrainbindings::Terrain_GetRealtimeLightmapIndex)                     \
    X("VelkaEngine.Terrain::set_realtimeLightmapIndex", terrainbindings::Terrain_SetRealtimeLightmapIndex)                     \
    X("VelkaEngine.Terrain::INTERNAL_get_lightmapScaleOffset", terrainbindings::Terrain_GetLightmapScaleOffset)                \
    X("VelkaEngine.Terrain::INTERNAL_set_lightmapScaleOffset", terrainbindings::Terrain_SetLightmapScaleOffset)                \
    X("VelkaEngine.Terrain::INTERNAL_get_realtimeLightmapScaleOffset", terrainbindings::Terrain_GetRealtimeLightmapScaleOffset) \
    X("VelkaEngine.Terrain::INTERNAL_set_realtimeLightmapScaleOffset", terrainbindings::Terrain_SetRealtimeLightmapScaleOffset) \
    X("VelkaEngine.Terrain::get_castShadows", terrainbindings::Terrain_GetCastShadows)                                         \
    X("VelkaEngine.Terrain::set_castShadows", terrainbindings::Terrain_SetCastShadows)                                         \
    X("VelkaEngine.Terrain::get_reflectionProbeUsage", terrainbindings::Terrain_GetReflectionProbeUsage)                       \
    X("VelkaEngine.Terrain::set_reflectionProbeUsage", terrainbindings::Terrain_SetReflectionProbeUsage)                       \
    X("VelkaEngine.Terrain::GetClosestReflectionProbesInternal", terrainbindings::Terrain_GetClosestReflectionProbesInternal)   \
    X("VelkaEngine.Terrain::get_materialType", terrainbindings::Terrain_GetMaterialType)                                       \
    X("VelkaEngine.Terrain::set_materialType", terrainbindings::Terrain_SetMaterialType)                                       \
    X("VelkaEngine.Terrain::get_materialTemplate", terrainbindings::Terrain_GetMaterialTemplate)                               \
    X("VelkaEngine.Terrain::set_materialTemplate", terrainbindings::Terrain_SetMaterialTemplate)                               \
    X("VelkaEngine.Terrain::INTERNAL_get_legacySpecular", terrainbindings::Terrain_GetLegacySpecular)                          \
    X("VelkaEngine.Terrain::INTERNAL_set_legacySpecular", terrainbindings::Terrain_SetLegacySpecular)                          \
    X("VelkaEngine.Terrain::get_legacyShininess", terrainbindings::Terrain_GetLegacyShininess)                                 \
    X("VelkaEngine.Terrain::set_legacyShininess", terrainbindings::Terrain_SetLegacyShininess)                                 \
    X("VelkaEngine.Terrain::get_drawHeightmap", terrainbindings::Terrain_GetDrawHeightmap)                                     \
    X("VelkaEngine.Terrain::set_drawHeightmap", terrainbindings::Terrain_SetDrawHeightmap)                                     \
    X("VelkaEngine.Terrain::get_drawTreesAndFoliage", terrainbindings::Terrain_GetDrawTreesAndFoliage)                         \
    X("VelkaEngine.Terrain::set_drawTreesAndFoliage", terrainbindings::Terrain_SetDrawTreesAndFoliage)                         \
    X("VelkaEngine.Terrain::INTERNAL_CALL_SampleHeight", terrainbindings::Terrain_SampleHeight)                                \
    X("VelkaEngine.Terrain::ApplyDelayedHeightmapModification", terrainbindings::Terrain_ApplyDelayedHeightmapModification)    \
    X("VelkaEngine.Terrain::INTERNAL_CALL_AddTreeInstance", terrainbindings::Terrain_AddTreeInstance)                          \
    X("VelkaEngine.Terrain::SetNeighbors", terrainbindings::Terrain_SetNeighbors)                                              \
    X("VelkaEngine.Terrain::GetPosition", terrainbindings::Terrain_GetPosition)                                                \
    X("VelkaEngine.Terrain::Flush", terrainbindings::Terrain_Flush)                                                            \
    X("VelkaEngine.Terrain::INTERNAL_CALL_RemoveTrees", terrainbindings::Terrain_RemoveTrees)                                  \
    X("VelkaEngine.Terrain::get_activeTerrain", terrainbindings::Terrain_GetActiveTerrain)                                     \
    X("VelkaEngine.Terrain::get_activeTerrains", terrainbindings::Terrain_GetActiveTerrains)                                   \
    X("VelkaEngine.Terrain::CreateTerrainGameObject", terrainbindings::Terrain_CreateTerrainGameObject)                        \
    X("VelkaEngine.Tree::get_data", terrainbindings::Tree_GetData)                                                             \
    X("VelkaEngine.Tree::set_data", terrainbindings::Tree_SetData)                                                             \
    X("VelkaEngine.Tree::get_hasSpeedTreeWind", terrainbindings::Tree_GetHasSpeedTreeWind)
// clang-format on
VELKA_INTERNAL_CALL_TABLE(kTerrainBindings, VELKA_TERRAIN_BINDINGS_LIST)
#undef VELKA_TERRAIN_BINDINGS_LIST

// clang-format off
#define VELKA_TERRAIN_DATA_BINDINGS_LIST(X)                                                                                   \
    X("VelkaEngine.TerrainData::Internal_Create", terrainbindings::TerrainData_Internal_Create)                                \
    X("VelkaEngine.TerrainData::HasUser", terrainbindings::TerrainData_HasUser)                                                \
    X("VelkaEngine.TerrainData::AddUser", terrainbindings::TerrainData_AddUser)                                                \
    X("VelkaEngine.TerrainData::RemoveUser", terrainbindings::TerrainData_RemoveUser)                                          \
    X("VelkaEngine.TerrainData::get_heightmapWidth", terrainbindings::TerrainData_GetHeightmapWidth)                           \
    X("VelkaEngine.TerrainData::get_heightmapHeight", terrainbindings::TerrainData_GetHeightmapHeight)                         \
    X("VelkaEngine.TerrainData::get_heightmapResolution", terrainbindings::TerrainData_GetHeightmapWidth)                      \
    X("VelkaEngine.TerrainData::set_heightmapResolution", terrainbindings::TerrainData_SetHeightmapResolution)                 \
    X("VelkaEngine.TerrainData::INTERNAL_get_heightmapScale", terrainbindings::TerrainData_GetHeightmapScale)                  \
    X("VelkaEngine.TerrainData::INTERNAL_get_size", terrainbindings::TerrainData_GetSize)                                      \
    X("VelkaEngine.TerrainData::INTERNAL_set_size", terrainbindings::TerrainData_SetSize)                                      \
    X("VelkaEngine.TerrainData::get_thickness", terrainbindings::TerrainData_GetThickness)                                     \
    X("VelkaEngine.TerrainData::set_thickness", terrainbindings::TerrainData_SetThickness)                                     \
    X("VelkaEngine.TerrainData::GetHeight", terrainbindings::TerrainData_GetHeight)                                            \
    X("VelkaEngine.TerrainData::GetInterpolatedHeight", terrainbindings::TerrainData_GetInterpolatedHeight)                    \
    X("VelkaEngine.TerrainData::GetHeights", terrainbindings::TerrainData_GetHeights)                                          \
    X("VelkaEngine.TerrainData::Internal_SetHeights", terrainbindings::TerrainData_Internal_SetHeights)                        \
    X("VelkaEngine.TerrainData::Internal_SetHeightsDelayLOD", terrainbindings::TerrainData_Internal_SetHeightsDelayLOD)        \
    X("VelkaEngine.TerrainData::GetSteepness", terrainbindings::TerrainData_GetSteepness)                                      \
    X("VelkaEngine.TerrainData::GetInterpolatedNormal", terrainbindings::TerrainData_GetInterpolatedNormal)                    \
    X("VelkaEngine.TerrainData::GetAdjustedSize", terrainbindings::TerrainData_GetAdjustedSize)                                \
    X("VelkaEngine.TerrainData::get_wavingGrassStrength", terrainbindings::TerrainData_GetWavingGrassStrength)                 \
    X("VelkaEngine.TerrainData::set_wavingGrassStrength", terrainbindings::TerrainData_SetWavingGrassStrength)                 \
    X("VelkaEngine.TerrainData::get_wavingGrassAmount", terrainbindings::TerrainData_GetWavingGrassAmount)                     \
    X("VelkaEngine.TerrainData::set_wavingGrassAmount", terrainbindings::TerrainData_SetWavingGrassAmount)                     \
    X("VelkaEngine.TerrainData::get_wavingGrassSpeed", terrainbindings::TerrainData_GetWavingGrassSpeed)                       \
    X("VelkaEngine.TerrainData::set_wavingGrassSpeed", terrainbindings::TerrainData_SetWavingGrassSpeed)                       \
    X("VelkaEngine.TerrainData::INTERNAL_get_wavingGrassTint", terrainbindings::TerrainData_GetWavingGrassTint)                \
    X("VelkaEngine.TerrainData::INTERNAL_set_wavingGrassTint", terrainbindings::TerrainData_SetWavingGrassTint)                \
    X("VelkaEngine.TerrainData::get_detailWidth", terrainbindings::TerrainData_GetDetailResolution)                            \
    X("VelkaEngine.TerrainData::get_detailHeight", terrainbindings::TerrainData_GetDetailResolution)                           \
    X("VelkaEngine.TerrainData::get_detailResolution", terrainbindings::TerrainData_GetDetailResolution)                       \
    X("VelkaEngine.TerrainData::get_detailResolutionPerPatch", terrainbindings::TerrainData_GetDetailResolutionPerPatch)       \
    X("VelkaEngine.TerrainData::SetDetailResolution", terrainbindings::TerrainData_SetDetailResolution)                        \
    X("VelkaEngine.TerrainData::ResetDirtyDetails", terrainbindings::TerrainData_ResetDirtyDetails)                            \
    X("VelkaEngine.TerrainData::RefreshPrototypes", terrainbindings::TerrainData_RefreshPrototypes)                            \
    X("VelkaEngine.TerrainData::get_detailPrototypes", terrainbindings::TerrainData_GetDetailPrototypes)                       \
    X("VelkaEngine.TerrainData::set_detailPrototypes", terrainbindings::TerrainData_SetDetailPrototypes)                       \
    X("VelkaEngine.TerrainData::GetSupportedLayers", terrainbindings::TerrainData_GetSupportedLayers)                          \
    X("VelkaEngine.TerrainData::GetDetailLayer", terrainbindings::TerrainData_GetDetailLayer)                                  \
    X("VelkaEngine.TerrainData::Internal_SetDetailLayer", terrainbindings::TerrainData_Internal_SetDetailLayer)                \
    X("VelkaEngine.TerrainData::get_treeInstances", terrainbindings::TerrainData_GetTreeInstances)                             \
    X("VelkaEngine.TerrainData::set_treeInstances", terrainbindings::TerrainData_SetTreeInstances)                             \
    X("VelkaEngine.TerrainData::GetTreeInstance", terrainbindings::TerrainData_GetTreeInstance)                                \
    X("VelkaEngine.TerrainData::INTERNAL_CALL_SetTreeInstance", terrainbindings::TerrainData_SetTreeInstance)                  \
    X("VelkaEngine.TerrainData::get_treeInstanceCount", terrainbindings::TerrainData_GetTreeInstanceCount)                     \
    X("VelkaEngine.TerrainData::get_treePrototypes", terrainbindings::TerrainData_GetTreePrototypes)                           \
    X("VelkaEngine.TerrainData::set_treePrototypes", terrainbindings::TerrainData_SetTreePrototypes)                           \
    X("VelkaEngine.TerrainData::RemoveTreePrototype", terrainbindings::TerrainData_RemoveTreePrototype)                        \
    X("VelkaEngine.TerrainData::RecalculateTreePositions", terrainbindings::TerrainData_RecalculateTreePositions)              \
    X("VelkaEngine.TerrainData::RemoveDetailPrototype", terrainbindings::TerrainData_RemoveDetailPrototype)                    \
    X("VelkaEngine.TerrainData::NeedUpgradeScaledTreePrototypes", terrainbindings::TerrainData_NeedUpgradeScaledTreePrototypes) \
    X("VelkaEngine.TerrainData::UpgradeScaledTreePrototype", terrainbindings::TerrainData_UpgradeScaledTreePrototype)          \
    X("VelkaEngine.TerrainData::get_alphamapLayers", terrainbindings::TerrainData_GetAlphamapLayers)                           \
    X("VelkaEngine.TerrainData::GetAlphamaps", terrainbindings::TerrainData_GetAlphamaps)                                      \
    X("VelkaEngine.TerrainData::get_alphamapResolution", terrainbindings::TerrainData_GetAlphamapResolution)                   \
    X("VelkaEngine.TerrainData::get_alphamapWidth", terrainbindings::TerrainData_GetAlphamapResolution)                        \
    X("VelkaEngine.TerrainData::get_alphamapHeight", terrainbindings::TerrainData_GetAlphamapResolution)                       \
    X("VelkaEngine.TerrainData::set_alphamapResolution", terrainbindings::TerrainData_SetAlphamapResolution)                   \
    X("VelkaEngine.TerrainData::get_baseMapResolution", terrainbindings::TerrainData_GetBaseMapResolution)                     \
    X("VelkaEngine.TerrainData::set_baseMapResolution", terrainbindings::TerrainData_SetBaseMapResolution)                     \
    X("VelkaEngine.TerrainData::Internal_SetAlphamaps", terrainbindings::TerrainData_Internal_SetAlphamaps)                    \
    X("VelkaEngine.TerrainData::RecalculateBasemapIfDirty", terrainbindings::TerrainData_RecalculateBasemapIfDirty)            \
    X("VelkaEngine.TerrainData::SetBasemapDirty", terrainbindings::TerrainData_SetBasemapDirty)                                \
    X("VelkaEngine.TerrainData::GetAlphamapTexture", terrainbindings::TerrainData_GetAlphamapTexture)                          \
    X("VelkaEngine.TerrainData::get_alphamapTextureCount", terrainbindings::TerrainData_GetAlphamapTextureCount)               \
    X("VelkaEngine.TerrainData::get_splatPrototypes", terrainbindings::TerrainData_GetSplatPrototypes)                         \
    X("VelkaEngine.TerrainData::set_splatPrototypes", terrainbindings::TerrainData_SetSplatPrototypes)                         \
    X("VelkaEngine.TerrainData::AddTree", terrainbindings::TerrainData_AddTree)                                                \
    X("VelkaEngine.TerrainData::INTERNAL_CALL_RemoveTrees", terrainbindings::TerrainData_RemoveTrees)
// clang-format on
VELKA_INTERNAL_CALL_TABLE(kTerrainDataBindings, VELKA_TERRAIN_DATA_BINDINGS_LIST)
#undef VELKA_TERRAIN_DATA_BINDINGS_LIST

void RegisterTerrainBindings()
{
    // Each table pairs the full managed name with a function, and the runtime finds the function
    // by that name. A renamed managed method therefore needs its string changed too, and parameter
    // and return types must match the managed declaration, since the name says nothing about them.
    // Both tables have to be registered before a script first calls one of these methods.
    RegisterInternalCallTable(kTerrainBindings);
    RegisterInternalCallTable(kTerrainDataBindings);
}
