/*
 * Exposes native canvas groups, canvas renderers, canvases and rect transform helpers to managed
 * code as internal calls. A call enters a small free function, which turns the managed wrapper
 * into a native object, forwards the arguments and converts the result back where needed. The
 * vertex stream helpers differ: they touch no native object and read and write the memory of
 * managed lists directly, using offsets from the scripting layer. Each group of functions has a
 * table pairing managed names with function addresses, and the four Register functions at the end
 * hand these tables to the runtime. The file keeps no mutable state of its own.
 */
#include "Runtime/UI/UIBindings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"

// A named namespace: the unity build joins this file with the others.
namespace uibindings
{
// An argument that may be null or gone: none then, never a raise.
template<class T>
T* Optional(MonoObject* wrapper)
{
    // A null wrapper is answered here, before its instance ID is asked for.
    if (wrapper == nullptr)
        return nullptr;
    // The lookup goes through the instance ID and not a stored pointer, so an ID with no object
    // behind it yields null. The dynamic_cast keeps null as null and also turns an object of
    // another type into null, so a caller can't tell these cases apart.
    return dynamic_cast<T*>(Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper)));
}

// Return path for object getters: a null native pointer becomes a null managed reference, and
// ScriptingWrapperFor is called only with a real object.
MonoObject* Wrap(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// One managed name and the native function behind it. A table of rows has no stored length: it
// ends at the row whose name is null.
struct InternalCallRow
{
    const char* name;
    // The cast to a plain address drops the signature, so the compiler can't compare it with the
    // managed declaration. Changing the parameters or return type of a bound function means
    // changing the managed side with it.
    const void* function;
};
// The prefix is joined by string literal concatenation, so name must be a literal:
// "CanvasGroup::get_alpha" becomes "VelkaEngine.CanvasGroup::get_alpha".
#define VELKA_UI_ICALL(name, function)                                \
    {                                                                 \
        "VelkaEngine." name, reinterpret_cast<const void*>(&function) \
    }

// VelkaEngine.CanvasGroup
CanvasGroup* Group(MonoObject* self) { return Scripting::GetNativeOrRaise<CanvasGroup>(self); }
// The accessors use the result of Group without a test. They depend on GetNativeOrRaise leaving
// the call when self has no native object behind it.
float CanvasGroup_GetAlpha(MonoObject* self) { return Group(self)->GetAlpha(); }
void CanvasGroup_SetAlpha(MonoObject* self, float value) { Group(self)->SetAlpha(value); }
bool CanvasGroup_GetInteractable(MonoObject* self) { return Group(self)->GetInteractable(); }
void CanvasGroup_SetInteractable(MonoObject* self, bool value) { Group(self)->SetInteractable(value); }
bool CanvasGroup_GetBlocksRaycasts(MonoObject* self) { return Group(self)->GetBlocksRaycasts(); }
void CanvasGroup_SetBlocksRaycasts(MonoObject* self, bool value) { Group(self)->SetBlocksRaycasts(value); }
bool CanvasGroup_GetIgnoreParentGroups(MonoObject* self) { return Group(self)->GetIgnoreParentGroups(); }
void CanvasGroup_SetIgnoreParentGroups(MonoObject* self, bool value) { Group(self)->SetIgnoreParentGroups(value); }

// Row order doesn't matter, because Register simply walks the table, but new rows must go above
// the null row or they are never reached.
const InternalCallRow kCanvasGroupCalls[] = {
    VELKA_UI_ICALL("CanvasGroup::get_alpha", CanvasGroup_GetAlpha),
    VELKA_UI_ICALL("CanvasGroup::set_alpha", CanvasGroup_SetAlpha),
    VELKA_UI_ICALL("CanvasGroup::get_interactable", CanvasGroup_GetInteractable),
    VELKA_UI_ICALL("CanvasGroup::set_interactable", CanvasGroup_SetInteractable),
    VELKA_UI_ICALL("CanvasGroup::get_blocksRaycasts", CanvasGroup_GetBlocksRaycasts),
    VELKA_UI_ICALL("CanvasGroup::set_blocksRaycasts", CanvasGroup_SetBlocksRaycasts),
    VELKA_UI_ICALL("CanvasGroup::get_ignoreParentGroups", CanvasGroup_GetIgnoreParentGroups),
    VELKA_UI_ICALL("CanvasGroup::set_ignoreParentGroups", CanvasGroup_SetIgnoreParentGroups),
    {nullptr, nullptr},
};

// VelkaEngine.CanvasRenderer
CanvasRenderer* Renderer(MonoObject* self) { return Scripting::GetNativeOrRaise<CanvasRenderer>(self); }
// The colour arrives as an address and is dereferenced unchecked, while the getter below returns
// its colour by value. The two forms must agree with how the managed side declares each call.
void CanvasRenderer_SetColor(MonoObject* self, const ColorRGBAf* color) { Renderer(self)->SetColor(*color); }
ColorRGBAf CanvasRenderer_GetColor(MonoObject* self) { return Renderer(self)->GetColor(); }
float CanvasRenderer_GetAlpha(MonoObject* self) { return Renderer(self)->GetAlpha(); }
void CanvasRenderer_SetAlpha(MonoObject* self, float alpha) { Renderer(self)->SetAlpha(alpha); }
void CanvasRenderer_EnableRectClipping(MonoObject* self, const Rectf* rect) { Renderer(self)->EnableRectClipping(*rect); }
void CanvasRenderer_DisableRectClipping(MonoObject* self) { Renderer(self)->DisableRectClipping(); }
bool CanvasRenderer_GetHasRectClipping(MonoObject* self) { return Renderer(self)->HasRectClipping(); }
bool CanvasRenderer_GetHasPopInstruction(MonoObject* self) { return Renderer(self)->HasPopInstruction(); }
void CanvasRenderer_SetHasPopInstruction(MonoObject* self, bool value) { Renderer(self)->SetHasPopInstruction(value); }
int CanvasRenderer_GetMaterialCount(MonoObject* self) { return Renderer(self)->GetMaterialCount(); }
void CanvasRenderer_SetMaterialCount(MonoObject* self, int value) { Renderer(self)->SetMaterialCount(value); }
// The material is optional but self is not: a null, destroyed or wrongly typed material reaches
// the renderer as null, whereas a bad self raises.
void CanvasRenderer_SetMaterial(MonoObject* self, MonoObject* material, int index)
{
    // Resolved in a statement of its own, so a bad self raises before the material is looked up.
    CanvasRenderer* renderer = Renderer(self);
    // The index is passed on as it came; no range check happens on this side.
    renderer->SetMaterial(Optional<Velka::Material>(material), index);
}
// A null material from the renderer comes back as managed null.
MonoObject* CanvasRenderer_GetMaterial(MonoObject* self, int index) { return Wrap(Renderer(self)->GetMaterial(index)); }
int CanvasRenderer_GetPopMaterialCount(MonoObject* self) { return Renderer(self)->GetPopMaterialCount(); }
void CanvasRenderer_SetPopMaterialCount(MonoObject* self, int value) { Renderer(self)->SetPopMaterialCount(value); }
void CanvasRenderer_SetPopMaterial(MonoObject* self, MonoObject* material, int index)
{
    CanvasRenderer* renderer = Renderer(self);
    renderer->SetPopMaterial(Optional<Velka::Material>(material), index);
}
MonoObject* CanvasRenderer_GetPopMaterial(MonoObject* self, int index) { return Wrap(Renderer(self)->GetPopMaterial(index)); }
void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture)
{
    CanvasRenderer* renderer = Renderer(self);
    // Null is a valid argument here and is forwarded, so managed code can hand over no texture at
    // all.
    renderer->SetTexture(Optional<Texture>(texture));
}
void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh)
{
    CanvasRenderer* renderer = Renderer(self);
    // As with the texture, a mesh that is null or already gone is forwarded as null.
    renderer->SetMesh(Optional<Mesh>(mesh));
}
void CanvasRenderer_Clear(MonoObject* self) { Renderer(self)->Clear(); }
bool CanvasRenderer_GetCull(MonoObject* self) { return Renderer(self)->GetCull(); }
void CanvasRenderer_SetCull(MonoObject* self, bool value) { Renderer(self)->SetCull(value); }
int CanvasRenderer_GetRelativeDepth(MonoObject* self) { return Renderer(self)->GetRelativeDepth(); }
int CanvasRenderer_GetAbsoluteDepth(MonoObject* self) { return Renderer(self)->GetAbsoluteDepth(); }
bool CanvasRenderer_GetHasMoved(MonoObject* self) { return Renderer(self)->HasMoved(); }
bool CanvasRenderer_GetIsMask(MonoObject* self) { return Renderer(self)->GetIsMask(); }
void CanvasRenderer_SetIsMask(MonoObject* self, bool value) { Renderer(self)->SetIsMask(value); }

// The UI vertex stream helpers work on managed List`1 objects in place.
struct ManagedUIVertex
{
    // The field order is a memory contract: elements of the managed vertex array are read and
    // written through this struct, so moving a field here would scramble the data without any
    // error at run time.
    Vector3f position;
    Vector3f normal;
    // Four bytes, one per channel, unlike the float colour that SetColor takes.
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
// Checks the layout at compile time: 12 + 12 bytes of position and normal put color at 24, then 4
// + 8 + 8 put tangent at 44, and its 16 bytes end the struct at 60. Padding or a changed vector
// type would stop the build here.
static_assert(sizeof(ManagedUIVertex) == 60 && offsetof(ManagedUIVertex, color) == 24 && offsetof(ManagedUIVertex, tangent) == 44);

// Pairs a list argument with the name that the exception text shows for it.
struct ManagedList
{
    MonoObject* list;
    const char* what;
};
// Gives the address of the list's items field and not the array itself, so that PrepareList can
// put a new array into the list. The list must not be null, since the offset is added without a
// test.
MonoArray** ListItems(MonoObject* list)
{
    return reinterpret_cast<MonoArray**>(reinterpret_cast<char*>(list) + GetScriptingListLayout().itemsOffset);
}
// The offset is in bytes from the start of the object, hence the char pointer. Used for both the
// size and the version field.
int32_t* ListField(MonoObject* list, int offset) { return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + offset); }
// The usable element count: never past the items array, whatever the size says.
int ListCount(MonoObject* list)
{
    // A list may have no items array at all; its length then counts as 0 and so does the result.
    MonoArray* items = *ListItems(list);
    const int size = *ListField(list, GetScriptingListLayout().sizeOffset);
    const int length = items != nullptr ? scripting_array_length(items) : 0;
    // The size is clamped to 0..length. A size of 5 over an array of 4 gives 4, a size of -1 gives
    // 0, and the usual size of 3 in an array of 4 gives 3.
    return size < 0 ? 0 : (size < length ? size : length);
}
// Must run before any other list helper, since those dereference the list at once. It relies on
// the raise not returning to the caller.
void RequireLists(std::initializer_list<ManagedList> lists)
{
    // Checked in the order given, so with several null lists the first one in the caller's order
    // is the one named.
    for (const ManagedList& entry : lists)
        if (entry.list == nullptr)
            Scripting::RaiseArgumentException("%s cannot be null", entry.what);
}
// Borrows the storage of the items array for reading. T must match the element type in size and
// layout, as nothing here checks it. The result says nothing about the count, so callers pair it
// with ListCount.
template<class T>
const T* ListData(MonoObject* list)
{
    // An empty array has no element 0 to point at, so it gives null just like a missing one. Loops
    // bounded by ListCount never touch that null, because the count is 0 in both cases.
    MonoArray* items = *ListItems(list);
    return items != nullptr && scripting_array_length(items) > 0
               ? reinterpret_cast<const T*>(scripting_array_element_ptr(items, 0, int(sizeof(T))))
               : nullptr;
}
// Grows the items array to at least n (a new array of the element class),
// then hands out its storage; the caller fills n elements.
template<class T>
T* PrepareList(MonoObject* list, const char* elementClass, int n)
{
    // Kept as a pointer to the field, so the last line sees the new array if one was stored.
    MonoArray** items = ListItems(list);
    // An array that is already long enough is kept, so capacity never shrinks and elements past n
    // keep their old values. Asking for 0 elements of a list without an array still gives it an
    // array, of length 0.
    if (*items == nullptr || scripting_array_length(*items) < n)
    {
        // The element class decides where to look: Int32 is in the core library under System, and
        // any other name is taken to be an engine struct under VelkaEngine.
        const bool corlib = std::strcmp(elementClass, "Int32") == 0;
        MonoClass* klass = scripting_class_from_name(corlib ? scripting_get_corlib() : GetScriptingEngineImage(),
                                                     corlib ? "System" : "VelkaEngine", elementClass);
        // The new array holds exactly n elements and the old ones are not copied over, because the
        // caller overwrites all n. The reference goes in through the garbage collector's store
        // function and not by plain assignment, as it is a field of a managed object.
        scripting_gc_store_object(items, reinterpret_cast<MonoObject*>(scripting_array_new(klass, int(sizeof(T)), n)));
    }
    // Null for n = 0, so callers must not copy through the result without testing n.
    return n > 0 ? reinterpret_cast<T*>(scripting_array_element_ptr(*items, 0, int(sizeof(T)))) : nullptr;
}
// Closes what PrepareList began: until this runs the list still reports its old size. Call it once
// the elements are written.
void FinishList(MonoObject* list, int n)
{
    const ScriptingListLayout& layout = GetScriptingListLayout();
    *ListField(list, layout.sizeOffset) = n;
    // Bumping the version is what List`1's own methods do on a change, so a managed enumerator
    // still running over the list notices that it was modified.
    ++*ListField(list, layout.versionOffset);
}
// Copies one field of every vertex into a list of its own. The member pointer picks the field, and
// T must be that field's type and the layout of elementClass.
template<class T, class Field>
void SplitInto(MonoObject* list, const char* elementClass, const ManagedUIVertex* vertices, int n, Field field)
{
    // The list is overwritten, not appended to: whatever it held before, it ends with exactly n
    // elements.
    T* out = PrepareList<T>(list, elementClass, n);
    for (int k = 0; k < n; ++k)
        out[k] = vertices[k].*field;
    FinishList(list, n);
}

// Turns one list of whole vertices into six parallel lists. Three vertices give six lists of three
// elements, where element k of each comes from vertex k.
void CanvasRenderer_SplitUIVertexStreams(MonoObject* verts, MonoObject* positions, MonoObject* colors, MonoObject* uv0, MonoObject* uv1,
                                         MonoObject* normals, MonoObject* tangents)
{
    RequireLists({{verts, "verts"},
                  {positions, "positions"},
                  {colors, "colors"},
                  {uv0, "uv0S"},
                  {uv1, "uv1S"},
                  {normals, "normals"},
                  {tangents, "tangents"}});
    // With an empty source n is 0 and vertices may be null. The splits below then read nothing and
    // leave all six lists at size 0.
    const int n = ListCount(verts);
    const ManagedUIVertex* vertices = ListData<ManagedUIVertex>(verts);
    // The parameters run positions, colors, uv0, uv1, normals, tangents, which is not the field
    // order of the struct, so each call names its list and its field together.
    SplitInto<Vector3f>(positions, "Vector3", vertices, n, &ManagedUIVertex::position);
    SplitInto<Vector3f>(normals, "Vector3", vertices, n, &ManagedUIVertex::normal);
    SplitInto<ColorRGBA32>(colors, "Color32", vertices, n, &ManagedUIVertex::color);
    SplitInto<Vector2f>(uv0, "Vector2", vertices, n, &ManagedUIVertex::uv0);
    SplitInto<Vector2f>(uv1, "Vector2", vertices, n, &ManagedUIVertex::uv1);
    SplitInto<Vector4f>(tangents, "Vector4", vertices, n, &ManagedUIVertex::tangent);
}

// Only the number of vertices matters here, not their contents: the result is the trivial index
// list, so 4 vertices give 0, 1, 2, 3.
void CanvasRenderer_SplitIndicesStreams(MonoObject* verts, MonoObject* indices)
{
    RequireLists({{verts, "verts"}, {indices, "indicies"}});
    const int n = ListCount(verts);
    dynamic_array<int32_t> identity(kMemTempAlloc);
    identity.resize_uninitialized(size_t(n));
    for (int k = 0; k < n; ++k)
        identity[size_t(k)] = k;
    // An int32_t element goes with the "Int32" name, the one case that PrepareList looks up in the
    // core library.
    int32_t* out = PrepareList<int32_t>(indices, "Int32", n);
    // PrepareList returns null for n = 0, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (n > 0)
        std::memcpy(out, identity.data(), sizeof(int32_t) * size_t(n));
    FinishList(indices, n);
}

// The reverse of the split, with the indices resolved: each index yields one full vertex. Four
// stream entries with indices 0, 1, 2, 2, 1, 3 produce six vertices, and entries 1 and 2 are
// written twice.
void CanvasRenderer_CreateUIVertexStream(MonoObject* verts, MonoObject* positions, MonoObject* colors, MonoObject* uv0, MonoObject* uv1,
                                         MonoObject* normals, MonoObject* tangents, MonoObject* indices)
{
    RequireLists({{verts, "verts"},
                  {positions, "positions"},
                  {colors, "colors"},
                  {uv0, "uv0S"},
                  {uv1, "uv1S"},
                  {normals, "normals"},
                  {tangents, "tangents"},
                  {indices, "indicies"}});
    // The output length follows the index list and not the streams, so entries that no index names
    // are left out.
    const int n = ListCount(indices);
    const int32_t* index = ListData<int32_t>(indices);
    // Every index must name an element of all six lists: checked before
    // anything is read or written.
    int available = ListCount(positions);
    // The shortest list sets the limit: with 4 positions but only 3 colors, available is 3 and
    // index 3 raises.
    for (MonoObject* list : {colors, uv0, uv1, normals, tangents})
        available = std::min(available, ListCount(list));
    // The first bad index raises, before any temporary array exists and before verts is changed.
    // With no indices at all nothing can raise, even if the streams are empty.
    for (int k = 0; k < n; ++k)
        if (index[k] < 0 || index[k] >= available)
            Scripting::RaiseOutOfRangeException("Index %d at position %d is outside the vertex streams (%d vertices)", index[k], k,
                                                available);

    // A pointer here is null only when its list has no usable elements. In that case available is
    // 0, so any index has already raised and the gathering loop runs only for n = 0.
    const Vector3f* position = ListData<Vector3f>(positions);
    const Vector3f* normal = ListData<Vector3f>(normals);
    const ColorRGBA32* color = ListData<ColorRGBA32>(colors);
    const Vector2f* texcoord0 = ListData<Vector2f>(uv0);
    const Vector2f* texcoord1 = ListData<Vector2f>(uv1);
    const Vector4f* tangent = ListData<Vector4f>(tangents);
    // The vertices are collected in temporary memory first, so every source is read before the
    // destination list is touched.
    dynamic_array<ManagedUIVertex> gathered(kMemTempAlloc);
    gathered.resize_uninitialized(size_t(n));
    for (int k = 0; k < n; ++k)
    {
        const int i = index[k];
        // The initializers are matched by position, so they must follow the field order of
        // ManagedUIVertex: the normal comes second here, though it comes fifth among the stream
        // parameters.
        gathered[size_t(k)] = ManagedUIVertex{position[i], normal[i], color[i], texcoord0[i], texcoord1[i], tangent[i]};
    }
    // Any earlier contents of verts are replaced. sizeof(ManagedUIVertex) serves as the element
    // size of the new array, which is why the struct must match the managed one.
    ManagedUIVertex* out = PrepareList<ManagedUIVertex>(verts, "UIVertex", n);
    if (n > 0)
        std::memcpy(out, gathered.data(), sizeof(ManagedUIVertex) * size_t(n));
    FinishList(verts, n);
}

// The key must match the managed declaration exactly and needn't resemble the native name:
// SplitUIVertexStreamsInternal leads to CanvasRenderer_SplitUIVertexStreams. Keys starting with
// INTERNAL_CALL_ belong to functions that take a struct by address.
const InternalCallRow kCanvasRendererCalls[] = {
    VELKA_UI_ICALL("CanvasRenderer::INTERNAL_CALL_SetColor", CanvasRenderer_SetColor),
    VELKA_UI_ICALL("CanvasRenderer::GetColor", CanvasRenderer_GetColor),
    VELKA_UI_ICALL("CanvasRenderer::GetAlpha", CanvasRenderer_GetAlpha),
    VELKA_UI_ICALL("CanvasRenderer::SetAlpha", CanvasRenderer_SetAlpha),
    VELKA_UI_ICALL("CanvasRenderer::INTERNAL_CALL_EnableRectClipping", CanvasRenderer_EnableRectClipping),
    VELKA_UI_ICALL("CanvasRenderer::DisableRectClipping", CanvasRenderer_DisableRectClipping),
    VELKA_UI_ICALL("CanvasRenderer::get_hasRectClipping", CanvasRenderer_GetHasRectClipping),
    VELKA_UI_ICALL("CanvasRenderer::get_hasPopInstruction", CanvasRenderer_GetHasPopInstruction),
    VELKA_UI_ICALL("CanvasRenderer::set_hasPopInstruction", CanvasRenderer_SetHasPopInstruction),
    VELKA_UI_ICALL("CanvasRenderer::get_materialCount", CanvasRenderer_GetMaterialCount),
    VELKA_UI_ICALL("CanvasRenderer::set_materialCount", CanvasRenderer_SetMaterialCount),
    VELKA_UI_ICALL("CanvasRenderer::SetMaterial", CanvasRenderer_SetMaterial),
    VELKA_UI_ICALL("CanvasRenderer::GetMaterial", CanvasRenderer_GetMaterial),
    VELKA_UI_ICALL("CanvasRenderer::get_popMaterialCount", CanvasRenderer_GetPopMaterialCount),
    VELKA_UI_ICALL("CanvasRenderer::set_popMaterialCount", CanvasRenderer_SetPopMaterialCount),
    VELKA_UI_ICALL("CanvasRenderer::SetPopMaterial", CanvasRenderer_SetPopMaterial),
    VELKA_UI_ICALL("CanvasRenderer::GetPopMaterial", CanvasRenderer_GetPopMaterial),
    VELKA_UI_ICALL("CanvasRenderer::SetTexture", CanvasRenderer_SetTexture),
    VELKA_UI_ICALL("CanvasRenderer::SetMesh", CanvasRenderer_SetMesh),
    VELKA_UI_ICALL("CanvasRenderer::Clear", CanvasRenderer_Clear),
    VELKA_UI_ICALL("CanvasRenderer::SplitUIVertexStreamsInternal", CanvasRenderer_SplitUIVertexStreams),
    VELKA_UI_ICALL("CanvasRenderer::SplitIndiciesStreamsInternal", CanvasRenderer_SplitIndicesStreams),
    VELKA_UI_ICALL("CanvasRenderer::CreateUIVertexStreamInternal", CanvasRenderer_CreateUIVertexStream),
    VELKA_UI_ICALL("CanvasRenderer::get_cull", CanvasRenderer_GetCull),
    VELKA_UI_ICALL("CanvasRenderer::set_cull", CanvasRenderer_SetCull),
    VELKA_UI_ICALL("CanvasRenderer::get_relativeDepth", CanvasRenderer_GetRelativeDepth),
    VELKA_UI_ICALL("CanvasRenderer::get_absoluteDepth", CanvasRenderer_GetAbsoluteDepth),
    VELKA_UI_ICALL("CanvasRenderer::get_hasMoved", CanvasRenderer_GetHasMoved),
    VELKA_UI_ICALL("CanvasRenderer::get_isMask", CanvasRenderer_GetIsMask),
    VELKA_UI_ICALL("CanvasRenderer::set_isMask", CanvasRenderer_SetIsMask),
    {nullptr, nullptr},
};

// VelkaEngine.Canvas
Canvas* CanvasOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Canvas>(self); }
// The mode crosses the boundary as a plain int, and the setter forwards it without a range check
// here.
int Canvas_GetRenderMode(MonoObject* self) { return CanvasOf(self)->GetRenderMode(); }
void Canvas_SetRenderMode(MonoObject* self, int value) { CanvasOf(self)->SetRenderMode(value); }
bool Canvas_GetIsRootCanvas(MonoObject* self) { return CanvasOf(self)->IsRootCanvas(); }
// Gives managed null when the canvas has no camera.
MonoObject* Canvas_GetWorldCamera(MonoObject* self) { return Wrap(CanvasOf(self)->GetCamera()); }
void Canvas_SetWorldCamera(MonoObject* self, MonoObject* camera)
{
    Canvas* canvas = CanvasOf(self);
    // A null or destroyed camera is forwarded as null, so managed code can clear the camera this
    // way.
    canvas->SetCamera(Optional<Camera>(camera));
}
// The rectangle is written through a pointer supplied by the caller, so the managed declaration
// needs an out parameter and not a return value.
void Canvas_GetPixelRect(MonoObject* self, Rectf* value) { *value = CanvasOf(self)->GetPixelRect(); }
float Canvas_GetScaleFactor(MonoObject* self) { return CanvasOf(self)->GetScaleFactor(); }
void Canvas_SetScaleFactor(MonoObject* self, float value) { CanvasOf(self)->SetScaleFactor(value); }
float Canvas_GetReferencePixelsPerUnit(MonoObject* self) { return CanvasOf(self)->GetReferencePixelsPerUnit(); }
void Canvas_SetReferencePixelsPerUnit(MonoObject* self, float value) { CanvasOf(self)->SetReferencePixelsPerUnit(value); }
bool Canvas_GetOverridePixelPerfect(MonoObject* self) { return CanvasOf(self)->GetOverridePixelPerfect(); }
void Canvas_SetOverridePixelPerfect(MonoObject* self, bool value) { CanvasOf(self)->SetOverridePixelPerfect(value); }
bool Canvas_GetPixelPerfect(MonoObject* self) { return CanvasOf(self)->GetPixelPerfect(); }
void Canvas_SetPixelPerfect(MonoObject* self, bool value) { CanvasOf(self)->SetPixelPerfect(value); }
float Canvas_GetPlaneDistance(MonoObject* self) { return CanvasOf(self)->GetPlaneDistance(); }
void Canvas_SetPlaneDistance(MonoObject* self, float value) { CanvasOf(self)->SetPlaneDistance(value); }
int Canvas_GetRenderOrder(MonoObject* self)
{
    // Resolved before the manager is fetched, so a bad self raises even when there is no manager.
    Canvas* canvas = CanvasOf(self);
    CanvasManager* manager = GetCanvasManager();
    // Without a canvas manager there is no order to ask for, and 0 is returned instead of raising.
    return manager != nullptr ? manager->GetRenderOrder(canvas) : 0;
}
bool Canvas_GetOverrideSorting(MonoObject* self) { return CanvasOf(self)->GetOverrideSorting(); }
void Canvas_SetOverrideSorting(MonoObject* self, bool value) { CanvasOf(self)->SetOverrideSorting(value); }
int Canvas_GetSortingOrder(MonoObject* self) { return CanvasOf(self)->GetSortingOrder(); }
void Canvas_SetSortingOrder(MonoObject* self, int value) { CanvasOf(self)->SetSortingOrder(value); }
int Canvas_GetSortingLayerID(MonoObject* self) { return CanvasOf(self)->GetSortingLayerID(); }
void Canvas_SetSortingLayerID(MonoObject* self, int value) { CanvasOf(self)->SetSortingLayerID(value); }
int Canvas_GetCachedSortingLayerValue(MonoObject* self) { return CanvasOf(self)->GetCachedSortingLayerValue(); }
// Creates a new managed string on each call. The text is copied within the same expression, so a
// temporary name would still be alive at that point.
MonoString* Canvas_GetSortingLayerName(MonoObject* self) { return scripting_string_new(CanvasOf(self)->GetSortingLayerName().c_str()); }
void Canvas_SetSortingLayerName(MonoObject* self, ICallString name)
{
    Canvas* canvas = CanvasOf(self);
    // The managed string is handed to the canvas as UTF-8, and only after self has been resolved.
    canvas->SetSortingLayerName(name.AsUTF8());
}
// Static on the managed side, so there is no self to resolve and nothing raises here for a missing
// object; without a material the result is null.
MonoObject* Canvas_GetDefaultCanvasMaterial() { return Wrap(GetDefaultCanvasMaterial()); }

const InternalCallRow kCanvasCalls[] = {
    VELKA_UI_ICALL("Canvas::get_renderMode", Canvas_GetRenderMode),
    VELKA_UI_ICALL("Canvas::set_renderMode", Canvas_SetRenderMode),
    VELKA_UI_ICALL("Canvas::get_isRootCanvas", Canvas_GetIsRootCanvas),
    VELKA_UI_ICALL("Canvas::get_worldCamera", Canvas_GetWorldCamera),
    VELKA_UI_ICALL("Canvas::set_worldCamera", Canvas_SetWorldCamera),
    VELKA_UI_ICALL("Canvas::INTERNAL_get_pixelRect", Canvas_GetPixelRect),
    VELKA_UI_ICALL("Canvas::get_scaleFactor", Canvas_GetScaleFactor),
    VELKA_UI_ICALL("Canvas::set_scaleFactor", Canvas_SetScaleFactor),
    VELKA_UI_ICALL("Canvas::get_referencePixelsPerUnit", Canvas_GetReferencePixelsPerUnit),
    VELKA_UI_ICALL("Canvas::set_referencePixelsPerUnit", Canvas_SetReferencePixelsPerUnit),
    VELKA_UI_ICALL("Canvas::get_overridePixelPerfect", Canvas_GetOverridePixelPerfect),
    VELKA_UI_ICALL("Canvas::set_overridePixelPerfect", Canvas_SetOverridePixelPerfect),
    VELKA_UI_ICALL("Canvas::get_pixelPerfect", Canvas_GetPixelPerfect),
    VELKA_UI_ICALL("Canvas::set_pixelPerfect", Canvas_SetPixelPerfect),
    VELKA_UI_ICALL("Canvas::get_planeDistance", Canvas_GetPlaneDistance),
    VELKA_UI_ICALL("Canvas::set_planeDistance", Canvas_SetPlaneDistance),
    VELKA_UI_ICALL("Canvas::get_renderOrder", Canvas_GetRenderOrder),
    VELKA_UI_ICALL("Canvas::get_overrideSorting", Canvas_GetOverrideSorting),
    VELKA_UI_ICALL("Canvas::set_overrideSorting", Canvas_SetOverrideSorting),
    VELKA_UI_ICALL("Canvas::get_sortingOrder", Canvas_GetSortingOrder),
    VELKA_UI_ICALL("Canvas::set_sortingOrder", Canvas_SetSortingOrder),
    VELKA_UI_ICALL("Canvas::get_sortingLayerID", Canvas_GetSortingLayerID),
    VELKA_UI_ICALL("Canvas::set_sortingLayerID", Canvas_SetSortingLayerID),
    VELKA_UI_ICALL("Canvas::get_cachedSortingLayerValue", Canvas_GetCachedSortingLayerValue),
    VELKA_UI_ICALL("Canvas::get_sortingLayerName", Canvas_GetSortingLayerName),
    VELKA_UI_ICALL("Canvas::set_sortingLayerName", Canvas_SetSortingLayerName),
    // Both managed names reach the one material.
    VELKA_UI_ICALL("Canvas::GetDefaultCanvasMaterial", Canvas_GetDefaultCanvasMaterial),
    VELKA_UI_ICALL("Canvas::GetDefaultCanvasTextMaterial", Canvas_GetDefaultCanvasMaterial),
    {nullptr, nullptr},
};

// VelkaEngine.RectTransformUtility
bool Utility_RectangleContainsScreenPoint(MonoObject* rect, const Vector2f* point, MonoObject* camera)
{
    // The rect transform is the one required object among these utility calls: it raises when
    // missing, while a missing camera is passed on as null.
    RectTransform* target = Scripting::GetNativeOrRaise<RectTransform>(rect);
    return RectangleContainsScreenPoint(*target, *point, Optional<Camera>(camera));
}
// Neither object is required: a missing element or canvas goes on as null for PixelAdjustPoint to
// deal with. The result leaves through the last parameter.
void Utility_PixelAdjustPoint(const Vector2f* point, MonoObject* element, MonoObject* canvas, Vector2f* out)
{
    *out = PixelAdjustPoint(*point, Optional<Transform>(element), Optional<Canvas>(canvas));
}
// Returns its struct by value, unlike the point version above, so the two need different managed
// declarations.
Rectf Utility_PixelAdjustRect(MonoObject* rect, MonoObject* canvas)
{
    return PixelAdjustRect(Optional<RectTransform>(rect), Optional<Canvas>(canvas));
}

const InternalCallRow kRectTransformUtilityCalls[] = {
    VELKA_UI_ICALL("RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint", Utility_RectangleContainsScreenPoint),
    VELKA_UI_ICALL("RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint", Utility_PixelAdjustPoint),
    VELKA_UI_ICALL("RectTransformUtility::PixelAdjustRect", Utility_PixelAdjustRect),
    {nullptr, nullptr},
};
#undef VELKA_UI_ICALL

// Expects a table that ends with a null name; without that row the loop would run past the array.
// A table holding only that row registers nothing.
void Register(const InternalCallRow* rows)
{
    // The rows and their names are constants with static lifetime, so the pointers passed on stay
    // valid for the whole run.
    for (const InternalCallRow* row = rows; row->name != nullptr; ++row)
        RegisterInternalCall(row->name, row->function);
}
} // namespace uibindings

// The public entry points sit outside the namespace and are independent of each other: each
// registers one table, in any order.
void RegisterCanvasGroupInternalCalls() { uibindings::Register(uibindings::kCanvasGroupCalls); }
void RegisterCanvasRendererInternalCalls() { uibindings::Register(uibindings::kCanvasRendererCalls); }
void RegisterCanvasInternalCalls() { uibindings::Register(uibindings::kCanvasCalls); }
void RegisterRectTransformUtilityInternalCalls() { uibindings::Register(uibindings::kRectTransformUtilityCalls); }
