/*
 * Connects the managed networking classes to the native session, manager, network views and master
 * server interface. A script call arrives through the name table near the end, lands in a small
 * function that finds its native object anew, and passes the arguments on; without a manager or
 * session the getters answer a neutral value and the setters do nothing. Managed BitStream and
 * Ping objects carry a native pointer in a field, which may be cleared while the script still
 * holds the object. SerializeScriptState goes the other way: it lends a packer to a managed
 * stream, calls the script's method and takes the packer back. NewHostDataArray turns host records
 * into managed objects.
 */
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkBindings.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkScripting.h"
#include "Runtime/Network/NetworkUtility.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingPointerField.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the other sources.
namespace legacynetworkbindings
{
// Gives the slot itself, not a copy of the pointer, so SerializeScriptState can attach and detach
// the packer through the same function that the calls below read with.
StatePacker*& PointerField(MonoObject* self) { return ScriptingPointerField<StatePacker>(self); }

// Resolves the packer for every BitStream call. The slot is filled only while SerializeScriptState
// runs, so a null object and a stream used after that call both end in the exception.
StatePacker& PackerOrRaise(MonoObject* self)
{
    StatePacker* packer = self != nullptr ? PointerField(self) : nullptr;
    // Raising does not come back here, which is why the dereference below needs no other guard.
    if (packer == nullptr)
        Scripting::RaiseNullException("CHECK_PTR");
    return *packer;
}

// The managed bool crosses as an int. Any nonzero value counts as true and comes back as exactly
// 1, so a 5 passed in leaves as 1 even when the stream is writing.
void BitStream_Serializeb(MonoObject* self, int* value)
{
    bool flag = *value != 0;
    PackerOrRaise(self).SerializeBool(flag);
    *value = flag ? 1 : 0;
}
void BitStream_Serializec(MonoObject* self, uint16_t* value)
{
    // A managed char travels as its low byte.
    uint8_t byte = static_cast<uint8_t>(*value);
    // The packer either sends this byte or replaces it. Storing it back then clears the upper half
    // of the char in both directions: 0x0141 goes out as 0x41, and the caller's variable loses its
    // 0x01.
    PackerOrRaise(self).SerializeByte(byte);
    *value = byte;
}
// These calls hand the caller's own variable to the packer by reference, so one entry point serves
// both directions: the packer reads the variable when writing and may overwrite it when reading.
void BitStream_Serializes(MonoObject* self, int16_t* value) { PackerOrRaise(self).SerializeShort(*value); }
void BitStream_Serializei(MonoObject* self, int32_t* value) { PackerOrRaise(self).SerializeInt(*value); }
// maxDelta goes to the packer untouched; the quaternion and vector forms do the same.
void BitStream_Serializef(MonoObject* self, float* value, float maxDelta) { PackerOrRaise(self).SerializeFloat(*value, maxDelta); }
void BitStream_Serializeq(MonoObject* self, Quaternionf* value, float maxDelta)
{
    PackerOrRaise(self).SerializeQuaternion(*value, maxDelta);
}
void BitStream_Serializev(MonoObject* self, Vector3f* value, float maxDelta) { PackerOrRaise(self).SerializeVector3(*value, maxDelta); }
// The view ID is used in place through the managed struct's memory, so the native NetworkViewID
// must keep the layout of the managed one.
void BitStream_Serializen(MonoObject* self, NetworkViewID* value) { PackerOrRaise(self).SerializeViewID(*value); }
void BitStream_Serialize(MonoObject* self, MonoString** value)
{
    // Resolved before the string exists, because raising would skip the string's destructor.
    StatePacker& packer = PackerOrRaise(self);
    // When reading, the script's old text is irrelevant and is not converted. When writing, a null
    // string goes out as an empty one, so the receiver cannot tell the two apart.
    VelkaStr text = packer.IsReading() || *value == nullptr ? VelkaStr() : scripting_cpp_string_for(*value);
    packer.SerializeString(text);
    // The script's reference is replaced only when reading; a writer keeps the very string object
    // it passed, including null.
    if (packer.IsReading())
        *value = scripting_string_new(text.c_str());
}
bool BitStream_get_isReading(MonoObject* self) { return PackerOrRaise(self).IsReading(); }
bool BitStream_get_isWriting(MonoObject* self) { return !PackerOrRaise(self).IsReading(); }

// May be null, and the callers below test for it on each call instead of keeping the pointer.
NetworkManager* Manager() { return GetNetworkManagerPtr(); }
// The session belongs to the manager, so it is reached through it every time and is null exactly
// when the manager is. The pointer must not be kept beyond the call.
LegacyNetworkSession* Session()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? &manager->GetSession() : nullptr;
}
// Passes the length along, so a zero byte inside the text does not cut the managed string short.
MonoString* NewString(const std::string& text) { return scripting_string_new_len(text.c_str(), int(text.size())); }
// The dotted address without its port; empty while no address is set.
MonoString* AddressString(const RakNet::SystemAddress& address)
{
    // All bits set marks an address that was never assigned; without this test a script would be
    // shown 255.255.255.255.
    if (address.binaryAddress == 0xFFFFFFFFu)
        return scripting_string_new("");
    // A dotted IPv4 address needs at most 15 characters and the terminator, and false leaves the
    // port out, so 32 bytes are ample.
    char text[32];
    address.ToString(false, text, sizeof(text));
    return scripting_string_new(text);
}
// A new address from dotted text (or a host name), keeping the port; the
// old one when the text is none.
RakNet::SystemAddress WithHost(RakNet::SystemAddress address, ICallString host)
{
    const VelkaStr text = host.AsUTF8();
    // The parse works on a copy, since SetBinaryAddress writes into the object it is called on.
    RakNet::SystemAddress changed = address;
    // A null host never reaches the parser. After a successful parse the port is set from the
    // original again, so the result does not depend on what parsing does to it.
    if (!host.IsNull() && changed.SetBinaryAddress(text.c_str()))
        changed.port = address.port;
    return changed;
}
// Only the low 16 bits survive the cast: 65616 becomes 80 and -1 becomes 65535. The host part
// stays as it was, which makes this the counterpart of WithHost.
RakNet::SystemAddress WithPort(RakNet::SystemAddress address, int port)
{
    address.port = static_cast<uint16_t>(port);
    return address;
}

// VelkaEngine.NetworkPlayer
MonoString* NetworkPlayer_GetIPAddress(int32_t player)
{
    // The player arrives as a bare number, the only content of the managed struct that is passed.
    // Without a session the answer is an empty string, not null, so scripts can use it directly.
    LegacyNetworkSession* session = Session();
    return NewString(session != nullptr ? session->GetIPAddress(player) : std::string());
}
int NetworkPlayer_GetPort(int32_t player)
{
    LegacyNetworkSession* session = Session();
    return session != nullptr ? session->GetPort(player) : 0;
}
MonoString* NetworkPlayer_GetExternalIP()
{
    // AddressString also gives an empty text while the session has no external address yet, so the
    // script sees no difference between that and a missing session.
    LegacyNetworkSession* session = Session();
    return session != nullptr ? AddressString(session->GetExternalAddress()) : scripting_string_new("");
}
int NetworkPlayer_GetExternalPort()
{
    LegacyNetworkSession* session = Session();
    const RakNet::SystemAddress address = session != nullptr ? session->GetExternalAddress() : RakNet::SystemAddress();
    // The assignment test makes an unknown external address report 0 in place of whatever port the
    // unassigned address holds.
    return address.IsAssigned() ? address.port : 0;
}
// Asks the machine, not the session, so it also answers before any networking manager exists.
MonoString* NetworkPlayer_GetLocalIP() { return scripting_string_new(GetLocalIP().c_str()); }
int NetworkPlayer_GetLocalPort()
{
    LegacyNetworkSession* session = Session();
    return session != nullptr ? session->GetLocalPort() : 0;
}
// Network.Internal_GetPlayer shares this body.
int NetworkPlayer_GetPlayerIndex()
{
    // -1 stands for having no session. Two names in the table lead here, so a change affects both
    // NetworkPlayer and Network.
    LegacyNetworkSession* session = Session();
    return session != nullptr ? session->GetPlayerID() : -1;
}
MonoString* NetworkPlayer_GetGUID(int32_t player)
{
    LegacyNetworkSession* session = Session();
    // GUIDs are handed over as text, and "0" is the answer when there is no session; the local
    // GUID below follows the same convention.
    return NewString(session != nullptr ? session->GetGUID(player) : std::string("0"));
}
MonoString* NetworkPlayer_GetLocalGUID()
{
    LegacyNetworkSession* session = Session();
    return NewString(session != nullptr ? session->GetLocalGUID() : std::string("0"));
}

// VelkaEngine.NetworkViewID
void NetworkViewID_GetUnassigned(NetworkViewID* out) { *out = NetworkViewID(); }
bool NetworkViewID_IsMine(const NetworkViewID* id)
{
    // Ownership is decided by the manager; without one no ID counts as the caller's own.
    NetworkManager* manager = Manager();
    return manager != nullptr && manager->IsOwnViewID(*id);
}
void NetworkViewID_GetOwner(const NetworkViewID* id, int32_t* player)
{
    // The owner is searched by the number and type of the ID alone; the level prefix is not part
    // of the lookup. Without a session the result is kNoPlayer.
    LegacyNetworkSession* session = Session();
    *player = session != nullptr ? session->GetAllocator().FindOwner(id->m_ID, id->m_Type) : kNoPlayer;
}
MonoString* NetworkViewID_GetString(const NetworkViewID* id) { return scripting_string_new(id->ToString().c_str()); }
// Equality is left to the native operator, so scripts and native code agree on when two IDs are
// the same.
bool NetworkViewID_Compare(const NetworkViewID* a, const NetworkViewID* b) { return *a == *b; }

// VelkaEngine.Ping: the field holds the script's reference to the request.
PingRequest*& PingField(MonoObject* self) { return ScriptingPointerField<PingRequest>(self); }
void Ping_Construct(MonoObject* self, ICallString host)
{
    // Comes before the allocation, so raising on a null object leaves no request behind.
    Scripting::RaiseIfNull(self);
    // The new request starts with the reference that the managed object will own; Ping_Destroy
    // gives it up.
    PingRequest* request = new PingRequest(host.AsUTF8().c_str());
    // Stored before the ping is started, so the managed object already holds the request when the
    // session sees it.
    PingField(self) = request;
    // Without a session the request is never started, yet the object stays usable: the getters
    // still have a request to ask, and Ping_Destroy still releases it.
    if (LegacyNetworkSession* session = Session())
        session->StartPing(request);
}
// Gives up the script's reference only. It releases and does not delete, so another holder of a
// reference can go on using the request.
void Ping_Destroy(MonoObject* self)
{
    if (self == nullptr)
        return;
    PingRequest*& field = PingField(self);
    PingRequest* request = field;
    // Cleared through the reference to the slot before releasing, so a second destroy finds null
    // and the reference is given up once.
    field = nullptr;
    if (request != nullptr)
        request->Release();
}
// A released ping reads as one that never finished.
bool Ping_GetIsDone(MonoObject* self)
{
    PingRequest* request = self != nullptr ? PingField(self) : nullptr;
    return request != nullptr && request->GetIsDone();
}
int Ping_GetTime(MonoObject* self)
{
    PingRequest* request = self != nullptr ? PingField(self) : nullptr;
    // -1 is the time of a ping whose object or request is gone, matching the not-done answer
    // above.
    return request != nullptr ? request->GetTime() : -1;
}
MonoString* Ping_GetIP(MonoObject* self)
{
    PingRequest* request = self != nullptr ? PingField(self) : nullptr;
    // A destroyed ping gives an empty address, not null.
    return scripting_string_new(request != nullptr ? request->GetIP().c_str() : "");
}

// VelkaEngine.NetworkView. Raising skips destructors: each row resolves the
// view before anything with one is on its frame.
NetworkView* View(MonoObject* self) { return Scripting::GetNativeOrRaise<NetworkView>(self); }
// Shared by both RPC forms. modeOrPlayer is a player number when toPlayer is set and an RPC mode
// otherwise. The view comes in already resolved, because the stream and the name have destructors
// that raising would skip.
void SendRPC(NetworkView& view, const VelkaStr& name, bool toPlayer, int modeOrPlayer, MonoArray* arguments)
{
    RakNet::BitStream stream;
    // The arguments are packed against the view's game object and the method name. If that fails
    // nothing is sent, not even an RPC without arguments.
    if (!WriteRPCArguments(view.GetGameObject(), name.c_str(), stream, arguments))
        return;
    if (toPlayer)
        view.RPCToPlayer(name.c_str(), modeOrPlayer, stream);
    else
        view.RPC(name.c_str(), modeOrPlayer, stream);
}
void NetworkView_RPC(MonoObject* self, ICallString name, int mode, MonoArray* arguments)
{
    // Must stay a separate statement ahead of the name conversion. Inside the call below, the
    // UTF-8 string could already exist when View raises, and it would never be freed.
    NetworkView* view = View(self);
    SendRPC(*view, name.AsUTF8(), false, mode, arguments);
}
void NetworkView_RPCTarget(MonoObject* self, ICallString name, int32_t player, MonoArray* arguments)
{
    // Same order as in NetworkView_RPC, for the same reason; only the target differs, one player
    // in place of a mode.
    NetworkView* view = View(self);
    SendRPC(*view, name.AsUTF8(), true, player, arguments);
}
// The view may observe nothing, so the pointer given to the wrapper lookup can be null.
MonoObject* NetworkView_GetObserved(MonoObject* self) { return Scripting::ScriptingWrapperFor(View(self)->GetObserved()); }
void NetworkView_SetObserved(MonoObject* self, MonoObject* component)
{
    // An invalid view raises before the component is looked at.
    NetworkView* view = View(self);
    // A null argument and a wrapper without a native object both end as null, which clears the
    // observed component.
    Object* native = component != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(component)) : nullptr;
    // The wrapper yields a plain Object, so the class is checked before the downcast. Something
    // that is not a Component is treated like null and clears the field; no exception is raised.
    view->SetObserved(native != nullptr && native->IsDerivedFrom(CLASS_ID(Component)) ? static_cast<Velka::Component*>(native) : nullptr);
}
// The plain accessors from here to SetScope rely on View raising for a missing view, so they need
// no null test of their own. Values are passed on without a range check here.
int NetworkView_GetStateSynchronization(MonoObject* self) { return View(self)->GetStateSynchronization(); }
void NetworkView_SetStateSynchronization(MonoObject* self, int value) { View(self)->SetStateSynchronization(value); }
// The struct is returned through a pointer to the caller's variable. If the view is gone, the
// exception comes before the store and the variable keeps its content.
void NetworkView_GetViewID(MonoObject* self, NetworkViewID* out) { *out = View(self)->GetViewID(); }
void NetworkView_SetViewID(MonoObject* self, const NetworkViewID* id) { View(self)->SetViewID(*id); }
int NetworkView_GetGroup(MonoObject* self) { return View(self)->GetGroup(); }
void NetworkView_SetGroup(MonoObject* self, int group) { View(self)->SetGroup(group); }
bool NetworkView_SetScope(MonoObject* self, int32_t player, bool relevant) { return View(self)->SetScope(player, relevant); }
MonoObject* NetworkView_Find(const NetworkViewID* id)
{
    // Looks among the manager's views; without a manager the script gets null, as for something
    // that was not found.
    NetworkManager* manager = Manager();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(manager->ViewIDToNetworkView(*id)) : nullptr;
}

// VelkaEngine.Network
int Network_InitializeServer(int connections, int port, bool useNat)
{
    // The answers are NetworkConnectionError numbers; a missing session is reported as -2, the
    // socket or thread failure.
    LegacyNetworkSession* session = Session();
    if (session == nullptr)
        return kCreateSocketOrThreadFailure;
    // Set before starting, so that InitializeServer already runs with the choice. Unlike the
    // useNat property below, this passes the value on even when it is unchanged.
    session->SetUseNat(useNat);
    return session->InitializeServer(connections, port);
}
// The older two-argument form does not leave the NAT setting alone: it switches it off and then
// starts the server.
int Network_InitializeServerDeprecated(int connections, int port) { return Network_InitializeServer(connections, port, false); }
MonoString* Network_GetIncomingPassword()
{
    // An unset password and a missing session both read as a string, never as null.
    LegacyNetworkSession* session = Session();
    return NewString(session != nullptr ? session->GetIncomingPassword() : std::string());
}
void Network_SetIncomingPassword(ICallString password)
{
    if (LegacyNetworkSession* session = Session())
        session->SetIncomingPassword(password.AsUTF8().c_str());
}
int Network_GetLogLevel()
{
    NetworkManager* manager = Manager();
    // The level is a setting of the manager, not of the session; 0 is reported while there is
    // none.
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}
void Network_SetLogLevel(int level)
{
    if (NetworkManager* manager = Manager())
        manager->SetDebugLevel(level);
}
void Network_InitializeSecurity()
{
    // Asks the session to set up security; the script gets no result back, so a missing session
    // goes unnoticed there.
    if (LegacyNetworkSession* session = Session())
        session->InitializeSecurity();
}
int Network_ConnectToSingleIP(ICallString ip, int port, int localPort, ICallString password)
{
    LegacyNetworkSession* session = Session();
    if (session == nullptr)
        return kCreateSocketOrThreadFailure;
    // Both temporary strings live until the call returns and no longer, so their pointers are good
    // only for its duration. The result is a NetworkConnectionError number.
    return session->Connect(ip.AsUTF8().c_str(), port, localPort, password.AsUTF8().c_str());
}
int Network_ConnectToGuid(ICallString guid, ICallString password)
{
    LegacyNetworkSession* session = Session();
    if (session == nullptr)
        return kCreateSocketOrThreadFailure;
    RakNet::RakNetGUID target;
    // Text that is no GUID is replaced by the unassigned GUID, not by whatever a failed parse left
    // behind. The connect call still runs, and its answer is what the script gets.
    if (!target.FromString(guid.AsUTF8().c_str()))
        target = RakNet::UNASSIGNED_RAKNET_GUID;
    return session->ConnectToGuid(target, 0, password.AsUTF8().c_str());
}
int Network_ConnectToIPs(MonoArray* ips, int port, int localPort, ICallString password)
{
    LegacyNetworkSession* session = Session();
    if (session == nullptr)
        return kCreateSocketOrThreadFailure;
    // The managed strings are copied into native ones first, so the session works on a list that
    // does not refer to the managed heap.
    std::vector<std::string> hosts;
    // A null array counts as an empty one; the session is then called with no hosts and decides
    // the answer.
    const int count = ips != nullptr ? scripting_array_length(ips) : 0;
    // Null entries are left out, so {"a", null, "b"} reaches the session as two hosts. The cast
    // holds because the elements of the managed array are strings.
    for (int i = 0; i < count; ++i)
        if (MonoObject* host = scripting_array_get_object(ips, i))
            hosts.push_back(scripting_cpp_string_for(reinterpret_cast<MonoString*>(host)).c_str());
    return session->ConnectToIPs(hosts, port, localPort, password.AsUTF8().c_str());
}
void Network_Disconnect(int timeout)
{
    // Zero and negative values become 0. Without the test a -1 would turn into 4294967295 when
    // cast to unsigned.
    if (LegacyNetworkSession* session = Session())
        session->Disconnect(timeout > 0 ? static_cast<unsigned>(timeout) : 0u, true);
}
void Network_CloseConnection(int32_t player, bool notify)
{
    // The player number and the notify flag go to the session unchecked; what an unknown player
    // means is decided there.
    if (LegacyNetworkSession* session = Session())
        session->CloseConnection(player, notify);
}
MonoArray* Network_GetConnections()
{
    LegacyNetworkSession* session = Session();
    // Taken as a copy, so the array's length and the loop below work on the same list. No session
    // gives an empty list and so an empty array, never null.
    const std::vector<int32_t> players = session != nullptr ? session->GetConnections() : std::vector<int32_t>();
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    // Without the managed NetworkPlayer class the array holds plain ints. Both have elements of
    // four bytes, so the copying below is the same.
    MonoClass* klass = common != nullptr && common->NetworkPlayer != nullptr ? common->NetworkPlayer : monoapi::mono_get_int32_class();
    MonoArray* array = scripting_array_new(klass, sizeof(int32_t), int(players.size()));
    // The elements are values stored inside the array, not references to objects, so the number is
    // copied into the slot directly. This works only while the managed struct consists of just
    // that one int.
    for (size_t i = 0; i < players.size(); ++i)
        std::memcpy(scripting_array_element_ptr(array, int(i), sizeof(int32_t)), &players[i], sizeof(int32_t));
    return array;
}
void Network_AllocateViewID(NetworkViewID* out)
{
    // Without a manager the script receives the unassigned ID and has to test for it.
    NetworkManager* manager = Manager();
    *out = manager != nullptr ? manager->AllocateViewID() : NetworkViewID();
}
MonoObject* Network_Instantiate(MonoObject* prefab, const Vector3f* position, const Quaternionf* rotation, int group)
{
    Object* native = prefab != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(prefab)) : nullptr;
    // Covers a null prefab and one whose native object has been destroyed. It must come before the
    // manager test and the dereference below, and the wrapper is passed on for the exception.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(prefab);
    NetworkManager* manager = Manager();
    // Instantiate takes references, so the position and rotation pointers have to be valid; the
    // managed side passes the addresses of its structs.
    return manager != nullptr ? Scripting::ScriptingWrapperFor(manager->Instantiate(*native, *position, *rotation, group)) : nullptr;
}
void Network_Destroy(const NetworkViewID* id)
{
    // Objects are destroyed over the network by view ID, so this takes no managed object and
    // raises nothing itself.
    if (NetworkManager* manager = Manager())
        manager->Destroy(*id);
}
void Network_DestroyPlayerObjects(int32_t player)
{
    // Takes the player's number, where Network_Destroy takes a single view.
    if (NetworkManager* manager = Manager())
        manager->DestroyPlayerObjects(player);
}
void Network_RemoveRPCs(int32_t player, const NetworkViewID* id, uint32_t groupMask)
{
    // Player, view and group mask are the same three filters that RemoveRPCsMessage carries, and
    // they go to the manager together in one call.
    if (NetworkManager* manager = Manager())
        manager->RemoveRPCs(player, *id, groupMask);
}
// Source of the three properties below, so they cannot disagree. Without a session it answers
// kDisconnected, which makes both isClient and isServer false.
int PeerType()
{
    LegacyNetworkSession* session = Session();
    return session != nullptr ? session->GetPeerType() : kDisconnected;
}
// An exact comparison: in any other peer state, connecting included, neither this nor isServer is
// true.
bool Network_GetIsClient() { return PeerType() == kClient; }
bool Network_GetIsServer() { return PeerType() == kServer; }
int Network_GetPeerType() { return PeerType(); }
void Network_SetLevelPrefix(int prefix)
{
    // The prefix is passed on as a plain int with no range check here.
    if (LegacyNetworkSession* session = Session())
        session->SetLevelPrefix(prefix);
}
// GetLastPing and GetAveragePing: the kit keeps one figure for both.
int Network_GetPing(int32_t player)
{
    LegacyNetworkSession* session = Session();
    // -1 tells the script that there is no figure because there is no session.
    return session != nullptr ? session->GetLastPing(player) : -1;
}
float Network_GetSendRate()
{
    NetworkManager* manager = Manager();
    // The send rate is kept by the manager, unlike most of the settings around it, which belong to
    // the session.
    return manager != nullptr ? manager->GetSendRate() : 0.0f;
}
void Network_SetSendRate(float rate)
{
    if (NetworkManager* manager = Manager())
        manager->SetSendRate(rate);
}
bool Network_GetIsMessageQueueRunning()
{
    LegacyNetworkSession* session = Session();
    // Without a session the queue reads as stopped, and setting it has no effect that a later read
    // would show.
    return session != nullptr && session->GetMessageQueueRunning();
}
void Network_SetIsMessageQueueRunning(bool running)
{
    if (LegacyNetworkSession* session = Session())
        session->SetMessageQueueRunning(running);
}
void Network_SetReceivingEnabled(int32_t player, int group, bool enabled)
{
    // Receiving is switched for one player and one group at a time; there is no form for all
    // players as there is for sending.
    if (LegacyNetworkSession* session = Session())
        session->SetReceivingEnabled(player, group, enabled);
}
void Network_SetSendingGlobal(int group, bool enabled)
{
    // Switches a group without naming a player; the call after it does the same for a single
    // player.
    if (LegacyNetworkSession* session = Session())
        session->SetSendingGlobal(group, enabled);
}
void Network_SetSendingSpecific(int32_t player, int group, bool enabled)
{
    if (LegacyNetworkSession* session = Session())
        session->SetSendingEnabled(player, group, enabled);
}
void Network_GetTime(double* out)
{
    // The session's own time is converted to seconds and stored through the pointer. The variable
    // is always written, with 0 when there is no session.
    LegacyNetworkSession* session = Session();
    *out = session != nullptr ? NetworkTimeToSeconds(session->GetTime()) : 0.0;
}
int Network_GetMinimumAllocatableViewIDs()
{
    LegacyNetworkSession* session = Session();
    // Reads 0 without a session. The batches a client is given are computed from a minimum like
    // this one, where anything below 1 counts as 1.
    return session != nullptr ? session->GetMinimumAllocatableViewIDs() : 0;
}
void Network_SetMinimumAllocatableViewIDs(int minimum)
{
    if (LegacyNetworkSession* session = Session())
        session->SetMinimumAllocatableViewIDs(minimum);
}
bool Network_GetUseNat()
{
    LegacyNetworkSession* session = Session();
    return session != nullptr && session->GetUseNat();
}
void Network_SetUseNat(bool on)
{
    LegacyNetworkSession* session = Session();
    // A write of the current value is not passed on, so a script may assign the property
    // repeatedly without the session doing any work.
    if (session != nullptr && session->GetUseNat() != on)
        session->SetUseNat(on);
}
MonoString* Network_GetFacilitatorIP()
{
    LegacyNetworkSession* session = Session();
    // The getters ask for the facilitator address with true, while the setters below start from
    // the one returned for false. Keep the two apart when changing either.
    return session != nullptr ? AddressString(session->GetFacilitatorAddress(true)) : scripting_string_new("");
}
void Network_SetFacilitatorIP(ICallString ip)
{
    // Host and port are separate properties of one address, so each setter reads the address,
    // changes its own half and writes it back. Text that cannot be parsed therefore writes the old
    // address again.
    if (LegacyNetworkSession* session = Session())
        session->SetFacilitatorAddress(WithHost(session->GetFacilitatorAddress(false), ip));
}
int Network_GetFacilitatorPort()
{
    LegacyNetworkSession* session = Session();
    return session != nullptr ? session->GetFacilitatorAddress(true).port : 0;
}
void Network_SetFacilitatorPort(int port)
{
    // The port is cut to 16 bits by WithPort and the host is kept, so the two properties can be
    // set in either order.
    if (LegacyNetworkSession* session = Session())
        session->SetFacilitatorAddress(WithPort(session->GetFacilitatorAddress(false), port));
}
int Network_TestConnection(bool force)
{
    LegacyNetworkSession* session = Session();
    // The first argument selects the kind of test, false here and true in the NAT form below;
    // force is passed through. -1 means no session.
    return session != nullptr ? session->TestConnection(false, force) : -1;
}
int Network_TestConnectionNAT(bool force)
{
    LegacyNetworkSession* session = Session();
    return session != nullptr ? session->TestConnection(true, force) : -1;
}
MonoString* Network_GetConnectionTesterIP()
{
    LegacyNetworkSession* session = Session();
    // The tester address has a single form, so getter and setter start from the same value, unlike
    // the facilitator's.
    return session != nullptr ? AddressString(session->GetConnectionTesterAddress()) : scripting_string_new("");
}
void Network_SetConnectionTesterIP(ICallString ip)
{
    // Replaces the host only, so a tester port set earlier survives.
    if (LegacyNetworkSession* session = Session())
        session->SetConnectionTesterAddress(WithHost(session->GetConnectionTesterAddress(), ip));
}
int Network_GetConnectionTesterPort()
{
    LegacyNetworkSession* session = Session();
    return session != nullptr ? session->GetConnectionTesterAddress().port : 0;
}
void Network_SetConnectionTesterPort(int port)
{
    if (LegacyNetworkSession* session = Session())
        session->SetConnectionTesterAddress(WithPort(session->GetConnectionTesterAddress(), port));
}
// Depends on the machine's addresses and not on a session, so it can be called at any time. The
// inner call reaches the free function, whose name lacks the Network_ prefix.
bool Network_HavePublicAddress() { return HavePublicAddress(); }
int Network_GetMaxConnections()
{
    LegacyNetworkSession* session = Session();
    return session != nullptr ? session->GetMaxConnections() : 0;
}
void Network_SetMaxConnections(int connections)
{
    // The value goes to the session as it is, without a lower or upper limit here.
    if (LegacyNetworkSession* session = Session())
        session->SetMaxConnections(connections);
}
MonoString* Network_GetProxyIP()
{
    LegacyNetworkSession* session = Session();
    // A proxy address that was never set reads as an empty string, the same as without a session.
    return session != nullptr ? AddressString(session->GetProxyAddress()) : scripting_string_new("");
}
void Network_SetProxyIP(ICallString ip)
{
    // Changing the address does not switch the proxy on; that is the separate useProxy property.
    if (LegacyNetworkSession* session = Session())
        session->SetProxyAddress(WithHost(session->GetProxyAddress(), ip));
}
int Network_GetProxyPort()
{
    LegacyNetworkSession* session = Session();
    return session != nullptr ? session->GetProxyAddress().port : 0;
}
void Network_SetProxyPort(int port)
{
    if (LegacyNetworkSession* session = Session())
        session->SetProxyAddress(WithPort(session->GetProxyAddress(), port));
}
bool Network_GetUseProxy()
{
    LegacyNetworkSession* session = Session();
    // Both a missing session and a disabled proxy read as false.
    return session != nullptr && session->GetUseProxy();
}
void Network_SetUseProxy(bool on)
{
    if (LegacyNetworkSession* session = Session())
        session->SetUseProxy(on);
}
MonoString* Network_GetProxyPassword()
{
    LegacyNetworkSession* session = Session();
    // The text is copied with its length, so the script reads back all of the stored password.
    return NewString(session != nullptr ? session->GetProxyPassword() : std::string());
}
void Network_SetProxyPassword(ICallString password)
{
    if (LegacyNetworkSession* session = Session())
        session->SetProxyPassword(password.AsUTF8().c_str());
}

// VelkaEngine.MasterServer
MonoString* MasterServer_GetIPAddress()
{
    // The master server interface is fetched by itself, independent of the manager and session,
    // and may be null on its own account.
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    return master != nullptr ? AddressString(master->GetAddress()) : scripting_string_new("");
}
void MasterServer_SetIPAddress(ICallString ip)
{
    // The same read, change and write back as for the session's addresses, so the port stays.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->SetAddress(WithHost(master->GetAddress(), ip));
}
int MasterServer_GetPort()
{
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    return master != nullptr ? master->GetAddress().port : 0;
}
void MasterServer_SetPort(int port)
{
    // Keeps the host, and cuts the number to 16 bits in WithPort.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->SetAddress(WithPort(master->GetAddress(), port));
}
void MasterServer_RequestHostList(ICallString gameType)
{
    // Only sends the query. The script gets no result here and collects the hosts through
    // PollHostList.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->QueryHostList(gameType.AsUTF8().c_str());
}

// Fills the managed HostData's fields in their declared order.
class HostDataWriter
{
public:
    // Keeps a reference to the field list, not a copy, so the list must outlive the writer. The
    // calls are chained, and each takes the next field, so their order is what ties a value to its
    // field.
    HostDataWriter(MonoObject* object, const std::vector<MonoClassField*>& fields) : m_Object(object), m_Fields(fields) {}
    // The runtime wants the address of a value for a value-type field; the reference-type calls
    // below pass the object itself instead.
    HostDataWriter& Int(int value)
    {
        if (MonoClassField* field = Next())
            monoapi::mono_field_set_value(m_Object, field, &value);
        return *this;
    }
    HostDataWriter& Text(const std::string& text)
    {
        // The string object is passed directly, since the field holds a reference.
        if (MonoClassField* field = Next())
            monoapi::mono_field_set_value(m_Object, field, NewString(text));
        return *this;
    }
    HostDataWriter& Texts(const std::vector<std::string>& texts)
    {
        // Built before the field is taken, with one managed string per entry. No entries give an
        // empty array, so the script never finds null in the field.
        MonoArray* array = scripting_array_new(monoapi::mono_get_string_class(), sizeof(MonoObject*), int(texts.size()));
        for (size_t i = 0; i < texts.size(); ++i)
            scripting_array_set_object(array, int(i), reinterpret_cast<MonoObject*>(NewString(texts[i])));
        if (MonoClassField* field = Next())
            monoapi::mono_field_set_value(m_Object, field, array);
        return *this;
    }

private:
    // Moves one field on per call and answers null once the list is used up. A managed class with
    // fewer fields than values thus loses the last values instead of reading past the list.
    MonoClassField* Next() { return m_Next < m_Fields.size() ? m_Fields[m_Next++] : nullptr; }
    MonoObject* m_Object;
    const std::vector<MonoClassField*>& m_Fields;
    // Index of the field that the next call will fill; it only ever grows.
    size_t m_Next = 0;
};

MonoArray* MasterServer_PollHostList()
{
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    // Without a master server interface the script receives an array of length 0, so it can loop
    // over the result without a null test.
    return NewHostDataArray(master != nullptr ? master->PollHostList() : std::vector<HostRecord>());
}
void MasterServer_RegisterHost(ICallString gameType, ICallString gameName, ICallString comment)
{
    // The three converted strings exist together until the call returns; the pointers must not be
    // used after that.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->RegisterHost(gameType.AsUTF8().c_str(), gameName.AsUTF8().c_str(), comment.AsUTF8().c_str());
}
void MasterServer_UnregisterHost()
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->UnregisterHost();
}
void MasterServer_ClearHostList()
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->ClearHostList();
}
int MasterServer_GetUpdateRate()
{
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    // 0 stands for no interface; the value is in seconds, as the setter's parameter is.
    return master != nullptr ? master->GetUpdateRate() : 0;
}
void MasterServer_SetUpdateRate(int seconds)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->SetUpdateRate(seconds);
}
bool MasterServer_GetDedicatedServer()
{
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    // False without an interface, which a script cannot tell from a server that is not dedicated.
    return master != nullptr && master->GetDedicatedServer();
}
void MasterServer_SetDedicatedServer(bool dedicated)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->SetDedicatedServer(dedicated);
}

// VelkaEngine.NetworkMessageInfo
MonoObject* NetworkMessageInfo_NullNetworkView() { return nullptr; }

// The managed NetworkMessageInfo's layout.
struct ManagedMessageInfo
{
    // The struct's address is given to the script call as the raw argument, so order and sizes
    // must equal those of the managed type: 8 + 4 + 3 * 4 = 24 bytes, with no padding between.
    double timestamp;
    int32_t sender;
    // Level prefix, number and type, in this order; SerializeScriptState fills them so.
    uint32_t view[3];
};
} // namespace legacynetworkbindings

// Pairs the full managed name with its function. The name must match the managed declaration
// letter for letter, and the function's parameters must match it too. Rows with INTERNAL_CALL_ in
// the name take their struct arguments by pointer. Two functions appear twice: the player index
// serves NetworkPlayer and Network, and the ping serves both GetLastPing and GetAveragePing. A new
// binding needs a row here besides its function.
#define LEGACY_NETWORK_BINDINGS(X)                                                                                           \
    X("VelkaEngine.NetworkPlayer::Internal_GetIPAddress", legacynetworkbindings::NetworkPlayer_GetIPAddress)                 \
    X("VelkaEngine.NetworkPlayer::Internal_GetPort", legacynetworkbindings::NetworkPlayer_GetPort)                           \
    X("VelkaEngine.NetworkPlayer::Internal_GetExternalIP", legacynetworkbindings::NetworkPlayer_GetExternalIP)               \
    X("VelkaEngine.NetworkPlayer::Internal_GetExternalPort", legacynetworkbindings::NetworkPlayer_GetExternalPort)           \
    X("VelkaEngine.NetworkPlayer::Internal_GetLocalIP", legacynetworkbindings::NetworkPlayer_GetLocalIP)                     \
    X("VelkaEngine.NetworkPlayer::Internal_GetLocalPort", legacynetworkbindings::NetworkPlayer_GetLocalPort)                 \
    X("VelkaEngine.NetworkPlayer::Internal_GetPlayerIndex", legacynetworkbindings::NetworkPlayer_GetPlayerIndex)             \
    X("VelkaEngine.NetworkPlayer::Internal_GetGUID", legacynetworkbindings::NetworkPlayer_GetGUID)                           \
    X("VelkaEngine.NetworkPlayer::Internal_GetLocalGUID", legacynetworkbindings::NetworkPlayer_GetLocalGUID)                 \
    X("VelkaEngine.NetworkViewID::INTERNAL_get_unassigned", legacynetworkbindings::NetworkViewID_GetUnassigned)              \
    X("VelkaEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine", legacynetworkbindings::NetworkViewID_IsMine)               \
    X("VelkaEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner", legacynetworkbindings::NetworkViewID_GetOwner)           \
    X("VelkaEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString", legacynetworkbindings::NetworkViewID_GetString)         \
    X("VelkaEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare", legacynetworkbindings::NetworkViewID_Compare)             \
    X("VelkaEngine.Ping::.ctor", legacynetworkbindings::Ping_Construct)                                                      \
    X("VelkaEngine.Ping::DestroyPing", legacynetworkbindings::Ping_Destroy)                                                  \
    X("VelkaEngine.Ping::get_isDone", legacynetworkbindings::Ping_GetIsDone)                                                 \
    X("VelkaEngine.Ping::get_time", legacynetworkbindings::Ping_GetTime)                                                     \
    X("VelkaEngine.Ping::get_ip", legacynetworkbindings::Ping_GetIP)                                                         \
    X("VelkaEngine.NetworkView::Internal_RPC", legacynetworkbindings::NetworkView_RPC)                                       \
    X("VelkaEngine.NetworkView::Internal_RPC_Target", legacynetworkbindings::NetworkView_RPCTarget)                          \
    X("VelkaEngine.NetworkView::get_observed", legacynetworkbindings::NetworkView_GetObserved)                               \
    X("VelkaEngine.NetworkView::set_observed", legacynetworkbindings::NetworkView_SetObserved)                               \
    X("VelkaEngine.NetworkView::get_stateSynchronization", legacynetworkbindings::NetworkView_GetStateSynchronization)       \
    X("VelkaEngine.NetworkView::set_stateSynchronization", legacynetworkbindings::NetworkView_SetStateSynchronization)       \
    X("VelkaEngine.NetworkView::Internal_GetViewID", legacynetworkbindings::NetworkView_GetViewID)                           \
    X("VelkaEngine.NetworkView::INTERNAL_CALL_Internal_SetViewID", legacynetworkbindings::NetworkView_SetViewID)             \
    X("VelkaEngine.NetworkView::get_group", legacynetworkbindings::NetworkView_GetGroup)                                     \
    X("VelkaEngine.NetworkView::set_group", legacynetworkbindings::NetworkView_SetGroup)                                     \
    X("VelkaEngine.NetworkView::SetScope", legacynetworkbindings::NetworkView_SetScope)                                      \
    X("VelkaEngine.NetworkView::INTERNAL_CALL_Find", legacynetworkbindings::NetworkView_Find)                                \
    X("VelkaEngine.Network::InitializeServer", legacynetworkbindings::Network_InitializeServer)                              \
    X("VelkaEngine.Network::Internal_InitializeServerDeprecated", legacynetworkbindings::Network_InitializeServerDeprecated) \
    X("VelkaEngine.Network::get_incomingPassword", legacynetworkbindings::Network_GetIncomingPassword)                       \
    X("VelkaEngine.Network::set_incomingPassword", legacynetworkbindings::Network_SetIncomingPassword)                       \
    X("VelkaEngine.Network::get_logLevel", legacynetworkbindings::Network_GetLogLevel)                                       \
    X("VelkaEngine.Network::set_logLevel", legacynetworkbindings::Network_SetLogLevel)                                       \
    X("VelkaEngine.Network::InitializeSecurity", legacynetworkbindings::Network_InitializeSecurity)                          \
    X("VelkaEngine.Network::Internal_ConnectToSingleIP", legacynetworkbindings::Network_ConnectToSingleIP)                   \
    X("VelkaEngine.Network::Internal_ConnectToGuid", legacynetworkbindings::Network_ConnectToGuid)                           \
    X("VelkaEngine.Network::Internal_ConnectToIPs", legacynetworkbindings::Network_ConnectToIPs)                             \
    X("VelkaEngine.Network::Disconnect", legacynetworkbindings::Network_Disconnect)                                          \
    X("VelkaEngine.Network::CloseConnection", legacynetworkbindings::Network_CloseConnection)                                \
    X("VelkaEngine.Network::get_connections", legacynetworkbindings::Network_GetConnections)                                 \
    X("VelkaEngine.Network::Internal_GetPlayer", legacynetworkbindings::NetworkPlayer_GetPlayerIndex)                        \
    X("VelkaEngine.Network::Internal_AllocateViewID", legacynetworkbindings::Network_AllocateViewID)                         \
    X("VelkaEngine.Network::INTERNAL_CALL_Instantiate", legacynetworkbindings::Network_Instantiate)                          \
    X("VelkaEngine.Network::INTERNAL_CALL_Destroy", legacynetworkbindings::Network_Destroy)                                  \
    X("VelkaEngine.Network::DestroyPlayerObjects", legacynetworkbindings::Network_DestroyPlayerObjects)                      \
    X("VelkaEngine.Network::INTERNAL_CALL_Internal_RemoveRPCs", legacynetworkbindings::Network_RemoveRPCs)                   \
    X("VelkaEngine.Network::get_isClient", legacynetworkbindings::Network_GetIsClient)                                       \
    X("VelkaEngine.Network::get_isServer", legacynetworkbindings::Network_GetIsServer)                                       \
    X("VelkaEngine.Network::get_peerType", legacynetworkbindings::Network_GetPeerType)                                       \
    X("VelkaEngine.Network::SetLevelPrefix", legacynetworkbindings::Network_SetLevelPrefix)                                  \
    X("VelkaEngine.Network::GetLastPing", legacynetworkbindings::Network_GetPing)                                            \
    X("VelkaEngine.Network::GetAveragePing", legacynetworkbindings::Network_GetPing)                                         \
    X("VelkaEngine.Network::get_sendRate", legacynetworkbindings::Network_GetSendRate)                                       \
    X("VelkaEngine.Network::set_sendRate", legacynetworkbindings::Network_SetSendRate)                                       \
    X("VelkaEngine.Network::get_isMessageQueueRunning", legacynetworkbindings::Network_GetIsMessageQueueRunning)             \
    X("VelkaEngine.Network::set_isMessageQueueRunning", legacynetworkbindings::Network_SetIsMessageQueueRunning)             \
    X("VelkaEngine.Network::SetReceivingEnabled", legacynetworkbindings::Network_SetReceivingEnabled)                        \
    X("VelkaEngine.Network::Internal_SetSendingGlobal", legacynetworkbindings::Network_SetSendingGlobal)                     \
    X("VelkaEngine.Network::Internal_SetSendingSpecific", legacynetworkbindings::Network_SetSendingSpecific)                 \
    X("VelkaEngine.Network::Internal_GetTime", legacynetworkbindings::Network_GetTime)                                       \
    X("VelkaEngine.Network::get_minimumAllocatableViewIDs", legacynetworkbindings::Network_GetMinimumAllocatableViewIDs)     \
    X("VelkaEngine.Network::set_minimumAllocatableViewIDs", legacynetworkbindings::Network_SetMinimumAllocatableViewIDs)     \
    X("VelkaEngine.Network::get_useNat", legacynetworkbindings::Network_GetUseNat)                                           \
    X("VelkaEngine.Network::set_useNat", legacynetworkbindings::Network_SetUseNat)                                           \
    X("VelkaEngine.Network::get_natFacilitatorIP", legacynetworkbindings::Network_GetFacilitatorIP)                          \
    X("VelkaEngine.Network::set_natFacilitatorIP", legacynetworkbindings::Network_SetFacilitatorIP)                          \
    X("VelkaEngine.Network::get_natFacilitatorPort", legacynetworkbindings::Network_GetFacilitatorPort)                      \
    X("VelkaEngine.Network::set_natFacilitatorPort", legacynetworkbindings::Network_SetFacilitatorPort)                      \
    X("VelkaEngine.Network::TestConnection", legacynetworkbindings::Network_TestConnection)                                  \
    X("VelkaEngine.Network::TestConnectionNAT", legacynetworkbindings::Network_TestConnectionNAT)                            \
    X("VelkaEngine.Network::get_connectionTesterIP", legacynetworkbindings::Network_GetConnectionTesterIP)                   \
    X("VelkaEngine.Network::set_connectionTesterIP", legacynetworkbindings::Network_SetConnectionTesterIP)                   \
    X("VelkaEngine.Network::get_connectionTesterPort", legacynetworkbindings::Network_GetConnectionTesterPort)               \
    X("VelkaEngine.Network::set_connectionTesterPort", legacynetworkbindings::Network_SetConnectionTesterPort)               \
    X("VelkaEngine.Network::HavePublicAddress", legacynetworkbindings::Network_HavePublicAddress)                            \
    X("VelkaEngine.Network::get_maxConnections", legacynetworkbindings::Network_GetMaxConnections)                           \
    X("VelkaEngine.Network::set_maxConnections", legacynetworkbindings::Network_SetMaxConnections)                           \
    X("VelkaEngine.Network::get_proxyIP", legacynetworkbindings::Network_GetProxyIP)                                         \
    X("VelkaEngine.Network::set_proxyIP", legacynetworkbindings::Network_SetProxyIP)                                         \
    X("VelkaEngine.Network::get_proxyPort", legacynetworkbindings::Network_GetProxyPort)                                     \
    X("VelkaEngine.Network::set_proxyPort", legacynetworkbindings::Network_SetProxyPort)                                     \
    X("VelkaEngine.Network::get_useProxy", legacynetworkbindings::Network_GetUseProxy)                                       \
    X("VelkaEngine.Network::set_useProxy", legacynetworkbindings::Network_SetUseProxy)                                       \
    X("VelkaEngine.Network::get_proxyPassword", legacynetworkbindings::Network_GetProxyPassword)                             \
    X("VelkaEngine.Network::set_proxyPassword", legacynetworkbindings::Network_SetProxyPassword)                             \
    X("VelkaEngine.BitStream::Serializeb", legacynetworkbindings::BitStream_Serializeb)                                      \
    X("VelkaEngine.BitStream::Serializec", legacynetworkbindings::BitStream_Serializec)                                      \
    X("VelkaEngine.BitStream::Serializes", legacynetworkbindings::BitStream_Serializes)                                      \
    X("VelkaEngine.BitStream::Serializei", legacynetworkbindings::BitStream_Serializei)                                      \
    X("VelkaEngine.BitStream::Serializef", legacynetworkbindings::BitStream_Serializef)                                      \
    X("VelkaEngine.BitStream::INTERNAL_CALL_Serializeq", legacynetworkbindings::BitStream_Serializeq)                        \
    X("VelkaEngine.BitStream::INTERNAL_CALL_Serializev", legacynetworkbindings::BitStream_Serializev)                        \
    X("VelkaEngine.BitStream::INTERNAL_CALL_Serializen", legacynetworkbindings::BitStream_Serializen)                        \
    X("VelkaEngine.BitStream::Serialize", legacynetworkbindings::BitStream_Serialize)                                        \
    X("VelkaEngine.BitStream::get_isReading", legacynetworkbindings::BitStream_get_isReading)                                \
    X("VelkaEngine.BitStream::get_isWriting", legacynetworkbindings::BitStream_get_isWriting)                                \
    X("VelkaEngine.MasterServer::get_ipAddress", legacynetworkbindings::MasterServer_GetIPAddress)                           \
    X("VelkaEngine.MasterServer::set_ipAddress", legacynetworkbindings::MasterServer_SetIPAddress)                           \
    X("VelkaEngine.MasterServer::get_port", legacynetworkbindings::MasterServer_GetPort)                                     \
    X("VelkaEngine.MasterServer::set_port", legacynetworkbindings::MasterServer_SetPort)                                     \
    X("VelkaEngine.MasterServer::RequestHostList", legacynetworkbindings::MasterServer_RequestHostList)                      \
    X("VelkaEngine.MasterServer::PollHostList", legacynetworkbindings::MasterServer_PollHostList)                            \
    X("VelkaEngine.MasterServer::RegisterHost", legacynetworkbindings::MasterServer_RegisterHost)                            \
    X("VelkaEngine.MasterServer::UnregisterHost", legacynetworkbindings::MasterServer_UnregisterHost)                        \
    X("VelkaEngine.MasterServer::ClearHostList", legacynetworkbindings::MasterServer_ClearHostList)                          \
    X("VelkaEngine.MasterServer::get_updateRate", legacynetworkbindings::MasterServer_GetUpdateRate)                         \
    X("VelkaEngine.MasterServer::set_updateRate", legacynetworkbindings::MasterServer_SetUpdateRate)                         \
    X("VelkaEngine.MasterServer::get_dedicatedServer", legacynetworkbindings::MasterServer_GetDedicatedServer)               \
    X("VelkaEngine.MasterServer::set_dedicatedServer", legacynetworkbindings::MasterServer_SetDedicatedServer)               \
    X("VelkaEngine.NetworkMessageInfo::NullNetworkView", legacynetworkbindings::NetworkMessageInfo_NullNetworkView)
// Expands the list above into the table; after that the macro has done its work and is removed, so
// the name cannot clash in a joined build.
VELKA_INTERNAL_CALL_TABLE(kLegacyNetworkBindings, LEGACY_NETWORK_BINDINGS)
#undef LEGACY_NETWORK_BINDINGS

MonoArray* NewHostDataArray(const std::vector<HostRecord>& records)
{
    using namespace legacynetworkbindings;
    // The class table and the HostData class in it can each be absent, for which the next lines
    // give an empty array of plain objects, so the caller still has a valid array.
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* klass = common != nullptr ? common->HostData : nullptr;
    if (klass == nullptr)
        return scripting_array_new(monoapi::mono_get_object_class(), sizeof(MonoObject*), 0);
    std::vector<MonoClassField*> fields;
    // Read once for all records and shared by the writers in the loop, which only refer to it.
    scripting_class_get_fields(klass, fields);
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), int(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
    {
        const HostRecord& record = records[i];
        // Each record gets its own managed object; the array starts out holding only empty
        // references.
        MonoObject* host = scripting_object_new(klass);
        // Ten values in the order in which the managed class declares its fields. Nothing here
        // compares names: if a field were added in third place, gameName and all later values
        // would each land one field too early, so class and chain must change together.
        HostDataWriter(host, fields)
            .Int(record.useNat)
            .Text(record.gameType)
            .Text(record.gameName)
            .Int(record.connectedPlayers)
            .Int(record.playerLimit)
            .Texts(record.ip)
            .Int(record.port)
            .Int(record.passwordProtected ? 1 : 0)
            .Text(record.comment)
            .Text(record.guid);
        // The object is stored after all of its fields are filled, at the same index as its
        // record.
        scripting_array_set_object(array, int(i), host);
    }
    return array;
}

// Lets a script read or write its state for a network view. It wraps the packer in a managed
// stream, calls the script's method with the stream and the message info, and detaches the packer
// again. The packer stays the caller's and has to live only for this call; its own mode decides
// whether the script sends or receives.
void SerializeScriptState(Velka::Component& component, StatePacker& packer, const NetworkMessageInfo& info)
{
    using namespace legacynetworkbindings;
    // An unchecked cast: the caller must pass only components that are MonoBehaviours.
    MonoBehaviour& script = static_cast<MonoBehaviour&>(component);
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    ScriptingMethodMono method = script.GetMethod(kSerializeNetView);
    // A script without the method, without a managed instance, or loaded without the BitStream
    // class is skipped quietly. Nothing is written to or read from the packer then.
    if (common == nullptr || common->BitStream == nullptr || method.IsNull() || script.GetInstance() == nullptr)
        return;
    // A new stream object is made for each call, so one kept from an earlier call never gets a
    // packer again.
    MonoObject* stream = scripting_object_new(common->BitStream);
    if (stream == nullptr)
        return;
    // From here the BitStream functions reach the packer through this object. It must be in place
    // before the invocation, or the script's first Serialize would raise.
    PointerField(stream) = &packer;
    // Must stay alive until Invoke returns, since its address is what the invocation is given. The
    // initialisers follow the declared order, the three parts of the view ID included.
    ManagedMessageInfo managedInfo{info.timestamp, info.sender, {info.viewID.m_LevelPrefix, info.viewID.m_ID, info.viewID.m_Type}};
    ScriptingInvocation invocation(method);
    invocation.object = script.GetInstance();
    // Ties an exception in the script to this component when it is reported.
    invocation.objectInstanceIDContextForException = script.GetInstanceID();
    // The arguments are added in the order of the managed method's parameters, the stream first
    // and the info second.
    invocation.AddObject(stream);
    invocation.AddStruct(&managedInfo);
    // Receives an exception from the script, so that control returns here and the packer is
    // detached in that case as well.
    MonoObject* thrown = nullptr;
    invocation.Invoke(&thrown);
    // The packer goes when this call ends: a stream the script kept throws.
    PointerField(stream) = nullptr;
}
