/*
 * Gives a managed property block its native storage. InitBlock allocates a ScriptBlock and puts
 * its address in the managed object's first field, the setters, adders and getters reach it
 * through Block, and DestroyBlock empties the field and drops the reference. InitBlock therefore
 * has to come first, as Block raises while the field is null. GetScriptMaterialPropertyBlock hands
 * the same pointer to native callers without raising.
 */
#include "Runtime/Mono/MaterialPropertyBlockBindings.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Textures/Texture.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace propertyblockbindings
{
// The block scripts hold: the first field of the managed object points at
// the block part, so readers see a plain MaterialPropertyBlock.
struct ScriptBlock : MaterialPropertyBlock
{
    // The block's own allocations use the same memory label as the block itself in InitBlock and
    // DestroyBlock.
    ScriptBlock() : MaterialPropertyBlock(kMemRenderer) {}
    // Starts at 1 for the managed object that InitBlock stores the block in, so a block with no
    // other holder is freed by its DestroyBlock.
    std::atomic<int> references{1};
};

// Returns the field by reference, so InitBlock and DestroyBlock can write it as well as read it.
// It does not test self, which must not be null, and it relies on the managed class keeping the
// pointer as its first field.
ScriptBlock*& Field(MonoObject* self)
{
    // The object's first field, right after the object header.
    return *reinterpret_cast<ScriptBlock**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}
// Raising skips destructors: callers hold nothing with one on their frame.
ScriptBlock* Block(MonoObject* self)
{
    // The test on self must come before Field, which would otherwise work out an address from
    // null. A null object and an empty field then raise the same exception.
    ScriptBlock* block = self != nullptr ? Field(self) : nullptr;
    if (block == nullptr)
        Scripting::RaiseNullException("GetRef");
    return block;
}
Corvex::FastPropertyName NameOfID(int id)
{
    Corvex::FastPropertyName name;
    name.index = id;
    return name;
}
// Accepts classes derived from Texture and gives null for a null wrapper, an ID that finds no
// object, or an object of another class.
Texture* TextureOf(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    Object* object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(Texture)) ? static_cast<Texture*>(object) : nullptr;
}

// Meant to run once per managed object: the field is overwritten without a look at what it held.
void InitBlock(MonoObject* self) { Field(self) = VELKA_NEW(ScriptBlock, kMemRenderer)(); }
// Drops the managed object's reference; the last one frees the block.
void DestroyBlock(MonoObject* self)
{
    // Reads the field directly and not through Block, because an empty field is normal here: a
    // block never set up or already released returns quietly and does not raise.
    ScriptBlock* block = Field(self);
    if (block == nullptr)
        return;
    // Emptied before the count drops, so a second release finds null and returns, and the other
    // calls raise and do not touch a freed block.
    Field(self) = nullptr;
    // fetch_sub gives the count from before the subtraction, so 1 means this was the last holder,
    // while 2 leaves the block alive with 1. The acquire-release order makes writes by holders
    // that let go earlier visible before the block is deleted.
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELKA_DELETE(block, kMemRenderer);
}
bool GetIsEmpty(MonoObject* self) { return Block(self)->IsEmpty(); }
void SetFloat(MonoObject* self, int name, float value) { Block(self)->ReplacePropertyFloat(NameOfID(name), value); }
void SetVector(MonoObject* self, int name, const Vector4f* value) { Block(self)->ReplacePropertyVector(NameOfID(name), *value); }
void SetColor(MonoObject* self, int name, const ColorRGBAf* value) { Block(self)->ReplacePropertyColor(NameOfID(name), *value); }
void SetMatrix(MonoObject* self, int name, const Matrix4x4f* value) { Block(self)->ReplacePropertyMatrix(NameOfID(name), *value); }
void SetTexture(MonoObject* self, int name, MonoObject* texture)
{
    ScriptBlock* block = Block(self);
    Texture* native = TextureOf(texture);
    // A null texture is an error here and does not clear the property, unlike in the material's
    // own SetTexture.
    if (native == nullptr)
    {
        ErrorString("Invalid argument for SetTexture()");
        return;
    }
    // The block is given the texture's dimension and ID, not the object, so GetTexture has to look
    // the object up again.
    block->ReplacePropertyTexture(NameOfID(name), native->GetDimension(), native->GetTextureID());
}
// The first two numbers give the shape of the value: 1 by 1 for a float, 1 by 4 for a vector, and
// 4 by 4, so 16 floats, for a matrix.
void AddFloat(MonoObject* self, int name, float value) { Block(self)->AddProperty(NameOfID(name), &value, 1, 1, 1); }
void AddVector(MonoObject* self, int name, const Vector4f* value)
{
    // The cast relies on Vector4f being four floats in a row.
    Block(self)->AddProperty(NameOfID(name), reinterpret_cast<const float*>(value), 1, 4, 1);
}
void AddColor(MonoObject* self, int name, const ColorRGBAf* value) { Block(self)->AddPropertyColor(NameOfID(name), *value); }
void AddMatrix(MonoObject* self, int name, const Matrix4x4f* value) { Block(self)->AddProperty(NameOfID(name), value->GetPtr(), 4, 4, 1); }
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
    // The pointer found is read at once and the value returned as a copy, so later changes to the
    // block do not affect the caller.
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
    const TextureID id = Block(self)->FindTexture(NameOfID(name));
    // Null can come from two places: no ID is stored under the name, or the stored ID no longer
    // leads to a texture.
    Texture* texture = id != TextureID() ? Texture::FindTextureByID(id) : nullptr;
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
void Clear(MonoObject* self) { Block(self)->Clear(); }
} // namespace propertyblockbindings

// Does not raise, so callers must test the result. It takes no reference either, so the pointer is
// good only while something else keeps the block alive.
MaterialPropertyBlock* GetScriptMaterialPropertyBlock(MonoObject* block)
{
    return block != nullptr ? propertyblockbindings::Field(block) : nullptr;
}

// The lines must match the managed method names letter for letter; methods registered with
// INTERNAL_CALL_ in the name take their struct arguments by pointer.
#define VELKA_MATERIAL_PROPERTY_BLOCK_GRAPHICS_BINDINGS_LIST(X)                                  \
    X("VelkaEngine.MaterialPropertyBlock::InitBlock", propertyblockbindings::InitBlock)           \
    X("VelkaEngine.MaterialPropertyBlock::DestroyBlock", propertyblockbindings::DestroyBlock)     \
    X("VelkaEngine.MaterialPropertyBlock::get_isEmpty", propertyblockbindings::GetIsEmpty)       \
    X("VelkaEngine.MaterialPropertyBlock::SetFloat", propertyblockbindings::SetFloat)             \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_SetVector", propertyblockbindings::SetVector) \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_SetColor", propertyblockbindings::SetColor)   \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_SetMatrix", propertyblockbindings::SetMatrix) \
    X("VelkaEngine.MaterialPropertyBlock::SetTexture", propertyblockbindings::SetTexture)         \
    X("VelkaEngine.MaterialPropertyBlock::AddFloat", propertyblockbindings::AddFloat)             \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_AddVector", propertyblockbindings::AddVector) \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_AddColor", propertyblockbindings::AddColor)   \
    X("VelkaEngine.MaterialPropertyBlock::INTERNAL_CALL_AddMatrix", propertyblockbindings::AddMatrix) \
    X("VelkaEngine.MaterialPropertyBlock::AddTexture", propertyblockbindings::AddTexture)         \
    X("VelkaEngine.MaterialPropertyBlock::GetFloat", propertyblockbindings::GetFloat)             \
    X("VelkaEngine.MaterialPropertyBlock::GetVector", propertyblockbindings::GetVector)           \
    X("VelkaEngine.MaterialPropertyBlock::GetMatrix", propertyblockbindings::GetMatrix)           \
    X("VelkaEngine.MaterialPropertyBlock::GetTexture", propertyblockbindings::GetTexture)         \
    X("VelkaEngine.MaterialPropertyBlock::Clear", propertyblockbindings::Clear)
VELKA_INTERNAL_CALL_TABLE(kMaterialPropertyBlockGraphicsBindings, VELKA_MATERIAL_PROPERTY_BLOCK_GRAPHICS_BINDINGS_LIST)
#undef VELKA_MATERIAL_PROPERTY_BLOCK_GRAPHICS_BINDINGS_LIST
