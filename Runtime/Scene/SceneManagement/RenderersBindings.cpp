/*
 * Lets scripts drive line, trail and billboard objects by turning the managed wrapper into a
 * native pointer and forwarding the call. Each binding starts with a lookup that raises when the
 * receiver has no native object, so the rest of the call uses the pointer without a test.
 * References to materials and billboards cross as instance IDs, with 0 standing for null. The two
 * mesh builders do more than forward: they read a billboard asset's points and indices and fill a
 * mesh that the caller supplies. Two tables at the end tie the managed names to the functions.
 */
#include "Runtime/Scene/SceneManagement/RenderersBindings.h"

#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Shaders/Material.h"

// A named namespace: the unity build joins this file with the others.
namespace renderersbindings
{
// The four lookups differ only in the native type they ask for. The bindings dereference the
// result at once, so a lookup must either give a valid pointer or not return.
LineRenderer* Line(MonoObject* self) { return Scripting::GetNativeOrRaise<LineRenderer>(self); }
TrailRenderer* Trail(MonoObject* self) { return Scripting::GetNativeOrRaise<TrailRenderer>(self); }
BillboardAsset* Asset(MonoObject* self) { return Scripting::GetNativeOrRaise<BillboardAsset>(self); }
BillboardRenderer* BillboardOf(MonoObject* self) { return Scripting::GetNativeOrRaise<BillboardRenderer>(self); }
// Null is a legal argument for the setters that use this: it becomes ID 0, which clears the
// reference instead of raising.
int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

void Line_SetWidth(MonoObject* self, float start, float end) { Line(self)->SetWidth(start, end); }
// The colours come as addresses of the caller's structs and are dereferenced here, so the managed
// declaration has to pass them by reference.
void Line_SetColors(MonoObject* self, const ColorRGBAf* start, const ColorRGBAf* end) { Line(self)->SetColors(*start, *end); }
// Count and, below, index are forwarded as they come; judging their range is left to the renderer.
void Line_SetVertexCount(MonoObject* self, int count) { Line(self)->SetVertexCount(count); }
void Line_SetPosition(MonoObject* self, int index, const Vector3f* position) { Line(self)->SetPosition(index, *position); }
bool Line_GetUseWorldSpace(MonoObject* self) { return Line(self)->GetUseWorldSpace(); }
void Line_SetUseWorldSpace(MonoObject* self, bool value) { Line(self)->SetUseWorldSpace(value); }

float Trail_GetTime(MonoObject* self) { return Trail(self)->GetTime(); }
void Trail_SetTime(MonoObject* self, float value) { Trail(self)->SetTime(value); }
float Trail_GetStartWidth(MonoObject* self) { return Trail(self)->GetStartWidth(); }
void Trail_SetStartWidth(MonoObject* self, float value) { Trail(self)->SetStartWidth(value); }
float Trail_GetEndWidth(MonoObject* self) { return Trail(self)->GetEndWidth(); }
void Trail_SetEndWidth(MonoObject* self, float value) { Trail(self)->SetEndWidth(value); }
bool Trail_GetAutodestruct(MonoObject* self) { return Trail(self)->GetAutodestruct(); }
void Trail_SetAutodestruct(MonoObject* self, bool value) { Trail(self)->SetAutodestruct(value); }

float Asset_GetWidth(MonoObject* self) { return Asset(self)->GetWidth(); }
void Asset_SetWidth(MonoObject* self, float value) { Asset(self)->SetWidth(value); }
float Asset_GetBottom(MonoObject* self) { return Asset(self)->GetBottom(); }
void Asset_SetBottom(MonoObject* self, float value) { Asset(self)->SetBottom(value); }
float Asset_GetHeight(MonoObject* self) { return Asset(self)->GetHeight(); }
void Asset_SetHeight(MonoObject* self, float value) { Asset(self)->SetHeight(value); }
// The three counts are taken from the containers on each call, so they follow the data without a
// stored copy. The index count is in single indices: two triangles give 6.
int Asset_GetImageCount(MonoObject* self) { return int(Asset(self)->GetImageTexCoords().size()); }
int Asset_GetVertexCount(MonoObject* self) { return int(Asset(self)->GetVertices().size()); }
int Asset_GetIndexCount(MonoObject* self) { return int(Asset(self)->GetIndices().size()); }
MonoObject* Asset_GetMaterial(MonoObject* self)
{
    // Works from the stored instance ID alone; the material is not resolved to a native pointer
    // here.
    return Scripting::ScriptingWrapperForInstanceID(Asset(self)->GetMaterial().GetInstanceID());
}
void Asset_SetMaterial(MonoObject* self, MonoObject* material)
{
    // The receiver is resolved before the argument, so a destroyed asset raises and nothing is
    // assigned.
    BillboardAsset* asset = Asset(self);
    asset->SetMaterial(PPtr<Velka::Material>(InstanceIDOf(material)));
}

// Gives the native mesh or raises. A null wrapper, a null cached pointer and an object that is not
// a Mesh (dynamic_cast then yields null) all end in the same exception, so both mesh builders can
// use the result untested.
Mesh* RequiredMesh(MonoObject* mesh)
{
    Mesh* native = mesh != nullptr ? dynamic_cast<Mesh*>(static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(mesh))) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(mesh);
    return native;
}

// Every position is the origin, so the triangles have no area as stored. The billboard's shape
// travels in UV set 0 and the three parameters in UV set 1; whatever draws the mesh has to expand
// it from those.
void Asset_MakeRenderMesh(MonoObject* self, MonoObject* meshWrapper, float a, float b, float c)
{
    // Both objects are resolved before any array is built or the mesh is touched, so a raise
    // leaves the mesh as it was.
    BillboardAsset* asset = Asset(self);
    Mesh* mesh = RequiredMesh(meshWrapper);
    const std::vector<Vector2f>& points = asset->GetVertices();
    // An asset without points gives n = 0: the arrays are empty and the vertex setters receive a
    // count of 0.
    const size_t n = points.size();
    const std::vector<Vector3f> positions(n, Vector3f(0, 0, 0));
    const std::vector<ColorRGBA32> colors(n, ColorRGBA32(0u));
    // Four floats per vertex, the same group repeated. With n = 2 and a, b, c = 5, 6, 7 the array
    // holds 5 6 7 0 5 6 7 0.
    std::vector<float> second(n * 4);
    for (size_t i = 0; i < n; ++i)
        second[i * 4] = a, second[i * 4 + 1] = b, second[i * 4 + 2] = c, second[i * 4 + 3] = 0.0f;
    // Vertices go in first, then the attributes with the same count n, and last the indices that
    // refer to them.
    mesh->SetVertices(positions.data(), n);
    mesh->SetColors(colors.data(), n);
    mesh->SetUv(0, points.data(), n);
    // The 4 is the number of floats per vertex and must agree with the stride used to fill the
    // array.
    mesh->SetUv(1, second.data(), 4, n);
    const std::vector<uint16_t>& indices = asset->GetIndices();
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
}

// Bakes the asset's width, height and bottom into real positions, unlike Asset_MakeRenderMesh. A
// later change of those values reaches the mesh only through another call.
void Asset_MakePreviewMesh(MonoObject* self, MonoObject* meshWrapper)
{
    BillboardAsset* asset = Asset(self);
    Mesh* mesh = RequiredMesh(meshWrapper);
    const std::vector<Vector2f>& points = asset->GetVertices();
    const size_t n = points.size();
    const float w = asset->GetWidth(), h = asset->GetHeight(), y0 = asset->GetBottom();
    std::vector<Vector3f> positions(n * 2), normals(n * 2);
    for (size_t i = 0; i < n; ++i)
    {
        // x is centred on 0.5 and y is measured up from the bottom. With w = 4, h = 6 and y0 = -1,
        // the point (1, 0.5) becomes (2, 2, 0). The chained assignment stores the same position in
        // both halves of the array.
        positions[i] = positions[i + n] = Vector3f((points[i].x - 0.5f) * w, points[i].y * h + y0, 0.0f);
        normals[i] = Vector3f(0, 0, 1);
        normals[i + n] = Vector3f(0, 0, -1);
    }
    // Both faces: the triangles as given, then each one reversed.
    const std::vector<uint16_t>& given = asset->GetIndices();
    // The loop reads the asset's list and grows only this copy, so its bound stays fixed and the
    // asset is unchanged.
    std::vector<uint16_t> indices(given);
    // Written as t + 2 because size() - 2 would wrap around for a short list. An incomplete last
    // triangle gets no reversed twin: with 7 indices, t takes only 0 and 3.
    for (size_t t = 0; t + 2 < given.size(); t += 3)
        indices.insert(indices.end(), {given[t + 2], given[t + 1], given[t]});
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
}

MonoObject* Billboard_GetBillboard(MonoObject* self)
{
    return Scripting::ScriptingWrapperForInstanceID(BillboardOf(self)->GetBillboard().GetInstanceID());
}
void Billboard_SetBillboard(MonoObject* self, MonoObject* asset)
{
    BillboardRenderer* renderer = BillboardOf(self);
    // A null asset is stored as ID 0, which leaves the renderer without a billboard.
    renderer->SetBillboard(PPtr<BillboardAsset>(InstanceIDOf(asset)));
}
} // namespace renderersbindings

// Each row pairs a full managed name with its function. The names are plain strings that the
// compiler can't compare with the managed classes, so renaming a method means changing both sides.
// The INTERNAL_CALL_ prefix in the first four rows is part of the name.
#define VELKA_RENDERERS_GRAPHICS_BINDINGS_LIST(X)                                                       \
    X("VelkaEngine.LineRenderer::INTERNAL_CALL_SetWidth", renderersbindings::Line_SetWidth)             \
    X("VelkaEngine.LineRenderer::INTERNAL_CALL_SetColors", renderersbindings::Line_SetColors)           \
    X("VelkaEngine.LineRenderer::INTERNAL_CALL_SetVertexCount", renderersbindings::Line_SetVertexCount) \
    X("VelkaEngine.LineRenderer::INTERNAL_CALL_SetPosition", renderersbindings::Line_SetPosition)       \
    X("VelkaEngine.LineRenderer::get_useWorldSpace", renderersbindings::Line_GetUseWorldSpace)          \
    X("VelkaEngine.LineRenderer::set_useWorldSpace", renderersbindings::Line_SetUseWorldSpace)          \
    X("VelkaEngine.TrailRenderer::get_time", renderersbindings::Trail_GetTime)                          \
    X("VelkaEngine.TrailRenderer::set_time", renderersbindings::Trail_SetTime)                          \
    X("VelkaEngine.TrailRenderer::get_startWidth", renderersbindings::Trail_GetStartWidth)              \
    X("VelkaEngine.TrailRenderer::set_startWidth", renderersbindings::Trail_SetStartWidth)              \
    X("VelkaEngine.TrailRenderer::get_endWidth", renderersbindings::Trail_GetEndWidth)                  \
    X("VelkaEngine.TrailRenderer::set_endWidth", renderersbindings::Trail_SetEndWidth)                  \
    X("VelkaEngine.TrailRenderer::get_autodestruct", renderersbindings::Trail_GetAutodestruct)          \
    X("VelkaEngine.TrailRenderer::set_autodestruct", renderersbindings::Trail_SetAutodestruct)
VELKA_INTERNAL_CALL_TABLE(kRenderersGraphicsBindings, VELKA_RENDERERS_GRAPHICS_BINDINGS_LIST)
#undef VELKA_RENDERERS_GRAPHICS_BINDINGS_LIST

#define VELKA_RENDERERS_BILLBOARD_BINDINGS_LIST(X)                                               \
    X("VelkaEngine.BillboardAsset::get_width", renderersbindings::Asset_GetWidth)                \
    X("VelkaEngine.BillboardAsset::set_width", renderersbindings::Asset_SetWidth)                \
    X("VelkaEngine.BillboardAsset::get_bottom", renderersbindings::Asset_GetBottom)              \
    X("VelkaEngine.BillboardAsset::set_bottom", renderersbindings::Asset_SetBottom)              \
    X("VelkaEngine.BillboardAsset::get_height", renderersbindings::Asset_GetHeight)              \
    X("VelkaEngine.BillboardAsset::set_height", renderersbindings::Asset_SetHeight)              \
    X("VelkaEngine.BillboardAsset::get_imageCount", renderersbindings::Asset_GetImageCount)      \
    X("VelkaEngine.BillboardAsset::get_vertexCount", renderersbindings::Asset_GetVertexCount)    \
    X("VelkaEngine.BillboardAsset::get_indexCount", renderersbindings::Asset_GetIndexCount)      \
    X("VelkaEngine.BillboardAsset::get_material", renderersbindings::Asset_GetMaterial)          \
    X("VelkaEngine.BillboardAsset::set_material", renderersbindings::Asset_SetMaterial)          \
    X("VelkaEngine.BillboardAsset::MakeRenderMesh", renderersbindings::Asset_MakeRenderMesh)     \
    X("VelkaEngine.BillboardAsset::MakePreviewMesh", renderersbindings::Asset_MakePreviewMesh)   \
    X("VelkaEngine.BillboardRenderer::get_billboard", renderersbindings::Billboard_GetBillboard) \
    X("VelkaEngine.BillboardRenderer::set_billboard", renderersbindings::Billboard_SetBillboard)
VELKA_INTERNAL_CALL_TABLE(kRenderersBillboardBindings, VELKA_RENDERERS_BILLBOARD_BINDINGS_LIST)
#undef VELKA_RENDERERS_BILLBOARD_BINDINGS_LIST
