#pragma once
// What the legacy networking's RPC benchmarks share: loopback peers of the
// layer, the four-argument RPC they send, and the reference case, the layer
// delivering those RPCs to a native function.
#include <benchmark/benchmark.h>

#include <vector>

#include "External/RakNet/RakPeerInterface.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"

namespace legacyrpcbench
{
inline constexpr int kRPCs = 10000;
// Counted by each case's invocations, so its loop knows when all arrived.
inline int s_Invocations = 0;

inline RakNet::RakPeerInterface* StartPeer(bool listen)
{
    RakNet::RakPeerInterface* peer = RakNet::RakNetworkFactory::GetRakPeerInterface();
    RakNet::SocketDescriptor socket(0, "127.0.0.1");
    peer->Startup(4, 1, &socket, 1);
    if (listen)
        peer->SetMaximumIncomingConnections(4);
    return peer;
}

// Drops packets until one with the identifier arrives; its sender.
inline RakNet::SystemAddress WaitFor(RakNet::RakPeerInterface& peer, uint8_t id, NetworkManager* manager = nullptr)
{
    for (;;)
    {
        if (manager != nullptr)
            manager->NetworkUpdate();
        if (RakNet::Packet* p = peer.Receive())
        {
            const bool found = GetPacketIdentifier(p->data, p->length) == id;
            const RakNet::SystemAddress sender = p->systemAddress;
            peer.DeallocatePacket(p);
            if (found)
                return sender;
        }
    }
}

inline void WriteFourArguments(RakNet::BitStream& stream, int i)
{
    RPCEnvelope envelope;
    envelope.view = NetworkViewID::SceneID(1);
    envelope.mode = kRPCServer;
    WriteRPCEnvelope(stream, envelope);
    stream.Write(int32_t(i));
    stream.Write(int32_t(-i));
    stream.Write(float(i) * 0.25f);
    stream.Write(bool(i & 1));
}

inline void CountNative(RakNet::RPCParameters* parameters)
{
    RakNet::BitStream arguments(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    RPCEnvelope envelope;
    ReadRPCEnvelope(arguments, envelope);
    int32_t a = 0, b = 0;
    float c = 0;
    bool d = false;
    arguments.Read(a);
    arguments.Read(b);
    arguments.Read(c);
    arguments.Read(d);
    benchmark::DoNotOptimize(a + b + c + d);
    ++s_Invocations;
}

// The layer delivering the RPCs to a native function.
inline void LayerRPCsToNativeFunction(benchmark::State& state)
{
    RakNet::RakPeerInterface* receiver = StartPeer(true);
    RakNet::RakPeerInterface* sender = StartPeer(false);
    receiver->RegisterAsRemoteProcedureCall("Four", &CountNative);
    sender->Connect("127.0.0.1", receiver->GetInternalID().port, "", 0);
    const RakNet::SystemAddress target = WaitFor(*sender, RakNet::kMsgConnectionRequestAccepted);
    std::vector<RakNet::BitStream> streams(kRPCs);
    for (int i = 0; i < kRPCs; ++i)
        WriteFourArguments(streams[size_t(i)], i);
    for (auto _ : state)
    {
        s_Invocations = 0;
        for (const RakNet::BitStream& stream : streams)
            sender->RPC("Four", &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, target, false, nullptr);
        while (s_Invocations < kRPCs)
            if (RakNet::Packet* p = receiver->Receive())
                receiver->DeallocatePacket(p);
    }
    state.SetItemsProcessed(state.iterations() * kRPCs);
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(sender);
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(receiver);
}
} // namespace legacyrpcbench
