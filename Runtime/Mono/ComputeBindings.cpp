/*
 * Backs the managed compute shader, compute buffer and shader variant collection classes with free
 * functions, which the two tables at the end bind to managed method names. Shader and collection
 * calls first resolve the native object behind self, which raises when it is missing, and then
 * forward to it. Buffer calls instead read a raw pointer kept in a field of the managed object and
 * mostly treat null as nothing to do. InitBuffer fills that field and DestroyBuffer deletes the
 * buffer and clears it, so every other buffer call depends on falling between those two.
 */
#include "Runtime/Mono/ComputeBindings.h"

#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingPointerField.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/Texture.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace computebindings
{
// The managed buffer's native pointer field, found by name on its class.
ComputeBuffer*& BufferPointerField(MonoObject* self) { return ScriptingPointerField<ComputeBuffer>(self); }

// A null wrapper and a wrapper whose field is empty give the same answer, so callers need one test
// for both.
ComputeBuffer* BufferOrNull(MonoObject* self) { return self != nullptr ? BufferPointerField(self) : nullptr; }

// Callers test IsNull themselves before they pass the index on, so the -1 does not reach a shader
// from here. An empty string is not null and is looked up like any other name.
int NameOf(ICallString name) { return name.IsNull() ? -1 : Corvex::PropertyNameToIndex(name.AsUTF8().c_str()); }

// VelkaEngine.ComputeShader
int ComputeShader_FindKernel(MonoObject* self, ICallString name)
{
    // Resolved before the name is examined, so a missing shader raises even when the name is null
    // too.
    ComputeShader* shader = Scripting::GetNativeOrRaise<ComputeShader>(self);
    return name.IsNull() ? -1 : shader->FindKernel(NameOf(name));
}
// Shared end of the scalar, vector and array setters. The data travels as raw bytes with no type
// conversion, and SetFloat and SetInt pass the address of their own parameter, so the pointer is
// good only until this returns.
void SetValue(MonoObject* self, ICallString name, size_t bytes, const void* data)
{
    ComputeShader* shader = Scripting::GetNativeOrRaise<ComputeShader>(self);
    if (!name.IsNull())
        shader->SetValueParam(NameOf(name), bytes, data);
}
void ComputeShader_SetFloat(MonoObject* self, ICallString name, float value) { SetValue(self, name, sizeof(value), &value); }
void ComputeShader_SetInt(MonoObject* self, ICallString name, int value) { SetValue(self, name, sizeof(value), &value); }
// The value must point to four consecutive floats; 16 bytes are handed on.
void ComputeShader_SetVector(MonoObject* self, ICallString name, const float* value) { SetValue(self, name, 4 * sizeof(float), value); }
// One function serves floats and ints because both have four-byte elements: three values make 12
// bytes, whichever type they are.
void SetArray(MonoObject* self, ICallString name, MonoArray* values)
{
    // Leaves before the address of element 0 is taken, since an empty array has no such element.
    const int count = scripting_array_length_safe(values);
    if (count <= 0)
        return;
    // Four bytes an element, in 64 bits: the shader checks the sum against the buffer.
    SetValue(self, name, size_t(count) * 4, scripting_array_element_ptr(values, 0, 4));
}
void ComputeShader_SetFloats(MonoObject* self, ICallString name, MonoArray* values) { SetArray(self, name, values); }
void ComputeShader_SetInts(MonoObject* self, ICallString name, MonoArray* values) { SetArray(self, name, values); }
// A null texture, a destroyed one or an object of another class still reaches the shader, with id
// 0 and dimension 2. This differs from SetBuffer, which leaves the parameter alone when there is
// no buffer.
void ComputeShader_SetTexture(MonoObject* self, int kernel, ICallString name, MonoObject* texture)
{
    ComputeShader* shader = Scripting::GetNativeOrRaise<ComputeShader>(self);
    if (name.IsNull())
        return;
    TextureID id = 0;
    int dimension = 2;
    if (texture != nullptr)
    {
        // Goes through the instance ID, so a wrapper that outlived its native object gives null
        // here and not a stale pointer.
        Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(texture));
        // The class check is what makes the static_cast below valid.
        if (object != nullptr && object->IsDerivedFrom(CLASS_ID(Texture)))
        {
            Texture* native = static_cast<Texture*>(object);
            id = native->GetTextureID();
            dimension = int(native->GetDimension());
        }
    }
    // A negative kernel turns into a huge index: -1 arrives as 4294967295, so one upper-bound test
    // is enough to refuse it.
    shader->SetTextureParam(unsigned(kernel), NameOf(name), id, dimension);
}
void ComputeShader_SetBuffer(MonoObject* self, int kernel, ICallString name, MonoObject* buffer)
{
    ComputeShader* shader = Scripting::GetNativeOrRaise<ComputeShader>(self);
    ComputeBuffer* native = BufferOrNull(buffer);
    // The parameter keeps whatever it was set to before.
    if (name.IsNull() || native == nullptr)
        return;
    shader->SetBufferParam(unsigned(kernel), NameOf(name), native->GetBufferHandle());
}
void ComputeShader_Dispatch(MonoObject* self, int kernel, int x, int y, int z)
{
    Scripting::GetNativeOrRaise<ComputeShader>(self)->Dispatch(unsigned(kernel), x, y, z);
}

// VelkaEngine.ComputeBuffer
void ComputeBuffer_InitBuffer(MonoObject* self, int count, int stride, int type)
{
    // Must come first, because the next line writes through self.
    Scripting::RaiseIfNull(self);
    // The managed object owns the buffer from here on; DestroyBuffer has to delete it with this
    // same memory label.
    BufferPointerField(self) = VELKA_NEW(ComputeBuffer, kMemGfxDevice)(count, stride, uint32_t(type));
}
// May be called repeatedly, and with a null self: the second call finds an empty field and does
// nothing.
void ComputeBuffer_DestroyBuffer(MonoObject* self)
{
    if (self == nullptr)
        return;
    // A reference to the managed field and not a copy, so the assignment at the end clears the
    // field itself.
    ComputeBuffer*& pointer = BufferPointerField(self);
    if (pointer != nullptr)
    {
        // Release needs the object still whole, so it runs ahead of the delete.
        pointer->Release();
        VELKA_DELETE(pointer, kMemGfxDevice);
    }
    // From now on the getters answer 0 and the data calls return early, where they would otherwise
    // use freed memory.
    pointer = nullptr;
}
int ComputeBuffer_GetCount(MonoObject* self)
{
    ComputeBuffer* buffer = BufferOrNull(self);
    return buffer != nullptr ? buffer->GetCount() : 0;
}
int ComputeBuffer_GetStride(MonoObject* self)
{
    ComputeBuffer* buffer = BufferOrNull(self);
    return buffer != nullptr ? buffer->GetStride() : 0;
}
// The element size comes from the managed caller and serves twice, for the address of the first
// element and for the byte count. Ten elements of 12 bytes send 120 bytes.
void ComputeBuffer_InternalSetData(MonoObject* self, MonoArray* data, int elementSize)
{
    ComputeBuffer* buffer = BufferOrNull(self);
    const int length = scripting_array_length_safe(data);
    if (buffer == nullptr || length <= 0 || elementSize <= 0)
        return;
    // Multiplied as size_t, because the product can exceed an int: 600000000 elements of 4 bytes
    // make 2400000000.
    buffer->SetData(scripting_array_element_ptr(data, 0, elementSize), size_t(length) * size_t(elementSize));
}
// Mirror of InternalSetData. The bytes land directly in the managed array, and the amount asked
// for follows from the array's length, not from the buffer's size.
void ComputeBuffer_InternalGetData(MonoObject* self, MonoArray* data, int elementSize)
{
    ComputeBuffer* buffer = BufferOrNull(self);
    const int length = scripting_array_length_safe(data);
    if (buffer == nullptr || length <= 0 || elementSize <= 0)
        return;
    buffer->GetData(scripting_array_element_ptr(data, 0, elementSize), size_t(length) * size_t(elementSize));
}
void ComputeBuffer_CopyCount(MonoObject* source, MonoObject* destination, int destinationOffset)
{
    // Either buffer may be null here and is passed on as such. The offset is reinterpreted as
    // unsigned, so -4 arrives as 4294967292.
    ComputeBuffer::CopyCount(BufferOrNull(source), BufferOrNull(destination), uint32_t(destinationOffset));
}

// VelkaEngine.ShaderVariantCollection
ShaderKeywordSet KeywordsOf(MonoArray* keywords)
{
    // Null entries are left out and the rest keep their order, so an array of A, null, B gives the
    // two strings A and B.
    std::vector<VelkaStr> strings;
    const int count = scripting_array_length_safe(keywords);
    for (int i = 0; i < count; ++i)
    {
        MonoString* text = reinterpret_cast<MonoString*>(scripting_array_get_object(keywords, i));
        if (text != nullptr)
            strings.push_back(scripting_cpp_string_for(text));
    }
    return KeywordSetFromScriptStrings(strings);
}
// Looks the shader up by instance ID as SetTexture does. Null, destroyed and non-shader objects
// all come out as null, and it is left to the collection to refuse them.
Shader* ShaderOrNull(MonoObject* shader)
{
    if (shader == nullptr)
        return nullptr;
    Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(shader));
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(Shader)) ? static_cast<Shader*>(object) : nullptr;
}
ShaderVariantCollection* Collection(MonoObject* self) { return Scripting::GetNativeOrRaise<ShaderVariantCollection>(self); }
bool ShaderVariantCollection_AddInternal(MonoObject* self, MonoObject* shader, int passType, MonoArray* keywords)
{
    // Resolved in a statement of its own, before KeywordsOf builds its strings: a raise leaves the
    // function without running destructors, so nothing that needs one may exist yet.
    ShaderVariantCollection* collection = Collection(self);
    return collection->AddVariant(ShaderOrNull(shader), passType, KeywordsOf(keywords));
}
bool ShaderVariantCollection_RemoveInternal(MonoObject* self, MonoObject* shader, int passType, MonoArray* keywords)
{
    ShaderVariantCollection* collection = Collection(self);
    return collection->RemoveVariant(ShaderOrNull(shader), passType, KeywordsOf(keywords));
}
bool ShaderVariantCollection_ContainsInternal(MonoObject* self, MonoObject* shader, int passType, MonoArray* keywords)
{
    ShaderVariantCollection* collection = Collection(self);
    return collection->ContainsVariant(ShaderOrNull(shader), passType, KeywordsOf(keywords));
}
// This and the plain forwarders below have no null test of their own; Collection raises before the
// member call is made.
void ShaderVariantCollection_Clear(MonoObject* self) { Collection(self)->Clear(); }
int ShaderVariantCollection_GetShaderCount(MonoObject* self) { return Collection(self)->GetShaderCount(); }
int ShaderVariantCollection_GetVariantCount(MonoObject* self) { return Collection(self)->GetVariantCount(); }
bool ShaderVariantCollection_GetIsWarmedUp(MonoObject* self) { return Collection(self)->IsWarmedUp(); }
void ShaderVariantCollection_WarmUp(MonoObject* self) { Collection(self)->WarmUp(); }
void ShaderVariantCollection_Internal_Create(MonoObject* self)
{
    // Runs for a managed object that has no native side yet, so it must not go through Collection,
    // which would raise.
    auto* collection =
        static_cast<ShaderVariantCollection*>(Object::Produce(CLASS_ID(ShaderVariantCollection), 0, kMemBaseObject, kObjectCreationLocked));
    // Connected before the awake call, so the wrapper and the native object already know each
    // other when it runs. An object made from code is not loaded from a file, which is why the
    // awake step is called by hand.
    Scripting::ConnectScriptingWrapperToObject(self, collection);
    collection->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
// Checks the editor makes; nothing to check in the player.
void ShaderVariant_Internal_CheckVariant(MonoObject*, int, MonoArray*) {}

// VelkaEngine.Shader
void Shader_WarmupAllShaders() { WarmupAllShaders(); }
} // namespace computebindings

// Each string has to match the managed declaration exactly, and the function beside it must take
// the same parameters in the same order, with self first for instance methods. A new call needs
// both its function above and a line here.
#define VELKA_COMPUTE_BINDINGS_LIST(X)                                                                \
    X("VelkaEngine.ComputeShader::FindKernel", computebindings::ComputeShader_FindKernel)             \
    X("VelkaEngine.ComputeShader::SetFloat", computebindings::ComputeShader_SetFloat)                 \
    X("VelkaEngine.ComputeShader::SetInt", computebindings::ComputeShader_SetInt)                     \
    X("VelkaEngine.ComputeShader::INTERNAL_CALL_SetVector", computebindings::ComputeShader_SetVector) \
    X("VelkaEngine.ComputeShader::Internal_SetFloats", computebindings::ComputeShader_SetFloats)      \
    X("VelkaEngine.ComputeShader::Internal_SetInts", computebindings::ComputeShader_SetInts)          \
    X("VelkaEngine.ComputeShader::SetTexture", computebindings::ComputeShader_SetTexture)             \
    X("VelkaEngine.ComputeShader::SetBuffer", computebindings::ComputeShader_SetBuffer)               \
    X("VelkaEngine.ComputeShader::Dispatch", computebindings::ComputeShader_Dispatch)                 \
    X("VelkaEngine.ComputeBuffer::InitBuffer", computebindings::ComputeBuffer_InitBuffer)             \
    X("VelkaEngine.ComputeBuffer::DestroyBuffer", computebindings::ComputeBuffer_DestroyBuffer)       \
    X("VelkaEngine.ComputeBuffer::get_count", computebindings::ComputeBuffer_GetCount)                \
    X("VelkaEngine.ComputeBuffer::get_stride", computebindings::ComputeBuffer_GetStride)              \
    X("VelkaEngine.ComputeBuffer::InternalSetData", computebindings::ComputeBuffer_InternalSetData)   \
    X("VelkaEngine.ComputeBuffer::InternalGetData", computebindings::ComputeBuffer_InternalGetData)   \
    X("VelkaEngine.ComputeBuffer::CopyCount", computebindings::ComputeBuffer_CopyCount)
// The list macro is expanded once and then undefined, so it does not leak into the files joined
// after this one.
VELKA_INTERNAL_CALL_TABLE(kComputeBindings, VELKA_COMPUTE_BINDINGS_LIST)
#undef VELKA_COMPUTE_BINDINGS_LIST

#define VELKA_COMPUTE_SHADER_BINDINGS_LIST(X)                                                                                           \
    X("VelkaEngine.ShaderVariantCollection::AddInternal", computebindings::ShaderVariantCollection_AddInternal)                         \
    X("VelkaEngine.ShaderVariantCollection::RemoveInternal", computebindings::ShaderVariantCollection_RemoveInternal)                   \
    X("VelkaEngine.ShaderVariantCollection::ContainsInternal", computebindings::ShaderVariantCollection_ContainsInternal)               \
    X("VelkaEngine.ShaderVariantCollection::Clear", computebindings::ShaderVariantCollection_Clear)                                     \
    X("VelkaEngine.ShaderVariantCollection::get_shaderCount", computebindings::ShaderVariantCollection_GetShaderCount)                  \
    X("VelkaEngine.ShaderVariantCollection::get_variantCount", computebindings::ShaderVariantCollection_GetVariantCount)                \
    X("VelkaEngine.ShaderVariantCollection::get_isWarmedUp", computebindings::ShaderVariantCollection_GetIsWarmedUp)                    \
    X("VelkaEngine.ShaderVariantCollection::WarmUp", computebindings::ShaderVariantCollection_WarmUp)                                   \
    X("VelkaEngine.ShaderVariantCollection::Internal_Create", computebindings::ShaderVariantCollection_Internal_Create)                 \
    X("VelkaEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant", computebindings::ShaderVariant_Internal_CheckVariant) \
    X("VelkaEngine.Shader::WarmupAllShaders", computebindings::Shader_WarmupAllShaders)
VELKA_INTERNAL_CALL_TABLE(kComputeShaderBindings, VELKA_COMPUTE_SHADER_BINDINGS_LIST)
#undef VELKA_COMPUTE_SHADER_BINDINGS_LIST
