/*
 * Implements the native half of managed command buffers, of the Graphics blits and of a camera's
 * per-event buffer lists, and binds them to managed names in three tables. A managed buffer
 * carries one native pointer in a field: InitBuffer fills it, ReleaseBuffer gives up the reference
 * and clears it, and the calls in between fetch it through GetCommandBufferOrRaise. Recording
 * calls append to the native buffer, turning managed objects into native pointers or instance IDs
 * on the way. The commands run in Graphics_ExecuteCommandBuffer or at a camera event the buffer
 * was added to. The event entries check their arguments before they touch a list.
 */
#include "Runtime/Mono/CommandBufferBindings.h"

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ImmediateDrawingBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingPointerField.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/ShaderBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace commandbufferbindings
{
// The managed buffer's native pointer field, found by name on its class.
RenderingCommandBuffer*& PointerField(MonoObject* self) { return ScriptingPointerField<RenderingCommandBuffer>(self); }

// An engine object argument that may be null or gone: null then.
template<class T>
T* NativeOrNull(MonoObject* wrapper, int classID)
{
    // A null wrapper has no instance ID to read, so it is answered before the lookup.
    if (wrapper == nullptr)
        return nullptr;
    // The lookup goes through the instance ID and not through a pointer kept in the wrapper, so an
    // object that is gone comes back as null. The class test must come before the cast: a live
    // object of another class also gives null, never a pointer of the wrong type.
    Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    return object != nullptr && object->IsDerivedFrom(classID) ? static_cast<T*>(object) : nullptr;
}

// Gives 0 for a null wrapper. The ID is passed on without a lookup, so unlike NativeOrNull this
// does not tell whether the object still exists.
int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

// VelkaEngine.Rendering.CommandBuffer
void CommandBuffer_InitBuffer(MonoObject* self)
{
    // Must come first, since the next line writes into a field of this object.
    Scripting::RaiseIfNull(self);
    // The field now holds the reference that CommandBuffer_ReleaseBuffer gives back.
    PointerField(self) = VELKA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
}
// Can be called twice: the second call finds the field null and releases nothing.
void CommandBuffer_ReleaseBuffer(MonoObject* self)
{
    // Taken by reference, so that setting it to null below clears the managed object's field and
    // not a local copy. From then on GetCommandBufferOrRaise raises for this object.
    RenderingCommandBuffer*& pointer = PointerField(self);
    // Releasing gives up this object's reference only; wrappers made by GetCommandBuffersForScript
    // hold their own.
    if (pointer != nullptr)
        pointer->Release();
    pointer = nullptr;
}
// A released buffer raises here too, so even its name can't be read after ReleaseBuffer.
MonoString* CommandBuffer_GetName(MonoObject* self)
{
    return scripting_string_from_engine_string(GetCommandBufferOrRaise(self)->GetName());
}
void CommandBuffer_SetName(MonoObject* self, ICallString name) { GetCommandBufferOrRaise(self)->SetName(name.AsUTF8()); }
int CommandBuffer_GetSizeInBytes(MonoObject* self) { return int(GetCommandBufferOrRaise(self)->GetSizeInBytes()); }
// Clears in place: the field keeps its native buffer, and an event list that holds the same buffer
// holds the cleared one.
void CommandBuffer_Clear(MonoObject* self) { GetCommandBufferOrRaise(self)->Clear(); }

// A mesh or material that is null, gone or of another class is recorded as null; it is up to
// AddDrawMesh what becomes of it.
void CommandBuffer_DrawMesh(MonoObject* self, MonoObject* mesh, const Matrix4x4f* matrix, MonoObject* material, int subMesh, int pass,
                            MonoObject* properties)
{
    // Fetched before the other arguments are resolved, so a released buffer raises before any of
    // them is looked at.
    RenderingCommandBuffer* buffer = GetCommandBufferOrRaise(self);
    buffer->AddDrawMesh(*matrix, NativeOrNull<Mesh>(mesh, CLASS_ID(Mesh)), NativeOrNull<Velka::Material>(material, CLASS_ID(Material)),
                        subMesh, pass, GetScriptMaterialPropertyBlock(properties));
}
// Takes no matrix and no property block, unlike the mesh and procedural draws.
void CommandBuffer_DrawRenderer(MonoObject* self, MonoObject* renderer, MonoObject* material, int subMesh, int pass)
{
    RenderingCommandBuffer* buffer = GetCommandBufferOrRaise(self);
    buffer->AddDrawRenderer(NativeOrNull<Renderer>(renderer, CLASS_ID(Renderer)),
                            NativeOrNull<Velka::Material>(material, CLASS_ID(Material)), subMesh, pass);
}
void CommandBuffer_DrawProcedural(MonoObject* self, const Matrix4x4f* matrix, MonoObject* material, int pass, int topology, int vertexCount,
                                  int instanceCount, MonoObject* properties)
{
    RenderingCommandBuffer* buffer = GetCommandBufferOrRaise(self);
    // The topology arrives as a plain int and is cast without a range check here, so the managed
    // enum's values have to agree with GfxPrimitiveType.
    buffer->AddDrawProcedural(*matrix, NativeOrNull<Velka::Material>(material, CLASS_ID(Material)), pass, GfxPrimitiveType(topology),
                              vertexCount, instanceCount, GetScriptMaterialPropertyBlock(properties));
}
// The buffer is checked before the command buffer.
void CommandBuffer_DrawProceduralIndirect(MonoObject* self, const Matrix4x4f* matrix, MonoObject* material, int pass, int topology,
                                          MonoObject* arguments, int offset, MonoObject* properties)
{
    // The draw arguments are recorded by the compute buffer's handle, not by its managed object; 0
    // stands for no buffer.
    const uint32_t handle = ScriptComputeBufferHandle(arguments);
    if (handle == 0)
    {
        // Logs and returns. With no argument buffer and a released command buffer at once, the
        // caller therefore gets this message and no exception.
        VELKA_ERROR_RETURN_VOID("CommandBuffer.DrawProceduralIndirect with null buffer");
    }
    RenderingCommandBuffer* buffer = GetCommandBufferOrRaise(self);
    buffer->AddDrawProceduralIndirect(*matrix, NativeOrNull<Velka::Material>(material, CLASS_ID(Material)), pass,
                                      GfxPrimitiveType(topology), handle, offset, GetScriptMaterialPropertyBlock(properties));
}

void CommandBuffer_SetRenderTargetSingle(MonoObject* self, const RenderTargetRef* target, int mipLevel, int face)
{
    GetCommandBufferOrRaise(self)->AddSetRenderTarget(*target, mipLevel, face);
}

// Shares the path of several colour targets: the single colour is passed as an array of one, with
// count 1 and its own address.
void CommandBuffer_SetRenderTargetColorDepth(MonoObject* self, const RenderTargetRef* color, const RenderTargetRef* depth, int mipLevel,
                                             int face)
{
    GetCommandBufferOrRaise(self)->AddSetRenderTargetMulti(1, color, *depth, mipLevel, face);
}

// The count is checked before the command buffer.
void CommandBuffer_SetRenderTargetMultiple(MonoObject* self, MonoArray* colors, const RenderTargetRef* depth, int mipLevel, int face)
{
    // Valid counts run from 1 to kMaxSupportedRenderTargets. An empty array stops here, so the
    // address of element 0 is never asked of an array without elements.
    const int count = scripting_array_length_safe(colors);
    if (count < 1 || count > kMaxSupportedRenderTargets)
    {
        VELKA_ERROR_RETURN_VOID("Invalid color buffer count for SetRenderTarget");
    }
    RenderingCommandBuffer* buffer = GetCommandBufferOrRaise(self);
    // The managed elements are read in place as RenderTargetRef, so the managed struct must have
    // the same size and layout; a field added on one side only would shift each element after the
    // first.
    const auto* targets = reinterpret_cast<const RenderTargetRef*>(scripting_array_element_ptr(colors, 0, int(sizeof(RenderTargetRef))));
    buffer->AddSetRenderTargetMulti(count, targets, *depth, mipLevel, face);
}

// Source and destination are both given as target references; when the source is a texture object,
// CommandBuffer_BlitTexture builds the reference instead.
void CommandBuffer_Blit(MonoObject* self, const RenderTargetRef* source, const RenderTargetRef* destination, MonoObject* material, int pass)
{
    GetCommandBufferOrRaise(self)->AddBlit(*source, *destination, NativeOrNull<Velka::Material>(material, CLASS_ID(Material)), pass);
}

// The source named by the texture itself.
void CommandBuffer_BlitTexture(MonoObject* self, MonoObject* source, const RenderTargetRef* destination, MonoObject* material, int pass)
{
    RenderingCommandBuffer* buffer = GetCommandBufferOrRaise(self);
    // The texture is stored by instance ID, not by pointer, and the type marks which of the fields
    // names the source. The name is set to -1 because this source has none. A null texture gives
    // the instance ID 0.
    RenderTargetRef from;
    from.type = kRenderTargetFromTexture;
    from.nameID = -1;
    from.instanceID = InstanceIDOf(source);
    buffer->AddBlit(from, *destination, NativeOrNull<Velka::Material>(material, CLASS_ID(Material)), pass);
}

// The managed order of arguments differs from the native one: the format and the depth format move
// ahead of the filter. Both sides are plain ints, so a mix-up here would compile without a
// warning.
void CommandBuffer_GetTemporaryRT(MonoObject* self, int nameID, int width, int height, int depthBits, int filter, int format, int readWrite,
                                  int antiAliasing)
{
    // Turns a bit count into one of three depth formats: 0 bits or fewer give 0, 1 to 16 give 1,
    // and anything above gives 2. So 16 becomes 1, while 24 and 32 both become 2.
    const int depthFormat = depthBits <= 0 ? 0 : (depthBits <= 16 ? 1 : 2);
    GetCommandBufferOrRaise(self)->AddGetTemporaryRT(nameID, width, height, format, depthFormat, filter, readWrite, antiAliasing);
}
void CommandBuffer_ReleaseTemporaryRT(MonoObject* self, int nameID) { GetCommandBufferOrRaise(self)->AddReleaseTemporaryRT(nameID); }

void CommandBuffer_ClearRenderTarget(MonoObject* self, bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth)
{
    // Builds the clear mask: colour alone gives 1, depth alone 6, both 7, and neither 0. Colour
    // and depth values are recorded in each case, even when their bits are not set.
    GetCommandBufferOrRaise(self)->AddClearRenderTarget((clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u), *color, depth, 0);
}

void CommandBuffer_SetGlobalFloat(MonoObject* self, int nameID, float value)
{
    GetCommandBufferOrRaise(self)->AddSetGlobalFloat(nameID, value);
}
// Also registered for INTERNAL_CALL_SetGlobalColor: a colour's four floats arrive here as a vector
// and are recorded unchanged.
void CommandBuffer_SetGlobalVector(MonoObject* self, int nameID, const Vector4f* value)
{
    GetCommandBufferOrRaise(self)->AddSetGlobalVector(nameID, *value);
}
void CommandBuffer_SetGlobalMatrix(MonoObject* self, int nameID, const Matrix4x4f* value)
{
    GetCommandBufferOrRaise(self)->AddSetGlobalMatrix(nameID, *value);
}
// The value is a target reference and not a texture object, so it takes the same forms as a blit
// source.
void CommandBuffer_SetGlobalTexture(MonoObject* self, int nameID, const RenderTargetRef* value)
{
    GetCommandBufferOrRaise(self)->AddSetGlobalTexture(nameID, *value);
}
// A null callback would be called at address 0 when the buffer runs.
void CommandBuffer_IssuePluginEvent(MonoObject* self, void* callback, int eventID)
{
    // Here the command buffer comes first, the reverse of DrawProceduralIndirect: a released
    // buffer raises even when the callback is null as well.
    RenderingCommandBuffer* buffer = GetCommandBufferOrRaise(self);
    if (callback == nullptr)
    {
        VELKA_ERROR_RETURN_VOID("CommandBuffer.IssuePluginEvent: the callback is null");
    }
    // The function address is recorded as given, so the plugin's function must still be there when
    // the buffer runs, not just while it is being recorded.
    buffer->AddIssuePluginEvent(reinterpret_cast<GfxRenderEventFunc>(callback), eventID);
}

// VelkaEngine.Graphics
void Graphics_ExecuteCommandBuffer(MonoObject* buffer)
{
    RenderingCommandBuffer* native = GetCommandBufferOrRaise(buffer);
    // Runs the commands at once, in the default pass context and not in a camera's.
    native->ExecuteCommands(GetDefaultPassContext());
    // Comes after the run because the commands may still draw into or read from the buffer's
    // temporary textures.
    native->ReleaseTemporaryRenderTextures();
}

void Graphics_Blit(MonoObject* source, MonoObject* destination)
{
    // A null, destroyed or unsuitable source or destination goes on as null. Texture is the wider
    // class of the two: a plain texture can be the source, but the destination has to be a
    // RenderTexture.
    BlitCopy(NativeOrNull<Texture>(source, CLASS_ID(Texture)), NativeOrNull<RenderTexture>(destination, CLASS_ID(RenderTexture)));
}

void Graphics_BlitMaterial(MonoObject* source, MonoObject* destination, MonoObject* material, int pass, bool setTarget)
{
    // Resolved before the test, so a material that was destroyed but is still referenced by a
    // script is refused just like a null one.
    Velka::Material* native = NativeOrNull<Velka::Material>(material, CLASS_ID(Material));
    if (native == nullptr)
    {
        VELKA_ERROR_RETURN_VOID("Graphics.Blit: material is null");
    }
    BlitWithMaterial(NativeOrNull<Texture>(source, CLASS_ID(Texture)), NativeOrNull<RenderTexture>(destination, CLASS_ID(RenderTexture)),
                     native, pass, setTarget, -1);
}

// Both the material and the offsets are required, and the material is tested first; with both
// missing only its message is logged.
void Graphics_BlitMultiTap(MonoObject* source, MonoObject* destination, MonoObject* material, MonoArray* offsets)
{
    Velka::Material* native = NativeOrNull<Velka::Material>(material, CLASS_ID(Material));
    if (native == nullptr)
    {
        VELKA_ERROR_RETURN_VOID("Graphics.BlitMultiTap: material is null");
    }
    if (offsets == nullptr)
    {
        VELKA_ERROR_RETURN_VOID("Graphics.BlitMultiTap: offsets is null");
    }
    // Null offsets were refused above, but an empty array passes: it gives count 0 and a null
    // pointer, since it has no element 0 to point to. An array of four offsets gives count 4 and
    // the address of the first, read in place as Vector2f.
    const int count = scripting_array_length_safe(offsets);
    const auto* taps =
        count > 0 ? reinterpret_cast<const Vector2f*>(scripting_array_element_ptr(offsets, 0, int(sizeof(Vector2f)))) : nullptr;
    BlitMultiTap(NativeOrNull<Texture>(source, CLASS_ID(Texture)), NativeOrNull<RenderTexture>(destination, CLASS_ID(RenderTexture)),
                 native, count, taps, -1);
}

// Refuses before anything changes; raising skips destructors, and this
// frame has none.
void CheckEventAndBuffer(const CommandBufferEventLists& lists, int event, MonoObject* buffer, bool needsBuffer)
{
    // With 5 lists the valid events are 0 to 4; event 5 raises, and the message names that range.
    if (event < 0 || event >= lists.GetEventCount())
        Scripting::RaiseArgumentException("Invalid command buffer event %d (valid: 0 to %d)", event, lists.GetEventCount() - 1);
    // Called for its exceptions only; the pointer it returns is not used. Calls that take no
    // buffer pass false, or their null would raise.
    if (needsBuffer)
        GetCommandBufferOrRaise(buffer);
}
} // namespace commandbufferbindings

// Both cases raise the same exception with the same text, so a script can't tell a null buffer
// from a released one.
RenderingCommandBuffer* GetCommandBufferOrRaise(MonoObject* buffer)
{
    if (buffer == nullptr)
        Scripting::RaiseNullException("GetRef");
    // The field is null before InitBuffer has run and again after ReleaseBuffer.
    RenderingCommandBuffer* native = commandbufferbindings::PointerField(buffer);
    if (native == nullptr)
        Scripting::RaiseNullException("GetRef");
    return native;
}

void AddCommandBufferFromScript(CommandBufferEventLists& lists, int event, MonoObject* buffer)
{
    // The event is tested before the buffer, so a call with both wrong raises the argument
    // exception.
    commandbufferbindings::CheckEventAndBuffer(lists, event, buffer, true);
    // The check has shown this field to be non-null, so it is read directly.
    lists.Add(event, commandbufferbindings::PointerField(buffer));
}

void RemoveCommandBufferFromScript(CommandBufferEventLists& lists, int event, MonoObject* buffer)
{
    commandbufferbindings::CheckEventAndBuffer(lists, event, buffer, true);
    // The list is given the native pointer, not the managed object. A wrapper returned by
    // GetCommandBuffersForScript therefore names the same buffer as the one that was added.
    lists.Remove(event, commandbufferbindings::PointerField(buffer));
}

void RemoveCommandBuffersFromScript(CommandBufferEventLists& lists, int event)
{
    commandbufferbindings::CheckEventAndBuffer(lists, event, nullptr, false);
    lists.RemoveAll(event);
}

// The wrappers are new on each call, so two results for the same event hold different managed
// objects over the same native buffers.
MonoArray* GetCommandBuffersForScript(CommandBufferEventLists& lists, int event, MonoObject* owner)
{
    commandbufferbindings::CheckEventAndBuffer(lists, event, nullptr, false);
    // Searches the image of the owner's class, so the owner must be an object whose class is
    // defined in the same image as CommandBuffer.
    MonoClass* klass =
        scripting_class_from_name(scripting_class_get_image(scripting_object_get_class(owner)), "VelkaEngine.Rendering", "CommandBuffer");
    // Without the class no wrapper can be made; the caller gets null instead of an array.
    if (klass == nullptr)
        return nullptr;
    const CommandBufferEventLists::List& list = lists.Get(event);
    // The elements are object references, so the element size is that of a pointer. An event
    // without buffers gives an array of length 0, not null.
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), int(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
    {
        MonoObject* wrapper = scripting_object_new(klass);
        // The reference is taken before the pointer is stored. CommandBuffer_ReleaseBuffer on this
        // wrapper gives it back; without it, that release would use up the reference of another
        // holder.
        list[i]->AddRef();
        commandbufferbindings::PointerField(wrapper) = list[i];
        scripting_array_set_object(array, int(i), wrapper);
    }
    return array;
}

namespace commandbufferbindings
{
// VelkaEngine.Camera: its command buffers at camera events.
Camera* CameraOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Camera>(self); }
void Camera_AddCommandBuffer(MonoObject* self, int event, MonoObject* buffer)
{
    AddCommandBufferFromScript(CameraOf(self)->GetCommandBufferEventLists(), event, buffer);
}
void Camera_RemoveCommandBuffer(MonoObject* self, int event, MonoObject* buffer)
{
    RemoveCommandBufferFromScript(CameraOf(self)->GetCommandBufferEventLists(), event, buffer);
}
void Camera_RemoveCommandBuffers(MonoObject* self, int event)
{
    RemoveCommandBuffersFromScript(CameraOf(self)->GetCommandBufferEventLists(), event);
}
// Needs no event check, since it names no single list.
void Camera_RemoveAllCommandBuffers(MonoObject* self) { CameraOf(self)->RemoveAllCommandBuffers(); }
int Camera_GetCommandBufferCount(MonoObject* self) { return CameraOf(self)->GetCommandBufferCount(); }
MonoArray* Camera_GetCommandBuffers(MonoObject* self, int event)
{
    // The camera's managed object is passed as the owner, which makes its image the place where
    // the CommandBuffer class is looked up.
    return GetCommandBuffersForScript(CameraOf(self)->GetCommandBufferEventLists(), event, self);
}
} // namespace commandbufferbindings

// Each row pairs a managed method's full name with its function. The names are strings, so the
// compiler can't catch a typo or a function whose parameters differ from the managed declaration.
// Each list macro is used for one table and then undefined.
#define VELKA_COMMAND_BUFFER_GRAPHICS_BINDINGS_LIST(X)                                                    \
    X("VelkaEngine.Graphics::ExecuteCommandBuffer", commandbufferbindings::Graphics_ExecuteCommandBuffer) \
    X("VelkaEngine.Graphics::Blit", commandbufferbindings::Graphics_Blit)                                 \
    X("VelkaEngine.Graphics::Internal_BlitMaterial", commandbufferbindings::Graphics_BlitMaterial)        \
    X("VelkaEngine.Graphics::Internal_BlitMultiTap", commandbufferbindings::Graphics_BlitMultiTap)
VELKA_INTERNAL_CALL_TABLE(kCommandBufferGraphicsBindings, VELKA_COMMAND_BUFFER_GRAPHICS_BINDINGS_LIST)
#undef VELKA_COMMAND_BUFFER_GRAPHICS_BINDINGS_LIST

#define VELKA_COMMAND_BUFFER_CAMERA_BINDINGS_LIST(X)                                                        \
    X("VelkaEngine.Camera::AddCommandBuffer", commandbufferbindings::Camera_AddCommandBuffer)               \
    X("VelkaEngine.Camera::RemoveCommandBuffer", commandbufferbindings::Camera_RemoveCommandBuffer)         \
    X("VelkaEngine.Camera::RemoveCommandBuffers", commandbufferbindings::Camera_RemoveCommandBuffers)       \
    X("VelkaEngine.Camera::RemoveAllCommandBuffers", commandbufferbindings::Camera_RemoveAllCommandBuffers) \
    X("VelkaEngine.Camera::GetCommandBuffers", commandbufferbindings::Camera_GetCommandBuffers)             \
    X("VelkaEngine.Camera::get_commandBufferCount", commandbufferbindings::Camera_GetCommandBufferCount)
VELKA_INTERNAL_CALL_TABLE(kCommandBufferCameraBindings, VELKA_COMMAND_BUFFER_CAMERA_BINDINGS_LIST)
#undef VELKA_COMMAND_BUFFER_CAMERA_BINDINGS_LIST

#define VELKA_COMMAND_BUFFER_BINDINGS_LIST(X)                                                                                          \
    X("VelkaEngine.Rendering.CommandBuffer::InitBuffer", commandbufferbindings::CommandBuffer_InitBuffer)                              \
    X("VelkaEngine.Rendering.CommandBuffer::ReleaseBuffer", commandbufferbindings::CommandBuffer_ReleaseBuffer)                        \
    X("VelkaEngine.Rendering.CommandBuffer::get_name", commandbufferbindings::CommandBuffer_GetName)                                   \
    X("VelkaEngine.Rendering.CommandBuffer::set_name", commandbufferbindings::CommandBuffer_SetName)                                   \
    X("VelkaEngine.Rendering.CommandBuffer::get_sizeInBytes", commandbufferbindings::CommandBuffer_GetSizeInBytes)                     \
    X("VelkaEngine.Rendering.CommandBuffer::Clear", commandbufferbindings::CommandBuffer_Clear)                                        \
    X("VelkaEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawMesh", commandbufferbindings::CommandBuffer_DrawMesh)                    \
    X("VelkaEngine.Rendering.CommandBuffer::DrawRenderer", commandbufferbindings::CommandBuffer_DrawRenderer)                          \
    X("VelkaEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawProcedural", commandbufferbindings::CommandBuffer_DrawProcedural)        \
    X("VelkaEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawProceduralIndirect",                                                     \
      commandbufferbindings::CommandBuffer_DrawProceduralIndirect)                                                                     \
    X("VelkaEngine.Rendering.CommandBuffer::SetRenderTarget_Single", commandbufferbindings::CommandBuffer_SetRenderTargetSingle)       \
    X("VelkaEngine.Rendering.CommandBuffer::SetRenderTarget_ColDepth", commandbufferbindings::CommandBuffer_SetRenderTargetColorDepth) \
    X("VelkaEngine.Rendering.CommandBuffer::SetRenderTarget_Multiple", commandbufferbindings::CommandBuffer_SetRenderTargetMultiple)   \
    X("VelkaEngine.Rendering.CommandBuffer::Blit_Texture", commandbufferbindings::CommandBuffer_BlitTexture)                           \
    X("VelkaEngine.Rendering.CommandBuffer::Blit_Identifier", commandbufferbindings::CommandBuffer_Blit)                               \
    X("VelkaEngine.Rendering.CommandBuffer::GetTemporaryRT", commandbufferbindings::CommandBuffer_GetTemporaryRT)                      \
    X("VelkaEngine.Rendering.CommandBuffer::ReleaseTemporaryRT", commandbufferbindings::CommandBuffer_ReleaseTemporaryRT)              \
    X("VelkaEngine.Rendering.CommandBuffer::INTERNAL_CALL_ClearRenderTarget", commandbufferbindings::CommandBuffer_ClearRenderTarget)  \
    X("VelkaEngine.Rendering.CommandBuffer::SetGlobalFloat", commandbufferbindings::CommandBuffer_SetGlobalFloat)                      \
    X("VelkaEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalVector", commandbufferbindings::CommandBuffer_SetGlobalVector)      \
    X("VelkaEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalColor", commandbufferbindings::CommandBuffer_SetGlobalVector)       \
    X("VelkaEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalMatrix", commandbufferbindings::CommandBuffer_SetGlobalMatrix)      \
    X("VelkaEngine.Rendering.CommandBuffer::SetGlobalTexture_Impl", commandbufferbindings::CommandBuffer_SetGlobalTexture)             \
    X("VelkaEngine.Rendering.CommandBuffer::IssuePluginEventInternal", commandbufferbindings::CommandBuffer_IssuePluginEvent)
VELKA_INTERNAL_CALL_TABLE(kCommandBufferBindings, VELKA_COMMAND_BUFFER_BINDINGS_LIST)
#undef VELKA_COMMAND_BUFFER_BINDINGS_LIST
