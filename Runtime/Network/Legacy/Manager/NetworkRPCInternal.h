#pragma once
// What the manager's RPC receivers share: the manager a kit RPC reached
// (by its peer) and the RPC's payload as a stream of exactly its bits.
// Threads: main thread.
#include "External/RakNet/RakPeerInterface.h"

#include <string>

class NetworkManager;
struct NetworkRPCHooks;

const NetworkRPCHooks& GetNetworkRPCHooks();
inline std::string RPCAddressText(const RakNet::SystemAddress& address)
{
    char text[32];
    address.ToString(true, text, sizeof(text));
    return text;
}
// Whether an RPC came from where one may: a client takes them from its
// server, a server from its players.
bool IsRPCFromPeerOfSession(const NetworkManager& manager, const RakNet::SystemAddress& sender);

// Null when the peer belongs to no manager.
NetworkManager* ManagerOfRPC(const RakNet::RPCParameters& parameters);
void RPCPayload(const RakNet::RPCParameters& parameters, RakNet::BitStream& payload);
