/*
 * Serves script calls on the scene's lightmap settings and on light probe assets. The settings
 * calls fetch the shared settings object afresh through GetLightmapSettingsPtr and keep nothing
 * between calls, while the asset calls resolve their managed self through ProbesOf. Lightmaps
 * cross the boundary as managed objects whose two texture references are reached by field offset;
 * probe positions and coefficients cross as raw floats in value arrays. The table at the end ties
 * managed method names to these functions.
 */
#include "Runtime/Scene/SceneManagement/LightmapBindings.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// Raising skips destructors: a call checks its arguments before it builds
// anything that owns memory.

// The managed Vector3 and SphericalHarmonicsL2 are laid out as the engine's.
static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "27 floats, red, green, blue");
// The probe copies below use these native sizes as the stride of managed arrays. If Vector3f were
// padded from 12 to 16 bytes, elements after the first would land in the wrong place, so the build
// stops instead.
static_assert(sizeof(Vector3f) == 3 * sizeof(float), "x, y, z");

// Null maps to 0, the ID that stands for no object.
int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }
// A destroyed texture counts as none.
int LiveInstanceIDOf(MonoObject* wrapper)
{
    const int id = InstanceIDOf(wrapper);
    // The object is only looked up, and its pointer is dropped at once; the caller stores the ID.
    return id != 0 && Object::IDToPointer(id) != nullptr ? id : 0;
}

// The managed LightmapData's two texture fields: the lightmap, then the indirect one.
struct LightmapDataFields
{
    // A null klass marks a failed lookup, and the offsets mean something only when klass is set.
    MonoClass* klass = nullptr;
    int lightmap = -1;
    int indirect = -1;
};
LightmapDataFields LightmapDataClass()
{
    LightmapDataFields fields;
    fields.klass = scripting_class_from_name(GetScriptingEngineImage(), "VelkaEngine", "LightmapData");
    MonoClassField* lightmap = fields.klass != nullptr ? scripting_class_get_field_from_name(fields.klass, "m_Light") : nullptr;
    MonoClassField* indirect = fields.klass != nullptr ? scripting_class_get_field_from_name(fields.klass, "m_Dir") : nullptr;
    // All or nothing: with either field missing, the default struct goes back with a null klass,
    // so callers need to test klass alone and never use an offset of -1.
    if (lightmap == nullptr || indirect == nullptr)
        return LightmapDataFields();
    fields.lightmap = scripting_field_get_offset(lightmap);
    fields.indirect = scripting_field_get_offset(indirect);
    return fields;
}
// The offset counts bytes from the start of the managed object. Reading through the slot is a
// plain load, but a write has to go through scripting_gc_store_object so that the garbage
// collector learns of the new reference.
MonoObject** FieldSlot(MonoObject* object, int offset) { return reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(object) + offset); }

// One new LightmapData a lightmap entry.
MonoArray* LightmapSettings_Get_lightmaps()
{
    const LightmapDataFields fields = LightmapDataClass();
    if (fields.klass == nullptr)
        return nullptr;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // Without settings the count is 0 and the script gets an empty array; null comes back only
    // when the managed class or one of its fields is not found. The loop body therefore never runs
    // with null settings.
    const size_t count = settings != nullptr ? settings->GetLightmaps().size() : 0;
    MonoArray* array = scripting_array_new(fields.klass, int(sizeof(MonoObject*)), int(count));
    for (size_t i = 0; i < count; ++i)
    {
        const LightmapData& entry = settings->GetLightmaps()[i];
        MonoObject* data = scripting_object_new(fields.klass);
        // Both textures are handed over by instance ID, so this code does not dereference them.
        scripting_gc_store_object(FieldSlot(data, fields.lightmap),
                                  Scripting::ScriptingWrapperForInstanceID(entry.m_Lightmap.GetInstanceID()));
        scripting_gc_store_object(FieldSlot(data, fields.indirect),
                                  Scripting::ScriptingWrapperForInstanceID(entry.m_IndirectLightmap.GetInstanceID()));
        scripting_array_set_object(array, int(i), data);
    }
    return array;
}

// A null array is an empty list; a null element is refused before anything
// changes. The assignment forgets which scene brought which lightmap.
void LightmapSettings_Set_lightmaps(MonoArray* lightmaps)
{
    const int count = scripting_array_length_safe(lightmaps);
    // A full pass over the array comes first, because raising skips destructors and the entries
    // vector below owns memory. It also means that the second loop never computes a field slot on
    // a null element.
    for (int i = 0; i < count; ++i)
        if (scripting_array_get_object(lightmaps, i) == nullptr)
            Scripting::RaiseNullException("Element %d is null", i);
    LightmapSettings* settings = GetLightmapSettingsPtr();
    const LightmapDataFields fields = LightmapDataClass();
    // The class is needed only to find the texture fields of elements, so an empty assignment
    // still goes through when the lookup fails.
    if (settings == nullptr || (count > 0 && fields.klass == nullptr))
        return;
    LightmapSettings::LightmapArray entries;
    entries.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        MonoObject* data = scripting_array_get_object(lightmaps, i);
        // The stored IDs are filtered through LiveInstanceIDOf: an element whose lightmap was
        // destroyed but whose indirect texture is alive becomes an entry with 0 and the live ID.
        // The entry itself stays, so the indices of later lightmaps do not shift.
        entries[size_t(i)].m_Lightmap.SetInstanceID(LiveInstanceIDOf(*FieldSlot(data, fields.lightmap)));
        entries[size_t(i)].m_IndirectLightmap.SetInstanceID(LiveInstanceIDOf(*FieldSlot(data, fields.indirect)));
    }
    settings->SetLightmaps(entries);
}

// The legacy mode reads as 0 whatever was written, and the setter ignores its argument. Neither
// touches the settings or the current lightmapsMode.
int LightmapSettings_Get_lightmapsModeLegacy() { return 0; }
void LightmapSettings_Set_lightmapsModeLegacy(int) {}
void LightmapSettings_Reset()
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        // AwakeFromLoad comes second so that it runs on the values Reset has put in place.
        settings->Reset();
        settings->AwakeFromLoad(AwakeFromLoadMode(0));
    }
}

int LightmapSettings_Get_lightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // Scripts see the combined directional mode when there are no settings to ask.
    return settings != nullptr ? settings->GetLightmapsMode() : int(kCombinedDirectionalLightmapsMode);
}
void LightmapSettings_Set_lightmapsMode(int mode)
{
    // The test relies on the mode constants being contiguous, with non-directional lowest and
    // separate directional highest. It runs before the settings are fetched, so a bad mode raises
    // even when there are none.
    if (mode < kNonDirectionalLightmapsMode || mode > kSeparateDirectionalLightmapsMode)
        Scripting::RaiseArgumentException("%s", kInvalidLightmapsModeMessage);
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightmapsMode(mode);
}

MonoObject* LightmapSettings_Get_lightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? Scripting::ScriptingWrapperFor(settings->GetLightProbes()) : nullptr;
}
void LightmapSettings_Set_lightProbes(MonoObject* probes)
{
    // Null is a valid argument and passes on as no asset, whereas a destroyed asset raises before
    // the settings are touched.
    const LightProbes* asset = probes != nullptr ? Scripting::GetNativeOrRaise<LightProbes>(probes) : nullptr;
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightProbes(asset);
}

// Raises rather than returning null, so callers use the result unchecked.
LightProbes* ProbesOf(MonoObject* self) { return Scripting::GetNativeOrRaise<LightProbes>(self); }

// Without lightmap settings or a probe asset the output is left as it is.
void LightProbes_GetInterpolatedProbe(const Vector3f* position, MonoObject* renderer, SphericalHarmonicsL2* out)
{
    // The renderer is optional and reaches the probe code as null when absent. A destroyed one
    // raises even if there are no probes to sample.
    const BaseRenderer* target = renderer != nullptr ? Scripting::GetNativeOrRaise<Renderer>(renderer) : nullptr;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    // The indirect output scale comes from the settings' GI block, not from the probe asset, so
    // the same asset can give different results under other settings.
    if (probes != nullptr)
        probes->GetInterpolatedProbe(*position, target, settings->GetGISettings().m_IndirectOutputScale, *out);
}

int LightProbes_Get_count(MonoObject* self) { return ProbesOf(self)->GetProbeCount(); }
int LightProbes_Get_cellCount(MonoObject* self) { return ProbesOf(self)->GetCellCount(); }
// Gives null when the managed class is not found. The elementSize must match the managed value
// type, since callers step through the array with the same size.
MonoArray* NewValueArray(const char* nameSpace, const char* name, int elementSize, int count)
{
    MonoClass* klass = scripting_class_from_name(GetScriptingEngineImage(), nameSpace, name);
    return klass != nullptr ? scripting_array_new(klass, elementSize, count) : nullptr;
}
MonoArray* LightProbes_Get_positions(MonoObject* self)
{
    const LightProbes* probes = ProbesOf(self);
    const int count = probes->GetProbeCount();
    MonoArray* array = NewValueArray("VelkaEngine", "Vector3", int(sizeof(Vector3f)), count);
    // The array test sits in the loop condition, so a failed class lookup falls through to
    // returning null. A plain memcpy is enough here because the elements hold floats and no
    // references the garbage collector must track.
    for (int i = 0; array != nullptr && i < count; ++i)
        std::memcpy(scripting_array_element_ptr(array, i, int(sizeof(Vector3f))), &probes->GetPositions()[i], sizeof(Vector3f));
    return array;
}
MonoArray* LightProbes_Get_bakedProbes(MonoObject* self)
{
    const LightProbes* probes = ProbesOf(self);
    // The length follows the stored coefficients rather than GetProbeCount, which keeps the copy
    // within GetBakedCoefficients.
    const int count = probes->GetBakedCoefficientCount();
    MonoArray* array = NewValueArray("VelkaEngine.Rendering", "SphericalHarmonicsL2", int(sizeof(SphericalHarmonicsL2)), count);
    for (int i = 0; array != nullptr && i < count; ++i)
        std::memcpy(scripting_array_element_ptr(array, i, int(sizeof(SphericalHarmonicsL2))), &probes->GetBakedCoefficients()[i],
                    sizeof(SphericalHarmonicsL2));
    return array;
}

void LightProbes_Set_bakedProbes(MonoObject* self, MonoArray* values)
{
    LightProbes* probes = ProbesOf(self);
    const int count = scripting_array_length_safe(values);
    // A null array counts as length 0, so it is accepted only for an asset with no probes. With 8
    // probes, 7 or 9 values raise and the stored coefficients stay as they were.
    if (count != probes->GetProbeCount())
        Scripting::RaiseArgumentException("%s", LightProbes::kCoefficientCountMessage);
    // An empty array has no element 0 to point at, so null goes with count 0. Otherwise the
    // pointer leads straight into the managed array, with no native copy made here.
    const auto* first =
        count > 0 ? reinterpret_cast<const SphericalHarmonicsL2*>(scripting_array_element_ptr(values, 0, int(sizeof(SphericalHarmonicsL2))))
                  : nullptr;
    probes->SetBakedCoefficients(first, count);
}
} // namespace

// Each pair holds the managed type and method, then the native function that serves it. The string
// must match the managed declaration exactly, and the parameters must match its argument order.
#define VELKA_LIGHTMAP_GRAPHICS_BINDINGS_LIST(X)                                                         \
    X("VelkaEngine.LightmapSettings::get_lightmaps", LightmapSettings_Get_lightmaps)                     \
    X("VelkaEngine.LightmapSettings::set_lightmaps", LightmapSettings_Set_lightmaps)                     \
    X("VelkaEngine.LightmapSettings::get_lightmapsModeLegacy", LightmapSettings_Get_lightmapsModeLegacy) \
    X("VelkaEngine.LightmapSettings::set_lightmapsModeLegacy", LightmapSettings_Set_lightmapsModeLegacy) \
    X("VelkaEngine.LightmapSettings::get_lightmapsMode", LightmapSettings_Get_lightmapsMode)             \
    X("VelkaEngine.LightmapSettings::set_lightmapsMode", LightmapSettings_Set_lightmapsMode)             \
    X("VelkaEngine.LightmapSettings::get_lightProbes", LightmapSettings_Get_lightProbes)                 \
    X("VelkaEngine.LightmapSettings::set_lightProbes", LightmapSettings_Set_lightProbes)                 \
    X("VelkaEngine.LightmapSettings::Reset", LightmapSettings_Reset)                                     \
    X("VelkaEngine.LightProbes::INTERNAL_CALL_GetInterpolatedProbe", LightProbes_GetInterpolatedProbe)   \
    X("VelkaEngine.LightProbes::get_positions", LightProbes_Get_positions)                               \
    X("VelkaEngine.LightProbes::get_bakedProbes", LightProbes_Get_bakedProbes)                           \
    X("VelkaEngine.LightProbes::set_bakedProbes", LightProbes_Set_bakedProbes)                           \
    X("VelkaEngine.LightProbes::get_count", LightProbes_Get_count)                                       \
    X("VelkaEngine.LightProbes::get_cellCount", LightProbes_Get_cellCount)
VELKA_INTERNAL_CALL_TABLE(kLightmapGraphicsBindings, VELKA_LIGHTMAP_GRAPHICS_BINDINGS_LIST)
#undef VELKA_LIGHTMAP_GRAPHICS_BINDINGS_LIST
