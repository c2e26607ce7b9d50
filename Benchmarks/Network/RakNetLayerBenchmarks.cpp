// The peer kit layer against ENet called directly, and delta state packing
// against raw floats, in the same run:
// - 100,000 reliable ordered 64-byte messages from one loopback peer to
//   another through the layer (its network threads and queues), and the
//   same packets between two ENet hosts serviced on the benchmark thread;
// - 1,000 transforms (position and rotation) delta-packed against the
//   previous frame by the StatePacker, half of them moving, and the same
//   seven floats each written raw into a bit stream.
#include <benchmark/benchmark.h>

#include "External/RakNet/RakPeerInterface.h"
#include "Runtime/Network/Legacy/Identifiers/StatePacker.h"

#include <enet/enet.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The two message benchmarks send kMessages packets per iteration and stop when the receiving end
// has counted them. The layer's peers are only polled, as its own threads move the data, whereas
// ENet advances only inside enet_host_service, so that loop has to service both hosts. The two
// packing benchmarks send nothing: they step the same Transforms and fill one bit stream per
// frame. Within each pair the item counts are equal, so the rates compare directly.
constexpr int kMessages = 100000;
constexpr size_t kMessageSize = 64;

void BM_LayerReliableOrdered(benchmark::State& state)
{
    using namespace RakNet;
    RakPeerInterface* server = RakNetworkFactory::GetRakPeerInterface();
    RakPeerInterface* client = RakNetworkFactory::GetRakPeerInterface();
    // Port 0 lets each peer get a port of its own from the one descriptor; the server's is read
    // back after Startup.
    SocketDescriptor socket(0, "127.0.0.1");
    server->Startup(2, 1, &socket, 1);
    client->Startup(2, 1, &socket, 1);
    server->SetMaximumIncomingConnections(2);
    std::string target = "127.0.0.1:" + std::to_string(server->GetInternalID().port);
    client->Connect(target.c_str(), 0, "", 0);
    SystemAddress serverAddress = server->GetInternalID();
    // Both ends must see the connection before timing starts. Receiving here also takes the
    // connection notices off the queues.
    while (!client->IsConnected(serverAddress) || server->NumberOfConnections() == 0)
    {
        if (Packet* p = client->Receive())
            client->DeallocatePacket(p);
        if (Packet* p = server->Receive())
            server->DeallocatePacket(p);
    }
    char payload[kMessageSize];
    memset(payload, 'p', sizeof(payload));
    // RakNet takes the first byte of a packet as its identifier, so it is set apart from the
    // filler.
    payload[0] = static_cast<char>(200);
    for (auto _ : state)
    {
        // The whole batch is queued before the first poll, so the send queue has to hold all
        // 100,000 messages.
        for (int i = 0; i < kMessages; ++i)
            client->Send(payload, sizeof(payload), HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false);
        int received = 0;
        while (received < kMessages)
        {
            Packet* p = server->Receive();
            if (p == nullptr)
            {
                // A game polls once a frame; spinning here would take a core
                // from the network threads.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                continue;
            }
            // Only packets of the payload's size count, so a connection notice still in the queue
            // cannot end the iteration early.
            received += p->length == kMessageSize ? 1 : 0;
            server->DeallocatePacket(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.SetBytesProcessed(state.iterations() * kMessages * static_cast<int64_t>(kMessageSize));
    client->Shutdown(0);
    server->Shutdown(0);
    RakNetworkFactory::DestroyRakPeerInterface(client);
    RakNetworkFactory::DestroyRakPeerInterface(server);
}
BENCHMARK(BM_LayerReliableOrdered)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnetReliableOrdered(benchmark::State& state)
{
    enet_initialize();
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 2, 34, 0, 0);
    // The host was bound to port 0, so the address is filled again from the socket to learn the
    // port the client must connect to.
    enet_socket_get_address(server->socket, &address);
    ENetHost* client = enet_host_create(nullptr, 2, 34, 0, 0);
    ENetPeer* peer = enet_host_connect(client, &address, 34, 0);
    ENetEvent event;
    bool connected = false, accepted = false;
    // The handshake needs replies from both sides, so the hosts are serviced in turn, each waiting
    // at most 1 ms, until both have reported the connection.
    while (!connected || !accepted)
    {
        if (enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            connected = true;
        if (enet_host_service(server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
            accepted = true;
    }
    char payload[kMessageSize];
    memset(payload, 'p', sizeof(payload));
    for (auto _ : state)
    {
        // ENet copies the payload into each packet and the peer takes the packet over. The packets
        // wait in its queue until the client is serviced below.
        for (int i = 0; i < kMessages; ++i)
            enet_peer_send(peer, 0, enet_packet_create(payload, sizeof(payload), ENET_PACKET_FLAG_RELIABLE));
        int received = 0;
        while (received < kMessages)
        {
            // Servicing the client sends queued packets and takes in acknowledgements. Without it
            // in every round, the reliable window would fill and the server would receive nothing
            // more.
            if (enet_host_service(client, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            // Drains the server until no event is left. A received packet belongs to the caller,
            // who must destroy it.
            while (enet_host_service(server, &event, 0) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    ++received;
                    enet_packet_destroy(event.packet);
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.SetBytesProcessed(state.iterations() * kMessages * static_cast<int64_t>(kMessageSize));
    enet_host_destroy(client);
    enet_host_destroy(server);
}
BENCHMARK(BM_EnetReliableOrdered)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kTransforms = 1000;

// The input of both packing benchmarks. Each starts from equal values and steps with the same
// frame numbers, so both pack the same data.
struct Transforms
{
    std::vector<Vector3f> positions;
    std::vector<Quaternionf> rotations;
    Transforms() : positions(kTransforms, Vector3f{1, 2, 3}), rotations(kTransforms, Quaternionf{0, 0, 0, 1}) {}
    void Step(int frame)
    {
        // Half of them move by more than the maximum delta.
        for (int i = 0; i < kTransforms; i += 2)
        {
            positions[i].x += 0.01f;
            // Cycles from 0 to 0.099 and starts again at every hundredth frame: frame 101 gives
            // 0.001, as frame 1 did.
            rotations[i].y = 0.001f * static_cast<float>(frame % 100);
        }
    }
};

void BM_StatePackerDeltaTransforms(benchmark::State& state)
{
    Transforms t;
    // Two state records per transform, swapped each frame as a view keeps them.
    std::vector<std::vector<uint8_t>> previous(kTransforms), next(kTransforms);
    RakNet::BitStream stream;
    int frame = 0;
    for (auto _ : state)
    {
        // Stepping is inside the timed loop here and in the raw benchmark, so it adds the same
        // work to both.
        t.Step(++frame);
        stream.Reset();
        for (int i = 0; i < kTransforms; ++i)
        {
            // From the third frame on, this vector comes back from the swap holding a record two
            // frames old, so it is emptied before packing.
            next[i].clear();
            // On the first frame the previous record is empty and gives nothing to compare with;
            // from then on each transform is packed against its last frame.
            StatePacker packer(stream, &next[i], previous[i].data(), previous[i].size(), false);
            packer.SerializeVector3(t.positions[i], 0.001f);
            packer.SerializeQuaternion(t.rotations[i], 0.001f);
            previous[i].swap(next[i]);
        }
        // The stream is never sent, so this keeps the compiler from treating the packing as unused
        // work.
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}
BENCHMARK(BM_StatePackerDeltaTransforms);

void BM_RawFloatTransforms(benchmark::State& state)
{
    Transforms t;
    RakNet::BitStream stream;
    int frame = 0;
    for (auto _ : state)
    {
        t.Step(++frame);
        stream.Reset();
        for (int i = 0; i < kTransforms; ++i)
        {
            const Vector3f& p = t.positions[i];
            const Quaternionf& q = t.rotations[i];
            // Seven floats of 4 bytes make 28 bytes per transform, or 28,000 per frame, whether or
            // not anything moved.
            stream.Write(p.x);
            stream.Write(p.y);
            stream.Write(p.z);
            stream.Write(q.x);
            stream.Write(q.y);
            stream.Write(q.z);
            stream.Write(q.w);
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}
BENCHMARK(BM_RawFloatTransforms);
} // namespace
