/*
 * Lets a script pack its own network state: SerializeScriptState wraps a native StatePacker in a
 * new managed BitStream, calls the script's method with it and takes the packer away again. While
 * that call runs, the script's use of the stream comes back through the internal call table to the
 * functions here, which fetch the packer from the stream object and hand it the caller's value.
 * One function serves both directions, since the packer itself knows whether it reads or writes.
 * The stream only borrows the packer, so its pointer field is set before the call and cleared
 * after it.
 */
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkBitStreamBindings.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingPointerField.h"

// A named namespace: the unity build joins this file with the other sources.
namespace legacybitstreambindings
{
StatePacker*& PointerField(MonoObject* self) { return ScriptingPointerField<StatePacker>(self); }

// A null stream object and a cleared pointer field both end in a managed exception. The raise must
// leave this function, since nothing else guards the dereference at its end.
StatePacker& PackerOrRaise(MonoObject* self)
{
    Scripting::RaiseIfNull(self);
    StatePacker* packer = PointerField(self);
    if (packer == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *packer;
}

void BitStream_Serializeb(MonoObject* self, int* value)
{
    // The flag crosses as an int in which any non-zero value is true: 5 is packed as true and
    // comes back as 1.
    bool flag = *value != 0;
    PackerOrRaise(self).SerializeBool(flag);
    *value = flag ? 1 : 0;
}
void BitStream_Serializec(MonoObject* self, uint16_t* value)
{
    // A managed char travels as its low byte.
    uint8_t byte = static_cast<uint8_t>(*value);
    // When writing, 0x0141 goes out as 0x41. The line below stores the byte in either direction,
    // so the sender's variable also loses its high byte.
    PackerOrRaise(self).SerializeByte(byte);
    *value = byte;
}
void BitStream_Serializes(MonoObject* self, int16_t* value) { PackerOrRaise(self).SerializeShort(*value); }
void BitStream_Serializei(MonoObject* self, int32_t* value) { PackerOrRaise(self).SerializeInt(*value); }
void BitStream_Serializef(MonoObject* self, float* value, float maxDelta) { PackerOrRaise(self).SerializeFloat(*value, maxDelta); }
void BitStream_Serializeq(MonoObject* self, Quaternionf* value, float maxDelta)
{
    PackerOrRaise(self).SerializeQuaternion(*value, maxDelta);
}
void BitStream_Serializev(MonoObject* self, Vector3f* value, float maxDelta) { PackerOrRaise(self).SerializeVector3(*value, maxDelta); }
void BitStream_Serializen(MonoObject* self, NetworkViewID* value) { PackerOrRaise(self).SerializeViewID(*value); }
void BitStream_Serialize(MonoObject* self, MonoString** value)
{
    StatePacker& packer = PackerOrRaise(self);
    // A null string is not converted but packed as an empty one, so the reader gets an empty
    // string and not null. When reading, the old value is ignored.
    VelkaStr text = packer.IsReading() || *value == nullptr ? VelkaStr() : scripting_cpp_string_for(*value);
    packer.SerializeString(text);
    // Only a read replaces the managed string; a writer's variable, null included, stays as it
    // was.
    if (packer.IsReading())
        *value = scripting_string_new(text.c_str());
}
bool BitStream_get_isReading(MonoObject* self) { return PackerOrRaise(self).IsReading(); }
bool BitStream_get_isWriting(MonoObject* self) { return !PackerOrRaise(self).IsReading(); }

// The managed NetworkMessageInfo's layout.
struct ManagedMessageInfo
{
    // The struct is handed over by address, so field order and sizes must match: 8 bytes of time,
    // 4 of sender and 3 times 4 of view ID make 24 with no padding.
    double timestamp;
    int32_t sender;
    uint32_t view[3];
};
} // namespace legacybitstreambindings

#define LEGACY_BITSTREAM_BINDINGS(X)                                                                    \
    X("VelkaEngine.BitStream::Serializeb", legacybitstreambindings::BitStream_Serializeb)               \
    X("VelkaEngine.BitStream::Serializec", legacybitstreambindings::BitStream_Serializec)               \
    X("VelkaEngine.BitStream::Serializes", legacybitstreambindings::BitStream_Serializes)               \
    X("VelkaEngine.BitStream::Serializei", legacybitstreambindings::BitStream_Serializei)               \
    X("VelkaEngine.BitStream::Serializef", legacybitstreambindings::BitStream_Serializef)               \
    X("VelkaEngine.BitStream::INTERNAL_CALL_Serializeq", legacybitstreambindings::BitStream_Serializeq) \
    X("VelkaEngine.BitStream::INTERNAL_CALL_Serializev", legacybitstreambindings::BitStream_Serializev) \
    X("VelkaEngine.BitStream::INTERNAL_CALL_Serializen", legacybitstreambindings::BitStream_Serializen) \
    X("VelkaEngine.BitStream::Serialize", legacybitstreambindings::BitStream_Serialize)                 \
    X("VelkaEngine.BitStream::get_isReading", legacybitstreambindings::BitStream_get_isReading)         \
    X("VelkaEngine.BitStream::get_isWriting", legacybitstreambindings::BitStream_get_isWriting)
VELKA_INTERNAL_CALL_TABLE(kLegacyNetworkBitStreamBindings, LEGACY_BITSTREAM_BINDINGS)
#undef LEGACY_BITSTREAM_BINDINGS

void SerializeScriptState(Velka::Component& component, StatePacker& packer, const NetworkMessageInfo& info)
{
    using namespace legacybitstreambindings;
    // The cast is unchecked: the caller must pass a MonoBehaviour.
    MonoBehaviour& script = static_cast<MonoBehaviour&>(component);
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    ScriptingMethodMono method = script.GetMethod(kSerializeNetView);
    // A script without the method or without an instance is skipped silently, and nothing is
    // packed for it.
    if (common == nullptr || common->BitStream == nullptr || method.IsNull() || script.GetInstance() == nullptr)
        return;
    MonoObject* stream = scripting_object_new(common->BitStream);
    if (stream == nullptr)
        return;
    PointerField(stream) = &packer;
    ManagedMessageInfo managedInfo{info.timestamp, info.sender, {info.viewID.m_LevelPrefix, info.viewID.m_ID, info.viewID.m_Type}};
    ScriptingInvocation invocation(method);
    invocation.object = script.GetInstance();
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    invocation.AddObject(stream);
    invocation.AddStruct(&managedInfo);
    // Receives a script's exception, so that control returns here and the pointer is cleared even
    // when the script throws.
    MonoObject* thrown = nullptr;
    invocation.Invoke(&thrown);
    // The packer goes when this call ends: a stream the script kept throws.
    PointerField(stream) = nullptr;
}
