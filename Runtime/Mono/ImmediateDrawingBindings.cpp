/*
 * Implements the managed calls for material property blocks, immediate-mode GL and direct Graphics
 * drawing. Most functions unpack managed arguments and pass them on to the current graphics
 * device, DrawUtil or the renderer list. Immediate drawing depends on earlier calls: SetPass
 * supplies the vertex channels that Begin and the DrawMeshNow calls use, and PushMatrix must come
 * before its PopMatrix. Property blocks are native objects held through a pointer inside the
 * managed object, and GetScriptMaterialPropertyBlock is how the one-frame mesh draws get at them.
 * The list at the end ties managed names to functions.
 */
#include "Runtime/Mono/ImmediateDrawingBindings.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/MatrixStack.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/ShaderBindings.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTargetClear.h"
#include "Runtime/Textures/RenderTargetSetup.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace propertyblockbindings
{
// The block scripts hold: the first field of the managed object points at
// the block part, so readers see a plain MaterialPropertyBlock.
struct ScriptBlock : MaterialPropertyBlock
{
    // The label matches the one used to allocate the block in InitBlock and to free it in
    // DestroyBlock; the three have to be changed together.
    ScriptBlock() : MaterialPropertyBlock(kMemRenderer) {}
    // Starts at 1 for the managed object itself, the reference that DestroyBlock gives up.
    std::atomic<int> references{1};
};

// Returns a reference to the pointer slot, so the same function serves for reading, setting and
// clearing it. self is not tested, so callers must rule out null first.
ScriptBlock*& Field(MonoObject* self)
{
    // The object's first field, right after the object header.
    return *reinterpret_cast<ScriptBlock**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}
// Raising skips destructors: callers hold nothing with one on their frame.
ScriptBlock* Block(MonoObject* self)
{
    // Two cases raise here: a null managed object, and one whose block is gone because
    // DestroyBlock cleared the field. Callers can use the result without a test of their own.
    ScriptBlock* block = self != nullptr ? Field(self) : nullptr;
    if (block == nullptr)
        Scripting::RaiseNullException("GetRef");
    return block;
}
// Wraps an ID that is already a property index; no string is looked up, so the caller must pass an
// ID of the same name table.
Corvex::FastPropertyName NameOfID(int id)
{
    Corvex::FastPropertyName name;
    name.index = id;
    return name;
}
// Goes from wrapper to instance ID to native object. A null wrapper, an ID that finds no object
// and an object of another class all give null, so callers have one case to handle.
Texture* TextureOf(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(Texture)) ? static_cast<Texture*>(object) : nullptr;
}

// Overwrites the field without releasing what it held, so it belongs in the construction of the
// managed object and runs once for it.
void InitBlock(MonoObject* self) { Field(self) = VELKA_NEW(ScriptBlock, kMemRenderer)(); }
// Drops the managed object's reference; the last one frees the block.
void DestroyBlock(MonoObject* self)
{
    // A second call, or a call on an object whose block was never made, finds null and does
    // nothing. The field is cleared before the count drops, so this object cannot reach a block
    // that has been freed.
    ScriptBlock* block = Field(self);
    if (block == nullptr)
        return;
    Field(self) = nullptr;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes writes by other holders visible before the block is deleted.
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELKA_DELETE(block, kMemRenderer);
}
bool GetIsEmpty(MonoObject* self) { return Block(self)->IsEmpty(); }
void SetFloat(MonoObject* self, int name, float value) { Block(self)->ReplacePropertyFloat(NameOfID(name), value); }
// The struct arrives by address from managed code and is dereferenced without a test, as in the
// other setters that take a pointer.
void SetVector(MonoObject* self, int name, const Vector4f* value) { Block(self)->ReplacePropertyVector(NameOfID(name), *value); }
void SetColor(MonoObject* self, int name, const ColorRGBAf* value) { Block(self)->ReplacePropertyColor(NameOfID(name), *value); }
void SetMatrix(MonoObject* self, int name, const Matrix4x4f* value) { Block(self)->ReplacePropertyMatrix(NameOfID(name), *value); }
void SetTexture(MonoObject* self, int name, MonoObject* texture)
{
    // The block is fetched first, so a null block raises even when the texture is invalid too. An
    // invalid texture only logs an error and leaves the block's earlier value in place.
    ScriptBlock* block = Block(self);
    Texture* native = TextureOf(texture);
    if (native == nullptr)
    {
        ErrorString("Invalid argument for SetTexture()");
        return;
    }
    // The block receives the dimension and the texture ID, not the Texture pointer, which is why
    // GetTexture has to look the texture up again.
    block->ReplacePropertyTexture(NameOfID(name), native->GetDimension(), native->GetTextureID());
}
// The first two numbers multiply to the count of floats read from the pointer: 1 x 1 for a float,
// 1 x 4 for a vector, 4 x 4 for a matrix. The last is 1 in all three.
void AddFloat(MonoObject* self, int name, float value) { Block(self)->AddProperty(NameOfID(name), &value, 1, 1, 1); }
void AddVector(MonoObject* self, int name, const Vector4f* value)
{
    // Reads the vector as four consecutive floats, so it relies on Vector4f holding its components
    // side by side.
    Block(self)->AddProperty(NameOfID(name), reinterpret_cast<const float*>(value), 1, 4, 1);
}
void AddColor(MonoObject* self, int name, const ColorRGBAf* value) { Block(self)->AddPropertyColor(NameOfID(name), *value); }
void AddMatrix(MonoObject* self, int name, const Matrix4x4f* value) { Block(self)->AddProperty(NameOfID(name), value->GetPtr(), 4, 4, 1); }
// Handles a null block and an invalid texture as SetTexture does, but adds a property where that
// one replaces it.
void AddTexture(MonoObject* self, int name, MonoObject* texture)
{
    ScriptBlock* block = Block(self);
    Texture* native = TextureOf(texture);
    if (native == nullptr)
    {
        ErrorString("Invalid argument for AddTexture()");
        return;
    }
    block->AddPropertyTexture(NameOfID(name), native->GetDimension(), native->GetTextureID());
}
// Nothing set: 0, the zero vector, the identity.
float GetFloat(MonoObject* self, int name)
{
    // The pointer leads into the block's own storage, so the value is copied out before returning
    // and no address inside the block reaches managed code.
    const float* value = Block(self)->FindFloat(NameOfID(name));
    return value != nullptr ? *value : 0.0f;
}
Vector4f GetVector(MonoObject* self, int name)
{
    const Vector4f* value = Block(self)->FindVector(NameOfID(name));
    return value != nullptr ? *value : Vector4f(0, 0, 0, 0);
}
Matrix4x4f GetMatrix(MonoObject* self, int name)
{
    const Matrix4x4f* value = Block(self)->FindMatrix(NameOfID(name));
    return value != nullptr ? *value : Matrix4x4f::identity;
}
MonoObject* GetTexture(MonoObject* self, int name)
{
    // A name without a texture and an ID that no longer finds one both return null to the script,
    // so a stored texture may vanish between setting and reading.
    const TextureID id = Block(self)->FindTexture(NameOfID(name));
    Texture* texture = id != TextureID() ? Texture::FindTextureByID(id) : nullptr;
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
void Clear(MonoObject* self) { Block(self)->Clear(); }
} // namespace propertyblockbindings

namespace glbindings
{
// One stack for the whole process, made on first use. It moves together with the view and
// projection stacks, so code that pushes on one of them must push on all three.
MatrixStack& WorldStack()
{
    static MatrixStack s_Stack;
    return s_Stack;
}
MatrixStack& ViewStack()
{
    static MatrixStack s_Stack;
    return s_Stack;
}
MatrixStack& ProjectionStack()
{
    static MatrixStack s_Stack;
    return s_Stack;
}

void Vertex3(float x, float y, float z) { GetGfxDevice().ImmediateVertex(x, y, z); }
void Vertex(const Vector3f* v) { GetGfxDevice().ImmediateVertex(v->x, v->y, v->z); }
void Color(const ColorRGBAf* c) { GetGfxDevice().ImmediateColor(c->r, c->g, c->b, c->a); }
void TexCoord(const Vector3f* v) { GetGfxDevice().ImmediateTexCoordAll(v->x, v->y, v->z); }
// The missing third coordinate is sent as 0, which makes this equal to TexCoord3(x, y, 0).
void TexCoord2(float x, float y) { GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f); }
void TexCoord3(float x, float y, float z) { GetGfxDevice().ImmediateTexCoordAll(x, y, z); }
// Sets the coordinate of the given unit only, while the TexCoord functions go through the call for
// all units. The unit number is passed on unchecked.
void MultiTexCoord2(int unit, float x, float y) { GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f); }
void MultiTexCoord3(int unit, float x, float y, float z) { GetGfxDevice().ImmediateTexCoord(unit, x, y, z); }
void MultiTexCoord(int unit, const Vector3f* v) { GetGfxDevice().ImmediateTexCoord(unit, v->x, v->y, v->z); }
// Scripts' mode numbers: lines 1, triangles 4, a strip 5, quads 7.
void Begin(int mode)
{
    // Left unset on purpose of the switch: the default case raises and does not return, so
    // ImmediateBegin is reached only with one of the four known types. Mode 7, for example, gives
    // quads, while 2 raises.
    GfxPrimitiveType type;
    switch (mode)
    {
    case 1: type = kPrimitiveLines; break;
    case 4: type = kPrimitiveTriangles; break;
    case 5: type = kPrimitiveTriangleStrip; break;
    case 7: type = kPrimitiveQuads; break;
    default: Scripting::RaiseMonoException("Invalid mode for GL.Begin");
    }
    // The channels come from the most recent SetPass, so a script has to set its material pass
    // before it calls Begin.
    GetGfxDevice().ImmediateBegin(type, Shader::GetSetPassChannels());
}
void End() { GetGfxDevice().ImmediateEnd(); }
void LoadOrtho() { LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, GetGfxDevice()); }
void LoadPixelMatrixOfCamera()
{
    // Without a render manager or a current camera the call does nothing, and the matrices stay as
    // they were.
    RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera != nullptr)
        LoadPixelMatrix(camera->GetScreenViewportRect(), GetGfxDevice(), true, false);
}
void LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    // Turns edges into origin and size: left 0, right 640, bottom 0, top 480 gives (0, 0, 640,
    // 480). Swapped edges are kept as a negative size: bottom 480 and top 0 give y 480 and height
    // -480.
    LoadPixelMatrix(Rectf(left, bottom, right - left, top - bottom), GetGfxDevice(), true, false);
}
void Viewport(const Rectf* rect) { SetGLViewport(GetGfxDevice(), *rect); }
void LoadProjectionMatrix(const Matrix4x4f* matrix) { GetGfxDevice().SetProjectionMatrix(*matrix); }
// Replaces the view matrix alone; this function issues no call for the world or projection matrix.
void LoadIdentity() { GetGfxDevice().SetViewMatrix(Matrix4x4f::identity); }
// Reads the combined world and view matrix, while SetModelview hands its argument to the view
// matrix. The two work on different device state, so do not treat them as a plain getter and
// setter pair.
void GetModelview(Matrix4x4f* out) { *out = GetGfxDevice().GetWorldViewMatrix(); }
void SetModelview(const Matrix4x4f* matrix) { GetGfxDevice().SetViewMatrix(*matrix); }
// Despite the name, the given matrix is set as the world matrix; no product with the current one
// is formed here.
void MultMatrix(const Matrix4x4f* matrix) { GetGfxDevice().SetWorldMatrix(*matrix); }
void PushMatrix()
{
    // Saves view, world and projection in one step. The stacks are shared by all callers, so a
    // push without its pop also shifts what later callers get back.
    GfxDevice& device = GetGfxDevice();
    ViewStack().Push(device.GetViewMatrix());
    WorldStack().Push(device.GetWorldMatrix());
    ProjectionStack().Push(device.GetProjectionMatrix());
}
void PopMatrix()
{
    // The three stacks are popped together to keep their depths equal, and the matrices sent to
    // the device are those GetMatrix gives after the pops.
    GfxDevice& device = GetGfxDevice();
    WorldStack().Pop();
    ViewStack().Pop();
    ProjectionStack().Pop();
    device.SetViewMatrix(ViewStack().GetMatrix());
    device.SetWorldMatrix(WorldStack().GetMatrix());
    device.SetProjectionMatrix(ProjectionStack().GetMatrix());
}
Matrix4x4f GetGPUProjectionMatrix(const Matrix4x4f* projection, bool renderIntoTexture)
{
    // Works on a copy because the device call changes the matrix in place, and the caller's
    // projection must stay as it was.
    Matrix4x4f matrix = *projection;
    const bool openGLClipSpace = gGraphicsCaps.usesOpenGLTextureCoords;
    // With OpenGL texture coordinates the last argument is always false: renderIntoTexture true
    // gives (true, false) there and (false, true) on other devices.
    GetGfxDevice().CalculateDeviceProjectionMatrix(matrix, openGLClipSpace, openGLClipSpace ? false : renderIntoTexture);
    return matrix;
}
bool GetWireframe() { return GetGfxDevice().GetWireframe(); }
void SetWireframe(bool value) { GetGfxDevice().SetWireframe(value); }
bool GetSRGBWrite() { return GetGfxDevice().GetSRGBWrite(); }
void SetSRGBWrite(bool value) { GetGfxDevice().SetSRGBWrite(value); }
bool GetInvertCulling() { return GetGfxDevice().GetUserBackfaceMode(); }
// Also registered as SetRevertBackfacing, so a change here affects both managed names.
void SetInvertCulling(bool value) { GetGfxDevice().SetUserBackfaceMode(value); }
// Colour is flag 1, depth and stencil 2 and 4.
void Clear(bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth)
{
    // Depth and stencil are cleared together, so clearDepth contributes 2 + 4 = 6: colour alone
    // gives 1, depth alone 6, both 7, neither 0. The colour is dereferenced even when clearColor
    // is false, so its pointer must be valid in each case.
    const uint32_t flags = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    ClearRenderTarget(flags, *color, depth, 0, GetDefaultPassContext());
}
void InvalidateState()
{
    // Carries the matrices across the invalidation on the same stacks that scripts use. The push
    // and pop are balanced, so a script may call this between its own PushMatrix and PopMatrix.
    PushMatrix();
    GetGfxDevice().InvalidateState();
    PopMatrix();
}
void IssuePluginEvent(int eventID) { GetGfxDevice().IssuePluginEventToAllPlugins(eventID); }
// A null callback would be called at address 0.
void IssuePluginEventInternal(intptr_t callback, int eventID)
{
    if (callback == 0)
    {
        ErrorString("GL.IssuePluginEvent: the callback is null");
        return;
    }
    // The address comes from managed code as an integer. Beyond the null test nothing checks it,
    // so it must be a function with the signature of GfxRenderEventFunc that stays loaded until
    // the device has called it.
    GetGfxDevice().IssuePluginEvent(reinterpret_cast<GfxRenderEventFunc>(callback), eventID);
}
// Does nothing, but stays registered so that the managed method has a native function to bind to.
void RenderTargetBarrier() {}
} // namespace glbindings

// A named namespace: the unity build joins this file with the other bindings.
namespace graphicsbindings
{
// The general form of TextureOf: null for a null wrapper, for an ID without an object and for an
// object not derived from T. It never raises, so callers decide whether a missing object is an
// error.
template<class T>
T* ObjectOrNone(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

// The one-frame draw records scripts pass, read by layout.
struct DrawMeshTRArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Vector3f position;
    Quaternionf rotation;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t reflectionProbeAnchorInstanceID;
};
// The same record with a ready matrix in place of position and rotation. Order and size of the
// fields must match the managed struct, flags being 32-bit integers here, since nothing converts
// the data between the two sides.
struct DrawMeshMatrixArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t reflectionProbeAnchorInstanceID;
};

// Common end of both DrawMesh calls. It registers an intermediate renderer instead of drawing, so
// the mesh appears when the cameras render and not at the time of the call.
void AddOneFrameMesh(const Matrix4x4f& matrix, int layer, int subMesh, int castShadows, int receiveShadows, int anchor,
                     MonoObject* properties, MonoObject* material, MonoObject* mesh, MonoObject* camera)
{
    // A missing material becomes instance ID 0, a null reference, and a missing mesh or camera is
    // passed on as null; this function raises for none of them.
    Velka::Material* nativeMaterial = ObjectOrNone<Velka::Material>(material);
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
        matrix, ObjectOrNone<Mesh>(mesh), PPtr<Velka::Material>(nativeMaterial != nullptr ? nativeMaterial->GetInstanceID() : 0), layer,
        ShadowCastingMode(castShadows), receiveShadows != 0, subMesh, ObjectOrNone<Camera>(camera));
    // No renderer was made, so there is nothing to give an anchor or properties to.
    if (renderer == nullptr)
        return;
    // The anchor is an instance ID and 0 means none, in which case the renderer keeps its own
    // probe settings.
    if (anchor != 0)
    {
        renderer->SetReflectionProbeUsage(3);
        renderer->SetProbeAnchor(PPtr<Transform>(anchor));
    }
    // A null wrapper and a wrapper whose block was destroyed both yield null and leave the
    // renderer without custom properties. Otherwise the renderer is given the script's own block
    // and no copy is made here.
    if (const MaterialPropertyBlock* block = GetScriptMaterialPropertyBlock(properties))
        renderer->SetCustomPropertiesShared(block);
}
void DrawMeshTR(const DrawMeshTRArguments* arguments, MonoObject* properties, MonoObject* material, MonoObject* mesh, MonoObject* camera)
{
    Matrix4x4f matrix;
    // Combines translation and rotation only; a scaled mesh has to come through DrawMeshMatrix.
    matrix.SetTR(arguments->position, arguments->rotation);
    AddOneFrameMesh(matrix, arguments->layer, arguments->subMeshIndex, arguments->castShadows, arguments->receiveShadows,
                    arguments->reflectionProbeAnchorInstanceID, properties, material, mesh, camera);
}
void DrawMeshMatrix(const DrawMeshMatrixArguments* arguments, MonoObject* properties, MonoObject* material, MonoObject* mesh,
                    MonoObject* camera)
{
    AddOneFrameMesh(arguments->matrix, arguments->layer, arguments->subMeshIndex, arguments->castShadows, arguments->receiveShadows,
                    arguments->reflectionProbeAnchorInstanceID, properties, material, mesh, camera);
}
// Drawn now with the pass SetPass set up.
Mesh* MeshToDrawNow(MonoObject* mesh)
{
    // Unlike the one-frame draws, an immediate draw treats a missing mesh as an error and raises,
    // so the callers dereference the result directly.
    Mesh* native = ObjectOrNone<Mesh>(mesh);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(mesh);
    return native;
}
void DrawMeshNow1(MonoObject* mesh, const Vector3f* position, const Quaternionf* rotation, int subMesh)
{
    Mesh* native = MeshToDrawNow(mesh);
    // The mesh is resolved first, so a missing mesh raises even when no pass is set. Null channels
    // mean that no usable pass is set: the call logs an error and draws nothing.
    const ChannelAssigns* channels = Shader::GetSetPassChannels();
    if (channels == nullptr)
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return;
    }
    DrawUtil::DrawMesh(*channels, native->GetDrawInterface(), *position, *rotation, subMesh);
}
void DrawMeshNow2(MonoObject* mesh, const Matrix4x4f* matrix, int subMesh)
{
    Mesh* native = MeshToDrawNow(mesh);
    // Same order and same failure as in DrawMeshNow1; only the form of the placement differs.
    const ChannelAssigns* channels = Shader::GetSetPassChannels();
    if (channels == nullptr)
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return;
    }
    DrawUtil::DrawMesh(*channels, native->GetDrawInterface(), *matrix, subMesh);
}
void DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    // The script's number is cast directly, without the mapping that Begin does, so here it has to
    // be a GfxPrimitiveType value already.
    DrawUtil::DrawProcedural(GfxPrimitiveType(topology), vertexCount, instanceCount);
}
void DrawProceduralIndirect(int topology, MonoObject* buffer, int offset)
{
    // Handle 0 covers the buffers that cannot be used and ends in a log message, whereas
    // SetRandomWriteTargetBuffer raises for the same case.
    const uint32_t handle = ScriptComputeBufferHandle(buffer);
    if (handle == 0)
    {
        ErrorString("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    // The offset is converted to unsigned, so it must not be negative: -4 would arrive as
    // 4294967292.
    DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(topology), handle, uint32_t(offset));
}
void SetNullRT() { RenderTexture::SetActive(nullptr, 0, -1, 0); }
void GetActiveColorBuffer(ScriptingRenderBuffer* out)
{
    // The result pairs two sources: the instance ID of the active render texture, 0 when there is
    // none, and the surface the device reports for colour target 0. With no active texture the
    // surface is still filled in.
    RenderTexture* active = RenderTexture::GetActive();
    RenderSurfaceHandle surface;
    GetGfxDevice().GetActiveRenderColorSurface(&surface, 0);
    *out = {active != nullptr ? active->GetInstanceID() : 0, surface.object};
}
void GetActiveDepthBuffer(ScriptingRenderBuffer* out)
{
    RenderTexture* active = RenderTexture::GetActive();
    RenderSurfaceHandle surface;
    GetGfxDevice().GetActiveRenderDepthSurface(&surface);
    *out = {active != nullptr ? active->GetInstanceID() : 0, surface.object};
}
void ClearRandomWriteTargets() { GetGfxDevice().ClearRandomWriteTargets(); }
void SetRandomWriteTargetRT(int index, MonoObject* texture)
{
    RenderTexture* native = ObjectOrNone<RenderTexture>(texture);
    // A null or unsuitable texture is sent as an empty texture ID and not reported, so a script
    // can pass null here.
    GetGfxDevice().SetRandomWriteTargetTexture(index, native != nullptr ? native->GetTextureID() : TextureID());
}
void SetRandomWriteTargetBuffer(int index, MonoObject* buffer)
{
    const uint32_t handle = ScriptComputeBufferHandle(buffer);
    // Raises instead of sending an empty handle, so a null buffer is an error while a null texture
    // above is not.
    if (handle == 0)
        Scripting::RaiseNullException("GetRef");
    GetGfxDevice().SetRandomWriteTargetBuffer(index, handle);
}
// Only a surface its render texture still owns (or the back buffer) answers.
int GetLoadAction(ScriptingRenderBuffer* buffer)
{
    // A script may keep a buffer longer than its texture, so the surface is validated before its
    // object is read. An invalid one answers 0, which the script cannot tell from a stored action
    // of 0.
    const RenderSurfaceHandle surface = ValidatedRenderBufferSurface(*buffer);
    return surface.IsValid() ? surface.object->loadAction : 0;
}
int GetStoreAction(ScriptingRenderBuffer* buffer)
{
    const RenderSurfaceHandle surface = ValidatedRenderBufferSurface(*buffer);
    return surface.IsValid() ? surface.object->storeAction : 0;
}
} // namespace graphicsbindings

// Returns null and does not raise for a null wrapper or a destroyed block. The reference count is
// left alone, so the pointer holds only while something else keeps the block alive.
MaterialPropertyBlock* GetScriptMaterialPropertyBlock(MonoObject* block)
{
    return block != nullptr ? propertyblockbindings::Field(block) : nullptr;
}

// One line ties a managed method to its function. The string must match the managed declaration
// exactly, and the function's parameters must match what managed code passes, because the compiler
// cannot check either against the managed side.
#define VELKA_IMMEDIATE_DRAWING_GRAPHICS_BINDINGS_LIST(X)                                                        \
    X("VelkaEngine.MaterialPropertyBlock::InitBlock", propertyblockbindings::InitBlock)                          \
    X("VelkaEngine.MaterialPropertyBlock::DestroyBlock", propertyblockbindings::DestroyBlock)                    \
    X("VelkaEngine.MaterialPropertyBlock::get_isEmpty", propertyblockbindings::GetIsEmpty)                       \
    X("VelkaEngine.MaterialPropertyBlock::SetFloat", propertyblockbindings::SetFloat)                            \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_SetVector", propertyblockbindings::SetVector)            \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_SetColor", propertyblockbindings::SetColor)              \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_SetMatrix", propertyblockbindings::SetMatrix)            \
    X("VelkaEngine.MaterialPropertyBlock::SetTexture", propertyblockbindings::SetTexture)                        \
    X("VelkaEngine.MaterialPropertyBlock::AddFloat", propertyblockbindings::AddFloat)                            \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_AddVector", propertyblockbindings::AddVector)            \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_AddColor", propertyblockbindings::AddColor)              \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_AddMatrix", propertyblockbindings::AddMatrix)            \
    X("VelkaEngine.MaterialPropertyBlock::AddTexture", propertyblockbindings::AddTexture)                        \
    X("VelkaEngine.MaterialPropertyBlock::GetFloat", propertyblockbindings::GetFloat)                            \
    X("VelkaEngine.MaterialPropertyBlock::GetVector", propertyblockbindings::GetVector)                          \
    X("VelkaEngine.MaterialPropertyBlock::GetMatrix", propertyblockbindings::GetMatrix)                          \
    X("VelkaEngine.MaterialPropertyBlock::GetTexture", propertyblockbindings::GetTexture)                        \
    X("VelkaEngine.MaterialPropertyBlock::Clear", propertyblockbindings::Clear)                                  \
    X("VelkaEngine.GL::Vertex3", glbindings::Vertex3)                                                            \
    X("VelkaEngine.GL::INTERNAL_CALL_Vertex", glbindings::Vertex)                                                \
    X("VelkaEngine.GL::INTERNAL_CALL_Color", glbindings::Color)                                                  \
    X("VelkaEngine.GL::INTERNAL_CALL_TexCoord", glbindings::TexCoord)                                            \
    X("VelkaEngine.GL::TexCoord2", glbindings::TexCoord2)                                                        \
    X("VelkaEngine.GL::TexCoord3", glbindings::TexCoord3)                                                        \
    X("VelkaEngine.GL::MultiTexCoord2", glbindings::MultiTexCoord2)                                              \
    X("VelkaEngine.GL::MultiTexCoord3", glbindings::MultiTexCoord3)                                              \
    X("VelkaEngine.GL::INTERNAL_CALL_MultiTexCoord", glbindings::MultiTexCoord)                                  \
    X("VelkaEngine.GL::Begin", glbindings::Begin)                                                                \
    X("VelkaEngine.GL::End", glbindings::End)                                                                    \
    X("VelkaEngine.GL::LoadOrtho", glbindings::LoadOrtho)                                                        \
    X("VelkaEngine.GL::LoadPixelMatrix", glbindings::LoadPixelMatrixOfCamera)                                    \
    X("VelkaEngine.GL::LoadPixelMatrixArgs", glbindings::LoadPixelMatrixArgs)                                    \
    X("VelkaEngine.GL::INTERNAL_CALL_Viewport", glbindings::Viewport)                                            \
    X("VelkaEngine.GL::INTERNAL_CALL_LoadProjectionMatrix", glbindings::LoadProjectionMatrix)                    \
    X("VelkaEngine.GL::LoadIdentity", glbindings::LoadIdentity)                                                  \
    X("VelkaEngine.GL::INTERNAL_get_modelview", glbindings::GetModelview)                                        \
    X("VelkaEngine.GL::INTERNAL_set_modelview", glbindings::SetModelview)                                        \
    X("VelkaEngine.GL::INTERNAL_CALL_MultMatrix", glbindings::MultMatrix)                                        \
    X("VelkaEngine.GL::PushMatrix", glbindings::PushMatrix)                                                      \
    X("VelkaEngine.GL::PopMatrix", glbindings::PopMatrix)                                                        \
    X("VelkaEngine.GL::INTERNAL_CALL_GetGPUProjectionMatrix", glbindings::GetGPUProjectionMatrix)                \
    X("VelkaEngine.GL::get_wireframe", glbindings::GetWireframe)                                                 \
    X("VelkaEngine.GL::set_wireframe", glbindings::SetWireframe)                                                 \
    X("VelkaEngine.GL::get_sRGBWrite", glbindings::GetSRGBWrite)                                                 \
    X("VelkaEngine.GL::set_sRGBWrite", glbindings::SetSRGBWrite)                                                 \
    X("VelkaEngine.GL::get_invertCulling", glbindings::GetInvertCulling)                                         \
    X("VelkaEngine.GL::set_invertCulling", glbindings::SetInvertCulling)                                         \
    X("VelkaEngine.GL::SetRevertBackfacing", glbindings::SetInvertCulling)                                       \
    X("VelkaEngine.GL::INTERNAL_CALL_Internal_Clear", glbindings::Clear)                                         \
    X("VelkaEngine.GL::InvalidateState", glbindings::InvalidateState)                                            \
    X("VelkaEngine.GL::IssuePluginEvent", glbindings::IssuePluginEvent)                                          \
    X("VelkaEngine.GL::IssuePluginEventInternal", glbindings::IssuePluginEventInternal)                          \
    X("VelkaEngine.GL::RenderTargetBarrier", glbindings::RenderTargetBarrier)                                    \
    X("VelkaEngine.Graphics::Internal_DrawMeshTR", graphicsbindings::DrawMeshTR)                                 \
    X("VelkaEngine.Graphics::Internal_DrawMeshMatrix", graphicsbindings::DrawMeshMatrix)                         \
    X("VelkaEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow1", graphicsbindings::DrawMeshNow1)               \
    X("VelkaEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow2", graphicsbindings::DrawMeshNow2)               \
    X("VelkaEngine.Graphics::DrawProcedural", graphicsbindings::DrawProcedural)                                  \
    X("VelkaEngine.Graphics::DrawProceduralIndirect", graphicsbindings::DrawProceduralIndirect)                  \
    X("VelkaEngine.Graphics::Internal_SetNullRT", graphicsbindings::SetNullRT)                                   \
    X("VelkaEngine.Graphics::GetActiveColorBuffer", graphicsbindings::GetActiveColorBuffer)                      \
    X("VelkaEngine.Graphics::GetActiveDepthBuffer", graphicsbindings::GetActiveDepthBuffer)                      \
    X("VelkaEngine.Graphics::ClearRandomWriteTargets", graphicsbindings::ClearRandomWriteTargets)                \
    X("VelkaEngine.Graphics::Internal_SetRandomWriteTargetRT", graphicsbindings::SetRandomWriteTargetRT)         \
    X("VelkaEngine.Graphics::Internal_SetRandomWriteTargetBuffer", graphicsbindings::SetRandomWriteTargetBuffer) \
    X("VelkaEngine.RenderBufferHelper::GetLoadAction", graphicsbindings::GetLoadAction)                          \
    X("VelkaEngine.RenderBufferHelper::GetStoreAction", graphicsbindings::GetStoreAction)
// Expands the list into the table that is registered with the runtime; a function left out of the
// list has no managed name, even though it compiles.
VELKA_INTERNAL_CALL_TABLE(kImmediateDrawingGraphicsBindings, VELKA_IMMEDIATE_DRAWING_GRAPHICS_BINDINGS_LIST)
#undef VELKA_IMMEDIATE_DRAWING_GRAPHICS_BINDINGS_LIST
