/*
 * Implements the native side of VelkaEngine.Mesh's script calls, and one call of CombineInstance,
 * and pairs each managed name with its function in a table. A typical call turns the managed
 * wrapper into a Mesh through Self, asks Readable for script access, then moves data between
 * managed memory and the mesh. Channel getters go through ChannelArray, which allocates the result
 * and lets a small callback fill it. Setters pass the mesh a raw pointer and an element count,
 * taken from ElementsOf and LengthOf for arrays or from ListOf for lists. No state is kept here
 * between calls.
 */
#include "Runtime/Mono/MeshBindings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace meshbindings
{
// Raising skips destructors: every call resolves its mesh before anything
// with one exists on its frame.
Mesh* Self(MonoObject* self) { return Scripting::GetNativeOrRaise<Mesh>(self); }

// The format needs exactly one %s, which receives the mesh's name. When access is refused, the
// macro logs against the mesh's instance ID and returns false itself, so no return follows it.
// Callers therefore only skip their work and log nothing more.
bool Readable(const Mesh& mesh, const char* format)
{
    if (mesh.CanAccessFromScript())
        return true;
    VELKA_ERROR_OBJECT_RETURN(Format(format, mesh.GetName()).c_str(), mesh.GetInstanceID(), false);
}

// Null while there is no scripting manager; ValueClass then falls back to its lookup by name.
const CommonScriptingClasses* Classes()
{
    const ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// A value type of the engine assembly: the scripting manager's entry, else
// looked up beside the mesh's own managed class.
MonoClass* ValueClass(MonoObject* self, MonoClass* CommonScriptingClasses::*entry, const char* name)
{
    // The entry is a pointer to member and may be null, as Mesh_GetBoneWeights passes it. It has
    // to be tested before it is applied, because applying a null member pointer is undefined.
    if (const CommonScriptingClasses* classes = Classes(); classes != nullptr && entry != nullptr && classes->*entry != nullptr)
        return classes->*entry;
    // The wrapper's own class leads to the assembly image to search. A null result from here makes
    // NewArray return null, so the script gets null and not an array.
    MonoClass* meshClass = scripting_object_get_class(self);
    return meshClass != nullptr ? scripting_class_from_name(scripting_class_get_image(meshClass), "VelkaEngine", name) : nullptr;
}

// The element size handed to the runtime is sizeof(T), so T must have the same size and layout as
// the managed value type in klass. A null class gives a null array, which callers test before
// copying.
template<class T>
MonoArray* NewArray(MonoClass* klass, size_t count)
{
    return klass != nullptr ? scripting_array_new(klass, int(sizeof(T)), int(count)) : nullptr;
}

// Gives null for an empty array, since there is no element 0 to take the address of. The cast
// converts nothing: T must match the managed element bit for bit.
template<class T>
T* ElementsOf(MonoArray* array)
{
    return scripting_array_length_safe(array) > 0 ? reinterpret_cast<T*>(scripting_array_element_ptr(array, 0, int(sizeof(T)))) : nullptr;
}

// Setters pass this beside ElementsOf, so an empty array reaches the mesh as a null pointer with a
// count of 0.
size_t LengthOf(MonoArray* array) { return size_t(scripting_array_length_safe(array)); }

// A managed list's items and count. The count is the list's own field, so it
// is held to the backing array's length before anything is copied.
template<class T>
struct ListView
{
    // Points into the list's backing array and not to a copy. It is null whenever count is 0.
    const T* data = nullptr;
    size_t count = 0;
};
// Reads the list's two fields by byte offset, without calling managed code. T must match the
// element type the script's list was made with, since the elements are reinterpreted and not
// checked.
template<class T>
ListView<T> ListOf(MonoObject* list)
{
    ListView<T> view;
    const ScriptingListLayout& layout = GetScriptingListLayout();
    // A negative offset is treated as an unknown list layout. The list then counts as empty, just
    // like a null one.
    if (list == nullptr || layout.itemsOffset < 0 || layout.sizeOffset < 0)
        return view;
    MonoArray* items = nullptr;
    int32_t size = 0;
    // The offsets are known only at run time, so the fields are copied out bytewise and not read
    // through a typed struct.
    std::memcpy(&items, reinterpret_cast<char*>(list) + layout.itemsOffset, sizeof(items));
    std::memcpy(&size, reinterpret_cast<char*>(list) + layout.sizeOffset, sizeof(size));
    // A negative size must be stopped before the cast to size_t: -1 would turn into a huge number,
    // and the minimum below would then select the whole backing array.
    if (size <= 0 || items == nullptr)
        return view;
    // The backing array usually has spare room, so the two lengths differ. Size 3 over an array of
    // 4 gives 3; a size field of 10 over the same array gives 4.
    view.count = std::min(size_t(size), LengthOf(items));
    view.data = view.count != 0 ? ElementsOf<T>(items) : nullptr;
    return view;
}

// Copies the unsigned indices bit for bit into a managed int array, both being four bytes wide. An
// empty vector gives an array of length zero, and the copy is skipped because ElementsOf has no
// address to offer then.
MonoArray* IntArray(const std::vector<uint32_t>& values)
{
    MonoArray* array = NewArray<int32_t>(monoapi::mono_get_int32_class(), values.size());
    if (array != nullptr && !values.empty())
        std::memcpy(ElementsOf<int32_t>(array), values.data(), values.size() * sizeof(int32_t));
    return array;
}

// A channel read out as a new array; empty when the mesh is unreadable or lacks it.
template<class T, class Extract>
MonoArray* ChannelArray(MonoObject* self, MonoClass* CommonScriptingClasses::*entry, const char* className, ShaderChannel channel,
                        const char* error, Extract extract)
{
    Mesh* mesh = Self(self);
    // Readable comes first, so a refused mesh logs its message and the channel is not looked at. A
    // readable mesh that merely lacks the channel logs nothing.
    const bool present = Readable(*mesh, error) && mesh->HasChannel(channel);
    // Allocated in both cases: a count of 0 is how the script gets an empty array instead of null
    // when the data is not available.
    MonoArray* array = NewArray<T>(ValueClass(self, entry, className), present ? mesh->GetVertexCount() : 0);
    // The array holds exactly GetVertexCount elements, so extract must write no more than that. It
    // is not called for a mesh without vertices, where the output pointer would be null.
    if (present && array != nullptr && mesh->GetVertexCount() != 0)
        extract(*mesh, ElementsOf<T>(array));
    return array;
}

// Indexed by the zero-based set, while the script names count from one: set 1 is reported as uv2,
// set 3 as uv4. A set outside 0 to 3 would read past the table.
const char* const kUvErrors[4] = {"Not allowed to access uv on mesh '%s'", "Not allowed to access uv2 on mesh '%s'",
                                  "Not allowed to access uv3 on mesh '%s'", "Not allowed to access uv4 on mesh '%s'"};

// Adds the set to the first texture coordinate channel, so those channels must stay consecutive in
// ShaderChannel. Set 2 reads kShaderChannelTexCoord0 + 2 and names uv3 in its message. The final 2
// asks for two floats per vertex, which is what a Vector2f element holds.
MonoArray* GetUv(MonoObject* self, int set)
{
    return ChannelArray<Vector2f>(self, &CommonScriptingClasses::Vector2, "Vector2", ShaderChannel(kShaderChannelTexCoord0 + set),
                                  kUvErrors[set],
                                  [set](Mesh& m, Vector2f* out) { m.ExtractUvArray(set, reinterpret_cast<float*>(out), 2); });
}

// The array form takes two-component coordinates only; three and four components come in through
// Mesh_SetUVInternal.
void SetUv(MonoObject* self, int set, MonoArray* values)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, kUvErrors[set]))
        mesh->SetUv(set, ElementsOf<Vector2f>(values), LengthOf(values));
}

// VelkaEngine.Mesh
void Mesh_Internal_Create(MonoObject* self)
{
    // Self can't be used here, as the wrapper has no native mesh yet. The mesh is produced and
    // reset first, then tied to the wrapper, and only then awakened, so AwakeFromLoad runs on an
    // object that has its default values and its managed side.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, mesh);
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
// This call and the four getters below it don't ask Readable, so they work and stay silent
// whatever the mesh's access state.
void Mesh_Clear(MonoObject* self, bool keepVertexLayout) { Self(self)->Clear(keepVertexLayout); }
bool Mesh_GetIsReadable(MonoObject* self) { return Self(self)->GetIsReadable(); }
bool Mesh_GetCanAccess(MonoObject* self) { return Self(self)->CanAccessFromScript(); }
int Mesh_GetVertexCount(MonoObject* self) { return int(Self(self)->GetVertexCount()); }
int Mesh_GetSubMeshCount(MonoObject* self) { return int(Self(self)->GetSubMeshCount()); }
void Mesh_SetSubMeshCount(MonoObject* self, int count)
{
    Mesh* mesh = Self(self);
    // Tested before the cast to unsigned, where -1 would become 4294967295 sub-meshes.
    if (count < 0)
    {
        // The empty last argument is the return value of the macro, which is nothing in a void
        // function.
        VELKA_ERROR_OBJECT_RETURN("subMeshCount can't be set to negative value", mesh->GetInstanceID(), );
    }
    mesh->SetSubMeshCount(uint32_t(count), true);
}

// The channel getters differ only in element type, class entry, class name, channel and extract
// call. These must agree with one another: the array is allocated for the named class but filled
// as T.
MonoArray* Mesh_GetVertices(MonoObject* self)
{
    return ChannelArray<Vector3f>(self, &CommonScriptingClasses::Vector3, "Vector3", kShaderChannelVertex,
                                  "Not allowed to access vertices on mesh '%s'", [](Mesh& m, Vector3f* out) { m.ExtractVertexArray(out); });
}
// The message is the one the getter uses, so a script sees the same text whether it read or wrote
// the property. When access is refused, the mesh keeps its vertices.
void Mesh_SetVertices(MonoObject* self, MonoArray* values)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, "Not allowed to access vertices on mesh '%s'"))
        mesh->SetVertices(ElementsOf<Vector3f>(values), LengthOf(values));
}
MonoArray* Mesh_GetNormals(MonoObject* self)
{
    return ChannelArray<Vector3f>(self, &CommonScriptingClasses::Vector3, "Vector3", kShaderChannelNormal,
                                  "Not allowed to access normals on mesh '%s'", [](Mesh& m, Vector3f* out) { m.ExtractNormalArray(out); });
}
void Mesh_SetNormals(MonoObject* self, MonoArray* values)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, "Not allowed to access normals on mesh '%s'"))
        mesh->SetNormals(ElementsOf<Vector3f>(values), LengthOf(values));
}
// Tangents have four components where normals have three, so T and the class entry both change to
// the Vector4 kind.
MonoArray* Mesh_GetTangents(MonoObject* self)
{
    return ChannelArray<Vector4f>(self, &CommonScriptingClasses::Vector4, "Vector4", kShaderChannelTangent,
                                  "Not allowed to access tangents on mesh '%s'",
                                  [](Mesh& m, Vector4f* out) { m.ExtractTangentArray(out); });
}
void Mesh_SetTangents(MonoObject* self, MonoArray* values)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, "Not allowed to access tangents on mesh '%s'"))
        mesh->SetTangents(ElementsOf<Vector4f>(values), LengthOf(values));
}
// The script's uv is set 0 and uv4 is set 3. These eight wrappers are what keeps the set number
// within the range GetUv and SetUv rely on.
MonoArray* Mesh_GetUv(MonoObject* self) { return GetUv(self, 0); }
MonoArray* Mesh_GetUv2(MonoObject* self) { return GetUv(self, 1); }
MonoArray* Mesh_GetUv3(MonoObject* self) { return GetUv(self, 2); }
MonoArray* Mesh_GetUv4(MonoObject* self) { return GetUv(self, 3); }
void Mesh_SetUv(MonoObject* self, MonoArray* values) { SetUv(self, 0, values); }
void Mesh_SetUv2(MonoObject* self, MonoArray* values) { SetUv(self, 1, values); }
void Mesh_SetUv3(MonoObject* self, MonoArray* values) { SetUv(self, 2, values); }
void Mesh_SetUv4(MonoObject* self, MonoArray* values) { SetUv(self, 3, values); }
MonoArray* Mesh_GetColors(MonoObject* self)
{
    return ChannelArray<ColorRGBAf>(self, &CommonScriptingClasses::Color, "Color", kShaderChannelColor,
                                    "Not allowed to access colors on mesh '%s'",
                                    [](Mesh& m, ColorRGBAf* out) { m.ExtractColorArray(out); });
}
void Mesh_SetColors(MonoObject* self, MonoArray* values)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, "Not allowed to access colors on mesh '%s'"))
        mesh->SetColors(ElementsOf<ColorRGBAf>(values), LengthOf(values));
}
// Reads the same colour channel as Mesh_GetColors. The type of the output pointer picks the
// ExtractColorArray overload, and with it the element format.
MonoArray* Mesh_GetColors32(MonoObject* self)
{
    return ChannelArray<ColorRGBA32>(self, &CommonScriptingClasses::Color32, "Color32", kShaderChannelColor,
                                     "Not allowed to access colors on mesh '%s'",
                                     [](Mesh& m, ColorRGBA32* out) { m.ExtractColorArray(out); });
}
// As in the getter, the pointer type selects the SetColors overload; passing the elements as
// another type would make the mesh misread them.
void Mesh_SetColors32(MonoObject* self, MonoArray* values)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, "Not allowed to access colors on mesh '%s'"))
        mesh->SetColors(ElementsOf<ColorRGBA32>(values), LengthOf(values));
}

// The bounds cross by reference, and neither the getter nor the setter asks for script access,
// unlike Mesh_RecalculateBounds.
void Mesh_GetBounds(MonoObject* self, AABB* out) { *out = Self(self)->GetBounds(); }
void Mesh_SetBounds(MonoObject* self, const AABB* value) { Self(self)->SetBounds(*value); }
void Mesh_RecalculateBounds(MonoObject* self)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh->RecalculateBounds();
}
void Mesh_RecalculateNormals(MonoObject* self)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, "Not allowed to call RecalculateNormals() on mesh '%s'"))
        mesh->RecalculateNormals();
}

MonoArray* Mesh_GetAllTriangles(MonoObject* self)
{
    // The vector stays empty when access is refused, and IntArray turns that into an empty array.
    // The GetTriangles overload without an index covers the whole mesh.
    Mesh* mesh = Self(self);
    std::vector<uint32_t> triangles;
    if (Readable(*mesh, "Not allowed to access triangles on mesh '%s'"))
        mesh->GetTriangles(triangles);
    return IntArray(triangles);
}
void Mesh_SetAllTriangles(MonoObject* self, MonoArray* values)
{
    Mesh* mesh = Self(self);
    // This return has to come before the sub-mesh count is changed, or a mesh that refuses access
    // would still lose its sub-meshes.
    if (!Readable(*mesh, "Not allowed to access triangles on mesh '%s'"))
        return;
    // Assigning all triangles reduces the mesh to one sub-mesh, and the indices then go to
    // sub-mesh 0. A mesh that had three sub-meshes is left with one.
    mesh->SetSubMeshCount(1, true);
    mesh->SetIndices(ElementsOf<uint32_t>(values), uint32_t(LengthOf(values)), 0, kPrimitiveTriangles);
}
MonoArray* Mesh_GetTriangles(MonoObject* self, int subMesh)
{
    Mesh* mesh = Self(self);
    std::vector<uint32_t> triangles;
    if (Readable(*mesh, "Not allowed to call GetTriangles() on mesh '%s'"))
        mesh->GetTriangles(triangles, uint32_t(subMesh));
    return IntArray(triangles);
}
// The topology is fixed to triangles here; Mesh_SetIndices is the form that lets the script choose
// it.
void Mesh_SetTriangles(MonoObject* self, MonoArray* values, int subMesh)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, "Not allowed to call SetTriangles() on mesh '%s'"))
        mesh->SetIndices(ElementsOf<uint32_t>(values), uint32_t(LengthOf(values)), uint32_t(subMesh), kPrimitiveTriangles);
}
MonoArray* Mesh_GetIndices(MonoObject* self, int subMesh)
{
    Mesh* mesh = Self(self);
    std::vector<uint32_t> indices;
    if (Readable(*mesh, "Not allowed to call GetIndices() on mesh '%s'"))
        mesh->GetIndices(indices, uint32_t(subMesh));
    return IntArray(indices);
}
// The topology number is cast and not translated, so the managed enumeration must use the same
// values as GfxPrimitiveType.
void Mesh_SetIndices(MonoObject* self, MonoArray* values, int topology, int subMesh)
{
    Mesh* mesh = Self(self);
    if (Readable(*mesh, "Not allowed to call SetIndices() on mesh '%s'"))
        mesh->SetIndices(ElementsOf<uint32_t>(values), uint32_t(LengthOf(values)), uint32_t(subMesh), GfxPrimitiveType(topology));
}
int Mesh_GetTopology(MonoObject* self, int subMesh)
{
    Mesh* mesh = Self(self);
    // GetSubMeshFast is reached only with an index that exists. With two sub-meshes, 0 and 1 pass,
    // while 2 and -1 log the error and return 0. The negative test comes first, so the unsigned
    // comparison sees no wrapped value.
    if (subMesh < 0 || unsigned(subMesh) >= mesh->GetSubMeshCount())
    {
        VELKA_ERROR_OBJECT_RETURN("Failed getting topology. Submesh index is out of bounds.", mesh->GetInstanceID(), 0);
    }
    return mesh->GetSubMeshFast(unsigned(subMesh)).topology;
}

MonoArray* Mesh_GetBoneWeights(MonoObject* self)
{
    Mesh* mesh = Self(self);
    // The array is sized by the skin data and not by the vertex count, so a mesh without skin
    // gives an empty array.
    const size_t count = mesh->GetSkin().size();
    // There is no manager entry to pass for this class, so ValueClass finds it by name. The block
    // copy below needs BoneInfluence to have the same layout as the managed BoneWeight.
    MonoArray* array = NewArray<BoneInfluence>(ValueClass(self, nullptr, "BoneWeight"), count);
    if (array != nullptr && count != 0)
        std::memcpy(ElementsOf<BoneInfluence>(array), mesh->GetBoneWeights(), count * sizeof(BoneInfluence));
    return array;
}
void Mesh_SetBoneWeights(MonoObject* self, MonoArray* values)
{
    Self(self)->SetBoneWeights(ElementsOf<BoneInfluence>(values), LengthOf(values));
}
MonoArray* Mesh_GetBindposes(MonoObject* self)
{
    Mesh* mesh = Self(self);
    const size_t count = mesh->GetBindposeCount();
    // Sized by the bind pose count, which is independent of the number of bone weights. The
    // matrices are copied as one block, so both sides must store them in the same element order.
    MonoArray* array = NewArray<Matrix4x4f>(ValueClass(self, &CommonScriptingClasses::Matrix4x4, "Matrix4x4"), count);
    if (array != nullptr && count != 0)
        std::memcpy(ElementsOf<Matrix4x4f>(array), mesh->GetBindposes(), count * sizeof(Matrix4x4f));
    return array;
}
void Mesh_SetBindposes(MonoObject* self, MonoArray* values) { Self(self)->SetBindposes(ElementsOf<Matrix4x4f>(values), LengthOf(values)); }

// A mesh that scripts can't access is skipped without a message, unlike the calls that go through
// Readable.
void Mesh_MarkDynamic(MonoObject* self)
{
    Mesh* mesh = Self(self);
    if (mesh->CanAccessFromScript())
        mesh->MarkDynamic();
}
void Mesh_UploadMeshData(MonoObject* self, bool markNoLongerReadable)
{
    // As in Mesh_MarkDynamic, a mesh without script access is left alone silently, so calling this
    // again after access was given up does nothing.
    Mesh* mesh = Self(self);
    if (mesh->CanAccessFromScript())
        mesh->UploadMeshData(markNoLongerReadable);
}
// The list forms: a null list sets the channel with no data.
void Mesh_SetVerticesInternal(MonoObject* self, MonoObject* list)
{
    Mesh* mesh = Self(self);
    // The view carries the list's own count, so the unused capacity of its backing array does not
    // become extra vertices.
    const ListView<Vector3f> values = ListOf<Vector3f>(list);
    if (Readable(*mesh, "Not allowed to access vertices on mesh '%s'"))
        mesh->SetVertices(values.data, values.count);
}
void Mesh_SetNormalsInternal(MonoObject* self, MonoObject* list)
{
    Mesh* mesh = Self(self);
    const ListView<Vector3f> values = ListOf<Vector3f>(list);
    if (Readable(*mesh, "Not allowed to access normals on mesh '%s'"))
        mesh->SetNormals(values.data, values.count);
}
void Mesh_SetTangentsInternal(MonoObject* self, MonoObject* list)
{
    Mesh* mesh = Self(self);
    const ListView<Vector4f> values = ListOf<Vector4f>(list);
    if (Readable(*mesh, "Not allowed to access tangents on mesh '%s'"))
        mesh->SetTangents(values.data, values.count);
}
// The list holds Vector2, Vector3 or Vector4 elements, read as floats.
void Mesh_SetUVInternal(MonoObject* self, MonoObject* list, int channel, int dimension)
{
    Mesh* mesh = Self(self);
    if (!Readable(*mesh, "Not allowed to access uvs on mesh '%s'"))
        return;
    // Arguments outside these ranges are ignored without a message. The test must come before the
    // dimension is used as an element size and the channel as a set number.
    if (channel < 0 || channel > 3 || dimension < 2 || dimension > 4)
        return;
    // ListOf needs its element type at compile time, while here the size depends on the dimension,
    // so the same reading steps are repeated with floats.
    const ScriptingListLayout& layout = GetScriptingListLayout();
    const float* data = nullptr;
    size_t count = 0;
    if (list != nullptr && layout.itemsOffset >= 0 && layout.sizeOffset >= 0)
    {
        MonoArray* items = nullptr;
        int32_t size = 0;
        std::memcpy(&items, reinterpret_cast<char*>(list) + layout.itemsOffset, sizeof(items));
        std::memcpy(&size, reinterpret_cast<char*>(list) + layout.sizeOffset, sizeof(size));
        if (items != nullptr && size > 0)
        {
            // Counts elements and not floats: three Vector3 values give a count of 3 with
            // dimension 3, for nine floats in all.
            count = std::min(size_t(size), LengthOf(items));
            // The element size follows from the dimension: 8 bytes for 2, 12 for 3 and 16 for 4.
            data = reinterpret_cast<const float*>(scripting_array_element_ptr(items, 0, int(sizeof(float)) * dimension));
        }
    }
    // The count decides whether the pointer is passed on, since a backing array of length zero
    // still got an address computed above.
    mesh->SetUv(channel, count != 0 ? data : nullptr, dimension, count);
}
void Mesh_SetColorsInternal(MonoObject* self, MonoObject* list)
{
    Mesh* mesh = Self(self);
    const ListView<ColorRGBAf> values = ListOf<ColorRGBAf>(list);
    if (Readable(*mesh, "Not allowed to access colors on mesh '%s'"))
        mesh->SetColors(values.data, values.count);
}
void Mesh_SetColors32Internal(MonoObject* self, MonoObject* list)
{
    Mesh* mesh = Self(self);
    const ListView<ColorRGBA32> values = ListOf<ColorRGBA32>(list);
    if (Readable(*mesh, "Not allowed to access colors on mesh '%s'"))
        mesh->SetColors(values.data, values.count);
}
void Mesh_SetTrianglesInternal(MonoObject* self, MonoObject* list, int subMesh)
{
    Mesh* mesh = Self(self);
    // The list holds managed ints. They are read as unsigned numbers of the same width, as the
    // mesh expects its indices.
    const ListView<uint32_t> values = ListOf<uint32_t>(list);
    if (Readable(*mesh, "Not allowed to call SetTriangles() on mesh '%s'"))
        mesh->SetIndices(values.data, uint32_t(values.count), uint32_t(subMesh), kPrimitiveTriangles);
}
// Only resolves the wrapper, so a destroyed mesh still raises; the mesh itself is not touched.
void Mesh_Optimize(MonoObject* self) { Self(self); }

int Mesh_GetBlendShapeCount(MonoObject* self) { return int(Self(self)->GetBlendShapeChannelCount()); }
MonoString* Mesh_GetBlendShapeName(MonoObject* self, int index)
{
    const Mesh* mesh = Self(self);
    // The raise does not come back, and the indexing below depends on that. With four channels, 0
    // to 3 pass. No local with a destructor exists yet at this point.
    if (index < 0 || size_t(index) >= mesh->GetBlendShapeChannelCount())
        Scripting::RaiseArgumentException("Blend shape data index out of range.");
    const std::string& name = mesh->GetBlendShapeData().channels[size_t(index)].name;
    return scripting_string_new_len(name.data(), int(name.size()));
}
int Mesh_GetBlendShapeIndex(MonoObject* self, ICallString name)
{
    const Mesh* mesh = Self(self);
    // The converted string needs a local, so that the pointer passed to the search stays valid
    // until the search ends.
    const VelkaStr text = name.AsUTF8();
    return BlendShapeData::GetChannelIndex(mesh->GetBlendShapeData(), text.c_str());
}

// VelkaEngine.CombineInstance
MonoObject* CombineInstance_InternalGetMesh(int instanceID)
{
    // An ID of 0 stands for no mesh and gives null without a lookup.
    return instanceID != 0 ? Scripting::ScriptingWrapperForInstanceID(instanceID) : nullptr;
}
} // namespace meshbindings

// Each entry pairs a managed method's full name with its function. Names carry no parameter list,
// and the function's signature has to match the managed declaration, because the list itself does
// not compare the two. A new call needs an entry here as well as its function.
#define VELKA_MESH_GRAPHICS_BINDINGS_LIST(X)                                             \
    X("VelkaEngine.Mesh::Internal_Create", meshbindings::Mesh_Internal_Create)           \
    X("VelkaEngine.Mesh::Clear", meshbindings::Mesh_Clear)                               \
    X("VelkaEngine.Mesh::get_isReadable", meshbindings::Mesh_GetIsReadable)              \
    X("VelkaEngine.Mesh::get_canAccess", meshbindings::Mesh_GetCanAccess)                \
    X("VelkaEngine.Mesh::get_vertexCount", meshbindings::Mesh_GetVertexCount)            \
    X("VelkaEngine.Mesh::get_subMeshCount", meshbindings::Mesh_GetSubMeshCount)          \
    X("VelkaEngine.Mesh::set_subMeshCount", meshbindings::Mesh_SetSubMeshCount)          \
    X("VelkaEngine.Mesh::get_vertices", meshbindings::Mesh_GetVertices)                  \
    X("VelkaEngine.Mesh::set_vertices", meshbindings::Mesh_SetVertices)                  \
    X("VelkaEngine.Mesh::get_normals", meshbindings::Mesh_GetNormals)                    \
    X("VelkaEngine.Mesh::set_normals", meshbindings::Mesh_SetNormals)                    \
    X("VelkaEngine.Mesh::get_tangents", meshbindings::Mesh_GetTangents)                  \
    X("VelkaEngine.Mesh::set_tangents", meshbindings::Mesh_SetTangents)                  \
    X("VelkaEngine.Mesh::get_uv", meshbindings::Mesh_GetUv)                              \
    X("VelkaEngine.Mesh::set_uv", meshbindings::Mesh_SetUv)                              \
    X("VelkaEngine.Mesh::get_uv2", meshbindings::Mesh_GetUv2)                            \
    X("VelkaEngine.Mesh::set_uv2", meshbindings::Mesh_SetUv2)                            \
    X("VelkaEngine.Mesh::get_uv3", meshbindings::Mesh_GetUv3)                            \
    X("VelkaEngine.Mesh::set_uv3", meshbindings::Mesh_SetUv3)                            \
    X("VelkaEngine.Mesh::get_uv4", meshbindings::Mesh_GetUv4)                            \
    X("VelkaEngine.Mesh::set_uv4", meshbindings::Mesh_SetUv4)                            \
    X("VelkaEngine.Mesh::get_colors", meshbindings::Mesh_GetColors)                      \
    X("VelkaEngine.Mesh::set_colors", meshbindings::Mesh_SetColors)                      \
    X("VelkaEngine.Mesh::get_colors32", meshbindings::Mesh_GetColors32)                  \
    X("VelkaEngine.Mesh::set_colors32", meshbindings::Mesh_SetColors32)                  \
    X("VelkaEngine.Mesh::INTERNAL_get_bounds", meshbindings::Mesh_GetBounds)             \
    X("VelkaEngine.Mesh::INTERNAL_set_bounds", meshbindings::Mesh_SetBounds)             \
    X("VelkaEngine.Mesh::RecalculateBounds", meshbindings::Mesh_RecalculateBounds)       \
    X("VelkaEngine.Mesh::RecalculateNormals", meshbindings::Mesh_RecalculateNormals)     \
    X("VelkaEngine.Mesh::get_triangles", meshbindings::Mesh_GetAllTriangles)             \
    X("VelkaEngine.Mesh::set_triangles", meshbindings::Mesh_SetAllTriangles)             \
    X("VelkaEngine.Mesh::GetTriangles", meshbindings::Mesh_GetTriangles)                 \
    X("VelkaEngine.Mesh::SetTriangles", meshbindings::Mesh_SetTriangles)                 \
    X("VelkaEngine.Mesh::GetIndices", meshbindings::Mesh_GetIndices)                     \
    X("VelkaEngine.Mesh::SetIndices", meshbindings::Mesh_SetIndices)                     \
    X("VelkaEngine.Mesh::GetTopology", meshbindings::Mesh_GetTopology)                   \
    X("VelkaEngine.Mesh::get_boneWeights", meshbindings::Mesh_GetBoneWeights)            \
    X("VelkaEngine.Mesh::set_boneWeights", meshbindings::Mesh_SetBoneWeights)            \
    X("VelkaEngine.Mesh::get_bindposes", meshbindings::Mesh_GetBindposes)                \
    X("VelkaEngine.Mesh::set_bindposes", meshbindings::Mesh_SetBindposes)                \
    X("VelkaEngine.Mesh::MarkDynamic", meshbindings::Mesh_MarkDynamic)                   \
    X("VelkaEngine.Mesh::UploadMeshData", meshbindings::Mesh_UploadMeshData)             \
    X("VelkaEngine.Mesh::SetVerticesInternal", meshbindings::Mesh_SetVerticesInternal)   \
    X("VelkaEngine.Mesh::SetNormalsInternal", meshbindings::Mesh_SetNormalsInternal)     \
    X("VelkaEngine.Mesh::SetTangentsInternal", meshbindings::Mesh_SetTangentsInternal)   \
    X("VelkaEngine.Mesh::SetUVInternal", meshbindings::Mesh_SetUVInternal)               \
    X("VelkaEngine.Mesh::SetColorsInternal", meshbindings::Mesh_SetColorsInternal)       \
    X("VelkaEngine.Mesh::SetColors32Internal", meshbindings::Mesh_SetColors32Internal)   \
    X("VelkaEngine.Mesh::SetTrianglesInternal", meshbindings::Mesh_SetTrianglesInternal) \
    X("VelkaEngine.Mesh::Optimize", meshbindings::Mesh_Optimize)                         \
    X("VelkaEngine.Mesh::get_blendShapeCount", meshbindings::Mesh_GetBlendShapeCount)    \
    X("VelkaEngine.Mesh::GetBlendShapeName", meshbindings::Mesh_GetBlendShapeName)       \
    X("VelkaEngine.Mesh::GetBlendShapeIndex", meshbindings::Mesh_GetBlendShapeIndex)     \
    X("VelkaEngine.CombineInstance::InternalGetMesh", meshbindings::CombineInstance_InternalGetMesh)
// Expands the list into the table that the header declares. The list macro is dropped right after,
// which keeps its name out of the other files of a unity build.
VELKA_INTERNAL_CALL_TABLE(kMeshGraphicsBindings, VELKA_MESH_GRAPHICS_BINDINGS_LIST)
#undef VELKA_MESH_GRAPHICS_BINDINGS_LIST
