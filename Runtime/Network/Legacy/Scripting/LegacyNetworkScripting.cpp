/*
 * Carries RPCs between the network stream and script methods. For sending, WriteRPCArguments finds
 * the method on the target's scripts, checks the managed arguments against its declaration and
 * packs them; on arrival, InvokeRPC finds it through the same FindRPCMethod, unpacks by the
 * declared parameter types and calls it. No type information is written with the arguments, so
 * WriteArgument and ReadArgumentsAndInvoke must agree on the types and their encoding.
 * SendOnNetworkInstantiate reuses the arrival path with an empty stream. The install function
 * hooks the arrival side into the networking, and the uninstall function takes it out again.
 */
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkScripting.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Network/Legacy/Identifiers/StatePacker.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkBindings.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cstring>
#include <vector>

namespace
{
// ECMA-335 element types an RPC parameter may have.
enum : int
{
    kTypeBoolean = 2,
    kTypeInt32 = 8,
    kTypeSingle = 12,
    kTypeString = 14,
    kTypeValueType = 17,
    // This is the code of one-dimensional, zero-based arrays. Multi-dimensional arrays have
    // another code and so end up as unsupported.
    kTypeArray = 29,
};

// The size of an allowed array element as it travels (its bytes in memory
// order); 0 for any other element.
int ArrayElementSize(MonoClass* element)
{
    if (element == nullptr)
        return 0;
    const char* name = scripting_class_get_name(element);
    const char* space = scripting_class_get_namespace(element);
    // Name and namespace must both match, so a script's own Vector3 in another namespace is
    // refused as an element. The sizes are those in memory, because whole arrays are copied raw: a
    // NetworkViewID is three 32-bit values, 12 bytes, and a Quaternion four floats, 16 bytes.
    const struct
    {
        const char* space;
        const char* name;
        int size;
    } allowed[] = {{"System", "Boolean", 1},
                   {"System", "Byte", 1},
                   {"System", "Int32", 4},
                   {"System", "Single", 4},
                   {"VelkaEngine", "NetworkPlayer", 4},
                   {"VelkaEngine", "NetworkViewID", 12},
                   {"VelkaEngine", "Vector3", 12},
                   {"VelkaEngine", "Quaternion", 16}};
    for (const auto& a : allowed)
        if (std::strcmp(name, a.name) == 0 && std::strcmp(space, a.space) == 0)
            return a.size;
    return 0;
}

// A 32-bit count, then count elements' raw bytes; null when the element is
// not allowed or the count is negative or more than the stream still holds.
MonoArray* ReadArray(StatePacker& packer, RakNet::BitStream& stream, MonoType* type)
{
    MonoClass* arrayClass = scripting_class_from_type(type);
    MonoClass* element = arrayClass != nullptr ? monoapi::mono_class_get_element_class(arrayClass) : nullptr;
    const int size = ArrayElementSize(element);
    if (size == 0)
        return nullptr;
    int32_t count = 0;
    // Ten Vector3 elements need 10 * 12 * 8 = 960 unread bits to pass the check below. The
    // negative test stands before the cast to uint64_t, which would turn -1 into a huge number. In
    // 64 bits even the largest count times 16 bytes times 8 does not overflow.
    packer.SerializeInt(count);
    // Checked before anything is allocated: the count comes from the peer.
    if (!packer.IsOk() || count < 0 || uint64_t(count) * uint64_t(size) * 8 > stream.GetNumberOfUnreadBits())
        return nullptr;
    MonoArray* array = scripting_array_new(element, size, count);
    if (array == nullptr)
        return nullptr;
    // An empty array is a valid argument, but it has no first element whose address could be
    // taken.
    if (count > 0)
        packer.SerializeBytes(reinterpret_cast<uint8_t*>(scripting_array_element_ptr(array, 0, size)), size_t(count) * size_t(size));
    return packer.IsOk() ? array : nullptr;
}

// The managed NetworkMessageInfo's layout.
struct ManagedMessageInfo
{
    // Filled from the arrival and not from the stream. The struct is passed to the script by
    // address, so its order and its 8 + 4 + 12 = 24 bytes must match the managed side.
    double timestamp;
    int32_t sender;
    uint32_t view[3]; // level prefix, ID, type
};

// Null while the common scripting classes are not available; FindRPCMethod then reports any method
// it finds as lacking the attribute.
MonoClass* RPCAttribute()
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    return common != nullptr ? common->RPC : nullptr;
}

bool IsEngineObject(MonoClass* klass)
{
    return std::strcmp(scripting_class_get_name(klass), "Object") == 0 &&
           std::strcmp(scripting_class_get_namespace(klass), "VelkaEngine") == 0;
}

// The first instance method of the name, the class first, then its bases.
ScriptingMethodMono FindInstanceMethod(MonoClass* klass, const char* name)
{
    // A derived method hides a base method of the same name. Overloads are not told apart: the
    // first instance method of the name is taken, whatever its parameters. The engine's Object
    // class is still searched before the walk stops there, but its bases are not.
    for (; klass != nullptr; klass = scripting_class_get_parent(klass))
    {
        std::vector<ScriptingMethodMono> methods;
        scripting_class_get_methods(klass, methods);
        for (const ScriptingMethodMono& method : methods)
            if (method.isInstance && std::strcmp(scripting_method_get_name(method), name) == 0)
                return method;
        if (IsEngineObject(klass))
            break;
    }
    return ScriptingMethodMono();
}

// An unresolved class does not give null, so the caller can pass the result straight to strcmp.
const char* ValueTypeName(MonoType* type)
{
    MonoClass* klass = scripting_class_from_type(type);
    return klass != nullptr ? scripting_class_get_name(klass) : "";
}

// Reads the arguments by the method's parameters and calls it; false when
// they did not match or the call threw.
bool ReadArgumentsAndInvoke(MonoBehaviour& script, ScriptingMethodMono method, RakNet::BitStream& stream, int32_t sender, double timestamp,
                            const NetworkViewID& view)
{
    ScriptingInvocation invocation(method);
    invocation.object = script.GetInstance();
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    // The second argument sets the direction: true reads here, false writes in MarshalArguments.
    StatePacker packer(stream, true);
    // Values must stay put until the call: the invocation keeps their addresses.
    std::vector<Vector3f> vectors;
    std::vector<Quaternionf> rotations;
    std::vector<NetworkViewID> views;
    std::vector<ManagedMessageInfo> infos;
    std::vector<int32_t> players; // a NetworkPlayer is its index
    const int count = scripting_method_get_param_count(method);
    // Each parameter adds at most one element to one of these vectors, so room for the parameter
    // count rules out a reallocation that would leave the invocation with dangling addresses. For
    // a method taking two Vector3 and an int, each vector reserves three places and this one uses
    // two.
    vectors.reserve(size_t(count));
    rotations.reserve(size_t(count));
    views.reserve(size_t(count));
    infos.reserve(size_t(count));
    players.reserve(size_t(count));
    bool matched = true;
    // Reading stops at the first parameter that does not match, because without its size the
    // position of the next one in the stream is unknown.
    for (int i = 0; i < count && matched; ++i)
    {
        MonoType* type = scripting_method_get_nth_param_type(method, i);
        switch (scripting_type_get_type(type))
        {
        case kTypeBoolean:
        {
            bool value = false;
            packer.SerializeBool(value);
            invocation.AddBoolean(value);
            break;
        }
        case kTypeInt32:
        {
            int32_t value = 0;
            packer.SerializeInt(value);
            invocation.AddInt(value);
            break;
        }
        case kTypeSingle:
        {
            float value = 0;
            packer.SerializeFloat(value);
            invocation.AddFloat(value);
            break;
        }
        case kTypeString:
        {
            VelkaStr value;
            packer.SerializeString(value);
            invocation.AddString(value.c_str());
            break;
        }
        case kTypeValueType:
        {
            const char* name = ValueTypeName(type);
            if (std::strcmp(name, "Vector3") == 0)
            {
                // The element is created in the vector first and then read in place, so the
                // address given to the invocation is the final one. The other struct cases below
                // work the same way.
                vectors.emplace_back(0, 0, 0);
                packer.SerializeVector3(vectors.back());
                invocation.AddStruct(&vectors.back());
            }
            else if (std::strcmp(name, "Quaternion") == 0)
            {
                rotations.emplace_back(0, 0, 0, 1);
                packer.SerializeQuaternion(rotations.back());
                invocation.AddStruct(&rotations.back());
            }
            else if (std::strcmp(name, "NetworkViewID") == 0)
            {
                views.emplace_back();
                packer.SerializeViewID(views.back());
                invocation.AddStruct(&views.back());
            }
            else if (std::strcmp(name, "NetworkPlayer") == 0)
            {
                players.push_back(0);
                packer.SerializeInt(players.back());
                invocation.AddStruct(&players.back());
            }
            else if (std::strcmp(name, "NetworkMessageInfo") == 0 && i == count - 1)
            {
                // Takes nothing from the stream, which is why the sender leaves it out. It is
                // accepted only as the last parameter, the one MarshalArguments allows to be
                // missing.
                infos.push_back(ManagedMessageInfo{timestamp, sender, {view.m_LevelPrefix, view.m_ID, view.m_Type}});
                invocation.AddStruct(&infos.back());
            }
            else
                matched = false;
            break;
        }
        case kTypeArray:
        {
            // ReadArray gives null alike for a refused element type, a bad count and a failed
            // read. An empty array is not null and counts as a match.
            MonoArray* array = ReadArray(packer, stream, type);
            matched = array != nullptr;
            if (matched)
                invocation.AddArray(array);
            break;
        }
        default: matched = false; break;
        }
    }
    // Read errors are looked at once, after the loop and before the call, so the script never runs
    // with arguments from a failed read. The log text is the same for a type mismatch and for a
    // stream that ended too early.
    if (!matched || !packer.IsOk())
    {
        ErrorStringObject(
            Format("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                   scripting_method_get_name(method), script.GetScriptClassName().c_str())
                .c_str(),
            script.GetInstanceID());
        return false;
    }
    MonoObject* thrown = nullptr;
    MonoObject* result = invocation.Invoke(&thrown);
    // A script that throws counts as a failure, and InvokeRPC then calls no further scripts.
    if (thrown != nullptr)
        return false;
    // An RPC may return an enumerator, which then runs as a coroutine on the script. A void method
    // gives no result object.
    if (result != nullptr)
        StartCoroutineFromEnumerator(script, result, method);
    return true;
}
// The name scripts read for a parameter's type.
const char* TypeName(MonoClass* klass) { return klass != nullptr ? scripting_class_get_name(klass) : "null"; }

// Writes one argument as the encoding table says; false (logged) when its
// type is not one an RPC may carry.
bool WriteArgument(StatePacker& packer, MonoObject* argument, MonoType* type, MonoClass* declared, const char* name, int index)
{
    const int code = scripting_type_get_type(type);
    // Strings and arrays are reference objects with nothing to unbox, and their cases use the
    // argument itself. The raw casts of the other cases rely on MarshalArguments having checked
    // that the argument's class is exactly the declared one.
    void* value = code == kTypeString || code == kTypeArray ? nullptr : monoapi::mono_object_unbox(argument);
    switch (code)
    {
    case kTypeBoolean:
    {
        bool flag = *static_cast<uint8_t*>(value) != 0;
        packer.SerializeBool(flag);
        return true;
    }
    case kTypeInt32: packer.SerializeInt(*static_cast<int32_t*>(value)); return true;
    case kTypeSingle: packer.SerializeFloat(*static_cast<float*>(value)); return true;
    case kTypeString:
    {
        VelkaStr text = scripting_cpp_string_for(reinterpret_cast<MonoString*>(argument));
        if (text.size() > 4095)
            ErrorString("Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        packer.SerializeString(text);
        return true;
    }
    case kTypeValueType:
    {
        // NetworkMessageInfo has no encoding here, so a caller who supplies one gets the error at
        // the end; the receiver builds its own.
        const char* typeName = scripting_class_get_name(declared);
        if (std::strcmp(typeName, "Vector3") == 0)
            packer.SerializeVector3(*static_cast<Vector3f*>(value));
        else if (std::strcmp(typeName, "Quaternion") == 0)
            packer.SerializeQuaternion(*static_cast<Quaternionf*>(value));
        else if (std::strcmp(typeName, "NetworkPlayer") == 0)
            packer.SerializeInt(*static_cast<int32_t*>(value));
        else if (std::strcmp(typeName, "NetworkViewID") == 0)
            packer.SerializeViewID(*static_cast<NetworkViewID*>(value));
        else
            break;
        return true;
    }
    case kTypeArray:
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(argument);
        const int size = ArrayElementSize(monoapi::mono_class_get_element_class(declared));
        if (size == 0)
            break;
        // Must stay in step with ReadArray: the count first, then the raw elements. Three Int32
        // values give the count 3 and 12 bytes.
        int32_t count = scripting_array_length(array);
        packer.SerializeInt(count);
        if (count > 0)
            packer.SerializeBytes(reinterpret_cast<uint8_t*>(scripting_array_element_ptr(array, 0, size)), size_t(count) * size_t(size));
        return true;
    }
    default: break;
    }
    // Reached for a type code, struct or array element that has no encoding.
    ErrorString(Format("Sending RPC failed because '%s' parameter %d (%s) is not supported.", name, index, TypeName(declared)).c_str());
    return false;
}

// Marshals against one method; writes only into stream when given.
bool MarshalArguments(ScriptingMethodMono method, const char* name, MonoArray* arguments, RakNet::BitStream* stream)
{
    const int declared = scripting_method_get_param_count(method);
    const int supplied = arguments != nullptr ? scripting_array_length(arguments) : 0;
    // One argument fewer than declared is let through for a trailing NetworkMessageInfo: with
    // three declared parameters, two or three may be supplied. Whether the missing one really has
    // that type is checked in the loop.
    if (supplied != declared && supplied != declared - 1)
    {
        ErrorString(
            Format("Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc declaration. Expected %d but "
                   "got %zd parameters.",
                   name, declared, size_t(supplied))
                .c_str());
        return false;
    }
    // Without a stream the arguments are packed into this buffer and dropped, so a check-only pass
    // goes through the same tests as a real one.
    RakNet::BitStream scratch;
    StatePacker packer(stream != nullptr ? *stream : scratch, false);
    for (int i = 0; i < declared; ++i)
    {
        MonoType* type = scripting_method_get_nth_param_type(method, i);
        MonoClass* klass = scripting_class_from_type(type);
        if (i >= supplied)
        {
            // Only the last parameter can get here, so the arguments before it have all been
            // written and the work is done.
            if (scripting_type_get_type(type) == kTypeValueType && std::strcmp(TypeName(klass), "NetworkMessageInfo") == 0)
                return true;
            ErrorString(
                Format("Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC declaration. Expected "
                       "%d but got %zd parameters.",
                       name, declared, size_t(supplied))
                    .c_str());
            return false;
        }
        MonoObject* argument = scripting_array_get_object(arguments, i);
        if (argument == nullptr)
        {
            ErrorString(Format("Sending RPC failed because '%s' parameter %d was null", name, i).c_str());
            return false;
        }
        MonoClass* given = scripting_object_get_class(argument);
        // The classes must be identical: an int supplied for a float parameter is refused and not
        // converted, since the receiver reads by the declared type alone.
        if (given != klass)
        {
            ErrorString(Format("Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected '%s' but got '%s'",
                               name, i, TypeName(klass), TypeName(given))
                            .c_str());
            return false;
        }
        if (!WriteArgument(packer, argument, type, klass, name, i))
            return false;
    }
    return true;
}
} // namespace

// All scripts that declare the RPC are checked because InvokeRPC lets each of them read the same
// bits. If one script declares the parameter as int and a later one as float, an int is written
// for the first and the second then fails the call. The stream can therefore already hold
// arguments when the result is false, and its content counts only when the result is true.
bool WriteRPCArguments(Velka::GameObject& target, const char* name, RakNet::BitStream& stream, MonoArray* arguments)
{
    bool written = false;
    for (int i = 0; i < target.GetComponentCount(); ++i)
    {
        // This test is what makes the cast to MonoBehaviour below valid.
        if (!Object::IsDerivedFromClassID(target.GetComponentClassIDAtIndex(i), CLASS_ID(MonoBehaviour)))
            continue;
        MonoBehaviour& script = static_cast<MonoBehaviour&>(target.GetComponentAtIndex(i));
        ScriptingMethodMono method;
        const int found = FindRPCMethod(script, name, method);
        if (found < 0)
            return false;
        if (found == 0)
            continue;
        // Written once, for the first script; the others are only checked.
        if (!MarshalArguments(method, name, arguments, written ? nullptr : &stream))
            return false;
        written = true;
    }
    if (!written)
        ErrorStringObject(
            Format("RPC call failed because the function '%s' does not exist in the any script attached to'%s'", name, target.GetName())
                .c_str(),
            target.GetInstanceID());
    return written;
}

// Only the nearest method of the name is judged: one without the attribute gives -1 even if a base
// class has one with it. When there is no such method, the instance tells two cases apart: a
// script that has one simply does not declare the RPC and gives 0, while a script without one
// could not be loaded and gives -1. Both callers go on to the next component at 0 and give up at
// -1.
int FindRPCMethod(MonoBehaviour& script, const char* name, ScriptingMethodMono& method)
{
    MonoClass* klass = script.GetClass();
    method = klass != nullptr ? FindInstanceMethod(klass, name) : ScriptingMethodMono();
    if (!method.IsNull())
    {
        MonoClass* rpc = RPCAttribute();
        if (rpc != nullptr && scripting_method_has_attribute(method, rpc))
            return 1;
        ErrorStringObject(Format("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add the "
                                 "RPC attribute in front of the function declaration",
                                 name, script.GetScriptClassName().c_str())
                              .c_str(),
                          script.GetInstanceID());
        return -1;
    }
    if (script.GetInstance() != nullptr)
        return 0;
    ErrorStringObject(Format("RPC call failed because the script couldn't be loaded. The function was '%s'.", name).c_str(),
                      script.GetInstanceID());
    return -1;
}

// Scripts are called in component order and the first failure ends the loop. Those before it have
// already run, so false does not mean that nothing was called.
bool InvokeRPC(Velka::GameObject& target, const char* name, RakNet::BitStream& arguments, int32_t sender, double timestamp,
               const NetworkViewID& view)
{
    // Each script's reading moves the offset. If the arguments start at bit 80, the second script
    // is set back to bit 80 however far the first one read.
    const size_t start = arguments.GetReadOffset();
    bool found = false;
    // The component count is asked for on each pass, as a script called here may change it.
    for (int i = 0; i < target.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(target.GetComponentClassIDAtIndex(i), CLASS_ID(MonoBehaviour)))
            continue;
        MonoBehaviour& script = static_cast<MonoBehaviour&>(target.GetComponentAtIndex(i));
        ScriptingMethodMono method;
        const int result = FindRPCMethod(script, name, method);
        if (result < 0)
            return false;
        if (result == 0)
            continue;
        // Every script that declares the RPC reads the same arguments.
        arguments.SetReadOffset(start);
        if (!ReadArgumentsAndInvoke(script, method, arguments, sender, timestamp, view))
            return false;
        found = true;
    }
    if (!found)
        ErrorStringObject(
            Format("RPC call failed because the function '%s' does not exist in any script attached to'%s'", name, target.GetName())
                .c_str(),
            target.GetInstanceID());
    return found;
}

void SendOnNetworkInstantiate(Velka::GameObject& clone, int32_t sender, double timestamp)
{
    for (int i = 0; i < clone.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(clone.GetComponentClassIDAtIndex(i), CLASS_ID(MonoBehaviour)))
            continue;
        MonoBehaviour& script = static_cast<MonoBehaviour&>(clone.GetComponentAtIndex(i));
        if (script.GetInstance() == nullptr)
        {
            // A script without an instance is logged and passed over, where an RPC would stop; the
            // remaining scripts are still told.
            ErrorStringObject(Format("Network instantiated object, %s, has a missing script component attached", clone.GetName()).c_str(),
                              clone.GetInstanceID());
            continue;
        }
        // Looked up with GetMethod and not FindRPCMethod, so the method needs no RPC attribute.
        ScriptingMethodMono method = script.GetMethod(kNetworkInstantiate);
        if (method.IsNull())
            continue;
        // With nothing to read, the method can take no parameters or a single NetworkMessageInfo,
        // which gets a default view ID. The result is dropped, so one script that throws does not
        // keep the others from being called.
        RakNet::BitStream none;
        ReadArgumentsAndInvoke(script, method, none, sender, timestamp, NetworkViewID());
    }
    // Children follow only after the object's own scripts have run, so children those scripts
    // added or removed are taken into account.
    if (Transform* transform = clone.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            SendOnNetworkInstantiate(transform->GetChild(i).GetGameObject(), sender, timestamp);
}

void InstallLegacyNetworkScripting()
{
    AddCoreInternalCallTable(kLegacyNetworkCoreSlot, &kLegacyNetworkBindings);
    // Script classes report their RPC methods as their caches are built.
    SetRPCRegistrationCallback(&RegisterNetworkRPCName);
    // The view hooks are fetched, changed in one field and set again, which keeps the other hooks
    // in place. The RPC hooks below are a fresh struct and replace the whole set.
    NetworkViewHooks viewHooks = GetNetworkViewHooks();
    viewHooks.serializeScript = &SerializeScriptState;
    SetNetworkViewHooks(viewHooks);
    NetworkRPCHooks hooks;
    hooks.invoke = &InvokeRPC;
    hooks.networkInstantiated = &SendOnNetworkInstantiate;
    SetNetworkRPCHooks(hooks);
}

void UninstallLegacyNetworkScripting()
{
    // The callbacks are detached first and the call table, which was added first, goes last. As in
    // the install, only one field of the view hooks is touched, while the RPC hooks are reset as a
    // whole.
    SetRPCRegistrationCallback(nullptr);
    SetNetworkRPCHooks({});
    NetworkViewHooks viewHooks = GetNetworkViewHooks();
    viewHooks.serializeScript = nullptr;
    SetNetworkViewHooks(viewHooks);
    RemoveCoreInternalCallTable(kLegacyNetworkCoreSlot, &kLegacyNetworkBindings);
}
