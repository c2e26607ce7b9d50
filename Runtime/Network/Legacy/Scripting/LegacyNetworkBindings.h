#pragma once
// The internal calls of the legacy networking's managed classes (core slot
// 48, "networking"): NetworkPlayer, NetworkViewID, Ping, NetworkView,
// Network, BitStream, MasterServer and NetworkMessageInfo, over the network
// manager, its session and the master-server interface; and the view hook
// that runs a script's "OnSerializeNetworkView" with a BitStream.
// Threading: main thread (a Ping's DestroyPing also on the finalizer thread).
// Errors: the engine operations log; a null or destroyed network view, a null
// prefab and a stream used outside the call it was given to raise null
// reference exceptions. Without a network manager the calls answer as a
// peer that never connected.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"

#include <vector>

struct HostRecord;

inline constexpr int kLegacyNetworkCoreSlot = 48;
extern const InternalCallTable kLegacyNetworkBindings;

// The managed HostData objects of the records, each filled in record order.
MonoArray* NewHostDataArray(const std::vector<HostRecord>& records);
void SerializeScriptState(Velka::Component& script, StatePacker& packer, const NetworkMessageInfo& info);
