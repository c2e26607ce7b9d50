// The kit's peer over ENet. Real: connections and their refusals (reason
// words 16, 18, 22, 23 on ENet's disconnect), the password, identifiers and
// external addresses exchanged on a system channel, reliability and
// ordering on ENet channels, round-trip times from ENet, clock offsets from
// the layer's samples, named RPCs, unconnected pings and plug-in datagrams
// on the game socket through ENet's intercept callback.
// Recorded only: send priorities (every send goes out in call order) and
// security (nothing is encrypted; 21 is never produced).
#include "External/RakNet/RakNetMessages.h"
#include "External/RakNet/RakPeerInterface.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <enet/enet.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace RakNet
{
namespace
{
Packet* MakePacket(const SystemAddress& address, const RakNetGUID& guid, const uint8_t* data, size_t length)
{
    uint8_t* block = new uint8_t[sizeof(Packet) + length];
    Packet* packet = new (block) Packet;
    packet->systemAddress = address;
    packet->guid = guid;
    packet->data = block + sizeof(Packet);
    packet->length = static_cast<uint32_t>(length);
    packet->bitSize = static_cast<uint32_t>(length * 8);
    if (length != 0)
        memcpy(packet->data, data, length);
    return packet;
}

void FreePacket(Packet* packet)
{
    if (packet == nullptr)
        return;
    packet->~Packet();
    delete[] reinterpret_cast<uint8_t*>(packet);
}

SystemAddress FromEnet(const ENetAddress& a)
{
    SystemAddress s;
    s.binaryAddress = a.host;
    s.port = a.port;
    return s;
}

ENetAddress ToEnet(const SystemAddress& s)
{
    ENetAddress a;
    a.host = s.binaryAddress;
    a.port = s.port;
    return a;
}

bool IsRPCMessage(const uint8_t* data, size_t length)
{
    if (length >= 1 && data[0] == kMsgRPC)
        return true;
    return length >= 10 && data[0] == kMsgTimestamp && data[9] == kMsgRPC;
}

std::once_flag g_EnetInit;
// Packets that arrive on a connection before its handshake ends wait; a
// flood beyond this is dropped.
constexpr size_t kMaxEarlyPackets = 4096;
constexpr RakNetTime kClockSampleInterval = 1000;
} // namespace

class RakPeer final : public RakPeerInterface
{
public:
    RakPeer()
    {
        std::random_device random;
        m_Guid.g = (static_cast<uint64_t>(random()) << 32) ^ random();
        if (m_Guid.g == UNASSIGNED_RAKNET_GUID.g)
            m_Guid.g = 1;
    }
    ~RakPeer() override { Shutdown(0, 0, LOW_PRIORITY); }

    bool Startup(unsigned short maxConnections, int threadSleepTimer, const SocketDescriptor* descriptors, unsigned count, int) override
    {
        if (m_Active || descriptors == nullptr || count == 0)
            return false;
        std::call_once(g_EnetInit, [] { enet_initialize(); });
        ENetAddress bind;
        bind.host = ENET_HOST_ANY;
        bind.port = descriptors[0].port;
        if (descriptors[0].hostAddress[0] != 0 && inet_pton(AF_INET, descriptors[0].hostAddress, &bind.host) != 1)
            return false;
        m_MaxPeers = std::max<unsigned short>(maxConnections, 1);
        m_Host = enet_host_create(&bind, m_MaxPeers, kEnetChannelCount, 0, 0);
        if (m_Host == nullptr)
            return false;
        m_Host->intercept = &RakPeer::Intercept;
        ENetAddress bound;
        if (enet_socket_get_address(m_Host->socket, &bound) == 0)
            m_InternalAddress = FromEnet(bound);
        m_SleepMs = static_cast<enet_uint32>(std::clamp(threadSleepTimer, 1, 100));
        m_Slots.assign(m_MaxPeers, Slot());
        m_Active = true;
        m_Thread.SetName("RakNetPeer");
        m_Thread.Run(&RakPeer::ThreadEntry, this);
        return true;
    }

    void InitializeSecurity(const char*, const char*, const char*, const char*) override { m_Security = true; }
    void DisableSecurity() override { m_Security = false; }
    bool IsSecurityInitialized() const override { return m_Security; }

    void SetMaximumIncomingConnections(unsigned short count) override
    {
        Mutex::AutoLock lock(m_Lock);
        m_MaxIncoming = count;
    }
    unsigned short GetMaximumIncomingConnections() const override
    {
        Mutex::AutoLock lock(m_Lock);
        return m_MaxIncoming;
    }
    unsigned short NumberOfConnections() const override
    {
        Mutex::AutoLock lock(m_Lock);
        return static_cast<unsigned short>(
            std::count_if(m_Slots.begin(), m_Slots.end(), [](const Slot& s) { return s.state == kConnected; }));
    }
    unsigned short GetMaximumNumberOfPeers() const override { return m_MaxPeers; }

    void SetIncomingPassword(const char* data, int length) override
    {
        Mutex::AutoLock lock(m_Lock);
        size_t n = data != nullptr && length > 0 ? std::min<size_t>(static_cast<size_t>(length), kMaxPasswordLength) : 0;
        m_Password.assign(data != nullptr ? data : "", n);
    }
    void GetIncomingPassword(char* data, int* length) override
    {
        Mutex::AutoLock lock(m_Lock);
        if (length == nullptr)
            return;
        size_t n = std::min(m_Password.size(), static_cast<size_t>(std::max(*length, 0)));
        if (data != nullptr)
            memcpy(data, m_Password.data(), n);
        *length = static_cast<int>(n);
    }

    bool Connect(const char* host, unsigned short port, const char* password, int passwordLength, unsigned, unsigned attempts,
                 unsigned interval, RakNetTime) override
    {
        if (!m_Active || host == nullptr)
            return false;
        SystemAddress target;
        target.port = port;
        if (!target.SetBinaryAddress(host) || target.binaryAddress == 0 || target.binaryAddress == 0xFFFFFFFFu || target.port == 0)
            return false;
        Command c;
        c.kind = Command::kConnect;
        c.address = target;
        size_t n =
            password != nullptr && passwordLength > 0 ? std::min<size_t>(static_cast<size_t>(passwordLength), kMaxPasswordLength) : 0;
        c.text.assign(password != nullptr ? password : "", n);
        c.timeoutMs = std::max(1u, attempts) * std::max(1u, interval);
        {
            Mutex::AutoLock lock(m_Lock);
            m_PendingConnects.push_back(target);
        }
        Queue(std::move(c));
        return true;
    }

    void Shutdown(unsigned blockDuration, unsigned char, PacketPriority) override
    {
        if (!m_Active)
            return;
        m_ShutdownBlockMs.store(blockDuration, std::memory_order_release);
        m_Thread.WaitForExit(true);
        enet_host_destroy(m_Host);
        m_Host = nullptr;
        m_Active = false;
        std::deque<Queued> packets;
        {
            std::lock_guard<std::mutex> lock(m_PacketLock);
            packets.swap(m_Packets);
        }
        for (Queued& q : packets)
            FreePacket(q.packet);
        for (Queued& q : m_Taken)
            FreePacket(q.packet);
        m_Taken.clear();
        {
            std::lock_guard<std::mutex> lock(m_CommandLock);
            m_Commands.clear();
        }
        Mutex::AutoLock lock(m_Lock);
        for (Slot& s : m_Slots)
        {
            for (Packet* p : s.early)
                FreePacket(p);
        }
        m_Slots.clear();
        m_PendingConnects.clear();
    }
    bool IsActive() const override { return m_Active; }

    bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char channel, SystemAddress address,
              bool broadcast) override
    {
        if (bitStream == nullptr)
            return false;
        return Send(reinterpret_cast<const char*>(bitStream->GetData()), static_cast<int>(bitStream->GetNumberOfBytesUsed()), priority,
                    reliability, channel, address, broadcast);
    }
    bool Send(const char* data, int length, PacketPriority, PacketReliability reliability, char channel, SystemAddress address,
              bool broadcast) override
    {
        if (!m_Active || data == nullptr || length <= 0 || static_cast<unsigned char>(channel) >= kOrderingChannelCount ||
            reliability < UNRELIABLE || reliability > RELIABLE_ORDERED)
            return false;
        if (!broadcast && !IsConnected(address, false, false))
            return false;
        Command c;
        c.kind = Command::kSend;
        c.address = address;
        c.broadcast = broadcast;
        c.channel = static_cast<uint8_t>(channel);
        c.reliability = reliability;
        c.data.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + length);
        Queue(std::move(c));
        return true;
    }

    Packet* Receive() override { return ReceiveWith(true); }
    Packet* ReceiveIgnoreRPC() override { return ReceiveWith(false); }
    void DeallocatePacket(Packet* packet) override { FreePacket(packet); }

    void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function) override
    {
        if (name != nullptr && function != nullptr && strlen(name) <= kMaxRPCNameLength)
            m_RPCs[name] = function;
    }
    void UnregisterAsRemoteProcedureCall(const char* name) override
    {
        if (name != nullptr)
            m_RPCs.erase(name);
    }
    bool RPC(const char* name, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char channel,
             SystemAddress address, bool broadcast, const RakNetTime* timestamp) override
    {
        return RPC(name, bitStream, priority, reliability, channel, address, broadcast, timestamp, 0, UNASSIGNED_SYSTEM_ADDRESS);
    }
    bool RPC(const char* name, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char channel,
             SystemAddress address, bool broadcast, const RakNetTime* timestamp, uint8_t relay, SystemAddress destination) override
    {
        BitStream out;
        if (!WriteRPC(name, bitStream, timestamp, relay, destination, out))
            return false;
        return Send(&out, priority, reliability, channel, address, broadcast);
    }

    const char* HandleRPCPacket(const uint8_t* data, int length, SystemAddress sender) override
    {
        RPCMessage message;
        if (data == nullptr || length <= 0 || !ReadRPC(data, static_cast<size_t>(length), message))
            return "Malformed RPC message";
        if (message.relay != 0)
            return "An RPC for a relay reached a peer";
        auto found = m_RPCs.find(message.name);
        if (found == m_RPCs.end())
        {
            m_Error = "Unknown RPC " + message.name;
            return m_Error.c_str();
        }
        std::vector<uint8_t> payload;
        CopyRPCPayload(message, payload);
        RPCParameters parameters;
        parameters.input = payload.data();
        parameters.numberOfBitsOfData = message.bitCount;
        parameters.sender = sender;
        parameters.recipient = this;
        parameters.remoteTimestamp = message.hasTimestamp ? message.timestamp : 0;
        parameters.functionName = found->first.c_str();
        found->second(&parameters);
        return nullptr;
    }

    void CloseConnection(SystemAddress target, bool notify, unsigned char, PacketPriority) override
    {
        if (!m_Active)
            return;
        Command c;
        c.kind = Command::kClose;
        c.address = target;
        c.notify = notify;
        Queue(std::move(c));
    }
    bool IsConnected(SystemAddress address, bool includeInProgress, bool includeDisconnecting) const override
    {
        Mutex::AutoLock lock(m_Lock);
        if (includeInProgress && std::find(m_PendingConnects.begin(), m_PendingConnects.end(), address) != m_PendingConnects.end())
            return true;
        for (const Slot& s : m_Slots)
        {
            if (s.address != address)
                continue;
            if (s.state == kConnected)
                return true;
            if (includeInProgress && (s.state == kConnecting || s.state == kHandshaking || s.state == kAwaitingHello))
                return true;
            if (includeDisconnecting && s.state == kDisconnecting)
                return true;
        }
        return false;
    }
    bool Ping(const char* host, unsigned short port, bool onlyReplyOnAcceptingConnections, unsigned) override
    {
        if (!m_Active || host == nullptr)
            return false;
        SystemAddress target;
        target.port = port;
        if (!target.SetBinaryAddress(host))
            return false;
        Command c;
        c.kind = Command::kRaw;
        c.address = target;
        RawDatagram ping;
        ping.kind = kRawPing;
        ping.time = GetTime();
        ping.onlyIfAccepting = onlyReplyOnAcceptingConnections;
        c.data.resize(64);
        c.data.resize(WriteRawDatagram(ping, c.data.data(), c.data.size()));
        Queue(std::move(c));
        return true;
    }
    int GetLastPing(SystemAddress address) const override
    {
        Mutex::AutoLock lock(m_Lock);
        for (const Slot& s : m_Slots)
        {
            if (s.state == kConnected && s.address == address)
                return s.rtt;
        }
        return -1;
    }
    void SetOccasionalPing(bool doPing) override { m_OccasionalPing.store(doPing, std::memory_order_relaxed); }

    SystemAddress GetInternalID(SystemAddress) const override { return m_InternalAddress; }
    SystemAddress GetExternalID(SystemAddress target) const override
    {
        Mutex::AutoLock lock(m_Lock);
        for (const Slot& s : m_Slots)
        {
            if (s.state == kConnected && (s.address == target || target == UNASSIGNED_SYSTEM_ADDRESS))
                return s.external;
        }
        return UNASSIGNED_SYSTEM_ADDRESS;
    }
    RakNetGUID GetGuidFromSystemAddress(SystemAddress address) const override
    {
        if (address == UNASSIGNED_SYSTEM_ADDRESS)
            return m_Guid;
        Mutex::AutoLock lock(m_Lock);
        for (size_t i = 0; i < m_Slots.size(); ++i)
        {
            if (m_Slots[i].state == kConnected && m_Slots[i].address == address)
            {
                RakNetGUID g = m_Slots[i].guid;
                g.systemIndex = static_cast<uint16_t>(i);
                return g;
            }
        }
        return UNASSIGNED_RAKNET_GUID;
    }

    void AttachPlugin(PluginInterface* plugin) override
    {
        if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
            return;
        m_Plugins.push_back(plugin);
        plugin->OnAttach(this);
    }
    void DetachPlugin(PluginInterface* plugin) override
    {
        auto found = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
        if (found == m_Plugins.end())
            return;
        m_Plugins.erase(found);
        plugin->OnDetach();
    }
    bool SendRawDatagram(SystemAddress target, const uint8_t* data, size_t length) override
    {
        if (!m_Active || !target.IsAssigned() || length > kMaxRawPayload)
            return false;
        Command c;
        c.kind = Command::kRaw;
        c.address = target;
        RawDatagram d;
        d.kind = kRawPlugin;
        d.payload = data;
        d.payloadLength = length;
        c.data.resize(sizeof(kRawMark) + 1 + length);
        c.data.resize(WriteRawDatagram(d, c.data.data(), c.data.size()));
        Queue(std::move(c));
        return true;
    }

    void PushPacket(const uint8_t* data, size_t length, SystemAddress sender, RakNetGUID guid) override
    {
        if (data != nullptr && length > 0)
            Deliver(MakePacket(sender, guid, data, length));
    }

private:
    enum SlotState
    {
        kFree,
        kConnecting,    // our ENet connect is under way
        kHandshaking,   // ENet connected, our hello sent
        kAwaitingHello, // an incoming ENet connection, no hello yet
        kConnected,
        kDisconnecting, // closed here, notifying
        kRefused,       // refused here, the reason on its way
    };
    struct Slot
    {
        SlotState state = kFree;
        SystemAddress address;
        RakNetGUID guid;
        SystemAddress external;
        int rtt = -1;
        bool incoming = false;
        // Network thread only:
        int64_t clockOffset = 0; // remote clock − local clock
        std::string password;
        unsigned connectTimeoutMs = 0;
        std::vector<Packet*> early;
        RakNetTime lastClockSample = 0;
    };
    struct Command
    {
        enum Kind
        {
            kConnect,
            kSend,
            kClose,
            kRaw,
        } kind = kSend;
        SystemAddress address;
        bool broadcast = false;
        bool notify = false;
        uint8_t channel = 0;
        PacketReliability reliability = RELIABLE_ORDERED;
        unsigned timeoutMs = 0;
        std::string text;
        std::vector<uint8_t> data;
    };
    struct Queued
    {
        Packet* packet;
        bool raw;
    };

    void Queue(Command&& c)
    {
        std::lock_guard<std::mutex> lock(m_CommandLock);
        m_Commands.push_back(std::move(c));
    }
    // The network thread gathers what a turn delivers and hands it over
    // under one lock at the end of the turn; other threads hand over at once.
    void Deliver(Packet* packet, bool raw = false)
    {
        if (t_Current == this)
        {
            m_Delivered.push_back({packet, raw});
            return;
        }
        std::lock_guard<std::mutex> lock(m_PacketLock);
        m_Packets.push_back({packet, raw});
    }
    void HandOver()
    {
        if (m_Delivered.empty())
            return;
        std::lock_guard<std::mutex> lock(m_PacketLock);
        for (Queued& q : m_Delivered)
            m_Packets.push_back(q);
        m_Delivered.clear();
    }
    void DeliverMessage(uint8_t id, const SystemAddress& address, const RakNetGUID& guid) { Deliver(MakePacket(address, guid, &id, 1)); }

    Packet* ReceiveWith(bool handleRPC)
    {
        for (PluginInterface* plugin : m_Plugins)
            plugin->Update();
        for (;;)
        {
            if (m_Taken.empty())
            {
                std::lock_guard<std::mutex> lock(m_PacketLock);
                m_Taken.swap(m_Packets);
            }
            if (m_Taken.empty())
                return nullptr;
            Queued q = m_Taken.front();
            m_Taken.pop_front();
            Packet* p = q.packet;
            if (q.raw)
            {
                for (PluginInterface* plugin : m_Plugins)
                    plugin->OnRawDatagram(p->systemAddress, p->data, p->length);
                FreePacket(p);
                continue;
            }
            if (p->length > 0 && (p->data[0] == kMsgDisconnectionNotification || p->data[0] == kMsgConnectionLost))
            {
                for (PluginInterface* plugin : m_Plugins)
                    plugin->OnClosedConnection(p->systemAddress, p->guid);
            }
            bool consumed = false;
            for (PluginInterface* plugin : m_Plugins)
            {
                if (plugin->OnReceive(p) == RR_STOP_PROCESSING_AND_DEALLOCATE)
                {
                    consumed = true;
                    break;
                }
            }
            if (!consumed && handleRPC && IsRPCMessage(p->data, p->length))
            {
                HandleRPCPacket(p->data, static_cast<int>(p->length), p->systemAddress);
                consumed = true;
            }
            if (consumed)
            {
                FreePacket(p);
                continue;
            }
            return p;
        }
    }

    // ---- network thread ----
    static thread_local RakPeer* t_Current;

    static void* ThreadEntry(void* self)
    {
        static_cast<RakPeer*>(self)->Run();
        return nullptr;
    }

    void Run()
    {
        t_Current = this;
        while (!m_Thread.IsQuitSignaled())
        {
            RunCommands();
            FeedEnet();
            ENetEvent event;
            // With sends waiting, the turn only looks for acknowledgements.
            int result = enet_host_service(m_Host, &event, m_Backlog.empty() ? m_SleepMs : 0);
            while (result > 0)
            {
                HandleEvent(event);
                result = enet_host_check_events(m_Host, &event);
            }
            HandOver();
            UpdateConnections();
        }
        RunCommands();
        FeedEnet();
        HandOver();
        if (m_ShutdownBlockMs.load(std::memory_order_acquire) > 0)
            FlushAndDisconnect();
        enet_host_flush(m_Host);
        DropBacklog();
        t_Current = nullptr;
    }

    // A blocking shutdown gives the sends still queued, then the disconnect
    // notifications, the time it was given: the backlog enters ENet as it
    // drains, every peer is asked to leave once nothing of the backlog is
    // ahead (ENet sends the notice after what is queued and acknowledged),
    // and the host is serviced until every peer has gone or the time is up.
    // A peer still there then gets what is queued once and the notice,
    // unacknowledged.
    void FlushAndDisconnect()
    {
        std::vector<bool> asked(m_Host->peerCount, false);
        const RakNetTime deadline = GetTime() + m_ShutdownBlockMs.load(std::memory_order_acquire);
        for (;;)
        {
            FeedEnet();
            bool any = false;
            for (size_t i = 0; i < m_Host->peerCount; ++i)
            {
                ENetPeer& peer = m_Host->peers[i];
                if (peer.state == ENET_PEER_STATE_DISCONNECTED)
                    continue;
                any = true;
                if (!asked[i] && m_Backlog.empty())
                {
                    enet_peer_disconnect_later(&peer, kMsgDisconnectionNotification);
                    asked[i] = true;
                }
            }
            if (!any || GetTime() >= deadline)
                break;
            ENetEvent event;
            int result = enet_host_service(m_Host, &event, 5);
            while (result > 0)
            {
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
                else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                    SetSlot(event.peer, Slot());
                result = enet_host_check_events(m_Host, &event);
            }
        }
        // What is queued goes out once before the notice drops the queues.
        enet_host_flush(m_Host);
        for (size_t i = 0; i < m_Host->peerCount; ++i)
        {
            if (m_Host->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
                enet_peer_disconnect_now(&m_Host->peers[i], kMsgDisconnectionNotification);
        }
    }

    Slot& SlotOf(ENetPeer* peer) { return m_Slots[static_cast<size_t>(peer - m_Host->peers)]; }
    void SetSlot(ENetPeer* peer, Slot&& value)
    {
        Slot& s = SlotOf(peer);
        for (Packet* p : s.early)
            FreePacket(p);
        Mutex::AutoLock lock(m_Lock);
        s = std::move(value);
    }
    void SetState(Slot& s, SlotState state)
    {
        Mutex::AutoLock lock(m_Lock);
        s.state = state;
    }
    ENetPeer* FindPeer(const SystemAddress& address, bool connectedOnly)
    {
        for (size_t i = 0; i < m_Slots.size(); ++i)
        {
            if (m_Slots[i].address == address && (connectedOnly ? m_Slots[i].state == kConnected : m_Slots[i].state != kFree))
                return &m_Host->peers[i];
        }
        return nullptr;
    }

    void SendSystem(ENetPeer* peer, const BitStream& message)
    {
        ENetPacket* packet = enet_packet_create(message.GetData(), message.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peer, kSystemChannel, packet) < 0)
            enet_packet_destroy(packet);
    }

    // True when there was something to do.
    bool RunCommands()
    {
        std::deque<Command> commands;
        {
            std::lock_guard<std::mutex> lock(m_CommandLock);
            commands.swap(m_Commands);
        }
        if (commands.empty())
            return false;
        for (Command& c : commands)
        {
            switch (c.kind)
            {
            case Command::kConnect: RunConnect(c); break;
            case Command::kSend: RunSend(c); break;
            case Command::kClose: RunClose(c); break;
            case Command::kRaw: SendRaw(c.address, c.data.data(), c.data.size()); break;
            }
        }
        return true;
    }

    void RunConnect(const Command& c)
    {
        if (FindPeer(c.address, false) != nullptr)
        {
            ForgetPendingConnect(c.address);
            DeliverMessage(kMsgAlreadyConnected, c.address, UNASSIGNED_RAKNET_GUID);
            return;
        }
        const bool started = StartConnect(c.address, c.text, c.timeoutMs);
        ForgetPendingConnect(c.address);
        if (!started)
            DeliverMessage(kMsgConnectionAttemptFailed, c.address, UNASSIGNED_RAKNET_GUID);
    }

    bool StartConnect(const SystemAddress& to, const std::string& password, unsigned timeoutMs)
    {
        ENetAddress address = ToEnet(to);
        ENetPeer* peer = enet_host_connect(m_Host, &address, kEnetChannelCount, kConnectWord);
        if (peer == nullptr)
            return false;
        enet_peer_timeout(peer, 0, timeoutMs, timeoutMs);
        Slot s;
        s.state = kConnecting;
        s.address = to;
        s.password = password;
        s.connectTimeoutMs = timeoutMs;
        SetSlot(peer, std::move(s));
        return true;
    }

    void ForgetPendingConnect(const SystemAddress& address)
    {
        Mutex::AutoLock lock(m_Lock);
        auto pending = std::find(m_PendingConnects.begin(), m_PendingConnects.end(), address);
        if (pending != m_PendingConnects.end())
            m_PendingConnects.erase(pending);
    }

    void RunSend(const Command& c)
    {
        enet_uint32 flags = 0;
        uint8_t channel = c.channel;
        switch (c.reliability)
        {
        case UNRELIABLE: flags = ENET_PACKET_FLAG_UNSEQUENCED; break;
        case UNRELIABLE_SEQUENCED: flags = 0; break;
        case RELIABLE:
            flags = ENET_PACKET_FLAG_RELIABLE;
            channel = kReliableUnorderedChannel;
            break;
        case RELIABLE_ORDERED: flags = ENET_PACKET_FLAG_RELIABLE; break;
        }
        Pending op;
        op.packet = enet_packet_create(c.data.data(), c.data.size(), flags);
        op.address = c.address;
        op.broadcast = c.broadcast;
        op.channel = channel;
        m_Backlog.push_back(op);
    }

    // ENet walks its whole outgoing list on every turn, so a burst of sends
    // waits here in call order and enters ENet a window at a time.
    static void PacketFreed(ENetPacket* packet) { --static_cast<RakPeer*>(packet->userData)->m_PacketsInEnet; }

    void FeedEnet()
    {
        while (!m_Backlog.empty() && m_PacketsInEnet < kMaxPacketsInEnet)
        {
            Pending op = m_Backlog.front();
            m_Backlog.pop_front();
            if (op.packet == nullptr)
            {
                CloseNow(op.address, op.notify);
                continue;
            }
            if (op.broadcast)
            {
                for (size_t i = 0; i < m_Slots.size(); ++i)
                {
                    if (m_Slots[i].state == kConnected && m_Slots[i].address != op.address)
                        enet_peer_send(&m_Host->peers[i], op.channel, op.packet);
                }
            }
            else if (ENetPeer* peer = FindPeer(op.address, true))
                enet_peer_send(peer, op.channel, op.packet);
            if (op.packet->referenceCount == 0)
                enet_packet_destroy(op.packet);
            else
            {
                op.packet->userData = this;
                op.packet->freeCallback = &RakPeer::PacketFreed;
                ++m_PacketsInEnet;
            }
        }
    }

    void DropBacklog()
    {
        for (Pending& op : m_Backlog)
        {
            if (op.packet != nullptr)
                enet_packet_destroy(op.packet);
        }
        m_Backlog.clear();
    }

    void RunClose(const Command& c)
    {
        // After the sends queued before it.
        Pending op;
        op.address = c.address;
        op.notify = c.notify;
        m_Backlog.push_back(op);
    }

    void CloseNow(const SystemAddress& address, bool notify)
    {
        ENetPeer* peer = FindPeer(address, false);
        if (peer == nullptr)
            return;
        if (notify && SlotOf(peer).state == kConnected)
        {
            enet_peer_disconnect_later(peer, kMsgDisconnectionNotification);
            SetState(SlotOf(peer), kDisconnecting);
        }
        else
        {
            enet_peer_reset(peer);
            SetSlot(peer, Slot());
        }
    }

    void SendRaw(const SystemAddress& target, const uint8_t* data, size_t length)
    {
        if (length == 0)
            return;
        ENetAddress address = ToEnet(target);
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(data);
        buffer.dataLength = length;
        enet_socket_send(m_Host->socket, &address, &buffer, 1);
    }

    bool AcceptingConnections()
    {
        Mutex::AutoLock lock(m_Lock);
        size_t incoming = static_cast<size_t>(std::count_if(m_Slots.begin(), m_Slots.end(), [](const Slot& s) {
            return s.incoming && (s.state == kAwaitingHello || s.state == kConnected);
        }));
        return incoming < m_MaxIncoming;
    }

    void HandleEvent(ENetEvent& event)
    {
        Slot& s = SlotOf(event.peer);
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            if (s.state == kConnecting)
            {
                SetState(s, kHandshaking);
                HandshakeMessage hello;
                hello.type = kSysHello;
                hello.guid = m_Guid;
                hello.password = s.password;
                hello.seenAddress = s.address;
                hello.time = GetTime();
                BitStream out;
                WriteHandshake(hello, out);
                SendSystem(event.peer, out);
                break;
            }
            if (event.data != kConnectWord)
            {
                enet_peer_disconnect_now(event.peer, 0);
                SetSlot(event.peer, Slot());
                break;
            }
            {
                Slot incoming;
                incoming.address = FromEnet(event.peer->address);
                incoming.incoming = true;
                incoming.state = AcceptingConnections() ? kAwaitingHello : kRefused;
                SetSlot(event.peer, std::move(incoming));
                if (SlotOf(event.peer).state == kRefused)
                    enet_peer_disconnect(event.peer, kMsgNoFreeIncomingConnections);
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            HandleReceive(event.peer, s, event.channelID, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            SystemAddress address = s.address;
            RakNetGUID guid = s.guid;
            uint32_t reason = event.data;
            SlotState state = s.state;
            std::string password = std::move(s.password);
            unsigned timeoutMs = s.connectTimeoutMs;
            SetSlot(event.peer, Slot());
            // A wrong password is only ever answered to a hello, which a
            // connection still connecting has not sent: this is the other
            // side repeating its refusal of our previous connection, which
            // reached the ENet peer this attempt reuses. Start again.
            if (state == kConnecting && reason == kMsgInvalidPassword && StartConnect(address, password, timeoutMs))
                break;
            if (state == kConnecting || state == kHandshaking)
            {
                bool refusal = reason == kMsgAlreadyConnected || reason == kMsgNoFreeIncomingConnections ||
                               reason == kMsgConnectionBanned || reason == kMsgInvalidPassword;
                DeliverMessage(refusal ? static_cast<uint8_t>(reason) : uint8_t{kMsgConnectionAttemptFailed}, address,
                               UNASSIGNED_RAKNET_GUID);
            }
            else if (state == kConnected)
                DeliverMessage(reason == kMsgDisconnectionNotification ? uint8_t{kMsgDisconnectionNotification}
                                                                       : uint8_t{kMsgConnectionLost},
                               address, guid);
            break;
        }
        case ENET_EVENT_TYPE_NONE: break;
        }
    }

    void HandleReceive(ENetPeer* peer, Slot& s, uint8_t channel, const uint8_t* data, size_t length)
    {
        if (channel == kSystemChannel)
        {
            HandleSystem(peer, s, data, length);
            return;
        }
        if (length == 0)
            return;
        if (s.state == kConnected)
            DeliverUser(s, data, length);
        else if (s.state == kHandshaking && s.early.size() < kMaxEarlyPackets)
            s.early.push_back(MakePacket(s.address, UNASSIGNED_RAKNET_GUID, data, length));
    }

    // A leading timestamp moves onto this peer's clock.
    void ConvertTimestamp(const Slot& s, uint8_t* data, size_t length)
    {
        if (length < 9 || data[0] != kMsgTimestamp)
            return;
        uint64_t remote = 0;
        for (int i = 1; i <= 8; ++i)
            remote = (remote << 8) | data[i];
        uint64_t local = remote - static_cast<uint64_t>(s.clockOffset);
        for (int i = 8; i >= 1; --i, local >>= 8)
            data[i] = static_cast<uint8_t>(local);
    }

    void DeliverUser(const Slot& s, const uint8_t* data, size_t length)
    {
        Packet* p = MakePacket(s.address, s.guid, data, length);
        ConvertTimestamp(s, p->data, p->length);
        Deliver(p);
    }

    void TakeClockSample(ENetPeer* peer, Slot& s, RakNetTime remote)
    {
        RakNetTime now = GetTime();
        s.clockOffset = static_cast<int64_t>(remote + peer->roundTripTime / 2 - now);
        s.lastClockSample = now;
    }

    void HandleSystem(ENetPeer* peer, Slot& s, const uint8_t* data, size_t length)
    {
        RakNetTime remote = 0;
        if (ReadClockSample(data, length, remote))
        {
            if (s.state == kConnected)
                TakeClockSample(peer, s, remote);
            return;
        }
        HandshakeMessage message;
        if (!ReadHandshake(data, length, message))
            return;
        if (message.type == kSysHello && s.state == kAwaitingHello)
        {
            bool passwordOk;
            {
                Mutex::AutoLock lock(m_Lock);
                passwordOk = message.password == m_Password;
            }
            if (!passwordOk)
            {
                SetState(s, kRefused);
                enet_peer_disconnect(peer, kMsgInvalidPassword);
                return;
            }
            {
                Mutex::AutoLock lock(m_Lock);
                s.guid = message.guid;
                s.external = message.seenAddress;
                s.rtt = static_cast<int>(peer->roundTripTime);
                s.state = kConnected;
            }
            TakeClockSample(peer, s, message.time);
            HandshakeMessage welcome;
            welcome.type = kSysWelcome;
            welcome.guid = m_Guid;
            welcome.seenAddress = s.address;
            welcome.time = GetTime();
            BitStream out;
            WriteHandshake(welcome, out);
            SendSystem(peer, out);
            DeliverMessage(kMsgNewIncomingConnection, s.address, s.guid);
        }
        else if (message.type == kSysWelcome && s.state == kHandshaking)
        {
            {
                Mutex::AutoLock lock(m_Lock);
                s.guid = message.guid;
                s.external = message.seenAddress;
                s.rtt = static_cast<int>(peer->roundTripTime);
                s.state = kConnected;
            }
            TakeClockSample(peer, s, message.time);
            DeliverMessage(kMsgConnectionRequestAccepted, s.address, s.guid);
            for (Packet* p : s.early)
            {
                p->guid = s.guid;
                ConvertTimestamp(s, p->data, p->length);
                Deliver(p);
            }
            s.early.clear();
        }
    }

    void UpdateConnections()
    {
        RakNetTime now = GetTime();
        bool occasional = m_OccasionalPing.load(std::memory_order_relaxed);
        Mutex::AutoLock lock(m_Lock);
        for (size_t i = 0; i < m_Slots.size(); ++i)
        {
            Slot& s = m_Slots[i];
            if (s.state != kConnected)
                continue;
            s.rtt = static_cast<int>(m_Host->peers[i].roundTripTime);
            if (occasional && now - s.lastClockSample >= kClockSampleInterval)
            {
                s.lastClockSample = now;
                BitStream out;
                WriteClockSample(now, out);
                SendSystem(&m_Host->peers[i], out);
            }
        }
    }

    static int Intercept(ENetHost* host, ENetEvent*)
    {
        RakPeer* self = t_Current;
        RawDatagram d;
        if (self == nullptr || !ReadRawDatagram(host->receivedData, host->receivedDataLength, d))
            return 0;
        SystemAddress from = FromEnet(host->receivedAddress);
        switch (d.kind)
        {
        case kRawPing:
            if (!d.onlyIfAccepting || self->AcceptingConnections())
            {
                RawDatagram pong;
                pong.kind = kRawPong;
                pong.time = d.time;
                pong.guid = self->m_Guid;
                uint8_t buffer[64];
                self->SendRaw(from, buffer, WriteRawDatagram(pong, buffer, sizeof(buffer)));
            }
            break;
        case kRawPong:
        {
            BitStream out;
            out.Write<uint8_t>(kMsgPong);
            out.Write<uint64_t>(d.time);
            self->Deliver(MakePacket(from, d.guid, out.GetData(), out.GetNumberOfBytesUsed()));
            break;
        }
        case kRawPlugin: self->Deliver(MakePacket(from, UNASSIGNED_RAKNET_GUID, d.payload, d.payloadLength), true); break;
        default: break;
        }
        return 1;
    }

    ENetHost* m_Host = nullptr;
    Thread m_Thread;
    bool m_Active = false;
    bool m_Security = false;
    unsigned short m_MaxPeers = 0;
    enet_uint32 m_SleepMs = 1;
    std::atomic<unsigned> m_ShutdownBlockMs{0};
    RakNetGUID m_Guid;
    SystemAddress m_InternalAddress;
    std::atomic<bool> m_OccasionalPing{false};
    // Network thread only: this turn's packets, and the sends and closes
    // not yet handed to ENet.
    std::vector<Queued> m_Delivered;
    struct Pending
    {
        ENetPacket* packet = nullptr; // null: a close
        SystemAddress address;
        bool broadcast = false;
        bool notify = false;
        uint8_t channel = 0;
    };
    std::deque<Pending> m_Backlog;
    static constexpr size_t kMaxPacketsInEnet = 1024;
    size_t m_PacketsInEnet = 0;

    // Guards the slots' shared fields, the password and the maximum.
    mutable Mutex m_Lock;
    std::vector<Slot> m_Slots;
    std::string m_Password;
    unsigned short m_MaxIncoming = 0;
    // Connects queued and not yet taken by the network thread.
    std::vector<SystemAddress> m_PendingConnects;

    std::mutex m_CommandLock;
    std::deque<Command> m_Commands;
    std::mutex m_PacketLock;
    std::deque<Queued> m_Packets;
    // The owner's batch taken from m_Packets in one go.
    std::deque<Queued> m_Taken;

    // Owner thread only.
    std::map<std::string, RPCFunction> m_RPCs;
    std::vector<PluginInterface*> m_Plugins;
    std::string m_Error;
};

thread_local RakPeer* RakPeer::t_Current = nullptr;

RakPeerInterface* RakNetworkFactory::GetRakPeerInterface() { return new RakPeer(); }

void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer) { delete peer; }
} // namespace RakNet
