/*
 * Serves the script calls for layers, sorting layers, gradients and gizmos. The layer functions
 * pass the call to the tag manager and have a fixed answer for when there is none. A gradient's
 * native object is owned through a pointer stored inside the managed object: Init creates it, the
 * accessors reach it through GradientSlot, and Cleanup frees it. Keys from a script are copied
 * into vectors and checked before the gradient changes. The tables at the end pair managed method
 * names with these functions.
 */
#include "Runtime/Mono/LayerGradientBindings.h"

#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Color/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Scene/Managers/TagManager.h"

namespace
{
// ---- LayerMask

MonoString* LayerMask_LayerToName(int layer)
{
    // A negative index becomes a large unsigned one in the cast below, so -1 reaches LayerToString
    // as 4294967295.
    const TagManager* tags = GetTagManagerPtr();
    if (tags == nullptr)
        return scripting_string_new("");
    return scripting_string_from_engine_string(tags->LayerToString(unsigned(layer)));
}

int LayerMask_NameToLayer(ICallString name)
{
    // Without a tag manager the answer is -1, which cannot be mistaken for a layer index as 0
    // could.
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? tags->StringToLayer(name.AsUTF8()) : -1;
}

// ---- SortingLayer

MonoArray* SortingLayer_GetSortingLayerIDsInternal()
{
    // Collected first, so the managed array can be allocated at its final length. With no tag
    // manager the list stays empty and the script gets a zero-length array.
    std::vector<int> ids;
    if (const TagManager* tags = GetTagManagerPtr())
        for (int i = 0; i < tags->GetSortingLayerCount(); ++i)
            ids.push_back(int(tags->GetSortingLayerUniqueID(i)));
    MonoArray* array = scripting_array_new(monoapi::mono_get_int32_class(), int(sizeof(int)), int(ids.size()));
    // The elements are plain integers, not object references, so they can be written straight into
    // the array's memory without a GC write barrier.
    for (size_t i = 0; i < ids.size(); ++i)
        *reinterpret_cast<int*>(scripting_array_element_ptr(array, int(i), int(sizeof(int)))) = ids[i];
    return array;
}

// IDs are signed in managed code and unsigned in the lookup. The cast keeps the bits: the script's
// -1294967296 looks up ID 3000000000.
int SortingLayer_GetLayerValueFromID(int id)
{
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0;
}
int SortingLayer_GetLayerValueFromName(ICallString name)
{
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? tags->GetSortingLayerValueFromName(name.AsUTF8()) : 0;
}
int SortingLayer_NameToID(ICallString name)
{
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? int(tags->GetSortingLayerUniqueIDFromName(name.AsUTF8())) : 0;
}
// With no tag manager, ID 0 still stands for the layer "Default" and other IDs are unknown.
// SortingLayer_IsValid follows the same rule, so the two must change together.
MonoString* SortingLayer_IDToName(int id)
{
    const TagManager* tags = GetTagManagerPtr();
    if (tags == nullptr)
        return scripting_string_new(id == 0 ? "Default" : "<unknown layer>");
    return scripting_string_from_engine_string(tags->GetSortingLayerNameFromUniqueID(uint32_t(id)));
}
bool SortingLayer_IsValid(int id)
{
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? tags->IsSortingLayerUniqueIDValid(uint32_t(id)) : id == 0;
}

// ---- Gradient

// The managed key layouts, field for field.
struct ScriptColorKey
{
    ColorRGBAf color;
    float time;
};
struct ScriptAlphaKey
{
    float alpha;
    float time;
};
// Four colour floats and a time make 5 * 4 = 20 bytes; an alpha and a time make 2 * 4 = 8. These
// sizes are also the element strides used on the managed arrays, so a different size would read
// and write keys at the wrong offsets.
static_assert(sizeof(ScriptColorKey) == 20 && sizeof(ScriptAlphaKey) == 8, "the managed key sizes");
static_assert(sizeof(ScriptColorKey) == sizeof(Gradient::ColorKey) && sizeof(ScriptAlphaKey) == sizeof(Gradient::AlphaKey),
              "script keys pass to the gradient as they are");

// The native pointer is the first field after the object header, so the managed class must keep
// that field first. The result is a reference, which lets Init and Cleanup replace the pointer in
// place. It does not check self for null; callers do.
Gradient*& GradientSlot(MonoObject* self) { return *reinterpret_cast<Gradient**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize); }

// Raises for a null holder and for one whose slot is empty, as before Init or after Cleanup. The
// raise does not return, so the dereference below is reached only with a live gradient.
Gradient& GradientRef(MonoObject* self)
{
    if (self == nullptr || GradientSlot(self) == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *GradientSlot(self);
}

// Looks the class up in the image that holds self's own class, so the key types must live in the
// same assembly as the gradient. self must already be checked, which the getters do through
// GradientRef.
MonoClass* EngineClass(MonoObject* self, const char* name)
{
    return scripting_class_from_name(scripting_class_get_image(scripting_object_get_class(self)), "VelkaEngine", name);
}

// Checked against the array's own length: the count never comes from anywhere else.
bool ColorKeysFrom(MonoArray* keys, std::vector<Gradient::ColorKey>& out)
{
    if (keys == nullptr)
    {
        ErrorString("SetKeys: Invalid input ColorKey array");
        return false;
    }
    // A count equal to the maximum is accepted. A zero-length array also succeeds and leaves an
    // empty vector, unlike a null array, which is refused.
    const int count = scripting_array_length(keys);
    if (count > Gradient::kMaxNumKeys)
    {
        ErrorString(FormatTempString("Max number of color keys is %d (given %d)", int(Gradient::kMaxNumKeys), count).c_str());
        return false;
    }
    out.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const auto* key = reinterpret_cast<const ScriptColorKey*>(scripting_array_element_ptr(keys, i, int(sizeof(ScriptColorKey))));
        out[size_t(i)] = {key->color, key->time};
    }
    return true;
}

// Works as ColorKeysFrom does, with the same limit. On failure the output vector is left
// untouched.
bool AlphaKeysFrom(MonoArray* keys, std::vector<Gradient::AlphaKey>& out)
{
    if (keys == nullptr)
    {
        ErrorString("SetKeys: Invalid input AlphaKey array");
        return false;
    }
    const int count = scripting_array_length(keys);
    if (count > Gradient::kMaxNumKeys)
    {
        ErrorString(FormatTempString("Max number of alpha keys is %d (given %d)", int(Gradient::kMaxNumKeys), count).c_str());
        return false;
    }
    out.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const auto* key = reinterpret_cast<const ScriptAlphaKey*>(scripting_array_element_ptr(keys, i, int(sizeof(ScriptAlphaKey))));
        out[size_t(i)] = {key->alpha, key->time};
    }
    return true;
}

void Gradient_Init(MonoObject* self)
{
    if (self == nullptr)
        return;
    // A repeated Init frees the gradient it replaces, so the holder owns one at a time. Creation
    // and deletion use the same memory label.
    Gradient*& slot = GradientSlot(self);
    if (slot != nullptr)
        VELKA_DELETE(slot, kMemMono);
    slot = VELKA_NEW(Gradient, kMemMono)();
}

// Cleared as well as deleted, so a second call finds nothing to delete.
void Gradient_Cleanup(MonoObject* self)
{
    if (self == nullptr)
        return;
    Gradient*& slot = GradientSlot(self);
    if (slot != nullptr)
        VELKA_DELETE(slot, kMemMono);
    slot = nullptr;
}

// Clamps the time to 0..1, so 1.5 samples the end and -0.5 the start. The gradient answers in
// 8-bit channels, which are scaled back to floats: 128 becomes 128 / 255, about 0.502.
ColorRGBAf Gradient_Evaluate(MonoObject* self, float time)
{
    const Gradient& gradient = GradientRef(self);
    const float t = time < 0.0f ? 0.0f : (time > 1.0f ? 1.0f : time);
    const ColorRGBA32 c = gradient.Evaluate(t);
    return ColorRGBAf(float(c.r / 255.0), float(c.g / 255.0), float(c.b / 255.0), float(c.a / 255.0));
}

MonoArray* Gradient_get_colorKeys(MonoObject* self)
{
    const Gradient& gradient = GradientRef(self);
    const int count = gradient.GetNumColorKeys();
    MonoArray* array = scripting_array_new(EngineClass(self, "GradientColorKey"), int(sizeof(ScriptColorKey)), count);
    for (int i = 0; i < count; ++i)
    {
        const ColorRGBA32& key = gradient.GetKey(i);
        auto* out = reinterpret_cast<ScriptColorKey*>(scripting_array_element_ptr(array, i, int(sizeof(ScriptColorKey))));
        // Alpha is reported as 1 because a colour key carries none of its own; get_alphaKeys
        // returns the alpha values.
        out->color = ColorRGBAf(float(key.r / 255.0), float(key.g / 255.0), float(key.b / 255.0), 1.0f);
        // Stored times are whole steps of 1/65535, so 65535 reads as 1.0 and 32768 as about
        // 0.50001. A time may therefore differ slightly from the one a script set.
        out->time = float(gradient.GetColorTime(i) / 65535.0);
    }
    return array;
}

MonoArray* Gradient_get_alphaKeys(MonoObject* self)
{
    const Gradient& gradient = GradientRef(self);
    const int count = gradient.GetNumAlphaKeys();
    MonoArray* array = scripting_array_new(EngineClass(self, "GradientAlphaKey"), int(sizeof(ScriptAlphaKey)), count);
    for (int i = 0; i < count; ++i)
    {
        auto* out = reinterpret_cast<ScriptAlphaKey*>(scripting_array_element_ptr(array, i, int(sizeof(ScriptAlphaKey))));
        // Alpha key i shares its entry with colour key i and uses only the entry's alpha channel.
        // The count and the times are kept separately, so the two key lists can differ in length
        // and position.
        out->alpha = float(gradient.GetKey(i).a / 255.0);
        out->time = float(gradient.GetAlphaTime(i) / 65535.0);
    }
    return array;
}

// The keys are read before the holder is checked.
void Gradient_set_colorKeys(MonoObject* self, MonoArray* keys)
{
    std::vector<Gradient::ColorKey> colors;
    if (!ColorKeysFrom(keys, colors))
        return;
    const int count = int(colors.size());
    // Checked by hand instead of through GradientRef, which would raise while the vector still
    // holds its memory.
    Gradient* gradient = self != nullptr ? GradientSlot(self) : nullptr;
    if (gradient == nullptr)
    {
        // The raise leaves without running C++ destructors, so swapping with an empty temporary
        // frees the vector's storage first.
        std::vector<Gradient::ColorKey>().swap(colors);
        Scripting::RaiseNullException("GetRef");
    }
    gradient->SetColorKeys(colors.data(), count);
}

// Follows the order of the colour setter: with both a bad array and an empty holder, the script
// sees the logged error and no exception.
void Gradient_set_alphaKeys(MonoObject* self, MonoArray* keys)
{
    std::vector<Gradient::AlphaKey> alphas;
    if (!AlphaKeysFrom(keys, alphas))
        return;
    Gradient* gradient = self != nullptr ? GradientSlot(self) : nullptr;
    if (gradient == nullptr)
    {
        std::vector<Gradient::AlphaKey>().swap(alphas);
        Scripting::RaiseNullException("GetRef");
    }
    gradient->SetAlphaKeys(alphas.data(), int(alphas.size()));
}

void Gradient_SetKeys(MonoObject* self, MonoArray* colorKeys, MonoArray* alphaKeys)
{
    std::vector<Gradient::ColorKey> colors;
    std::vector<Gradient::AlphaKey> alphas;
    // Both arrays must pass before either is applied, so a bad alpha array leaves the colours
    // unchanged too. A bad colour array ends the check at once, and the alpha array is then not
    // looked at.
    if (!ColorKeysFrom(colorKeys, colors) || !AlphaKeysFrom(alphaKeys, alphas))
        return;
    Gradient* gradient = self != nullptr ? GradientSlot(self) : nullptr;
    if (gradient == nullptr)
    {
        // Both vectors may own storage by now, so both are emptied before the raise.
        std::vector<Gradient::ColorKey>().swap(colors);
        std::vector<Gradient::AlphaKey>().swap(alphas);
        Scripting::RaiseNullException("GetRef");
    }
    gradient->SetKeys(colors.data(), int(colors.size()), alphas.data(), int(alphas.size()));
}

// ---- Gizmos

void Gizmos_INTERNAL_get_color(ColorRGBAf* value) { *value = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f); }
// Answers identity whatever a script assigned before, because the setter is bound to DoNothing.
// The colour getter answers opaque white for the same reason.
void Gizmos_INTERNAL_get_matrix(Matrix4x4f* value) { *value = Matrix4x4f::CreateIdentity(); }
} // namespace

// Rows pair a managed "Namespace.Type::Method" name with its function. The name must match the
// managed declaration exactly, as the runtime finds the function by it.
#define VELKA_LAYER_MASK_BINDINGS_LIST(X)                          \
    X("VelkaEngine.LayerMask::LayerToName", LayerMask_LayerToName) \
    X("VelkaEngine.LayerMask::NameToLayer", LayerMask_NameToLayer)
// Expands the list into the table that the header declares. Calls without an effect, such as the
// gizmo drawing below, still need a row: a managed call to an unregistered internal method throws.
VELKA_INTERNAL_CALL_TABLE(kLayerMaskBindings, VELKA_LAYER_MASK_BINDINGS_LIST)
#undef VELKA_LAYER_MASK_BINDINGS_LIST

#define VELKA_SORTING_LAYER_BINDINGS_LIST(X)                                                           \
    X("VelkaEngine.SortingLayer::GetSortingLayerIDsInternal", SortingLayer_GetSortingLayerIDsInternal) \
    X("VelkaEngine.SortingLayer::GetLayerValueFromID", SortingLayer_GetLayerValueFromID)               \
    X("VelkaEngine.SortingLayer::GetLayerValueFromName", SortingLayer_GetLayerValueFromName)           \
    X("VelkaEngine.SortingLayer::NameToID", SortingLayer_NameToID)                                     \
    X("VelkaEngine.SortingLayer::IDToName", SortingLayer_IDToName)                                     \
    X("VelkaEngine.SortingLayer::IsValid", SortingLayer_IsValid)
VELKA_INTERNAL_CALL_TABLE(kSortingLayerBindings, VELKA_SORTING_LAYER_BINDINGS_LIST)
#undef VELKA_SORTING_LAYER_BINDINGS_LIST

#define VELKA_GRADIENT_BINDINGS_LIST(X)                              \
    X("VelkaEngine.Gradient::Init", Gradient_Init)                   \
    X("VelkaEngine.Gradient::Cleanup", Gradient_Cleanup)             \
    X("VelkaEngine.Gradient::Evaluate", Gradient_Evaluate)           \
    X("VelkaEngine.Gradient::get_colorKeys", Gradient_get_colorKeys) \
    X("VelkaEngine.Gradient::set_colorKeys", Gradient_set_colorKeys) \
    X("VelkaEngine.Gradient::get_alphaKeys", Gradient_get_alphaKeys) \
    X("VelkaEngine.Gradient::set_alphaKeys", Gradient_set_alphaKeys) \
    X("VelkaEngine.Gradient::SetKeys", Gradient_SetKeys)
VELKA_INTERNAL_CALL_TABLE(kGradientBindings, VELKA_GRADIENT_BINDINGS_LIST)
#undef VELKA_GRADIENT_BINDINGS_LIST

#define VELKA_GIZMOS_BINDINGS_LIST(X)                                                    \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawLine", SharedInternalCall::DoNothing)       \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawWireSphere", SharedInternalCall::DoNothing) \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawSphere", SharedInternalCall::DoNothing)     \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawWireCube", SharedInternalCall::DoNothing)   \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawCube", SharedInternalCall::DoNothing)       \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawMesh", SharedInternalCall::DoNothing)       \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawWireMesh", SharedInternalCall::DoNothing)   \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawIcon", SharedInternalCall::DoNothing)       \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawGUITexture", SharedInternalCall::DoNothing) \
    X("VelkaEngine.Gizmos::INTERNAL_get_color", Gizmos_INTERNAL_get_color)               \
    X("VelkaEngine.Gizmos::INTERNAL_set_color", SharedInternalCall::DoNothing)           \
    X("VelkaEngine.Gizmos::INTERNAL_get_matrix", Gizmos_INTERNAL_get_matrix)             \
    X("VelkaEngine.Gizmos::INTERNAL_set_matrix", SharedInternalCall::DoNothing)          \
    X("VelkaEngine.Gizmos::INTERNAL_CALL_DrawFrustum", SharedInternalCall::DoNothing)
VELKA_INTERNAL_CALL_TABLE(kGizmosBindings, VELKA_GIZMOS_BINDINGS_LIST)
#undef VELKA_GIZMOS_BINDINGS_LIST
