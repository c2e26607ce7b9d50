// VelkaEngine.Networking: the configuration records behind their managed
// wrappers and NetworkTransport over the transport manager.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Network/Qorn/Module/QornModule.h"
#include "Runtime/Network/Qorn/QornManager.h"

// A named namespace: a unity build may join this file with other bindings.
namespace qorn::bindings
{
// Manager() raises with this text when no transport manager exists, so a script that calls too
// early reads it as the message of a null reference exception.
const char kMissingManager[] = "Before using the library you should call Init() and do not forget to call Shutdown() afterwards";

// Counter behind GetNextSceneId. It belongs to the process, not to the transport: neither the Init
// nor the Shutdown binding resets it, so the numbering goes on across a restart of the transport.
// It is a plain int without a lock.
int g_SceneId = 1;

// Gives the slot inside a managed wrapper that holds its native record, as a reference, so that
// constructors and Dispose can replace the pointer in place. Nothing checks T or self here: T must
// be the type this wrapper class was built with, and self must not be null.
template<class T>
T*& Field(MonoObject* self)
{
    // The slot sits directly after Mono's object header, so the managed class must keep the native
    // pointer as its first instance field. A field declared before it would be read as the
    // pointer.
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

// Raising skips destructors: every call resolves its object first.
template<class T>
T& Ref(MonoObject* self)
{
    // A null wrapper and a wrapper whose record was disposed both come out as null here and raise
    // the same exception. The test on self must come first, because Field computes an address from
    // it.
    T* native = self != nullptr ? Field<T>(self) : nullptr;
    if (native == nullptr) [[unlikely]]
        Scripting::RaiseNullException("GetRef");
    // The reference points into memory the wrapper owns. It is good until Dispose or another
    // InitWrapper on the same object deletes the record, so keep it no longer than the call.
    return *native;
}

// Entry check of the calls that need a running transport. They fetch the manager before they build
// a VelkaStr: the raise does not return and runs no destructors, so a string built earlier would
// leak its memory.
TransportManager& Manager()
{
    // The instance is asked for on each call and not cached, since a script may shut the transport
    // down and start it again between two calls.
    TransportManager* manager = TransportManager::Get();
    if (manager == nullptr) [[unlikely]]
        Scripting::RaiseNullException("%s", kMissingManager);
    // Reached only with a live manager, so callers use the reference without a test of their own.
    return *manager;
}

// The first element of a script's array, or null when size does not fit in
// it: a size beyond the array would read or write past the managed memory.
uint8_t* Bytes(MonoArray* array, int size, uint8_t* error)
{
    // A null array counts as length 0. Null with size 0 therefore passes as an empty buffer and
    // leaves *error alone, while null with size 1 is refused below.
    const int length = array != nullptr ? scripting_array_length(array) : 0;
    // The size may equal the length but not exceed it: with an array of 100 bytes, 100 is accepted
    // and 101 ends in ErrBadOperation.
    if (size < 0 || size > length)
    {
        *error = ErrBadOperation;
        // Null alone does not mean failure, since an empty array gives null too. Callers therefore
        // look at the size as well: null together with a positive size is the refused case.
        return nullptr;
    }
    // An array of length 0 has no element whose address could be taken, hence the null. Otherwise
    // the pointer leads into the script's own array, not to a copy, so what the manager writes
    // there is what the script sees.
    return length > 0 ? reinterpret_cast<uint8_t*>(scripting_array_element_ptr(array, 0, 1)) : nullptr;
}

MonoString* String(const VelkaStr& text) { return scripting_string_new(text.c_str()); }

// ---- ConnectionSimulatorConfig

void ConnectionSimulatorConfig_ctor(MonoObject* self, int outMin, int outAvg, int inMin, int inAvg, float loss)
{
    // The new record is complete before the old one is deleted, and the slot is set last. Running
    // the constructor twice on one object thus replaces the record instead of leaking it; the
    // first time the slot is null, as Mono zeroes new objects, and the delete does nothing. The
    // values fill the record by position, so their order must follow its fields.
    auto* config = new ConnectionSimulatorConfig{outMin, outAvg, inMin, inAvg, loss};
    delete Field<ConnectionSimulatorConfig>(self);
    Field<ConnectionSimulatorConfig>(self) = config;
}

// Frees the record and empties the slot. The other Dispose functions below follow the same three
// steps with their own record type.
void ConnectionSimulatorConfig_Dispose(MonoObject* self)
{
    // A null wrapper is ignored and raises nothing, unlike in the calls that go through Ref.
    if (self == nullptr)
        return;
    delete Field<ConnectionSimulatorConfig>(self);
    // The cleared slot lets Dispose run again, for example from a script and later from a
    // finalizer: the second delete gets null and does nothing.
    Field<ConnectionSimulatorConfig>(self) = nullptr;
}

// ---- ConnectionConfigInternal

void ConnectionConfigInternal_InitWrapper(MonoObject* self)
{
    // Starts from the record's own defaults; the Init setters below then overwrite single fields.
    // A second InitWrapper on the same object drops the values set before it.
    auto* config = new ConnectionConfig();
    delete Field<ConnectionConfig>(self);
    Field<ConnectionConfig>(self) = config;
}

// Only the low 8 bits of value reach the record, so 257 would be added as 1. The byte that comes
// back is the record's answer, passed on unchanged.
uint8_t ConnectionConfigInternal_AddChannel(MonoObject* self, int value)
{
    return Ref<ConnectionConfig>(self).AddChannel(static_cast<uint8_t>(value));
}

// Reads back one entry of the channel list that AddChannel builds.
int ConnectionConfigInternal_GetChannel(MonoObject* self, int index)
{
    const ConnectionConfig& config = Ref<ConnectionConfig>(self);
    // Valid indexes run from 0 to the size minus 1: with three channels, 2 is read and 3 raises.
    // The raise does not return, so the list is never read out of range.
    if (index < 0 || static_cast<uint32_t>(index) >= config.GetChannelSize())
        Scripting::RaiseOutOfRangeException("requested channel greater than channel size");
    return config.Channels[static_cast<size_t>(index)];
}

int ConnectionConfigInternal_get_ChannelSize(MonoObject* self)
{
    // The count is cut to 8 bits before it widens to int again, so the script sees a number from 0
    // to 255.
    return static_cast<uint8_t>(Ref<ConnectionConfig>(self).GetChannelSize());
}

// The one numeric setter of this record with a check: a size below kMinPacketSize logs an error
// and raises, and the record keeps its old value.
bool ConnectionConfigInternal_InitPacketSize(MonoObject* self, int value)
{
    ConnectionConfig& config = Ref<ConnectionConfig>(self);
    // The test looks at the value after it is cut to 16 bits, the same number that would be
    // stored. 70000 is thus judged as 4464, and -1 as 65535.
    if (static_cast<uint16_t>(value) < kMinPacketSize)
    {
        // A stack buffer: the raise below skips destructors.
        char text[96];
        // Both numbers are formatted as int, and snprintf keeps the text within the buffer with
        // its closing zero. The size takes five digits at most, so the message fits well inside 96
        // bytes.
        std::snprintf(text, sizeof(text), "Packet size {%d} is too small, min MTU {%d}", static_cast<uint16_t>(value), int(kMinPacketSize));
        // The log line comes before the raise because nothing after the raise runs. It also
        // carries the two numbers, which the exception text leaves out.
        DebugStringToFile(text, 0, __FILE__, __LINE__, kError);
        Scripting::RaiseOutOfRangeException("PacketSize is too small");
    }
    // Only sizes of at least kMinPacketSize get here; whatever SetPacketSize answers goes back to
    // the script.
    return config.SetPacketSize(static_cast<uint16_t>(value));
}

// Makes one setter per use. Class serves twice, as the prefix of the function's name and as the
// native type given to Ref, which is why each record gets an alias with its managed name before
// its setters. The cast narrows without a range check: 300 written to a uint8_t field is stored as
// 44.
#define QORN_CONFIG_SETTER(Class, Type, Name, Field, Cast) \
    void Class##_Init##Name(MonoObject* self, Type value) { Ref<Class>(self).Field = static_cast<Cast>(value); }

using ConnectionConfigInternal = ConnectionConfig;
// Expands to ConnectionConfigInternal_InitFragmentSize(MonoObject*, int), the name the binding
// table below refers to. The Type argument must match the parameter of the managed declaration,
// because Mono calls the function through a bare pointer; Cast is the width of the native field.
QORN_CONFIG_SETTER(ConnectionConfigInternal, int, FragmentSize, FragmentSize, uint16_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, uint32_t, ResendTimeout, ResendTimeout, uint32_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, uint32_t, DisconnectTimeout, DisconnectTimeout, uint32_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, uint32_t, ConnectTimeout, ConnectTimeout, uint32_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, uint32_t, MinUpdateTimeout, MinUpdateTimeout, uint32_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, uint32_t, PingTimeout, PingTimeout, uint32_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, uint32_t, ReducedPingTimeout, ReducedPingTimeout, uint32_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, uint32_t, AllCostTimeout, AllCostTimeout, uint32_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, int, NetworkDropThreshold, NetworkDropThreshold, uint8_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, int, OverflowDropThreshold, OverflowDropThreshold, uint8_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, int, MaxConnectionAttempt, MaxConnectionAttempt, uint8_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, uint32_t, AckDelay, AckDelay, uint32_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, int, MaxCombinedReliableMessageSize, MaxCombinedReliableMessageSize, uint16_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, int, MaxCombinedReliableMessageCount, MaxCombinedReliableMessageCount, uint16_t)
QORN_CONFIG_SETTER(ConnectionConfigInternal, int, MaxSentMessageQueueSize, MaxSentMessageQueueSize, uint16_t)

void ConnectionConfigInternal_InitIsAcksLong(MonoObject* self, bool value) { Ref<ConnectionConfig>(self).SetIsAcksLong(value); }

// Once it has run, any setter or getter on this wrapper raises from Ref instead of touching freed
// memory.
void ConnectionConfigInternal_Dispose(MonoObject* self)
{
    if (self == nullptr)
        return;
    // The record's destructor frees its channel list.
    delete Field<ConnectionConfig>(self);
    Field<ConnectionConfig>(self) = nullptr;
}

// ---- HostTopologyInternal

void HostTopologyInternal_InitWrapper(MonoObject* self, MonoObject* config, int maxDefaultConnections)
{
    // The source is resolved before anything is allocated. With a null or disposed configuration
    // the raise leaves here, and the wrapper keeps the topology it had.
    const ConnectionConfig& source = Ref<ConnectionConfig>(config);
    // The connection limit is cut to 16 bits: 65535 passes unchanged, 65537 arrives as 1.
    auto* topology = new HostTopology(source, static_cast<uint16_t>(maxDefaultConnections));
    delete Field<HostTopology>(self);
    Field<HostTopology>(self) = topology;
}

// Both wrappers are resolved before the topology is changed, so a null or disposed configuration
// raises and leaves the topology as it was.
int HostTopologyInternal_AddSpecialConnectionConfigWrapper(MonoObject* self, MonoObject* config)
{
    HostTopology& topology = Ref<HostTopology>(self);
    const ConnectionConfig& special = Ref<ConnectionConfig>(config);
    return topology.AddSpecialConnectionConfig(special);
}

using HostTopologyInternal = HostTopology;
// The script's name and the native field differ here: InitReceivedPoolSize writes
// ReceivedMessagePoolSize. The two pool sizes are cut to 16 bits, while the growth factor is
// stored as the float it is.
QORN_CONFIG_SETTER(HostTopologyInternal, int, ReceivedPoolSize, ReceivedMessagePoolSize, uint16_t)
QORN_CONFIG_SETTER(HostTopologyInternal, int, SentMessagePoolSize, SentMessagePoolSize, uint16_t)
QORN_CONFIG_SETTER(HostTopologyInternal, float, MessagePoolSizeGrowthFactor, MessagePoolSizeGrowthFactor, float)

void HostTopologyInternal_Dispose(MonoObject* self)
{
    if (self == nullptr)
        return;
    // Its special configurations and the default one's channels go with it.
    delete Field<HostTopology>(self);
    // Without this, a later AddSpecialConnectionConfigWrapper or AddHostWrapper on the wrapper
    // would use freed memory; with the null they raise.
    Field<HostTopology>(self) = nullptr;
}

// ---- GlobalConfigInternal

void GlobalConfigInternal_InitWrapper(MonoObject* self)
{
    // A record of defaults, the same values NetworkTransport_InitWithParameters falls back on when
    // it gets no record.
    auto* config = new GlobalConfig();
    delete Field<GlobalConfig>(self);
    Field<GlobalConfig>(self) = config;
}

using GlobalConfigInternal = GlobalConfig;
// These setters change only the record behind the wrapper. The values get to the transport when
// the script hands the wrapper to InitWithParameters.
QORN_CONFIG_SETTER(GlobalConfigInternal, uint32_t, ThreadAwakeTimeout, ThreadAwakeTimeout, uint32_t)
QORN_CONFIG_SETTER(GlobalConfigInternal, int, ReactorModel, ReactorModel, uint8_t)
QORN_CONFIG_SETTER(GlobalConfigInternal, int, ReactorMaximumReceivedMessages, ReactorMaximumReceivedMessages, uint16_t)
QORN_CONFIG_SETTER(GlobalConfigInternal, int, ReactorMaximumSentMessages, ReactorMaximumSentMessages, uint16_t)
QORN_CONFIG_SETTER(GlobalConfigInternal, int, MaxPacketSize, MaxPacketSize, uint16_t)
#undef QORN_CONFIG_SETTER

void GlobalConfigInternal_Dispose(MonoObject* self)
{
    if (self == nullptr)
        return;
    delete Field<GlobalConfig>(self);
    // InitWithParameters accepts a wrapper in this state and treats it like a missing one.
    Field<GlobalConfig>(self) = nullptr;
}

// ---- NetworkTransport: no manager needed

void NetworkTransport_InitWithNoParameters() { TransportManager::InitWithNoParameters(); }

// Does not go through Ref on purpose of its result: a null or disposed configuration starts the
// transport with defaults instead of raising.
void NetworkTransport_InitWithParameters(MonoObject* config)
{
    const GlobalConfig* native = config != nullptr ? Field<GlobalConfig>(config) : nullptr;
    // The conditional mixes an existing record with a temporary, so in both cases Init receives a
    // temporary that ends with this statement. Init must therefore copy what it wants to keep, and
    // the script may dispose its wrapper right afterwards.
    TransportManager::Init(native != nullptr ? *native : GlobalConfig());
}

void NetworkTransport_Shutdown() { TransportManager::Shutdown(); }

// A script can ask this before Init, because it does not pass through Manager() and so does not
// raise.
bool NetworkTransport_get_IsStarted() { return TransportManager::IsStarted(); }

MonoString* NetworkTransport_GetAssetId(MonoObject*) { return scripting_string_new(""); }

void NetworkTransport_AddSceneId(int id)
{
    if (g_SceneId < id)
        g_SceneId = id + 1;
}

// Returns the counter and then moves it on: with no ids added, the first call gives 1 and the
// second 2.
int NetworkTransport_GetNextSceneId() { return g_SceneId++; }

// ---- NetworkTransport: hosts

const HostTopology& Topology(MonoObject* topology)
{
    // Does the same two checks as Ref but with a message that names the topology. The order
    // matters, as Field may only be used on an object that is not null.
    if (topology == nullptr || Field<HostTopology>(topology) == nullptr)
        Scripting::RaiseNullException("topology is not defined");
    return *Field<HostTopology>(topology);
}

// Opens a UDP host bound to the given address text. The host id and any failure value come from
// the manager unchanged; this call has no error output.
int NetworkTransport_AddHostWrapper(MonoObject* topology, MonoString* ip, int port, int minTimeout, int maxTimeout)
{
    TransportManager& manager = Manager();
    const HostTopology& native = Topology(topology);
    // Built last, after the two lines that can raise. The text owns memory that a raise would not
    // free, and it lives until the function returns, so the pointer passed to AddHost holds for
    // the whole call.
    const VelkaStr address = scripting_cpp_string_for(ip);
    return manager.AddHost(&native, port, address.c_str(), minTimeout, maxTimeout);
}

int NetworkTransport_AddHostWrapperWithoutIp(MonoObject* topology, int port, int minTimeout, int maxTimeout)
{
    TransportManager& manager = Manager();
    const HostTopology& native = Topology(topology);
    // The null pointer stands where AddHostWrapper passes its address text, and tells the manager
    // that the script named no address.
    return manager.AddHost(&native, port, nullptr, minTimeout, maxTimeout);
}

int NetworkTransport_AddWsHostWrapper(MonoObject* topology, MonoString* ip, int port)
{
    // The same order as for UDP hosts: manager, topology, then the text. Web socket hosts take no
    // minimum and maximum timeout.
    TransportManager& manager = Manager();
    const HostTopology& native = Topology(topology);
    const VelkaStr address = scripting_cpp_string_for(ip);
    return manager.AddWebSocketHost(&native, port, address.c_str());
}

int NetworkTransport_AddWsHostWrapperWithoutIp(MonoObject* topology, int port)
{
    TransportManager& manager = Manager();
    const HostTopology& native = Topology(topology);
    // Null again means that no address was given.
    return manager.AddWebSocketHost(&native, port, nullptr);
}

bool NetworkTransport_RemoveHost(int hostId) { return Manager().RemoveHost(hostId); }

int NetworkTransport_GetMaxPacketSize() { return Manager().GetMaxPacketSize(); }

// ---- NetworkTransport: connections and messages

int NetworkTransport_Connect(int hostId, MonoString* address, int port, int specialId, uint8_t* error)
{
    // Raises before the address text exists, so nothing is left behind when the transport is not
    // running.
    TransportManager& manager = Manager();
    const VelkaStr text = scripting_cpp_string_for(address);
    // The special configuration's id is cut to 16 bits. The error byte is handed over by
    // reference, so the manager writes straight into the script's variable.
    return manager.Connect(hostId, text.c_str(), port, static_cast<uint16_t>(specialId), *error);
}

// The script passes .NET's serialized socket address: family (2 or 23, LE),
// then the port and address as the system lays them out.
int NetworkTransport_Internal_ConnectEndPoint(int hostId, const uint8_t* address, int length, int specialId, uint8_t* error)
{
    // Translates the managed address bytes into a native socket address and connects to it.
    // Nothing is sent to the manager unless the family is known and the bytes are long enough for
    // it.
    TransportManager& manager = Manager();
    // Web socket hosts cannot connect by end point; they are turned away before the address is
    // looked at, so a bad address on such a host still reports ErrBadHost.
    if (hostId == kWebSocketHostId)
    {
        *error = ErrBadHost;
        return 0;
    }
    // Puts the two bytes together with the low one first: 23, 0 gives 23. A null pointer or fewer
    // than 2 bytes gives 0, which matches neither family and ends in the last branch.
    const int family = address != nullptr && length >= 2 ? address[0] | (address[1] << 8) : 0;
    // Large and aligned enough for both address kinds. It starts zeroed, so padding and fields
    // that are not copied do not carry stack garbage.
    sockaddr_storage native{};
    size_t size = 0;
    // Eight bytes are the least an IPv4 address needs here: 2 for the family, 2 for the port and 4
    // for the address. Longer input is accepted and the rest ignored.
    if (family == kSocketFamilyIPv4 && length >= 8)
    {
        auto* in = reinterpret_cast<sockaddr_in*>(&native);
        // The family is written from the system's constant and not copied from the input, because
        // .NET's numbers need not match the platform's.
        in->sin_family = AF_INET;
        // Copied byte by byte without swapping, as the input already has network order: port 7777
        // arrives as 0x1E, 0x61 and stays so. memcpy also avoids an unaligned read from the
        // script's bytes.
        std::memcpy(&in->sin_port, address + 2, 2);
        std::memcpy(&in->sin_addr, address + 4, 4);
        size = sizeof(sockaddr_in);
    }
    else if (family == kSocketFamilyIPv6 && length >= 28)
    {
        // The family number must be replaced for IPv6 in particular: .NET uses 23, while Linux,
        // for one, defines AF_INET6 as 10.
        auto* in = reinterpret_cast<sockaddr_in6*>(&native);
        in->sin6_family = AF_INET6;
        // The input offsets add up to the 28 bytes tested above: port at 2, flow info at 4, the 16
        // address bytes at 8 and the scope id at 24, ending at 28.
        std::memcpy(&in->sin6_port, address + 2, 2);
        std::memcpy(&in->sin6_flowinfo, address + 4, 4);
        std::memcpy(&in->sin6_addr, address + 8, 16);
        std::memcpy(&in->sin6_scope_id, address + 24, 4);
        // The exact structure size goes along with the address, since the storage itself is larger
        // than either kind.
        size = sizeof(sockaddr_in6);
    }
    else
    {
        // Reached by an unknown family and by a known one with too few bytes, such as IPv4 with 7.
        // The script gets ErrBadOperation and connection 0.
        DebugStringToFile("Invalid sockaddr object", 0, __FILE__, __LINE__, kWarning);
        *error = ErrBadOperation;
        return 0;
    }
    // The address lives on this function's stack, so the manager may use the pointer only during
    // the call.
    return manager.ConnectEndPoint(hostId, &native, size, static_cast<uint16_t>(specialId), *error);
}

int NetworkTransport_ConnectWithSimulator(int hostId, MonoString* address, int port, int specialId, uint8_t* error, MonoObject*)
{
    TransportManager& manager = Manager();
    const VelkaStr text = scripting_cpp_string_for(address);
    return manager.ConnectWithSimulator(hostId, text.c_str(), port, static_cast<uint16_t>(specialId), *error);
}

bool NetworkTransport_Disconnect(int hostId, int connectionId, uint8_t* error)
{
    // Connection ids are 16 bits wide in the manager and int in scripts, here and in the calls
    // below.
    return Manager().Disconnect(hostId, static_cast<uint16_t>(connectionId), *error);
}

bool NetworkTransport_SendWrapper(int hostId, int connectionId, int channelId, MonoArray* buffer, int size, uint8_t* error)
{
    TransportManager& manager = Manager();
    // Checks the size against the array before Send sees the pointer; on refusal *error is already
    // set.
    const uint8_t* bytes = Bytes(buffer, size, error);
    // Null with size 0 goes on and becomes an empty message. Null with a positive size means Bytes
    // refused the buffer, and its error must not be overwritten by a call to Send.
    if (bytes == nullptr && size > 0)
        return false;
    // The channel is cut to 8 bits and the connection to 16, so channel 256 would be sent as 0.
    return manager.Send(hostId, static_cast<uint16_t>(connectionId), static_cast<uint8_t>(channelId), bytes, static_cast<uint32_t>(size),
                        *error);
}

// Polls for the next event over the hosts of the manager; the event type is the return value, and
// the details go to the output parameters.
int NetworkTransport_Receive(int* hostId, int* connectionId, int* channelId, MonoArray* buffer, int size, int* received, uint8_t* error)
{
    TransportManager& manager = Manager();
    *received = 0;
    // The manager fills the script's own array through this pointer, with size as the room it may
    // use.
    uint8_t* bytes = Bytes(buffer, size, error);
    // On a refused buffer the manager is not asked at all. The script sees EventNothing, zero
    // bytes received and the error, and the id outputs keep their old values.
    if (bytes == nullptr && size > 0)
        return EventNothing;
    // The manager's ids are narrower than the script's int variables, so they need locals of the
    // right width and are widened afterwards. Passing the int pointers through a cast would set
    // only some of their bytes.
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint32_t count = 0;
    const TransportEventType type = manager.Receive(*hostId, connection, channel, bytes, static_cast<uint32_t>(size), count, *error);
    *connectionId = connection;
    *channelId = channel;
    *received = static_cast<int>(count);
    return type;
}

// The same steps as Receive, but for one host that the caller names, so the host is an input and
// not an output.
int NetworkTransport_ReceiveFromHost(int hostId, int* connectionId, int* channelId, MonoArray* buffer, int size, int* received,
                                     uint8_t* error)
{
    TransportManager& manager = Manager();
    *received = 0;
    uint8_t* bytes = Bytes(buffer, size, error);
    // As in Receive, a refused buffer leaves before the manager is asked, with *received already
    // 0.
    if (bytes == nullptr && size > 0)
        return EventNothing;
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint32_t count = 0;
    const TransportEventType type = manager.ReceiveFromHost(hostId, connection, channel, bytes, static_cast<uint32_t>(size), count, *error);
    *connectionId = connection;
    *channelId = channel;
    *received = static_cast<int>(count);
    return type;
}

// First of the three multicast steps. The message is given only here; SendMulticast then names one
// connection per call, and FinishSendMulticast ends the sequence.
bool NetworkTransport_StartSendMulticast(int hostId, int channelId, MonoArray* buffer, int size, uint8_t* error)
{
    TransportManager& manager = Manager();
    const uint8_t* bytes = Bytes(buffer, size, error);
    // The buffer is judged first, so with both a bad buffer and a bad host the script gets the
    // buffer's error. The host check is skipped in that case and cannot overwrite it.
    if ((bytes == nullptr && size > 0) || manager.CheckUdpHost(hostId, *error) == nullptr)
        return false;
    return manager.StartSendMulticast(hostId, static_cast<uint8_t>(channelId), bytes, static_cast<uint32_t>(size), *error);
}

bool NetworkTransport_SendMulticast(int hostId, int connectionId, uint8_t* error)
{
    TransportManager& manager = Manager();
    // The && keeps the order: only a host that passed CheckUdpHost gets to the send. Otherwise the
    // answer is false, with the error left by the check.
    return manager.CheckUdpHost(hostId, *error) != nullptr && manager.SendMulticast(hostId, static_cast<uint16_t>(connectionId), *error);
}

bool NetworkTransport_FinishSendMulticast(int hostId, uint8_t* error)
{
    TransportManager& manager = Manager();
    return manager.CheckUdpHost(hostId, *error) != nullptr && manager.FinishSendMulticast(hostId, *error);
}

void NetworkTransport_SetPacketStat(int direction, int kind, int messages, int bytes)
{
    Manager().SetPacketStat(direction, kind, messages, bytes);
}

// ---- NetworkTransport: statistics

template<uint32_t (TransportHost::*Statistic)(uint16_t, uint8_t&) const>
int ConnectionStatistic(int hostId, int connectionId, uint8_t* error)
{
    // Common body of the statistics calls. The host method is a template argument, so each wrapper
    // below differs only in the method it names, and that method must be const and take a
    // connection id and an error byte.
    TransportHost* host = Manager().CheckUdpHost(hostId, *error);
    // Without a host the answer is 0, which a real statistic may be as well, so scripts have to
    // look at the error to tell them apart.
    return host != nullptr ? static_cast<int>((host->*Statistic)(static_cast<uint16_t>(connectionId), *error)) : 0;
}

int NetworkTransport_GetCurrentRtt(int hostId, int connectionId, uint8_t* error)
{
    return ConnectionStatistic<&TransportHost::GetCurrentRtt>(hostId, connectionId, error);
}
int NetworkTransport_GetNetworkLostPacketNum(int hostId, int connectionId, uint8_t* error)
{
    return ConnectionStatistic<&TransportHost::GetLostPacketCount>(hostId, connectionId, error);
}
int NetworkTransport_GetPacketSentRate(int hostId, int connectionId, uint8_t* error)
{
    return ConnectionStatistic<&TransportHost::GetOutgoingPacketRate>(hostId, connectionId, error);
}
int NetworkTransport_GetPacketReceivedRate(int hostId, int connectionId, uint8_t* error)
{
    return ConnectionStatistic<&TransportHost::GetIncomingPacketRate>(hostId, connectionId, error);
}
// The peer's received rate is not reported: the sent rate stands for it.
int NetworkTransport_GetRemotePacketReceivedRate(int hostId, int connectionId, uint8_t* error)
{
    return ConnectionStatistic<&TransportHost::GetOutgoingPacketRate>(hostId, connectionId, error);
}

int NetworkTransport_GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, uint8_t* error)
{
    // Done by hand because GetRemoteDelay takes the remote time as a further argument and does not
    // fit ConnectionStatistic. The cast of that time undoes the one in GetNetworkTimestamp: a
    // timestamp of 4294967295 reaches the script as -1 and becomes 4294967295 again here.
    TransportHost* host = Manager().CheckUdpHost(hostId, *error);
    return host != nullptr
               ? static_cast<int>(host->GetRemoteDelay(static_cast<uint16_t>(connectionId), static_cast<uint32_t>(remoteTime), *error))
               : 0;
}

int NetworkTransport_GetCurrentIncomingMessageAmount() { return static_cast<int>(Manager().GetCurrentIncomingMessageAmount()); }
int NetworkTransport_GetCurrentOutgoingMessageAmount() { return static_cast<int>(Manager().GetCurrentOutgoingMessageAmount()); }
int NetworkTransport_GetNetIOTimeuS() { return static_cast<int>(Manager().GetNetIOTimeuS()); }
int NetworkTransport_GetNetworkTimestamp()
{
    // Called only for its exception. The timestamp function is static and needs no instance, but
    // scripts should get the same message as from the other calls when the transport is not
    // running.
    Manager();
    // Timestamps from 2147483648 up appear negative in the script; the bits stay the same, so they
    // can be sent to a peer and handed to GetRemoteDelayTimeMS.
    return static_cast<int>(TransportManager::GetNetworkTimestamp());
}

MonoString* NetworkTransport_GetConnectionInfo(int hostId, int connectionId, int* port, uint64_t* network, uint16_t* peerSlot,
                                               uint8_t* error)
{
    TransportManager& manager = Manager();
    // The three locals start at 0, so the script's outputs get defined values even when the
    // manager finds no connection and leaves them untouched.
    int found = 0;
    uint64_t id = 0;
    uint16_t slot = 0;
    const VelkaStr text = manager.GetConnectionInfo(hostId, static_cast<uint16_t>(connectionId), found, id, slot, *error);
    *port = found;
    *network = id;
    *peerSlot = slot;
    // The text goes back on failure too; the error byte is what tells whether it means anything.
    return String(text);
}

// ---- NetworkTransport: relay

void NetworkTransport_ConnectAsNetworkHost(int hostId, MonoString* address, int port, uint64_t network, uint64_t source, int node,
                                           uint8_t* error)
{
    TransportManager& manager = Manager();
    const VelkaStr text = scripting_cpp_string_for(address);
    // There is no return value, so *error is the script's only answer. The node is cut to 16 bits,
    // while network and source keep their full 64.
    manager.ConnectAsNetworkHost(hostId, text.c_str(), port, network, source, static_cast<uint16_t>(node), *error);
}

void NetworkTransport_DisconnectNetworkHost(int hostId, uint8_t* error) { Manager().DisconnectNetworkHost(hostId, *error); }

int NetworkTransport_ReceiveRelayEventFromHost(int hostId, uint8_t* error) { return Manager().ReceiveRelayEventFromHost(hostId, *error); }

int NetworkTransport_ConnectToNetworkPeer(int hostId, MonoString* address, int port, int specialId, int relaySlot, uint64_t network,
                                          uint64_t source, int node, int bytesPerSecond, float bucketSizeFactor, uint8_t* error)
{
    TransportManager& manager = Manager();
    const VelkaStr text = scripting_cpp_string_for(address);
    // A negative rate is raised to 0 before the cast to unsigned. Without the max, -1 would turn
    // into a limit of 4294967295 bytes per second.
    return manager.ConnectToNetworkPeer(hostId, text.c_str(), port, static_cast<uint16_t>(specialId), static_cast<uint16_t>(relaySlot),
                                        network, source, static_cast<uint16_t>(node), static_cast<uint32_t>(std::max(bytesPerSecond, 0)),
                                        bucketSizeFactor, *error);
}

// ---- NetworkTransport: discovery

bool NetworkTransport_StartBroadcastDiscovery(int hostId, int port, int key, int version, int subversion, MonoArray* buffer, int size,
                                              int interval, uint8_t* error)
{
    TransportManager& manager = Manager();
    const uint8_t* bytes = Bytes(buffer, size, error);
    // As in SendWrapper, an empty buffer is allowed and the broadcast then carries no data; a
    // buffer smaller than size stops here with the error set.
    if (bytes == nullptr && size > 0)
        return false;
    return manager.StartBroadcastDiscovery(hostId, port, key, version, subversion, bytes, static_cast<uint32_t>(size), interval, *error);
}

void NetworkTransport_StopBroadcastDiscovery() { Manager().StopBroadcastDiscovery(); }

// Raises when the transport is not running instead of answering false; get_IsStarted is the call
// that can be made at any time.
bool NetworkTransport_IsBroadcastDiscoveryRunning() { return Manager().IsBroadcastDiscoveryRunning(); }

void NetworkTransport_SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t* error)
{
    Manager().SetBroadcastCredentials(hostId, key, version, subversion, *error);
}

MonoString* NetworkTransport_GetBroadcastConnectionInfo(int hostId, int* port, uint8_t* error)
{
    TransportManager& manager = Manager();
    // Keeps the port output at 0 unless the manager fills it in.
    int found = 0;
    const VelkaStr text = manager.GetBroadcastConnectionInfo(hostId, found, *error);
    *port = found;
    return String(text);
}

void NetworkTransport_GetBroadcastConnectionMessage(int hostId, MonoArray* buffer, int size, int* received, uint8_t* error)
{
    TransportManager& manager = Manager();
    *received = 0;
    uint8_t* bytes = Bytes(buffer, size, error);
    // The script finds 0 bytes received and the error; its array is not touched.
    if (bytes == nullptr && size > 0)
        return;
    uint32_t count = 0;
    // size is the room in the script's array, count what the manager reports back for it.
    manager.GetBroadcastConnectionMessage(hostId, bytes, static_cast<uint32_t>(size), count, *error);
    *received = static_cast<int>(count);
}
} // namespace qorn::bindings

// clang-format off
#define VELKA_QORN "VelkaEngine.Networking."
// Each entry pairs a managed method's full name with the function that serves it; the prefix
// literal and the rest join into one string, such as
// "VelkaEngine.Networking.ConnectionConfigInternal::AddChannel". The names must match the managed
// declarations exactly, since Mono looks internal calls up by name. A new QORN_CONFIG_SETTER line
// also needs an entry here, as the macro defines the function but does not register it.
#define VELKA_QORN_CONFIG_BINDINGS_LIST(X) \
    X(VELKA_QORN "ConnectionSimulatorConfig::.ctor", qorn::bindings::ConnectionSimulatorConfig_ctor) \
    X(VELKA_QORN "ConnectionSimulatorConfig::Dispose", qorn::bindings::ConnectionSimulatorConfig_Dispose) \
    X(VELKA_QORN "ConnectionConfigInternal::InitWrapper", qorn::bindings::ConnectionConfigInternal_InitWrapper) \
    X(VELKA_QORN "ConnectionConfigInternal::AddChannel", qorn::bindings::ConnectionConfigInternal_AddChannel) \
    X(VELKA_QORN "ConnectionConfigInternal::GetChannel", qorn::bindings::ConnectionConfigInternal_GetChannel) \
    X(VELKA_QORN "ConnectionConfigInternal::get_ChannelSize", qorn::bindings::ConnectionConfigInternal_get_ChannelSize) \
    X(VELKA_QORN "ConnectionConfigInternal::InitPacketSize", qorn::bindings::ConnectionConfigInternal_InitPacketSize) \
    X(VELKA_QORN "ConnectionConfigInternal::InitFragmentSize", qorn::bindings::ConnectionConfigInternal_InitFragmentSize) \
    X(VELKA_QORN "ConnectionConfigInternal::InitResendTimeout", qorn::bindings::ConnectionConfigInternal_InitResendTimeout) \
    X(VELKA_QORN "ConnectionConfigInternal::InitDisconnectTimeout", qorn::bindings::ConnectionConfigInternal_InitDisconnectTimeout) \
    X(VELKA_QORN "ConnectionConfigInternal::InitConnectTimeout", qorn::bindings::ConnectionConfigInternal_InitConnectTimeout) \
    X(VELKA_QORN "ConnectionConfigInternal::InitMinUpdateTimeout", qorn::bindings::ConnectionConfigInternal_InitMinUpdateTimeout) \
    X(VELKA_QORN "ConnectionConfigInternal::InitPingTimeout", qorn::bindings::ConnectionConfigInternal_InitPingTimeout) \
    X(VELKA_QORN "ConnectionConfigInternal::InitReducedPingTimeout", qorn::bindings::ConnectionConfigInternal_InitReducedPingTimeout) \
    X(VELKA_QORN "ConnectionConfigInternal::InitAllCostTimeout", qorn::bindings::ConnectionConfigInternal_InitAllCostTimeout) \
    X(VELKA_QORN "ConnectionConfigInternal::InitNetworkDropThreshold", qorn::bindings::ConnectionConfigInternal_InitNetworkDropThreshold) \
    X(VELKA_QORN "ConnectionConfigInternal::InitOverflowDropThreshold", qorn::bindings::ConnectionConfigInternal_InitOverflowDropThreshold) \
    X(VELKA_QORN "ConnectionConfigInternal::InitMaxConnectionAttempt", qorn::bindings::ConnectionConfigInternal_InitMaxConnectionAttempt) \
    X(VELKA_QORN "ConnectionConfigInternal::InitAckDelay", qorn::bindings::ConnectionConfigInternal_InitAckDelay) \
    X(VELKA_QORN "ConnectionConfigInternal::InitMaxCombinedReliableMessageSize", qorn::bindings::ConnectionConfigInternal_InitMaxCombinedReliableMessageSize) \
    X(VELKA_QORN "ConnectionConfigInternal::InitMaxCombinedReliableMessageCount", qorn::bindings::ConnectionConfigInternal_InitMaxCombinedReliableMessageCount) \
    X(VELKA_QORN "ConnectionConfigInternal::InitMaxSentMessageQueueSize", qorn::bindings::ConnectionConfigInternal_InitMaxSentMessageQueueSize) \
    X(VELKA_QORN "ConnectionConfigInternal::InitIsAcksLong", qorn::bindings::ConnectionConfigInternal_InitIsAcksLong) \
    X(VELKA_QORN "ConnectionConfigInternal::Dispose", qorn::bindings::ConnectionConfigInternal_Dispose) \
    X(VELKA_QORN "HostTopologyInternal::InitWrapper", qorn::bindings::HostTopologyInternal_InitWrapper) \
    X(VELKA_QORN "HostTopologyInternal::AddSpecialConnectionConfigWrapper", qorn::bindings::HostTopologyInternal_AddSpecialConnectionConfigWrapper) \
    X(VELKA_QORN "HostTopologyInternal::InitReceivedPoolSize", qorn::bindings::HostTopologyInternal_InitReceivedPoolSize) \
    X(VELKA_QORN "HostTopologyInternal::InitSentMessagePoolSize", qorn::bindings::HostTopologyInternal_InitSentMessagePoolSize) \
    X(VELKA_QORN "HostTopologyInternal::InitMessagePoolSizeGrowthFactor", qorn::bindings::HostTopologyInternal_InitMessagePoolSizeGrowthFactor) \
    X(VELKA_QORN "HostTopologyInternal::Dispose", qorn::bindings::HostTopologyInternal_Dispose) \
    X(VELKA_QORN "GlobalConfigInternal::InitWrapper", qorn::bindings::GlobalConfigInternal_InitWrapper) \
    X(VELKA_QORN "GlobalConfigInternal::InitThreadAwakeTimeout", qorn::bindings::GlobalConfigInternal_InitThreadAwakeTimeout) \
    X(VELKA_QORN "GlobalConfigInternal::InitReactorModel", qorn::bindings::GlobalConfigInternal_InitReactorModel) \
    X(VELKA_QORN "GlobalConfigInternal::InitReactorMaximumReceivedMessages", qorn::bindings::GlobalConfigInternal_InitReactorMaximumReceivedMessages) \
    X(VELKA_QORN "GlobalConfigInternal::InitReactorMaximumSentMessages", qorn::bindings::GlobalConfigInternal_InitReactorMaximumSentMessages) \
    X(VELKA_QORN "GlobalConfigInternal::InitMaxPacketSize", qorn::bindings::GlobalConfigInternal_InitMaxPacketSize) \
    X(VELKA_QORN "GlobalConfigInternal::Dispose", qorn::bindings::GlobalConfigInternal_Dispose)
// Expands the list into a table. The list macro must still be defined at this point, so the #undef
// lines stand at the end of the file.
VELKA_INTERNAL_CALL_TABLE(kQornConfigBindings, VELKA_QORN_CONFIG_BINDINGS_LIST)

#define VELKA_QORN_TRANSPORT_BINDINGS_LIST(X) \
    X(VELKA_QORN "NetworkTransport::InitWithNoParameters", qorn::bindings::NetworkTransport_InitWithNoParameters) \
    X(VELKA_QORN "NetworkTransport::InitWithParameters", qorn::bindings::NetworkTransport_InitWithParameters) \
    X(VELKA_QORN "NetworkTransport::Shutdown", qorn::bindings::NetworkTransport_Shutdown) \
    X(VELKA_QORN "NetworkTransport::GetAssetId", qorn::bindings::NetworkTransport_GetAssetId) \
    X(VELKA_QORN "NetworkTransport::AddSceneId", qorn::bindings::NetworkTransport_AddSceneId) \
    X(VELKA_QORN "NetworkTransport::GetNextSceneId", qorn::bindings::NetworkTransport_GetNextSceneId) \
    X(VELKA_QORN "NetworkTransport::ConnectAsNetworkHost", qorn::bindings::NetworkTransport_ConnectAsNetworkHost) \
    X(VELKA_QORN "NetworkTransport::DisconnectNetworkHost", qorn::bindings::NetworkTransport_DisconnectNetworkHost) \
    X(VELKA_QORN "NetworkTransport::ReceiveRelayEventFromHost", qorn::bindings::NetworkTransport_ReceiveRelayEventFromHost) \
    X(VELKA_QORN "NetworkTransport::ConnectToNetworkPeer", qorn::bindings::NetworkTransport_ConnectToNetworkPeer) \
    X(VELKA_QORN "NetworkTransport::GetCurrentIncomingMessageAmount", qorn::bindings::NetworkTransport_GetCurrentIncomingMessageAmount) \
    X(VELKA_QORN "NetworkTransport::GetCurrentOutgoingMessageAmount", qorn::bindings::NetworkTransport_GetCurrentOutgoingMessageAmount) \
    X(VELKA_QORN "NetworkTransport::GetCurrentRtt", qorn::bindings::NetworkTransport_GetCurrentRtt) \
    X(VELKA_QORN "NetworkTransport::GetNetworkLostPacketNum", qorn::bindings::NetworkTransport_GetNetworkLostPacketNum) \
    X(VELKA_QORN "NetworkTransport::GetPacketSentRate", qorn::bindings::NetworkTransport_GetPacketSentRate) \
    X(VELKA_QORN "NetworkTransport::GetPacketReceivedRate", qorn::bindings::NetworkTransport_GetPacketReceivedRate) \
    X(VELKA_QORN "NetworkTransport::GetRemotePacketReceivedRate", qorn::bindings::NetworkTransport_GetRemotePacketReceivedRate) \
    X(VELKA_QORN "NetworkTransport::GetNetIOTimeuS", qorn::bindings::NetworkTransport_GetNetIOTimeuS) \
    X(VELKA_QORN "NetworkTransport::GetConnectionInfo", qorn::bindings::NetworkTransport_GetConnectionInfo) \
    X(VELKA_QORN "NetworkTransport::GetNetworkTimestamp", qorn::bindings::NetworkTransport_GetNetworkTimestamp) \
    X(VELKA_QORN "NetworkTransport::GetRemoteDelayTimeMS", qorn::bindings::NetworkTransport_GetRemoteDelayTimeMS) \
    X(VELKA_QORN "NetworkTransport::StartSendMulticast", qorn::bindings::NetworkTransport_StartSendMulticast) \
    X(VELKA_QORN "NetworkTransport::SendMulticast", qorn::bindings::NetworkTransport_SendMulticast) \
    X(VELKA_QORN "NetworkTransport::FinishSendMulticast", qorn::bindings::NetworkTransport_FinishSendMulticast) \
    X(VELKA_QORN "NetworkTransport::GetMaxPacketSize", qorn::bindings::NetworkTransport_GetMaxPacketSize) \
    X(VELKA_QORN "NetworkTransport::AddWsHostWrapper", qorn::bindings::NetworkTransport_AddWsHostWrapper) \
    X(VELKA_QORN "NetworkTransport::AddWsHostWrapperWithoutIp", qorn::bindings::NetworkTransport_AddWsHostWrapperWithoutIp) \
    X(VELKA_QORN "NetworkTransport::AddHostWrapper", qorn::bindings::NetworkTransport_AddHostWrapper) \
    X(VELKA_QORN "NetworkTransport::AddHostWrapperWithoutIp", qorn::bindings::NetworkTransport_AddHostWrapperWithoutIp) \
    X(VELKA_QORN "NetworkTransport::RemoveHost", qorn::bindings::NetworkTransport_RemoveHost) \
    X(VELKA_QORN "NetworkTransport::get_IsStarted", qorn::bindings::NetworkTransport_get_IsStarted) \
    X(VELKA_QORN "NetworkTransport::Connect", qorn::bindings::NetworkTransport_Connect) \
    X(VELKA_QORN "NetworkTransport::Internal_ConnectEndPoint", qorn::bindings::NetworkTransport_Internal_ConnectEndPoint) \
    X(VELKA_QORN "NetworkTransport::ConnectWithSimulator", qorn::bindings::NetworkTransport_ConnectWithSimulator) \
    X(VELKA_QORN "NetworkTransport::Disconnect", qorn::bindings::NetworkTransport_Disconnect) \
    X(VELKA_QORN "NetworkTransport::SendWrapper", qorn::bindings::NetworkTransport_SendWrapper) \
    X(VELKA_QORN "NetworkTransport::Receive", qorn::bindings::NetworkTransport_Receive) \
    X(VELKA_QORN "NetworkTransport::ReceiveFromHost", qorn::bindings::NetworkTransport_ReceiveFromHost) \
    X(VELKA_QORN "NetworkTransport::SetPacketStat", qorn::bindings::NetworkTransport_SetPacketStat) \
    X(VELKA_QORN "NetworkTransport::StartBroadcastDiscovery", qorn::bindings::NetworkTransport_StartBroadcastDiscovery) \
    X(VELKA_QORN "NetworkTransport::StopBroadcastDiscovery", qorn::bindings::NetworkTransport_StopBroadcastDiscovery) \
    X(VELKA_QORN "NetworkTransport::IsBroadcastDiscoveryRunning", qorn::bindings::NetworkTransport_IsBroadcastDiscoveryRunning) \
    X(VELKA_QORN "NetworkTransport::SetBroadcastCredentials", qorn::bindings::NetworkTransport_SetBroadcastCredentials) \
    X(VELKA_QORN "NetworkTransport::GetBroadcastConnectionInfo", qorn::bindings::NetworkTransport_GetBroadcastConnectionInfo) \
    X(VELKA_QORN "NetworkTransport::GetBroadcastConnectionMessage", qorn::bindings::NetworkTransport_GetBroadcastConnectionMessage)
VELKA_INTERNAL_CALL_TABLE(kQornTransportBindings, VELKA_QORN_TRANSPORT_BINDINGS_LIST)
// clang-format on

void RegisterQornInternalCalls()
{
    // Has to run before a script first calls one of these methods, because Mono cannot bind an
    // internal call whose name is not registered. A function missing from both tables compiles but
    // stays out of reach of scripts.
    RegisterInternalCallTable(kQornConfigBindings);
    RegisterInternalCallTable(kQornTransportBindings);
}

#undef VELKA_QORN_TRANSPORT_BINDINGS_LIST
#undef VELKA_QORN_CONFIG_BINDINGS_LIST
#undef VELKA_QORN
